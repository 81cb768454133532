// How a contact's addresses leave the program: web and protected pages go to
// the desktop's opener, mail addresses to the mail program, telephone
// numbers to the telephone handler. A field's text is always data: it is
// turned into one address of the kind the button stands for (http, https or
// ftp; mailto with one percent-encoded address; tel with a percent-encoded
// number) or into nothing, and is never run, opened as a file or passed with
// extra headers or options. The contacts window and the contact editor both
// open addresses through TContactAddresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesora {

class TMailProgram;
namespace os {
class TShell;
}

namespace Direcciones {

// The web address a field's text stands for: a text with an http, https or
// ftp scheme as it is, a bare host name (no blank, no "/" before the host)
// with "http://" before it; nothing for an empty text, another scheme, a
// path or a text with blanks or control characters.
std::optional<std::string> WebAddress(std::string_view text);

// The single mail address a field's text stands for (an optional "mailto:"
// dropped): one "@" with something on both sides and no blank, control
// character, ",", ";", "<" or ">"; nothing otherwise. Anything after a "?"
// stays part of the address and is percent-encoded with it when sent.
std::optional<std::string> MailAddress(std::string_view text);

// The "tel:" address of a number (its label already dropped): trimmed,
// every byte but digits, letters and "+-.()" percent-encoded; nothing when
// the number holds no digit.
std::optional<std::string> TelephoneAddress(std::string_view number);

// Opens web and mail addresses of contacts. The shell and the mail program
// are borrowed and must outlive it.
class TContactAddresses {
public:
    TContactAddresses(os::TShell& shell, TMailProgram& mail) : shell_(shell), mail_(mail) {}
    // Each returns false when the text stands for no address of its kind
    // (nothing is opened then) or the opener refused it.
    bool OpenWeb(std::string_view text);
    bool OpenMail(std::string_view text);

private:
    os::TShell& shell_;
    TMailProgram& mail_;
};

}  // namespace Direcciones
}  // namespace vesora
