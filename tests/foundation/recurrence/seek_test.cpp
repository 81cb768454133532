// The seek against the walk: for thousands of seeded random series of every
// kind the reader takes (intervals, weekdays with ordinals from either end,
// months in any order, hours, month ends and 29 February, short and long
// counts, untils, limits, exact, whole-day and long exception ranges), the
// occurrences handed out after SeekAfter(moment) are those a walk from the
// first occurrence hands out after that moment. A mismatch names the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "foundation/recurrence/recurrence_rule.h"
#include "recurrence_test_support.h"

namespace vesora {
namespace {

using testing::At;
using testing::Text;

constexpr double Minute = 1.0 / 1440;

class TAnySeries {
public:
    explicit TAnySeries(unsigned Seed) : FRandom(Seed) {}

    testing::TSeriesInput Make();
    // How far after the start the moments reach.
    double Span = 0;

private:
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(FRandom); }
    std::string Weekdays(bool Ordinals);
    std::string Exceptions(const testing::TSeriesInput& Input);

    std::mt19937 FRandom;
};

std::string TAnySeries::Weekdays(bool Ordinals) {
    static const char* const Codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    std::string list;
    for (int i = Pick(1, 4); i > 0; --i) {
        const int ordinal = Ordinals && Pick(0, 1) ? Pick(1, 5) * (Pick(0, 2) == 0 ? -1 : 1) : 0;
        list += (list.empty() ? "" : ",") + (ordinal ? std::to_string(ordinal) : "") + Codes[Pick(0, 6)];
    }
    return list;
}

testing::TSeriesInput TAnySeries::Make() {
    static const char* const Frequencies[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    // Periods a walk covers comfortably, in days.
    static const double Spans[] = {40, 1500, 4000, 12000, 40000};
    const int unit = Pick(0, 4);
    std::string rule = std::string("RRULE:FREQ=") + Frequencies[unit];
    const int interval = unit == 0 ? Pick(1, 30) : Pick(1, 4);
    if (interval > 1 || Pick(0, 5) == 0) rule += ";INTERVAL=" + std::to_string(interval);
    if (unit == 4 && Pick(0, 1)) {
        std::string months;
        for (int i = Pick(1, 4); i > 0; --i) months += (months.empty() ? "" : ",") + std::to_string(Pick(1, 12));
        rule += ";BYMONTH=" + months;
    }
    if (unit >= 1 && Pick(0, 2) == 0) rule += ";BYDAY=" + Weekdays(unit >= 3);
    if (Pick(0, 9) == 0) rule += ";BYHOUR=" + std::to_string(Pick(0, 23)) + "," + std::to_string(Pick(0, 23));

    testing::TSeriesInput input;
    const int year = Pick(1990, 2030), month = Pick(1, 12);
    // Month ends and 29 February often.
    const int day = Pick(0, 2) == 0 ? DaysInAMonth(year, month) - Pick(0, 2) : Pick(1, DaysInAMonth(year, month));
    input.Start = At(year, month, day, Pick(0, 23), Pick(0, 59), Pick(0, 59));
    input.End = input.Start + Pick(0, 3) * Pick(0, 24 * 60) * Minute;
    Span = Spans[unit] * (unit == 0 ? interval : 1) / 4 * Pick(1, 4);

    auto later = [&] { return ParseRuleDateTime(FormatRuleDateTime(input.Start + Pick(0, 1000) / 1000.0 * Span)); };
    // Roughly the occurrences in the span, so that long counts often end
    // inside it.
    static const double UnitDays[] = {1.0 / 24, 1, 7, 30.4, 365.2};
    const int inSpan = static_cast<int>(Span / (UnitDays[unit] * (unit == 0 ? interval : 1)));
    switch (Pick(0, 5)) {
        case 0: rule += ";COUNT=" + std::to_string(Pick(1, 40)); break;
        case 1: rule += ";COUNT=" + std::to_string(Pick(513, std::max(600, inSpan * 3 / 2))); break;
        case 2:
            rule += ";COUNT=" + std::to_string(Pick(1, 3000));
            input.Limit = later();
            break;
        case 3: rule += ";UNTIL=" + FormatRuleDateTime(later()); break;
        case 4: input.Limit = later(); break;
        default: input.Limit = input.Start + Span; break;
    }
    input.Rule = rule;
    const std::string ranges = Exceptions(input);
    if (!ranges.empty()) input.Rule += "#EXDATES:" + ranges;
    return input;
}

// Ranges over the series' own occurrences (exactly, their whole day, a second
// too short) and long ranges of hours to years anywhere in the span.
std::string TAnySeries::Exceptions(const testing::TSeriesInput& Input) {
    std::vector<std::pair<TDateTime, TDateTime>> some;
    TRecurrencyHandler handler;
    testing::Prepare(handler, Input);
    TDateTime start, end;
    while (some.size() < 500 && handler.NextDate(start, end)) some.emplace_back(start, end);
    std::string ranges;
    auto add = [&](TDateTime from, TDateTime to) {
        ranges += (ranges.empty() ? "" : ",") + FormatRuleDateTime(from) + "/" + FormatRuleDateTime(to);
    };
    for (int i = Pick(0, 4); i > 0; --i) {
        const auto& o = some[static_cast<std::size_t>(Pick(0, static_cast<int>(some.size()) - 1))];
        switch (Pick(0, 4)) {
            case 0: add(o.first, o.second); break;
            case 1: add(std::floor(o.first), std::floor(o.first) + Pick(0, 2)); break;
            case 2: add(o.first + 1.0 / 86400, o.second); break;
            case 3: {
                const TDateTime from = o.first - Pick(0, 10) * Minute;
                add(from, from + Pick(1, 1000) / 1000.0 * Span / Pick(1, 20));
                break;
            }
            default: {
                const TDateTime from = std::floor(Input.Start + Pick(0, 1000) / 1000.0 * Span);
                add(from, from + Pick(0, 400));
                break;
            }
        }
    }
    return ranges;
}

// The starts a walk from the first occurrence hands out up to the first one
// after Until (that one included), and whether the walk ended before it.
std::vector<TDateTime> Walk(const testing::TSeriesInput& Input, TDateTime Until, bool& Ended) {
    TRecurrencyHandler handler;
    testing::Prepare(handler, Input);
    std::vector<TDateTime> starts;
    TDateTime start = 0, end = 0;
    Ended = true;
    while (handler.NextDate(start, end)) {
        starts.push_back(start);
        if (start > Until) {
            Ended = false;
            break;
        }
    }
    return starts;
}

TEST(Seek, GivesWhatTheWalkGivesAfterAnyMoment) {
    const TDateTime millisecond = 1.0 / 86400000;
    int compared = 0, jumped = 0;
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        TAnySeries maker(seed);
        const testing::TSeriesInput input = maker.Make();
        bool ended = false;
        const std::vector<TDateTime> walked = Walk(input, input.Start + maker.Span + 2, ended);

        std::mt19937 random(seed);
        std::vector<TDateTime> moments{input.Start - 1, input.Start, input.Start - millisecond};
        for (int i = 0; i < 8; ++i)
            moments.push_back(input.Start - 1 + std::uniform_real_distribution<double>(0, maker.Span + 1)(random));
        // Just before the last occurrences of a series that ends.
        if (ended) {
            for (std::size_t back = 1; back <= std::min<std::size_t>(3, walked.size()); ++back)
                moments.push_back(walked[walked.size() - back] - millisecond);
        }
        // On an occurrence and just before one: the seek is strictly after.
        for (int i = 0; i < 3 && !walked.empty(); ++i) {
            const TDateTime o = walked[std::uniform_int_distribution<std::size_t>(0, walked.size() - 1)(random)];
            moments.push_back(o);
            moments.push_back(o - millisecond);
        }

        for (TDateTime moment : moments) {
            moment = TimeStampToDateTime(DateTimeToTimeStamp(moment));  // whole milliseconds, as the seek reads them
            auto first = std::upper_bound(walked.begin(), walked.end(), moment);
            TRecurrencyHandler handler;
            testing::Prepare(handler, input);
            handler.SeekAfter(moment);
            // The next three occurrences, as far as the walk reached.
            for (int k = 0; k < 3; ++k, ++first) {
                TDateTime start = 0, end = 0;
                const bool given = handler.NextDate(start, end);
                if (first == walked.end()) {
                    if (ended) {
                        EXPECT_FALSE(given) << "seed " << seed << " " << input.Rule << " after " << Text(moment);
                    }
                    break;
                }
                ASSERT_TRUE(given) << "seed " << seed << " " << input.Rule << " from " << Text(input.Start)
                                   << " after " << Text(moment) << ": expected " << Text(*first);
                ASSERT_EQ(Text(start), Text(*first)) << "seed " << seed << " " << input.Rule << " from "
                                                     << Text(input.Start) << " after " << Text(moment);
                ASSERT_NEAR(end - start, input.End - input.Start, 1e-7);
                ++compared;
                if (first != walked.begin() && *first - *(first - 1) > 30) ++jumped;
            }
        }
    }
    // The cases reach the arithmetic: long counts and long ranges.
    EXPECT_GT(compared, 25000);
    EXPECT_GT(jumped, 50);
}

// The cases a reader checks by hand: a count counted from the first
// occurrence, a month end kept, an exception never handed out, the end.
TEST(Seek, HandTable) {
    struct TCase {
        const char* Rule;
        TDateTime Start;
        TDateTime After;
        const char* Expected;  // the next starts, or "" at the end
    } const cases[] = {
        {"RRULE:FREQ=DAILY;COUNT=3", At(2024, 3, 5, 8), At(2024, 3, 6, 9), "2024-03-07 08:00"},
        {"RRULE:FREQ=DAILY;COUNT=3", At(2024, 3, 5, 8), At(2024, 3, 7, 8), ""},
        {"RRULE:FREQ=MONTHLY", At(2024, 1, 31, 9), At(2024, 2, 29, 9), "2024-03-31 09:00, 2024-04-30 09:00"},
        {"RRULE:FREQ=YEARLY", At(2024, 2, 29, 7), At(2026, 1, 1), "2026-02-28 07:00, 2027-02-28 07:00, 2028-02-29 07:00"},
        {"RRULE:FREQ=HOURLY;COUNT=100000", At(2014, 1, 1), At(2024, 1, 1, 0, 30), "2024-01-01 01:00"},
        {"RRULE:FREQ=HOURLY;COUNT=1000", At(2014, 1, 1), At(2014, 2, 11, 14), "2014-02-11 15:00"},
        {"RRULE:FREQ=HOURLY;COUNT=1000", At(2014, 1, 1), At(2014, 2, 11, 15), ""},
        {"RRULE:FREQ=HOURLY#EXDATES:20140101T000000/20150101T000000", At(2013, 12, 31, 22), At(2013, 12, 31, 22),
         "2013-12-31 23:00, 2015-01-01 23:00"},
        {"RRULE:FREQ=HOURLY#EXDATES:20140101T000000/20150101T005959", At(2013, 12, 31, 22), At(2013, 12, 31, 22),
         "2013-12-31 23:00, 2015-01-01 00:00"},
        {"RRULE:FREQ=DAILY;UNTIL=20120307T000000", At(2012, 3, 5, 8), At(2012, 3, 6, 8), "2012-03-07 08:00"},
        // The first hour on the until's day at or after its time is the last.
        {"RRULE:FREQ=HOURLY;UNTIL=20120307T000000", At(2012, 3, 5, 8), At(2012, 3, 6, 23, 30), "2012-03-07 00:00"},
        {"RRULE:FREQ=HOURLY;UNTIL=20120307T000000", At(2012, 3, 5, 8), At(2012, 3, 7, 0, 30), ""},
        {"RRULE:FREQ=HOURLY;BYHOUR=0,5;UNTIL=20120307T000000", At(2012, 3, 5), At(2012, 3, 7, 1, 30), ""},
        {"RRULE:FREQ=WEEKLY;BYDAY=MO,TH#EXDATES:20240314T000000/20240314T000000", At(2024, 3, 11, 10),
         At(2024, 3, 12), "2024-03-18 10:00, 2024-03-21 10:00"},
        {"", At(2024, 3, 5, 8), At(2024, 3, 1), "2024-03-05 08:00"},
        {"", At(2024, 3, 5, 8), At(2024, 3, 5, 8), ""},
    };
    for (const TCase& c : cases) {
        TRecurrencyHandler handler;
        testing::Prepare(handler, {.Rule = c.Rule, .Start = c.Start, .End = c.Start + 1.0 / 24});
        handler.SeekAfter(c.After);
        std::string got;
        TDateTime start, end;
        for (int k = 0; k < 3 && handler.NextDate(start, end); ++k) got += (got.empty() ? "" : ", ") + Text(start);
        const std::string expected = c.Expected;
        EXPECT_EQ(got.substr(0, expected.empty() ? got.size() : expected.size()), expected)
            << c.Rule << " after " << Text(c.After);
        if (expected.empty()) {
            EXPECT_EQ(got, "") << c.Rule;
        }
    }
}

}  // namespace
}  // namespace vesora
