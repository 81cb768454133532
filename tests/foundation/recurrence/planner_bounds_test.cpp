// MinTime and MaxTime, the planner bounds of a series. MaxTime is found
// without walking the series, so it is checked against the end of the last
// occurrence that NextDate hands out, on random series whose last
// occurrences are removed by exceptions of every shape; and series far too
// long to walk (open hourly rules, counts of 2,147,483,647) give their known
// ends.
#include <gtest/gtest.h>

#include <random>

#include "foundation/recurrence/recurrence_rule.h"
#include "recurrence_test_support.h"

namespace vesora {
namespace {

using testing::At;
using testing::Prepare;
using testing::Text;
using testing::TSeriesInput;

// TDateTime counts days, so an hour is 1/24 of one. The fraction is inexact in binary, so computed
// ends are compared as Text, not as doubles.
constexpr double Hour = 1.0 / 24;

struct TOccurrence {
    TDateTime Start;
    TDateTime End;
};

// Asks NextDate until it answers false, so it suits only series that end soon: an open hourly rule
// would give some 876,000 occurrences over its hundred years.
std::vector<TOccurrence> Walk(const TSeriesInput& Input) {
    TRecurrencyHandler handler;
    Prepare(handler, Input);
    std::vector<TOccurrence> all;
    TOccurrence o;
    while (handler.NextDate(o.Start, o.End)) all.push_back(o);
    return all;
}

// Checks on the way that MinTime stays the given start, even where exceptions remove the first
// occurrence.
std::string MaxTimeOf(const TSeriesInput& Input) {
    TRecurrencyHandler handler;
    Prepare(handler, Input);
    EXPECT_EQ(handler.MinTime(), Input.Start);
    return Text(handler.MaxTime());
}

// The start counts as the first occurrence even where the rule would not pick it. For
// COUNT=1000;BYDAY=-1FR that is Thursday 1 March 2012; the other 999 are last Fridays from March
// 2012 on, and 998 months later is May 2095, whose last Friday is the 27th. Where a count runs
// past the year 9999, the last occurrence is the latest whose end still fits: one-hour ones stop
// at 22:00 to 23:00, since the next would end in the year 10000.
TEST(PlannerBounds, SeriesTooLongToWalk) {
    const TDateTime s = At(2012, 3, 5, 8), e = s + Hour;
    const TDateTime march = At(2012, 3, 1, 8);
    struct TCase {
        TSeriesInput Input;
        const char* MaxTime;
    } cases[] = {
        {{"RRULE:FREQ=HOURLY", s, e}, "2112-03-05 09:00"},
        {{"RRULE:FREQ=HOURLY;COUNT=2147483647", s, e}, "9999-12-31 23:00"},
        {{"RRULE:FREQ=HOURLY;COUNT=2147483647", s, s + 2 + Hour / 2}, "9999-12-31 23:30"},
        {{"RRULE:FREQ=MINUTELY;COUNT=2147483647", s, e}, "2012-03-05 09:00"},
        {{"RRULE:FREQ=DAILY;COUNT=2147483647;BYDAY=MO,TU,WE,TH,FR", s, e}, "9999-12-31 09:00"},
        {{"RRULE:FREQ=MONTHLY;COUNT=2147483647;BYDAY=5FR", march, march + Hour}, "9999-12-31 09:00"},
        {{"RRULE:FREQ=MONTHLY;COUNT=1000;BYDAY=-1FR", march, march + Hour}, "2095-05-27 09:00"},
        {{"RRULE:FREQ=WEEKLY;INTERVAL=3;COUNT=5000;BYDAY=TU,SA", At(2012, 3, 7, 8), At(2012, 3, 7, 9)},
         "2155-11-15 09:00"},
        {{"RRULE:FREQ=YEARLY;COUNT=2147483647;BYMONTH=2", At(2012, 2, 29, 8), At(2012, 2, 29, 9)},
         "9996-02-29 09:00"},
        {{"RRULE:FREQ=YEARLY;COUNT=2147483647;BYMONTH=2", At(2012, 1, 30, 8), At(2012, 1, 30, 9)},
         "2012-01-30 09:00"},
        {{"RRULE:FREQ=HOURLY;INTERVAL=5;COUNT=2147483647;BYHOUR=3", s, e}, "9999-12-29 04:00"},
        {{"RRULE:FREQ=HOURLY;COUNT=2147483647#EXDATES:99990101T000000/99991231T235959", s, e},
         "9999-01-01 00:00"},
        {{"RRULE:FREQ=DAILY;COUNT=2147483647;BYDAY=SA,SU#EXDATES:20000101T000000/99991231T000000", s, e},
         "2012-03-05 09:00"},
        {{"RRULE:FREQ=DAILY#EXDATES:20120301T000000/21121231T000000", s, e}, "2012-03-05 09:00"},
        {{"RRULE:FREQ=DAILY;UNTIL=99991231T000000#EXDATES:20200101T000000/99991231T000000", s, e},
         "2019-12-31 09:00"},
    };
    for (const TCase& c : cases) EXPECT_EQ(MaxTimeOf(c.Input), c.MaxTime) << c.Input.Rule;
}

TEST(PlannerBounds, BeforeGenerateOrWithoutOccurrences) {
    TRecurrencyHandler handler;
    handler.StartTime = At(2012, 3, 5, 8);
    handler.EndTime = At(2012, 3, 5, 9);
    // Without Generate there is no series yet, and MaxTime answers EndTime.
    EXPECT_EQ(handler.MaxTime(), handler.EndTime);
    EXPECT_EQ(MaxTimeOf({"", At(2012, 3, 5, 8), At(2012, 3, 5, 9)}), "2012-03-05 09:00");
    // A range that ends at midnight takes in the whole of that day, so 08:00 on 6 March goes too.
    // With nothing left, the answer is again the end of the given first occurrence.
    EXPECT_EQ(MaxTimeOf({"RRULE:FREQ=DAILY;COUNT=2#EXDATES:20120305T000000/20120306T000000", At(2012, 3, 5, 8),
                         At(2012, 3, 5, 9)}),
              "2012-03-05 09:00");
}

// A random series of any kind the reader knows, mostly short enough to walk
// yet longer than MaxTime's first look.
TSeriesInput RandomSeries(std::mt19937& random) {
    // Both ends are included. Adding or removing a pick shifts every later series of the same
    // seed.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    static const char* const Frequencies[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    static const char* const Days[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const int kind = pick(0, 4);
    TSeriesInput input;
    // One series in ten starts close to the end of the calendar, so that it meets the year 9999.
    const int year = pick(0, 9) == 0 ? pick(9900, 9998) : pick(1990, 2030);
    const int month = pick(1, 12);
    input.Start = At(year, month, pick(1, DaysInAMonth(year, month)), pick(0, 23), pick(0, 3) * 15);
    // Lengths run from zero to four hours, and for one series in six up to 160 hours, so that
    // occurrences overlap the ones after them.
    input.End = input.Start + pick(0, 4) * Hour * (pick(0, 5) == 0 ? 40 : 1);
    std::string rule = std::string("RRULE:FREQ=") + Frequencies[kind];
    // Indexed by kind; hourly series take Hour instead of the zero.
    const int unitDays[] = {0, 1, 7, 31, 366};
    if (pick(0, 2) == 0) {
        rule += ";COUNT=" + std::to_string(pick(1, 400));
        if (pick(0, 2) == 0) input.Limit = input.Start + pick(0, 200) * (kind == 0 ? Hour : unitDays[kind]);
    } else if (pick(0, 1) == 0) {
        const double span = pick(0, 300) * (kind == 0 ? Hour : unitDays[kind]);
        // Left out where it would pass the last day, as in a yearly series from 9950 with 100
        // steps, because FormatRuleDateTime throws for a year it cannot write.
        if (input.Start + span < EncodeDate(9999, 12, 31)) rule += ";UNTIL=" + FormatRuleDateTime(input.Start + span);
    } else if (kind >= 2 || pick(0, 1) == 0) {
        input.Limit = input.Start + pick(1, 300) * (kind == 0 ? Hour : unitDays[kind]);
    } else if (kind >= 3) {
        input.Limit = 0;  // one hundred years
    } else {
        input.Limit = input.Start + 30;
    }
    // Zero means no limit of the series' own.
    if (input.Limit >= EncodeDate(9999, 12, 31)) input.Limit = 0;
    if (pick(0, 1)) rule += ";INTERVAL=" + std::to_string(pick(0, 5) == 0 ? pick(2, 500) : pick(1, 4));
    if (kind == 4 && pick(0, 1)) {
        rule += ";BYMONTH=";
        for (int i = pick(1, 4); i > 0; --i) rule += std::to_string(pick(1, 12)) + (i > 1 ? "," : "");
    }
    if (kind >= 1 && pick(0, 1)) {
        rule += ";BYDAY=";
        for (int i = pick(1, 4); i > 0; --i) {
            // Only monthly and yearly rules get ordinals; 0 stands for a weekday without a number.
            const int ordinal = kind >= 3 && pick(0, 1) ? pick(-5, 5) : 0;
            rule += (ordinal ? std::to_string(ordinal) : "") + Days[pick(0, 6)] + (i > 1 ? "," : "");
        }
    }
    if (pick(0, 5) == 0) {
        rule += ";BYHOUR=";
        for (int i = pick(1, 3); i > 0; --i) rule += std::to_string(pick(0, 23)) + (i > 1 ? "," : "");
    }
    if (kind >= 3 && pick(0, 3) == 0) input.Anchor = input.Start - pick(0, 800);
    input.Rule = rule;
    return input;
}

// Exceptions over the last Covered occurrences, in one of four shapes.
std::string ExceptionsOverTheEnd(const std::vector<TOccurrence>& All, std::size_t Covered, int Shape) {
    std::string ranges;
    if (Covered == 0) return ranges;
    // The first range opens the section and later ones follow a comma, so the result can be
    // appended straight to a rule without exceptions.
    auto add = [&](TDateTime from, TDateTime to) {
        ranges += (ranges.empty() ? "#EXDATES:" : ",") + FormatRuleDateTime(from) + "/" + FormatRuleDateTime(to);
    };
    // Covered must not exceed the size, or the unsigned difference wraps; the caller caps it.
    const std::size_t first = All.size() - Covered;
    switch (Shape) {
        case 0:  // one range over them all
            add(All[first].Start, All.back().End);
            break;
        case 1:  // the whole days they fall on
            // Both ends are midnights, so earlier occurrences of the first day, such as hourly
            // ones, can be removed as well.
            for (std::size_t i = first; i < All.size(); ++i)
                add(std::floor(All[i].Start), std::floor(All[i].End));
            break;
        case 2:  // each one exactly, latest first
            // The test comes before the decrement, so the loop also ends properly when first is 0.
            for (std::size_t i = All.size(); i-- > first;) add(All[i].Start, All[i].End);
            break;
        default:  // every other one, so that some survive between them
            // An odd Covered removes the last occurrence and an even one leaves it: of four, the
            // first and third go.
            for (std::size_t i = first; i < All.size(); i += 2) add(All[i].Start, All[i].End);
            break;
    }
    return ranges;
}

TEST(PlannerBounds, MaxTimeEqualsTheLastOccurrenceWalked) {
    std::mt19937 random(1899);
    int longSeries = 0;
    for (int i = 0; i < 1500; ++i) {
        TSeriesInput input = RandomSeries(random);
        SCOPED_TRACE(input.Rule + " from " + Text(input.Start) + " to " + Text(input.End));
        // The series is walked without exceptions first, because the ranges are built from its
        // real occurrences.
        const std::vector<TOccurrence> plain = Walk(input);
        ASSERT_FALSE(plain.empty());
        if (plain.size() > 70) ++longSeries;
        const std::size_t covered = std::uniform_int_distribution<std::size_t>(0, std::min<std::size_t>(plain.size(), 40))(random);
        input.Rule += ExceptionsOverTheEnd(plain, covered, static_cast<int>(random() % 4));

        const std::vector<TOccurrence> left = Walk(input);
        TRecurrencyHandler handler;
        Prepare(handler, input);
        // All occurrences have the same length, so the last one handed out also ends last.
        const TDateTime walked = left.empty() ? input.End : left.back().End;
        ASSERT_EQ(Text(handler.MaxTime()), Text(walked))
            << input.Rule << " from " << Text(input.Start) << " to " << Text(input.End) << " limit "
            << (input.Limit ? Text(input.Limit) : "none") << " anchor "
            << (input.Anchor ? Text(*input.Anchor) : "none") << ", " << left.size() << " occurrences";
    }
    // Most series must reach past the first periods MaxTime walks.
    EXPECT_GT(longSeries, 500);
}

}  // namespace
}  // namespace vesora
