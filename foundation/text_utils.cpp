// Case mapping, splitting and character routines on UTF-8 texts.
#include "foundation/text_utils.h"

#include "platform/os/utf8_text.h"

namespace vesora::UtilSistema {
namespace {

// The accented letters the mapping knows all lie in U+00C0..U+00FF, whose
// UTF-8 form is 0xC3 and a second byte; lower and upper case differ by 0x20
// in that byte.
constexpr unsigned char kAccentLead = 0xC3;
// Each entry here has its partner at the same place in kAccentedLower, 0x20 higher: 0x89 (É) and
// 0xA9 (é). A letter added to one set must be added to the other.
constexpr unsigned char kAccentedUpper[] = {0x81, 0x89, 0x8D, 0x91, 0x93, 0x9A};  // Á É Í Ñ Ó Ú
constexpr unsigned char kAccentedLower[] = {0xA1, 0xA9, 0xAD, 0xB1, 0xB3, 0xBA};  // á é í ñ ó ú

// The bound 6 is the size of both sets and must change with them, since the pointer carries no
// length.
bool Contains(const unsigned char* set, unsigned char c) {
    for (int i = 0; i < 6; ++i)
        if (set[i] == c) return true;
    return false;
}

// Maps the character at text[at] into out and returns its length.
std::size_t MapChar(std::string_view text, std::size_t at, bool upper, std::string& out) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8CharLength(text, at);
    if (c < 0x80) {
        if (upper && c >= 'a' && c <= 'z') out += static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z') out += static_cast<char>(c + 32);
        else out += static_cast<char>(c);
    } else if (c == kAccentLead && length == 2) {
        const unsigned char second = static_cast<unsigned char>(text[at + 1]);
        out += static_cast<char>(c);
        // "é" is C3 A9; for upper case the second byte becomes A9 - 20 = 89 (hexadecimal), which
        // is "É". A letter outside the set, such as "ü" (C3 BC), passes unchanged.
        if (upper && Contains(kAccentedLower, second)) out += static_cast<char>(second - 0x20);
        else if (!upper && Contains(kAccentedUpper, second)) out += static_cast<char>(second + 0x20);
        else out += static_cast<char>(second);
    } else {
        out.append(text.substr(at, length));
    }
    return length;
}

// Advances by the length MapChar returns, so a multi-byte character is never entered in the
// middle. A mapped character keeps its byte length, which is why the size of text is enough to
// reserve.
std::string MapAll(std::string_view text, bool upper) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) i += MapChar(text, i, upper, out);
    return out;
}

// Maps the character at 0 and copies the remaining bytes as they are.
std::string MapFirst(std::string_view text, bool upper) {
    if (text.empty()) return {};
    std::string out;
    const std::size_t n = MapChar(text, 0, upper, out);
    out.append(text.substr(n));
    return out;
}

}  // namespace

// Works byte by byte, which UTF-8 permits: the bytes of a multi-byte character are all 0x80 or
// above and cannot be taken for a letter.
std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string UpperCaseAccented(std::string_view text) { return MapAll(text, true); }
std::string LowerCaseAccented(std::string_view text) { return MapAll(text, false); }
std::string CapitalizeFirst(std::string_view text) { return MapFirst(text, true); }
std::string LowercaseFirst(std::string_view text) { return MapFirst(text, false); }

// "a;;b;" gives "a", "" and "b"; an empty text leaves the list empty. As the list is cleared
// first, text must not view a string stored in it.
void SplitSemicolonList(std::string_view text, std::vector<std::string>& list) {
    list.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(';', start);
        if (at == std::string_view::npos) {
            list.emplace_back(text.substr(start));
            return;
        }
        list.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Looks at the first "&" and nothing further, so "&&" yields "&" itself. Beyond ASCII the
// character is returned in the case it has.
char32_t GetHotkeyChar(std::string_view caption) {
    const std::size_t at = caption.find('&');
    if (at == std::string_view::npos || at + 1 >= caption.size()) return 0;
    const std::size_t length = Utf8CharLength(caption, at + 1);
    const unsigned char c = static_cast<unsigned char>(caption[at + 1]);
    if (length == 1) return c >= 'a' && c <= 'z' ? c - 32 : c;
    // The lead byte gives its low bits and each later byte six more. For "é" (C3 A9) the length is
    // 2: C3 & 1F = 3, then 3 << 6 | 29 = E9 (hexadecimal).
    char32_t value = c & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (caption[at + 1 + k] & 0x3F);
    return value;
}

std::string ReplaceLineBreaksWithSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += ' ';
            // The LF of a pair is skipped with its CR; otherwise it would be copied after the
            // blank.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Compares whole characters and builds a new text, so the old and new characters may differ in
// byte length.
std::string ReplaceChar(std::string_view text, char32_t oldChar, char32_t newChar) {
    const std::string from = EncodeUtf8(oldChar);
    const std::string to = newChar == 0 ? std::string() : EncodeUtf8(newChar);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8CharLength(text, i);
        if (text.substr(i, n) == from) out += to;
        else out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

int CountChar(std::string_view text, char32_t c) {
    const std::string wanted = EncodeUtf8(c);
    int count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8CharLength(text, i);
        // The comparison adds 1 or 0.
        count += text.substr(i, n) == wanted;
        i += n;
    }
    return count;
}

// A negative count takes the none sentence. With count 3 and the value "A", "%d lignes de %s"
// becomes "3 lignes de A". Inserted values are not scanned again, so a "%d" inside one stays as
// text.
std::string CountedText(long long count, std::string_view none, std::string_view one, std::string_view several,
                        const std::vector<std::string>& values) {
    const std::string_view text = count <= 0 ? none : count == 1 ? one : several;
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            result += std::to_string(count);
            ++i;
        } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < values.size()) {
            result += values[next++];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace vesora::UtilSistema
