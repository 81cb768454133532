// Expanding a series through the handler: the cases where the program's
// reading differs from the usual one by design (month ends, anchors, the
// first occurrence, weekly weeks, BYMONTH order, BYHOUR), the stop rules
// (count, until, limit, the calendar's end, rules that never match again),
// exceptions with their margin, and the NextDate contract.
#include <gtest/gtest.h>

#include <limits>

#include "recurrence_test_support.h"

namespace vesora {
namespace {

using testing::At;
using testing::StartList;
using testing::TSeriesInput;

// Times are counted in days, so an hour is a fraction of one.
constexpr double Hour = 1.0 / 24;

// Input is filled by position: rule, start, end, then an optional limit and anchor, where a limit
// of 0 means none. Expected lists only the starts of the occurrences, separated by a comma and a
// space, with milliseconds shown when there are some.
struct TSeriesCase {
    const char* Name;
    TSeriesInput Input;
    const char* Expected;
};

// The reference to an array of unknown bound takes a table of any length but loses that length,
// hence the separate Count.
void ExpectSeries(const TSeriesCase (&Cases)[], std::size_t Count) {
    // Expectations rather than assertions, so one wrong row does not hide the rows after it.
    for (std::size_t i = 0; i < Count; ++i)
        EXPECT_EQ(StartList(Cases[i].Input), Cases[i].Expected) << Cases[i].Name << ": " << Cases[i].Input.Rule;
}

// The start is handed out whatever the stop rule says: an until of 1 March still gives 5 March.
// Rules that can never match again must end the search instead of looping: 30 January with
// BYMONTH=2 finds no such day in any year, and 24-hour steps from 08:00 never reach hour 5.
TEST(Expansion, StopRules) {
    const TDateTime s = At(2012, 3, 5, 8), e = s + Hour;
    // With a count, the limit lets one later occurrence through: for noon on 6 March, the 7th is
    // the first one past it and closes the series at three of ten. An until is compared by day, so
    // midnight on the 7th admits 08:00 that day. Hourly steps differ: 14:00, 20:00, then 02:00 on
    // the 6th, the first at or after the until, is kept and is the last. In the final row each
    // occurrence lasts 25 hours, so a second one would end in year 10000 and is not given.
    const TSeriesCase cases[] = {
        {"count", {"RRULE:FREQ=DAILY;COUNT=3", s, e}, "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00"},
        {"limit stops a count after the first later occurrence",
         {"RRULE:FREQ=DAILY;COUNT=10", s, e, At(2012, 3, 6, 12)},
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00"},
        {"limit before the start", {"RRULE:FREQ=DAILY;COUNT=10", s, e, At(2012, 3, 1)},
         "2012-03-05 08:00, 2012-03-06 08:00"},
        {"until is inclusive by day", {"RRULE:FREQ=DAILY;UNTIL=20120307T000000", s, e},
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00"},
        {"count wins over until", {"RRULE:FREQ=DAILY;UNTIL=20120307T000000;COUNT=5", s, e},
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00, 2012-03-08 08:00, 2012-03-09 08:00"},
        {"until ignores the limit", {"RRULE:FREQ=DAILY;UNTIL=20120307T000000", s, e, At(2012, 3, 5, 12)},
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00"},
        {"limit ends an open series on its day", {"RRULE:FREQ=DAILY", s, e, At(2012, 3, 7)},
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00"},
        {"hourly steps stop at the first one from the until on",
         {"RRULE:FREQ=HOURLY;INTERVAL=6;UNTIL=20120306T000000", s, e},
         "2012-03-05 08:00, 2012-03-05 14:00, 2012-03-05 20:00, 2012-03-06 02:00"},
        {"until before the start", {"RRULE:FREQ=DAILY;UNTIL=20120301T000000", s, e}, "2012-03-05 08:00"},
        {"no rule", {"", s, e}, "2012-03-05 08:00"},
        {"no frequency", {"RRULE:COUNT=3", s, e}, "2012-03-05 08:00"},
        {"a count of one", {"RRULE:FREQ=DAILY;COUNT=1", s, e}, "2012-03-05 08:00"},
        {"never matches again", {"RRULE:FREQ=YEARLY;COUNT=5;BYMONTH=2", At(2012, 1, 30), At(2012, 1, 30, 1)},
         "2012-01-30 00:00"},
        {"never matches, open", {"RRULE:FREQ=YEARLY;BYMONTH=4,6,9,11", At(2012, 1, 31), At(2012, 1, 31, 1)},
         "2012-01-31 00:00"},
        {"hours never listed", {"RRULE:FREQ=HOURLY;INTERVAL=24;BYHOUR=5;COUNT=3", s, e}, "2012-03-05 08:00"},
        {"calendar's end", {"RRULE:FREQ=YEARLY", At(9997, 12, 31, 8), At(9997, 12, 31, 9)},
         "9997-12-31 08:00, 9998-12-31 08:00, 9999-12-31 08:00"},
        {"calendar's end, monthly count", {"RRULE:FREQ=MONTHLY;COUNT=100", At(9999, 10, 15), At(9999, 10, 15, 1)},
         "9999-10-15 00:00, 9999-11-15 00:00, 9999-12-15 00:00"},
        {"an end past the calendar", {"RRULE:FREQ=DAILY;COUNT=10", At(9999, 12, 30, 8), At(9999, 12, 31, 9)},
         "9999-12-30 08:00"},
    };
    ExpectSeries(cases, std::size(cases));
}

// Each date is worked out from the anchor's day, never from the previous, shortened date: 31
// January gives 29 February and then 31 March, not 29 March. In the same way 29 February falls on
// the 28th in common years and returns to the 29th in 2016. 2100 is not a leap year, 2400 is.
TEST(Expansion, MonthEndsAndLeapDaysCountFromTheAnchor) {
    // In the moved-start rows the fifth value is the anchor, after a limit of 0. A start on 29
    // February anchored on 31 January goes on to 31 March; without the anchor the day would be 29.
    // The BYMONTH row is the exception to shortening: 30 January skips February and goes straight
    // to 30 March.
    const TSeriesCase cases[] = {
        {"31 January monthly", {"RRULE:FREQ=MONTHLY;COUNT=5", At(2012, 1, 31, 10), At(2012, 1, 31, 11)},
         "2012-01-31 10:00, 2012-02-29 10:00, 2012-03-31 10:00, 2012-04-30 10:00, 2012-05-31 10:00"},
        {"31 December every two months",
         {"RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=5", At(2011, 12, 31), At(2011, 12, 31, 1)},
         "2011-12-31 00:00, 2012-02-29 00:00, 2012-04-30 00:00, 2012-06-30 00:00, 2012-08-31 00:00"},
        {"29 February yearly", {"RRULE:FREQ=YEARLY;COUNT=5", At(2012, 2, 29), At(2012, 2, 29, 1)},
         "2012-02-29 00:00, 2013-02-28 00:00, 2014-02-28 00:00, 2015-02-28 00:00, 2016-02-29 00:00"},
        {"29 February every two years",
         {"RRULE:FREQ=YEARLY;INTERVAL=2;COUNT=4", At(2012, 2, 29), At(2012, 2, 29, 1)},
         "2012-02-29 00:00, 2014-02-28 00:00, 2016-02-29 00:00, 2018-02-28 00:00"},
        {"29 February in 2100 and 2400", {"RRULE:FREQ=YEARLY;INTERVAL=100;COUNT=5", At(2000, 2, 29), At(2000, 2, 29, 1)},
         "2000-02-29 00:00, 2100-02-28 00:00, 2200-02-28 00:00, 2300-02-28 00:00, 2400-02-29 00:00"},
        {"moved start, monthly anchor",
         {"RRULE:FREQ=MONTHLY;COUNT=3", At(2012, 2, 29, 10), At(2012, 2, 29, 11), 0, At(2012, 1, 31)},
         "2012-02-29 10:00, 2012-03-31 10:00, 2012-04-30 10:00"},
        {"moved start, every two months",
         {"RRULE:FREQ=MONTHLY;INTERVAL=2;COUNT=3", At(2012, 3, 31, 10), At(2012, 3, 31, 11), 0, At(2012, 1, 31)},
         "2012-03-31 10:00, 2012-05-31 10:00, 2012-07-31 10:00"},
        {"moved start, yearly anchor",
         {"RRULE:FREQ=YEARLY;COUNT=4", At(2013, 2, 28), At(2013, 2, 28, 1), 0, At(2012, 2, 29)},
         "2013-02-28 00:00, 2014-02-28 00:00, 2015-02-28 00:00, 2016-02-29 00:00"},
        {"BYMONTH skips a month without the day",
         {"RRULE:FREQ=YEARLY;COUNT=4;BYMONTH=1,2,3", At(2012, 1, 30), At(2012, 1, 30, 1)},
         "2012-01-30 00:00, 2012-03-30 00:00, 2013-01-30 00:00, 2013-03-30 00:00"},
    };
    ExpectSeries(cases, std::size(cases));
}

TEST(Expansion, WeekdaysMonthsAndHours) {
    // Falls on none of the weekdays listed in the first two rows, so the start is expected as an
    // extra occurrence that still uses up one of the count.
    const TDateTime saturday = At(2012, 3, 10, 9);
    // Weeks run from Sunday: Wednesday 7 March belongs to the week of the 4th, which still gives
    // Thursday the 8th; the week of the 11th is skipped, and the week of the 18th gives Sunday,
    // Monday and Thursday. Lists are walked forwards only: for BYMONTH=6,3 March lies behind June,
    // so the next date is June of the following year, and BYHOUR=14,9 loses 9 o'clock likewise.
    // Five-hour steps meet 08:00 again after 24 steps, 120 hours, hence the jump from 5 to 10
    // March.
    const TSeriesCase cases[] = {
        {"start off the weekdays", {"RRULE:FREQ=WEEKLY;COUNT=4;BYDAY=MO,WE", saturday, saturday + Hour},
         "2012-03-10 09:00, 2012-03-12 09:00, 2012-03-14 09:00, 2012-03-19 09:00"},
        {"working days from a Saturday",
         {"RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR;COUNT=4", saturday, saturday + Hour},
         "2012-03-10 09:00, 2012-03-12 09:00, 2012-03-13 09:00, 2012-03-14 09:00"},
        {"every other week from the start's week, Sunday first",
         {"RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=5;BYDAY=MO,TH,SU", At(2012, 3, 7, 9), At(2012, 3, 7, 10)},
         "2012-03-07 09:00, 2012-03-08 09:00, 2012-03-18 09:00, 2012-03-19 09:00, 2012-03-22 09:00"},
        {"daily with weekdays ignores the interval",
         {"RRULE:FREQ=DAILY;BYDAY=MO,WE;INTERVAL=3;COUNT=4", At(2012, 3, 5), At(2012, 3, 5, 1)},
         "2012-03-05 00:00, 2012-03-07 00:00, 2012-03-12 00:00, 2012-03-14 00:00"},
        {"yearly with a weekday stays in the start's month",
         {"RRULE:FREQ=YEARLY;BYDAY=2MO;COUNT=3", At(2012, 3, 12), At(2012, 3, 12, 1)},
         "2012-03-12 00:00, 2013-03-11 00:00, 2014-03-10 00:00"},
        {"BYMONTH in list order", {"RRULE:FREQ=YEARLY;BYMONTH=6,3;COUNT=3", At(2012, 1, 1), At(2012, 1, 1, 1)},
         "2012-01-01 00:00, 2012-06-01 00:00, 2013-06-01 00:00"},
        {"BYMONTH from inside the year",
         {"RRULE:FREQ=YEARLY;BYMONTH=3,6;COUNT=3", At(2012, 4, 15), At(2012, 4, 15, 1)},
         "2012-04-15 00:00, 2012-06-15 00:00, 2013-03-15 00:00"},
        {"last Friday", {"RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=3", At(2012, 3, 1), At(2012, 3, 1, 1)},
         "2012-03-01 00:00, 2012-03-30 00:00, 2012-04-27 00:00"},
        {"fifth Friday, months without one give none",
         {"RRULE:FREQ=MONTHLY;BYDAY=5FR;COUNT=3", At(2012, 3, 1), At(2012, 3, 1, 1)},
         "2012-03-01 00:00, 2012-03-30 00:00, 2012-06-29 00:00"},
        {"first Monday and every Friday",
         {"RRULE:FREQ=MONTHLY;COUNT=6;BYDAY=1MO,FR", At(2012, 3, 1), At(2012, 3, 1, 1)},
         "2012-03-01 00:00, 2012-03-02 00:00, 2012-03-05 00:00, 2012-03-09 00:00, 2012-03-16 00:00, "
         "2012-03-23 00:00"},
        {"second Sunday of May and June",
         {"RRULE:FREQ=YEARLY;COUNT=4;BYMONTH=5,6;BYDAY=2SU", At(2012, 1, 1), At(2012, 1, 1, 1)},
         "2012-01-01 00:00, 2012-05-13 00:00, 2012-06-10 00:00, 2013-05-12 00:00"},
        {"BYHOUR each day", {"RRULE:FREQ=DAILY;BYHOUR=9,14;COUNT=5", At(2012, 3, 5, 8, 30), At(2012, 3, 5, 9)},
         "2012-03-05 08:30, 2012-03-05 09:30, 2012-03-05 14:30, 2012-03-06 09:30, 2012-03-06 14:30"},
        {"BYHOUR in list order", {"RRULE:FREQ=DAILY;BYHOUR=14,9;COUNT=4", At(2012, 3, 5, 8, 30), At(2012, 3, 5, 9)},
         "2012-03-05 08:30, 2012-03-05 14:30, 2012-03-06 14:30, 2012-03-07 14:30"},
        {"hourly filtered by BYHOUR",
         {"RRULE:FREQ=HOURLY;INTERVAL=5;BYHOUR=8,18;COUNT=4", At(2012, 3, 5, 8), At(2012, 3, 5, 9)},
         "2012-03-05 08:00, 2012-03-05 18:00, 2012-03-10 08:00, 2012-03-10 18:00"},
        {"seconds and milliseconds kept", {"RRULE:FREQ=HOURLY;INTERVAL=7;COUNT=3", At(2012, 3, 5, 23, 0, 1, 5),
                                           At(2012, 3, 5, 23, 30)},
         "2012-03-05 23:00:01.005, 2012-03-06 06:00:01.005, 2012-03-06 13:00:01.005"},
    };
    ExpectSeries(cases, std::size(cases));
}

// Exceptions are taken out after the count has been applied, so a removed occurrence is not
// replaced: COUNT=4 with the start excluded leaves three. An occurrence goes only when the range
// holds all of it, from start to end.
TEST(Expansion, ExceptionsComeLast) {
    const TDateTime s = At(2012, 3, 5, 8), e = s + Hour;
    // The same four-day series throughout; only the ranges and, for the margin and midnight rows,
    // the times change.
    auto daily = [&](const char* exceptions, TDateTime start, TDateTime end) {
        return TSeriesInput{std::string("RRULE:FREQ=DAILY;COUNT=4#EXDATES:") + exceptions, start, end};
    };
    // A range from midnight to midnight takes in the whole of its last day, so 6 March to 6 March
    // is one full day. The series from 23:00 to 01:00 loses nothing to it: one occurrence begins
    // on the 5th, the next ends on the 7th. The margin is tested on both ends, where 80 ms outside
    // the range still counts as inside and 90 ms does not. Without a rule the series is the start
    // alone, and removing it leaves an empty list.
    const TSeriesCase cases[] = {
        {"covering the start", daily("20120305T080000/20120305T090000", s, e),
         "2012-03-06 08:00, 2012-03-07 08:00, 2012-03-08 08:00"},
        {"a whole day", daily("20120306T000000/20120306T000000", s, e),
         "2012-03-05 08:00, 2012-03-07 08:00, 2012-03-08 08:00"},
        {"two whole days", daily("20120306T000000/20120307T000000", s, e), "2012-03-05 08:00, 2012-03-08 08:00"},
        {"part of an occurrence removes nothing", daily("20120306T083000/20120306T100000", s, e),
         "2012-03-05 08:00, 2012-03-06 08:00, 2012-03-07 08:00, 2012-03-08 08:00"},
        {"an occurrence past midnight is not inside a whole day",
         daily("20120306T000000/20120306T000000", At(2012, 3, 5, 23), At(2012, 3, 6, 1)),
         "2012-03-05 23:00, 2012-03-06 23:00, 2012-03-07 23:00, 2012-03-08 23:00"},
        {"start 80 ms early is inside",
         daily("20120306T080000/20120306T090000", At(2012, 3, 5, 7, 59, 59, 920), At(2012, 3, 5, 8, 59, 59, 920)),
         "2012-03-05 07:59:59.920, 2012-03-07 07:59:59.920, 2012-03-08 07:59:59.920"},
        {"start 90 ms early is outside",
         daily("20120306T080000/20120306T090000", At(2012, 3, 5, 7, 59, 59, 910), At(2012, 3, 5, 8, 59, 59, 910)),
         "2012-03-05 07:59:59.910, 2012-03-06 07:59:59.910, 2012-03-07 07:59:59.910, 2012-03-08 07:59:59.910"},
        {"end 80 ms late is inside",
         daily("20120306T080000/20120306T090000", At(2012, 3, 5, 8, 0, 0, 80), At(2012, 3, 5, 9, 0, 0, 80)),
         "2012-03-05 08:00:00.080, 2012-03-07 08:00:00.080, 2012-03-08 08:00:00.080"},
        {"end 90 ms late is outside",
         daily("20120306T080000/20120306T090000", At(2012, 3, 5, 8, 0, 0, 90), At(2012, 3, 5, 9, 0, 0, 90)),
         "2012-03-05 08:00:00.090, 2012-03-06 08:00:00.090, 2012-03-07 08:00:00.090, 2012-03-08 08:00:00.090"},
        {"no rule, start removed", {"#EXDATES:20120305T000000/20120305T000000", s, e}, ""},
    };
    ExpectSeries(cases, std::size(cases));
}

TEST(Expansion, NextDateLeavesItsOutputsAtTheEnd) {
    TRecurrencyHandler handler;
    TDateTime start = 1, end = 2;
    // Before Generate there is nothing to hand out, and the call answers false rather than
    // failing.
    EXPECT_FALSE(handler.NextDate(start, end));
    handler.Recurrency = "RRULE:FREQ=WEEKLY;COUNT=2";
    // The added 1e-9 day is about 0.09 ms, less than the millisecond a formatted time can show. A
    // start rebuilt from its date and time parts would lose it and fail the exact comparison
    // below.
    handler.StartTime = At(2012, 3, 5, 8) + 1e-9;  // handed back exactly as given
    handler.EndTime = At(2012, 3, 5, 9);
    handler.Generate();
    ASSERT_TRUE(handler.NextDate(start, end));
    EXPECT_EQ(start, handler.StartTime);
    EXPECT_EQ(end, handler.EndTime);
    ASSERT_TRUE(handler.NextDate(start, end));
    // Compared as text, since only the first occurrence is expected to match to the last bit.
    EXPECT_EQ(testing::Text(start), "2012-03-12 08:00");
    EXPECT_EQ(testing::Text(end), "2012-03-12 09:00");
    // The end is a lasting state: further calls keep answering false, and the outputs keep the
    // last occurrence instead of being cleared.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(handler.NextDate(start, end));
        EXPECT_EQ(testing::Text(start), "2012-03-12 08:00");
        EXPECT_EQ(testing::Text(end), "2012-03-12 09:00");
    }
    // Generate starts over.
    handler.Generate();
    // The first occurrence comes back, although the handler had run to its end.
    ASSERT_TRUE(handler.NextDate(start, end));
    EXPECT_EQ(start, handler.StartTime);
}

TEST(Expansion, RefusesTimesOutsideTheCalendar) {
    // One day past the last date and one before the first, with the two values that are no dates
    // at all. NaN is false in every ordering comparison, so a range check has to be written to
    // refuse it explicitly or by negation.
    const TDateTime bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             EncodeDate(9999, 12, 31) + 1, EncodeDate(1, 1, 1) - 1};
    for (TDateTime value : bad) {
        // A new handler for each value, so nothing set by the previous round remains, which is
        // also why the bad anchor need not be put back.
        TRecurrencyHandler handler;
        handler.Recurrency = "RRULE:FREQ=DAILY";
        handler.StartTime = At(2012, 3, 5);
        handler.EndTime = At(2012, 3, 6);
        // Replaces the valid start set above. One field is bad at a time: each is made valid again
        // before the next is tried, so that every throw comes from the field under test.
        handler.StartTime = value;
        EXPECT_THROW(handler.Generate(), EConvertError) << value;
        handler.StartTime = At(2012, 3, 5);
        handler.GenerationLimit = value;
        EXPECT_THROW(handler.Generate(), EConvertError) << value;
        // Zero means no limit.
        handler.GenerationLimit = 0;
        handler.Anchor = value;
        EXPECT_THROW(handler.Generate(), EConvertError) << value;
    }
}

// With neither count, until nor limit the series is cut one hundred years after its start, that
// date included: 100 times 12 months plus the start makes 1201.
TEST(Expansion, OpenSeriesRunsOneHundredYears) {
    const std::vector<std::string> starts = testing::Starts({"RRULE:FREQ=MONTHLY", At(2012, 1, 31, 8), At(2012, 1, 31, 9)});
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(starts.size(), 1201u);
    EXPECT_EQ(starts[1], "2012-02-29 08:00");
    EXPECT_EQ(starts.back(), "2112-01-31 08:00");
}

}  // namespace
}  // namespace vesora
