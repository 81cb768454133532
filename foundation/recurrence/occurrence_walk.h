// The occurrences of a series after its first one, one at a time and before
// exceptions, with the series' stop rules:
//
// - A candidate becomes an occurrence only when it is later than the last
//   occurrence so far.
// - With a count N, candidates are taken until N occurrences exist, the first
//   one included; with a limit L as well, the walk also stops after the first
//   candidate later than L, which still counts.
// - Without a count, candidates are taken while the previous one (the start,
//   at first) is earlier than the end time T; a candidate is an occurrence
//   only when its day is not after T's day.
// - Nothing starts or ends after 31 December 9999, and a rule whose periods
//   stay empty for a whole cycle can never match again.
//
// The walk holds one period's candidates at a time, so a series of any
// length costs the same memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/recurrence/recurrence_pattern.h"

namespace vesora::recurrence {

struct TWalkLimits {
    TMs Start = 0;
    TMs Duration = 0;
    // Above 0: the count, the first occurrence included.
    std::int64_t Count = 0;
    // With a count only.
    std::optional<TMs> Limit;
    // Without a count only.
    TMs EndTime = 0;
};

class TOccurrenceWalk {
public:
    // Borrows Pattern, which must outlive the walk.
    TOccurrenceWalk(const TRecurrencePattern& Pattern, const TWalkLimits& Limits);

    // Starts over at Period, a period after the first one, as if Produced
    // occurrences had been counted before it and no stop had been reached.
    void ResumeAt(std::int64_t Period, std::int64_t Produced);
    // The next occurrence's start; false once the series has ended.
    bool Next(TMs& Start);

    // The period of the start, and the period whose candidates are being
    // taken.
    std::int64_t FirstPeriod() const { return FFirstPeriod; }
    std::int64_t Period() const { return FPeriod; }

private:
    bool LoadNextPeriod();

    const TRecurrencePattern& FPattern;
    TWalkLimits FLimits;
    std::int64_t FFirstPeriod;
    std::int64_t FPeriod;
    std::vector<TMs> FCandidates;
    std::size_t FNext = 0;
    std::int64_t FProduced = 1;
    TMs FLast;
    TMs FPrevious;
    std::int64_t FEmptyPeriods = 0;
    bool FEnded = false;
};

// The candidates of one period after the first that become occurrences:
// each one later than every one before it in the period.
void KeepAscending(std::vector<TMs>& Candidates, TMs After);

}  // namespace vesora::recurrence
