// Serial day numbers from civil dates and back, by the proleptic Gregorian
// calendar (day 0 is 30 December 1899).
#include "foundation/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/os/exceptions.h"

namespace vesora {
namespace {

constexpr long kUnixEpochSerial = 25569;  // 1 January 1970
constexpr double kMillisecondsPerDay = 86400000.0;

// Days from 1 January 1970, negative before it. Years are counted from March, which puts the leap
// day at the end of the year and lets one formula serve every month.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Splits off whole 400-year cycles of 146097 days. Division truncates towards zero, so the
    // -399 is needed to round down for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before the month: 31 for
    // April, 306 for January.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil, going from cycle to year of the cycle, day of the March-based
// year, then month and day.
void CivilFromDays(long z, int& year, int& month, int& day) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next civil year.
    year = static_cast<int>(y + (month <= 2));
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Leaves out untouched when it returns false, so callers must test the result or set a value
// beforehand.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    out = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochSerial);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime out;
    if (!TryEncodeDate(year, month, day, out)) throw Exception("Date incorrecte");
    return out;
}

// Truncates towards zero, which suits values before day 0: -1.25 is day -1 at 06:00, the fraction
// counting forwards whatever the sign, as DecodeTime reads it.
int DatePart(TDateTime value) { return static_cast<int>(std::trunc(value)); }

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    CivilFromDays(DatePart(value) - kUnixEpochSerial, year, month, day);
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        return false;
    out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
    return true;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
    double ms = std::round(std::fabs(value - std::trunc(value)) * kMillisecondsPerDay);
    // Rounding can reach a full day just before midnight; holding it at 23:59:59.999 keeps the
    // hour from becoming 24.
    if (ms >= kMillisecondsPerDay) ms = kMillisecondsPerDay - 1;
    long total = static_cast<long>(ms);
    millisecond = static_cast<int>(total % 1000);
    total /= 1000;
    second = static_cast<int>(total % 60);
    total /= 60;
    minute = static_cast<int>(total % 60);
    hour = static_cast<int>(total / 60);
}

int DayOfWeek(TDateTime value) {
    // Day 0 (30 December 1899) was a Saturday.
    const int r = ((DatePart(value) % 7) + 7) % 7;
    // The remainder was first made non-negative, as % keeps the sign of a negative day. Day 0
    // gives (0 + 6) % 7 + 1 = 7 for Saturday, day 1 gives 1 for Sunday.
    return (r + 6) % 7 + 1;
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const long millis = static_cast<long>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    TDateTime time = 0;
    // tm_sec may be 60 in a leap second, which TryEncodeTime refuses; without the cap the time
    // would stay 0, that is midnight.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(millis), time);
    return date + time;
}

}  // namespace vesora
