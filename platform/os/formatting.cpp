// Number and date texts. Conversions of doubles go through to_chars and
// from_chars, which ignore the C library's locale: a GUI toolkit that sets
// LC_NUMERIC must not change how stored values read.
#include "platform/os/formatting.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/object.h"

namespace vesora {

// Turns numbers, money and date-times into text and reads them back, with separators, names and
// patterns taken from the TFormatSettings given to the call. Number output starts from Significant
// or Fixed, which supply plain digits; FloatToStrF and the FormatFloat pictures then place
// separators, signs and currency texts. Date output walks a pattern in FormatInto, while input is
// split by ScanDecimal or read step by step by a Scanner. The Try functions return false on bad
// text and leave the caller's variable alone; the plain ones wrap them and throw EConvertError.
TFormatSettings FormatSettings;

std::string Format(const char* Fmt, ...) {
    va_list args;
    va_start(args, Fmt);
    // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
    // the writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, Fmt, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The extra byte is for the terminating zero, which the string's own buffer has room for. A
    // negative n, an encoding failure, yields an empty text.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, Fmt, args);
    va_end(args);
    return out;
}

namespace {

// Control characters count as blanks. The cast matters where char is signed: the bytes of an
// accented UTF-8 letter would be negative and pass for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Folds ASCII letters alone, so the bytes of UTF-8 characters pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The significant digits of |v| rounded to Precision digits, and the power of
// ten of the first one (v = d.ddd x 10^Exponent). Zero gives "0" and 0.
struct Digits {
    std::string D;
    int Exponent = 0;
};

// Scientific notation with Precision - 1 decimals has exactly Precision digits: 1234.5 at 3 prints
// as 1.23e+03 and gives "123" and 3. Rounding may raise the exponent: 999.6 at 3 gives "100" and
// 3. Zero stays a single "0" whatever the precision, and callers test for that text.
Digits Significant(double v, int Precision) {
    Digits r;
    v = std::fabs(v);
    if (v == 0) {
        r.D = "0";
        return r;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, Precision - 1);
    std::string s(buf, res.ptr);
    auto e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (IsDigit(s[i])) r.D += s[i];
    r.Exponent = std::atoi(s.c_str() + e + 1);
    return r;
}

// |v| with exactly Decimals digits after the point, as "123.45" (point '.').
std::string Fixed(double v, int Decimals) {
    // The largest double has 309 digits before the point, which leaves 90 characters here for the
    // decimals.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, Decimals);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

// Separators are skipped, so "0,00" counts as zero. Callers use this to avoid showing a minus sign
// on an amount that rounded away.
bool AllZero(const std::string& s) {
    for (char c : s)
        if (IsDigit(c) && c != '0') return false;
    return true;
}

std::string GroupThousands(const std::string& intPart, const std::string& sep) {
    std::string out;
    int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
        out += intPart[static_cast<size_t>(i)];
        // A separator follows a digit when a non-zero multiple of three digits remains: in 1234567
        // that is after the 1 (six left) and after the 4 (three left).
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// MinDigits pads but does not cut: 5 with two digits and AlwaysSign gives E+05, and 123 keeps its
// three digits.
std::string Exponent(int e, int MinDigits, bool AlwaysSign) {
    std::string digits = std::to_string(e < 0 ? -e : e);
    if (static_cast<int>(digits.size()) < MinDigits)
        digits = std::string(static_cast<size_t>(MinDigits) - digits.size(), '0') + digits;
    std::string sign = e < 0 ? "-" : (AlwaysSign ? "+" : "");
    return "E" + sign + digits;
}

// Fixed-point text of |v| with Decimals decimals and the settings' separators.
std::string FixedText(double v, int Decimals, bool Thousands, const TFormatSettings& S) {
    std::string f = Fixed(v, Decimals);
    auto dot = f.find('.');
    std::string intPart = dot == std::string::npos ? f : f.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : f.substr(dot + 1);
    if (Thousands) intPart = GroupThousands(intPart, S.ThousandSeparator);
    return frac.empty() ? intPart : intPart + S.DecimalSeparator + frac;
}

// The number arrives without a sign, and the negative layouts add a minus or parentheses. Code 8
// has no case of its own: it shares the default with codes out of range.
std::string CurrencyText(const std::string& number, bool negative, const TFormatSettings& S) {
    const std::string& c = S.CurrencyString;
    if (!negative) {
        switch (S.CurrencyFormat) {
            case 0: return c + number;
            case 1: return number + c;
            case 2: return c + " " + number;
            default: return number + " " + c;
        }
    }
    switch (S.NegCurrFormat) {
        case 0: return "(" + c + number + ")";
        case 1: return "-" + c + number;
        case 2: return c + "-" + number;
        case 3: return c + number + "-";
        case 4: return "(" + number + c + ")";
        case 5: return "-" + number + c;
        case 6: return number + "-" + c;
        case 7: return number + c + "-";
        case 9: return "-" + c + " " + number;
        case 10: return number + " " + c + "-";
        case 11: return c + " " + number + "-";
        case 12: return c + " -" + number;
        case 13: return number + "- " + c;
        case 14: return "(" + c + " " + number + ")";
        case 15: return "(" + number + " " + c + ")";
        default: return "-" + number + " " + c;
    }
}

}  // namespace

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

bool TryStrToInt64(const std::string& Text, std::int64_t& Value) {
    std::string t = Trimmed(Text);
    const char* b = t.data();
    const char* e = b + t.size();
    // from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (b != e && *b == '+') ++b;
    if (b == e) return false;
    std::int64_t v = 0;
    auto res = std::from_chars(b, e, v);
    // The number must reach the end of the trimmed text, so "12a" is refused, as is a value beyond
    // 64 bits.
    if (res.ec != std::errc() || res.ptr != e) return false;
    Value = v;
    return true;
}

bool TryStrToInt(const std::string& Text, std::int32_t& Value) {
    std::int64_t v;
    if (!TryStrToInt64(Text, v) || v < INT32_MIN || v > INT32_MAX) return false;
    Value = static_cast<std::int32_t>(v);
    return true;
}

std::int64_t StrToInt64(const std::string& Text) {
    std::int64_t v;
    if (!TryStrToInt64(Text, v)) throw EConvertError("« " + Text + " » n'est pas un nombre entier");
    return v;
}

std::int32_t StrToInt(const std::string& Text) {
    std::int32_t v;
    if (!TryStrToInt(Text, v)) throw EConvertError("« " + Text + " » n'est pas un nombre entier");
    return v;
}

// The value is rounded to Precision significant digits once, and the layouts below work from those
// digits. DigitCount means decimals in the fixed layouts and the least number of exponent digits
// in the others.
std::string FloatToStrF(double Value, TFloatFormat Fmt, int Precision, int DigitCount, const TFormatSettings& S) {
    if (std::isnan(Value)) return "NAN";
    if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
    if (Precision < 1) Precision = 1;
    // Seventeen significant digits are enough to tell any two doubles apart.
    if (Precision > 17) Precision = 17;
    if (DigitCount < 0) DigitCount = 0;
    // Negative zero has its sign bit set but must not show a minus.
    bool negative = std::signbit(Value) && Value != 0;
    Digits d = Significant(Value, Precision);
    std::string text;

    if (Fmt == TFloatFormat::ffFixed || Fmt == TFloatFormat::ffNumber || Fmt == TFloatFormat::ffCurrency) {
        // The number has more digits before the point than Precision can vouch for, so the general
        // form below takes over and uses an exponent: 123456 at Precision 3 becomes 1,23E5 with a
        // decimal comma and DigitCount 0.
        if (d.Exponent >= Precision) {
            Fmt = TFloatFormat::ffGeneral;
        } else {
            if (DigitCount > 18) DigitCount = 18;
            // Round to Precision significant digits first, then to DigitCount decimals.
            double rounded = 0;
            if (d.D != "0") {
                // The rounded digits go back to a double as text, so that the second rounding
                // starts from them: 3.4996 at Precision 3 is 3.50, which without decimals gives 4,
                // although 3.4996 itself would round to 3.
                std::string sci = d.D.substr(0, 1) + "." + d.D.substr(1) + "e" + std::to_string(d.Exponent);
                std::from_chars(sci.data(), sci.data() + sci.size(), rounded);
            }
            text = FixedText(rounded, DigitCount, Fmt != TFloatFormat::ffFixed, S);
            // A negative value that rounded to nothing loses its sign: -0.001 with two decimals
            // shows as 0,00. This has to precede CurrencyText, which would otherwise pick a
            // negative layout.
            if (AllZero(text)) negative = false;
            if (Fmt == TFloatFormat::ffCurrency) return CurrencyText(text, negative, S);
            return negative ? "-" + text : text;
        }
    }
    if (Fmt == TFloatFormat::ffExponent) {
        text = d.D.substr(0, 1);
        if (d.D.size() > 1) text += S.DecimalSeparator + d.D.substr(1);
        text += Exponent(d.Exponent, DigitCount > 4 ? 4 : DigitCount, true);
        return negative ? "-" + text : text;
    }
    // General: the shortest form with Precision significant digits.
    std::string digits = d.D;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (digits == "0") return "0";
    int e = d.Exponent;
    // Plain notation covers exponents from -5 to Precision - 1: 0.00001 is written out, while
    // 0.000001 becomes 1E-6.
    if (e >= Precision || e < -5) {
        text = digits.substr(0, 1);
        if (digits.size() > 1) text += S.DecimalSeparator + digits.substr(1);
        text += Exponent(e, DigitCount > 4 ? 4 : DigitCount, false);
    } else if (e < 0) {
        // For 0.00123 the exponent is -3, so two zeros go between the separator and the digits
        // 123.
        text = std::string("0") + S.DecimalSeparator + std::string(static_cast<size_t>(-e - 1), '0') + digits;
    } else {
        size_t intLen = static_cast<size_t>(e) + 1;
        if (digits.size() <= intLen) {
            // Puts back the zeros that were stripped as trailing: 1200 has the digits "12" and
            // needs four places.
            text = digits + std::string(intLen - digits.size(), '0');
        } else {
            text = digits.substr(0, intLen) + S.DecimalSeparator + digits.substr(intLen);
        }
    }
    return negative ? "-" + text : text;
}

std::string FloatToStr(double Value, const TFormatSettings& S) {
    // Fifteen digits hide binary noise, so 0.1 + 0.2 shows as 0,3. The price is that the text of a
    // double that needs 16 or 17 digits does not read back to the same value.
    return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, S);
}

std::string CurrToStr(TCurrency Value, const TFormatSettings& S) {
    std::int64_t v = Value.Value;
    bool negative = v < 0;
    // The lowest 64-bit value has no positive counterpart, so one is added before the negation and
    // again afterwards, in unsigned arithmetic.
    std::uint64_t a = negative ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    std::string text = std::to_string(a / 10000);
    std::string frac = std::to_string(a % 10000);
    // The padding must come before the trailing zeros go: 10500 splits into 1 and "500", which
    // becomes "0500", then "05", and prints as 1,05.
    if (frac.size() < 4) frac = std::string(4 - frac.size(), '0') + frac;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) text += S.DecimalSeparator + frac;
    return negative ? "-" + text : text;
}

// Picture formats for numbers.
namespace {

// Cuts a picture at semicolons outside quotes. The quotes stay in the sections because Analyse and
// ApplyPicture need them to recognise literal text. There is at least one section, even for an
// empty format.
std::vector<std::string> SplitSections(const std::string& format) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// What Analyse gathers before any digit is written: rounding needs the number of decimals, and the
// first placeholder must know how many others follow it.
struct Picture {
    int IntPlaceholders = 0;
    int IntZeros = 0;  // placeholders from the first "0" to the point
    bool HasPoint = false;
    int DecZeros = 0;  // "0" placeholders after the point (leading ones count as minimum)
    int DecTotal = 0;  // all placeholders after the point
    bool Thousands = false;
    bool Scientific = false;
    // Zeros after the exponent sign, which become the least number of exponent digits.
    int ExpDigits = 0;
    bool ExpAlwaysSign = false;
};

// Reads the picture once without producing text. "#,##0.0#" gives 4 integer placeholders of which
// 1 is required, thousands, and 2 decimals of which 1 is required. ApplyPicture later walks the
// same text and relies on these counts, so both must treat quotes and exponents alike.
Picture Analyse(const std::string& f) {
    Picture p;
    char quote = 0;
    bool seenZero = false;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == 'E' || c == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-') && !p.Scientific) {
            p.Scientific = true;
            p.ExpAlwaysSign = f[i + 1] == '+';
            size_t j = i + 2;
            while (j < f.size() && f[j] == '0') {
                ++p.ExpDigits;
                ++j;
            }
            // Leaves i on the last character of the exponent, as the loop itself steps past it.
            i = j - 1;
        } else if (p.Scientific) {
            continue;
        } else if (c == '.') {
            p.HasPoint = true;
        } else if (c == ',') {
            // A comma anywhere before the point turns on grouping for the whole integer part; its
            // position does not matter.
            if (!p.HasPoint) p.Thousands = true;
        } else if (c == '0' || c == '#') {
            if (p.HasPoint) {
                ++p.DecTotal;
                // Takes the position of the last "0", so a "#" in front of it becomes required
                // too: "0.#0" asks for two decimals.
                if (c == '0') p.DecZeros = p.DecTotal;
            } else {
                ++p.IntPlaceholders;
                if (c == '0') seenZero = true;
                // Once a "0" has appeared, each later placeholder is required as well: "0##" pads
                // to three digits.
                if (seenZero) ++p.IntZeros;
            }
        }
    }
    return p;
}

std::string ApplyPicture(const std::string& f, double value, const TFormatSettings& S) {
    Picture p = Analyse(f);
    std::string intDigits, decDigits, exponent;
    if (p.Scientific) {
        // One digit stands before the point however many placeholders are there: 1234 in
        // "0.00E+00" takes three digits and gives 1,23E+03 with a decimal comma.
        int precision = 1 + p.DecTotal;
        Digits d = Significant(value, precision);
        // Significant returns a lone "0" for zero; it is widened so that the decimals have digits
        // to show.
        if (d.D == "0") {
            d.D = std::string(static_cast<size_t>(precision), '0');
            d.Exponent = 0;
        }
        intDigits = d.D.substr(0, 1);
        decDigits = d.D.substr(1);
        exponent = Exponent(d.Exponent, p.ExpDigits, p.ExpAlwaysSign);
    } else {
        std::string fixed = Fixed(value, p.DecTotal);
        auto dot = fixed.find('.');
        intDigits = dot == std::string::npos ? fixed : fixed.substr(0, dot);
        decDigits = dot == std::string::npos ? "" : fixed.substr(dot + 1);
    }
    // Optional decimals vanish when they are trailing zeros, but not below the required count: 1.5
    // in "0.0#" is first "50" after the point, then "5".
    while (static_cast<int>(decDigits.size()) > p.DecZeros && !decDigits.empty() && decDigits.back() == '0')
        decDigits.pop_back();
    // A lone zero before the point shows only if the picture asks for it: 0.5 is ,50 in "#.00" and
    // 0,50 in "0.00" with a decimal comma. The padding in the next step restores it.
    if (intDigits == "0" && !p.Scientific) intDigits.clear();
    if (static_cast<int>(intDigits.size()) < p.IntZeros)
        intDigits = std::string(static_cast<size_t>(p.IntZeros) - intDigits.size(), '0') + intDigits;

    std::string out;
    char quote = 0;
    int intSeen = 0;
    int decSeen = 0;
    int nInt = static_cast<int>(intDigits.size());
    bool pointDone = false;
    // Writes one integer digit and the separator due after it. An index below 0 belongs to a
    // placeholder with no digit and writes nothing.
    auto emitInt = [&](int digitIndex) {
        if (digitIndex < 0 || digitIndex >= nInt) return;
        out += intDigits[static_cast<size_t>(digitIndex)];
        int left = nInt - 1 - digitIndex;
        if (p.Thousands && left > 0 && left % 3 == 0) out += S.ThousandSeparator;
    };
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == '0' || c == '#') && !pointDone) {
            // With 12345 in "#,##0" there are five digits for four placeholders, so the 1 is
            // written here and the remaining four digits follow one by one.
            if (intSeen == 0) {
                // Digits beyond the placeholders go in front of the first one.
                for (int k = 0; k < nInt - p.IntPlaceholders; ++k) emitInt(k);
            }
            // Aligns digits and placeholders on the right: for 5 in "#,##0" the indexes run from
            // -3 to 0, and only the last one writes.
            emitInt(nInt - p.IntPlaceholders + intSeen);
            ++intSeen;
        } else if (c == '.' && !pointDone) {
            pointDone = true;
            // No separator is left dangling when all the decimals were optional zeros: 3 in "0.##"
            // is just 3.
            if (!decDigits.empty()) out += S.DecimalSeparator;
        } else if ((c == '0' || c == '#') && pointDone) {
            if (decSeen < static_cast<int>(decDigits.size())) out += decDigits[static_cast<size_t>(decSeen)];
            ++decSeen;
        } else if (c == ',') {
            // Thousands separators are placed with the digits.
        } else if ((c == 'E' || c == 'e') && p.Scientific && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
            out += exponent;
            // Steps over the sign and the zeros, which the exponent text already covers.
            i += 1;
            while (i + 1 < f.size() && f[i + 1] == '0') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string FormatFloat(const std::string& Fmt, double Value, const TFormatSettings& S) {
    // Infinities and NaN have no digits to place in a picture, so they take the plain text.
    if (Fmt.empty() || !std::isfinite(Value)) return FloatToStr(Value, S);
    std::vector<std::string> sections = SplitSections(Fmt);
    std::string section = sections[0];
    bool addMinus = false;
    double magnitude = std::fabs(Value);
    if (Value < 0) {
        // A negative section receives the magnitude and must show the sign itself: -5 in
        // "0.00;(0.00)" gives (5,00) with a decimal comma. Without such a section a minus is put
        // in front.
        if (sections.size() > 1 && !sections[1].empty())
            section = sections[1];
        else
            addMinus = true;
    }
    // The zero section serves values that show as zero under the chosen picture.
    Picture p = Analyse(section);
    // A scientific picture shows any non-zero value with its exponent, so only an exact zero
    // counts there.
    bool showsZero = p.Scientific ? magnitude == 0 : AllZero(Fixed(magnitude, p.DecTotal));
    if (showsZero) {
        addMinus = false;
        if (sections.size() > 2 && !sections[2].empty()) section = sections[2];
        else if (Value < 0) section = sections[0];
    }
    std::string text = ApplyPicture(section, magnitude, S);
    return addMinus ? "-" + text : text;
}

namespace {

// A decimal number text as its parts: sign, the digits without the decimal
// separator, the number of them before it, and the exponent. Blanks around
// the number are allowed; thousands separators are not.
struct DecimalText {
    bool Negative = false;
    std::string Digits;
    int IntDigits = 0;
    long Exponent = 0;
};

// Expects a fresh DecimalText, as digits are appended to it. With a decimal comma, "-12,5e3" gives
// Negative, "125", 2 digits before the separator and exponent 3.
bool ScanDecimal(const std::string& Text, DecimalText& d, const TFormatSettings& S) {
    std::string t = Trimmed(Text);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) d.Negative = t[i++] == '-';
    while (i < t.size() && IsDigit(t[i])) d.Digits += t[i++];
    d.IntDigits = static_cast<int>(d.Digits.size());
    if (i < t.size() && t[i] == S.DecimalSeparator) {
        ++i;
        while (i < t.size() && IsDigit(t[i])) d.Digits += t[i++];
    }
    // Digits on one side of the separator are enough: ",5" and "5," pass with a decimal comma, a
    // lone "," does not.
    if (d.Digits.empty()) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negativeExponent = t[i++] == '-';
        size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            // Beyond any double's range either way; more digits change nothing.
            if (d.Exponent < 100000) d.Exponent = d.Exponent * 10 + (t[i] - '0');
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) return false;
        if (negativeExponent) d.Exponent = -d.Exponent;
    }
    // Any character left over, such as a unit or a thousands separator, makes the text invalid.
    return i == t.size();
}

}  // namespace

bool TryStrToFloat(const std::string& Text, double& Value, const TFormatSettings& S) {
    DecimalText d;
    if (!ScanDecimal(Text, d, S)) return false;
    // Rebuilds the number in the one form from_chars reads, with a point whatever the settings
    // say: with a decimal comma, ",5" becomes 0.5e0.
    std::string normal = d.Digits.substr(0, static_cast<size_t>(d.IntDigits));
    if (normal.empty()) normal = "0";
    normal += '.' + d.Digits.substr(static_cast<size_t>(d.IntDigits)) + 'e' + std::to_string(d.Exponent);
    double v = 0;
    auto res = std::from_chars(normal.data(), normal.data() + normal.size(), v);
    // A number too large for a double is refused rather than turned into infinity.
    if (res.ec != std::errc() || !std::isfinite(v)) return false;
    Value = d.Negative ? -v : v;
    return true;
}

double StrToFloat(const std::string& Text, const TFormatSettings& S) {
    double v;
    if (!TryStrToFloat(Text, v, S)) throw EConvertError("« " + Text + " » n'est pas un nombre");
    return v;
}

// Exact: the decimal digits become the scaled integer directly, rounded at
// the fourth decimal with ties to even, so that no amount that fits the
// currency range is changed on the way through a double.
bool TryStrToCurr(const std::string& Text, TCurrency& Value, const TFormatSettings& S) {
    DecimalText d;
    if (!ScanDecimal(Text, d, S)) return false;
    size_t first = d.Digits.find_first_not_of('0');
    // Zero is settled first, whatever its exponent; from here on the first digit is not zero,
    // which the length test below depends on.
    if (first == std::string::npos) {
        Value = TCurrency{};
        return true;
    }
    // Digits of the scaled integer: those before the point moved four places on.
    const long point = static_cast<long>(d.IntDigits) - static_cast<long>(first) + d.Exponent + 4;
    const std::string digits = d.Digits.substr(first);
    // The largest amount has 19 scaled digits, so 20 or more cannot fit. This also bounds the
    // loop, however large the exponent.
    if (point > 19) return false;
    std::uint64_t magnitude = 0;
    for (long k = 0; k < point; ++k) {
        // Places past the end of the text are zeros: "5" has one digit and point 5, giving 50000.
        const int digit = k < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(k)] - '0' : 0;
        if (magnitude > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / 10) return false;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(digit);
    }
    // Rounding: the first dropped digit, and whether anything follows it.
    if (point >= 0 && point < static_cast<long>(digits.size())) {
        const int dropped = digits[static_cast<size_t>(point)] - '0';
        const bool more = digits.find_first_not_of('0', static_cast<size_t>(point) + 1) != std::string::npos;
        // An exact half goes to the even neighbour: 0.00005 becomes 0 and 0.00015 becomes 0.0002.
        // When point is negative the value is below half a unit and stays 0.
        if (dropped > 5 || (dropped == 5 && (more || (magnitude & 1)))) ++magnitude;
    }
    // The negative side reaches one unit further than the positive side.
    const std::uint64_t limit = d.Negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    if (magnitude > limit) return false;
    // The negation is done unsigned because the magnitude of the lowest value does not fit a
    // signed integer.
    Value.Value = d.Negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// Dates and times.
namespace {

std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s = std::string(static_cast<size_t>(width) - s.size(), '0') + s;
    return s;
}

// The word must be given in lower case, as only the letters of f are folded.
bool StartsWithNoCase(const std::string& f, size_t i, const char* word) {
    size_t n = std::strlen(word);
    if (i + n > f.size()) return false;
    for (size_t k = 0; k < n; ++k)
        if (Lower(f[i + k]) != word[k]) return false;
    return true;
}

// Looks through the whole format beforehand, because the marker usually comes after the hour it
// affects, as in "h:nn am/pm". Quoted text does not count.
bool UsesTwelveHours(const std::string& f) {
    char quote = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void FormatInto(std::string& out, const std::string& f, TDateTime v, const TFormatSettings& S, int depth) {
    // The settings' own patterns are expanded by recursion and may refer to themselves, such as a
    // short date format containing "c"; the limit ends that.
    if (depth > 3) return;
    int year, month, day, hour, minute, second, msec;
    DecodeDate(v, year, month, day);
    DecodeTime(v, hour, minute, second, msec);
    // Day 0 and before have no month or weekday to name.
    bool named = month >= 1 && month <= 12;
    size_t monthIndex = named ? static_cast<size_t>(month - 1) : 0;
    size_t dayIndex = named ? static_cast<size_t>(DayOfWeek(v) - 1) : 0;
    bool twelve = UsesTwelveHours(f);
    // Set by an hour so that the next m or mm means minutes. Separators and literals leave it set,
    // while the date fields clear it: "dd/mm hh:mm" prints the month first and the minutes second.
    bool afterHour = false;
    char quote = 0;
    for (size_t i = 0; i < f.size();) {
        char c = f[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            ++i;
            continue;
        }
        char l = Lower(c);
        // Counts equal letters regardless of case. Where a case caps run, the surplus letters
        // start a new field, so "hhh" reads as "hh" followed by "h".
        size_t run = 1;
        while (i + run < f.size() && Lower(f[i + run]) == l) ++run;
        switch (l) {
            case '"':
            case '\'':
                quote = c;
                ++i;
                continue;
            case 'c':
                FormatInto(out, S.ShortDateFormat, v, S, depth + 1);
                // The time is left out at exact midnight, so a plain date prints without 00:00:00.
                if (hour != 0 || minute != 0 || second != 0 || msec != 0) {
                    out += ' ';
                    FormatInto(out, S.LongTimeFormat, v, S, depth + 1);
                }
                i += 1;
                afterHour = false;
                continue;
            case 'd':
                if (run > 6) run = 6;
                if (run == 1) out += std::to_string(day);
                else if (run == 2) out += Pad(day, 2);
                else if (run == 3) out += named ? S.ShortDayNames[dayIndex] : std::string();
                else if (run == 4) out += named ? S.LongDayNames[dayIndex] : std::string();
                else if (run == 5) FormatInto(out, S.ShortDateFormat, v, S, depth + 1);
                else FormatInto(out, S.LongDateFormat, v, S, depth + 1);
                i += run;
                afterHour = false;
                continue;
            case 'm':
                if (run > 4) run = 4;
                if (afterHour && run <= 2) out += run == 1 ? std::to_string(minute) : Pad(minute, 2);
                else if (run == 1) out += std::to_string(month);
                else if (run == 2) out += Pad(month, 2);
                else if (run == 3) out += named ? S.ShortMonthNames[monthIndex] : std::string();
                else out += named ? S.LongMonthNames[monthIndex] : std::string();
                i += run;
                afterHour = false;
                continue;
            case 'y':
                // One or two letters give the year within its century, three or more give at least
                // four digits.
                if (run <= 2) out += Pad(year % 100, 2);
                else out += Pad(year, 4);
                i += run;
                afterHour = false;
                continue;
            case 'h': {
                if (run > 2) run = 2;
                int h = hour;
                if (twelve) {
                    // Hours 0 and 12 both show as 12, and 13 shows as 1.
                    h = hour % 12;
                    if (h == 0) h = 12;
                }
                out += run == 1 ? std::to_string(h) : Pad(h, 2);
                i += run;
                afterHour = true;
                continue;
            }
            case 'n':
            case 's':
            case 'z': {
                // One letter: no padding; more: two digits (three for z).
                int width = l == 'z' ? 3 : 2;
                if (static_cast<int>(run) > width) run = static_cast<size_t>(width);
                int value = l == 'n' ? minute : (l == 's' ? second : msec);
                out += run == 1 ? std::to_string(value) : Pad(value, width);
                i += run;
                afterHour = false;
                continue;
            }
            case 't':
                if (run > 2) run = 2;
                FormatInto(out, run == 1 ? S.ShortTimeFormat : S.LongTimeFormat, v, S, depth + 1);
                i += run;
                afterHour = false;
                continue;
            case 'a':
                if (StartsWithNoCase(f, i, "am/pm")) {
                    // The letters keep the case the format gives them.
                    out += hour < 12 ? f.substr(i, 2) : f.substr(i + 3, 2);
                    i += 5;
                } else if (StartsWithNoCase(f, i, "ampm")) {
                    out += hour < 12 ? S.TimeAMString : S.TimePMString;
                    i += 4;
                } else if (StartsWithNoCase(f, i, "a/p")) {
                    bool upper = f[i] == 'A';
                    out += hour < 12 ? (upper ? 'A' : 'a') : (upper ? 'P' : 'p');
                    i += 3;
                } else {
                    out += c;
                    ++i;
                }
                continue;
            case '/':
                // A slash stands for the configured separator; a literal slash has to be quoted in
                // the format.
                out += S.DateSeparator;
                ++i;
                continue;
            case ':':
                out += S.TimeSeparator;
                ++i;
                continue;
            default:
                out += c;
                ++i;
                continue;
        }
    }
}

// Reading dates and times: a position in the text and small scanners.
struct Scanner {
    // Held by reference, so the text must outlive the scanner.
    const std::string& T;
    // Callers save and restore this position to take back an attempt.
    size_t P = 0;
    void SkipBlanks() {
        while (P < T.size() && IsBlank(T[P])) ++P;
    }
    // Stops after nine digits so that the value fits an int; further digits stay unread for the
    // next step to refuse. The length lets ScanDate tell a year written "05" from one written
    // "0005".
    bool Number(int& v, int& length) {
        SkipBlanks();
        size_t start = P;
        long long n = 0;
        while (P < T.size() && IsDigit(T[P]) && P - start < 9) n = n * 10 + (T[P++] - '0');
        length = static_cast<int>(P - start);
        v = static_cast<int>(n);
        return length > 0;
    }
    bool Char(char c) {
        SkipBlanks();
        if (P < T.size() && T[P] == c) {
            ++P;
            return true;
        }
        return false;
    }
    bool AtEnd() {
        SkipBlanks();
        return P >= T.size();
    }
    bool Word(const std::string& w) {
        SkipBlanks();
        // An empty word does not match; otherwise an empty AM text in the settings would mark any
        // time as morning.
        if (w.empty() || P + w.size() > T.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (Lower(T[P + k]) != Lower(w[k])) return false;
        P += w.size();
        return true;
    }
};

int CurrentYear() {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

bool ScanDate(Scanner& s, TDateTime& value, const TFormatSettings& S) {
    // The order of day, month and year in the short date format.
    std::string order;
    for (char c : S.ShortDateFormat) {
        char l = Lower(c);
        // Keeps the first appearance of each letter: "dd/mm/yyyy" gives dmy and "yyyy-mm-dd" gives
        // ymd.
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    }
    // A format that lacks one of the three fields cannot give an order, so day, month, year is
    // assumed.
    if (order.size() != 3) order = "dmy";
    int n[3] = {0, 0, 0};
    int len[3] = {0, 0, 0};
    int count = 0;
    if (!s.Number(n[0], len[0])) return false;
    count = 1;
    if (!s.Char(S.DateSeparator) || !s.Number(n[1], len[1])) return false;
    count = 2;
    // The third number is optional, so a date such as "12/05" can be followed by a time; the
    // restore also gives back skipped blanks.
    size_t save = s.P;
    if (s.Char(S.DateSeparator)) {
        if (!s.Number(n[2], len[2])) return false;
        count = 3;
    } else {
        s.P = save;
    }
    int year = 0, month = 0, day = 0, yearLength = 4;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[static_cast<size_t>(k)] == 'd') day = n[k];
            if (order[static_cast<size_t>(k)] == 'm') month = n[k];
            if (order[static_cast<size_t>(k)] == 'y') {
                year = n[k];
                yearLength = len[k];
            }
        }
    } else {
        // Two numbers: day and month in the format's order, the current year.
        std::string dm;
        for (char c : order)
            if (c != 'y') dm += c;
        day = dm[0] == 'd' ? n[0] : n[1];
        month = dm[0] == 'm' ? n[0] : n[1];
        year = CurrentYear();
    }
    if (yearLength <= 2 && S.TwoDigitYearCenturyWindow > 0) {
        // Picks the century that puts the year within the hundred years starting at center. If the
        // current year is 2024 and the window 50, center is 1974: "80" becomes 1980, while "30"
        // gives 1930, which is too early, and so 2030.
        int center = CurrentYear() - S.TwoDigitYearCenturyWindow;
        year += center / 100 * 100;
        if (year < center) year += 100;
    }
    return TryEncodeDate(year, month, day, value);
}

// The AM or PM text, before or after the time.
void ScanHalfDay(Scanner& s, const TFormatSettings& S, bool& am, bool& pm) {
    // Called before and after the digits; a mark already found is kept, and a second one then
    // stays unread and makes the text invalid.
    if (am || pm) return;
    if (s.Word(S.TimeAMString) || s.Word("AM")) am = true;
    else if (s.Word(S.TimePMString) || s.Word("PM")) pm = true;
}

// hourAlone: a bare hour ("9") is a time; after a date the minutes are needed.
bool ScanTime(Scanner& s, TDateTime& value, const TFormatSettings& S, bool hourAlone = false) {
    int hour, minute = 0, second = 0, msec = 0, length;
    bool pm = false, am = false;
    ScanHalfDay(s, S, am, pm);
    if (!s.Number(hour, length)) return false;
    if (s.Char(S.TimeSeparator)) {
        if (!s.Number(minute, length)) return false;
    } else if (!hourAlone) {
        return false;
    }
    size_t save = s.P;
    if (s.Char(S.TimeSeparator)) {
        if (!s.Number(second, length)) return false;
        save = s.P;
        // The digits are a count of milliseconds, not a decimal fraction: "10:20:30.5" means 5 ms.
        // More than 999 is refused by TryEncodeTime.
        if (s.Char(S.DecimalSeparator) || s.Char('.')) {
            if (!s.Number(msec, length)) return false;
        } else {
            s.P = save;
        }
    } else {
        s.P = save;
    }
    ScanHalfDay(s, S, am, pm);
    if (am || pm) {
        // With a mark the hour must be 1 to 12: 12 AM is hour 0, 12 PM stays 12 and 1 PM is 13.
        // Unmarked hours are checked by TryEncodeTime.
        if (hour < 1 || hour > 12) return false;
        if (am && hour == 12) hour = 0;
        if (pm && hour < 12) hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

}  // namespace

std::string FormatDateTime(const std::string& Fmt, TDateTime Value, const TFormatSettings& S) {
    std::string out;
    FormatInto(out, Fmt.empty() ? std::string("c") : Fmt, Value, S, 0);
    return out;
}

// Five d's select the settings' short date pattern, just as "tt" below selects the long time
// pattern.
std::string DateToStr(TDateTime Value, const TFormatSettings& S) { return FormatDateTime("ddddd", Value, S); }

std::string TimeToStr(TDateTime Value, const TFormatSettings& S) { return FormatDateTime("tt", Value, S); }

std::string DateTimeToStr(TDateTime Value, const TFormatSettings& S) { return FormatDateTime("c", Value, S); }

namespace {

// The whole text read by one scanner; Value is set only on success.
template <typename Scan>
bool ScanWhole(const std::string& Text, TDateTime& Value, const TFormatSettings& S, Scan scan) {
    Scanner s{Text};
    TDateTime v;
    if (!scan(s, v, S) || !s.AtEnd()) return false;
    Value = v;
    return true;
}

}  // namespace

bool TryStrToDate(const std::string& Text, TDateTime& Value, const TFormatSettings& S) {
    return ScanWhole(Text, Value, S, ScanDate);
}

bool TryStrToTime(const std::string& Text, TDateTime& Value, const TFormatSettings& S) {
    return ScanWhole(Text, Value, S, [](Scanner& s, TDateTime& v, const TFormatSettings& settings) {
        return ScanTime(s, v, settings, true);
    });
}

bool TryStrToDateTime(const std::string& Text, TDateTime& Value, const TFormatSettings& S) {
    Scanner s{Text};
    TDateTime date = 0, time = 0;
    if (ScanDate(s, date, S)) {
        // A date alone is complete and means midnight. After a date, a time needs its minutes, so
        // "12/05 14" is refused.
        if (!s.AtEnd() && (!ScanTime(s, time, S) || !s.AtEnd())) return false;
        // Before day 0 the time of day moves the value away from zero: day -1 at 06:00 is -1.25,
        // the form DateTimeToTimeStamp takes apart.
        Value = date < 0 ? date - time : date + time;
        return true;
    }
    // ScanDate has already moved past the first number: in "14:30" it took the 14 before missing
    // its separator, so the time is read from the start again.
    s.P = 0;
    if (!ScanTime(s, time, S) || !s.AtEnd()) return false;
    Value = time;
    return true;
}

TDateTime StrToDate(const std::string& Text, const TFormatSettings& S) {
    TDateTime v;
    if (!TryStrToDate(Text, v, S)) throw EConvertError("« " + Text + " » n'est pas une date");
    return v;
}

TDateTime StrToTime(const std::string& Text, const TFormatSettings& S) {
    TDateTime v;
    if (!TryStrToTime(Text, v, S)) throw EConvertError("« " + Text + " » n'est pas une heure");
    return v;
}

TDateTime StrToDateTime(const std::string& Text, const TFormatSettings& S) {
    TDateTime v;
    if (!TryStrToDateTime(Text, v, S)) throw EConvertError("« " + Text + " » n'est pas une date et heure");
    return v;
}

}  // namespace vesora
