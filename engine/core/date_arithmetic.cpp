// Date arithmetic on day numbers (day 1 = 1 January of year 1 in the
// proleptic Gregorian calendar). Year starts are computed by formula, so the
// ISO week of a date in year 1 or 9999 may look at years 0 and 10000.
#include "engine/core/date_arithmetic.h"

#include <cmath>

namespace vesora::vdblb {

namespace {

// Calendar questions are answered on whole day numbers; the time of day enters only into the
// differences between two date-times. Those differences subtract the day and millisecond parts
// separately and truncate once, after combining them. ISO weeks are counted from the Monday that
// opens the ISO year, itself derived from the formula for 1 January. Millisecond counts are split
// by chained remainders.
constexpr int64_t MSecsPerSecond = 1000;
constexpr int64_t MSecsPerMinute = 60 * MSecsPerSecond;
constexpr int64_t MSecsPerHour = 60 * MSecsPerMinute;
constexpr int64_t MSecsPerYear = 365 * MSecsPerDay;

// Rounds toward minus infinity where C++ division rounds toward zero: FloorDiv(-1, 4) is -1, not
// 0. FirstDayOfYear needs this for year 0, which then starts at day -365.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

int64_t DayNumberOf(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

int64_t FirstDayOfYear(int64_t year) {
    const int64_t before = year - 1;
    return before * 365 + FloorDiv(before, 4) - FloorDiv(before, 100) + FloorDiv(before, 400) + 1;
}

// 1 = Sunday to 7 = Saturday; day 1 was a Monday.
int PlatformWeekday(int64_t dayNumber) { return static_cast<int>(((dayNumber % 7) + 7) % 7) + 1; }

int IsoWeekday(int64_t dayNumber) {
    const int weekday = PlatformWeekday(dayNumber);
    return weekday == 1 ? 7 : weekday - 1;
}

int64_t IsoYearStartDay(int64_t year) {
    const int64_t first = FirstDayOfYear(year);
    const int64_t monday = first + (8 - IsoWeekday(first)) % 7;
    // Week 1 starts between 29 December and 4 January. With 1 January on a Friday the next Monday
    // is first + 3 and stands; on a Thursday it would be first + 4, so the Monday before, first -
    // 3, is taken.
    return monday <= first + 3 ? monday : monday - 7;
}

struct TDifference {
    double Days;
    double MSecs;
};

// The two parts may differ in sign: 23:00 to 01:00 the next day gives 1 day and minus 22 hours in
// milliseconds, which HoursBetween adds up to 2.
TDifference Difference(TDateTime first, TDateTime second) {
    const TTimeStamp a = DateTimeToTimeStamp(first);
    const TTimeStamp b = DateTimeToTimeStamp(second);
    return {static_cast<double>(static_cast<int64_t>(b.Date) - a.Date),
            static_cast<double>(static_cast<int64_t>(b.Time) - a.Time)};
}

int64_t Truncated(double value) { return static_cast<int64_t>(std::trunc(value)); }

}  // namespace

int64_t SecondsBetween(TDateTime First, TDateTime Second) {
    const TDifference d = Difference(First, Second);
    return Truncated(d.Days * 86400 + d.MSecs / 1000);
}

int64_t HoursBetween(TDateTime First, TDateTime Second) {
    const TDifference d = Difference(First, Second);
    return Truncated(d.Days * 24 + d.MSecs / 1000 / 60 / 60);
}

int64_t DaysBetween(TDateTime First, TDateTime Second) {
    const TDifference d = Difference(First, Second);
    return Truncated(d.Days + d.MSecs / 1000 / 60 / 60 / 24);
}

int64_t WeeksBetween(TDateTime First, TDateTime Second) {
    const TDifference d = Difference(First, Second);
    return Truncated(d.Days / 7 + d.MSecs / 1000 / 60 / 60 / 24 / 7);
}

bool IsNthWeekdayOfMonth(char Occurrence, int Weekday, TDateTime Date) {
    int occurrence;
    switch (Occurrence) {
        case ' ': occurrence = 1; break;
        case '!': occurrence = 2; break;
        case '"': occurrence = 3; break;
        case '#': occurrence = 4; break;
        case '$': occurrence = 0; break;  // the last
        default: return false;
    }
    int year, month, day;
    DecodeDate(Date, year, month, day);
    const int64_t first = DayNumberOf(Date) - (day - 1);
    const int days = DaysInAMonth(year, month);
    int found = 0;
    if (occurrence == 0) {
        for (int d = days; d >= 1 && found == 0; --d)
            if (PlatformWeekday(first + d - 1) == Weekday) found = d;
    } else {
        int seen = 0;
        for (int d = 1; d <= days && found == 0; ++d)
            if (PlatformWeekday(first + d - 1) == Weekday && ++seen == occurrence) found = d;
    }
    // A Weekday outside 1 to 7 leaves found at 0, so no date matches.
    return found != 0 && found == day;
}

int IsoDayOfWeek(TDateTime Date) { return IsoWeekday(DayNumberOf(Date)); }

int64_t DayOfYear(TDateTime Date) {
    int year, month, day;
    DecodeDate(Date, year, month, day);
    return DayNumberOf(Date) - FirstDayOfYear(year) + 1;
}

TDateTime IsoYearStart(int Year) { return static_cast<double>(IsoYearStartDay(Year) - DateDelta); }

int IsoWeekOfYear(TDateTime Date) {
    int year, month, day;
    DecodeDate(Date, year, month, day);
    const int64_t date = DayNumberOf(Date);
    // The next year is tried first, since late December can belong to its week 1: 31 December 2024
    // is day 2 of ISO year 2025. Early January can fall back a year: 1 January 2021 is day 369 of
    // ISO year 2020, hence week 53.
    int64_t start = IsoYearStartDay(year + 1);
    if (date < start) start = IsoYearStartDay(year);
    if (date < start) start = IsoYearStartDay(year - 1);
    const int64_t n = date - start + 1;
    return static_cast<int>(n % 7 == 0 ? n / 7 : n / 7 + 1);
}

int64_t YearsFromMSecs(int64_t MSecs) { return MSecs / MSecsPerYear; }

// Each remainder drops the larger units: 90,061,001 ms give 0 years, then 1 day, 1 hour, 1 minute,
// 1 second and 1 ms.
int64_t DaysFromMSecs(int64_t MSecs) { return MSecs % MSecsPerYear / MSecsPerDay; }

int64_t HoursFromMSecs(int64_t MSecs) { return MSecs % MSecsPerYear % MSecsPerDay / MSecsPerHour; }

int64_t MinsFromMSecs(int64_t MSecs) { return MSecs % MSecsPerYear % MSecsPerDay % MSecsPerHour / MSecsPerMinute; }

int64_t SecsFromMSecs(int64_t MSecs) {
    return MSecs % MSecsPerYear % MSecsPerDay % MSecsPerHour % MSecsPerMinute / MSecsPerSecond;
}

int64_t MSecsFromMSecs(int64_t MSecs) {
    return MSecs % MSecsPerYear % MSecsPerDay % MSecsPerHour % MSecsPerMinute % MSecsPerSecond;
}

}  // namespace vesora::vdblb
