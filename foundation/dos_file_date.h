// File times in the packed form that archives store: the high 16 bits hold
// the date ((year - 1980) << 9 | month << 5 | day), the low 16 bits the time
// (hour << 11 | minute << 5 | second / 2), both in local time. The form has a
// two-second step and covers 1980 to 2107; times outside are clamped to its
// ends. Values from 2044 on have the top bit set, so they are compared as
// unsigned numbers.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace vesora::UtilSistema {

constexpr std::int32_t kNoFileDate = -1;

// The packed local time of t.
std::int32_t UnixTimeToFileDate(std::time_t t);
// The time a packed value stands for; false when its fields are no date.
bool FileDateToUnixTime(std::int32_t fileDate, std::time_t& out);
// The modification time of the file at path, packed; kNoFileDate when there
// is no such file.
std::int32_t FileAge(const std::string& path);
// The packed modification time of an open file; kNoFileDate on failure.
std::int32_t FileAgeOf(int fd);
// Sets an open file's modification (and access) time; false when the value is
// no date or the system refuses.
bool FileSetDate(int fd, std::int32_t fileDate);
// Whether packed time a is earlier than b.
inline bool FileDateBefore(std::int32_t a, std::int32_t b) { return std::uint32_t(a) < std::uint32_t(b); }

}  // namespace vesora::UtilSistema
