// Address files and usable addresses; see mail_address_list.h.
#include "comms/mail_address_list.h"

#include "foundation/internet.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"
#include "platform/os/utf8_well_formed.h"
#include "platform/richtext/code_page_1252.h"

namespace vesora {

namespace {

// Shapes the text of an address file into names and addresses, and decides which addresses mail
// may go to. Decoding and line cutting pass judgement on nothing: a bad line stays in the list, so
// the file's order and count are kept and the usability test can be applied to each address when a
// run reaches it. That test checks the whole text first, then cuts it in two and holds each half
// to its own byte-level grammar. No state is kept between calls.
bool IsAtext(unsigned char c) {
    if (c >= 0x80) return true;  // UTF-8 (RFC 6531)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(char(c)) != std::string_view::npos;
}

bool IsLocalPart(std::string_view local) {
    if (local.empty()) return false;
    if (local.front() == '"') {
        // Quoted string: printable characters, "\" escapes a printable one.
        if (local.size() < 2 || local.back() != '"') return false;
        // The bound i + 1 < size keeps the closing quote out of the walk, so a quote met inside is
        // a bare one and fails.
        for (std::size_t i = 1; i + 1 < local.size(); ++i) {
            const auto c = static_cast<unsigned char>(local[i]);
            if (c < 0x20 || c == 0x7F) return false;
            if (c == '"') return false;
            if (c == '\\') {
                // Steps onto the escaped byte and fails when that is the closing quote: in the
                // three bytes "\" the index goes from 1 to 2, and 2 + 1 reaches the size.
                if (++i + 1 >= local.size()) return false;
                const auto e = static_cast<unsigned char>(local[i]);
                if (e < 0x20 || e == 0x7F) return false;
            }
        }
        return true;
    }
    // Dot-atom: atoms of atext separated by single dots.
    if (local.front() == '.' || local.back() == '.') return false;
    for (std::size_t i = 0; i < local.size(); ++i) {
        const auto c = static_cast<unsigned char>(local[i]);
        if (c == '.') {
            // Reading i - 1 stays in range because a leading dot was refused before the loop, so i
            // is at least 1 here.
            if (local[i - 1] == '.') return false;
        } else if (!IsAtext(c)) {
            return false;
        }
    }
    return true;
}

bool IsDomain(std::string_view domain) {
    if (domain.empty()) return false;
    if (domain.front() == '[') {
        if (domain.back() != ']' || domain.size() < 3) return false;
        for (const char ch : domain.substr(1, domain.size() - 2)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c <= 0x20 || c >= 0x7F || c == '[' || c == ']' || c == '\\') return false;
        }
        return true;
    }
    if (domain.front() == '.' || domain.back() == '.' || domain.front() == '-') return false;
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const auto c = static_cast<unsigned char>(domain[i]);
        const bool ok = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.';
        if (!ok) return false;
        if (c == '.' && domain[i - 1] == '.') return false;
    }
    return true;
}

}  // namespace

bool IsUsableMailAddress(std::string_view address) {
    if (!UtilInternet::IsEmailAddress(address)) return false;
    // RFC 5321 limits a path to 256 octets.
    if (address.size() > 254) return false;
    for (const char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    // The last "@" is the cut because a quoted local part may contain one itself, while a domain
    // name may not.
    const auto at = address.rfind('@');
    return IsLocalPart(address.substr(0, at)) && IsDomain(address.substr(at + 1));
}

std::string DecodeMailText(const std::string& bytes) {
    if (IsWellFormedUtf8(bytes)) return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        // Windows-1252 differs from Latin-1 in 0x80 to 0x9F, hence the table; from 0xA0 the byte
        // is its own code point, so 0xE9 becomes U+00E9.
        if (c < 0x80)
            text += byte;
        else
            AppendUtf8(text, c < 0xA0 ? char32_t(richtext::kCp1252High[c - 0x80]) : char32_t(c));
    }
    return text;
}

TAddressList ParseAddressLines(const std::vector<std::string>& lines, int interpretation, char separator) {
    TAddressList list;
    if (separator == '\0') separator = ';';
    for (const auto& line : lines) {
        if (interpretation != aiNamesAndAddresses) {
            list.Addresses.push_back(line);
            continue;
        }
        // Each line adds one entry to both lists, which keeps a name and its address at the same
        // index.
        const auto cut = line.find(separator);
        if (cut == std::string::npos) {
            list.Names.emplace_back();
            list.Addresses.push_back(line);
        } else {
            list.Names.push_back(Trim(line.substr(0, cut)));
            list.Addresses.push_back(Trim(line.substr(cut + 1)));
        }
    }
    return list;
}

}  // namespace vesora
