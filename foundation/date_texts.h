// French texts of dates, durations and relative periods, and the date
// arithmetic the program shows them with. Dates are the run-time library's
// date-time values; "whole days" means the whole-day part. Texts follow the
// current date formats (date_formats.h): day first, or month first when the
// locale puts the month first.
#pragma once

#include <string>

#include "platform/os/date_time.h"

namespace vesora::UtilSistema {

// ISO 8601 week: weeks start on Monday, week 1 holds the year's first Thursday.
int WeekNumberOf(TDateTime date);

// "dimanche" .. "samedi"; with capitalise the first letter is upper case.
std::string GetDayName(bool capitalise, TDateTime date);
// "janvier" .. "décembre", always lower case; empty for a month outside 1..12.
std::string GetMonthName(int month, bool capitalise);
std::string GetMonthNameOfDate(bool capitalise, TDateTime date);

// "15 août" or "août 15".
std::string FormatDayAndMonth(bool capitalise, TDateTime date);
// "15 août 2012" or "août 15, 2012"; with week ", semaine 33" is added.
std::string FormatDateInWords(bool withWeek, TDateTime date);
// "15-aoû-2012" or "aoû-15-2012"; with week as above.
std::string FormatDateShortInWords(bool withWeek, TDateTime date);
// "Mercredi, 15 août 2012"; with week the week is added to the whole.
std::string FormatDateWithWeekday(bool withWeek, TDateTime date);
std::string FormatDateShortWithWeekday(bool withWeek, TDateTime date);
// "Mercredi, 15 août 2012 à 09:30" (the time in the long time format).
std::string FormatDateTimeWithWeekday(TDateTime dateTime);

int CurrentYear();
int CurrentMonth();
int YearOfDate(TDateTime date);
int MonthOfDate(TDateTime date);
int DayOfDate(TDateTime date);
TDateTime NowWithoutMilliseconds();

// Whole days of date minus whole days of reference.
int DayDifference(TDateTime date, TDateTime reference);
// (a - b) in minutes, rounded half to even.
int MinuteDifference(TDateTime a, TDateTime b);
int DaysInMonthOf(TDateTime date);
// The same day months later (or earlier), or the month's last day when it has
// no such day. The time of day is dropped.
TDateTime AddMonths(int months, TDateTime date);
// The same month and day years later; 29 February becomes 28 February in a
// year that is not leap. The time of day is dropped.
TDateTime AddYears(int years, TDateTime date);

std::string FormatDayCount(int n);       // "1 jour", "3 jours"
std::string FormatMinuteCount(int n);    // "1 minute", "3 minutes"
std::string FormatMinutesShort(int n);   // "3 min"
std::string FormatDurationLong(int minutes);   // "1 heure et 1 minute"
std::string FormatDurationShort(int minutes);  // "2 h 5 min"
// The span between two date-times: "2 jours 3 h 5 min".
std::string FormatDurationBetween(TDateTime a, TDateTime b);
std::string FormatDaysRemaining(int n, bool capitalise);  // "manque 3 jours"
std::string FormatDaysAgo(int n, bool capitalise);        // "fait 3 jours"
// "aujourd'hui", or the days remaining or ago from reference to date.
std::string FormatRelativeDay(bool capitalise, TDateTime date, TDateTime reference);

enum TPeriodUnit { puDays = 0, puWeeks = 1, puMonths = 2, puYears = 3 };
// "aujourd'hui" or "actuel" for 0, else "manque 2 semaines" or "fait 1 année";
// an unknown unit gives an empty text.
std::string FormatRelativePeriod(int n, int unit);
// Years, months and days from earlier to later: "1 année, 11 mois, 24 jours";
// "- " and the swapped interval when later is before earlier; "0 jours" for
// the same day.
std::string FormatDateInterval(TDateTime later, TDateTime earlier);

}  // namespace vesora::UtilSistema
