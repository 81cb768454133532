// The communicate submenus of a contact and the clipboard text of an address.
#include "modules/contacts/communicate_menus.h"

#include <initializer_list>
#include <utility>

namespace vesora::Direcciones {

namespace {

constexpr const char* kSubmenuCaptions[4] = {"Appeler le contact", "Envoyer un e-mail au contact",
                                             "Visiter la page web du contact",
                                             "Visiter la page web protégée du contact"};

// Appends one entry, or nothing when the value is empty, so callers need not test their fields.
// Label "Ana", value "555" and suffix " - 12" give the caption "Ana: 555 - 12", while Value stays
// "555", uncut and without the suffix.
void Add(std::vector<TMenuEntry>& entries, const std::string& label, const std::string& value, int image,
         const std::string& suffix = "") {
    if (value.empty()) return;
    entries.push_back({.Caption = CutCaption((label.empty() ? value : label + ": " + value) + suffix),
                       .Value = value, .Image = image});
}

void Separator(std::vector<TMenuEntry>& entries) { entries.push_back({.Separator = true}); }

// The main fields, each labelled with its display name.
void AddFields(std::vector<TMenuEntry>& entries, const TContactRecord& contact,
               std::initializer_list<std::pair<const char*, int>> fields) {
    for (const auto& [field, image] : fields) Add(entries, contact.Label(field), contact.Text(field), image);
}

// Rows of a multi-value memo from row 1 until a row has no cells; compose
// gives a row's label and value.
template <typename TCompose>
void AddRows(std::vector<TMenuEntry>& entries, const TContactRecord& contact, const char* field, int columns,
             int image, TCompose compose) {
    // Stops at the first row that returns no cells. A row whose value is blank does not end the
    // loop; Add just skips it.
    for (int row = 1;; ++row) {
        std::vector<std::string> cells = contact.MemoRow(field, columns, row);
        if (cells.empty()) break;
        // Pads short rows with empty strings, so compose can index up to columns - 1. A lambda
        // that reads a further cell needs a larger column count in its call.
        cells.resize(static_cast<std::size_t>(columns));
        const auto [label, value, suffix] = compose(cells);
        Add(entries, label, value, image, suffix);
    }
}

// AddRows unpacks these members by position, so their order must stay label, value, suffix.
struct TComposed {
    std::string Label;
    std::string Value;
    std::string Suffix;
};

std::string Extension(const std::string& ext) { return ext.empty() ? "" : " - " + ext; }

// Separators are added without looking at what surrounds them, so a contact with no phones still
// leaves one in its list. Such a list is emptied here, and the submenu is disabled.
void Finish(TSubmenu& submenu) {
    auto& entries = submenu.Entries;
    bool onlySeparators = true;
    for (const TMenuEntry& entry : entries) onlySeparators = onlySeparators && entry.Separator;
    if (onlySeparators) entries.clear();
    submenu.Enabled = !entries.empty();
}

}  // namespace

std::string SubmenuCaption(int kind) { return kind >= 0 && kind < 4 ? kSubmenuCaptions[kind] : ""; }

// A null contact returns the defaults: four empty, disabled submenus, both flags false and Tag 0.
TCommunicateMenus BuildCommunicateMenus(const TContactRecord* contact, int idRegistro) {
    TCommunicateMenus menus;
    if (contact == nullptr) return menus;
    menus.Tag = idRegistro;
    menus.EmailListedEnabled = true;
    menus.SmsEnabled = !contact->Text("MOVIL").empty();

    auto& phones = menus.Submenus[smPhones].Entries;
    AddFields(phones, *contact, {{"TELEFONO", kImagePhone}, {"TELEFONO2", kImagePhone}, {"MOVIL", kImageMobile},
                                 {"FAX", kImageFax}});
    // mContactos is read in several passes over the same six columns: cell 2 with extension 3
    // here, the mobile in cell 4 next, and the e-mail in cell 5 for the mail submenu. Separate
    // passes list every row's phone before the first mobile.
    AddRows(phones, *contact, "mContactos", 6, kImagePhone, [](const auto& c) {
        return TComposed{c[0], c[2], Extension(c[3])};
    });
    AddRows(phones, *contact, "mContactos", 6, kImageMobile, [](const auto& c) { return TComposed{c[0], c[4], ""}; });
    AddRows(phones, *contact, "mTelefonos", 3, kImagePhone, [](const auto& c) {
        return TComposed{c[0], c[1], Extension(c[2])};
    });
    // Divides the general numbers above from the personal ones below.
    Separator(phones);
    AddFields(phones, *contact, {{"sTfnoPers", kImagePhone}, {"sTfno2Pers", kImagePhone},
                                 {"sMovilPers", kImageMobile}, {"sFaxPers", kImageFax}});
    AddRows(phones, *contact, "mTelefonosPers", 2, kImagePhone, [](const auto& c) { return TComposed{c[0], c[1], ""}; });

    auto& emails = menus.Submenus[smEmails].Entries;
    Add(emails, "Email", contact->Text("sEmailPpal"), kImageEmail);
    AddRows(emails, *contact, "mContactos", 6, kImageEmail, [](const auto& c) { return TComposed{c[0], c[5], ""}; });
    AddRows(emails, *contact, "meMail", 2, kImageEmail, [](const auto& c) { return TComposed{c[0], c[1], ""}; });
    Separator(emails);
    Add(emails, "E-mail personnel", contact->Text("sEmailPpalPers"), kImageEmail);
    AddRows(emails, *contact, "meMailPers", 2, kImageEmail, [](const auto& c) { return TComposed{c[0], c[1], ""}; });

    auto& webs = menus.Submenus[smWebs].Entries;
    Add(webs, "Web", contact->Text("sWebPpal"), kImageWeb);
    AddRows(webs, *contact, "mWeb", 2, kImageWeb, [](const auto& c) { return TComposed{c[0], c[1], ""}; });
    Separator(webs);
    Add(webs, "Web personnel", contact->Text("sWebPpalPers"), kImageWeb);
    AddRows(webs, *contact, "mWebPers", 2, kImageWeb, [](const auto& c) { return TComposed{c[0], c[1], ""}; });

    auto& passwords = menus.Submenus[smPasswords].Entries;
    // Only the first two of the five cells are used; the others reach neither the caption nor the
    // value.
    AddRows(passwords, *contact, "mPasswords", 5, kImageProtectedWeb,
            [](const auto& c) { return TComposed{c[0], c[1], ""}; });

    // Has to follow the last Add, because Enabled is derived from the finished entries.
    for (TSubmenu& submenu : menus.Submenus) Finish(submenu);
    return menus;
}

// Counts UTF-8 characters by their first bytes; continuation bytes (10xxxxxx) are skipped, so "é",
// two bytes, counts once. The cut falls on the first byte of the 81st character: exactly 80
// characters come back unchanged, 81 become 80 plus " ...".
std::string CutCaption(const std::string& caption) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if ((static_cast<unsigned char>(caption[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (characters == kMaxCaptionCharacters) return caption.substr(0, i) + " ...";
        ++characters;
    }
    return caption;
}

// Turns "A&B" into "A&&B". Apply it after CutCaption: doubled first, the extra signs would count
// towards the 80 characters and the cut could split a pair.
std::string MenuText(const std::string& caption) {
    std::string text;
    text.reserve(caption.size());
    for (char c : caption) {
        if (c == '&') text += '&';
        text += c;
    }
    return text;
}

// The last line gets its CR LF too: "A" and "B" give "A\r\nB\r\n". No lines give an empty text.
std::string ClipboardText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

}  // namespace vesora::Direcciones
