// Calendar arithmetic, checked against the standard library's calendar.
#include "platform/os/date_time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vesora {
namespace {

// Checks conversions between day numbers, calendar dates, times and time stamps, against
// std::chrono and against worked values. Bad input must throw EConvertError.
TEST(DateTime, DaysAgreeWithTheStandardCalendar) {
    using namespace std::chrono;
    // Day number 0 is 30 December 1899.
    const sys_days origin = sys_days{year{1899} / December / 30};
    // Every 37th day from year 1 to year 9999.
    for (int serial = -693593; serial <= 2958465; serial += 37) {
        year_month_day ymd{origin + days{serial}};
        int y, m, d;
        DecodeDate(serial, y, m, d);
        ASSERT_EQ(y, int(ymd.year())) << serial;
        ASSERT_EQ(m, int(unsigned(ymd.month())));
        ASSERT_EQ(d, int(unsigned(ymd.day())));
        ASSERT_EQ(EncodeDate(y, m, d), serial);
        // c_encoding() gives 0 for Sunday, so DayOfWeek() runs from 1 for Sunday to 7 for
        // Saturday.
        ASSERT_EQ(DayOfWeek(serial), int(weekday{origin + days{serial}}.c_encoding()) + 1);
    }
}

TEST(DateTime, TimeStampsRoundAndCarry) {
    struct {
        TDateTime Value;
        std::int32_t Date, Time;
    } cases[] = {
        {0, 693594, 0},
        {36526.5, 730120, 43200000},           // 1 January 2000, noon
        {1.0 - 0.4 / 86400000, 693595, 0},     // rounds up into the next day
        {-1.25, 693593, 21600000},             // before the origin the fraction counts forward
    };
    for (const auto& c : cases) {
        TTimeStamp ts = DateTimeToTimeStamp(c.Value);
        EXPECT_EQ(ts.Date, c.Date) << c.Value;
        EXPECT_EQ(ts.Time, c.Time) << c.Value;
        EXPECT_DOUBLE_EQ(MSecsToTimeStamp(TimeStampToMSecs(ts)).Time, ts.Time);
    }
    EXPECT_THROW(MSecsToTimeStamp(-1), EConvertError);
    // 2023 is not a leap year.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    // Packs the four parts into one number, so one comparison checks them all.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
}

}  // namespace
}  // namespace vesora
