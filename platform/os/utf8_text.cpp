// Character-safe cutting and writing of UTF-8 text.
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Bytes that a character starting with this byte claims; 1 for a stray byte.
std::size_t ClaimedLength(char byte) {
    const auto lead = static_cast<unsigned char>(byte);
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

}  // namespace

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // The first byte left out is a continuation byte when the cut falls inside
    // a character: step back to its lead byte (at most three bytes back) and
    // cut before it when that character reaches past the budget.
    std::size_t start = maxBytes;
    while (start > 0 && maxBytes - start < 3 && IsContinuation(text[start])) --start;
    if (start < maxBytes && !IsContinuation(text[start]) &&
        start + ClaimedLength(text[start]) > maxBytes)
        return std::string(text.substr(0, start));
    return std::string(text.substr(0, maxBytes));
}

std::size_t Utf8CharLength(std::string_view text, std::size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (at + n > text.size()) return 1;
    for (std::size_t k = 1; k < n; ++k)
        if (!IsContinuation(text[at + k])) return 1;
    return n;
}

std::string Utf8Left(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += Utf8CharLength(text, at);
    return std::string(text.substr(0, at));
}

std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace vesora
