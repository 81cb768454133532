// Process, machine, clock and error services on POSIX.
#include "engine/core/os_services.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

namespace {

constexpr std::size_t MaxMachineName = 15;
// Days from 30 December 1899 to 1 January 1970.
constexpr double UnixEpochDay = 25569.0;
constexpr double MillisecondsPerDay = 86'400'000.0;

// A symbolic link to a directory passes too, because stat follows links; a path that cannot be
// examined counts as no directory.
bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

uint32_t MakeLocaleId(uint16_t languageId, uint16_t sortId) {
    return (static_cast<uint32_t>(sortId) << 16) | languageId;
}

// The sub-language starts at bit 10: primary 9 with sub-language 1 gives 1024 + 9 = 0x0409, which
// PrimaryLangId and SubLangId take apart again.
uint16_t MakeLangId(uint8_t primaryLanguage, uint8_t subLanguage) {
    return static_cast<uint16_t>((static_cast<uint32_t>(subLanguage) << 10) | primaryLanguage);
}

uint16_t PrimaryLangId(uint16_t languageId) { return languageId & 0x3FF; }

uint16_t SubLangId(uint16_t languageId) { return languageId >> 10; }

std::string GetCurrentDir() {
    std::vector<char> buffer(256);
    // ERANGE means only that the buffer was too small, so it doubles (256, 512, 1024) and the call
    // repeats; any other failure ends the loop with an empty text.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string GetTempDir() {
    std::string directory;
    if (const char* fromEnvironment = std::getenv("TMPDIR"); fromEnvironment != nullptr && *fromEnvironment != '\0')
        directory = fromEnvironment;
    // This also guarantees a non-empty text, which the call of back() below needs.
    if (directory.empty() || !IsDirectory(directory)) directory = "/tmp";
    if (directory.back() != '/') directory += '/';
    return directory;
}

std::string GetMachineName() {
    char name[256] = {};
    // The last byte of the zeroed array is held back, so the name ends in a null even if the
    // system cuts a long one without writing a terminator.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return CutUtf8(name, MaxMachineName);
}

uint32_t GetProcessId() { return static_cast<uint32_t>(::getpid()); }

uint32_t GetThreadId() { return static_cast<uint32_t>(::gettid()); }

int64_t GetOSVersion() {
    struct utsname names {};
    if (::uname(&names) != 0) return 0;
    // "6.1.0-18-amd64": the major number, then the minor digits read as the
    // decimals of a currency value (four places).
    const char* p = names.release;
    int64_t major = 0;
    while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
    int64_t fraction = 0;
    if (*p == '.') {
        ++p;
        // The first minor digit is worth 1000, the next 100: "5.15" gives 50000 + 1000 + 500 =
        // 51500. After four digits the scale is 0, so further digits add nothing.
        int64_t scale = 1000;
        while (*p >= '0' && *p <= '9') {
            fraction += (*p++ - '0') * scale;
            scale /= 10;
        }
    }
    return major * 10000 + fraction;
}

int32_t GetOSPlatform() { return OSPlatformPosix; }

uint32_t GetTickCount() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits and then cut to the low 32, so the count wraps after about 49.7 days.
    // ElapsedTicks relies on that: from 0xFFFFFFF0 to 0x10 it gives 32.
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
    return static_cast<uint32_t>(milliseconds);
}

double GetUtcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Half a day, 43,200,000 ms, adds 0.5; the epoch itself gives 25569.0.
    return UnixEpochDay + static_cast<double>(milliseconds) / MillisecondsPerDay;
}

TGuid NewGuid() {
    std::random_device source;  // the system's entropy source
    uint8_t bytes[16];
    for (std::size_t i = 0; i < sizeof bytes; i += 4) {
        const uint32_t word = source();
        std::memcpy(bytes + i, &word, 4);
    }
    TGuid guid;
    std::memcpy(&guid.Data1, bytes, 4);
    std::memcpy(&guid.Data2, bytes + 4, 2);
    std::memcpy(&guid.Data3, bytes + 6, 2);
    std::memcpy(guid.Data4, bytes + 8, 8);
    // The mask keeps the 12 random low bits and the top four become the version: 0xABCD turns into
    // 0x4BCD.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);  // version 4
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

// Read it straight after the failed call, since a later library call may overwrite errno.
int GetLastOSError() { return errno; }

TErrorCode OSErrorToEngineError(int osError) {
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
        return VDB_OSENOENT;
    case EMFILE:
    case ENFILE:
        return VDB_OSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ELOOP:        // a symbolic link where a file was expected
    case EWOULDBLOCK:  // a share mode held through another handle
        return VDB_OSEACCES;
    case EBADF:
        return VDB_OSEBADF;
    case ENOMEM:
        return VDB_OSENOMEM;
    case ENODEV:
    case ENXIO:
        return VDB_OSENODEV;
    case EXDEV:
        return VDB_OSENOTSAM;
    default:
        return VDB_OSUNKNOWN;
    }
}

void ResizeBuffer(int64_t newSize, std::vector<uint8_t>& buffer, bool shrink) {
    if (newSize <= 0) {
        // Swapping with an empty temporary releases the memory; clear() would keep the capacity.
        std::vector<uint8_t>().swap(buffer);
        return;
    }
    const auto size = static_cast<std::size_t>(newSize);
    if (size > buffer.size()) {
        // Growth may move the storage, so pointers into the buffer taken earlier must not be used
        // afterwards.
        buffer.resize(size, 0);
    } else if (size < buffer.size() && shrink) {
        buffer.resize(size);
        buffer.shrink_to_fit();
    }
}

int64_t RoundUpToMultiple(int64_t value, int64_t step) {
    // The zero test comes first because a remainder by 0 is undefined. For 10 and step 4 the next
    // line gives 2 * 4 + 4 = 12.
    if (step == 0 || value % step == 0) return value;
    return (value / step) * step + step;
}

}  // namespace vesora::vdblb
