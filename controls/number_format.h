// Numbers as the calculator shows and reads them: the general format with 15
// significant digits and the locale's decimal separator, switching to the
// exponent form ("1,5E20", "1E-6") from 16 integer digits up and below
// 0,00001; and a reader for that form.
#pragma once

#include <optional>
#include <string>

namespace vesora {

std::string FormatGeneral(double value, const std::string& decimalSeparator);

// An optional sign, digits with at most one decimal separator, an optional
// exponent; blanks around it are allowed. Nothing for any other text, for a
// text without digits, or for a number beyond the range of a double.
std::optional<double> ParseNumber(const std::string& text, const std::string& decimalSeparator);

// The number of characters of a UTF-8 text.
size_t CharacterCount(const std::string& text);

}  // namespace vesora
