// The wire frame: golden frames against an independent codec written in
// Python (data/wire_frame_codec.py: zlib, MD5 and the Blowfish of Python's
// cryptography package), which packs the same frames byte for byte and reads
// ours; frames it packs are read here; and the checks a frame from a peer
// must pass.
#include "engine/core/wire_frame.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "tests/foundation/python_oracle.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

// Takes the bytes through a string because ToHex works on text; comparing hex makes a failed
// expectation show the differing bytes readably.
std::string Hex(const std::vector<uint8_t>& bytes) {
    return testing::ToHex(std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Bytes(const std::string& hex) {
    const std::string raw = testing::FromHex(hex);
    return {raw.begin(), raw.end()};
}

// Reads the whole codec source so that RunPython can be given it as a script. A file that cannot
// be opened yields an empty script, with no error raised here.
std::string Script() {
    std::ifstream file(TestDataDir() + "/wire_frame_codec.py");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// One frame to pack, with what its header must then hold. Compression is the level asked for,
// CompressionByte the value expected in the frame: level 6 gives 60 for the 10-byte body and 61
// for the 500-byte one when the peer is 42600, yet plain 6 when it is 41000.
struct TGolden {
    const char* Name;
    uint16_t Code;
    uint8_t Compression;
    int32_t PeerVersion;
    bool Enciphered;
    std::vector<uint8_t> Body;
    // The expected frame size, or 0 where it depends on how far zlib shrinks the body and is not
    // compared. Plain sizes are the 27 header bytes plus the body, rounded up to a multiple of 8:
    // 27 + 10 = 37 gives 40, and 27 + 37 gives 64 exactly.
    uint32_t Total;
    uint8_t CompressionByte;
};

// Fills the body with letters by a fixed rule, so both codecs get the same input on each run: a,
// h, o, v, c and so on. The sequence repeats after 26 bytes, which makes the longer bodies
// compress well.
std::vector<uint8_t> Pattern(std::size_t size) {
    std::vector<uint8_t> body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(i * 7 % 26 + 'a');
    return body;
}

// The order matters in two ways: the Python replies are matched to these entries line by line, and
// other tests pick entries 0 (empty, plain) and 2 (2,000 bytes, compressed, plain) by index.
// Append new entries at the end.
const std::vector<TGolden>& Goldens() {
    static const std::vector<TGolden> goldens = {
        {"empty body", 810, 0, 42600, false, {}, 32, 0},
        {"10 bytes, level 6, server 4.26: too small to compress", 270, 6, 42600, false, Pattern(10), 40, 60},
        {"2,000 bytes, level 6, server 4.26", 270, 6, 42600, false, Pattern(2000), 0, 6},
        {"500 bytes, level 6, server 4.26: level 1", 270, 6, 42600, false, Pattern(500), 0, 61},
        {"10 bytes, level 6, server 4.10: always the level", 270, 6, 41000, false, Pattern(10), 0, 6},
        {"2,000 bytes, level 6, server 4.10", 270, 6, 41000, false, Pattern(2000), 0, 6},
        {"enciphered, plain", 230, 0, 42600, true, Pattern(37), 64, 0},
        {"enciphered, compressed", 230, 9, 42600, true, Pattern(5000), 0, 9},
        {"enciphered, empty", 1, 0, 42600, true, {}, 32, 0},
    };
    return goldens;
}

class WireFrame : public ::testing::Test {
protected:
    // The cipher key is the MD5 digest of the passphrase, not the passphrase itself. The Python
    // commands pass the passphrase, so the script has to derive the same key for the frames to
    // agree.
    WireFrame() {
        const TDigest key = MD5OfString("vivadoravoz");
        Cipher = Engine.CryptoInit(key.data(), static_cast<int32_t>(key.size()));
    }

    // Serves packing and unpacking alike, so both directions run under the same settings. A null
    // cipher context stands for a plain frame.
    TFrameOptions Options(const TGolden& golden) const {
        return {.Compression = golden.Compression,
                .PeerVersion = golden.PeerVersion,
                .CipherContext = golden.Enciphered ? Cipher.Get() : nullptr};
    }

    // PackFrame works in place: the caller leaves FrameHeaderSize bytes free in front of the body,
    // and the vector comes back with the header filled in and its size changed by compression and
    // padding.
    std::vector<uint8_t> Pack(const TGolden& golden) {
        std::vector<uint8_t> frame(FrameHeaderSize + golden.Body.size());
        std::copy(golden.Body.begin(), golden.Body.end(), frame.begin() + FrameHeaderSize);
        PackFrame(Engine, frame, static_cast<int32_t>(golden.Body.size()), golden.Code, Options(golden));
        return frame;
    }

    // Declared before Cipher because members are destroyed in reverse order, so the engine that
    // made the cipher context outlives it.
    TDataEngine Engine;
    TCipherContext Cipher;
};

TEST_F(WireFrame, AnEmptyBodyPacksToThirtyTwoBytes) {
    std::vector<uint8_t> frame(FrameHeaderSize);
    const TFrameHeader header = PackFrame(Engine, frame, 0, 810, {});
    // Read from the left: 16 digest bytes, the total 32 in little-endian order, the compression
    // byte, the code 810 as 2a03 (0x032A), a zero body length, and five padding bytes that bring
    // 27 up to 32.
    EXPECT_EQ(Hex(frame), "07999d2a2fb24be46b766d74548787f7" "20000000" "00" "2a03" "00000000" "0000000000");
    // The returned header equals the start of the frame: 54 hex digits are its 27 bytes.
    EXPECT_EQ(Hex({header.begin(), header.end()}), Hex(frame).substr(0, 54));
}

TEST_F(WireFrame, PackedFramesAreTheIndependentCodecsByteForByte) {
    std::string commands;
    for (const TGolden& golden : Goldens())
        commands += "make " + std::to_string(golden.Code) + " " + std::to_string(golden.Compression) + " " +
                    std::to_string(golden.PeerVersion) + " " + (golden.Enciphered ? "vivadoravoz" : "-") + " " +
                    Hex(golden.Body) + "\n";
    // All the commands go to a single Python run, which answers with one line for each, in the
    // order of the entries.
    std::istringstream expected(testing::RunPython(Script(), commands));
    for (const TGolden& golden : Goldens()) {
        SCOPED_TRACE(golden.Name);
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const std::vector<uint8_t> frame = Pack(golden);
        EXPECT_EQ(Hex(frame), line);
        if (golden.Total != 0) {
            EXPECT_EQ(frame.size(), golden.Total);
        }
        // Plain frames are padded as well, since the prefix check refuses a total that is not a
        // multiple of 8.
        EXPECT_EQ(frame.size() % 8, 0u);
        // In an enciphered frame the compression byte lies behind the 20 plain bytes and is itself
        // enciphered, so it can be compared here just for plain frames. The next test compares it
        // after deciphering.
        if (!golden.Enciphered) {
            EXPECT_EQ(frame[FrameCompressionOffset], golden.CompressionByte);
        }
    }
}

TEST_F(WireFrame, TheIndependentCodecReadsOurFramesAndWeReadItsFrames) {
    std::string commands;
    for (const TGolden& golden : Goldens())
        commands += std::string("read ") + (golden.Enciphered ? "vivadoravoz" : "-") + " " + Hex(Pack(golden)) + "\n";
    std::istringstream decoded(testing::RunPython(Script(), commands));
    for (const TGolden& golden : Goldens()) {
        SCOPED_TRACE(golden.Name);
        std::string line;
        ASSERT_TRUE(std::getline(decoded, line));
        const std::vector<uint8_t> frame = Pack(golden);
        // The reply lists the code, the compression byte, the frame's total size and the body in
        // hex, separated by single blanks.
        EXPECT_EQ(line, std::to_string(golden.Code) + " " + std::to_string(golden.CompressionByte) + " " +
                            std::to_string(frame.size()) + " " + Hex(golden.Body));

        // What the other codec packed unpacks to the same body here.
        std::vector<uint8_t> theirs = frame;
        TFrameFields fields;
        // Unpacking also works in place: the header stays in front, and what follows it becomes
        // the inflated, deciphered body without padding. The input is our own frame, which the
        // test above shows equal to the other codec's.
        ASSERT_EQ(UnpackFrame(Engine, theirs, Options(golden), fields), TFrameCheck::Ok);
        EXPECT_EQ(fields.Code, golden.Code);
        EXPECT_EQ(fields.CompressionByte, golden.CompressionByte);
        EXPECT_EQ(std::vector<uint8_t>(theirs.begin() + FrameHeaderSize, theirs.end()), golden.Body);
    }
}

TEST_F(WireFrame, EnciphermentLeavesTheDigestTheLengthAndTheLastFourBytesPlain) {
    for (const TGolden& golden : Goldens()) {
        if (!golden.Enciphered) continue;
        SCOPED_TRACE(golden.Name);
        TGolden plain = golden;
        plain.Enciphered = false;
        const std::vector<uint8_t> enciphered = Pack(golden);
        const std::vector<uint8_t> clear = Pack(plain);
        ASSERT_EQ(enciphered.size(), clear.size());
        // The first 20 bytes are the digest (16) and the total (4). With 4 more plain at the end,
        // a frame of 64 bytes leaves 40 to encipher, five Blowfish blocks of 8; the smallest
        // frame, 32 bytes, leaves one block.
        EXPECT_EQ(Hex({enciphered.begin(), enciphered.begin() + 20}), Hex({clear.begin(), clear.begin() + 20}));
        EXPECT_EQ(Hex({enciphered.end() - 4, enciphered.end()}), Hex({clear.end() - 4, clear.end()}));
        EXPECT_NE(Hex({enciphered.begin() + 20, enciphered.end() - 4}), Hex({clear.begin() + 20, clear.end() - 4}));
    }
}

TEST_F(WireFrame, APrefixIsCheckedBeforeAnythingIsAllocatedForTheFrame) {
    const std::vector<uint8_t> frame = Pack(Goldens()[0]);
    struct Case {
        const char* Name;
        const char* Digest;  // empty: the engine's
        uint32_t Total;
        TFrameCheck Check;
    };
    const Case cases[] = {
        {"the engine's signature", "", 32, TFrameCheck::Ok},
        {"another signature", "00112233445566778899aabbccddeeff", 32, TFrameCheck::BadSignature},
        {"below a frame", "", 24, TFrameCheck::BadLength},
        {"not a multiple of 8", "", 44, TFrameCheck::BadLength},
        {"the largest frame", "", 1024, TFrameCheck::Ok},
        {"past the largest frame", "", 1032, TFrameCheck::BadLength},
        {"2 GB", "", 0x80000000u, TFrameCheck::BadLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The copy holds no more than the prefix, as a receiver would have it before reading the
        // rest, so the check has to decide from these bytes alone.
        std::vector<uint8_t> prefix(frame.begin(), frame.begin() + FramePrefixSize);
        if (*c.Digest != '\0') {
            const std::vector<uint8_t> digest = Bytes(c.Digest);
            std::copy(digest.begin(), digest.end(), prefix.begin());
        }
        std::memcpy(prefix.data() + FrameLengthOffset, &c.Total, 4);
        uint32_t total = 0;
        // The limit is inclusive: 1024 passes and 1032, the next multiple of 8, does not. 24 is a
        // multiple of 8 but shorter than the 27-byte header.
        EXPECT_EQ(CheckFramePrefix(Engine, prefix.data(), {.MaxFrameLength = 1024}, total), c.Check);
        if (c.Check == TFrameCheck::Ok) {
            EXPECT_EQ(total, c.Total);
        }
    }
}

TEST_F(WireFrame, TheBuiltInSignatureIsAcceptedUnderAnotherEngineSignature) {
    const std::vector<uint8_t> frame = Pack(Goldens()[0]);  // signed with the built-in signature
    // Acceptance goes one way: an engine with its own signature takes frames signed with the
    // built-in one as well as its own, while the engine that kept the built-in signature refuses
    // the other's.
    TDataEngine other;
    other.SetEngineSignature("Otra firma");
    uint32_t total = 0;
    EXPECT_EQ(CheckFramePrefix(other, frame.data(), {}, total), TFrameCheck::Ok);
    std::vector<uint8_t> own(FrameHeaderSize);
    PackFrame(other, own, 0, 1, {});
    EXPECT_EQ(CheckFramePrefix(other, own.data(), {}, total), TFrameCheck::Ok);
    EXPECT_EQ(CheckFramePrefix(Engine, own.data(), {}, total), TFrameCheck::BadSignature);
}

TEST_F(WireFrame, BodiesThatDoNotFitTheirFrameAreRefused) {
    // A plain frame is chosen so that the damage hits the header fields and the zlib stream
    // directly, and so that UnpackFrame needs no cipher context.
    const TGolden& compressed = Goldens()[2];
    const std::vector<uint8_t> good = Pack(compressed);
    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&)> Damage;
        int64_t MaxFrame;
        TFrameCheck Check;
    };
    const Case cases[] = {
        {"as packed", [](auto&) {}, DefaultMaxFrameLength, TFrameCheck::Ok},
        {"body length past the total", [](auto& f) { f[FrameBodyLengthOffset] = 0xF0; }, DefaultMaxFrameLength,
         TFrameCheck::BadLength},
        {"inflates past the largest frame", [](auto&) {}, 1500, TFrameCheck::BadLength},
        {"not a zlib stream", [](auto& f) { f[FrameHeaderSize] ^= 0xFF; }, DefaultMaxFrameLength,
         TFrameCheck::BadBody},
        {"stream cut short",
         [](auto& f) {
             // Takes 8 from the stored body length while the frame keeps all its bytes. The total
             // remains valid, so the refusal has to come from a zlib stream that ends too early.
             uint32_t length = 0;
             std::memcpy(&length, f.data() + FrameBodyLengthOffset, 4);
             length -= 8;
             std::memcpy(f.data() + FrameBodyLengthOffset, &length, 4);
         },
         DefaultMaxFrameLength, TFrameCheck::BadBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh copy, as both the damage and the unpacking change the
        // frame.
        std::vector<uint8_t> frame = good;
        c.Damage(frame);
        TFrameFields fields;
        EXPECT_EQ(UnpackFrame(Engine, frame, {.MaxFrameLength = c.MaxFrame}, fields), c.Check);
    }
}

}  // namespace
}  // namespace vesora
