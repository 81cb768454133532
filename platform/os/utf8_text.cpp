// Character-safe cutting and walking of UTF-8 text.
#include "platform/os/utf8_text.h"
#include "platform/os/utf8_well_formed.h"

namespace vesora {

namespace {

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Bytes that a character starting with this byte claims; 1 for a stray byte.
std::size_t ClaimedLength(char byte) {
    const auto lead = static_cast<unsigned char>(byte);
    // The ranges match those in DecodeUtf8: C0, C1 and F5 to FF start no valid sequence and count
    // as one byte.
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
    // With "a€" (61 E2 82 AC) and a budget of 3, start goes back from 3 to 1, where E2 claims
    // three bytes; 1 + 3 exceeds 3, so the result is "a". If start did not move, the byte left out
    // begins a character of its own and the cut at maxBytes stands.
    if (start < maxBytes && !IsContinuation(text[start]) &&
        start + ClaimedLength(text[start]) > maxBytes)
        return std::string(text.substr(0, start));
    return std::string(text.substr(0, maxBytes));
}

TUtf8Char DecodeUtf8(std::string_view text, std::size_t pos) {
    // Length 0 would stop a walking loop from advancing, so callers that step by Length must check
    // pos against the size first.
    if (pos >= text.size()) return {};
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t codePoint = 0;
    // The smallest code point that needs this many bytes; a lower result is an overlong form.
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {ReplacementChar, 1};
    }
    // Just one byte is consumed on an error, so decoding resumes at the very next byte and a good
    // character after a broken one is not swallowed.
    if (pos + length > text.size()) return {ReplacementChar, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) return {ReplacementChar, 1};
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the
        // euro sign.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Rejects, for example, E0 80 AF (0x2F, overlong), ED A0 80 (the surrogate D800) and F4 90 80
    // 80 (0x110000).
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {ReplacementChar, 1};
    return {codePoint, length};
}

bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const TUtf8Char c = DecodeUtf8(text, at);
        // DecodeUtf8 uses the same code point for errors and for a real U+FFFD. The bytes tell
        // them apart: an error is one byte long, the real character is EF BF BD.
        if (c.CodePoint == ReplacementChar && text.substr(at, c.Length) != "\xEF\xBF\xBD") return false;
        at += c.Length;
    }
    return true;
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += DecodeUtf8(text, pos).Length) ++count;
    return count;
}

std::size_t Utf8Offset(std::string_view text, std::size_t charIndex) {
    std::size_t pos = 0;
    // For "aé", index 1 gives offset 1 and index 2 gives 3, the size of the text.
    while (charIndex > 0 && pos < text.size()) {
        pos += DecodeUtf8(text, pos).Length;
        --charIndex;
    }
    return pos;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = ReplacementChar;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // For é (U+00E9), 0xE9 >> 6 is 3, giving C3, and the low six bits 0x29 give A9.
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::size_t Utf8CharLength(std::string_view text, std::size_t at) { return DecodeUtf8(text, at).Length; }

std::string Utf8Left(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, Utf8Offset(text, count)));
}

std::string EncodeUtf8(char32_t c) {
    std::string out;
    AppendUtf8(out, c);
    return out;
}

}  // namespace vesora
