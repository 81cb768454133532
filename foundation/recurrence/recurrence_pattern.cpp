// The periods of a rule and their candidates.
#include "foundation/recurrence/recurrence_pattern.h"

#include <algorithm>
#include <numeric>

namespace vesora::recurrence {
namespace {

// Days count from 30 December 1899, as the whole part of a TDateTime.
std::int64_t DayNumber(int Year, int Month, int Day) {
    TDateTime date = 0;
    TryEncodeDate(Year, Month, Day, date);
    return static_cast<std::int64_t>(date);
}

void DecodeDay(std::int64_t Day, int& Year, int& Month, int& DayOfMonth) {
    DecodeDate(static_cast<TDateTime>(Day), Year, Month, DayOfMonth);
}

// 1 for Sunday .. 7 for Saturday; day 0 was a Saturday.
int WeekdayOf(std::int64_t Day) {
    // Days before the base date are negative and so is their remainder, hence the correction. Day
    // 0 gives 6 + 1 = 7, Saturday; day -7 gives -1, then 6, and again 7.
    std::int64_t r = (Day + 6) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r) + 1;
}

constexpr int FirstYear = 1;
constexpr int LastYear = 9999;

}  // namespace

TMs FirstMs() {
    static const TMs first = DayNumber(FirstYear, 1, 1) * MsPerDay;
    return first;
}

TMs LastMs() {
    // The last millisecond of the final day: the following midnight less one.
    static const TMs last = (DayNumber(LastYear, 12, 31) + 1) * MsPerDay - 1;
    return last;
}

// Goes through a time stamp because a negative TDateTime still counts its fraction forward from
// midnight: -1.25 is 06:00 on day -1, which gives -86400000 + 21600000 = -64800000 ms. Values
// outside the calendar raise EConvertError.
TMs ToMs(TDateTime Value) {
    TTimeStamp stamp = DateTimeToTimeStamp(Value);
    TMs ms = (static_cast<TMs>(stamp.Date) - DateDelta) * MsPerDay + stamp.Time;
    if (ms < FirstMs() || ms > LastMs()) throw EConvertError("Date et heure incorrectes");
    return ms;
}

// The reverse of ToMs, but without its range check.
TDateTime FromMs(TMs Value) {
    std::int64_t day = DayOf(Value);
    TTimeStamp stamp;
    stamp.Time = static_cast<std::int32_t>(Value - day * MsPerDay);
    stamp.Date = static_cast<std::int32_t>(day + DateDelta);
    return TimeStampToDateTime(stamp);
}

TMs AddMonths(TMs Value, std::int64_t Months) {
    std::int64_t day = DayOf(Value);
    int year, month, dayOfMonth;
    DecodeDay(day, year, month, dayOfMonth);
    // Months are counted from zero in one running number, so a carry into another year needs no
    // special case: November 2023 plus 3 is 24276 + 10 + 3 = 24289, which is year 2024, remainder
    // 1, February.
    std::int64_t target = static_cast<std::int64_t>(year) * 12 + (month - 1) + Months;
    std::int64_t targetYear = FloorDiv(target, 12);
    if (targetYear > LastYear) return LastMs();
    if (targetYear < FirstYear) return FirstMs();
    int y = static_cast<int>(targetYear), m = static_cast<int>(target - targetYear * 12) + 1;
    // A day the target month lacks becomes its last day, so 31 January plus one month falls on 28
    // or 29 February; the time of day is kept.
    return DayNumber(y, m, std::min(dayOfMonth, DaysInAMonth(y, m))) * MsPerDay + (Value - day * MsPerDay);
}

// Turns the rule into a period length or month step, a base and lookup tables, which PeriodAt and
// Candidates then share. An interval below 1 becomes 1, because it is used as a divisor.
TRecurrencePattern::TRecurrencePattern(const TRecurrenceRule& Rule, TMs Start, TMs Anchor)
    : FMonths(Rule.Months), FWeekdays(Rule.Weekdays), FStart(Start), FInterval(Rule.Interval < 1 ? 1 : Rule.Interval) {
    for (const TRecurrenceWeekday& w : FWeekdays)
        if (w.Day >= 1 && w.Day <= 7) FDayListed[w.Day] = true;
    const TMs timeOfDay = Start - DayOf(Start) * MsPerDay;
    const std::int64_t startDay = DayOf(Start);

    switch (Rule.Frequency) {
        case TRecurrenceFrequency::rfHourly:
            FKind = TKind::Hourly;
            // The base is the start itself, so period 0 is the start and each candidate keeps its
            // minutes and seconds.
            FBase = Start;
            FLength = FInterval * MsPerHour;
            for (int h : Rule.Hours) {
                if (h >= 0 && h < 24) FHourListed[h] = FHourFilter = true;
            }
            // The number of periods after which the same hours of the day return: an interval of 6
            // gives 24 / 6 = 4, an interval of 5 gives 24. The walk relies on it to give up on
            // hours that are never reached.
            if (FHourFilter) FCycle = 24 / std::gcd<std::int64_t>(24, FInterval);
            break;
        case TRecurrenceFrequency::rfDaily:
            FBase = startDay * MsPerDay;
            if (FWeekdays.empty()) {
                FKind = TKind::Daily;
                FLength = FInterval * MsPerDay;
            } else {
                // Every listed weekday: the interval has no part.
                FKind = TKind::DailyByDay;
                FLength = MsPerDay;
                FCycle = 7;
            }
            break;
        case TRecurrenceFrequency::rfWeekly:
            FKind = TKind::Weekly;
            // Weeks begin on Sunday: a start on Wednesday, weekday 4, moves the base back 3 days.
            FBase = (startDay - (WeekdayOf(startDay) - 1)) * MsPerDay;
            FLength = 7 * FInterval * MsPerDay;
            break;
        default: {
            int year, month, day;
            // Month and day come from the anchor, while the time of day comes from the start; the
            // two dates may differ.
            DecodeDay(DayOf(Anchor), year, month, day);
            FAnchorMonth = static_cast<std::int64_t>(year) * 12 + (month - 1);
            FAnchorDay = day;
            if (Rule.Frequency == TRecurrenceFrequency::rfMonthly) {
                FKind = TKind::Monthly;
                // The Gregorian calendar repeats after 400 years, that is 4800 months, weekdays
                // included. An interval of 3 months therefore repeats after 1600 periods.
                FCycle = 4800 / std::gcd<std::int64_t>(4800, FInterval);
            } else {
                FKind = TKind::Yearly;
                FCycle = 400 / std::gcd<std::int64_t>(400, FInterval);
            }
            break;
        }
    }

    // For an hourly rule the hours only filter; for the others they multiply each day's
    // candidates. A start at 9:30 with hours 8 and 14 gives 8:30 and 14:30, in the order listed.
    if (FKind != TKind::Hourly && !Rule.Hours.empty()) {
        for (int h : Rule.Hours)
            if (h >= 0 && h < 24) FTimesOfDay.push_back(h * MsPerHour + timeOfDay % MsPerHour);
    }
    // There is at least one time per day, even when no listed hour was within 0 to 23.
    if (FTimesOfDay.empty()) FTimesOfDay.push_back(timeOfDay);
}

// Rounds down, so a time before the base gets a negative period instead of sharing period 0. With
// an anchor in November 2023 and an interval of 3 months, January 2024 is in period 0 and October
// 2023 in period -1.
std::int64_t TRecurrencePattern::PeriodAt(TMs Time) const {
    Time = std::clamp(Time, FirstMs(), LastMs());
    if (FKind == TKind::Monthly || FKind == TKind::Yearly) {
        int year, month, day;
        DecodeDay(DayOf(Time), year, month, day);
        if (FKind == TKind::Monthly)
            return FloorDiv(static_cast<std::int64_t>(year) * 12 + (month - 1) - FAnchorMonth, FInterval);
        return FloorDiv(year - FloorDiv(FAnchorMonth, 12), FInterval);
    }
    return FloorDiv(Time - FBase, FLength);
}

void TRecurrencePattern::AddDay(std::int64_t Day, std::vector<TMs>& Out) const {
    for (TMs time : FTimesOfDay) Out.push_back(Day * MsPerDay + time);
}

// The days of the month that a BYDAY code names, in date order.
void TRecurrencePattern::AddMatchingDays(int Year, int Month, std::vector<TMs>& Out) const {
    const std::int64_t first = DayNumber(Year, Month, 1);
    const int days = DaysInAMonth(Year, Month);
    const int firstWeekday = WeekdayOf(first);
    for (int d = 1; d <= days; ++d) {
        const int weekday = (firstWeekday - 1 + d - 1) % 7 + 1;
        if (!FDayListed[weekday]) continue;
        // The position among the month's equal weekdays, from the start and, as a negative number,
        // from the end. In a month of 31 days, day 22 is 4 and -2, and day 29 is 5 and -1.
        const int fromStart = (d - 1) / 7 + 1;
        const int fromEnd = -((days - d) / 7 + 1);
        for (const TRecurrenceWeekday& w : FWeekdays) {
            if (w.Day == weekday && (w.Ordinal == 0 || w.Ordinal == fromStart || w.Ordinal == fromEnd)) {
                AddDay(first + d - 1, Out);
                // One match is enough: a day named by two codes, such as a fourth and a last
                // Friday, is added once.
                break;
            }
        }
    }
}

// False means that the period lies past the end of the calendar and ends a walk; true with an
// empty Out means only that this period has nothing. The order follows the rule's lists, so
// callers must drop candidates that do not ascend.
bool TRecurrencePattern::Candidates(std::int64_t Period, std::vector<TMs>& Out) const {
    Out.clear();
    switch (FKind) {
        case TKind::Hourly: {
            const TMs time = FBase + Period * FLength;
            if (time > LastMs()) return false;
            if (FHourFilter && !FHourListed[(time - DayOf(time) * MsPerDay) / MsPerHour]) return true;
            Out.push_back(time);
            return true;
        }
        case TKind::Daily:
        case TKind::DailyByDay: {
            const TMs begin = FBase + Period * FLength;
            if (begin > LastMs()) return false;
            const std::int64_t day = DayOf(begin);
            if (FKind == TKind::Daily || FDayListed[WeekdayOf(day)]) AddDay(day, Out);
            return true;
        }
        case TKind::Weekly: {
            const TMs begin = FBase + Period * FLength;
            if (begin > LastMs()) return false;
            const std::int64_t sunday = DayOf(begin);
            if (FWeekdays.empty()) {
                // Without listed weekdays the start's own weekday is used.
                AddDay(sunday + WeekdayOf(DayOf(FStart)) - 1, Out);
            } else {
                for (int weekday = 1; weekday <= 7; ++weekday)
                    if (FDayListed[weekday]) AddDay(sunday + weekday - 1, Out);
            }
            return true;
        }
        case TKind::Monthly:
        case TKind::Yearly: {
            std::int64_t month = FAnchorMonth;
            if (FKind == TKind::Monthly)
                month += Period * FInterval;
            else
                month += Period * FInterval * 12;
            const std::int64_t year = FloorDiv(month, 12);
            if (year > LastYear) return false;
            // A period before the calendar is empty rather than final, since later ones can still
            // hold dates.
            if (year < FirstYear) return true;
            const int y = static_cast<int>(year);
            const int m = static_cast<int>(month - year * 12) + 1;
            if (FKind == TKind::Yearly && !FMonths.empty()) {
                for (int listed : FMonths) {
                    if (!FWeekdays.empty())
                        AddMatchingDays(y, listed, Out);
                    else if (FAnchorDay <= DaysInAMonth(y, listed))
                        AddDay(DayNumber(y, listed, FAnchorDay), Out);
                }
            } else if (!FWeekdays.empty()) {
                // A yearly rule with weekdays but no months looks only at the anchor's month, not
                // at the whole year.
                AddMatchingDays(y, m, Out);
            } else {
                AddDay(DayNumber(y, m, std::min(FAnchorDay, DaysInAMonth(y, m))), Out);
            }
            return true;
        }
    }
    return false;
}

}  // namespace vesora::recurrence
