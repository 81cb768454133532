// What a planner pays for periodic records: 1,000 mixed rules (hourly to
// yearly, with weekdays, months, counts, untils and exceptions, started in
// the year before) expanded over a month and over a year, and the MaxTime
// of 10,000 open-ended rules; and the first occurrence after a moment of
// 1,000 series started ten years before it, sought and walked to. Time per
// batch; heap_KB is the most memory a handler held at once, measured with
// mallinfo2.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/recurrence/recurrency_handler.h"

namespace vesora {
namespace {

struct TBenchSeries {
    std::string Rule;
    TDateTime Start;
};

std::vector<TBenchSeries> MixedRules(int Count, bool OpenEnded) {
    static const char* const Rules[] = {
        "RRULE:FREQ=HOURLY;INTERVAL=4",
        "RRULE:FREQ=DAILY",
        "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
        "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH",
        "RRULE:FREQ=MONTHLY",
        "RRULE:FREQ=MONTHLY;BYDAY=-1FR",
        "RRULE:FREQ=MONTHLY;BYDAY=2MO,4MO",
        "RRULE:FREQ=YEARLY",
        "RRULE:FREQ=YEARLY;BYMONTH=3,6,9,12",
        "RRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=2SU",
    };
    static const char* const Ends[] = {"", ";COUNT=500", ";UNTIL=20301231T000000"};
    std::mt19937 random(2024);
    std::vector<TBenchSeries> all;
    for (int i = 0; i < Count; ++i) {
        std::string rule = Rules[random() % std::size(Rules)];
        if (!OpenEnded) rule += Ends[random() % std::size(Ends)];
        if (random() % 4 == 0) rule += "#EXDATES:20240315T000000/20240316T000000,20240704T080000/20240704T090000";
        all.push_back({rule, EncodeDate(2023, 3, 1) + random() % 365 + (random() % 96) / 96.0});
    }
    return all;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// An hour-long first occurrence at the series' start.
void Begin(TRecurrencyHandler& Handler, const TBenchSeries& Series, TDateTime Limit) {
    Handler.Recurrency = Series.Rule;
    Handler.StartTime = Series.Start;
    Handler.EndTime = Series.Start + 1.0 / 24;
    Handler.GenerationLimit = Limit;
    Handler.Generate();
}

void Expand(benchmark::State& state, TDateTime From, TDateTime To) {
    const std::vector<TBenchSeries> rules = MixedRules(1000, false);
    std::size_t occurrences = 0, peak = 0;
    for (auto _ : state) {
        occurrences = 0;
        for (const TBenchSeries& s : rules) {
            const std::size_t before = HeapInUse();
            TRecurrencyHandler handler;
            Begin(handler, s, To);
            TDateTime start, end;
            while (handler.NextDate(start, end) && start < To)
                if (end > From) ++occurrences;
            peak = std::max(peak, HeapInUse() - before);
        }
        benchmark::DoNotOptimize(occurrences);
    }
    state.counters["occurrences"] = static_cast<double>(occurrences);
    state.counters["heap_KB"] = static_cast<double>(peak) / 1024;
}

void BM_ExpandOneMonth(benchmark::State& state) {
    Expand(state, EncodeDate(2024, 3, 1), EncodeDate(2024, 4, 1));
}
BENCHMARK(BM_ExpandOneMonth)->Unit(benchmark::kMillisecond);

void BM_ExpandOneYear(benchmark::State& state) {
    Expand(state, EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1));
}
BENCHMARK(BM_ExpandOneYear)->Unit(benchmark::kMillisecond);

void BM_MaxTimeOfOpenRules(benchmark::State& state) {
    const std::vector<TBenchSeries> rules = MixedRules(10000, true);
    std::size_t peak = 0;
    for (auto _ : state) {
        for (const TBenchSeries& s : rules) {
            const std::size_t before = HeapInUse();
            TRecurrencyHandler handler;
            Begin(handler, s, 0);
            benchmark::DoNotOptimize(handler.MaxTime());
            peak = std::max(peak, HeapInUse() - before);
        }
    }
    state.counters["heap_KB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(BM_MaxTimeOfOpenRules)->Unit(benchmark::kMillisecond);

// What the next activation and a planner's first item pay for a series
// started long ago: Arg 1 seeks, Arg 0 walks from the first occurrence.
void BM_FirstAfterTenYears(benchmark::State& state) {
    std::vector<TBenchSeries> rules = MixedRules(1000, false);
    for (TBenchSeries& s : rules) s.Start -= 3650;
    const TDateTime moment = EncodeDate(2024, 3, 15) + 0.5;
    const bool seek = state.range(0) == 1;
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const TBenchSeries& s : rules) {
            TRecurrencyHandler handler;
            Begin(handler, s, moment + 3650);
            TDateTime start = 0, end = 0;
            if (seek) {
                handler.SeekAfter(moment);
                if (handler.NextDate(start, end)) ++found;
            } else {
                while (handler.NextDate(start, end))
                    if (start > moment) {
                        ++found;
                        break;
                    }
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FirstAfterTenYears)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
