// A private scratch file of one process for block images that a transaction
// holds but has no room to keep in memory. It lives in the temporary
// directory without a name (created nameless, or unlinked at once), so no
// other process can open it and a killed process leaves nothing behind; it
// goes when the object does. It never stands in for a table file: what it
// holds reaches a table only through that table's own flush.
//
// The file is a row of equal slots numbered from 0. The operations report
// failure by their result and raise nothing; the block cache decides what a
// failure means.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/file_handle.h"

namespace vesora {

class TSpillFile {
public:
    explicit TSpillFile(int32_t slotSize) : SlotSize(slotSize) {}

    // Writes `count` slot images from `area` into slots first .. first +
    // count - 1, making the file first when there is none; false when the
    // file cannot be made or written.
    bool Write(int64_t first, const uint8_t* area, int32_t count);
    // Reads `count` slot images written before into `area`; false when the
    // read fails or comes back short.
    bool Read(int64_t first, uint8_t* area, int32_t count) const;
    // Gives every slot back (the file is cut to nothing).
    void Clear();
    int32_t GetSlotSize() const { return SlotSize; }

private:
    bool Make();

    int32_t SlotSize;
    TFileHandle Handle;
};

// Which blocks of a file wait in its spill file, and in which slot. Block
// numbers are dense (1 .. the file's count), so the table is an array by
// block number, made in chunks where blocks were spilled: four bytes per
// block of a chunk, where a map would take a node of some 40 bytes per
// block spilled. A slot is below the number of blocks ever spilled, which
// are file blocks.
class TSpillSlots {
public:
    bool Empty() const { return Count_ == 0; }
    std::size_t Count() const { return Count_; }
    // The block's slot, or -1.
    int64_t Find(int32_t block) const {
        const auto chunk = static_cast<std::size_t>(block) >> ChunkBits;
        if (block < 0 || chunk >= Chunks.size() || Chunks[chunk] == nullptr) return -1;
        return static_cast<int64_t>((*Chunks[chunk])[static_cast<std::size_t>(block) & ChunkMask]) - 1;
    }
    bool Contains(int32_t block) const { return Find(block) >= 0; }
    // Block numbers are at least 1; slots at least 0.
    void Set(int32_t block, int64_t slot);
    void Erase(int32_t block);
    // The highest block with a slot; 0 when none.
    int32_t Last() const;
    // The lowest block above `after` with a slot; 0 when none.
    int32_t Next(int32_t after) const;
    // Calls visit(block, slot) for each block with a slot, in block order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (std::size_t chunk = 0; chunk < Chunks.size() && Count_ > 0; ++chunk) {
            if (Chunks[chunk] == nullptr) continue;
            const auto& taken = *Chunks[chunk];
            for (std::size_t i = 0; i < taken.size(); ++i)
                if (taken[i] != 0)
                    visit(static_cast<int32_t>((chunk << ChunkBits) | i), static_cast<int64_t>(taken[i]) - 1);
        }
    }
    // Forgets every block and frees the table.
    void Clear();

private:
    static constexpr int ChunkBits = 10;
    static constexpr std::size_t ChunkMask = (std::size_t{1} << ChunkBits) - 1;
    using TChunk = std::array<uint32_t, std::size_t{1} << ChunkBits>;  // slot + 1; 0 for none

    std::vector<std::unique_ptr<TChunk>> Chunks;
    std::size_t Count_ = 0;
};

}  // namespace vesora
