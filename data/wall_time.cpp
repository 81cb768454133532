// Wall times and instants through the C library's local time.
#include "data/wall_time.h"

#include <ctime>

#include "data/calendar_fields.h"
#include "platform/os/date_time.h"

namespace vesora::WallTime {

using CalendarFields::FromMs;
using CalendarFields::MsOf;

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;

}  // namespace

// Asks mktime for the time once as summer time and once as standard time, and keeps each answer
// that reads back unchanged. The summer reading is tried first, which gives the order that callers
// rely on with front() and back().
std::vector<std::int64_t> InstantsOf(std::int64_t wallMs) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(FromMs(wallMs), year, month, day);
    DecodeTime(FromMs(wallMs), hour, minute, second, ms);
    std::vector<std::int64_t> instants;
    for (int dst : {1, 0}) {
        std::tm local{};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = dst;
        const std::time_t t = std::mktime(&local);
        std::tm back{};
        if (t == std::time_t(-1) || !localtime_r(&t, &back)) continue;
        // mktime shifts a time whose flag does not fit: noon in winter asked as summer time
        // typically reads back as 11:00, and is dropped here.
        if (back.tm_isdst != dst || back.tm_hour != hour || back.tm_min != minute || back.tm_mday != day) continue;
        instants.push_back(static_cast<std::int64_t>(t) * 1000 + ms);
    }
    return instants;
}

std::int64_t InstantOf(std::int64_t wallMs, bool secondReading) {
    const auto instants = InstantsOf(wallMs);
    if (!instants.empty()) return secondReading ? instants.back() : instants.front();
    // In a skipped hour, walks back to the last minute that exists and adds the distance again. If
    // 02:00 jumps to 03:00, then 02:30 finds 01:59 after 31 minutes and ends 30 minutes past the
    // jump.
    for (std::int64_t back = kMsPerMinute; back <= 3 * 3'600'000; back += kMsPerMinute) {
        const auto before = InstantsOf(wallMs - back);
        if (!before.empty()) return before.back() + back;
    }
    return wallMs;
}

bool IsRepeated(std::int64_t wallMs) { return InstantsOf(wallMs).size() > 1; }

TReading ReadingOf(std::int64_t instantMs) {
    std::int64_t seconds = instantMs / 1000, ms = instantMs % 1000;
    // Division truncates toward zero, so -1 ms must become second -1 with 999 ms.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    const std::int64_t wall =
        MsOf(EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
             EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)));
    const auto instants = InstantsOf(wall);
    return {wall, instants.size() > 1 && instants.back() == instantMs};
}

std::int64_t StoredWall(const TReading& reading) {
    return reading.SecondReading ? reading.WallMs - reading.WallMs % 1000 + kSecondReadingMark : reading.WallMs;
}

std::int64_t InstantOfStored(std::int64_t storedWallMs) {
    const bool marked = storedWallMs % 1000 == kSecondReadingMark;
    // The mark counts only in a repeated hour; elsewhere 500 ms is an ordinary fraction and stays.
    if (marked && IsRepeated(storedWallMs)) return InstantOf(storedWallMs - kSecondReadingMark, true);
    return InstantOf(storedWallMs, false);
}

std::int64_t EnteredWall(std::int64_t wallMs, std::int64_t nowInstant, bool nowSecondReading) {
    if (!nowSecondReading || wallMs % 1000 == kSecondReadingMark || !IsRepeated(wallMs)) return wallMs;
    // Once the second reading has passed too, the time stays unmarked.
    return InstantOf(wallMs, true) > nowInstant ? StoredWall({wallMs, true}) : wallMs;
}

}  // namespace vesora::WallTime
