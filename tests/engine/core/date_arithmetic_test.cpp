// Day numbers, ISO weeks and weekdays against Python's datetime, and the
// differences, n-th weekdays and millisecond decompositions.
#include "engine/core/date_arithmetic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/value_conversion.h"
#include "engine_test_support.h"

namespace vesora::vdblb {
namespace {

// Every day of 1900 to 2100 and every 37th day of years 1 to 9999, one line
// each: ordinal, year, month, day, ISO year, ISO week, ISO weekday, day of year.
constexpr const char* OracleScript = R"(
import datetime, sys
first, last = datetime.date(1900, 1, 1).toordinal(), datetime.date(2100, 12, 31).toordinal()
days = list(range(first, last + 1)) + list(range(1, 3652060, 37)) + [1, 2, 3, 7, 3652058, 3652059]
lines = []
for n in days:
    d = datetime.date.fromordinal(n)
    y, w, wd = d.isocalendar()
    lines.append("%d %d %d %d %d %d %d %d" % (n, d.year, d.month, d.day, y, w, wd, d.timetuple().tm_yday))
sys.stdout.write("\n".join(lines) + "\n")
)";

// Each oracle row is rebuilt as a date from its text form, then pushed through the number, week,
// weekday and day-of-year functions. The first mismatch ends the test, so one wrong rule does not
// print thousands of failures.
TEST(Calendar, DayNumbersIsoWeeksAndDaysOfYearMatchPython) {
    const std::string table = testing::PythonOutput(OracleScript);
    ASSERT_GT(table.size(), 1000000u) << "python3 gave no table";
    std::istringstream lines(table);
    long ordinal;
    int year, month, day, isoYear, isoWeek, isoWeekday, yearDay;
    int checked = 0;
    // Extraction stops at the end of the table and also at the first field that is not a number,
    // so the loop alone cannot tell a full run from a broken one; the count after it does.
    while (lines >> ordinal >> year >> month >> day >> isoYear >> isoWeek >> isoWeekday >> yearDay) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
        const TDateTime date = ParseAnsiDate(text);
        ASSERT_EQ(DateTimeToTimeStamp(date).Date, ordinal) << text;
        ASSERT_EQ(FormatAnsiDate(date), text);
        ASSERT_EQ(IsoWeekOfYear(date), isoWeek) << text;
        ASSERT_EQ(IsoDayOfWeek(date), isoWeekday) << text;
        ASSERT_EQ(DayOfYear(date), yearDay) << text;
        // A time of day changes none of them.
        const TDateTime evening = date < 0 ? date - 0.9 : date + 0.9;
        // Below day zero the time is a fraction counted away from zero: day -5 at 21:36 is -5.9,
        // while adding 0.9 would give -4.1, a time on day -4.
        ASSERT_EQ(IsoWeekOfYear(evening), isoWeek) << text;
        ASSERT_EQ(DayOfYear(evening), yearDay) << text;
        // Only the Monday of week 1 can be compared with the start of the ISO year. The ISO year
        // is passed, not the calendar year: 30 December 2019 opens 2020.
        if (isoWeek == 1 && isoWeekday == 1) {
            ASSERT_EQ(IsoYearStart(isoYear), date) << text;
        }
        ++checked;
    }
    // The script yields 73414 days for 1900 to 2100, 98705 sampled days and 6 extras, 172125 rows
    // in all.
    EXPECT_GT(checked, 170000);
}

// A week belongs to the year that holds its Thursday. Friday 1 January 2021 therefore still falls
// in week 53 of 2020, and Tuesday 31 December 2024 already in week 1 of 2025.
TEST(Calendar, IsoWeekEdges) {
    EXPECT_EQ(IsoWeekOfYear(EncodeDate(2021, 1, 1)), 53);
    EXPECT_EQ(IsoWeekOfYear(EncodeDate(2021, 1, 4)), 1);
    EXPECT_EQ(IsoWeekOfYear(EncodeDate(2024, 12, 31)), 1);
    EXPECT_EQ(IsoWeekOfYear(EncodeDate(2026, 12, 28)), 53);
    EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 3, 10)), 7);  // a Sunday
    EXPECT_EQ(IsoDayOfWeek(EncodeDate(2024, 3, 11)), 1);
    EXPECT_EQ(DayOfYear(EncodeDate(2024, 12, 31)), 366);
    EXPECT_EQ(IsoYearStart(2021), EncodeDate(2021, 1, 4));
    EXPECT_EQ(IsoYearStart(2020), EncodeDate(2019, 12, 30));
}

TEST(Differences, WholeUnitsTruncatedTowardZero) {
    const TDateTime start = EncodeDate(2024, 1, 1);
    const TDateTime later = start + EncodeTime(0, 0, 1, 999);
    EXPECT_EQ(SecondsBetween(start, later), 1);
    // Rounding down would give -2 for these -1.999 seconds.
    EXPECT_EQ(SecondsBetween(later, start), -1);
    EXPECT_EQ(SecondsBetween(EncodeDate(1900, 1, 1), EncodeDate(2000, 1, 1)), 3155673600);
    // 3652058 days of 86400 seconds, far beyond 32 bits.
    EXPECT_EQ(SecondsBetween(EncodeDate(1, 1, 1), EncodeDate(9999, 12, 31)), 315537811200) << "no overflow";
    const TDateTime ten = start + EncodeTime(10, 0, 0, 0);
    // Midnight is crossed, but only 23 hours 59 minutes pass, so no whole day counts.
    EXPECT_EQ(DaysBetween(ten, EncodeDate(2024, 1, 2) + EncodeTime(9, 59, 0, 0)), 0);
    EXPECT_EQ(DaysBetween(ten, EncodeDate(2024, 1, 2) + EncodeTime(10, 0, 0, 0)), 1);
    EXPECT_EQ(HoursBetween(ten, start), -10);
    EXPECT_EQ(HoursBetween(start, ten - EncodeTime(0, 0, 0, 1)), 9);
    EXPECT_EQ(WeeksBetween(start, EncodeDate(2024, 1, 15)), 2);
    EXPECT_EQ(WeeksBetween(EncodeDate(2024, 1, 15), start + EncodeTime(0, 0, 0, 1)), -1);
    // Across 30 December 1899, where date-times turn negative.
    EXPECT_EQ(HoursBetween(ParseAnsiDateTime("1899-12-29 18:00"), ParseAnsiDateTime("1899-12-30 06:00")), 12);
}

TEST(NthWeekday, OccurrencesInTheMonth) {
    struct Case {
        // Space, '!', '"' and '#' stand for the first to fourth occurrence, '$' for the last, be
        // it the fourth or fifth; '%' matches nothing here.
        char Code;
        // Counted from Sunday as 1 to Saturday as 7, unlike IsoDayOfWeek, where Monday is 1.
        int Weekday;
        int Day;  // of March 2024
        bool Expected;
    } cases[] = {
        {'$', 6, 29, true},  {'$', 6, 22, false}, {' ', 2, 4, true},  {'!', 2, 4, false}, {'!', 2, 11, true},
        {'"', 2, 18, true},  {'#', 6, 22, true},  {'#', 1, 24, true}, {'$', 1, 31, true}, {'%', 1, 31, false},
        {' ', 6, 1, true},   {'$', 7, 30, true},  {' ', 7, 30, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNthWeekdayOfMonth(c.Code, c.Weekday, EncodeDate(2024, 3, c.Day)), c.Expected)
            << c.Code << " " << c.Weekday << " " << c.Day;
    // The last Friday of a December looks at the days before 1 January.
    EXPECT_TRUE(IsNthWeekdayOfMonth('$', 6, EncodeDate(2021, 12, 31)));
    // Wednesday at noon: seven days on is 6 March, so this is the last one. From 21 February the
    // same step lands on the 28th, still in the month.
    EXPECT_TRUE(IsNthWeekdayOfMonth('$', 4, EncodeDate(2024, 2, 28) + 0.5));
    EXPECT_FALSE(IsNthWeekdayOfMonth('$', 4, EncodeDate(2024, 2, 21)));
}

TEST(MillisecondParts, YearsOf365DaysThenTheRest) {
    struct Case {
        // Each part is what remains after the larger units are taken out, with the sign of the
        // input: 90061001 is 86400000 + 3600000 + 60000 + 1000 + 1, and exactly 365 days gives one
        // year and zero days.
        int64_t MSecs, Years, Days, Hours, Mins, Secs, MSecsLeft;
    } cases[] = {
        {90061001, 0, 1, 1, 1, 1, 1},
        {31536000000, 1, 0, 0, 0, 0, 0},
        {31536000000 + 86399999, 1, 0, 23, 59, 59, 999},
        {-90061001, 0, -1, -1, -1, -1, -1},
        {0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.MSecs);
        EXPECT_EQ(YearsFromMSecs(c.MSecs), c.Years);
        EXPECT_EQ(DaysFromMSecs(c.MSecs), c.Days);
        EXPECT_EQ(HoursFromMSecs(c.MSecs), c.Hours);
        EXPECT_EQ(MinsFromMSecs(c.MSecs), c.Mins);
        EXPECT_EQ(SecsFromMSecs(c.MSecs), c.Secs);
        EXPECT_EQ(MSecsFromMSecs(c.MSecs), c.MSecsLeft);
    }
}

}  // namespace
}  // namespace vesora::vdblb
