// Cutting UTF-8 text to a byte budget without splitting a character, and
// walking UTF-8 text character by character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesora {

// The longest prefix of text that fits in maxBytes and ends on a character
// boundary. Bytes that are not valid UTF-8 count as characters of their own.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// One character of UTF-8 text: its code point and its length in bytes. A byte
// that does not start a well-formed sequence (a stray continuation byte, a
// truncated, overlong or surrogate sequence, bytes F5 to FF) is a character of
// its own, one byte long, with the code point U+FFFD.
struct TUtf8Char {
    char32_t CodePoint = 0;
    std::size_t Length = 0;
};
inline constexpr char32_t ReplacementChar = 0xFFFD;

// The character starting at byte pos; Length 0 at or past the end.
TUtf8Char DecodeUtf8(std::string_view text, std::size_t pos);
// Number of characters.
std::size_t Utf8Length(std::string_view text);
// Byte offset of the character with the given 0-based index; the text's size
// when the index is at or past the end.
std::size_t Utf8Offset(std::string_view text, std::size_t charIndex);
// Appends the UTF-8 form of a code point (U+FFFD for one that has none).
void AppendUtf8(std::string& out, char32_t codePoint);
// The length in bytes of the character that starts at text[at] (1 for a stray
// byte or a character cut short by the end of the text).
std::size_t Utf8CharLength(std::string_view text, std::size_t at);
// The first count characters of text.
std::string Utf8Left(std::string_view text, std::size_t count);
// The UTF-8 form of a code point (U+FFFD for one that has none).
std::string EncodeUtf8(char32_t c);

}  // namespace vesora
