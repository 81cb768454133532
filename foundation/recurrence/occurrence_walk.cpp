// The walk over a series' candidates.
#include "foundation/recurrence/occurrence_walk.h"

#include <limits>

namespace vesora::recurrence {

// Filters in place: kept never passes the reading position, so no unread candidate is overwritten.
// With After 4, the candidates 5, 3, 7, 7 become 5, 7.
void KeepAscending(std::vector<TMs>& Candidates, TMs After) {
    std::size_t kept = 0;
    for (TMs c : Candidates) {
        if (c > After) {
            Candidates[kept++] = c;
            After = c;
        }
    }
    Candidates.resize(kept);
}

TOccurrenceWalk::TOccurrenceWalk(const TRecurrencePattern& Pattern, const TWalkLimits& Limits)
    : FPattern(Pattern),
      FLimits(Limits),
      FFirstPeriod(Pattern.PeriodAt(Limits.Start)),
      FPeriod(FFirstPeriod - 1),
      FLast(Limits.Start),
      FPrevious(Limits.Start) {
    // The start is already counted, so a count of 1 ends the walk before any candidate is taken.
    FEnded = FLimits.Count > 0 && FProduced >= FLimits.Count;
}

void TOccurrenceWalk::ResumeAt(std::int64_t Period, std::int64_t Produced) {
    FPeriod = Period - 1;
    FCandidates.clear();
    FNext = 0;
    FProduced = Produced;
    // Every candidate of a later period lies after everything before it.
    FLast = FPrevious = std::numeric_limits<TMs>::min();
    FEmptyPeriods = 0;
    FEnded = FLimits.Count > 0 && FProduced >= FLimits.Count;
}

bool TOccurrenceWalk::LoadNextPeriod() {
    for (;;) {
        ++FPeriod;
        if (!FPattern.Candidates(FPeriod, FCandidates)) return false;
        FNext = 0;
        if (!FCandidates.empty()) {
            FEmptyPeriods = 0;
            return true;
        }
        // The start's period is not counted as empty, since the cycle is measured over the periods
        // after it.
        if (FPeriod > FFirstPeriod && ++FEmptyPeriods >= FPattern.CyclePeriods()) return false;
    }
}

bool TOccurrenceWalk::Next(TMs& Start) {
    const TMs last = LastMs();
    while (!FEnded) {
        if (FNext == FCandidates.size() && !LoadNextPeriod()) break;
        const TMs c = FCandidates[FNext++];
        if (c > last || c + FLimits.Duration > last) break;
        if (FLimits.Count > 0) {
            if (c <= FLast) continue;
            FLast = c;
            ++FProduced;
            // The occurrence that reaches the count or passes the limit is still handed out; the
            // flag stops the next call.
            if (FProduced >= FLimits.Count || (FLimits.Limit && c > *FLimits.Limit)) FEnded = true;
            Start = c;
            return true;
        } else {
            // The test looks at the candidate before this one. With an end time of 12:00 and
            // candidates at 9:00 and 15:00 that day, 15:00 is still returned, and the next call
            // stops.
            if (FPrevious >= FLimits.EndTime) break;
            FPrevious = c;
            if (DayOf(c) <= DayOf(FLimits.EndTime) && c > FLast) {
                FLast = c;
                Start = c;
                return true;
            }
        }
    }
    FEnded = true;
    return false;
}

}  // namespace vesora::recurrence
