// A set of a table's records as one bit per physical record number: record r
// (1-based) is bit (r - 1) mod 32 of word (r - 1) div 32, least significant
// bit first. Filters and optimised conditions build such sets from index
// ranges, combine them, count them and walk them in both directions.
//
// Invariant: every bit of the used words beyond the bit count is clear; each
// operation keeps it, so counting and combining work on whole words. The word
// buffer grows with the bitmap and never shrinks while the bitmap lives.
// The bitmap knows when it was set whole and no bit went since, so that a
// cursor that sets its view whole after each change of one record does not
// rewrite every word each time.
#pragma once

#include <cstdint>
#include <vector>

namespace vesora {

class TRecordsBitmap {
public:
    TRecordsBitmap() = default;
    virtual ~TRecordsBitmap() = default;
    TRecordsBitmap(const TRecordsBitmap&) = delete;
    TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;

    // Covers records 1 .. newCount. Records above a smaller count lose their
    // bits, so growing back shows them clear.
    void SetSize(int32_t newCount);

    // Record numbers from 1 to the bit count; others are not checked.
    bool IsBitSet(int32_t record) const;
    void SetBit(int32_t record);
    void ClearBit(int32_t record);

    int32_t CountSetBits() const;
    // The count-th set record after (before) record; true and record moved to
    // it when found, false and record unchanged otherwise. Record 0 searches
    // forward from the first record; a backward search from 1 or less finds
    // nothing.
    bool FindNextSetBit(int32_t& record, int32_t count) const;
    bool FindPriorSetBit(int32_t& record, int32_t count) const;

    // Intersection and union with a bitmap of the same bit count, in place.
    void AndWith(const TRecordsBitmap& other);
    void OrWith(const TRecordsBitmap& other);
    void InvertAll();
    void ClearAll();
    void SetAll();
    // Takes the other's bit count and bits.
    void Assign(const TRecordsBitmap& other);

    int32_t BitCount() const { return BitCount_; }
    int32_t WordCount() const { return WordCount_; }
    int32_t TrailingBits() const { return TrailingBits_; }
    // Bytes allocated for the words.
    int64_t BufferSize() const { return static_cast<int64_t>(Words.size()) * 4; }
    const uint32_t* WordData() const { return Words.data(); }

private:
    // Applies op to every used word; a partial last word keeps its unused bits clear.
    template <typename Op>
    void Combine(Op op);
    uint32_t LastWordMask() const;

    std::vector<uint32_t> Words;
    int32_t BitCount_ = 0;
    int32_t RoundedBitCount = 0;
    int32_t TrailingBits_ = 0;
    int32_t WordCount_ = 0;
    bool Whole = false;  // every bit up to the bit count is set
};

}  // namespace vesora
