// Packed file times from and to the local time of the system's time zone.
#include "foundation/dos_file_date.h"

#include <sys/stat.h>

namespace vesora::UtilSistema {

namespace {

// Converts between Unix times and packed local file dates, and reads or sets such dates on files.
// FileAge and FileAgeOf pack a modification time with UnixTimeToFileDate; FileSetDate goes the
// other way and touches the file only when FileDateToUnixTime accepts the value. The year has
// seven bits, hence the 127 years after 1980.
constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

std::int32_t Pack(int year, int month, int day, int hour, int minute, int second) {
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639, and 10:30:45 gives 10 << 11 | 30 << 5 |
    // 22 = 21462, which unpacks as 10:30:44.
    const std::uint32_t date = std::uint32_t(year - kFirstYear) << 9 | std::uint32_t(month) << 5 | std::uint32_t(day);
    const std::uint32_t time = std::uint32_t(hour) << 11 | std::uint32_t(minute) << 5 | std::uint32_t(second / 2);
    return std::int32_t(date << 16 | time);
}

}  // namespace

std::int32_t UnixTimeToFileDate(std::time_t t) {
    std::tm local{};
    if (!localtime_r(&t, &local)) return Pack(kFirstYear, 1, 1, 0, 0, 0);
    const int year = local.tm_year + 1900;
    if (year < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
    if (year > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
    // A leap second (60) packs as 58, the last even second of the minute.
    return Pack(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec > 59 ? 58 : local.tm_sec);
}

bool FileDateToUnixTime(std::int32_t fileDate, std::time_t& out) {
    const std::uint32_t v = std::uint32_t(fileDate);
    const int day = v >> 16 & 0x1F, month = v >> 21 & 0x0F, year = int(v >> 25) + kFirstYear;
    const int second = (v & 0x1F) * 2, minute = v >> 5 & 0x3F, hour = v >> 11 & 0x1F;
    // The bit fields can hold more than a date allows, such as month 15 or second 62.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime work out whether daylight saving time applied at that moment.
    local.tm_isdst = -1;
    const std::time_t t = mktime(&local);
    if (t == std::time_t(-1)) return false;
    out = t;
    return true;
}

std::int32_t FileAge(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kNoFileDate;
    return UnixTimeToFileDate(st.st_mtime);
}

std::int32_t FileAgeOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return kNoFileDate;
    return UnixTimeToFileDate(st.st_mtime);
}

bool FileSetDate(int fd, std::int32_t fileDate) {
    std::time_t t;
    if (!FileDateToUnixTime(fileDate, t)) return false;
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    return futimens(fd, times) == 0;
}

}  // namespace vesora::UtilSistema
