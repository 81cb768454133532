// Process and machine facts, ticks and the clock, locale ids, GUIDs, buffers
// and the mapping of system errors to engine codes.
#include "engine/core/os_services.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace vesora::vdblb {
namespace {

// Compares the engine's system helpers with values taken straight from the C library and POSIX
// where these exist, and with fixed bit patterns or tables elsewhere. The tests share no state and
// can run in any order. Where time passes between two readings, the bounds are loose enough for a
// busy machine.
TEST(Ticks, ElapsedAcrossTheWrap) {
    // The counter wraps at 2^32: 296 ticks remain from 4294967000 to the wrap, and 200 more
    // follow, which makes 496. Unsigned subtraction gives this without a special case.
    EXPECT_EQ(ElapsedTicks(4294967000u, 200u), 496u);
    EXPECT_EQ(ElapsedTicks(100u, 350u), 250u);
    const uint32_t start = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t elapsed = ElapsedTicks(start, GetTickCount());
    // One tick less than the sleep allows for the start and end falling at different points within
    // a millisecond.
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 60'000u);
}

TEST(Clock, UtcNowCountsDaysFrom30December1899) {
    const double expected = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    // 25569 is the number of days from 30 December 1899 to the Unix epoch. Two seconds of slack
    // cover the whole-second resolution of time() and the delay between the readings.
    EXPECT_NEAR(GetUtcNow(), expected, 2.0 / 86400.0);
}

TEST(LocaleIds, BitLayout) {
    // The sublanguage sits above the ten bits of the primary language: 1 << 10 is 0x400, and with
    // 0x0C that makes 0x040C. A locale id adds the sort id from bit 16 upward.
    const uint16_t french = MakeLangId(0x0C, 0x01);
    EXPECT_EQ(french, 0x040C);
    EXPECT_EQ(PrimaryLangId(french), 0x0C);
    EXPECT_EQ(SubLangId(french), 0x01);
    EXPECT_EQ(MakeLangId(0x0A, 0x03), 0x0C0A);  // Spanish, modern sort
    EXPECT_EQ(SubLangId(0xFC0A), 0x3F);
    EXPECT_EQ(MakeLocaleId(0x0407, 0x1), 0x00010407u);
}

TEST(Machine, Facts) {
    EXPECT_LE(GetMachineName().size(), 15u);
    EXPECT_EQ(GetProcessId(), static_cast<uint32_t>(::getpid()));
    uint32_t other = 0;
    // The thread is joined within the same statement, so the write to other is finished before it
    // is read.
    std::thread([&other] { other = GetThreadId(); }).join();
    EXPECT_NE(other, GetThreadId());
    const std::string temp = GetTempDir();
    EXPECT_TRUE(temp.ends_with('/'));
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(GetCurrentDir(), cwd);
    EXPECT_GT(GetOSVersion(), 0);
    EXPECT_NE(GetOSPlatform(), OSPlatformWin32NT);
}

TEST(Guids, RandomVersion4) {
    std::set<std::tuple<uint32_t, uint16_t, uint16_t, uint64_t>> seen;
    for (int i = 0; i < 1000; ++i) {
        const TGuid guid = NewGuid();
        // The top four bits of Data3 carry the version, and the top two bits of Data4[0] must be
        // binary 10, the standard variant.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        uint64_t tail = 0;
        // Packs the eight trailing bytes into one number so that the whole GUID can be a set key;
        // a duplicate would leave the set below 1000.
        for (uint8_t b : guid.Data4) tail = (tail << 8) | b;
        seen.insert({guid.Data1, guid.Data2, guid.Data3, tail});
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(Buffers, ResizeKeepsTheSizeWithTheBuffer) {
    std::vector<uint8_t> buffer;
    ResizeBuffer(10, buffer, false);
    EXPECT_EQ(buffer, std::vector<uint8_t>(10, 0));
    buffer.assign(100, 7);
    // Without the last argument set, a smaller size leaves the buffer as it is; only with it does
    // the buffer shrink. Growth keeps the old bytes and fills the rest with zeros.
    ResizeBuffer(50, buffer, false);
    EXPECT_EQ(buffer.size(), 100u);
    ResizeBuffer(50, buffer, true);
    EXPECT_EQ(buffer, std::vector<uint8_t>(50, 7));
    ResizeBuffer(60, buffer, false);
    EXPECT_EQ(buffer.size(), 60u);
    EXPECT_EQ(buffer[49], 7);
    EXPECT_EQ(buffer[50], 0);
    // Zero or a negative size empties the buffer even when shrinking was not asked for.
    ResizeBuffer(0, buffer, false);
    EXPECT_TRUE(buffer.empty());
    ResizeBuffer(-5, buffer, false);
    EXPECT_TRUE(buffer.empty());
}

TEST(Buffers, RoundUpToMultiple) {
    struct Case {
        int64_t Value, Step, Expected;
    } cases[] = {{25, 8, 32}, {32, 8, 32}, {0, 8, 0}, {1, 8, 8}, {4097, 4096, 8192}, {5, 0, 5}};
    // Multiples stay as they are, and a step of 0 returns the value unchanged, so there is no
    // division by zero.
    for (const Case& c : cases) EXPECT_EQ(RoundUpToMultiple(c.Value, c.Step), c.Expected) << c.Value;
}

TEST(SystemErrors, MapToEngineCodes) {
    struct Case {
        int Error;
        TErrorCode Code;
    } cases[] = {
        {ENOENT, VDB_OSENOENT}, {ENOTDIR, VDB_OSENOENT}, {EMFILE, VDB_OSEMFILE},  {ENFILE, VDB_OSEMFILE},
        {EACCES, VDB_OSEACCES}, {EPERM, VDB_OSEACCES},   {EEXIST, VDB_OSEACCES},  {EWOULDBLOCK, VDB_OSEACCES},
        {EROFS, VDB_OSEACCES},  {EBADF, VDB_OSEBADF},    {ENOMEM, VDB_OSENOMEM},  {ENODEV, VDB_OSENODEV},
        {EXDEV, VDB_OSENOTSAM}, {EIO, VDB_OSUNKNOWN},    {0, VDB_OSUNKNOWN},      {ENOSPC, VDB_OSUNKNOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OSErrorToEngineError(c.Error), c.Code) << c.Error;
        // errno is set right before the call without an argument, since the assertion above may
        // itself run code that changes it.
        errno = c.Error;
        EXPECT_EQ(OSErrorToEngineError(), c.Code) << c.Error;
    }
}

}  // namespace
}  // namespace vesora::vdblb
