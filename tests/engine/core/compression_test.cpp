// Compression of whole buffers: interchange with Python's zlib both ways,
// damaged and truncated streams, the bound on expanded output, and the hooks.
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine_test_support.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::ReadBytes;
using testing::RunPython;
using testing::SampleBytes;
using testing::TTempDir;
using testing::WriteBytes;

// Passed where the size limit must play no part, so that a failure can only come from the stream
// itself and a success doesn't depend on the caller knowing the size.
constexpr std::size_t NoBound = SIZE_MAX;

// Works in three passes: the engine packs each case and unpacks its own stream, one Python process
// checks those streams and packs the same data, and the engine then unpacks what Python wrote.
TEST(Compression, PythonReadsOursAndWeReadPythons) {
    TDataEngine engine;
    TTempDir dir;
    // Levels 0, 1 and 9 are zlib's stored, fastest and densest modes. The empty case matters
    // because zlib still writes a header and checksum for no data, so its stream isn't empty.
    const struct {
        std::vector<uint8_t> Data;
        uint8_t Level;
    } cases[] = {
        {{}, 6},
        {SampleBytes(1000), 0},
        {SampleBytes(70000), 1},
        {SampleBytes(70000), 9},
        {std::vector<uint8_t>(100000, 'x'), 6},  // expands far past the first output buffer
    };
    // One Python run checks each of our streams and writes its own of the
    // same data: arguments come in fours (ours, plain, theirs, level).
    const char* script =
        "import sys, zlib\n"
        "a = sys.argv[1:]\n"
        "for i in range(0, len(a), 4):\n"
        "    plain = open(a[i + 1], \"rb\").read()\n"
        "    assert zlib.decompress(open(a[i], \"rb\").read()) == plain, a[i]\n"
        "    open(a[i + 2], \"wb\").write(zlib.compress(plain, int(a[i + 3])))\n";
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::vector<uint8_t> packed = engine.CompressBuffer(c.Data.data(), c.Data.size(), c.Level);
        // The bound equals the plain size exactly, 0 for the first case, so output that just fills
        // the bound has to be accepted.
        EXPECT_EQ(engine.DecompressBuffer(packed.data(), packed.size(), c.Data.size()), c.Data) << "case " << i;
        // The case index names the files, so case 2 uses 2.ours, 2.plain and 2.theirs, and the
        // last loop finds them again by the same index.
        const std::string stem = dir.File(std::to_string(i));
        WriteBytes(stem + ".ours", packed);
        WriteBytes(stem + ".plain", c.Data);
        arguments.insert(arguments.end(), {stem + ".ours", stem + ".plain", stem + ".theirs", std::to_string(c.Level)});
    }
    // Fatal on purpose: the .theirs files are complete only if the script got through every case,
    // and the loop below reads them all.
    ASSERT_EQ(RunPython(script, arguments), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::vector<uint8_t> theirs = ReadBytes(dir.File(std::to_string(i)) + ".theirs");
        EXPECT_EQ(engine.DecompressBuffer(theirs.data(), theirs.size(), NoBound), cases[i].Data) << "case " << i;
    }
}

TEST(Compression, TruncatedOrAlteredStreamsFailWithoutPartialData) {
    TDataEngine engine;
    const std::vector<uint8_t> plain = SampleBytes(3000);
    const std::vector<uint8_t> packed = engine.CompressBuffer(plain.data(), plain.size(), 6);
    // Runs over every proper prefix, from no bytes at all up to one byte short. The full length is
    // left out because it is the valid stream.
    for (std::size_t length = 0; length < packed.size(); ++length)
        EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(packed.data(), length, NoBound); }), VDB_UNCOMPRESS)
            << "cut at " << length;
    // A flipped bit either fails or, where the bit carries nothing (padding
    // before the checksum), still yields exactly the original.
    for (std::size_t bit = 0; bit < packed.size() * 8; ++bit) {
        // A fresh copy each time keeps exactly one bit different from the valid stream. Bit 13,
        // for example, is byte 1 with mask 0x20.
        std::vector<uint8_t> altered = packed;
        altered[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        // Both outcomes are allowed here, so the test can't demand an error code. What it rules
        // out is a normal return with other data, or an exception of another type, which would
        // escape and fail the test.
        try {
            EXPECT_EQ(engine.DecompressBuffer(altered.data(), altered.size(), NoBound), plain) << "bit " << bit;
        } catch (const EVdbEngineError& e) {
            EXPECT_EQ(e.ErrorCode, VDB_UNCOMPRESS);
        }
    }
    // A zlib stream names its method in the low four bits of the first byte, 8 for deflate. Here
    // they hold 1, so the header is already wrong.
    const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(garbage, sizeof garbage, NoBound); }), VDB_UNCOMPRESS);
}

TEST(Compression, OutputPastTheCallersBoundIsRefused) {
    TDataEngine engine;
    const std::vector<uint8_t> bomb(4'000'000, 0);
    const std::vector<uint8_t> packed = engine.CompressBuffer(bomb.data(), bomb.size(), 9);
    // Makes sure the input really is tiny: under 10,000 bytes that stand for 4,000,000, so the
    // input's size says nothing about the output's.
    ASSERT_LT(packed.size(), 10'000u);
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(packed.data(), packed.size(), 65536); }), VDB_UNCOMPRESS);

    const std::vector<uint8_t> plain = SampleBytes(5000);
    const std::vector<uint8_t> small = engine.CompressBuffer(plain.data(), plain.size(), 1);
    EXPECT_EQ(engine.DecompressBuffer(small.data(), small.size(), plain.size()), plain);
    // One byte less than needed, 4999 for 5000, must fail. With the line before, this pins the
    // limit to the exact byte.
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(small.data(), small.size(), plain.size() - 1); }),
              VDB_UNCOMPRESS);
    // Null with length 0 is a valid input to compress, and a bound of 0 admits a stream that
    // expands to nothing.
    const std::vector<uint8_t> empty = engine.CompressBuffer(nullptr, 0, 1);
    EXPECT_TRUE(engine.DecompressBuffer(empty.data(), empty.size(), 0).empty());
}

TEST(Compression, EveryFailureBecomesOneEngineError) {
    TDataEngine engine;
    const uint8_t byte = 7;
    EXPECT_EQ(ErrorCodeOf([&] { engine.CompressBuffer(&byte, 1, 10); }), VDB_COMPRESS);  // no such zlib level

    // The handlers are static so that they convert to plain function pointers. Their state comes
    // back through the context pointer given at registration.
    struct THooks {
        int Calls = 0;
        static std::vector<uint8_t> Store(void* self, const uint8_t* input, std::size_t length, uint8_t level) {
            ++static_cast<THooks*>(self)->Calls;
            std::vector<uint8_t> output(input, input + length);
            // Adding the level as a last byte lets the test see that it reached the hook: {1, 2,
            // 3} at level 4 becomes {1, 2, 3, 4}.
            output.push_back(level);
            return output;
        }
        static std::vector<uint8_t> Unstore(void* self, const uint8_t* input, std::size_t length, std::size_t) {
            ++static_cast<THooks*>(self)->Calls;
            // Drops the level byte again and ignores the bound it is given, which leaves the size
            // check to the engine.
            return std::vector<uint8_t>(input, input + length - 1);
        }
        static std::vector<uint8_t> Fail(void*, const uint8_t*, std::size_t, uint8_t) {
            throw std::runtime_error("application failure");
        }
        // Throws an int, which a handler for std::exception wouldn't catch, so the engine has to
        // translate exceptions of any type.
        static std::vector<uint8_t> FailBack(void*, const uint8_t*, std::size_t, std::size_t) { throw 42; }
    } hooks;

    engine.SetCompressHandler(&hooks, &THooks::Store);
    engine.SetDecompressHandler(&hooks, &THooks::Unstore);
    const std::vector<uint8_t> data = {1, 2, 3};
    const std::vector<uint8_t> stored = engine.CompressBuffer(data.data(), data.size(), 4);
    EXPECT_EQ(stored, std::vector<uint8_t>({1, 2, 3, 4}));
    EXPECT_EQ(engine.DecompressBuffer(stored.data(), stored.size(), 3), data);
    // A hook's output past the bound is refused as well.
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(stored.data(), stored.size(), 2); }), VDB_UNCOMPRESS);
    // One Store and two Unstore calls. The refused one counts too: the hook ran, and its three
    // bytes were then measured against the bound of 2.
    EXPECT_EQ(hooks.Calls, 3);

    engine.SetCompressHandler(nullptr, &THooks::Fail);
    engine.SetDecompressHandler(nullptr, &THooks::FailBack);
    EXPECT_EQ(ErrorCodeOf([&] { engine.CompressBuffer(data.data(), data.size(), 6); }), VDB_COMPRESS);
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(stored.data(), stored.size(), NoBound); }), VDB_UNCOMPRESS);

    // Removing the hooks brings zlib back; an empty input is no stream.
    engine.SetCompressHandler(nullptr, nullptr);
    engine.SetDecompressHandler(nullptr, nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { engine.DecompressBuffer(nullptr, 0, NoBound); }), VDB_UNCOMPRESS);
    // Level 0 with the hooks gone: Store would have returned {1, 2, 3, 0}, which zlib couldn't
    // unpack on the next line.
    const std::vector<uint8_t> packed = engine.CompressBuffer(data.data(), data.size(), 0);
    EXPECT_EQ(engine.DecompressBuffer(packed.data(), packed.size(), NoBound), data);
}

}  // namespace
}  // namespace vesora
