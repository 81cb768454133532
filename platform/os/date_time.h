// Date-time values: a TDateTime is a double whose whole part counts days
// since 30 December 1899 and whose fraction is the time of day (for negative
// values the fraction still counts forward from midnight). A TTimeStamp is
// the same moment as whole milliseconds since midnight and a day number in
// which day 1 is 1 January of year 1; 693594 is 30 December 1899. Record
// images store dates, times and time stamps in the time-stamp form.
#pragma once

#include <cstdint>

#include "platform/os/object.h"

namespace vesora {

using TDateTime = double;

struct TTimeStamp {
    std::int32_t Time = 0;  // milliseconds since midnight
    std::int32_t Date = 0;  // days; 1 is 1 January of year 1
};

constexpr std::int32_t DateDelta = 693594;
constexpr std::int64_t MSecsPerDay = 86400000;

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);

// Raises EConvertError "Invalid argument to date encode" / "time encode".
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime Value);

// Rounds to whole milliseconds; a fraction that rounds to a whole day
// carries into the next day. A value that is not finite or lies outside the
// years 0 to 9999 raises EConvertError.
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
TDateTime TimeStampToDateTime(const TTimeStamp& Value);
double TimeStampToMSecs(const TTimeStamp& Value);
// Raises EConvertError for a negative or non-finite count, or one beyond
// the last representable day.
TTimeStamp MSecsToTimeStamp(double MSecs);

// The current local date and time.
TDateTime Now();

}  // namespace vesora
