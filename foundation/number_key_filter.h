// What a key typed into a number edit becomes. The edit's Tag tells what the
// number may hold: decimals allowed (1 or 0) + 10 x sign allowed (1 or 0).
#pragma once

#include <cstddef>
#include <string_view>

namespace vesora::UtilSistema {

// The number-entry tag of an edit.
constexpr int NumberEntryTag(bool decimals, bool sign) {
    return (decimals ? 1 : 0) + (sign ? 10 : 0);
}

// The key the edit receives when key is typed at caret (in characters) into
// text: control characters pass; "." or the decimal separator becomes the
// decimal separator, once, when decimals are allowed and not right before a
// sign; "+" or "-" only at the start, once, when a sign is allowed; a digit
// anywhere but before a sign. Any other key, and a refused one, gives 0.
char32_t Filtrar_Tecla_Numero(char32_t key, std::string_view text, std::size_t caret, int tag,
                              char32_t decimalSeparator);

}  // namespace vesora::UtilSistema
