// The communicate menu of the current contact: its four submenus (phones,
// e-mail addresses, web pages, protected web pages) as a tree of captions,
// images and values built from the contact's fields and multi-value lists,
// with the enabled states of the menu's other items; and the postal address
// as the clipboard receives it.
//
// Captions are data: a "&" of a name stays a "&" on screen (MenuText), and a
// long caption is cut on a whole character.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "modules/contacts/contact_record.h"

namespace vesora::Direcciones {

// Images of the common edit images.
inline constexpr int kImagePhone = 72;
inline constexpr int kImageWeb = 73;
inline constexpr int kImageEmail = 74;
inline constexpr int kImageProtectedWeb = 124;
inline constexpr int kImageMobile = 128;
inline constexpr int kImageFax = 129;

inline constexpr std::size_t kMaxCaptionCharacters = 80;

enum TSubmenuKind : int { smPhones = 0, smEmails = 1, smWebs = 2, smPasswords = 3 };

struct TMenuEntry {
    bool Separator = false;
    std::string Caption;  // as composed, before MenuText
    std::string Value;    // the number or address; also the entry's hint
    int Image = -1;
    bool operator==(const TMenuEntry&) const = default;
};

struct TSubmenu {
    std::vector<TMenuEntry> Entries;
    bool Enabled = false;
};

struct TCommunicateMenus {
    std::array<TSubmenu, 4> Submenus;
    bool SmsEnabled = false;        // AccEnviarSms and AccEnviarSmsWeb
    bool EmailListedEnabled = false;  // AccEnviarEmailReg
    int Tag = 0;                    // the IdRegistro the submenus were built for
};

// The captions of the four submenu items ("Appeler le contact", ...).
std::string SubmenuCaption(int kind);

// contact is null when the list has no record.
TCommunicateMenus BuildCommunicateMenus(const TContactRecord* contact, int idRegistro);

// A caption of more than 80 characters keeps the first 80 and " ...".
std::string CutCaption(const std::string& caption);
// The text a menu shows as it is: every "&" doubled.
std::string MenuText(const std::string& caption);

// The clipboard text of address lines: each line followed by CR LF.
std::string ClipboardText(const std::vector<std::string>& lines);

}  // namespace vesora::Direcciones
