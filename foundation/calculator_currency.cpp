// The program-wide currency data of the calculator.
#include "foundation/calculator_currency.h"

namespace vesora::UtilSistema {

trInfoCalculadora& CalculatorCurrencyInfo() {
    static trInfoCalculadora info;
    return info;
}

void ResetCurrencyInfo(trInfoCalculadora& info) {
    info = trInfoCalculadora{};
}

}  // namespace vesora::UtilSistema
