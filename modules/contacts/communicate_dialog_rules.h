// The communicate dialog's rules, free of widgets: which page the caller's
// page number opens, what the action button reads and whether it acts, and
// what it does with the current row of the visible list.
#pragma once

#include <string>

#include "modules/contacts/contact_editor_lists.h"

namespace vesora::Direcciones {

// The dialog's pages and sub-pages for the caller's page number 0..7:
// phones general and personal, e-mails general and personal, webs general
// and personal, company contacts, protected pages.
struct TCommunicatePage {
    int Tab = 0;  // 0 "Teléfonos", 1 "Correo electrónico", 2 "Páginas web", 3 "Contactos", 4 "Direcciones con clave"
    int Sub = 0;  // 0 "General", 1 "Personal"
    int Number = 0;
};
// A number outside 0..7, or the company contacts of a person (the page is
// hidden), opens page 0.
TCommunicatePage CommunicatePage(int number, bool company);
// The list shown on a page (by number).
const TContactList& CommunicateList(int number);

// The action button.
struct TActionButton {
    std::string Caption;
    std::string Hint;
    int Glyph = 0;
    bool Enabled = false;
};
struct TActionInputs {
    int Mode = 0;
    int Page = 0;  // the visible page's number
    bool GridFocused = false;
    int Rows = 0;
    std::string Key;  // the key column of the current row
    // Company contacts only: the row's mobile and e-mail.
    std::string Mobile, Email;
};
TActionButton ActionButton(const TActionInputs& in);

// What the action does with the current row of the page's list: dial,
// mail or open the key value; company contacts pick their target.
struct TRowAction {
    TListAction Action = TListAction::None;
    std::string Value;
};
TRowAction RowAction(int page, const std::string& key, const std::string& mobile, const std::string& email);

}  // namespace vesora::Direcciones
