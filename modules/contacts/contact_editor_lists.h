// The nine multi-value lists of a contact as every window shows them: the
// memo field, the column titles and widths, the protected columns (shown,
// copied and pasted only after the confidential-access guard), the key
// column the commands act on, and the columns that carry a command. The
// contact editor, the communicate dialog and the contacts window read this
// one table, so a list looks and acts the same everywhere.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vesora::Direcciones {

// What a list's command does with the value of its column.
enum class TListAction { None, Dial, Mail, Web };

struct TListColumn {
    const char* Title;
    int WidthPercent;
    bool Protected = false;
    TListAction Action = TListAction::None;
};

struct TContactList {
    const char* Field;   // the memo field of BdDirecc
    const char* Panel;   // the editor's panel that holds the list
    int KeyColumn;       // 1-based
    std::vector<TListColumn> Columns;
    // The communicate dialog's page (0..7) that edits it; -1 when none.
    int CommunicatePage;
    // The editor's list-editing button and its hint in edit and add modes;
    // empty when the list has none.
    const char* EditButton;
    const char* EditHint;

    int ColumnCount() const { return static_cast<int>(Columns.size()); }
    std::vector<int> ProtectedColumns() const;
};

// The lists in the order they are created, reloaded and saved.
const std::array<TContactList, 9>& ContactLists();
// The list of a memo field (case ignored); nullptr when none.
const TContactList* FindContactList(const std::string& field);

// Whether a window's lists are made with the window and kept as long as it
// lives: on a monitor wider than 640 pixels. On a smaller one they exist
// only while the window is shown.
inline bool ListsLiveWithTheWindow(int monitorWidth) { return monitorWidth > 640; }

// The two-part hints of the communicate buttons.
inline constexpr const char* kHintCall = "Appeler le contact|Appeler le numéro sélectionné";
inline constexpr const char* kHintCallMobile = "Appeler le contact|Appeler le Nº de portable sélectionné";
inline constexpr const char* kHintFax = "Envoyer un fax au contact|Envoyer un fax au contact sélectionné";
inline constexpr const char* kHintMail = "Envoyer un e-mail au contact|Envoyer un e-mail à l'adresse sélectionnée";
inline constexpr const char* kHintWeb = "Visiter la page web du contact|Visiter la page web sélectionnée";
inline constexpr const char* kHintProtectedWeb =
    "Visiter la page web protégée du contact|Visiter la page web protégée sélectionnée";
inline constexpr const char* kHintContact = "Contacter le contact";

// The short part of a two-part hint (before "|"), the whole text without one.
std::string ShortHint(const std::string& hint);

// The picture of the common editing list that a communicate button with
// that hint shows; the list-editing buttons (any other hint) show the
// editing picture.
int HintPicture(const std::string& hint);

// A company contact's row (columns 3 telephone, 5 mobile, 6 e-mail): the
// telephone when there is one, else the mobile, else the e-mail.
struct TCompanyContactTarget {
    TListAction Action = TListAction::None;
    std::string Value;
    int Column = 0;
};
TCompanyContactTarget CompanyContactTarget(const std::string& phone, const std::string& mobile,
                                           const std::string& email);

}  // namespace vesora::Direcciones
