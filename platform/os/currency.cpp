// Money amounts.
#include "platform/os/currency.h"

#include <cmath>

#include "platform/os/object.h"

namespace vesora {

bool TCurrency::TryFromDouble(double Amount, TCurrency& Result) {
    double scaled = Amount * Scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18) return false;
    // nearbyint follows the current rounding mode, which is round-to-nearest-even.
    Result.Value = static_cast<std::int64_t>(std::nearbyint(scaled));
    return true;
}

TCurrency TCurrency::FromDouble(double Amount) {
    TCurrency r;
    if (!TryFromDouble(Amount, r)) throw EConvertError("Montant incorrect");
    return r;
}

}  // namespace vesora
