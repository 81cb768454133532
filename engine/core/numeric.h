// Numeric routines of the engine's support module: rounding and truncation of
// floats and currency values to a number of decimals, the 34-byte packed
// decimal and its conversions to and from the currency form, the decimals of
// the older table format, and small minimum, maximum and bit helpers.
//
// Floats are the processor's extended precision (long double). A currency
// value is a signed 64-bit integer holding the amount x 10,000. Rounding to a
// number of decimals takes halves away from zero, judged on the exact value
// (the float 6.125 is a half and rounds to 6.13; 1.005, held a little below,
// rounds to 1.00); where a value must become a whole currency integer (packed
// decimals, powers) ties go to even.
#pragma once

#include <cstdint>

#include "platform/os/exceptions.h"

namespace vesora {

// The run-time error of an arithmetic operation that has no result: a value
// outside the range of the integer it must become, an overflow of the
// currency range.
class EInvalidOp : public Exception {
public:
    using Exception::Exception;
};

namespace vdblb {

inline constexpr int64_t CurrencyScale = 10000;

// The packed decimal of a TYPE_BCD value, as it lies in a record.
struct TBcd {
    // Decimal digits held; 0 means the value is 0 whatever the digits say.
    uint8_t Precision = 0;
    // Bit 7: negative. Bits 0 to 5: digits after the decimal point.
    uint8_t SignSpecialPlaces = 0;
    // Two digits per byte, high nibble first, most significant digit first.
    uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34);

inline constexpr uint8_t BcdWrittenPrecision = 32;
inline constexpr uint8_t BcdNegativeBit = 0x80;
inline constexpr uint8_t BcdScaleMask = 0x3F;

// --- Floats ------------------------------------------------------------------------

// Decimals above 20 count as 20.
long double RoundFloat(uint8_t Decimals, long double Value);
// Raises EInvalidOp when the value scaled by 10^Decimals leaves the 64-bit range.
long double TruncFloat(uint8_t Decimals, long double Value);
// Base to the power of Exponent by repeated multiplication.
long double FloatPower(uint8_t Exponent, long double Base);
long double IntPart(long double Value);

// --- Currency -----------------------------------------------------------------------
// Decimals above 4 count as 4. A result outside the currency range raises
// EInvalidOp.

int64_t RoundCurrency(uint8_t Decimals, int64_t Value);
int64_t TruncCurrency(uint8_t Decimals, int64_t Value);
// Base (a currency value) to the power of Exponent, in currency.
int64_t CurrencyPower(uint8_t Exponent, int64_t Base);
int64_t CurrencyIntPart(int64_t Value);

// --- Packed decimals --------------------------------------------------------------------

// Writes Value as a packed decimal of precision 32 with Decimals digits after
// the point (Decimals below 4 round the value, ties to even); false, with
// Dest left as it was, when the digits do not fit 32 places or Decimals is
// above 63.
bool CurrencyToBcd(uint8_t Decimals, TBcd& Dest, int64_t Value);
// The currency value of a packed decimal (more than 4 decimals rounded, ties
// to even). False for a precision above 64, a digit nibble above 9 or a value
// outside the currency range.
bool TryBcdToCurrency(const TBcd& Source, int64_t& Value);
// The same, never failing: a value beyond the range gives the nearest end of
// it, a malformed packed decimal gives 0. Keys and comparisons use it.
int64_t BcdToCurrency(const TBcd& Source);
// The currency value of a packed decimal rounded to Decimals places (above 4
// count as 4), halves away from zero, decided on the packed digits themselves
// (rounding the currency value instead would round twice). Beyond the range,
// the nearest end of it rounded as RoundCurrency does (which may raise
// EInvalidOp); a malformed packed decimal gives 0.
int64_t RoundBcd(uint8_t Decimals, const TBcd& Source);
// The same cut toward zero (TRUNCATE): the digits beyond Decimals are
// dropped from the packed digits, never rounded into them first.
int64_t TruncBcd(uint8_t Decimals, const TBcd& Source);
// A decimal of the older table format: the integer's last decimal digit is the
// number of decimals, the other digits are the value's digits. Raises
// EConvertError when the value leaves the currency range.
int64_t OldBcdToCurrency(int64_t Value);

// --- Minimum, maximum and bits ------------------------------------------------------------

inline int32_t MaxInteger(int32_t A, int32_t B) { return A > B ? A : B; }
inline int32_t MinInteger(int32_t A, int32_t B) { return A < B ? A : B; }
inline int64_t MaxLargeInt(int64_t A, int64_t B) { return A > B ? A : B; }
inline int64_t MinLargeInt(int64_t A, int64_t B) { return A < B ? A : B; }
inline uint16_t MaxWord(uint16_t A, uint16_t B) { return A > B ? A : B; }
inline uint16_t MinWord(uint16_t A, uint16_t B) { return A < B ? A : B; }
inline int16_t MaxSmallInt(int16_t A, int16_t B) { return A > B ? A : B; }
inline int16_t MinSmallInt(int16_t A, int16_t B) { return A < B ? A : B; }
inline int64_t MaxCurrency(int64_t A, int64_t B) { return A > B ? A : B; }
inline int64_t MinCurrency(int64_t A, int64_t B) { return A < B ? A : B; }
inline long double MaxFloat(long double A, long double B) { return A > B ? A : B; }
inline long double MinFloat(long double A, long double B) { return A < B ? A : B; }
inline uint8_t MaxByte(uint8_t A, uint8_t B) { return A > B ? A : B; }

// Bit numbers count modulo 32.
inline bool TestBit(uint32_t Value, uint32_t Bit) { return (Value >> (Bit & 31)) & 1; }
inline void AssignBit(uint32_t& Value, uint32_t Bit, bool Flag) {
    if (Flag)
        Value |= uint32_t{1} << (Bit & 31);
    else
        Value &= ~(uint32_t{1} << (Bit & 31));
}

}  // namespace vdblb
}  // namespace vesora
