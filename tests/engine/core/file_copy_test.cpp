// Copy streams of whole files: the exact bytes written, round trips at every
// level and around chunk boundaries, a format check by an independent Python
// reader, streams one after another in a backup file, progress, and damaged
// or short streams refused instead of restored as shorter files.
#include <gtest/gtest.h>
#include <stdexcept>

#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/engine_file.h"
#include "engine_test_support.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::ReadBytes;
using testing::SampleBytes;
using testing::TTempDir;
using testing::WriteBytes;

// The fixture holds one engine and one temporary folder for a test. The helpers hand out files
// bound to that engine by pointer owner, kept as locals of the test body, so they are gone before
// the engine they refer to. Nearly all expectations come down to comparing whole byte vectors
// through these helpers.
class FileCopies : public ::testing::Test {
protected:
    std::unique_ptr<TEngineFile> Opened(const std::string& name, bool inMemory = false) {
        auto file = std::make_unique<TEngineFile>(Engine);
        file->Name = name;
        file->InMemory = inMemory;
        file->Open();
        return file;
    }
    // Creates the file and leaves its position after the bytes just written. The tests copy from
    // it without seeking back, so a copy has to begin at byte 0 by itself.
    std::unique_ptr<TEngineFile> Created(const std::string& name, const std::vector<uint8_t>& data,
                                         bool inMemory = false) {
        auto file = std::make_unique<TEngineFile>(Engine);
        file->Name = name;
        file->InMemory = inMemory;
        file->CreateFile();
        if (!data.empty()) file->Write(data.data(), static_cast<int32_t>(data.size()));
        return file;
    }
    // Reads the whole file whatever its position was, and leaves the position at the end. Seeking
    // to the start comes first because a copy or a write has moved it.
    std::vector<uint8_t> Contents(TEngineFile& file) {
        std::vector<uint8_t> bytes(static_cast<std::size_t>(file.GetSize()));
        file.Seek(SeekOriginStart, 0);
        // An empty vector may have a null data pointer, so nothing is read for a file of no bytes.
        if (!bytes.empty()) file.Read(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        return bytes;
    }
    // What a compressed stream starts with: the 16 bytes of an MD5 digest and one byte for the
    // level, 17 in all. The first chunk's length therefore sits at offset 17 and its data at
    // offset 21.
    std::vector<uint8_t> Header(uint8_t level) {
        const TDigest tag = MD5OfString("VDB_COMP");
        std::vector<uint8_t> header(tag.begin(), tag.end());
        header.push_back(level);
        return header;
    }

    TDataEngine Engine;
    TTempDir Dir;
};

TEST_F(FileCopies, TheBytesOfAStream) {
    auto empty = Created(Dir.File("Empty.dat"), {});
    // An empty source still gets its header, but no chunk of length zero after it.
    empty->CopyToNewFile(Dir.File("Empty.cpy"), 1, nullptr, 10);
    EXPECT_EQ(ReadBytes(Dir.File("Empty.cpy")), Header(1));  // exactly 17 bytes

    // Exactly one full chunk, the size at which a writer that looks for more data only afterwards
    // could add an empty second chunk.
    const std::vector<uint8_t> data = SampleBytes(65536);
    auto full = Created(Dir.File("Full.dat"), data);
    full->CopyToNewFile(Dir.File("Full.cpy"), 6, nullptr, 10);
    const std::vector<uint8_t> stream = ReadBytes(Dir.File("Full.cpy"));
    // The test must stop here if the stream is too short, since the lines below index up to byte
    // 20 and read on from byte 21.
    ASSERT_GT(stream.size(), 21u);
    EXPECT_TRUE(std::equal(stream.begin(), stream.begin() + 17, Header(6).begin()));
    // The length is stored low byte first: 34 12 01 00 would be 0x11234, or 70196. The last byte
    // is widened before its shift because a byte of 128 or more moved up by 24 bits would not fit
    // a signed int.
    const uint32_t chunk = stream[17] | stream[18] << 8 | stream[19] << 16 | uint32_t(stream[20]) << 24;
    EXPECT_EQ(stream.size(), 21 + chunk);  // one chunk and nothing after it
    EXPECT_EQ(Engine.DecompressBuffer(stream.data() + 21, chunk, 65536), data);

    // Level 0 writes the bytes as they are, with neither header nor chunk lengths, so such a copy
    // is identical to its source.
    full->CopyToNewFile(Dir.File("Raw.cpy"), 0, nullptr, 10);
    EXPECT_EQ(ReadBytes(Dir.File("Raw.cpy")), data);
}

TEST_F(FileCopies, RoundTripsAroundChunkBoundaries) {
    for (const bool inMemory : {false, true}) {
        // 65535 gives one short chunk, 65536 one full chunk, 65537 a full one and a single byte,
        // and 200000 three full ones and 3392 bytes.
        for (const std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200000u}) {
            for (const uint8_t level : {0, 1, 9}) {
                // The level is turned into an int because a uint8_t would be printed as a
                // character.
                SCOPED_TRACE(::testing::Message() << "memory " << inMemory << ", " << size << " bytes, level " << int(level));
                // Files in memory go by a plain name, while those on disk need the path of the
                // temporary folder.
                const std::string stem = inMemory ? "M" : Dir.File("D");
                const std::vector<uint8_t> data = SampleBytes(size, static_cast<uint32_t>(size));
                auto source = Created(stem + ".dat", data, inMemory);
                source->CopyToNewFile(stem + ".cpy", level, nullptr, 10);
                // Restored over a longer file: nothing of it stays behind.
                auto target = Created(stem + ".new", SampleBytes(size + 1000, 99), inMemory);
                // The reader is not told the level: it has to tell a raw copy from a compressed
                // one by the stream itself. With a size of 0 the target must shrink from 1000
                // bytes to none.
                target->CopyFromFile(stem + ".cpy", nullptr, 10);
                EXPECT_EQ(target->GetSize(), static_cast<int64_t>(size));
                EXPECT_EQ(Contents(*target), data);
            }
        }
    }
}

TEST_F(FileCopies, AnIndependentReaderAgreesOnTheFormat) {
    const std::vector<uint8_t> data = SampleBytes(150000);
    auto source = Created(Dir.File("Source.dat"), data);
    source->CopyToNewFile(Dir.File("Source.cpy"), 6, nullptr, 10);
    // The expected bytes go to a file of their own, so the script compares with the test's data
    // and not with anything the engine wrote.
    WriteBytes(Dir.File("Source.plain"), data);
    // The script walks from offset 17, taking a little-endian length and then that many bytes as a
    // complete zlib stream. 150000 bytes must come out as 65536 + 65536 + 18928. A failed assert
    // or a zlib error ends Python with a status other than 0, which is all the test looks at.
    const char* script =
        "import sys, zlib, hashlib, struct\n"
        "s = open(sys.argv[1], \"rb\").read()\n"
        "assert s[:16] == hashlib.md5(b\"VDB_COMP\").digest() and s[16] == 6\n"
        "i, out, sizes = 17, b\"\", []\n"
        "while i < len(s):\n"
        "    (n,) = struct.unpack(\"<i\", s[i:i + 4])\n"
        "    piece = zlib.decompress(s[i + 4:i + 4 + n])\n"
        "    sizes.append(len(piece)); out += piece; i += 4 + n\n"
        "assert sizes == [65536, 65536, 18928], sizes\n"
        "assert out == open(sys.argv[2], \"rb\").read()\n";
    EXPECT_EQ(testing::RunPython(script, {Dir.File("Source.cpy"), Dir.File("Source.plain")}), 0);
}

TEST_F(FileCopies, StreamsOneAfterAnotherInABackupFile) {
    for (const uint8_t level : {0, 6}) {
        SCOPED_TRACE(int(level));
        // 70000 bytes make two chunks, 65536 and 4464, so skipping the first stream has to cross a
        // chunk boundary. The second stream is exactly one full chunk, after which the reader must
        // stop by the known size.
        const std::vector<uint8_t> first = SampleBytes(70000, 1);
        const std::vector<uint8_t> second = SampleBytes(65536, 2);
        auto data = Created(Dir.File("T.dat"), first);
        auto index = Created(Dir.File("T.idx"), second);
        auto backup = Created(Dir.File("T.bck"), {'H', 'D'});  // a header before the streams
        // Both copies write at the backup's current position, here byte 2 and then right behind
        // the first stream.
        data->CopyToOpenFile(*backup, level, nullptr, 10);
        index->CopyToOpenFile(*backup, level, nullptr, 10);
        backup->Write("end", 3);

        auto restored = Created(Dir.File("R.idx"), {});
        backup->Seek(SeekOriginStart, 2);
        // Skipping takes the original size, not the stored one, since a raw stream has no lengths
        // of its own. It moves the backup on and writes nothing to the restored file, which would
        // otherwise hold more than the second stream.
        restored->SkipCopyIn(*backup, static_cast<int64_t>(first.size()));
        restored->CopyFromOpenFile(*backup, static_cast<int64_t>(second.size()), nullptr, 10);
        EXPECT_EQ(Contents(*restored), second);
        char tail[3] = {};
        backup->Read(tail, 3, false);  // the source is left right after the stream
        EXPECT_EQ(std::string(tail, 3), "end");
    }
}

TEST_F(FileCopies, ProgressIsMonotoneAndEndsAt100) {
    // Twenty chunks are 5 percent each, so a step of 10 spans two of them. Reports of 0, 10 and so
    // on up to 100 would be 11, one below the limit checked further down.
    auto source = Created(Dir.File("Big.dat"), SampleBytes(20 * 65536));
    std::vector<int32_t> reports;
    std::string reportedName;
    auto progress = [&](const std::string& name, int32_t percent) {
        reportedName = name;
        reports.push_back(percent);
    };
    source->CopyToNewFile(Dir.File("Big.cpy"), 1, progress, 10);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_LE(reports.size(), 12u);  // at most one report per 10 percent
    // The loop leaves out the last report, because the closing 100 may follow sooner than a full
    // step, as after 95.
    for (std::size_t i = 1; i + 1 < reports.size(); ++i) EXPECT_GE(reports[i], reports[i - 1] + 10);
    EXPECT_EQ(reportedName, Dir.File("Big.dat"));  // the source while writing

    // The same list and callback serve the second copy, so the reports of the first must go.
    reports.clear();
    auto target = Created(Dir.File("Back.dat"), {});
    target->CopyFromFile(Dir.File("Big.cpy"), progress, 25);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reportedName, Dir.File("Back.dat"));  // the destination while reading
}

TEST_F(FileCopies, DamagedOrShortStreamsAreRefused) {
    const std::vector<uint8_t> data = SampleBytes(140000);
    auto source = Created(Dir.File("S.dat"), data);
    source->CopyToNewFile(Dir.File("S.cpy"), 6, nullptr, 10);
    // Closed here because the raw checks at the end open S.dat again through another object.
    source->Close();
    const std::vector<uint8_t> stream = ReadBytes(Dir.File("S.cpy"));
    const uint32_t firstChunk = stream[17] | stream[18] << 8 | stream[19] << 16 | uint32_t(stream[20]) << 24;
    const std::vector<uint8_t> previous = SampleBytes(1000, 5);

    // Keeps the first cut bytes of the good stream and then lays bytes over them from position at.
    // The patch must end within the cut, since copying does not lengthen the vector. With the
    // defaults it only shortens.
    auto patched = [&](std::size_t cut, std::size_t at = 0, std::vector<uint8_t> bytes = {}) {
        std::vector<uint8_t> damaged(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
        std::copy(bytes.begin(), bytes.end(), damaged.begin() + static_cast<std::ptrdiff_t>(at));
        return damaged;
    };
    // The good stream holds chunks of 65536, 65536 and 8928 bytes once expanded. A cut at 16
    // leaves the whole tag, which must not pass for a raw file of 16 bytes; a cut at 19 leaves two
    // of the four length bytes. The patched length 01 00 02 00 reads as 131073. The zeros at byte
    // 40 fall 19 bytes into the first chunk's data, so its length stays right and only expanding
    // it can show the damage.
    const struct {
        const char* What;
        std::vector<uint8_t> Stream;
    } cases[] = {
        {"tag without its level", patched(16)},
        {"cut inside a length", patched(19)},
        {"cut inside a chunk", patched(21 + firstChunk / 2)},
        {"cut inside the last chunk", patched(stream.size() - 1)},
        {"a chunk longer than the read buffer", patched(stream.size(), 17, {0x01, 0x00, 0x02, 0x00})},
        {"a damaged chunk", patched(stream.size(), 40, {0x00, 0x00, 0x00, 0x00, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        WriteBytes(Dir.File("Bad.cpy"), c.Stream);
        auto target = Created(Dir.File("Bad.dat"), previous);
        // Only the error code is asked for; the test does not say what the target holds after a
        // refused copy.
        EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromFile(Dir.File("Bad.cpy"), nullptr, 10); }), VDB_UNCOMPRESS);
    }

    // A short piece that is not the last: two streams glued together.
    std::vector<uint8_t> twice = stream;
    // Starting at byte 17 leaves out the second header, so the chunks simply go on: 65536, 65536,
    // 8928, 65536, 65536, 8928. Each is sound by itself, and only the rule that a chunk before the
    // last is full gives the stream away.
    twice.insert(twice.end(), stream.begin() + 17, stream.end());
    WriteBytes(Dir.File("Twice.cpy"), twice);
    auto target = Created(Dir.File("Twice.dat"), {});
    EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromFile(Dir.File("Twice.cpy"), nullptr, 10); }), VDB_UNCOMPRESS);

    // Inside a backup the size is known: a stream that ends before it, or
    // expands past it, is refused, compressed or raw.
    auto backup = Opened(Dir.File("S.cpy"));
    const int64_t size = static_cast<int64_t>(data.size());
    // The stream runs out at 140000 bytes while 140001 are asked for.
    EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromOpenFile(*backup, size + 1, nullptr, 10); }), VDB_UNCOMPRESS);
    // The failed copy has moved the position, so each further attempt starts again from the
    // header.
    backup->Seek(SeekOriginStart, 0);
    // With 139999 bytes asked for, the third chunk expands to 8928 where only 8927 are still due.
    EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromOpenFile(*backup, size - 1, nullptr, 10); }), VDB_UNCOMPRESS);
    backup->Seek(SeekOriginStart, 0);
    EXPECT_EQ(ErrorCodeOf([&] { target->SkipCopyIn(*backup, size + 1); }), VDB_UNCOMPRESS);
    auto raw = Opened(Dir.File("S.dat"));
    // A raw stream has nothing to expand, so running out of bytes is a read error here and not a
    // decompression error.
    EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromOpenFile(*raw, size + 1, nullptr, 10); }), VDB_READERR);
    raw->Seek(SeekOriginStart, 0);
    EXPECT_EQ(ErrorCodeOf([&] { target->SkipCopyIn(*raw, size + 1); }), VDB_READERR);
}

TEST_F(FileCopies, FailuresLeaveNoCopyBehindAndNameTheFile) {
    auto source = Created(Dir.File("F.dat"), SampleBytes(100000));
    // The handler throws a plain standard exception, which the copy must turn into the engine's
    // own error. The return type is spelled out because a body that only throws would be taken to
    // return void.
    Engine.SetCompressHandler(nullptr, [](void*, const uint8_t*, std::size_t, uint8_t) -> std::vector<uint8_t> {
        throw std::runtime_error("disk compressor gone");
    });
    // The handler stays in place for the rest of the test, which is why the later copy to H.cpy
    // uses level 0: it does not compress.
    EXPECT_EQ(ErrorCodeOf([&] { source->CopyToNewFile(Dir.File("F.cpy"), 6, nullptr, 10); }), VDB_COMPRESS);
    EXPECT_FALSE(Engine.FileExists(Dir.File("F.cpy"), false));
    // Besides the file on disk, the engine must not keep an object under the name of the failed
    // copy.
    EXPECT_EQ(Engine.FindFile(Dir.File("F.cpy"), false), nullptr);

    auto target = Created(Dir.File("G.dat"), {});
    // Caught by hand because the file name in the error matters as well as its code: it must be
    // the missing source, not the target G.dat.
    try {
        target->CopyFromFile(Dir.File("Missing.cpy"), nullptr, 10);
        ADD_FAILURE() << "copied from a missing file";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_OSENOENT);
        EXPECT_EQ(e.ErrorTableName, Dir.File("Missing.cpy"));
    }
    // The source is opened exclusively: a user of it keeps the copy out.
    source->CopyToNewFile(Dir.File("H.cpy"), 0, nullptr, 10);
    // Held in a variable so that H.cpy is still open when the copy below asks for it.
    auto user = Opened(Dir.File("H.cpy"));
    EXPECT_EQ(ErrorCodeOf([&] { target->CopyFromFile(Dir.File("H.cpy"), nullptr, 10); }), VDB_OSEACCES);
}

}  // namespace
}  // namespace vesora
