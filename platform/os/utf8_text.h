// Cutting UTF-8 text to a byte budget without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesora {

// The longest prefix of text that fits in maxBytes and ends on a character
// boundary. Bytes that are not valid UTF-8 count as characters of their own.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace vesora
