// The calculator's number format.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "controls/number_format.h"

namespace vesora {

namespace {
constexpr int kPrecision = 15;
}

std::string FormatGeneral(double value, const std::string& decimalSeparator) {
    // Zero is handled apart, which also drops the sign of a negative zero; infinities and NaN are
    // shown as 0 too.
    if (value == 0 || !std::isfinite(value)) return "0";
    std::string sign = value < 0 ? "-" : "";
    char buffer[40];
    // One digit before the point and 14 after it make 15 significant digits. Rounding happens
    // here, before the exponent is read, so a value that rounds up to the next power of ten
    // already has the right exponent.
    std::snprintf(buffer, sizeof buffer, "%.*e", kPrecision - 1, std::fabs(value));
    // buffer: d.dddddddddddddde[+-]xx
    std::string digits;
    const char* p = buffer;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') digits += *p;
    }
    const int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    if (exponent >= kPrecision || exponent < -5) {
        std::string text = sign + digits.substr(0, 1);
        if (digits.size() > 1) text += decimalSeparator + digits.substr(1);
        return text + "E" + std::to_string(exponent);
    }
    // For 0.05 the digits are 5 and the exponent -2, so one zero goes between separator and
    // digits.
    if (exponent < 0) return sign + "0" + decimalSeparator + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    const size_t integerDigits = static_cast<size_t>(exponent) + 1;
    // Puts back the zeros stripped above: 1500 has digits 15 and exponent 3, so two zeros are
    // added to fill four integer places.
    if (digits.size() <= integerDigits) return sign + digits + std::string(integerDigits - digits.size(), '0');
    // 1234.5 has digits 12345 and exponent 3, so the separator goes after the fourth digit.
    return sign + digits.substr(0, integerDigits) + decimalSeparator + digits.substr(integerDigits);
}

std::optional<double> ParseNumber(const std::string& text, const std::string& decimalSeparator) {
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    const size_t end = text.find_last_not_of(' ') + 1;
    std::string body = text.substr(begin, end - begin);

    // The text is rewritten into the form std::from_chars reads, with a point as separator
    // whatever the locale.
    std::string plain;
    size_t i = 0;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        // A plus is dropped because from_chars does not accept one before the mantissa; after the
        // exponent letter it does.
        if (body[i] == '-') plain += '-';
        ++i;
    }
    bool mantissaDigits = false;
    bool separatorSeen = false;
    while (i < body.size()) {
        const char c = body[i];
        if (c >= '0' && c <= '9') {
            plain += c;
            mantissaDigits = true;
            ++i;
        } else if (!separatorSeen && !decimalSeparator.empty() &&
                   body.compare(i, decimalSeparator.size(), decimalSeparator) == 0) {
            plain += '.';
            separatorSeen = true;
            i += decimalSeparator.size();
        } else {
            break;
        }
    }
    if (!mantissaDigits) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) plain += body[i++];
        bool exponentDigits = false;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            plain += body[i++];
            exponentDigits = true;
        }
        // An exponent letter without digits, as in "1E", is refused here; from_chars would stop
        // before the letter.
        if (!exponentDigits) return std::nullopt;
    }
    // Anything left over, such as a blank inside the number, rejects the whole text.
    if (i != body.size()) return std::nullopt;

    double value = 0;
    const auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc{} || ptr != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

size_t CharacterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text) {
        // Counts the bytes that start a character and skips UTF-8 continuation bytes, so "ñ"
        // counts as 1 although it takes 2 bytes.
        if ((c & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace vesora
