// Date arithmetic of the engine's support module, for the SQL functions
// (EXTRACT, the millisecond functions) and the server's scheduler: whole
// differences between two date-times, n-th weekdays of a month, ISO 8601 week
// numbers, and the decomposition of a millisecond count into 365-day years,
// days, hours, minutes, seconds and milliseconds.
//
// Date-times are TDateTime values; each is split into its day number and its
// milliseconds of the day (rounded) before it is used. Weekdays are numbered
// 1 = Sunday to 7 = Saturday, except where a routine says ISO (1 = Monday).
#pragma once

#include <cstdint>

#include "platform/os/date_time.h"

namespace vesora::vdblb {

// Whole units from First to Second (Second minus First), truncated toward zero.
int64_t SecondsBetween(TDateTime First, TDateTime Second);
int64_t HoursBetween(TDateTime First, TDateTime Second);
int64_t DaysBetween(TDateTime First, TDateTime Second);
int64_t WeeksBetween(TDateTime First, TDateTime Second);

// Occurrence codes: ' ' the first, '!' the second, '"' the third, '#' the
// fourth and '$' the last occurrence of the weekday in the date's month; any
// other code gives false.
bool IsNthWeekdayOfMonth(char Occurrence, int Weekday, TDateTime Date);

// 1 = Monday to 7 = Sunday.
int IsoDayOfWeek(TDateTime Date);
// 1 for 1 January.
int64_t DayOfYear(TDateTime Date);
// The Monday that starts ISO week 1 of the year (any year, 0 and 10000 too).
TDateTime IsoYearStart(int Year);
// 1 to 53.
int IsoWeekOfYear(TDateTime Date);

// Parts of a millisecond count; a year is always 365 days, and a negative
// count gives negative parts.
int64_t YearsFromMSecs(int64_t MSecs);
int64_t DaysFromMSecs(int64_t MSecs);
int64_t HoursFromMSecs(int64_t MSecs);
int64_t MinsFromMSecs(int64_t MSecs);
int64_t SecsFromMSecs(int64_t MSecs);
int64_t MSecsFromMSecs(int64_t MSecs);

}  // namespace vesora::vdblb
