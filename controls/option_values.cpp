// The program-wide option values and currency data of the controls.
#include "controls/option_values.h"

namespace vesora {

ControlOptionValues& ControlOptions() {
    static ControlOptionValues options;
    return options;
}

trInfoCalculadora& CalculatorCurrencyInfo() {
    static trInfoCalculadora info;
    return info;
}

void ResetCurrencyInfo(trInfoCalculadora& info) { info = trInfoCalculadora{}; }

}  // namespace vesora
