// The LZW codec of the data pack: the exact code stream of a small known
// case, the escapes that widen and reset the codes (read back by an
// independent decoder in Python), round trips on full-size chunks, and
// damaged streams refused without reading or writing outside the buffers.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/lzw_codec.h"
#include "python_oracle.h"

namespace vesora {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Compress(const Bytes& input) {
    Bytes out;
    Compresion::Compress(input.data(), input.size(), out);
    return out;
}

Bytes RoundTrip(const Bytes& input) {
    const Bytes stream = Compress(input);
    Bytes back;
    Compresion::Decompress(stream.data(), stream.size(), back);
    return back;
}

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The stream read by a decoder written apart from ours: prints the decoded
// bytes in hex, then one line per escape: the operation, the width it was
// read at and the number of dictionary entries at that point (257 + added).
const char* kOracle = R"PY(
import sys
data = bytes.fromhex(sys.stdin.read().strip())
pos = 0; acc = 0; bits = 0
def get(w):
    global pos, acc, bits
    while bits < w:
        acc |= data[pos] << bits; pos += 1; bits += 8
    v = acc & ((1 << w) - 1); acc >>= w; bits -= w
    return v
w = 9; dic = {}; nxt = 257; prev = None; out = bytearray(); events = []
def expand(c):
    return bytes([c]) if c < 256 else dic[c]
while True:
    k = get(w)
    if k == 256:
        op = get(w); events.append("%d %d %d" % (op, w, nxt))
        if op == 1: w += 1
        elif op == 2: w = 9; dic = {}; nxt = 257; prev = None
        elif op == 3: break
        continue
    if k == nxt:
        s = expand(prev); s = s + s[:1]
    else:
        s = expand(k)
    if prev is not None:
        dic[nxt] = expand(prev) + s[:1]; nxt += 1
    out += s; prev = k
print(out.hex())
for e in events: print(e)
)PY";

TEST(LzwCodec, OneByteCodesToTheSevenBytesOfItsNineBitCodes) {
    // 256, 2, 65, 256, 3, 0, 0 in 9 bits: 63 bits, 7 whole bytes.
    EXPECT_EQ(Compress({0x41}), (Bytes{0x00, 0x05, 0x04, 0x01, 0x38, 0x00, 0x00}));
    EXPECT_EQ(RoundTrip({0x41}), Bytes{0x41});
}

TEST(LzwCodec, EscapesWidenAtEachPowerOfTwoAndResetAt4096) {
    std::mt19937 random(7);
    Bytes input(30000);
    for (auto& b : input) b = std::uint8_t(random() % 16);  // enough repeats for several dictionaries
    const Bytes stream = Compress(input);
    std::istringstream lines(testing::RunPython(kOracle, testing::ToHex(AsString(stream))));
    std::string decoded;
    std::getline(lines, decoded);
    EXPECT_EQ(decoded, testing::ToHex(AsString(input)));

    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);) events.push_back(line);
    ASSERT_GE(events.size(), 6u);
    // The stream opens with a reset; the oracle counts entries one step behind
    // the coder, so each escape comes when its count is one below the limit.
    EXPECT_EQ(events[0], "2 9 257");
    EXPECT_EQ(events[1], "1 9 511");
    EXPECT_EQ(events[2], "1 10 1023");
    EXPECT_EQ(events[3], "1 11 2047");
    EXPECT_EQ(events[4], "2 12 4095");
    EXPECT_EQ(events[5], "1 9 511");  // the next dictionary starts again at 9 bits
    EXPECT_EQ(events.back().substr(0, 2), "3 ");
    EXPECT_EQ(RoundTrip(input), input);
}

TEST(LzwCodec, FullChunksRoundTrip) {
    std::mt19937 random(11);
    Bytes noise(Compresion::kMaxChunk), same(Compresion::kMaxChunk, 'a'), pattern(Compresion::kMaxChunk);
    for (auto& b : noise) b = std::uint8_t(random());
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t("abcab"[i % 5] + (i / 9973) % 3);
    for (const Bytes* input : {&noise, &same, &pattern}) {
        const Bytes stream = Compress(*input);
        EXPECT_LE(stream.size(), input->size() * 3 / 2 + 16);
        Bytes back;
        Compresion::Decompress(stream.data(), stream.size(), back);
        EXPECT_EQ(back, *input);
    }
    EXPECT_LT(Compress(same).size(), 4000u);
}

TEST(LzwCodec, StringFollowedByItselfPlusItsFirstByteDecodes) {
    for (const std::string text : {"abababa", "aaaaaaaaaaaaaaaaaaaaaaaaa", "xyxyxyxyxyxyxyxyxyxyx", ""}) {
        const Bytes input(text.begin(), text.end());
        EXPECT_EQ(RoundTrip(input), input) << text;
    }
}

// Writes codes of the given widths into a stream, least significant bit first.
Bytes Pack(const std::vector<std::pair<unsigned, unsigned>>& codes) {
    Bytes out;
    std::uint64_t acc = 0;
    unsigned bits = 0;
    for (auto [code, width] : codes) {
        acc |= std::uint64_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(std::uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits) out.push_back(std::uint8_t(acc));
    return out;
}

TEST(LzwCodec, DamagedStreamsAreRefused) {
    const struct {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"empty", {}},
        {"no end escape", Pack({{256, 9}, {2, 9}, {65, 9}})},
        {"code beyond the dictionary", Pack({{256, 9}, {2, 9}, {65, 9}, {300, 9}, {256, 9}, {3, 9}})},
        {"new code without a previous one", Pack({{256, 9}, {2, 9}, {257, 9}, {256, 9}, {3, 9}})},
        {"unknown operation", Pack({{256, 9}, {7, 9}, {256, 9}, {3, 9}})},
        {"width above 12 bits",
         Pack({{256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 12}, {3, 12}})},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_THROW(Compresion::Decompress(c.stream.data(), c.stream.size(), out), Compresion::ECompresion) << c.what;
    }
    // Every cut of a valid stream is refused; none reads past its end.
    Bytes input(3000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::uint8_t(i * i % 251);
    const Bytes stream = Compress(input);
    for (std::size_t cut = 0; cut + 1 < stream.size(); cut += 7) {
        const Bytes part(stream.begin(), stream.begin() + std::ptrdiff_t(cut));
        Bytes out;
        EXPECT_THROW(Compresion::Decompress(part.data(), part.size(), out), Compresion::ECompresion) << cut;
    }
    // More output than the room given.
    Bytes out;
    EXPECT_THROW(Compresion::Decompress(stream.data(), stream.size(), out, input.size() - 1), Compresion::ECompresion);
}

}  // namespace
}  // namespace vesora
