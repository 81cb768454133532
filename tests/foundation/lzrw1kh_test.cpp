// LZRW1-KH decompression of old archive chunks: each form of item (literal,
// copy, run), random chunks built together with their expected output, and
// damaged chunks refused before any access outside the buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/lzrw1kh.h"

namespace vesora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds hand-made and random chunks to the decompressor and compares the output, or expects its
// exception. This helper supplies the output buffer and returns just the bytes reported as
// written. In the chunks, a first byte of 0x80 means stored data; otherwise 16-bit control words,
// high byte first, each govern up to sixteen items, a clear bit for a literal and a set bit for a
// copy or run.
std::string Decompress(const Bytes& chunk, std::size_t capacity = LZRW1KH::kMaxChunk) {
    std::vector<std::uint8_t> out(capacity);
    const std::size_t n = LZRW1KH::Decompress(chunk.data(), out.data(), chunk.size(), capacity);
    return std::string(out.begin(), out.begin() + std::ptrdiff_t(n));
}

TEST(Lzrw1kh, ItemForms) {
    Bytes sixteen{0x00, 0x00, 0x00};
    for (int i = 0; i < 16; ++i) sixteen.push_back(std::uint8_t('A' + i));
    // A run is a copy item whose 12-bit offset is zero. The low nibble of its second byte and the
    // third byte hold the count less 16, so 0x0F 0xFF gives 4095 + 16 = 4111.
    const struct {
        const char* what;
        Bytes chunk;
        std::string expected;
    } cases[] = {
        {"stored", {0x80, 'a', 'b', 'c'}, "abc"},
        {"stored, nothing", {0x80}, ""},
        {"sixteen literals", sixteen, "ABCDEFGHIJKLMNOP"},
        // Literal 'x', then a copy of offset 1 and length 5 (b1 low nibble 2).
        {"overlapping copy", {0x00, 0x40, 0x00, 'x', 0x00, 0x12}, "xxxxxx"},
        {"shortest run", {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 'z'}, std::string(16, 'z')},
        {"longest run", {0x00, 0x80, 0x00, 0x00, 0x0F, 0xFF, 'z'}, std::string(4111, 'z')},
        // Sixteen literals, then a second control word governing a copy.
        {"second control word", [] {
             Bytes b{0x00, 0x00, 0x00};
             for (int i = 0; i < 16; ++i) b.push_back(std::uint8_t('a' + i));
             b.insert(b.end(), {0x80, 0x00, 0x01, 0x01});  // offset 16, length 4
             return b;
         }(), "abcdefghijklmnopabcd"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decompress(c.chunk), c.expected) << c.what;
}

// Random chunks made of literals, copies and runs, built together with the
// bytes they stand for.
TEST(Lzrw1kh, RandomChunksGiveTheBytesTheyWereBuiltFrom) {
    // A fixed seed gives the same chunks in each run, so a failing round can be repeated.
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        Bytes chunk{0x01};
        std::string expected;
        std::size_t controlAt = 0;
        // Starting at 16 makes the first item open a control word.
        int bit = 16;
        // The count is seldom a multiple of 16, so the last control word is often partly used and
        // decoding must stop at the end of the input.
        const int items = 1 + int(random() % 120);
        for (int i = 0; i < items; ++i) {
            if (bit == 16) {
                // Kept as an index, since growing the vector may move its bytes. The two zeros are
                // filled in as copies and runs are added.
                controlAt = chunk.size();
                chunk.insert(chunk.end(), {0, 0});
                bit = 0;
            }
            // Copies need earlier output; with none, the remainder taken for the offset below
            // would divide by zero.
            const unsigned kind = expected.size() < 3 ? 0 : random() % 3;
            // Items use the control word from its top bit down: item 0 has 0x8000, in the first
            // byte, and item 9 has 0x0040, in the second.
            const unsigned mask = 0x8000u >> bit;
            ++bit;
            if (kind == 0) {
                const char c = char('a' + random() % 4);
                chunk.push_back(std::uint8_t(c));
                expected += c;
            } else if (kind == 1) {
                // Offsets start at 1 because zero marks a run, and 4095 is the most that 12 bits
                // hold.
                const std::size_t offset = 1 + random() % std::min<std::size_t>(expected.size(), 4095);
                const std::size_t length = 3 + random() % 16;
                chunk[controlAt] |= std::uint8_t(mask >> 8);
                chunk[controlAt + 1] |= std::uint8_t(mask);
                chunk.push_back(std::uint8_t(offset >> 4));
                // Offset 0x123 with length 7 is written as 0x12 0x34: the low offset nibble, then
                // 7 - 3.
                chunk.push_back(std::uint8_t((offset & 0x0F) << 4 | (length - 3)));
                // The size is read again for each byte, so a copy longer than its offset repeats
                // bytes it has just added.
                for (std::size_t k = 0; k < length; ++k) expected += expected[expected.size() - offset];
            } else {
                // Counts reach 315, so the high byte of count - 16 is at most 1 and the offset
                // nibble stays zero. A count of 300 is stored as 284, or 0x01 0x1C.
                const std::size_t count = 16 + random() % 300;
                const char c = char('A' + random() % 26);
                chunk[controlAt] |= std::uint8_t(mask >> 8);
                chunk[controlAt + 1] |= std::uint8_t(mask);
                chunk.insert(chunk.end(), {0x00, std::uint8_t((count - 16) >> 8), std::uint8_t(count - 16),
                                           std::uint8_t(c)});
                expected.append(count, c);
            }
        }
        // Such output would not fit the helper's default buffer and would be refused.
        if (expected.size() > LZRW1KH::kMaxChunk) continue;
        ASSERT_EQ(Decompress(chunk), expected) << "round " << round;
    }
}

TEST(Lzrw1kh, DamagedChunksAreRefused) {
    // The capacities of the overruns are one byte short: 4110 for a run of 4111, and 2 for three
    // bytes. In the first case 0x22 asks for offset 2 when one byte has been written.
    const struct {
        const char* what;
        Bytes chunk;
        std::size_t capacity;
    } cases[] = {
        {"copy before the start", {0x00, 0x40, 0x00, 'x', 0x00, 0x22}, 100},
        {"copy with nothing written", {0x00, 0x80, 0x00, 0x00, 0x10}, 100},
        {"copy item cut short", {0x00, 0x40, 0x00, 'x', 0x00}, 100},
        {"run item cut short", {0x00, 0x80, 0x00, 0x00, 0x00, 0x00}, 100},
        {"run past the destination", {0x00, 0x80, 0x00, 0x00, 0x0F, 0xFF, 'z'}, 4110},
        {"literal past the destination", {0x00, 0x00, 0x00, 'a', 'b', 'c'}, 2},
        {"stored past the destination", {0x80, 'a', 'b', 'c'}, 2},
        {"control word without items", {0x01, 0x00}, 100},
        {"second control word cut short", [] {
             Bytes b{0x00, 0x00, 0x00};
             b.insert(b.end(), 16, 'q');
             b.push_back(0x80);
             return b;
         }(), 100},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.capacity);
        EXPECT_THROW(LZRW1KH::Decompress(c.chunk.data(), out.data(), c.chunk.size(), c.capacity),
                     LZRW1KH::ELzrw1KHCompressor)
            << c.what;
    }
}

}  // namespace
}  // namespace vesora
