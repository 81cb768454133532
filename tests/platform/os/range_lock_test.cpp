// Byte-range locks belong to the open file, not the process, and accept the
// engine's whole offset range.
#include "platform/os/range_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <unistd.h>

#include "platform/os/file_handle.h"

namespace vesora {
namespace {

// Locks byte ranges of one temporary file through several handles and checks which locks are
// granted. Every handle comes from its own open call, so two of them in this one process can
// conflict as two programs would. Refusals are told apart by errno: EINVAL for a range that cannot
// exist, EAGAIN for one held elsewhere. The last test covers the handle class by itself.
class RangeLock : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/vesora_range_lock_XXXXXX";
        TFileHandle created(::mkstemp(name));
        ASSERT_TRUE(created.IsValid());
        Path = name;
    }
    void TearDown() override { ::unlink(Path.c_str()); }

    TFileHandle Open(int flags) { return TFileHandle(::open(Path.c_str(), flags | O_CLOEXEC)); }

    std::string Path;
};

TEST_F(RangeLock, OffsetsAtTheTopOfBothLockSpacesAreAccepted) {
    TFileHandle file = Open(O_RDWR);
    constexpr int64_t top63 = std::numeric_limits<int64_t>::max();
    // A range is judged by its last byte, offset + length - 1. The billion bytes from top63 -
    // 999999999 end exactly on top63 and pass; two bytes from top63 would end one past it. The
    // file is empty, so the accepted ranges lie beyond its end.
    struct Case {
        int64_t Offset, Length;
        bool Accepted;
    } cases[] = {
        {4'294'967'295LL, 1, true},          // last byte of the 32-bit space
        {4'294'901'760LL - 4095, 4096, true}, // a run of transaction bytes
        {top63, 1, true},                    // last byte of the 63-bit space
        {top63 - 999'999'999, 1'000'000'000, true},
        {top63, 2, false},                   // runs past the largest offset
        {-1, 1, false},
        {10, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Offset);
        EXPECT_EQ(LockFileRange(file.Get(), c.Offset, c.Length), c.Accepted);
        if (c.Accepted)
            EXPECT_TRUE(UnlockFileRange(file.Get(), c.Offset, c.Length));
        else
            EXPECT_EQ(errno, EINVAL);
    }
}

TEST_F(RangeLock, AWritersLockKeepsOutAReadOnlyHandle) {
    TFileHandle writer = Open(O_RDWR);
    TFileHandle reader = Open(O_RDONLY);
    ASSERT_TRUE(LockFileRange(writer.Get(), 1000, 10));
    // The writer holds 1000 to 1009, so this single byte overlaps its last one.
    EXPECT_FALSE(LockFileRange(reader.Get(), 1009, 1));
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(UnlockFileRange(writer.Get(), 1000, 10));
    EXPECT_TRUE(LockFileRange(reader.Get(), 1009, 1));
    // And the reader's lock in turn keeps the writer out.
    EXPECT_FALSE(LockFileRange(writer.Get(), 1000, 10));
}

TEST_F(RangeLock, ReadOnlyHandlesShareARegionThatTwoWritersCannot) {
    TFileHandle firstReader = Open(O_RDONLY);
    TFileHandle secondReader = Open(O_RDONLY);
    ASSERT_TRUE(LockFileRange(firstReader.Get(), 2000, 10));
    // Overlaps the first reader's range in bytes 2005 to 2009.
    EXPECT_TRUE(LockFileRange(secondReader.Get(), 2005, 10));
    TFileHandle firstWriter = Open(O_RDWR);
    TFileHandle secondWriter = Open(O_RDWR);
    ASSERT_TRUE(LockFileRange(firstWriter.Get(), 3000, 10));
    EXPECT_FALSE(LockFileRange(secondWriter.Get(), 3005, 10));
    EXPECT_EQ(errno, EAGAIN);
}

TEST(FileHandle, ClosesOnceAndMovesOwnership) {
    char name[] = "/tmp/vesora_handle_XXXXXX";
    TFileHandle first(::mkstemp(name));
    ASSERT_TRUE(first.IsValid());
    // Kept now, since the moved-from handle no longer gives the number.
    const int descriptor = first.Get();
    TFileHandle second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second.Get(), descriptor);
    EXPECT_TRUE(second.Close());
    // The number may be reused by another file once closed, so a second close must report false
    // and leave it alone.
    EXPECT_FALSE(second.Close());
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);  // really closed
    ::unlink(name);
}

}  // namespace
}  // namespace vesora
