// The packed decimal of BCD field values, 34 bytes: a precision byte (number
// of digits, 0 for the value 0), a byte whose bit 7 is the sign and whose low
// six bits are the number of decimals, then 32 bytes of digits, two per byte,
// high nibble first, most significant first. Values travel through the
// 64-bit currency form, so four decimals carry information.
#pragma once

#include <array>
#include <cstdint>

#include "platform/os/currency.h"

namespace vesora {

struct TBcd {
    std::uint8_t Precision = 0;
    std::uint8_t SignSpecialPlaces = 0;
    std::array<std::uint8_t, 32> Fraction{};
};
static_assert(sizeof(TBcd) == 34);

// False when the decimal is malformed (a digit above 9, a precision above
// 64, more decimals than digits) or its value does not fit a currency.
// Decimals beyond the fourth are rounded, ties to even.
bool BCDToCurr(const TBcd& Bcd, TCurrency& Value);
// The decimal of Value with Precision digits (at most 64) of which Decimals
// (at most Precision) follow the point. False when the value needs more
// integer digits than the precision leaves.
bool CurrToBCD(TCurrency Value, TBcd& Bcd, int Precision = 32, int Decimals = 4);

}  // namespace vesora
