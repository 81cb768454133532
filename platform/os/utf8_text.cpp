// Character-safe cutting of UTF-8 text.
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

}  // namespace vesora
