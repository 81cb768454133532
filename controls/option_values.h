// The option values that the controls and the forms placing them read, with
// the defaults of the program's option record for a French user whose money
// is the euro. The option record itself (its file, layout and load rules)
// belongs to the shell; when it lands it fills these values, and the controls
// keep reading them here.
//
// Colours are stored colour values (0x00BBGGRR).
#pragma once

#include <cstdint>
#include <string>

namespace vesora {

// One window's remembered placement.
struct TFormPlacement {
    uint8_t State = 0;  // 0 normal, 1 minimised, 2 maximised
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Valid = false;  // a placement was stored once
};

struct ControlOptionValues {
    bool chbPosicionVentanas = true;           // remember window positions and sizes
    bool chbSemanasEnFechas = true;            // add the week number to some dates
    uint32_t edColorTextoResaltado = 0x800000; // highlighted text (navy)
    bool chbDivisa = true;                     // show amounts in the foreign currency too
    std::string cbNombreMoneda = "Euros";      // own currency
    std::string cbNombreDivisa = "Francs";     // foreign currency
    std::string edIdentDivisa = "Fr";          // foreign currency symbol
    double edFactorDivisa = 6.55957;           // foreign units per own unit
    TFormPlacement CalculatorPlacement;        // the free-standing calculator window
};

// The program's option values.
ControlOptionValues& ControlOptions();

// The calculator's currency data, program-wide: filled from the options by
// the shell when options are applied, empty until then.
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

}  // namespace vesora
