// The file primitives: byte-range locks between handles and processes, share
// modes, 64-bit positions, attributes and times, renaming and listing.
#include "engine/core/file_primitives.h"

#include <cerrno>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/os_services.h"
#include "engine_test_support.h"
#include "temp_dir.h"

namespace vesora::vdblb {
namespace {

using vesora::testing::TTempDir;

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and the next call sees the full text.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Reads through a standard stream and not through the primitives under test, and asks for no lock,
// so it can look at a file while a handle is open on it. A missing file reads as an empty text.
std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Runs a check in a child process and returns its exit status.
template <typename Check>
int InChild(Check check) {
    // The child inherits the parent's open descriptors, so a check has to open the file anew to
    // count as another user of it.
    const pid_t child = ::fork();
    // The answer travels as the exit status, 0 for true and 1 for false. _exit leaves at once,
    // without running exit handlers or flushing output buffers copied from the parent, which would
    // otherwise appear twice.
    if (child == 0) ::_exit(check() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 stands for a child that did not exit by itself, such as one ended by a signal, so a crash
    // is not mistaken for a refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test a folder of its own with table.dat in it. The ten digits equal their offsets, so
// the text that a read returns also tells where it was taken from.
class FilePrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so nothing is written to a path
        // outside a temporary folder.
        ASSERT_FALSE(Dir.Path.empty());
        Path = Dir.File("table.dat");
        WriteText(Path, "0123456789");
    }

    TTempDir Dir;
    std::string Path;
};

TEST_F(FilePrimitives, TwoHandlesOfOneProcessConflictOnAByteRange) {
    TFileHandle first = FileOpen(Path, false, false);
    TFileHandle second = FileOpen(Path, false, false);
    ASSERT_TRUE(first.IsValid() && second.IsValid());
    // 4294967278, far past the end of the ten-byte file: a range can be locked where the file has
    // no bytes.
    const int64_t recordLock = 4'294'967'295LL - 17;
    ASSERT_TRUE(FileLockRegion(first, recordLock, 1));
    // The lock must belong to the handle and not to the process. Classic POSIX record locks would
    // let the second handle through, since one process never conflicts with itself there.
    EXPECT_FALSE(FileLockRegion(second, recordLock, 1));
    // Translates the error of the call that has just failed, so it has to come before any other
    // call that could change it.
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSEACCES);
    EXPECT_TRUE(FileLockRegion(second, recordLock - 1, 1));  // the neighbouring record is free
    ASSERT_TRUE(FileUnlockRegion(first, recordLock, 1));
    EXPECT_TRUE(FileLockRegion(second, recordLock, 1));
    // Closing a handle releases its locks.
    EXPECT_FALSE(FileLockRegion(first, recordLock, 1));
    // Assigning an empty handle closes the old one. That gives up the lock just taken on this byte
    // as well as the one on the byte before it.
    second = TFileHandle();
    EXPECT_TRUE(FileLockRegion(first, recordLock, 1));
}

TEST_F(FilePrimitives, AnotherProcessIsRefusedUntilTheLockIsReleased) {
    TFileHandle mine = FileOpen(Path, false, false);
    // The region runs from 9223372036854640641 for 65535 bytes and ends below the largest signed
    // 64-bit number, so its end can be computed without overflow.
    const int64_t writeRegion = 9'223'372'036'854'706'176LL - 65535;
    ASSERT_TRUE(FileLockRegion(mine, writeRegion, 65535));
    // The handle is a local of the check, so a lock the child obtains goes away with it. One byte
    // at 100 into the region is enough to show that the whole range is held and not just its
    // start.
    auto childLocks = [this] {
        TFileHandle theirs = FileOpen(Path, false, false);
        return theirs.IsValid() && FileLockRegion(theirs, writeRegion + 100, 1);
    };
    // Status 1 would also come from a failed open. The same check giving 0 after the unlock shows
    // that the lock alone was the cause.
    EXPECT_EQ(InChild(childLocks), 1);
    ASSERT_TRUE(FileUnlockRegion(mine, writeRegion, 65535));
    EXPECT_EQ(InChild(childLocks), 0);
}

// The second argument asks for reading only and the third for exclusive use. Handles made inside
// an expectation are closed when that statement ends, so they do not disturb the next one; the
// named ones last to the end of their block.
TEST_F(FilePrimitives, ShareModes) {
    {
        TFileHandle shared = FileOpen(Path, true, false);
        ASSERT_TRUE(shared.IsValid());
        EXPECT_TRUE(FileOpen(Path, false, false).IsValid());
        EXPECT_FALSE(FileOpen(Path, false, true).IsValid());
        EXPECT_EQ(OSErrorToEngineError(), VDB_OSEACCES);
        // A create is refused too, and leaves the contents alone.
        EXPECT_FALSE(FileCreate(Path).IsValid());
        EXPECT_EQ(ReadText(Path), "0123456789");
        EXPECT_EQ(InChild([this] { return FileOpen(Path, true, true).IsValid(); }), 1);
    }
    {
        TFileHandle exclusive = FileOpen(Path, false, true);
        ASSERT_TRUE(exclusive.IsValid());
        // An exclusive handle keeps out even a reader that is willing to share.
        EXPECT_FALSE(FileOpen(Path, true, false).IsValid());
        EXPECT_EQ(OSErrorToEngineError(), VDB_OSEACCES);
        EXPECT_EQ(InChild([this] { return FileOpen(Path, true, false).IsValid(); }), 1);
    }
    // Succeeds only if both blocks above have released their hold. This handle is closed again
    // before the create that follows, which would be refused otherwise.
    EXPECT_TRUE(FileOpen(Path, false, true).IsValid());
    TFileHandle created = FileCreate(Path);
    ASSERT_TRUE(created.IsValid());
    EXPECT_EQ(ReadText(Path), "");
}

TEST_F(FilePrimitives, OpenFailures) {
    // Cleared so that an error left over from earlier calls cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(FileOpen(Dir.File("missing.dat"), true, false).IsValid());
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSENOENT);
    // A folder is refused under either access, with the same error.
    for (const bool readOnly : {true, false}) {
        errno = 0;
        // The system itself opens a folder for reading without complaint and refuses it only for
        // writing, with a different error. The primitive has to even this out.
        EXPECT_FALSE(FileOpen(Dir.Path, readOnly, false).IsValid()) << readOnly;
        EXPECT_EQ(OSErrorToEngineError(), VDB_OSEACCES) << readOnly;
    }
    // Creating a file does not create the folders on the way to it.
    EXPECT_FALSE(FileCreate(Dir.File("no/such/dir.dat")).IsValid());
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSENOENT);
    TFileHandle readOnly = FileOpen(Path, true, false);
    EXPECT_EQ(FileWrite(readOnly, "x", 1), -1);
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSEBADF);
}

TEST_F(FilePrimitives, PositionsBeyondFourGigabytes) {
    TFileHandle file = FileOpen(Path, false, false);
    // Above 4294967296, so an offset cut to 32 bits would land at 705032704 instead.
    const int64_t far = 5'000'000'000LL;
    EXPECT_EQ(FileSeek(file, far, SeekFromStart), far);
    // Seeking past the end does not lengthen the file, but this write does. The size becomes
    // 5000000001, with a hole before the last byte that most file systems do not store.
    EXPECT_EQ(FileWrite(file, "Z", 1), 1);
    EXPECT_EQ(FileSeek(file, 0, SeekFromEnd), far + 1);
    EXPECT_EQ(FileSeek(file, -1, SeekFromCurrent), far);
    char byte = 0;
    EXPECT_EQ(FileRead(file, &byte, 1), 1);
    EXPECT_EQ(byte, 'Z');

    EXPECT_EQ(FileSeek(file, 4, SeekFromStart), 4);
    // Cuts the file at the current position, which the seek has set to 4, so "0123" remains.
    EXPECT_TRUE(FileTruncate(file));
    EXPECT_EQ(FileSeek(file, 0, SeekFromEnd), 4);
    char buffer[8] = {};
    EXPECT_EQ(FileSeek(file, 2, SeekFromStart), 2);
    EXPECT_EQ(FileRead(file, buffer, 8), 2);  // short at the end of the file
    EXPECT_EQ(std::string(buffer, 2), "23");
    // At the end of the file a read gives 0, which is not an error; failures give -1.
    EXPECT_EQ(FileRead(file, buffer, 8), 0);
    EXPECT_TRUE(FileFlush(file));
    // An origin that is none of the three known ones is refused.
    EXPECT_EQ(FileSeek(file, 0, 7), -1);
    EXPECT_TRUE(FileClose(file));
    EXPECT_FALSE(file.IsValid());
}

// Reads of several places handed over together give each place what a read
// at its offset gives: whole, short at the end of the file, nothing past it,
// an error for a bad offset; more places than one system call takes; a
// closed handle fails every one of them.
TEST_F(FilePrimitives, ReadsOfSeveralPlacesGiveWhatAReadAtEachGives) {
    std::string bytes(300'000, '\0');
    // 131 * i alone repeats every 256 bytes, so a read displaced by 4096 would look right. The
    // slow term i / 251 breaks that: byte 0 is 0, byte 256 is 1 and byte 4096 is 16.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    WriteText(Path, bytes);
    const auto size = static_cast<int64_t>(bytes.size());
    TFileHandle file = FileOpen(Path, true, false);
    ASSERT_TRUE(file.IsValid());

    struct TCase {
        const char* Name;
        std::vector<std::pair<int64_t, int32_t>> Places;  // offset, count
    };
    std::vector<std::pair<int64_t, int32_t>> many;
    // 7919 * 37 is 293003, so modulo 300000 each place lies 6997 bytes before the last one,
    // wrapping round at the start. The counts grow from 96 to 245, so a result credited to the
    // wrong place shows in its count.
    for (int32_t i = 0; i < 150; ++i) many.emplace_back((static_cast<int64_t>(i) * 7919 * 37) % size, 96 + i);
    const std::vector<TCase> cases = {
        {"one place", {{1000, 4096}}},
        {"places far apart, out of order", {{250'000, 500}, {12, 500}, {131'072, 4096}, {4095, 2}}},
        {"overlapping places", {{100, 1000}, {600, 1000}, {100, 1000}}},
        {"the file's last bytes and beyond", {{size - 10, 100}, {size, 50}, {size + 4096, 8}, {0, 16}}},
        {"empty and bad places", {{5, 0}, {-4, 10}, {20, 10}}},
        {"more places than one call takes", many},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::vector<char>> areas;
        std::vector<TReadSpan> spans;
        for (const auto& [offset, count] : c.Places) {
            // One byte more than asked for, filled with a known value, reveals a read that writes
            // too far. It also keeps the area from being empty for a count of 0.
            areas.emplace_back(static_cast<std::size_t>(std::max(count, 0)) + 1, '\x5A');
            // The pointers stay good while areas grows, because moving an inner vector hands over
            // its heap block instead of copying it.
            spans.push_back({.Offset = offset, .Buffer = areas.back().data(), .Count = count});
        }
        FileReadSpans(file, spans);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            std::vector<char> alone(areas[i].size(), '\x5A');
            errno = 0;
            // The single read is the yardstick: the test fixes no results of its own but demands
            // the same count, error and bytes from both ways.
            const int32_t done = FileReadAt(file, spans[i].Offset, alone.data(), spans[i].Count);
            // errno means something only after a failure, and it is saved before the expectations
            // below can change it.
            const int error = done < 0 ? errno : 0;
            EXPECT_EQ(spans[i].Done, done) << "place " << i;
            EXPECT_EQ(spans[i].Error, error) << "place " << i;
            EXPECT_EQ(areas[i], alone) << "place " << i;  // nothing written past what was read
        }
    }

    const TFileHandle closed;
    std::vector<char> area(64);
    std::vector<TReadSpan> spans = {{.Offset = 0, .Buffer = area.data(), .Count = 64},
                                    {.Offset = 64, .Buffer = area.data(), .Count = 64}};
    FileReadSpans(closed, spans);
    // Each span must carry the failure itself, so a caller that looks at just one of them still
    // learns of it. No bytes arrive, so the two can share one buffer.
    for (const TReadSpan& span : spans) {
        EXPECT_EQ(span.Done, -1);
        EXPECT_EQ(span.Error, EBADF);
    }
}

// Writes of several places handed over together give each place what a write
// at its offset gives, and leave the file as those writes do: places far
// apart and past the end, more than one system call takes, a bad place
// among good ones (those after it are written all the same), a file full
// from a byte on (the place across that byte cut short, then failed), a
// handle opened for reading and a closed one.
TEST_F(FilePrimitives, WritesOfSeveralPlacesGiveWhatAWriteAtEachGives) {
    const std::string original(300'000, '\x11');
    const auto size = static_cast<int64_t>(original.size());
    // A second file with the same start receives the same writes one at a time, and the two are
    // compared at the end.
    const std::string alonePath = Dir.File("alone.dat");
    struct TCase {
        const char* Name;
        std::vector<std::pair<int64_t, int32_t>> Places;  // offset, count
        uint64_t FullFrom = 0;                            // 0: no bound
        bool ReadOnly = false;
    };
    std::vector<std::pair<int64_t, int32_t>> many;
    // The offsets fall from 297855 to 4 in steps of 1999. With at most 245 bytes each, the places
    // never overlap, so the order of writing cannot change the outcome.
    for (int32_t i = 0; i < 150; ++i) many.emplace_back(static_cast<int64_t>(149 - i) * 1999 + 4, 96 + i);
    // With the bound at 200000, the place at 199000 has room for 1000 of its 4096 bytes and the
    // one at 250000 for none, while the one at 300 is still written. Among the places past the
    // end, a gap of zeros is left between the two groups of bytes.
    const std::vector<TCase> cases = {
        {"one place", {{1000, 4096}}},
        {"places far apart, out of order", {{250'000, 500}, {12, 500}, {131'072, 4096}, {4095, 2}}},
        {"places past the end", {{size + 4096, 100}, {size - 10, 20}, {0, 16}}},
        {"more places than one call takes", many},
        {"empty and bad places among good ones", {{5, 0}, {100, 10}, {-4, 10}, {20, 10}, {40, -1}, {60, 10}}},
        {"a file full from a byte on", {{100, 500}, {199'000, 4096}, {250'000, 10}, {300, 10}}, 200'000},
        {"a handle opened for reading", {{0, 10}, {100, 10}}, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files start over for each case, so neither bytes nor length carry over from the
        // last one.
        WriteText(Path, original);
        WriteText(alonePath, original);
        TFileHandle batched = FileOpen(Path, c.ReadOnly, false);
        TFileHandle alone = FileOpen(alonePath, c.ReadOnly, false);
        ASSERT_TRUE(batched.IsValid() && alone.IsValid());
        std::vector<std::string> sources;
        std::vector<TWriteSpan> spans;
        // The letter follows from the place's index, so bytes that end up at another place's
        // offset are noticed.
        for (const auto& [offset, count] : c.Places)
            sources.emplace_back(static_cast<std::size_t>(std::max(count, 0)), static_cast<char>('A' + sources.size() % 26));
        // The pointers are taken in a second loop, once sources has stopped growing. A short
        // string keeps its text inside the object, so moving it to a larger vector would leave an
        // earlier pointer dangling.
        for (std::size_t i = 0; i < sources.size(); ++i)
            spans.push_back({.Offset = c.Places[i].first, .Buffer = sources[i].data(), .Count = c.Places[i].second});
        {
            // The bound covers both the batch and the single writes, so they meet the same limit.
            // It ends with this block, before the files are closed and read back.
            std::optional<vesora::testing::TFileSizeLimit> full;
            if (c.FullFrom != 0) full.emplace(c.FullFrom);
            FileWriteSpans(batched, spans);
            for (std::size_t i = 0; i < spans.size(); ++i) {
                errno = 0;
                const int32_t done = FileWriteAt(alone, spans[i].Offset, spans[i].Buffer, spans[i].Count);
                const int error = done < 0 ? errno : 0;
                EXPECT_EQ(spans[i].Done, done) << "place " << i;
                EXPECT_EQ(spans[i].Error, error) << "place " << i;
            }
        }
        EXPECT_TRUE(FileClose(batched));
        EXPECT_TRUE(FileClose(alone));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 300000 bytes.
        EXPECT_TRUE(ReadText(Path) == ReadText(alonePath)) << "the files differ";
    }

    const TFileHandle closed;
    std::string bytes(64, 'x');
    std::vector<TWriteSpan> spans = {{.Offset = 0, .Buffer = bytes.data(), .Count = 64},
                                     {.Offset = 64, .Buffer = bytes.data(), .Count = 64}};
    FileWriteSpans(closed, spans);
    for (const TWriteSpan& span : spans) {
        EXPECT_EQ(span.Done, -1);
        EXPECT_EQ(span.Error, EBADF);
    }
}

TEST_F(FilePrimitives, ReadOnlyAttribute) {
    errno = 0;
    // 255 is a third answer besides 0 and 1: the attribute could not be read, and errno says why.
    EXPECT_EQ(FileIsReadOnly(Dir.File("missing.dat")), 255);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(FileIsReadOnly(Path), 0);
    ASSERT_EQ(::chmod(Path.c_str(), 0444), 0);
    EXPECT_EQ(FileIsReadOnly(Path), 1);
}

TEST_F(FilePrimitives, AgeAndExistence) {
    std::tm local{};
    // The year counts from 1900 and the month from 0, so 5 is June. With -1 for daylight saving,
    // mktime decides which applies, as the age is expected in local time.
    local.tm_year = 2020 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 31;
    local.tm_isdst = -1;
    utimbuf times{};
    times.actime = times.modtime = std::mktime(&local);
    ASSERT_EQ(::utime(Path.c_str(), &times), 0);
    // The year counts from 1980 in the bits from 9 up, the month from bit 5 and the day below it:
    // 20480 + 192 + 15 = 20687.
    const int32_t date = (40 << 9) | (6 << 5) | 15;
    // Seconds are kept in units of two, so 31 is stored as 15 and the odd second is lost: 20480 +
    // 640 + 15 = 21135.
    const int32_t time = (10 << 11) | (20 << 5) | (31 / 2);
    EXPECT_EQ(FileAge(Path), (date << 16) | time);
    EXPECT_TRUE(FileExists(Path));

    // Only files count: a folder gives the same two answers as a name that is not there.
    EXPECT_EQ(FileAge(Dir.Path), -1);
    EXPECT_FALSE(FileExists(Dir.Path));
    EXPECT_EQ(FileAge(Dir.File("missing.dat")), -1);
    EXPECT_FALSE(FileExists(Dir.File("missing.dat")));

    // A file dated before DOS date-times begin has no age, but it exists.
    times.actime = times.modtime = 86400 * 365;
    ASSERT_EQ(::utime(Path.c_str(), &times), 0);
    EXPECT_EQ(FileAge(Path), -1);
    EXPECT_TRUE(FileExists(Path));
}

TEST_F(FilePrimitives, RenameNeverReplacesAndDeleteRemoves) {
    const std::string other = Dir.File("other.dat");
    WriteText(other, "keep");
    // The plain system rename would silently replace the other file, so the primitive has to
    // refuse a name already taken.
    EXPECT_FALSE(FileRename(Path, other));
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSEACCES);
    EXPECT_EQ(ReadText(other), "keep");
    EXPECT_TRUE(DeleteFile(other));
    EXPECT_FALSE(FileExists(other));
    EXPECT_TRUE(FileRename(Path, other));
    EXPECT_EQ(ReadText(other), "0123456789");
    // The rename has moved the file away, so nothing is left under the old name to delete.
    EXPECT_FALSE(DeleteFile(Path));
    EXPECT_EQ(OSErrorToEngineError(), VDB_OSENOENT);
}

TEST_F(FilePrimitives, ListFilesByMask) {
    // table.dat from the setup is in the folder too and appears in the lists. The folder made next
    // matches *.dat by name but must not be listed.
    for (const char* name : {"B.DAT", "a.dat", "c.idx", "noext", ".hidden.dat", "x.data"}) WriteText(Dir.File(name), "");
    ::mkdir(Dir.File("folder.dat").c_str(), 0755);
    // An entry from before shows whether a listing replaces the list or adds to it.
    std::vector<std::string> list{"stale"};
    // The expected lists fix the rules: case is ignored both in matching and in sorting, so B.DAT
    // comes between a.dat and table.dat. *.dat does not take in x.data, *.* also takes a name
    // without an extension, and names that start with a dot are left out.
    struct Case {
        std::string Mask;
        bool WithExtension;
        std::vector<std::string> Expected;
    } cases[] = {
        {"*.dat", true, {"a.dat", "B.DAT", "table.dat"}},
        {"*.DAT", false, {"a", "B", "table"}},
        {"?.idx", true, {"c.idx"}},
        {"*.*", true, {"a.dat", "B.DAT", "c.idx", "noext", "table.dat", "x.data"}},
        {"t*", false, {"table"}},
        {"*.zip", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mask);
        ListFiles(Dir.Path + "/" + c.Mask, list, c.WithExtension);
        EXPECT_EQ(list, c.Expected);
    }
    // A folder that does not exist gives an empty list and no exception.
    ListFiles(Dir.File("missing/*.*"), list, true);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace vesora::vdblb
