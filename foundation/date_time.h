// Date-time values as the whole system keeps them: whole days since
// 30 December 1899 plus the time of day as a fraction of a day. For values
// before that day the whole part counts backwards and the fraction still adds
// time forwards (-1.25 is 29 December 1899, 06:00).
#pragma once

namespace vesora {

using TDateTime = double;

bool IsLeapYear(int year);
// Days of month 1..12 of year; 0 for another month.
int DaysInMonth(int year, int month);

// false for a date outside 1/1/1 .. 31/12/9999 or a day the month lacks.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Raises vesora::Exception for an invalid date.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);

// false for hours above 23, minutes or seconds above 59, milliseconds above 999.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);

// The whole-day part (towards zero), as the day a value falls on.
int DatePart(TDateTime value);
// 1 Sunday .. 7 Saturday.
int DayOfWeek(TDateTime value);

// The local date and time now.
TDateTime Now();

}  // namespace vesora
