// Exceptions, and the last occurrence of a series found without walking it.
#include "foundation/recurrence/recurrence_expansion.h"

#include <algorithm>
#include <limits>

namespace vesora::recurrence {
namespace {

// How many periods LastStart walks from the start before it looks for the
// end by arithmetic: enough for the short series that are the rule.
constexpr std::int64_t DirectPeriods = 64;

// A series with at most this many occurrences is walked from its start
// rather than counted over a calendar cycle.
constexpr std::int64_t DirectCount = 512;

// A millionth of a day is 86.4 ms: Start - From >= -86.4 ms, in tenths.
constexpr TMs MarginTenths = 864;

// 100 years: the end of a series with neither count nor until nor limit.
constexpr std::int64_t OpenEndMonths = 1200;

}  // namespace

TRecurrenceExpansion::TRecurrenceExpansion(const TRecurrenceRule& Rule, TDateTime Start, TDateTime End,
                                           std::optional<TDateTime> Limit, std::optional<TDateTime> Anchor) {
    FLimits.Start = ToMs(Start);
    FLimits.Duration = ToMs(End) - FLimits.Start;
    const TMs anchor = Anchor ? ToMs(*Anchor) : FLimits.Start;
    for (const TRecurrenceException& e : Rule.Exceptions) {
        const TMs from = ToMs(e.Start), to = ToMs(e.End);
        FRanges.push_back({from, to, from == DayOf(from) * MsPerDay && to == DayOf(to) * MsPerDay});
    }
    if (!Rule.IsSeries()) return;

    if (Rule.Count > 0) {
        FLimits.Count = Rule.Count;
        if (Limit) FLimits.Limit = ToMs(*Limit);
    } else if (Rule.Until) {
        FLimits.EndTime = ToMs(*Rule.Until);
    } else if (Limit) {
        FLimits.EndTime = ToMs(*Limit);
    } else {
        FLimits.EndTime = AddMonths(FLimits.Start, OpenEndMonths);
    }
    FPattern = std::make_unique<TRecurrencePattern>(Rule, FLimits.Start, anchor);
    FWalk = std::make_unique<TOccurrenceWalk>(*FPattern, FLimits);
}

const TRecurrenceExpansion::TRange* TRecurrenceExpansion::ExcludedBy(TMs Start) const {
    const TMs end = Start + FLimits.Duration;
    for (const TRange& r : FRanges) {
        if (r.WholeDay) {
            if (DayOf(Start) >= DayOf(r.From) && DayOf(end) <= DayOf(r.To)) return &r;
        } else if ((Start - r.From) * 10 >= -MarginTenths && (end - r.To) * 10 <= MarginTenths) {
            return &r;
        }
    }
    return nullptr;
}

TMs TRecurrenceExpansion::EarliestCovered(const TRange& Range) {
    return Range.WholeDay ? Range.From : Range.From - MarginTenths / 10;
}

bool TRecurrenceExpansion::Next(TMs& Start, TMs& End) {
    TMs c;
    if (!FFirstDone) {
        FFirstDone = true;
        c = FLimits.Start;
        if (!ExcludedBy(c)) {
            Start = c;
            End = c + FLimits.Duration;
            return true;
        }
    }
    while (FWalk && FWalk->Next(c)) {
        if (FSkipThrough && c <= *FSkipThrough) continue;
        if (const TRange* range = ExcludedBy(c)) {
            // Every start before the escape lies inside the range: a range
            // several periods long is crossed at once.
            const TMs escape = EscapeFrom(*range);
            if (CanResume()) {
                const std::int64_t period = ResumablePeriod(FPattern->PeriodAt(escape));
                if (period > FWalk->Period() + 1) {
                    ResumeWalk(period);
                    FSkipThrough = std::max(FSkipThrough.value_or(escape - 1), escape - 1);
                }
            }
            continue;
        }
        Start = c;
        End = c + FLimits.Duration;
        return true;
    }
    return false;
}

TMs TRecurrenceExpansion::EscapeFrom(const TRange& Range) const {
    // A whole-day range lets go of an occurrence that ends after its last
    // day; another one of an occurrence ending past its end and the margin.
    if (Range.WholeDay) return (DayOf(Range.To) + 1) * MsPerDay - FLimits.Duration;
    return Range.To - FLimits.Duration + MarginTenths / 10 + 1;
}

void TRecurrenceExpansion::SeekAfter(TMs Moment) {
    FSkipThrough = Moment;
    FFirstDone = FLimits.Start <= Moment;
    if (!FPattern) return;
    const std::int64_t first = FPattern->PeriodAt(FLimits.Start);
    ResumeWalk(FLimits.Start <= Moment && CanResume() ? ResumablePeriod(FPattern->PeriodAt(Moment)) : first);
}

bool TRecurrenceExpansion::CanResume() const { return FLimits.Count == 0 || FLimits.Count > DirectCount; }

std::int64_t TRecurrenceExpansion::ResumablePeriod(std::int64_t Period) const {
    // The stop of a series with a limit or an end time depends on the
    // candidate before; none of the periods before the limit's reaches it.
    if (FLimits.Count > 0) {
        if (FLimits.Limit) Period = std::min(Period, FPattern->PeriodAt(*FLimits.Limit));
    } else {
        Period = std::min(Period, FPattern->PeriodAt(FLimits.EndTime));
    }
    return Period;
}

void TRecurrenceExpansion::ResumeWalk(std::int64_t Period) {
    FWalk = std::make_unique<TOccurrenceWalk>(*FPattern, FLimits);
    if (Period > FWalk->FirstPeriod()) FWalk->ResumeAt(Period, FLimits.Count > 0 ? ProducedBefore(Period) : 0);
}

const TRecurrenceExpansion::TCycleCounts& TRecurrenceExpansion::CycleCounts() const {
    if (FCycleCounts) return *FCycleCounts;
    auto counts = std::make_unique<TCycleCounts>();
    const std::int64_t first = FPattern->PeriodAt(FLimits.Start);
    const std::int64_t cycle = FPattern->CyclePeriods();
    counts->InFirst = CountFirstPeriod();
    counts->Counted.assign(static_cast<std::size_t>(cycle) + 1, 0);
    std::vector<TMs> candidates;
    bool inCalendar = true;
    for (std::int64_t i = 0; i < cycle; ++i) {
        if (inCalendar) inCalendar = FPattern->Candidates(first + 1 + i, candidates);
        if (!inCalendar) candidates.clear();
        KeepAscending(candidates, std::numeric_limits<TMs>::min());
        counts->Counted[static_cast<std::size_t>(i) + 1] =
            counts->Counted[static_cast<std::size_t>(i)] + static_cast<std::int64_t>(candidates.size());
    }
    counts->PerCycle = counts->Counted.back();
    FCycleCounts = std::move(counts);
    return *FCycleCounts;
}

std::int64_t TRecurrenceExpansion::ProducedBefore(std::int64_t Period) const {
    const TCycleCounts& counts = CycleCounts();
    const std::int64_t passed = Period - FPattern->PeriodAt(FLimits.Start) - 1;
    const std::int64_t cycle = FPattern->CyclePeriods();
    return 1 + counts.InFirst + passed / cycle * counts.PerCycle + counts.Counted[static_cast<std::size_t>(passed % cycle)];
}

std::int64_t TRecurrenceExpansion::CountFirstPeriod() const {
    std::vector<TMs> candidates;
    FPattern->Candidates(FPattern->PeriodAt(FLimits.Start), candidates);
    KeepAscending(candidates, FLimits.Start);
    return static_cast<std::int64_t>(candidates.size());
}

std::optional<TMs> TRecurrenceExpansion::LastStart() const {
    std::optional<TMs> last;
    if (!ExcludedBy(FLimits.Start)) last = FLimits.Start;
    if (!FPattern) return last;

    TOccurrenceWalk walk(*FPattern, FLimits);
    const std::int64_t first = walk.FirstPeriod();
    TMs c;
    while (walk.Period() < first + DirectPeriods) {
        if (!walk.Next(c)) return last;
        if (!ExcludedBy(c)) last = c;
    }

    // The earliest period in which the series can stop.
    std::int64_t stop = FPattern->PeriodAt(LastMs() - std::max<TMs>(FLimits.Duration, 0));
    const std::int64_t cycle = FPattern->CyclePeriods();
    if (FLimits.Count > 0) {
        if (FLimits.Limit) stop = std::min(stop, FPattern->PeriodAt(*FLimits.Limit));
        const TCycleCounts& counts = CycleCounts();
        const std::int64_t remaining = FLimits.Count - 1 - counts.InFirst;
        if (remaining <= 0) {
            stop = std::min(stop, first);
        } else if (counts.PerCycle > 0) {
            const std::int64_t cycles = (remaining - 1) / counts.PerCycle;
            const std::int64_t rest = remaining - cycles * counts.PerCycle;
            std::int64_t within = 0;
            while (counts.Counted[static_cast<std::size_t>(within) + 1] < rest) ++within;
            stop = std::min(stop, first + 1 + cycles * cycle + within);
        }
    } else {
        stop = std::min(stop, FPattern->PeriodAt(FLimits.EndTime));
    }

    if (stop <= walk.Period() + 1) {
        while (walk.Next(c))
            if (!ExcludedBy(c)) last = c;
        return last;
    }
    const std::int64_t produced = FLimits.Count > 0 ? ProducedBefore(stop) : 0;
    return LastStartFromPeriod(stop, produced);
}

std::optional<TMs> TRecurrenceExpansion::LastStartFromPeriod(std::int64_t Period, std::int64_t Produced) const {
    TOccurrenceWalk walk(*FPattern, FLimits);
    walk.ResumeAt(Period, Produced);
    std::optional<TMs> last;
    TMs c;
    while (walk.Next(c))
        if (!ExcludedBy(c)) last = c;
    return last ? last : LastStartBefore(Period);
}

// Every occurrence before Period stands (no stop comes before it); the last
// one that no exception removes. A period whose occurrences a range removes
// sends the search to the period where that range begins: everything between
// lies inside the range as well, since all occurrences last the same.
std::optional<TMs> TRecurrenceExpansion::LastStartBefore(std::int64_t Period) const {
    const std::int64_t first = FPattern->PeriodAt(FLimits.Start);
    std::vector<TMs> candidates;
    std::int64_t p = Period - 1, empty = 0;
    while (p > first) {
        FPattern->Candidates(p, candidates);
        KeepAscending(candidates, std::numeric_limits<TMs>::min());
        if (candidates.empty()) {
            if (++empty >= FPattern->CyclePeriods()) break;
            --p;
            continue;
        }
        empty = 0;
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
            if (!ExcludedBy(*it)) return *it;
        const TRange* range = ExcludedBy(candidates.front());
        p = std::min(p - 1, FPattern->PeriodAt(std::max(EarliestCovered(*range), FirstMs())));
    }
    FPattern->Candidates(first, candidates);
    KeepAscending(candidates, FLimits.Start);
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (!ExcludedBy(*it)) return *it;
    if (!ExcludedBy(FLimits.Start)) return FLimits.Start;
    return std::nullopt;
}

}  // namespace vesora::recurrence
