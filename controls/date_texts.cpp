// The controls' dates as the system's date-time values and short date texts.
#include "controls/date_texts.h"

#include <algorithm>

#include "foundation/date_formats.h"
#include "platform/os/text_case.h"

namespace vesora::date_texts {

TDateTime ToDateTime(Date date) {
    return EncodeDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day())));
}

std::string ShortDayName(int weekday) {
    return UtilSistema::DateTimeSettings().ShortDayNames[static_cast<size_t>(((weekday % 7) + 7) % 7)];
}

std::string ShortDateText(Date date) { return DateToStr(ToDateTime(date), UtilSistema::DateTimeSettings()); }

std::optional<Date> ParseShortDate(const std::string& text, int currentYear) {
    const TFormatSettings& settings = UtilSistema::DateTimeSettings();
    std::string full = text;
    // Day and month alone: the year is the caller's, not the system clock's.
    if (std::count(text.begin(), text.end(), settings.DateSeparator) == 1)
        full = Trim(text) + settings.DateSeparator + std::to_string(currentYear);
    TDateTime value;
    if (!TryStrToDate(full, value, settings)) return std::nullopt;
    int year, month, day;
    DecodeDate(value, year, month, day);
    return Date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                std::chrono::day{static_cast<unsigned>(day)}};
}

}  // namespace vesora::date_texts
