// What travels with the block operations of a cursor, which read and write
// many records in one request of a remote client: the outcome each record
// of a refresh, add, update or delete block carries in its own buffer, and
// the field value list of an add or update block.
//
// The outcome overwrites the first five bytes of the record's buffer (the
// status byte and the link): status 0 with the link unchanged is success;
// status 1 with VDB_KEYORRECDELETED is a bookmark that no longer finds its
// record (delete blocks also use status 1 with the link unchanged for a
// record they deleted); status 2 carries the engine error the record's
// operation raised.
//
// The value list's packed form, one entry per cursor field in field order:
// a field that is not a BLOB is a flag byte (0: NULL) and the value in the
// field's physical size; a BLOB is a flag byte, the content's length and the
// content's place (int32 each), the content itself travelling after the list
// as a value of its own. Places are numbered from 0 in the order of the
// BLOB entries: a place read from a peer is never taken for an address.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/data_file.h"

namespace vesora {

inline constexpr uint8_t RecordBlockDone = 0;
inline constexpr uint8_t RecordBlockGone = 1;
inline constexpr uint8_t RecordBlockFailed = 2;
inline constexpr int32_t RecordBlockBlobEntrySize = 9;

// The status byte of a record of a block and the int32 after it.
uint8_t GetRecordBlockStatus(const uint8_t* record);
int32_t GetRecordBlockCode(const uint8_t* record);

// One field's entry of an add or update block.
struct TRecordBlockValue {
    bool HasValue = false;       // false: the field becomes NULL (a BLOB becomes empty)
    std::vector<uint8_t> Bytes;  // the value in the field's physical size, or a BLOB's whole content
};
using TRecordBlockValues = std::vector<TRecordBlockValue>;

// The packed list and the BLOB contents that follow it (the cursor packs
// and unpacks them: TDataCursor::PackRecordBlockValues).
struct TPackedRecordBlockValues {
    std::vector<uint8_t> List;
    std::vector<std::vector<uint8_t>> BlobContents;
};

// The physical size of a field's entry in the packed list, after its flag
// byte (a BLOB's: its length and place).
int32_t RecordBlockValueSize(const TFieldDesc& field);

}  // namespace vesora
