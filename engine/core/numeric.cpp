// Rounding, powers and packed decimals. Currency arithmetic runs on 128-bit
// integers, so that intermediate products never wrap and every result is
// exact; only a final value outside the 64-bit currency range is an error.
#include "engine/core/numeric.h"

#include <cmath>
#include <string>

#include "platform/os/formatting.h"
#include "platform/os/object.h"

namespace vesora::vdblb {

namespace {

using Int128 = __int128;
using UInt128 = unsigned __int128;

constexpr long double Int64Bound = 9223372036854775808.0L;  // 2^63
constexpr uint8_t MaxFloatDecimals = 20;
constexpr uint8_t MaxCurrencyDecimals = 4;
constexpr uint8_t MaxBcdScale = 63;
constexpr std::size_t BcdDigitCapacity = 64;

constexpr int64_t PowerOfTen(int exponent) {
    int64_t result = 1;
    for (int i = 0; i < exponent; ++i) result *= 10;
    return result;
}

int64_t CheckedCurrency(Int128 value) {
    if (value > INT64_MAX || value < INT64_MIN) throw EInvalidOp("Currency value out of range");
    return static_cast<int64_t>(value);
}

// numerator / denominator rounded to the nearest integer, ties to even.
Int128 DivideRoundingToEven(Int128 numerator, Int128 denominator) {
    Int128 quotient = numerator / denominator;
    Int128 remainder = numerator % denominator;
    if (remainder < 0) remainder = -remainder;
    const Int128 twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

int64_t TruncateToInt64(long double value) {
    if (!(value >= -Int64Bound && value < Int64Bound)) throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(value);
}

// A value that lies exactly halfway between two multiples of 10^-decimals,
// rounded away from zero; false for every other value. Dividing by an inexact
// 0.01 moves such a value (6.125) below the half, so the tie is decided on the
// exact binary value: with |value| = m x 2^e and m odd, |value| x 10^d =
// m x 5^d x 2^(e + d) is a whole number and a half exactly when e = -(d + 1),
// that is when |value| x 2^(d + 1) is an odd whole number m. The result is
// (m x 5^d + 1) / 2 units of 10^-d, counted in 128 bits and divided once, in
// double precision when the units fit it (the nearest double, as an exact
// decimal would give) and in extended precision otherwise.
bool RoundExactHalf(uint8_t decimals, long double value, long double& result) {
    constexpr long double TwoTo64 = 18446744073709551616.0L;
    constexpr UInt128 DoubleUnits = UInt128{1} << 53;
    const long double scaled = std::ldexp(std::fabs(value), decimals + 1);
    if (!(scaled < TwoTo64) || std::fmod(scaled, 2.0L) != 1.0L) return false;
    UInt128 units = static_cast<uint64_t>(scaled);
    for (uint8_t i = 0; i < decimals; ++i) units *= 5;
    units = (units + 1) / 2;
    long double magnitude;
    static_assert(MaxFloatDecimals <= 22, "10^d is exact in a double up to 10^22");
    if (units < DoubleUnits) {
        double tenPower = 1.0;
        for (uint8_t i = 0; i < decimals; ++i) tenPower *= 10.0;
        magnitude = static_cast<double>(static_cast<uint64_t>(units)) / tenPower;
    } else {
        magnitude = static_cast<long double>(units) / FloatPower(decimals, 10.0L);
    }
    result = value < 0.0L ? -magnitude : magnitude;
    return true;
}

enum class TBcdRead { Ok, Malformed, Overflow };
enum class TBcdRounding { HalfToEven, HalfAwayFromZero, TowardZero };

// The currency value of a packed decimal, with the digits below `places`
// decimals (at most 4) rounded off (or cut off) from the packed digits themselves.
TBcdRead ReadBcd(const TBcd& source, int64_t& value, long places = MaxCurrencyDecimals,
                 TBcdRounding rounding = TBcdRounding::HalfToEven) {
    value = 0;
    const std::size_t precision = source.Precision;
    if (precision == 0) return TBcdRead::Ok;
    if (precision > BcdDigitCapacity) return TBcdRead::Malformed;
    const bool negative = (source.SignSpecialPlaces & BcdNegativeBit) != 0;
    const long scale = source.SignSpecialPlaces & BcdScaleMask;
    auto digit = [&](std::size_t i) {
        const uint8_t byte = source.Fraction[i / 2];
        return (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
    };
    for (std::size_t i = 0; i < precision; ++i)
        if (digit(i) > 9) return TBcdRead::Malformed;
    // The digits that remain whole, with `held` decimals among them; the rest
    // is rounded off, then the power of ten makes a currency value of them.
    const long held = scale < places ? scale : places;
    const long kept = static_cast<long>(precision) - (scale - held);
    const UInt128 limit = negative ? (UInt128{1} << 63) : (UInt128{1} << 63) - 1;
    UInt128 magnitude = 0;
    for (long i = 0; i < kept; ++i) {
        magnitude = magnitude * 10 + digit(static_cast<std::size_t>(i));
        if (magnitude > limit) return TBcdRead::Overflow;
    }
    if (kept >= 0 && kept < static_cast<long>(precision)) {
        const unsigned dropped = digit(static_cast<std::size_t>(kept));
        bool more = false;
        for (std::size_t i = static_cast<std::size_t>(kept) + 1; i < precision; ++i) more = more || digit(i) != 0;
        bool up = false;
        switch (rounding) {
            case TBcdRounding::HalfAwayFromZero: up = dropped >= 5; break;
            case TBcdRounding::HalfToEven: up = dropped > 5 || (dropped == 5 && (more || (magnitude & 1) != 0)); break;
            case TBcdRounding::TowardZero: break;
        }
        if (up) ++magnitude;
        if (magnitude > limit) return TBcdRead::Overflow;
    }
    for (long i = held; i < MaxCurrencyDecimals; ++i) {
        magnitude *= 10;
        if (magnitude > limit) return TBcdRead::Overflow;
    }
    value = negative ? static_cast<int64_t>(-static_cast<Int128>(magnitude)) : static_cast<int64_t>(magnitude);
    return TBcdRead::Ok;
}

}  // namespace

// --- Floats ---------------------------------------------------------------------------

long double FloatPower(uint8_t Exponent, long double Base) {
    if (Exponent == 0) return 1.0L;
    if (Base == 0.0L || Exponent == 1) return Base;
    long double result = Base;
    for (uint8_t i = 1; i < Exponent; ++i) result *= Base;
    return result;
}

long double IntPart(long double Value) { return std::trunc(Value); }

long double RoundFloat(uint8_t Decimals, long double Value) {
    if (Value == 0.0L) return 0.0L;
    if (Decimals > MaxFloatDecimals) Decimals = MaxFloatDecimals;
    const long double half = Value > 0.0L ? 0.5L : -0.5L;
    if (Decimals == 0) return IntPart(Value + half);
    long double tie;
    if (RoundExactHalf(Decimals, Value, tie)) return tie;
    const long double step = FloatPower(Decimals, 0.1L);
    return IntPart(Value / step + half) * step;
}

long double TruncFloat(uint8_t Decimals, long double Value) {
    if (Value == 0.0L) return 0.0L;
    if (Decimals > MaxFloatDecimals) Decimals = MaxFloatDecimals;
    if (Decimals == 0) return static_cast<long double>(TruncateToInt64(Value));
    const long double scale = FloatPower(Decimals, 10.0L);
    return static_cast<long double>(TruncateToInt64(Value * scale)) / scale;
}

// --- Currency -------------------------------------------------------------------------------

int64_t CurrencyPower(uint8_t Exponent, int64_t Base) {
    if (Exponent == 0) return CurrencyScale;
    if (Base == 0 || Exponent == 1) return Base;
    Int128 result = CurrencyScale;
    for (uint8_t i = 0; i < Exponent; ++i) result = CheckedCurrency(DivideRoundingToEven(result * Base, CurrencyScale));
    return static_cast<int64_t>(result);
}

int64_t CurrencyIntPart(int64_t Value) { return Value / CurrencyScale * CurrencyScale; }

int64_t RoundCurrency(uint8_t Decimals, int64_t Value) {
    if (Value == 0) return 0;
    if (Decimals > MaxCurrencyDecimals) Decimals = MaxCurrencyDecimals;
    const Int128 step = PowerOfTen(MaxCurrencyDecimals - Decimals);
    const Int128 magnitude = Value < 0 ? -static_cast<Int128>(Value) : static_cast<Int128>(Value);
    const Int128 rounded = (magnitude + step / 2) / step * step;
    return CheckedCurrency(Value < 0 ? -rounded : rounded);
}

int64_t TruncCurrency(uint8_t Decimals, int64_t Value) {
    if (Value == 0) return 0;
    if (Decimals > MaxCurrencyDecimals) Decimals = MaxCurrencyDecimals;
    const int64_t step = PowerOfTen(MaxCurrencyDecimals - Decimals);
    return Value / step * step;
}

// --- Packed decimals --------------------------------------------------------------------------

bool CurrencyToBcd(uint8_t Decimals, TBcd& Dest, int64_t Value) {
    if (Decimals > MaxBcdScale) return false;
    Int128 value = Value;
    if (Decimals < MaxCurrencyDecimals) value = DivideRoundingToEven(value, PowerOfTen(MaxCurrencyDecimals - Decimals));
    const bool negative = value < 0;
    UInt128 magnitude = negative ? static_cast<UInt128>(-value) : static_cast<UInt128>(value);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (Decimals > MaxCurrencyDecimals && digits != "0") digits.append(Decimals - MaxCurrencyDecimals, '0');
    if (digits.size() > BcdWrittenPrecision) return false;
    digits.insert(digits.begin(), BcdWrittenPrecision - digits.size(), '0');
    TBcd result;
    result.Precision = BcdWrittenPrecision;
    result.SignSpecialPlaces = static_cast<uint8_t>(Decimals | (negative ? BcdNegativeBit : 0));
    for (std::size_t i = 0; i < digits.size(); i += 2)
        result.Fraction[i / 2] = static_cast<uint8_t>(((digits[i] - '0') << 4) | (digits[i + 1] - '0'));
    Dest = result;
    return true;
}

bool TryBcdToCurrency(const TBcd& Source, int64_t& Value) { return ReadBcd(Source, Value) == TBcdRead::Ok; }

int64_t BcdToCurrency(const TBcd& Source) {
    int64_t value = 0;
    switch (ReadBcd(Source, value)) {
        case TBcdRead::Ok: return value;
        case TBcdRead::Overflow: return (Source.SignSpecialPlaces & BcdNegativeBit) ? INT64_MIN : INT64_MAX;
        case TBcdRead::Malformed: break;
    }
    return 0;
}

int64_t RoundBcd(uint8_t Decimals, const TBcd& Source) {
    if (Decimals > MaxCurrencyDecimals) Decimals = MaxCurrencyDecimals;
    int64_t value = 0;
    switch (ReadBcd(Source, value, Decimals, TBcdRounding::HalfAwayFromZero)) {
        case TBcdRead::Ok: return value;
        case TBcdRead::Overflow: return RoundCurrency(Decimals, BcdToCurrency(Source));
        case TBcdRead::Malformed: break;
    }
    return 0;
}

int64_t TruncBcd(uint8_t Decimals, const TBcd& Source) {
    if (Decimals > MaxCurrencyDecimals) Decimals = MaxCurrencyDecimals;
    int64_t value = 0;
    switch (ReadBcd(Source, value, Decimals, TBcdRounding::TowardZero)) {
        case TBcdRead::Ok: return value;
        case TBcdRead::Overflow: return TruncCurrency(Decimals, BcdToCurrency(Source));
        case TBcdRead::Malformed: break;
    }
    return 0;
}

int64_t OldBcdToCurrency(int64_t Value) {
    std::string text = std::to_string(Value);
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const std::size_t decimals = static_cast<std::size_t>(text.back() - '0');
    text.pop_back();
    if (text.size() < decimals) text.insert(0, decimals - text.size(), '0');
    text.insert(text.size() - decimals, ".");
    if (text[0] == '.') text.insert(0, "0");
    if (negative) text.insert(0, "-");
    TFormatSettings fixed;
    fixed.DecimalSeparator = '.';
    TCurrency currency;
    if (!TryStrToCurr(text, currency, fixed)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return currency.Value;
}

}  // namespace vesora::vdblb
