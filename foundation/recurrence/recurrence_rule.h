// The recurrence rule of a periodic alarm or task, and its text. The text is
// kept in the records' memos and read by editors, planners, filters and
// exchanges, so its written form never changes:
//
//   RRULE:FREQ=<HOURLY|DAILY|WEEKLY|MONTHLY|YEARLY>[;COUNT=n][;UNTIL=t]
//       [;INTERVAL=n][;BYMONTH=m,...][;BYDAY=[n]XX,...][#EXDATES:t/t,...]
//
// one line, upper case, no spaces; COUNT only above 0, INTERVAL only above 1;
// weekday codes in the order MO TU WE TH FR SA SU; t is yyyymmddThhnnss in
// local time. A range whose two ends fall at 00:00:00 stands for whole days.
//
// The reader is tolerant and never throws: case and spaces do not matter, a
// value it cannot use is left out (an unreadable INTERVAL reads 1, a COUNT
// that is not positive means no count, an unreadable UNTIL no end, months
// outside 1-12, unknown weekday codes and broken exception pieces are
// dropped), and a text without FREQ is no series. BYHOUR is read but never
// written. Ordinals -1 to -5 (from imports) count from the month's end and
// are written back as they came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {

enum class TRecurrenceFrequency : std::uint8_t { rfNone, rfHourly, rfDaily, rfWeekly, rfMonthly, rfYearly };

// One BYDAY code: a weekday (1 Sunday .. 7 Saturday) and its ordinal within
// the month (0 every such weekday, 1..5 the n-th, -1..-5 the n-th from the end).
struct TRecurrenceWeekday {
    int Day = 1;
    int Ordinal = 0;
    bool operator==(const TRecurrenceWeekday&) const = default;
};

// An exception range; occurrences lying wholly inside it are left out.
struct TRecurrenceException {
    TDateTime Start = 0;
    TDateTime End = 0;
    bool operator==(const TRecurrenceException&) const = default;
};

struct TRecurrenceRule {
    TRecurrenceFrequency Frequency = TRecurrenceFrequency::rfNone;
    // Total number of occurrences, the first one included; 0 for none.
    int Count = 0;
    // The last day on which occurrences may fall.
    std::optional<TDateTime> Until;
    int Interval = 1;
    // BYMONTH, in the written order.
    std::vector<int> Months;
    // BYDAY as a set: in writing order (Monday first), then by ordinal, no
    // code twice.
    std::vector<TRecurrenceWeekday> Weekdays;
    // BYHOUR, in the written order.
    std::vector<int> Hours;
    std::vector<TRecurrenceException> Exceptions;

    bool IsSeries() const { return Frequency != TRecurrenceFrequency::rfNone; }
    bool operator==(const TRecurrenceRule&) const = default;
};

TRecurrenceRule ParseRecurrenceRule(std::string_view Text);
// The written form; empty for a rule that is no series. Times are written to
// the nearest second; one outside the years 1 to 9999 raises EConvertError.
std::string ComposeRecurrenceRule(const TRecurrenceRule& Rule);

// Adds a weekday to the rule's set, keeping its order; a code already there
// is not added twice.
void AddRecurrenceWeekday(TRecurrenceRule& Rule, TRecurrenceWeekday Weekday);

// The 15-character date-time read by position (year 1-4, month 5-6, day 7-8,
// "T", hour 10-11, minutes 12-13, seconds 14-15); characters after the 15th
// are not read. ParseRuleDateTime raises EConvertError "« %s » n'est pas une
// date et heure" where TryParseRuleDateTime answers false.
bool TryParseRuleDateTime(std::string_view Text, TDateTime& Value);
TDateTime ParseRuleDateTime(std::string_view Text);
// The 15-character form of a date-time of the years 1 to 9999, to the
// nearest second; raises EConvertError outside them.
std::string FormatRuleDateTime(TDateTime Value);

}  // namespace vesora
