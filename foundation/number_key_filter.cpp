// The key filter of number edits.
#include "foundation/number_key_filter.h"

#include "platform/os/utf8_text.h"

namespace vesora::UtilSistema {
namespace {

// Compares whole characters, not bytes, because the separator sought may take several bytes in
// UTF-8.
bool Holds(std::string_view text, char32_t c) {
    for (std::size_t at = 0; at < text.size();) {
        const TUtf8Char ch = DecodeUtf8(text, at);
        if (ch.CodePoint == c) return true;
        at += ch.Length;
    }
    return false;
}

}  // namespace

char32_t Filtrar_Tecla_Numero(char32_t key, std::string_view text, std::size_t caret, int tag,
                              char32_t decimalSeparator) {
    // Backspace (8) and the other control keys must reach the edit, whatever its tag.
    if (key < 32) return key;
    // The units digit of the tag is for decimals and the tens digit for the sign: 11 allows both,
    // 10 gives decimals false and sign true.
    const bool decimals = tag % 10 == 1;
    const bool sign = tag / 10 % 10 == 1;
    const bool holdsSign = Holds(text, U'+') || Holds(text, U'-');
    if (key == U'.' || key == decimalSeparator) {
        if (!decimals || Holds(text, decimalSeparator) || (caret == 0 && holdsSign)) return 0;
        return decimalSeparator;
    }
    if (key == U'+' || key == U'-') {
        if (!sign || caret != 0 || holdsSign) return 0;
        return key;
    }
    // With "-5" and the caret at 0, a digit would give "7-5", so it is refused; after the sign it
    // passes.
    if (key >= U'0' && key <= U'9') return caret == 0 && holdsSign ? 0 : key;
    return 0;
}

}  // namespace vesora::UtilSistema
