// Telling well-formed UTF-8 from bytes in another encoding.
#pragma once

#include <string_view>

namespace vesora {

// Whether text is well-formed UTF-8: no overlong form, no encoded surrogate,
// nothing past U+10FFFF, no stray or missing continuation byte. A
// replacement character written out is text like any other.
bool IsWellFormedUtf8(std::string_view text);

}  // namespace vesora
