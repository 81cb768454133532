// The archive attribute kept as an extended attribute of the file.
#include "foundation/archive_flag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>

namespace vesora::UtilSistema {

namespace {

// Decides whether a file has changed since its last backup by comparing its present time and size
// with a text stored beside it as an extended attribute. ArchiveStampOf is meant to be taken from
// the open file being read, and ClearArchiveFlag afterwards records that stamp only if the file
// still matches it. HasArchiveFlag makes the same text again and compares. Both sides depend on
// StampText, so changing its format makes all files recorded earlier count as changed.
constexpr const char* kAttributeName = "user.vesora.archived";

TArchiveStamp StampOf(const struct stat& st) {
    return {std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec), std::int64_t(st.st_size)};
}

std::string StampText(const TArchiveStamp& s) {
    char text[80];
    // The nanoseconds are padded to nine digits: 5 seconds, 7 nanoseconds and 12 bytes give
    // "5.000000007 12". Three 64-bit numbers with their separators fit in the 80 characters.
    std::snprintf(text, sizeof text, "%lld.%09lld %lld", static_cast<long long>(s.seconds),
                  static_cast<long long>(s.nanoseconds), static_cast<long long>(s.size));
    return text;
}

}  // namespace

TArchiveStamp ArchiveStampOf(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return {};
    return StampOf(st);
}

bool HasArchiveFlag(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return true;
    char value[80];
    const ssize_t n = getxattr(path.c_str(), kAttributeName, value, sizeof value);
    // A missing record, an empty one, one too long for the buffer and a file system without
    // attributes all end here, and the file counts as changed.
    if (n <= 0) return true;
    return std::string(value, std::size_t(n)) != StampText(StampOf(st));
}

bool ClearArchiveFlag(const std::string& path, const TArchiveStamp& stamp) {
    // A size of -1 marks a stamp that could not be read, so there is nothing to record.
    if (stamp.size < 0) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    const std::string now = StampText(StampOf(st));
    if (now != StampText(stamp)) return true;  // changed since it was read: still to be archived
    // Writing the attribute leaves the modification time and size alone, so the record does not
    // make itself out of date.
    return setxattr(path.c_str(), kAttributeName, now.data(), now.size(), 0) == 0;
}

}  // namespace vesora::UtilSistema
