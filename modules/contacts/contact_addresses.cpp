/*
 * Turns the text of a contact's field into one web, mail or telephone address, or into nothing
 * when the text does not fit that kind. The converters share the trimming and character tests and
 * depend on nothing but their argument. TContactAddresses runs the web or the mail converter first
 * and hands the result to the shell or the mail program only when there is one, so a false result
 * can mean either a refused text or a failed opener.
 */
#include "modules/contacts/contact_addresses.h"

#include <algorithm>
#include <cctype>

#include "foundation/mail.h"
#include "platform/os/shell.h"

namespace vesora::Direcciones {
namespace {

// The result is a view into the caller's text and is valid only as long as that text is.
std::string_view Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    // Only the text is lowered, so the prefix must be given in lower case.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool HasBlankOrControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

}  // namespace

std::optional<std::string> WebAddress(std::string_view text) {
    text = Trimmed(text);
    if (text.empty() || HasBlankOrControl(text)) return std::nullopt;
    for (std::string_view scheme : {"http://", "https://", "ftp://"})
        if (StartsWithNoCase(text, scheme)) {
            if (text.size() == scheme.size()) return std::nullopt;
            return std::string(text);
        }
    // Any other scheme ("file:", "javascript:", "smb:") is refused; a bare
    // host starts with a letter or digit and holds a dot before any "/".
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        // "host:8080/path" is a host with a port; "name:anything" without digits after it is a scheme.
        const std::string_view after = text.substr(colon + 1);
        // Without a "/" the digits must run to the end: "host:8080/path" gives end 4, while
        // "host:" gives 0 and is refused.
        const std::size_t end = std::min(after.find('/'), after.size());
        if (end == 0 || !std::all_of(after.begin(), after.begin() + end,
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
    }
    if (!std::isalnum(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // npos is the largest value, so min picks whichever of "/" and ":" comes first, or the whole
    // text when there is neither.
    const std::string_view host = text.substr(0, std::min(slash, colon));
    if (host.find('.') == std::string_view::npos) return std::nullopt;
    return "http://" + std::string(text);
}

std::optional<std::string> MailAddress(std::string_view text) {
    text = Trimmed(text);
    if (StartsWithNoCase(text, "mailto:")) text.remove_prefix(7);
    if (text.empty() || HasBlankOrControl(text)) return std::nullopt;
    if (text.find_first_of(",;<>\"") != std::string_view::npos) return std::nullopt;
    const std::size_t at = text.find('@');
    // "@b" has at 0 and "a@" has at + 1 equal to the size; both are refused.
    if (at == 0 || at == std::string_view::npos || at + 1 >= text.size()) return std::nullopt;
    // A program that gets the address as an argument could read a leading "-" as an option.
    if (text.front() == '-') return std::nullopt;
    return std::string(text);
}

std::optional<std::string> TelephoneAddress(std::string_view text) {
    const std::string_view number = Trimmed(text);
    if (std::none_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "tel:";
    // Unsigned, so that a byte above 0x7f still gives digits 0..15: "+34 600" becomes
    // "tel:+34%20600", the space 0x20 split into 2 and 0.
    for (unsigned char c : number) {
        if (std::isalnum(c) || c == '+' || c == '-' || c == '.' || c == '(' || c == ')') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

bool TContactAddresses::OpenWeb(std::string_view text) {
    const auto address = WebAddress(text);
    return address && shell_.Open(*address, "", "");
}

bool TContactAddresses::OpenMail(std::string_view text) {
    const auto address = MailAddress(text);
    if (!address) return false;
    return mail_.Run(MailProgramArguments({*address}, {}, {}, {}, {}, {}, {}, "", ""));
}

}  // namespace vesora::Direcciones
