// Calendar arithmetic on the proleptic Gregorian calendar.
#include "platform/os/date_time.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <sys/time.h>

namespace vesora {
namespace {

// Converts between calendar fields, TDateTime doubles and TTimeStamp pairs by way of a day number
// in which 1 is 1 January of year 1. Encoding checks the fields, counts the days and subtracts
// DateDelta. Decoding goes through DateTimeToTimeStamp, which rounds to whole milliseconds, so a
// date and a time decoded from the same value agree even when the rounding crosses midnight. The
// Try forms answer bad fields with false, and the plain forms turn that into EConvertError.
constexpr int MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number (1 = 1 January of year 1) of a valid date.
std::int64_t DayNumber(int Year, int Month, int Day) {
    const int* days = MonthDays[IsLeapYear(Year) ? 1 : 0];
    std::int64_t n = Day;
    for (int m = 0; m < Month - 1; ++m) n += days[m];
    std::int64_t y = Year - 1;
    // y full years have passed, with a leap day for each fourth one except centuries not divisible
    // by 400. For 30 December 1899, y is 1898: 692770 + 474 - 18 + 4 + 364 = 693594, which is
    // DateDelta.
    return y * 365 + y / 4 - y / 100 + y / 400 + n;
}

void DecodeDayNumber(std::int64_t Number, int& Year, int& Month, int& Day) {
    constexpr std::int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    // Day 0 and earlier have no calendar date here; the zero month is what the date formatting
    // tests before it looks up a name.
    if (Number <= 0) {
        Year = Month = Day = 0;
        return;
    }
    std::int64_t t = Number - 1;
    std::int64_t y = 1;
    y += (t / D400) * 400;
    t %= D400;
    std::int64_t i = t / D100;
    std::int64_t d = t % D100;
    // The last day of a 400-year cycle divides out as a fifth century, since that cycle is one day
    // longer than four centuries. For t = 146096, i is 4 and d is 0; stepping back gives i = 3 and
    // d = 36524, which ends as 31 December of year 400.
    if (i == 4) {
        --i;
        d += D100;
    }
    y += i * 100;
    i = d / D4;
    d %= D4;
    y += i * 4;
    i = d / D1;
    d %= D1;
    // The same step back for 31 December of a leap year, which would otherwise count as the first
    // day of a fifth year.
    if (i == 4) {
        --i;
        d += D1;
    }
    y += i;
    Year = static_cast<int>(y);
    const int* days = MonthDays[IsLeapYear(Year) ? 1 : 0];
    int m = 0;
    while (d >= days[m]) {
        d -= days[m];
        ++m;
    }
    Month = m + 1;
    Day = static_cast<int>(d) + 1;
}

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInAMonth(int Year, int Month) {
    // The 0 keeps a bad month from indexing outside the table.
    if (Month < 1 || Month > 12) return 0;
    return MonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
        return false;
    Result = static_cast<double>(DayNumber(Year, Month, Day) - DateDelta);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime r;
    if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError("Date incorrecte");
    return r;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    Result = (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime r;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, r)) throw EConvertError("Heure incorrecte");
    return r;
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
    // Day 0 (the zero time stamp) to the last day of year 9999.
    if (!std::isfinite(Value) || Value < -DateDelta - 1.0 || Value > 2958466.0)
        throw EConvertError("Date et heure incorrectes");
    double whole = std::trunc(Value);
    // The fraction is taken without its sign because it counts forward from midnight on negative
    // days too: -1.25 is day -1 at 06:00, 21600000 ms.
    std::int64_t ms = std::llround(std::fabs(Value - whole) * MSecsPerDay);
    std::int64_t date = DateDelta + static_cast<std::int64_t>(whole);
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        date += Value < 0 ? -1 : 1;
    }
    TTimeStamp r;
    r.Time = static_cast<std::int32_t>(ms);
    r.Date = static_cast<std::int32_t>(date);
    return r;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Value) {
    double days = static_cast<double>(Value.Date) - DateDelta;
    double fraction = static_cast<double>(Value.Time) / MSecsPerDay;
    // Mirrors DateTimeToTimeStamp: day -1 at 06:00 must become -1.25, not -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

double TimeStampToMSecs(const TTimeStamp& Value) {
    return static_cast<double>(Value.Date) * MSecsPerDay + Value.Time;
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
    if (!std::isfinite(MSecs) || MSecs < 0 ||
        MSecs / MSecsPerDay > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw EConvertError("Date et heure incorrectes");
    TTimeStamp r;
    double days = std::floor(MSecs / MSecsPerDay);
    r.Date = static_cast<std::int32_t>(days);
    r.Time = static_cast<std::int32_t>(std::llround(MSecs - days * MSecsPerDay));
    // Rounding can reach a full day: 86399999.6 gives day 0 and 86400000 ms, which becomes day 1
    // at 0 ms.
    if (r.Time >= MSecsPerDay) {
        r.Time -= static_cast<std::int32_t>(MSecsPerDay);
        ++r.Date;
    }
    return r;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
    DecodeDayNumber(DateTimeToTimeStamp(Value).Date, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
    std::int32_t ms = DateTimeToTimeStamp(Value).Time;
    Hour = ms / 3600000;
    Min = ms / 60000 % 60;
    Sec = ms / 1000 % 60;
    MSec = ms % 1000;
}

// Day 1 was a Monday, so 1 % 7 + 1 gives 2.
int DayOfWeek(TDateTime Value) { return DateTimeToTimeStamp(Value).Date % 7 + 1; }

TDateTime Now() {
    // One clock reading supplies both the seconds and the milliseconds, so they belong to the same
    // moment.
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
}

}  // namespace vesora
