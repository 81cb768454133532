// Time at an offset, priority colours, phone numbers, currency settings.
#include "foundation/options/common_routines.h"

#include <cmath>

#include "foundation/calculator_currency.h"
#include "foundation/date_formats.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"
#include "foundation/options/option_record.h"

namespace vesora::Comun {

std::string FormatTimeAtOffset(int hours, TDateTime now) {
    // In whole milliseconds, so that 03:00 moved by -5 hours is 22:00 exactly.
    const std::int64_t day = MSecsPerDay;
    // Subtracting the floor leaves the time of day as a fraction from 0 up to 1, also for dates
    // before day zero. Rounding may reach a full day, which the remainder below turns into 0.
    std::int64_t ms = std::llround((now - std::floor(now)) * static_cast<double>(day));
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again. For 03:00 and -5: 10800000 - 18000000 = -7200000, plus 86400000 gives 79200000,
    // which is 22:00.
    ms = ((ms + static_cast<std::int64_t>(hours % 24) * 3600000) % day + day) % day;
    // A negative number brings its own minus. The hours are shown as given, not reduced: 26 moves
    // the time by 2 but reads "(+26)".
    const std::string sign = hours > 0 ? "+" : "";
    return FormatDateTime(UtilSistema::DateTimeSettings().ShortTimeFormat, static_cast<double>(ms) / day,
                          UtilSistema::DateTimeSettings()) +
           " (" + sign + std::to_string(hours) + ")";
}

std::uint32_t PriorityColor(int priority) {
    switch (priority) {
        case 0:
            return 0x0000FF;
        case 1:
            return 0x800000;
        case 2:
            return 0x008000;
        default:
            return 0x000000;
    }
}

std::string StripPhoneLabel(std::string_view text) {
    const std::size_t colon = text.find(": ");
    // The 2 skips the colon and the space. A colon without a space after it is no label, so
    // "Bureau:123" comes back whole.
    return std::string(colon == std::string_view::npos ? text : text.substr(colon + 2));
}

std::string KeepDialableCharacters(std::string_view text) {
    // Trimming comes first so that a "+" after leading blanks is still at index 0: " +34 91" gives
    // "+3491", while "00+34" gives "0034".
    const std::string trimmed = Trim(text);
    std::string number;
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        if ((c >= '0' && c <= '9') || (c == '+' && i == 0)) number += c;
    }
    return number;
}

void DialPhone(TPhoneDialler& dialler, std::string_view party, std::string_view phone) {
    if (phone.empty()) return;
    // The number keeps the spaces and punctuation that follow its label; it does not go through
    // KeepDialableCharacters.
    dialler.DialTelefono(Trim(party), StripPhoneLabel(phone));
}

void LoadCurrencySettings(const TOptionRecord& record, const std::string& ownCurrencySymbol) {
    // A reference to the calculator's shared data, so the assignments below take effect there
    // directly.
    UtilSistema::trInfoCalculadora& info = UtilSistema::CalculatorCurrencyInfo();
    info.OwnCurrencyName = record.cbNombreMoneda.Get();
    info.ForeignCurrencyName = record.cbNombreDivisa.Get();
    info.OwnCurrencySymbol = ownCurrencySymbol;
    info.ForeignCurrencySymbol = record.edIdentDivisa.Get();
    const double factor = record.edFactorDivisa;
    // Infinities are replaced as well, not just values that are not a number.
    info.Factor = std::isfinite(factor) ? factor : 1.0;
}

}  // namespace vesora::Comun
