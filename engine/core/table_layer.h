// What the shared open table needs of the table layer above it: the index
// file (whose descriptor layout is the table layer's) and two services of the
// cursors that the block cache hands to the open table. The table layer
// installs them on the engine object (TTableLayer) before any table opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/buffered_file.h"
#include "engine/core/reply_reader.h"
#include "engine/core/safe_object.h"

namespace vesora {

class TDataEngine;
class TDataFile;
struct TIndexDesc;

class TTableIndexFile {
public:
    virtual ~TTableIndexFile() = default;

    // The cached file itself.
    virtual TBufferedFile& File() = 0;
    virtual void ReadIndexDescriptors() = 0;
    virtual void WriteIndexDescriptors(bool force) = 0;
    virtual bool DescriptorsModified() const = 0;
    // The open-time consistency check: 8961 at the first inconsistency.
    virtual void CheckHeader() = 0;
    // A new table's indexes: descriptors[0] the primary index, 1 ..
    // secondaryCount the secondary indexes, 31 the text index; the array has
    // 32 slots.
    virtual void InstallDefinitions(const TIndexDesc* descriptors, int32_t secondaryCount) = 0;
    // Header and descriptors of a remote table from its open reply.
    virtual void ReadFromReply(TReplyReader& reply) = 0;
    virtual void CopyHeader(uint8_t* dest) const = 0;
};

using TIndexFileFactory = std::unique_ptr<TTableIndexFile> (*)(TBufferedTable& table, TDataFile& dataFile,
                                                               TDataEngine& engine);

struct TTableLayer {
    // Makes the index file of an open table (required).
    TIndexFileFactory MakeIndexFile = nullptr;
    // How many record slots the cursor, walking in the direction, wants read
    // at once, at most limit; without it one slot at a time.
    int32_t (*CursorReadAhead)(TDataCursor* cursor, int32_t limit, int32_t direction) = nullptr;
    // Hands one line of a verification or repair to the cursor's log.
    void (*CursorLog)(TDataCursor* cursor, const std::string& text) = nullptr;
    // Points the handler contexts of a cursor registered with a directory at
    // another object (a server session moving to another serving thread).
    void (*SetCursorHandlerContext)(TSafeObject* cursor, void* context) = nullptr;
};

}  // namespace vesora
