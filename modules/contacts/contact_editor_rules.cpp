/*
 * Works out from plain values what the editor shows, allows and warns about. No function keeps
 * state, so they can be called in whatever order the window needs; only the captions read
 * something shared, the common module names. Stored codes pass through one range check that yields
 * a list item or -1. The page marks are built from the bottom up, detail pages first and then the
 * General and Personal tabs that gather them.
 */
#include "modules/contacts/contact_editor_rules.h"

#include "foundation/options/comun.h"
#include "foundation/text_utils.h"

namespace vesora::Direcciones {
namespace {

constexpr int kContactsModule = 2;

// A list with fewer than three names gives an empty word instead of a read past its end.
std::string ModuleWord(const std::vector<std::string>& names) {
    return kContactsModule < static_cast<int>(names.size()) ? UtilSistema::LowerCaseAccented(names[kContactsModule]) : "";
}

// Splits at semicolons: "Homme;Femme" gives two items. The last item has no separator after it,
// and substr cuts the oversized length to what is left. An empty text gives one empty item.
std::vector<std::string> Items(const char* list) {
    std::vector<std::string> items;
    std::string text = list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        items.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return items;
}

// Items count from 0, hence the subtraction: with the range -12..12 a stored 3 is item 15, while
// 13 or null is -1.
int InRange(std::optional<int> stored, int first, int last) {
    return stored && *stored >= first && *stored <= last ? *stored - first : -1;
}

}  // namespace

// Viewing uses the plural module name, the other modes the singular. The default branch serves
// delete mode and an unknown mode alike.
std::string EditorCaption(int mode, bool copying) {
    switch (mode) {
        case emView:
            return "Afficher " + ModuleWord(Comun::ModuleNames());
        case emEdit:
            return "Éditer " + ModuleWord(Comun::ModuleNamesSingular());
        case emAdd:
            return (copying ? "Copier " : "Ajouter ") + ModuleWord(Comun::ModuleNamesSingular());
        default:
            return "Supprimer " + ModuleWord(Comun::ModuleNamesSingular());
    }
}

int ColourModeOf(int mode) {
    if (mode == emView) return 0;
    return mode == emDelete ? 2 : 1;
}

// Delete mode shares the local times and the contact hint with view mode, but its communicate
// buttons are off. A null hint leaves each button its own.
TModeControls ModeControls(int mode, bool allowNavigation) {
    TModeControls controls;
    controls.Toolbar = mode == emView && allowNavigation;
    controls.SyncCheck = IsEditableMode(mode);
    controls.CommunicateButtons = mode != emDelete;
    controls.LocalTimesVisible = !IsEditableMode(mode);
    controls.ListEditHint = IsEditableMode(mode) ? nullptr : "Contacter le contact";
    return controls;
}

bool AcceptEnabled(int mode, const std::string& fullName) { return mode != emView && !fullName.empty(); }

// The shown number is one more than the index: index 4 gives "5  Prénom, Nom, Suffixe". An index
// outside the list gives an empty text.
std::string NameOrderItem(int index) {
    const std::vector<std::string> orders = Items(kNameOrders);
    if (index < 0 || index >= static_cast<int>(orders.size())) return {};
    return std::to_string(index + 1) + "  " + orders[static_cast<std::size_t>(index)];
}

// Unlike the three functions below, this one never answers -1: null or 7 becomes item 3.
int TypeItem(std::optional<int> stored) {
    const int item = InRange(stored, 0, 3);
    return item < 0 ? kUndeterminedType : item;
}
int SexItem(std::optional<int> stored) { return InRange(stored, 0, 1); }
// The upper bound 4 must follow the five entries of kNameOrders.
int NameOrderItemOf(std::optional<int> stored) { return InRange(stored, 0, 4); }
int HourOffsetItem(std::optional<int> stored) { return InRange(stored, -12, 12); }

// Leaving the company type looks only at company data, and entering it only at professional data.
// So 0 to 1 with company contacts marked warns of losing company information, while 1 to 2 gives
// no warning.
std::string TypeChangeWarning(const TTypeChange& change) {
    if (change.CompanyPagesShown) {
        if (change.NewType != kCompanyType && (change.CompanyContactsMarked || change.CompanyFieldsFilled))
            return kLoseCompanyInfo;
        return {};
    }
    if (change.NewType == kCompanyType && change.ProfessionalFieldsFilled) return kLoseProfessionalInfo;
    return {};
}

// The birthday is tested first, so when both dates are missing only check 0 is reported, and the
// anniversary comes up at the next try.
std::optional<TAlarmDateProblem> FindAlarmDateProblem(bool birthdayAlarm, bool hasBirthday, bool anniversaryAlarm,
                                                      bool hasAnniversary) {
    if (birthdayAlarm && !hasBirthday)
        return TAlarmDateProblem{
            0, "Sans date de naissance, nous ne pouvons pas activer l'alarme d'anniversaire de naissance"};
    if (anniversaryAlarm && !hasAnniversary)
        return TAlarmDateProblem{
            1, "Sans date d'anniversaire de mariage, nous ne pouvons pas activer l'alarme d'anniversaire de mariage"};
    return std::nullopt;
}

// The Text reader must be set, as it is called without a test. The company and professional pages
// both look at sCodigo and OCUPACION, so a value in either field marks both pages whatever the
// contact type.
TEditorPageMarks MarkFilledPages(const TPageMarkInputs& in) {
    const auto any = [&](std::initializer_list<const char*> fields) {
        for (const char* field : fields)
            if (!in.Text(field).empty()) return true;
        return false;
    };
    TEditorPageMarks m;
    m.CompanyInfo = in.Emergency || any({"sIdEmpresa", "CONTACTO", "Puesto", "OCUPACION", "sCodigo"});
    m.ProfessionalInfo = in.ProfessionalEmergency || any({"Empresa", "Cargo", "Departamento", "sOficina", "sCodigo",
                                                           "sJefe", "sAsistente", "OCUPACION"});
    m.CompanyContacts = any({"mContactos"});
    m.OtherPhones = any({"mTelefonos"});
    m.OtherEmails = any({"meMail"});
    m.OtherWebs = any({"mWeb"});
    // Uses the marks set above, so it must stay after them; a new detail page under this tab has
    // to be added here too.
    m.General = m.CompanyInfo || m.ProfessionalInfo || m.CompanyContacts || m.OtherPhones || m.OtherEmails ||
                m.OtherWebs || !in.Country.empty() ||
                any({"TELEFONO", "TELEFONO2", "MOVIL", "FAX", "sEmailPpal", "sWebPpal", "mDireccion", "POBLACION",
                     "PROVINCIA"});
    m.Internet = any({"meMailPers", "mWebPers"});
    m.PersonalAddress = !in.PersonalCountry.empty() ||
                        any({"mDireccionPers", "sPoblacionPers", "sCodigoPers", "sProvinciaPers"});
    m.PersonalCommunication = any({"mTelefonosPers", "sTfnoPers", "sTfno2Pers", "sFaxPers", "sMovilPers",
                                   "sEmailPpalPers", "sWebPpalPers"});
    // Gathers its three sub-pages in the same way, and needs them computed first.
    m.Personal = m.Internet || m.PersonalAddress || m.PersonalCommunication || !in.Sex.empty() ||
                 any({"sApodo", "mFoto", "Conyuge", "DNI", "SegSocial", "mHijos", "FECHANACIM", "FechaAniversario"});
    m.Notes = any({"NOTAS", "NOTASMINI"});
    m.Document = any({"mDocRtf"});
    m.Image = in.HasImage;
    m.Confidential = any({"mBancos", "mPasswords"});
    m.UserFields = any({"mCampoUsuario1", "mCampoUsuario2", "mCampoUsuario3", "mCampoUsuario4", "mCampoUsuario5",
                        "mCampoUsuario6", "mCampoUsuario7", "mCampoUsuario8", "mCampoUsuario9", "mCampoUsuario10"});
    // One set flag is enough: "0010" marks the page, "0000" and an empty string do not.
    m.Categories = in.Categories.find('1') != std::string::npos;
    return m;
}

// The values follow the field order of TPageButtons: select photo, find image, clear image.
// Clearing also needs an image to be there.
TPageButtons PageButtons(int mode, bool personalShown, bool imageShown, bool hasImage) {
    const bool editable = IsEditableMode(mode);
    return {editable && personalShown, editable && imageShown, editable && imageShown && hasImage};
}

bool LocalTimeRed(int mode, int offset) { return mode == emView && offset != 0; }

}  // namespace vesora::Direcciones
