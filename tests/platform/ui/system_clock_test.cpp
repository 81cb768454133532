// The program's clock in Paris time the nights the clocks change: the wall
// time each instant shows and whether it is the second reading of a wall
// time that comes twice, beside Python's zoneinfo (its fold).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/local_reading.h"
#include "python_oracle.h"

namespace vesora::ui::testing {
namespace {

// The process's time zone for the test's length.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(SystemClockTest, TheSecondReadingOfTheRepeatedHourIsToldAsZoneinfoTellsIt) {
    ScopedZone paris("Europe/Paris");
    // Every ten minutes and a second from an hour before to three hours after
    // midnight UTC on both nights (the clocks change at 01:00 UTC), the
    // seconds around the change and the end of the second pass.
    std::ostringstream input;
    std::vector<std::int64_t> instants;
    for (const std::int64_t night : {1806192000LL, 1824940800LL}) {  // 2027-03-28, 2027-10-31 00:00 UTC
        for (std::int64_t s = -3600; s <= 3 * 3600; s += 601)
            instants.push_back(night + s);
        for (const std::int64_t s : {3598, 3599, 3600, 3601, 7199, 7200})
            instants.push_back(night + s);
    }
    for (const std::int64_t instant : instants)
        input << instant << '\n';
    std::istringstream theirs(vesora::testing::RunPython(R"(
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
paris = ZoneInfo("Europe/Paris")
for line in sys.stdin:
    wall = datetime.fromtimestamp(int(line), timezone.utc).astimezone(paris)
    print(wall.strftime("%Y-%m-%d %H:%M:%S"), wall.fold)
)",
                                                         input.str()));
    int secondReadings = 0;
    for (const std::int64_t instant : instants) {
        const LocalDateTime local = LocalReadingAt(instant * 1000 + 250);
        char ours[40];
        std::snprintf(ours, sizeof ours, "%04d-%02d-%02d %02d:%02d:%02d %d", local.Year, local.Month,
                      local.Day, local.Hour, local.Minute, local.Second, local.SecondReading ? 1 : 0);
        std::string expected;
        std::getline(theirs, expected);
        EXPECT_EQ(ours, expected) << instant;
        EXPECT_EQ(local.Millisecond, 250);
        secondReadings += local.SecondReading;
    }
    EXPECT_GT(secondReadings, 5);
}

}  // namespace
}  // namespace vesora::ui::testing
