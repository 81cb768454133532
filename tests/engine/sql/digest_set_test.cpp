// The record hashes DISTINCT and UNION keep in memory: each digest is kept
// once, wherever its first slot falls and however the set grew, and a set
// made for a count of rows takes twice that many slots, no more.
#include "engine/sql/digest_set.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <vector>

namespace vesora {
namespace {

// A digest whose first eight bytes (which pick its first slot) are `head`
// and whose last byte is `tail`.
TDigest DigestOf(uint64_t head, uint8_t tail) {
    TDigest digest{};
    std::memcpy(digest.data(), &head, sizeof head);
    digest[15] = tail;
    return digest;
}

TEST(DigestSet, KeepsEachDigestOnceWhereverItStartsAndHoweverItGrew) {
    // First slots at the very end of the array (the probe wraps to its
    // start), at its start, and all the same (one long run of probes).
    std::vector<TDigest> digests;
    for (uint8_t n = 1; n <= 40; ++n) {
        digests.push_back(DigestOf(~uint64_t{0}, n));
        digests.push_back(DigestOf(0, n));
        digests.push_back(DigestOf(uint64_t{0x9E3779B97F4A7C15} * n, 0));
    }
    for (const std::size_t expected : {std::size_t{0}, std::size_t{5}, digests.size(), 4 * digests.size()}) {
        SCOPED_TRACE(expected);
        TDigestSet set(expected);
        EXPECT_TRUE(set.Insert(TDigest{})) << "the zero digest, kept apart";
        for (const TDigest& digest : digests) EXPECT_TRUE(set.Insert(digest));
        for (const TDigest& digest : digests) EXPECT_FALSE(set.Insert(digest)) << "already there";
        EXPECT_FALSE(set.Insert(TDigest{}));
        EXPECT_EQ(set.Size(), digests.size() + 1);
        set.Release();
        EXPECT_EQ(set.Size(), 0u);
        EXPECT_TRUE(set.Insert(digests.front())) << "a released set starts again";
        EXPECT_FALSE(set.Insert(digests.front()));
    }
}

TEST(DigestSet, TakesTwiceTheSlotsOfTheRowsItWasMadeFor) {
    auto allocated = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return static_cast<int64_t>(info.uordblks + info.hblkhd);
    };
    // 100,000 rows (a UNION of two 50,000-row selections): 200,000 slots,
    // where the next power of two would be 262,144.
    constexpr std::size_t Rows = 100000;
    const int64_t before = allocated();
    TDigestSet set(Rows);
    const int64_t taken = allocated() - before;
    if (taken <= 0) GTEST_SKIP() << "the allocator does not report its use";
    std::size_t kept = 0;
    for (uint64_t n = 1; n <= Rows; ++n) kept += set.Insert(DigestOf(n * 0x9E3779B97F4A7C15, 1)) ? 1 : 0;
    const int64_t filled = allocated() - before;
    EXPECT_LE(taken, static_cast<int64_t>(2 * Rows * sizeof(TDigest)) + 4096);
    EXPECT_EQ(kept, Rows);
    EXPECT_EQ(filled, taken) << "made for them, it never grew";
}

}  // namespace
}  // namespace vesora
