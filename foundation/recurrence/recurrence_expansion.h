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
// cover the end. SeekAfter finds the first one after a moment the same way:
// the walk resumes at the moment's period with the occurrences counted
// before it, and jumps over a long range in one step. A removed occurrence
// still counts, so the arithmetic counts before exceptions.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "foundation/recurrence/occurrence_walk.h"

namespace vesora::recurrence {

class TRecurrenceExpansion {
public:
    // Raises EConvertError when Start, End, Limit, Anchor, the rule's until
    // or an exception is not a date-time of the years 1 to 9999.
    TRecurrenceExpansion(const TRecurrenceRule& Rule, TDateTime Start, TDateTime End,
                         std::optional<TDateTime> Limit, std::optional<TDateTime> Anchor);

    // The next occurrence that no exception removes; false at the end.
    bool Next(TMs& Start, TMs& End);
    // From now on Next gives the occurrences that start after Moment, in
    // order, as if every earlier one had been handed out.
    void SeekAfter(TMs Moment);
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

    // Occurrences per period over one calendar cycle, counted before
    // exceptions: made once, on first use, for series with a count.
    struct TCycleCounts {
        std::int64_t InFirst = 0;
        std::int64_t PerCycle = 0;
        // Occurrences in the periods first + 1 .. first + i.
        std::vector<std::int64_t> Counted;
    };
    const TCycleCounts& CycleCounts() const;
    // The occurrences of the periods before Period (after the first), the
    // first occurrence included.
    std::int64_t ProducedBefore(std::int64_t Period) const;
    // The period at which a walk can start with what the series' stops need
    // to know of the periods before it, no later than Period: the limit's
    // or end time's period at the latest.
    std::int64_t ResumablePeriod(std::int64_t Period) const;
    // A fresh walk, started at Period when it lies after the first period.
    void ResumeWalk(std::int64_t Period);
    // Whether a walk may start past the first period: always without a
    // count, and with a count too long to walk from the start.
    bool CanResume() const;
    // The earliest start after Start that Range does not remove; the
    // occurrences starting between them all lie inside it.
    TMs EscapeFrom(const TRange& Range) const;

    TWalkLimits FLimits;
    std::vector<TRange> FRanges;
    std::unique_ptr<TRecurrencePattern> FPattern;
    std::unique_ptr<TOccurrenceWalk> FWalk;
    bool FFirstDone = false;
    // Next skips occurrences starting at or before this.
    std::optional<TMs> FSkipThrough;
    mutable std::unique_ptr<TCycleCounts> FCycleCounts;
};

}  // namespace vesora::recurrence
