// Where a rule's candidates fall, period by period. Times are whole
// milliseconds counted from 30 December 1899 00:00 (naive local time), so no
// step ever sums day fractions.
//
// A rule's candidates come in periods numbered from its grid: one step of
// I hours or I days, a day (daily with weekdays), every I-th week from the
// start's week (Sunday to Saturday), every I-th month or year from the
// anchor's. A period's candidates lie within its own stretch of time (the
// step, the day, the week, the month, the year), in the order the rule gives
// them: dates ascending, except that a yearly rule takes its months in the
// listed order, and BYHOUR its hours in the listed order. Every candidate of
// a period therefore lies after every candidate of the periods before it.
//
// The Gregorian calendar repeats every 400 years (146,097 days, whole weeks),
// so after CyclePeriods() periods a period holds the same candidates as the
// one that many periods before, shifted by the same number of days.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/recurrence/recurrence_rule.h"

namespace vesora::recurrence {

using TMs = std::int64_t;

constexpr TMs MsPerHour = 3600000;
constexpr TMs MsPerDay = 86400000;

// 1 January of year 1 at 00:00 and 31 December 9999 at 23:59:59.999.
TMs FirstMs();
TMs LastMs();

// Raises EConvertError for a value that is not finite or lies outside the
// years 1 to 9999; rounds to the nearest millisecond.
TMs ToMs(TDateTime Value);
TDateTime FromMs(TMs Value);

inline std::int64_t FloorDiv(std::int64_t A, std::int64_t B) {
    std::int64_t q = A / B;
    return (A % B != 0 && ((A < 0) != (B < 0))) ? q - 1 : q;
}
inline std::int64_t DayOf(TMs Value) { return FloorDiv(Value, MsPerDay); }

// The same day and time Months months later (or earlier), on the month's
// last day where the day does not exist; LastMs() past the calendar's end.
TMs AddMonths(TMs Value, std::int64_t Months);

class TRecurrencePattern {
public:
    // Rule must be a series. Start is the series' first start; Anchor is
    // where the month and year grid of monthly and yearly rules counts from
    // (its date; the time of day is always Start's).
    TRecurrencePattern(const TRecurrenceRule& Rule, TMs Start, TMs Anchor);

    // The period whose span holds Time.
    std::int64_t PeriodAt(TMs Time) const;
    // Out := the candidates of period Period (possibly none). False when the
    // period begins after 31 December 9999; Out is then empty.
    bool Candidates(std::int64_t Period, std::vector<TMs>& Out) const;
    // After this many periods the candidates repeat.
    std::int64_t CyclePeriods() const { return FCycle; }

private:
    enum class TKind { Hourly, Daily, DailyByDay, Weekly, Monthly, Yearly };

    void AddDay(std::int64_t Day, std::vector<TMs>& Out) const;
    void AddMatchingDays(int Year, int Month, std::vector<TMs>& Out) const;

    TKind FKind;
    std::vector<int> FMonths;
    std::vector<TRecurrenceWeekday> FWeekdays;
    // Whether each weekday (1 Sunday .. 7 Saturday) is listed, whatever its
    // ordinal.
    bool FDayListed[8] = {};
    TMs FStart;
    std::int64_t FInterval;
    // Hourly, daily and weekly: the first period's start and the length of
    // a period.
    TMs FBase = 0;
    TMs FLength = 0;
    // Monthly and yearly: the anchor's month number (year x 12 + month - 1)
    // and its day.
    std::int64_t FAnchorMonth = 0;
    int FAnchorDay = 1;
    // The times of day of a date's candidates, in order.
    std::vector<TMs> FTimesOfDay;
    // Hourly with BYHOUR: whether each hour of the day is listed.
    bool FHourFilter = false;
    bool FHourListed[24] = {};
    std::int64_t FCycle = 1;
};

}  // namespace vesora::recurrence
