// What the controls add to the foundation's date texts for their own date
// type: the conversion to the system's date-time values, the short weekday
// names of a calendar's heading, and the short date text a date edit shows and
// reads (the run-time library's short date format, "dd/mm/yyyy" or
// "mm/dd/yyyy" as the locale puts the month). Names of days and months and
// dates in words are the foundation's (foundation/date_texts.h).
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"
#include "platform/ui/clock.h"

namespace vesora::date_texts {

using ui::Date;

// The date-time value of a date at midnight; raises EConvertError for a date
// outside the years 1 to 9999 or a day the month lacks.
TDateTime ToDateTime(Date date);
// The short weekday names of a calendar's heading, 0 = Sunday: "dim." .. "sam.".
std::string ShortDayName(int weekday);
// "05/01/2012" (or "01/05/2012" when the month comes first).
std::string ShortDateText(Date date);
// Reads a short date: day, month and year in the order of the short date
// format; a year of one or two digits falls within fifty years of today, and a
// text of day and month alone is in currentYear. Surrounding blanks are
// allowed. Nothing for any other text or a day that does not exist.
std::optional<Date> ParseShortDate(const std::string& text, int currentYear);

}  // namespace vesora::date_texts
