// The program's date and time formats. They are process-wide, like the
// locale they come from: set up once at start from the user's locale (or by
// SetupDateFormats with given formats) and only read afterwards. Dates are
// entered and shown as "dd/mm/yyyy" or, when the locale puts the month first,
// "mm/dd/yyyy"; times never show seconds and always show a two-digit hour.
//
// Locale formats are written with the letters d, M, y for dates and h, H, m,
// s, tt for times (h and hh the twelve-hour clock, tt the AM/PM text).
#pragma once

#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace vesora::UtilSistema {

struct TDateFormats {
    char DateSeparator = '/';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string ShortTimeFormat = "HH:mm";
    std::string LongTimeFormat = "HH:mm";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    // The locale's short date puts the month before the day.
    bool MonthFirstDates = false;
    // The locale's short time uses AM/PM.
    bool TwelveHourClock = false;
};

// The current formats; the first call sets them up from the user's locale.
const TDateFormats& DateFormats();

// Sets the formats from the locale's short date and short time formats and
// its AM/PM texts (empty texts keep "AM" and "PM").
void SetupDateFormats(std::string_view localeShortDate, std::string_view localeShortTime,
                      std::string_view amText = "", std::string_view pmText = "");
// Sets the formats from the user's locale (LC_TIME of the environment).
void SetupDateFormats();

// A C library date or time format ("%d/%m/%Y", "%r") written with the letters
// above ("dd/MM/yyyy", "hh:mm:ss tt").
std::string LocaleLettersFromStrftime(std::string_view format);

// Whether a text converts to a date (day, month and year in the order of the
// short date format, separated by the date separator; the year may be left
// out or given with two digits) or to a time (hours, then optional minutes and
// seconds after the time separator, with an optional AM/PM text).
bool TryTextToDate(std::string_view text, TDateTime& out);
bool TryTextToTime(std::string_view text, TDateTime& out);
bool IsValidDateText(std::string_view text);
bool IsValidTimeText(std::string_view text);

// The time of day of value written in a time format: h hh H HH hours (twelve-
// hour when the format holds tt, AMPM, am/pm or a/p), m mm n nn minutes, s ss
// seconds, ':' the time separator, quoted text as it stands.
std::string FormatTime(std::string_view format, TDateTime value);

}  // namespace vesora::UtilSistema
