/*
 * Keeps the layout of a contact's lists in one constant table: memo field, panel, columns with
 * their actions and protection, and edit button. Lookup by field name hands out pointers into that
 * table, and an entry can then be asked which of its columns are protected. The remaining
 * functions depend only on their arguments: they shorten a hint, match a hint to a picture and
 * choose how to reach a company contact.
 */
#include "modules/contacts/contact_editor_lists.h"

#include <strings.h>

#include "controls/edit_pictures.h"

namespace vesora::Direcciones {

// Column numbers count from 1, so the vector index is raised by one: "mPasswords" gives 3, 4, 5
// and "mTelefonos" gives an empty vector.
std::vector<int> TContactList::ProtectedColumns() const {
    std::vector<int> columns;
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Protected) columns.push_back(static_cast<int>(i) + 1);
    return columns;
}

const std::array<TContactList, 9>& ContactLists() {
    using A = TListAction;
    // Built at the first call and kept until the program ends, so references and pointers to
    // entries stay valid. The column numbers add up to 100 in each list, as in 55 + 33 + 12; keep
    // that sum when changing one.
    static const std::array<TContactList, 9> lists{{
        {"mContactos", "PanelContactos", 3,
         {{"Nom", 20}, {"Titre", 20}, {"Téléphone", 17, false, A::Dial}, {"Ext.", 6},
          {"Portable", 17, false, A::Dial}, {"Email", 20, false, A::Mail}},
         6, "BtnEditarContactos", "Éditer les contacts de l'entreprise"},
        {"mTelefonos", "PanelTelefonos", 2,
         {{"Commentaire", 55}, {"Téléphone", 33, false, A::Dial}, {"Ext.", 12}},
         0, "BtnEditarOtrosTfnos", "Éditer d'autres téléphones"},
        {"mTelefonosPers", "PanelTelefonosPers", 2,
         {{"Commentaire", 50}, {"Téléphone", 50, false, A::Dial}},
         1, "BtnEditarOtrosTfnosPers", "Éditer d'autres téléphones personnels"},
        {"meMail", "PaneleMails", 2, {{"Commentaire", 50}, {"Email", 50, false, A::Mail}},
         2, "BtnEditarMail", "Éditer d'autres e-mails"},
        {"meMailPers", "PaneleMailsPers", 2, {{"Commentaire", 50}, {"Email", 50, false, A::Mail}},
         3, "BtnEditarMailPers", "Éditer d'autres e-mails personnels"},
        {"mWeb", "PanelWebs", 2, {{"Commentaire", 50}, {"Web", 50, false, A::Web}},
         4, "BtnEditarWeb", "Éditer d'autres pages web"},
        {"mWebPers", "PanelWebsPers", 2, {{"Commentaire", 50}, {"Web", 50, false, A::Web}},
         5, "BtnEditarWebPers", "Éditer d'autres pages web personnelles"},
        {"mPasswords", "PanelPasswords", 2,
         {{"Nom", 30}, {"Adresse", 25, false, A::Web}, {"Utilisateur", 15, true}, {"Mot 1", 15, true},
          {"Mot 2", 15, true}},
         7, "BtnEditarPasswords", "Éditer les pages web protégées"},
        {"mBancos", "PanelBancos", 1,
         {{"Nom", 30}, {"Texte (sans protection)", 28}, {"Texte", 28, true}, {"Additionnel", 14, true}},
         -1, "", ""},
    }};
    return lists;
}

// Ignores case, so "MWEB" finds "mWeb"; an unknown field gives null, which the caller must test.
const TContactList* FindContactList(const std::string& field) {
    for (const TContactList& list : ContactLists())
        if (strcasecmp(list.Field, field.c_str()) == 0) return &list;
    return nullptr;
}

// Without a '|', find returns npos and substr keeps the whole hint.
std::string ShortHint(const std::string& hint) { return hint.substr(0, hint.find('|')); }

// The whole text must match exactly, case included; anything else gets the edit picture.
int HintPicture(const std::string& hint) {
    if (hint == kHintCall) return epPhone;
    if (hint == kHintCallMobile) return epMobile;
    if (hint == kHintFax) return epFax;
    if (hint == kHintMail) return epMail;
    if (hint == kHintWeb) return epWeb;
    if (hint == kHintProtectedWeb) return epKeys;
    return epEdit;
}

TCompanyContactTarget CompanyContactTarget(const std::string& phone, const std::string& mobile,
                                           const std::string& email) {
    // The order sets the preference: phone, then mobile, then mail. The last value is the 1-based
    // column of "mContactos" that holds the text, so 3, 5 and 6 must follow any reordering of its
    // columns.
    if (!phone.empty()) return {TListAction::Dial, phone, 3};
    if (!mobile.empty()) return {TListAction::Dial, mobile, 5};
    if (!email.empty()) return {TListAction::Mail, email, 6};
    return {};
}

}  // namespace vesora::Direcciones
