// Records bitmaps: sizing, single bits, counting, walking and combining.
#include "engine/core/records_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vesora {

namespace {

constexpr uint32_t AllOnes = 0xFFFFFFFFu;

}  // namespace

uint32_t TRecordsBitmap::LastWordMask() const {
    return TrailingBits_ == 0 ? AllOnes : (1u << TrailingBits_) - 1u;
}

void TRecordsBitmap::SetSize(int32_t newCount) {
    if (newCount < 0) newCount = 0;
    if (newCount == BitCount_) return;
    const int32_t oldCount = BitCount_;
    // Records added come in clear.
    if (newCount > oldCount) Whole = false;
    BitCount_ = newCount;
    TrailingBits_ = newCount % 32;
    RoundedBitCount = TrailingBits_ == 0 ? newCount : (newCount / 32) * 32 + 32;
    WordCount_ = RoundedBitCount / 32;
    if (Words.size() < static_cast<std::size_t>(WordCount_)) Words.resize(static_cast<std::size_t>(WordCount_), 0);
    if (newCount < oldCount) {
        // Every bit from newCount + 1 up to the old count goes; the words
        // beyond the new last one are never read again but are cleared so
        // that a later growth finds them clear.
        const int32_t oldWords = (oldCount + 31) / 32;
        if (WordCount_ > 0) Words[static_cast<std::size_t>(WordCount_ - 1)] &= LastWordMask();
        std::fill(Words.begin() + WordCount_, Words.begin() + oldWords, 0u);
    }
}

bool TRecordsBitmap::IsBitSet(int32_t record) const {
    const uint32_t bit = static_cast<uint32_t>(record - 1);
    return (Words[bit / 32] >> (bit % 32) & 1u) != 0;
}

void TRecordsBitmap::SetBit(int32_t record) {
    const uint32_t bit = static_cast<uint32_t>(record - 1);
    Words[bit / 32] |= 1u << (bit % 32);
}

void TRecordsBitmap::ClearBit(int32_t record) {
    Whole = false;
    const uint32_t bit = static_cast<uint32_t>(record - 1);
    Words[bit / 32] &= ~(1u << (bit % 32));
}

int32_t TRecordsBitmap::CountSetBits() const {
    int32_t count = 0;
    for (int32_t i = 0; i < WordCount_; ++i) count += std::popcount(Words[static_cast<std::size_t>(i)]);
    return count;
}

bool TRecordsBitmap::FindNextSetBit(int32_t& record, int32_t count) const {
    if (count < 1 || record >= BitCount_) return false;
    int32_t bit = std::max(record, 0);  // 0-based index of the record after `record`
    int32_t remaining = count;
    // The first word from `from` on that holds a set bit (WordCount_ when
    // none): a sparse set, as a filter over an index range leaves, has long
    // runs of clear words, passed a group at a time.
    const auto nextWordWithBits = [&](int32_t from) {
        constexpr int32_t Group = 8;
        const uint32_t* words = Words.data();
        for (; from + Group <= WordCount_; from += Group) {
            uint32_t any = 0;
            for (int32_t k = 0; k < Group; ++k) any |= words[from + k];
            if (any != 0) break;
        }
        while (from < WordCount_ && words[from] == 0) ++from;
        return from;
    };
    while (bit < BitCount_) {
        const uint32_t word = Words[static_cast<std::size_t>(bit / 32)] >> (bit % 32);
        if (word != 0 && std::popcount(word) >= remaining) {
            uint32_t rest = word;
            int32_t position = bit;
            for (;;) {
                const int32_t skip = std::countr_zero(rest);
                position += skip;
                rest >>= skip;
                if (--remaining == 0) {
                    // Bits beyond the bit count are clear, so position is a record.
                    record = position + 1;
                    return true;
                }
                rest >>= 1;
                ++position;
            }
        }
        // The whole rest of the word counts at once.
        remaining -= std::popcount(word);
        const int32_t next = nextWordWithBits(bit / 32 + 1);
        if (next >= WordCount_) break;
        bit = next * 32;
    }
    return false;
}

bool TRecordsBitmap::FindPriorSetBit(int32_t& record, int32_t count) const {
    if (count < 1 || record <= 1 || BitCount_ == 0) return false;
    int32_t bit = std::min(record - 1, BitCount_) - 1;  // 0-based index of the record before `record`
    int32_t remaining = count;
    while (bit >= 0) {
        const int32_t shift = 31 - bit % 32;
        const uint32_t word = Words[static_cast<std::size_t>(bit / 32)] << shift;  // bits up to `bit`, at the top
        if (word == 0) {
            bit = (bit / 32) * 32 - 1;
            continue;
        }
        const int32_t ones = std::popcount(word);
        if (ones < remaining) {
            remaining -= ones;
            bit = (bit / 32) * 32 - 1;
            continue;
        }
        uint32_t rest = word;
        int32_t position = bit;
        for (;;) {
            const int32_t skip = std::countl_zero(rest);
            position -= skip;
            rest <<= skip;
            if (--remaining == 0) {
                record = position + 1;
                return true;
            }
            rest <<= 1;
            --position;
        }
    }
    return false;
}

template <typename Op>
void TRecordsBitmap::Combine(Op op) {
    for (int32_t i = 0; i < WordCount_; ++i) {
        uint32_t& word = Words[static_cast<std::size_t>(i)];
        word = op(word, i);
    }
    if (WordCount_ > 0) Words[static_cast<std::size_t>(WordCount_ - 1)] &= LastWordMask();
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
    const int32_t shared = std::min(WordCount_, other.WordCount_);
    Whole = false;
    Combine([&](uint32_t word, int32_t i) { return i < shared ? word & other.Words[static_cast<std::size_t>(i)] : 0u; });
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
    const int32_t shared = std::min(WordCount_, other.WordCount_);
    Combine([&](uint32_t word, int32_t i) { return i < shared ? word | other.Words[static_cast<std::size_t>(i)] : word; });
}

void TRecordsBitmap::InvertAll() {
    Whole = false;
    Combine([](uint32_t word, int32_t) { return ~word; });
}

// Every cursor's first step fills its visible set whole: one byte fill of
// the words, not a call per word, so unoptimised builds keep up too.
void TRecordsBitmap::ClearAll() {
    Whole = false;
    if (WordCount_ > 0) std::memset(Words.data(), 0, static_cast<std::size_t>(WordCount_) * sizeof(uint32_t));
}

void TRecordsBitmap::SetAll() {
    if (Whole) return;
    if (WordCount_ > 0) std::memset(Words.data(), 0xFF, static_cast<std::size_t>(WordCount_) * sizeof(uint32_t));
    if (WordCount_ > 0) Words[static_cast<std::size_t>(WordCount_ - 1)] &= LastWordMask();
    Whole = true;
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
    if (&other == this) return;
    SetSize(other.BitCount_);
    std::copy(other.Words.begin(), other.Words.begin() + WordCount_, Words.begin());
    Whole = other.Whole;
}

}  // namespace vesora
