// Records bitmaps: the worked cases of partial and full words, walking with
// counts across whole words, shrinking and growing, combining, and a run of
// random operations checked against a plain vector of flags.
#include "engine/core/records_bitmap.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace vesora {
namespace {

// Drives the bitmap through its public calls and compares what it holds with a known answer,
// record numbers counting from 1. Fill builds small sets for the cases worked out by hand, and
// Members reads a bitmap back one record at a time into an ordered set. The random tests keep a
// vector of flags beside the bitmap, with index r for record r and slot 0 unused, and make the
// same change to both before comparing. Their generators have fixed seeds, so a failing round or
// step comes back on the next run.
std::set<int32_t> Members(const TRecordsBitmap& bitmap) {
    std::set<int32_t> members;
    for (int32_t r = 1; r <= bitmap.BitCount(); ++r)
        if (bitmap.IsBitSet(r)) members.insert(r);
    return members;
}

// The size comes first because SetSize keeps the members that still fit. ClearAll then drops what
// an earlier use of the same bitmap left, so a test can fill one bitmap twice.
void Fill(TRecordsBitmap& bitmap, int32_t count, const std::set<int32_t>& members) {
    bitmap.SetSize(count);
    bitmap.ClearAll();
    for (int32_t r : members) bitmap.SetBit(r);
}

TEST(RecordsBitmap, PartialAndFullWords) {
    TRecordsBitmap bitmap;
    EXPECT_EQ(bitmap.BufferSize(), 0);
    bitmap.SetSize(40);
    // 40 records are one full word of 32 and 8 more in a second word, hence two words and 8
    // trailing bits.
    EXPECT_EQ(bitmap.WordCount(), 2);
    EXPECT_EQ(bitmap.TrailingBits(), 8);
    bitmap.SetAll();
    EXPECT_EQ(bitmap.CountSetBits(), 40);
    EXPECT_EQ(bitmap.WordData()[1], 0xFFu);  // nothing beyond record 40
    // The flip must leave the 24 spare bits of the second word clear. If it set them, a count over
    // whole words would give 24 here instead of 0.
    bitmap.InvertAll();
    EXPECT_EQ(bitmap.CountSetBits(), 0);
    bitmap.SetSize(64);
    // Zero trailing bits means that the last word is full, not that it is empty. A mask made as (1
    // << 0) - 1 would be 0 and would wipe records 33 to 64 in the SetAll below.
    EXPECT_EQ(bitmap.TrailingBits(), 0);
    bitmap.SetAll();
    EXPECT_EQ(bitmap.WordData()[0], 0xFFFFFFFFu);
    EXPECT_EQ(bitmap.WordData()[1], 0xFFFFFFFFu);
}

TEST(RecordsBitmap, Walking) {
    TRecordsBitmap bitmap;
    // The two members lie in different words: 5 in the first (1 to 32) and 70 in the third (65 to
    // 96), with a clear word between them.
    Fill(bitmap, 100, {5, 70});
    const struct {
        bool Forward;
        int32_t From, Count;
        bool Found;
        int32_t Result;
    } cases[] = {
        {true, 0, 1, true, 5},    {true, 5, 1, true, 70},    {true, 70, 1, false, 70}, {true, 0, 2, true, 70},
        {true, 0, 3, false, 0},   {false, 71, 1, true, 70},  {false, 5, 1, false, 5},  {false, 1, 1, false, 1},
        {false, 101, 2, true, 5}, {false, 500, 1, true, 70}, {true, -3, 1, true, 5},
    };
    // The start itself never counts: forward from 5 the first member is 70, and backward from 5
    // there is none. A start outside the records is allowed, so -3 walks forward to 5 and 500
    // walks back to 70.
    for (const auto& c : cases) {
        int32_t record = c.From;
        const bool found = c.Forward ? bitmap.FindNextSetBit(record, c.Count) : bitmap.FindPriorSetBit(record, c.Count);
        EXPECT_EQ(found, c.Found) << c.From << " " << c.Count;
        // A walk that fails must leave the caller's record as it was. Asking for the third member
        // after 0 finds only two, and the record stays 0 rather than stopping at 70.
        EXPECT_EQ(record, c.Found ? c.Result : c.From) << c.From << " " << c.Count;
    }
    // Whole words counted at once.
    bitmap.SetSize(96);
    bitmap.SetAll();
    int32_t record = 10;
    // From 10 the first word gives records 11 to 32, which is 22 of the 40. The other 18 come from
    // the second word, so the walk ends at 32 + 18 = 50.
    ASSERT_TRUE(bitmap.FindNextSetBit(record, 40));
    EXPECT_EQ(record, 50);
    record = 96;
    // Backward from 96, records 95 to 65 give 31 of the 40 and the next word gives the last 9,
    // from 64 down to 56.
    ASSERT_TRUE(bitmap.FindPriorSetBit(record, 40));
    EXPECT_EQ(record, 56);
}

TEST(RecordsBitmap, ShrinkAndGrow) {
    TRecordsBitmap bitmap;
    Fill(bitmap, 100, {30, 80});
    bitmap.SetSize(50);
    EXPECT_EQ(Members(bitmap), (std::set<int32_t>{30}));
    EXPECT_EQ(bitmap.CountSetBits(), 1);
    // Growing again must not bring record 80 back, although the buffer still has room for its
    // word.
    bitmap.SetSize(100);
    EXPECT_EQ(Members(bitmap), (std::set<int32_t>{30}));
    // A shrink inside a word clears the bits of that word above the count.
    Fill(bitmap, 64, {33, 40, 64});
    // Records 33, 40 and 64 share the second word, which stays in use at 35 records. Dropping
    // whole words is therefore not enough to lose 40 and 64.
    bitmap.SetSize(35);
    bitmap.SetSize(64);
    EXPECT_EQ(Members(bitmap), (std::set<int32_t>{33}));
    EXPECT_EQ(bitmap.BufferSize(), 16);  // 100 records needed 4 words; it never shrinks
}

TEST(RecordsBitmap, Combining) {
    TRecordsBitmap a, b;
    Fill(a, 10, {1, 2, 3});
    Fill(b, 10, {2, 3, 4});
    TRecordsBitmap c;
    c.Assign(a);
    c.AndWith(b);
    EXPECT_EQ(Members(c), (std::set<int32_t>{2, 3}));
    c.Assign(a);
    c.OrWith(b);
    EXPECT_EQ(Members(c), (std::set<int32_t>{1, 2, 3, 4}));
    TRecordsBitmap big;
    Fill(big, 100, {90});
    // Assign takes the size along with the members: 100 records become 10, and record 90 is gone.
    big.Assign(a);
    EXPECT_EQ(big.BitCount(), 10);
    EXPECT_EQ(Members(big), (std::set<int32_t>{1, 2, 3}));
    // A bitmap of another size combines only the words both have.
    TRecordsBitmap other;
    Fill(other, 300, {2, 299});
    c.Assign(a);
    // c has one word and the other bitmap ten. Record 299 lies in the tenth, so it is left out and
    // c keeps its size.
    c.OrWith(other);
    EXPECT_EQ(Members(c), (std::set<int32_t>{1, 2, 3}));
    c.AndWith(other);
    EXPECT_EQ(Members(c), (std::set<int32_t>{2}));
}

// Random sizes and operations against a vector of flags.
TEST(RecordsBitmap, AgainstPlainFlags) {
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        // Sizes run from 0 to 199, so the empty bitmap and sizes with and without trailing bits
        // come up.
        const int32_t count = static_cast<int32_t>(random() % 200);
        TRecordsBitmap bitmap, mask;
        std::vector<bool> flags(static_cast<std::size_t>(count) + 1, false), maskFlags = flags;
        bitmap.SetSize(count);
        mask.SetSize(count);
        for (int32_t r = 1; r <= count; ++r) {
            if (random() % 3 == 0) { bitmap.SetBit(r); flags[static_cast<std::size_t>(r)] = true; }
            if (random() % 2 == 0) { mask.SetBit(r); maskFlags[static_cast<std::size_t>(r)] = true; }
        }
        switch (random() % 4) {
        case 0:
            bitmap.AndWith(mask);
            for (int32_t r = 1; r <= count; ++r) flags[static_cast<std::size_t>(r)] = flags[static_cast<std::size_t>(r)] && maskFlags[static_cast<std::size_t>(r)];
            break;
        case 1:
            bitmap.OrWith(mask);
            for (int32_t r = 1; r <= count; ++r) flags[static_cast<std::size_t>(r)] = flags[static_cast<std::size_t>(r)] || maskFlags[static_cast<std::size_t>(r)];
            break;
        case 2:
            bitmap.InvertAll();
            for (int32_t r = 1; r <= count; ++r) flags[static_cast<std::size_t>(r)] = !flags[static_cast<std::size_t>(r)];
            break;
        default: break;
        }
        // Members are collected in ascending order, which the binary searches below rely on.
        std::vector<int32_t> expected;
        for (int32_t r = 1; r <= count; ++r)
            if (flags[static_cast<std::size_t>(r)]) expected.push_back(r);
        ASSERT_EQ(bitmap.CountSetBits(), static_cast<int32_t>(expected.size()));
        // Every k-th member from every starting point, both ways.
        for (int32_t from = 0; from <= count + 1; from += 1 + static_cast<int32_t>(random() % 7)) {
            const int32_t k = 1 + static_cast<int32_t>(random() % 40);
            // upper_bound skips a member equal to the start, so the k-th member after it is at
            // after + (k - 1). With members 5 and 70 and a start of 5, after points at 70, which
            // is the answer for k = 1.
            const auto after = std::upper_bound(expected.begin(), expected.end(), from);
            int32_t record = from;
            const bool forward = bitmap.FindNextSetBit(record, k);
            // The count of members left is compared first. The iterator below is read only when
            // the walk succeeded, and by then this line has shown that it stays inside the list.
            ASSERT_EQ(forward, expected.end() - after >= k) << count << " " << from << " " << k;
            if (forward) {
                ASSERT_EQ(record, *(after + (k - 1)));
            }
            // lower_bound stops at the first member not below the start, so the k-th member before
            // it is at before - k. With members 5 and 70 and a start of 70, that gives 5 for k =
            // 1.
            const auto before = std::lower_bound(expected.begin(), expected.end(), from);
            record = from;
            const bool backward = bitmap.FindPriorSetBit(record, k);
            ASSERT_EQ(backward, before - expected.begin() >= k) << count << " " << from << " " << k;
            if (backward) {
                ASSERT_EQ(record, *(before - k));
            }
        }
    }
}

// With 32 records to a word, 256 is the last record of the eighth word and 257 the first of the
// ninth, while 2049 comes right after 64 whole words. Starting from every record puts the start on
// both sides of each such edge.
TEST(RecordsBitmap, WalkingASparseSetAcrossLongRunsOfClearWords) {
    // Members at the edges of words and of runs of eight words, far apart.
    const struct {
        int32_t Count;
        std::vector<int32_t> Members;
    } cases[] = {
        {5000, {}},
        {5000, {1}},
        {5000, {5000}},
        {5000, {256, 257, 2049}},
        {5000, {33, 288, 289, 1024, 1025, 4097, 4999}},
        {4100, {31, 32, 4064, 4065, 4100}},
        {300, {300}},
    };
    for (const auto& c : cases) {
        TRecordsBitmap bitmap;
        bitmap.SetSize(c.Count);
        for (const int32_t r : c.Members) bitmap.SetBit(r);
        for (int32_t from = 0; from <= c.Count; ++from) {
            const auto after = std::upper_bound(c.Members.begin(), c.Members.end(), from);
            for (int32_t k = 1; k <= 3; ++k) {
                int32_t record = from;
                const bool found = bitmap.FindNextSetBit(record, k);
                ASSERT_EQ(found, c.Members.end() - after >= k) << c.Count << " " << from << " " << k;
                ASSERT_EQ(record, found ? *(after + (k - 1)) : from) << c.Count << " " << from << " " << k;
            }
        }
    }
}

// One bitmap through a long run of every kind of change, setting it whole
// now and then: each set must leave every record in, whatever came between
// (a bitmap set whole keeps that knowledge only until a record goes).
TEST(RecordsBitmap, SettingWholeAfterAnyChangeTakesEveryRecord) {
    std::mt19937 random(61);
    TRecordsBitmap bitmap, other;
    std::vector<bool> flags(1, false);  // flags[r] for records 1 .. size
    auto count = [&] { return static_cast<int32_t>(flags.size()) - 1; };
    // ASSERT macros return from the function they stand in, so this lambda must return void.
    auto check = [&](int step) {
        ASSERT_EQ(bitmap.BitCount(), count()) << step;
        for (int32_t r = 1; r <= count(); ++r)
            ASSERT_EQ(bitmap.IsBitSet(r), flags[static_cast<std::size_t>(r)]) << step << " " << r;
    };
    for (int step = 0; step < 4000; ++step) {
        // An empty bitmap gives r = 0, which also avoids a remainder by zero. The cases that touch
        // a single record skip 0, as it is no record.
        const int32_t r = count() > 0 ? 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count())) : 0;
        // SetAll and the combining step have two of the nine values each, so they come up about
        // twice as often as the others.
        switch (random() % 9) {
            case 0:
            case 1:
                bitmap.SetAll();
                // The vector always holds slot 0, so begin() + 1 is valid even for an empty
                // bitmap, where the range is empty.
                std::fill(flags.begin() + 1, flags.end(), true);
                break;
            case 2:
                if (r > 0) {
                    bitmap.ClearBit(r);
                    flags[static_cast<std::size_t>(r)] = false;
                }
                break;
            case 3:
                if (r > 0) {
                    bitmap.SetBit(r);
                    flags[static_cast<std::size_t>(r)] = true;
                }
                break;
            case 4: {  // grow or shrink
                const auto size = static_cast<int32_t>(random() % 100);
                bitmap.SetSize(size);
                // resize follows SetSize: records past the new size are forgotten, and records
                // added later start clear.
                flags.resize(static_cast<std::size_t>(size) + 1, false);
                break;
            }
            case 5:
            case 6: {  // combine with or take another of the same size, one record clear
                other.SetSize(count());
                other.SetAll();
                // Clearing one record right after SetAll makes the other bitmap just short of
                // whole. If it still passed for whole, the combined result would wrongly hold r.
                if (r > 0) other.ClearBit(r);
                const uint32_t how = random() % 3;
                if (how == 0) bitmap.AndWith(other);
                if (how == 1) bitmap.OrWith(other);
                if (how == 2) bitmap.Assign(other);
                for (int32_t n = 1; n <= count(); ++n) {
                    const bool theirs = n != r;
                    const bool flag = flags[static_cast<std::size_t>(n)];
                    // Every record but r is set in the other bitmap. The AND therefore clears only
                    // r, the OR sets all the rest and leaves r as it was, and Assign gives every
                    // record except r.
                    flags[static_cast<std::size_t>(n)] = how == 0 ? flag && theirs : how == 1 ? flag || theirs : theirs;
                }
                break;
            }
            case 7:
                bitmap.InvertAll();
                for (int32_t n = 1; n <= count(); ++n) flags[static_cast<std::size_t>(n)] = !flags[static_cast<std::size_t>(n)];
                break;
            default:
                bitmap.ClearAll();
                std::fill(flags.begin() + 1, flags.end(), false);
                break;
        }
        check(step);
    }
}

}  // namespace
}  // namespace vesora
