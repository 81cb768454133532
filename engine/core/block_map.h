// A table of entries by block number. A file's block numbers are dense from
// 1, so an entry is found with two indexed loads instead of a hash search:
// a directory of chunks of ChunkBlocks numbers, each chunk made when an
// entry of it is first set and freed when its last entry goes. An entry
// equal to TEntry{} (a null pointer, a zero) is no entry; the table owns
// what its entries own. The last chunk emptied is kept aside and made the
// next new one: a walk in an order other than the blocks' (a result read
// in its index's order) empties and makes a chunk at nearly every block.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vesora {

template <typename TEntry>
class TBlockMap {
public:
    static constexpr int32_t ChunkBits = 10;
    static constexpr int32_t ChunkBlocks = 1 << ChunkBits;

    // The block's entry; TEntry{} when there is none (or the number is
    // below 0).
    const TEntry& Get(int32_t block) const {
        const auto chunk = static_cast<std::size_t>(block) >> ChunkBits;
        if (block < 0 || chunk >= Chunks.size() || Chunks[chunk] == nullptr) return None;
        return Chunks[chunk]->Entries[static_cast<std::size_t>(block) & ChunkMask];
    }
    // Puts `entry` under the block (TEntry{} takes the entry out) and gives
    // back the one it replaces. A number below 0 holds nothing: the entry
    // given comes back.
    TEntry Exchange(int32_t block, TEntry entry) {
        const auto chunk = static_cast<std::size_t>(block) >> ChunkBits;
        const bool empty = IsNone(entry);
        if (block < 0 || (empty && (chunk >= Chunks.size() || Chunks[chunk] == nullptr))) return entry;
        if (chunk >= Chunks.size()) Chunks.resize(chunk + 1);
        if (Chunks[chunk] == nullptr) Chunks[chunk] = Spare != nullptr ? std::move(Spare) : std::make_unique<TChunk>();
        TChunk& place = *Chunks[chunk];
        TEntry old = std::exchange(place.Entries[static_cast<std::size_t>(block) & ChunkMask], std::move(entry));
        const bool had = !IsNone(old);
        if (had == !empty) return old;
        if (!empty) {
            ++place.Count;
            ++Count;
        } else {
            --Count;
            // Every entry of an emptied chunk is TEntry{} again.
            if (--place.Count == 0) Spare = std::move(Chunks[chunk]);
        }
        return old;
    }
    std::size_t Size() const { return Count; }
    // Forgets every entry and frees the table.
    void Clear() {
        std::vector<std::unique_ptr<TChunk>>().swap(Chunks);
        Spare.reset();
        Count = 0;
    }

    // Calls visit(block, entry) for each entry of a block in [first, last],
    // in ascending block order.
    template <typename Visit>
    void ForEachIn(int32_t first, int32_t last, Visit visit) const {
        if (last < 0 || last < first || Count == 0) return;
        first = std::max(first, 0);
        for (auto chunk = static_cast<std::size_t>(first) >> ChunkBits;
             chunk < Chunks.size() && (static_cast<int64_t>(chunk) << ChunkBits) <= last; ++chunk) {
            if (Chunks[chunk] == nullptr) continue;
            const int64_t base = static_cast<int64_t>(chunk) << ChunkBits;
            const int64_t from = std::max<int64_t>(first, base);
            const int64_t to = std::min<int64_t>(last, base + ChunkBlocks - 1);
            for (int64_t number = from; number <= to; ++number) {
                const TEntry& entry = Chunks[chunk]->Entries[static_cast<std::size_t>(number - base)];
                if (!IsNone(entry)) visit(static_cast<int32_t>(number), entry);
            }
        }
    }
    template <typename Visit>
    void ForEach(Visit visit) const {
        ForEachIn(0, INT32_MAX, visit);
    }
    // The lowest block above `after` with an entry; 0 when none.
    int32_t Next(int32_t after) const {
        std::size_t block = after < 0 ? 0 : static_cast<std::size_t>(after) + 1;
        for (std::size_t chunk = block >> ChunkBits; chunk < Chunks.size() && Count > 0;
             ++chunk, block = chunk << ChunkBits) {
            if (Chunks[chunk] == nullptr) continue;
            const auto& entries = Chunks[chunk]->Entries;
            for (std::size_t i = block & ChunkMask; i < entries.size(); ++i)
                if (!IsNone(entries[i])) return static_cast<int32_t>((chunk << ChunkBits) | i);
        }
        return 0;
    }
    // The highest block with an entry; 0 when none.
    int32_t Last() const {
        for (std::size_t chunk = Chunks.size(); chunk-- > 0 && Count > 0;) {
            if (Chunks[chunk] == nullptr) continue;
            const auto& entries = Chunks[chunk]->Entries;
            for (std::size_t i = entries.size(); i-- > 0;)
                if (!IsNone(entries[i])) return static_cast<int32_t>((chunk << ChunkBits) | i);
        }
        return 0;
    }

private:
    static constexpr std::size_t ChunkMask = ChunkBlocks - 1;
    struct TChunk {
        std::array<TEntry, ChunkBlocks> Entries{};
        int32_t Count = 0;
    };
    static inline const TEntry None{};
    static bool IsNone(const TEntry& entry) { return entry == TEntry{}; }

    std::vector<std::unique_ptr<TChunk>> Chunks;
    std::unique_ptr<TChunk> Spare;  // emptied, every entry TEntry{}
    std::size_t Count = 0;
};

}  // namespace vesora
