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

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/block_map.h"
#include "platform/os/file_handle.h"

namespace vesora {

class TSpillFile {
public:
    explicit TSpillFile(int32_t slotSize) : SlotSize(slotSize) {}

    // Writes `count` slot images from `area` into slots first .. first +
    // count - 1, making the file first when there is none; false when the
    // file cannot be made or written.
    bool Write(int64_t first, const uint8_t* area, int32_t count);
    // The same for `count` slot images given as pieces, which one after the
    // other fill the slots exactly.
    bool WritePieces(int64_t first, const iovec* pieces, std::size_t pieceCount, int32_t count);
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

// Which blocks of a file wait in its spill file, and in which slot: four
// bytes per block of a chunk where blocks were spilled, where a map would
// take a node of some 40 bytes per block spilled. A slot is below the
// number of blocks ever spilled, which are file blocks.
class TSpillSlots {
public:
    bool Empty() const { return Slots.Size() == 0; }
    std::size_t Count() const { return Slots.Size(); }
    // The block's slot, or -1.
    int64_t Find(int32_t block) const { return static_cast<int64_t>(Slots.Get(block)) - 1; }
    bool Contains(int32_t block) const { return Find(block) >= 0; }
    // Block numbers are at least 1; slots at least 0.
    void Set(int32_t block, int64_t slot) { Slots.Exchange(block, static_cast<uint32_t>(slot + 1)); }
    void Erase(int32_t block) { Slots.Exchange(block, 0); }
    // The highest block with a slot; 0 when none.
    int32_t Last() const { return Slots.Last(); }
    // The lowest block above `after` with a slot; 0 when none.
    int32_t Next(int32_t after) const { return Slots.Next(after); }
    // Calls visit(block, slot) for each block with a slot, in block order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        Slots.ForEach([&](int32_t block, uint32_t taken) { visit(block, static_cast<int64_t>(taken) - 1); });
    }
    // Forgets every block and frees the table.
    void Clear() { Slots.Clear(); }

private:
    TBlockMap<uint32_t> Slots;  // slot + 1
};

}  // namespace vesora
