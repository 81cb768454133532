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

#include <cstdint>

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

}  // namespace vesora
