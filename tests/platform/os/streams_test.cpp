// Memory and file streams.
#include "platform/os/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace vesora {
namespace {

// Runs a growable memory stream and a file-backed stream through writes, seeks, reads and resizes.
// In the memory test each step starts from the position and size left by the one before, so the
// order of calls matters. The file test writes through one stream, lets its scope end, then reads
// the same path back through other stream objects.
TEST(MemoryStream, GrowsOnWriteAndReadsWhatIsThere) {
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    EXPECT_EQ(m.Size(), 5);
    m.Seek(8, TSeekOrigin::soBeginning);
    // Writing at 8 when the size is 5 leaves bytes 5 to 7 as a gap, and the size becomes 8 + 1 =
    // 9.
    m.WriteBuffer("!", 1);
    EXPECT_EQ(m.Size(), 9);
    EXPECT_EQ(m.Memory()[6], 0) << "a gap must read as zeros";
    char buffer[16] = {};
    m.SetPosition(3);
    EXPECT_EQ(m.Read(buffer, 16), 6);
    EXPECT_EQ(m.Read(buffer, 16), 0);
    EXPECT_EQ(m.Seek(-2, TSeekOrigin::soEnd), 7);
    m.SetSize(4);
    // The position was 7, so shrinking to 4 pulls it back to the new end.
    EXPECT_EQ(m.Position(), 4);
    m.SetPosition(0);
    EXPECT_THROW(m.ReadBuffer(buffer, 5), EReadError);
    m.SetPosition(-1);
    EXPECT_EQ(m.Read(buffer, 1), 0);
    EXPECT_EQ(m.Write("x", 1), 0);
}

TEST(FileStream, RoundTripAndErrors) {
    char dir[] = "/tmp/vesora_streams_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/data.bin";
    {
        TFileStream out(path, fmCreate);
        TMemoryStream source;
        source.WriteBuffer("0123456789", 10);
        // A count of 0 copies the whole source, even though its position stands at the end after
        // the write.
        EXPECT_EQ(out.CopyFrom(&source, 0), 10);
        out.SetSize(8);
        EXPECT_EQ(out.Size(), 8);
    }
    {
        TFileStream in(path, fmOpenRead);
        char buffer[10] = {};
        in.Seek(2, TSeekOrigin::soBeginning);
        in.ReadBuffer(buffer, 6);
        EXPECT_EQ(std::string(buffer, 6), "234567");
        EXPECT_EQ(in.Read(buffer, 10), 0);
        EXPECT_EQ(in.Write("x", 1), 0) << "a read-only stream wrote";
    }
    TMemoryStream loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Size(), 8);
    try {
        TFileStream missing(std::string(dir) + "/nope/file", fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message.rfind("Impossible de créer le fichier \"" + std::string(dir) + "/nope/file\". ", 0), 0u) << e.Message;
    }
    EXPECT_THROW(TFileStream(std::string(dir) + "/absent", fmOpenRead), EFOpenError);
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace vesora
