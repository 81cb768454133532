// One expansion of a series: its first occurrence, then the walk's, with the
// exception ranges applied last. An occurrence is left out when it lies
// wholly inside a range, within a margin of a millionth of a day (86.4 ms) at
// both ends; a range whose two ends fall at 00:00:00 covers whole days and
// leaves out every occurrence that starts and ends on its days.
//
// LastStart finds the last occurrence that survives the exceptions without
// walking the series: it walks at most a few periods from where the series
// stops (found from the period arithmetic and, for a count, from the
// occurrences of one calendar cycle), then steps back over the ranges that
// cover the end.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "modules/calendar/recurrence/occurrence_walk.h"

namespace vesora::recurrence {

class TRecurrenceExpansion {
public:
    // Raises EConvertError when Start, End, Limit, Anchor, the rule's until
    // or an exception is not a date-time of the years 1 to 9999.
    TRecurrenceExpansion(const TRecurrenceRule& Rule, TDateTime Start, TDateTime End,
                         std::optional<TDateTime> Limit, std::optional<TDateTime> Anchor);

    // The next occurrence that no exception removes; false at the end.
    bool Next(TMs& Start, TMs& End);
    // The start of the last occurrence that no exception removes; none when
    // every occurrence is removed.
    std::optional<TMs> LastStart() const;
    TMs Duration() const { return FLimits.Duration; }

private:
    struct TRange {
        TMs From;
        TMs To;
        bool WholeDay;
    };

    // The range that removes the occurrence starting at Start, or null.
    const TRange* ExcludedBy(TMs Start) const;
    // The earliest start that Range can remove.
    static TMs EarliestCovered(const TRange& Range);
    std::optional<TMs> LastStartFromPeriod(std::int64_t Period, std::int64_t Produced) const;
    std::optional<TMs> LastStartBefore(std::int64_t Period) const;
    // The occurrences in the start's period after the start.
    std::int64_t CountFirstPeriod() const;

    TWalkLimits FLimits;
    std::vector<TRange> FRanges;
    std::unique_ptr<TRecurrencePattern> FPattern;
    std::unique_ptr<TOccurrenceWalk> FWalk;
    bool FFirstDone = false;
};

}  // namespace vesora::recurrence
