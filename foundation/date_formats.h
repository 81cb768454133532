// The program's date and time formats. They live in the run-time library's
// process-wide FormatSettings, which every text of a date or time reads: the
// set-up here fills its separators, short date, short and long time formats
// and AM/PM texts from the user's locale (or from given locale formats) once
// at start, and they are only read afterwards. Dates are entered and shown as
// "dd/mm/yyyy" or, when the locale puts the month first, "mm/dd/yyyy"; times
// never show seconds and always show a two-digit hour.
//
// Locale formats are written with the letters d, M, y for dates and h, H, m,
// s, tt (or AMPM) for times (h and hh the twelve-hour clock, tt the AM/PM
// text); the set-up turns them into FormatDateTime's picture letters.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/formatting.h"

namespace vesora::UtilSistema {

// What the set-up learnt of the locale beside the formats it wrote.
struct TDateFormats {
    // The locale's short date puts the month before the day.
    bool MonthFirstDates = false;
    // The locale's short time uses AM/PM.
    bool TwelveHourClock = false;
};

// The locale flags; the first call sets the formats up from the user's locale.
const TDateFormats& DateFormats();
// FormatSettings after that first set-up.
const TFormatSettings& DateTimeSettings();

// Sets the formats from the locale's short date and short time formats and
// its AM/PM texts (empty texts give "AM" and "PM").
void SetupDateFormats(std::string_view localeShortDate, std::string_view localeShortTime,
                      std::string_view amText = "", std::string_view pmText = "");
// Sets the formats from the user's locale (LC_TIME of the environment) when
// it is French, else from the system's French locale when installed, else
// French defaults ("dd/mm/yyyy", "hh:nn"): the program's dates are French
// under any locale, a C locale included.
void SetupDateFormats();

// A C library date or time format ("%d/%m/%Y", "%r") written with the locale
// letters above ("dd/MM/yyyy", "hh:mm:ss tt").
std::string LocaleLettersFromStrftime(std::string_view format);
// A time format in locale letters ("hh:mm tt", "H'h'mm") as a FormatDateTime
// picture ("hh:nn AMPM", "h\"h\"nn"); letters without a meaning in a time
// are kept as text.
std::string TimePictureFromLocaleLetters(std::string_view format);

// Whether a text converts to a date or to a time with the current formats
// (StrToDate and StrToTime under DateTimeSettings).
bool IsValidDateText(std::string_view text);
bool IsValidTimeText(std::string_view text);

}  // namespace vesora::UtilSistema
