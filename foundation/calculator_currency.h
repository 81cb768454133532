// The calculator's currency data, program-wide: the two currencies it
// converts between and the factor. The shell fills it from the options when
// they are applied; the calculator reads it when it opens. Empty texts and a
// factor of 1 until then.
#pragma once

#include <string>

namespace vesora::UtilSistema {

struct trInfoCalculadora {
    std::string OwnCurrencyName;
    std::string ForeignCurrencyName;
    std::string OwnCurrencySymbol;
    std::string ForeignCurrencySymbol;
    double Factor = 1.0;  // foreign units per own unit
};

trInfoCalculadora& CalculatorCurrencyInfo();
// Empties the texts and sets the factor to 1.
void ResetCurrencyInfo(trInfoCalculadora& info);

}  // namespace vesora::UtilSistema
