// The French names and texts of dates that the controls show: weekday and
// month names, dates in words with the weekday and the week number, and the
// short date form "dd/mm/yyyy" (day first, "/" between the parts).
#pragma once

#include <optional>
#include <string>

#include "platform/ui/clock.h"

namespace vesora::date_texts {

using ui::Date;

// "janvier" .. "décembre"; the first letter stays lower case even when
// capitalisation is asked, as the program's month names always do.
std::string GetMonthName(int month, bool capitalise);
// "dimanche" .. "samedi", first letter upper-cased when asked.
std::string GetDayName(bool capitalise, Date date);
// The short weekday names of a calendar's heading, 0 = Sunday: "dim." .. "sam.".
std::string ShortDayName(int weekday);
// The first character upper-cased (ASCII letters and á é í ñ ó ú).
std::string CapitalizeFirst(const std::string& text);
// The ISO 8601 week number.
int WeekNumberOf(Date date);
// "5 janvier 2012"; with the week, "5 janvier 2012, semaine 1".
std::string FormatDateInWords(bool withWeek, Date date);
// "Jeudi, 5 janvier 2012"; with the week, ", semaine 1" after the whole.
std::string FormatDateWithWeekday(bool withWeek, Date date);
// "05/01/2012".
std::string ShortDateText(Date date);
// Reads a short date: day/month/year with one or two digits for day and
// month; a year of one or two digits is taken in the current century, and a
// text of day/month alone in the current year. Surrounding blanks are
// allowed. Nothing for any other text or a day that does not exist.
std::optional<Date> ParseShortDate(const std::string& text, int currentYear);

}  // namespace vesora::date_texts
