// Money amounts: a signed 64-bit count of ten-thousandths, so four decimals
// are exact and sums never drift. Conversion from a double rounds to the
// nearest ten-thousandth with ties to even, and refuses values that do not fit.
#pragma once

#include <compare>
#include <cstdint>

namespace vesora {

struct TCurrency {
    static constexpr std::int64_t Scale = 10000;

    std::int64_t Value = 0;  // the amount times 10,000

    static TCurrency FromScaled(std::int64_t Scaled) { return TCurrency{Scaled}; }
    // Raises EConvertError for a non-finite value or one out of range.
    static TCurrency FromDouble(double Amount);
    static bool TryFromDouble(double Amount, TCurrency& Result);
    double ToDouble() const { return static_cast<double>(Value) / Scale; }

    auto operator<=>(const TCurrency&) const = default;
};

}  // namespace vesora
