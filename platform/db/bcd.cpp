// Packed decimals and currency amounts.
#include "platform/db/bcd.h"

#include <cstddef>

namespace vesora {
namespace {

// Digit i counts from the most significant: digit 4 is the high half of byte 2, digit 5 its low
// half.
int Nibble(const TBcd& b, int i) {
    std::uint8_t byte = b.Fraction[static_cast<size_t>(i / 2)];
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// Keeps the other digit of the byte; d must fit in four bits, or it would spill into it.
void SetNibble(TBcd& b, int i, int d) {
    std::uint8_t& byte = b.Fraction[static_cast<size_t>(i / 2)];
    if (i % 2 == 0)
        byte = static_cast<std::uint8_t>((byte & 0x0F) | (d << 4));
    else
        byte = static_cast<std::uint8_t>((byte & 0xF0) | d);
}

}  // namespace

bool BCDToCurr(const TBcd& Bcd, TCurrency& Value) {
    int precision = Bcd.Precision;
    int places = Bcd.SignSpecialPlaces & 0x3F;
    bool negative = (Bcd.SignSpecialPlaces & 0x80) != 0;
    if (precision == 0) {
        Value = TCurrency{};
        return true;
    }
    if (precision > 64 || places > precision) return false;
    // Accumulate the magnitude in ten-thousandths as an unsigned value.
    unsigned __int128 scaled = 0;
    // The limit is 2^63, the magnitude of the lowest currency value and one more than the highest.
    const unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + 1;
    int intDigits = precision - places;
    // Takes the integer digits and at most four decimals: 12.34567 reads as 123456, and the 7 is
    // left for the rounding.
    for (int i = 0; i < intDigits + (places < 4 ? places : 4); ++i) {
        int d = Nibble(Bcd, i);
        if (d > 9) return false;
        scaled = scaled * 10 + static_cast<unsigned>(d);
        // A loose bound that keeps the 128-bit sum from overflowing on long inputs; the exact
        // range is checked after rounding.
        if (scaled > limit * 10000) return false;
    }
    // Missing decimals are filled with zeros: 1.5 goes from 15 to 15000.
    for (int k = places; k < 4; ++k) scaled *= 10;
    if (places > 4) {
        // Round on the fifth decimal and what follows it.
        int first = Nibble(Bcd, intDigits + 4);
        bool rest = false;
        for (int i = intDigits + 5; i < precision; ++i) {
            int d = Nibble(Bcd, i);
            // The tail is read to its end even once rest is true, so a bad digit there is still
            // refused.
            if (d > 9) return false;
            if (d != 0) rest = true;
        }
        if (first > 9) return false;
        // On an exact tie the last kept digit becomes even: 1.00005 stays 10000, while 1.00015
        // goes from 10001 to 10002.
        if (first > 5 || (first == 5 && (rest || (scaled & 1)))) ++scaled;
    }
    if (scaled > (negative ? limit : limit - 1)) return false;
    // The magnitude 2^63 gets here only for a negative value. It has no positive 64-bit form, so
    // it is mapped directly and not negated below.
    std::int64_t v = scaled == limit ? INT64_MIN : static_cast<std::int64_t>(scaled);
    Value = TCurrency::FromScaled(negative && v != INT64_MIN ? -v : v);
    return true;
}

bool CurrToBCD(TCurrency Value, TBcd& Bcd, int Precision, int Decimals) {
    if (Precision < 1 || Precision > 64 || Decimals < 0 || Decimals > Precision) return false;
    Bcd = TBcd{};
    std::int64_t v = Value.Value;
    bool negative = v < 0;
    // Adding 1 before negating lets the lowest 64-bit value through, whose direct negation would
    // overflow.
    unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    // Bring the ten-thousandths to Decimals places in one division, rounding
    // ties to even.
    if (Decimals < 4) {
        unsigned __int128 divisor = 1;
        for (int k = Decimals; k < 4; ++k) divisor *= 10;
        unsigned __int128 q = magnitude / divisor, r = magnitude % divisor;
        // 1.2350 with 2 decimals: 12350 / 100 leaves 123 and 50, a tie on an odd digit, so 124.
        if (r * 2 > divisor || (r * 2 == divisor && (q & 1))) ++q;
        magnitude = q;
    }
    for (int k = 4; k < Decimals; ++k) magnitude *= 10;
    for (int i = Precision - 1; i >= 0; --i) {
        SetNibble(Bcd, i, static_cast<int>(magnitude % 10));
        magnitude /= 10;
    }
    // Digits are left over when the integer part is too long: 1234.5 with precision 4 and 2
    // decimals stores 3450 and leaves 12. The half-filled result is wiped before returning false.
    if (magnitude != 0) {
        Bcd = TBcd{};
        return false;
    }
    Bcd.Precision = static_cast<std::uint8_t>(Precision);
    Bcd.SignSpecialPlaces = static_cast<std::uint8_t>((negative ? 0x80 : 0) | Decimals);
    return true;
}

}  // namespace vesora
