// The rules of the holiday list that need no window: the checks of the
// holiday editor before a post, and where a stored holiday falls in a given
// year (the calendar's day marks).
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::Fiestas {

// What the editor holds when the user accepts: the year and day as typed,
// the month chosen (0: none) and the every-year box.
struct THolidayEntry {
    std::string YearText;
    int Month = 0;
    std::string DayText;
    bool EveryYear = false;
};

// The control a refused entry sends the user back to.
enum class THolidayControl { None, Year, Month, Day };

struct THolidayCheck {
    bool Valid = true;
    std::string Message;
    THolidayControl Control = THolidayControl::None;
};

// The checks in the order the user meets them: an empty year (without the
// every-year box), no month, an empty day, day 0, a day above 31, then a
// date that does not exist. A holiday of one year is checked in its year
// (the current one when the year is left empty); a holiday of every year
// against a leap year, so that 29 February can be kept whatever the year of
// entry (the marks show it in leap years only).
THolidayCheck ValidateHoliday(const THolidayEntry& entry, int currentYear);

// The day a stored holiday falls on in year: its own year when it has one
// (anio set), else year. None when that day does not exist there
// (29 February of a common year, a damaged row).
std::optional<TDateTime> HolidayDateInYear(std::optional<int> anio, int mes, int dia, int year);

// The line the calendar's day hint shows for a holiday.
std::string HolidayHintLine(const std::string& name);

}  // namespace vesora::Fiestas
