// The recurrence handler: the one place where a periodic alarm or task's
// rule text becomes occurrences. Editors, planners, the next-activation
// computation, the start-up reviews and the data upgrade all go through it,
// so every part of the program reads a series alike.
//
// A series is expanded from StartTime S and EndTime E, its first occurrence:
// - (S, E) is always the first occurrence, whatever the rule; every other
//   occurrence lasts E - S as well.
// - Daily and longer steps keep S's time of day; hourly steps move it.
// - Monthly and yearly steps count whole months or years from the anchor
//   (S unless given) and land on the anchor's day, or on the month's last
//   day where that day does not exist: 31 January gives 29 February 2012,
//   then 31 March; 29 February gives 28 February in common years. A yearly
//   rule with BYMONTH skips a listed month that lacks the day.
// - Weekly rules take every I-th week from S's week, weeks running Sunday to
//   Saturday; daily rules with weekdays take every listed weekday and ignore
//   the interval; a yearly rule with weekdays and no months stays in the
//   anchor's month; BYMONTH is taken in the written order, so a month listed
//   after a later one gives nothing that year.
// - A count wins over an until. With a count, GenerationLimit also stops the
//   series after the first occurrence later than it; without count or until,
//   the series ends on GenerationLimit's day, or 100 years after S. UNTIL is
//   inclusive by day.
// - Nothing starts or ends after 31 December 9999.
// - Exceptions are applied last, so a removed occurrence still counts.
//
// Times are naive local date-times, handled as whole milliseconds.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/recurrence/recurrence_rule.h"

namespace vesora {

namespace recurrence {
class TRecurrenceExpansion;
}

class TRecurrencyHandler {
public:
    TRecurrencyHandler();
    ~TRecurrencyHandler();
    TRecurrencyHandler(const TRecurrencyHandler&) = delete;
    TRecurrencyHandler& operator=(const TRecurrencyHandler&) = delete;

    // The rule text to work on.
    std::string Recurrency;
    // Start and end of the series' first occurrence.
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    // 0 for none. The end of a series with neither count nor until, and a
    // stop for a series with a count; a series with an until ignores it.
    TDateTime GenerationLimit = 0;
    // Where monthly and yearly steps count from; StartTime when absent.
    std::optional<TDateTime> Anchor;

    // Reads Recurrency into Rule(); never throws.
    void Parse();
    TRecurrenceRule& Rule() { return FRule; }
    const TRecurrenceRule& Rule() const { return FRule; }
    // The exception ranges, to which callers add before composing.
    std::vector<TRecurrenceException>& Exceptions() { return FRule.Exceptions; }
    // Rule() in the written form.
    std::string Compose() const { return ComposeRecurrenceRule(FRule); }

    // Parses Recurrency and starts handing out the occurrences from the
    // first. Raises EConvertError when StartTime, EndTime, GenerationLimit
    // or Anchor is not a date-time of the years 1 to 9999.
    void Generate();
    // The next occurrence in time order; true when one was given. At the
    // end, Start and End are left as they were.
    bool NextDate(TDateTime& Start, TDateTime& End);
    // From now on NextDate hands out the occurrences that start after
    // Moment (to the millisecond), as if every earlier one had been handed
    // out already: counts, limits and exceptions hold as in a walk from the
    // first occurrence, and none is walked. Follows Generate; raises
    // EConvertError when Moment is not a date-time of the years 1 to 9999.
    void SeekAfter(TDateTime Moment);

    // The planner bounds of the generated series: its first start, and the
    // end of its last occurrence (EndTime when no occurrence is left, or
    // before Generate). MaxTime is found without walking the series.
    TDateTime MinTime() const { return StartTime; }
    TDateTime MaxTime() const;

private:
    TRecurrenceRule FRule;
    std::unique_ptr<recurrence::TRecurrenceExpansion> FExpansion;
    // StartTime and EndTime as Generate found them: the first occurrence is
    // handed back exactly as given.
    TDateTime FStart = 0;
    TDateTime FEnd = 0;
    std::int64_t FStartMs = 0;
};

}  // namespace vesora
