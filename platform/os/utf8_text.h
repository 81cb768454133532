// UTF-8 text by whole characters: cutting to a byte budget or a count of
// characters without splitting one, and writing a code point. Bytes that are
// not valid UTF-8 count as characters of their own everywhere here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesora {

// The longest prefix of text that fits in maxBytes and ends on a character
// boundary. Bytes that are not valid UTF-8 count as characters of their own.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

// The length in bytes of the character that starts at text[at] (1 for a stray
// byte or a character cut short by the end of the text).
std::size_t Utf8CharLength(std::string_view text, std::size_t at);
// The first count characters of text.
std::string Utf8Left(std::string_view text, std::size_t count);
// The UTF-8 form of a code point.
std::string EncodeUtf8(char32_t c);

}  // namespace vesora
