// The BLOB stream of the engine's datasets.
#include "engine/components/blob_stream.h"

#include <algorithm>
#include <limits>

#include "engine/components/dataset_consts.h"
#include "engine/components/vdb_dataset.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

constexpr const char* SInvalidBlobPosition = "Invalid BLOB stream position";

// Gives null for a field of another class, so each caller tests the result.
TBlobField* BlobFieldOf(TField* Field) { return dynamic_cast<TBlobField*>(Field); }

}  // namespace

TVdbBlobStream::TVdbBlobStream(TField* Field, TBlobStreamMode Mode)
    : FField(Field), FDataSet(dynamic_cast<TVdbBaseDataSet*>(Field->DataSet())), FFieldNo(Field->FieldNo()) {
    if (FDataSet == nullptr) DatabaseError(Format(dbconsts::SBlobNotSupported, Field->DisplayName().c_str()));
    // Without an active record the stream stays unopened: reads and writes then give 0 and the
    // size is 0.
    if (!FDataSet->GetActiveRecordBuffer(FBuffer)) return;
    uint8_t mode = BlobRead;
    if (Mode != bmRead) {
        if (Field->ReadOnly()) DatabaseError(Format(dbconsts::SFieldReadOnly, Field->DisplayName().c_str()), FDataSet);
        const TDataSetState state = FDataSet->State();
        const bool editing = state == dsEdit || state == dsInsert || state == dsSetKey;
        if (editing) {
            mode = BlobWrite;
        } else if (dynamic_cast<TVdbDataSet*>(FDataSet) != nullptr) {
            DatabaseError(dbconsts::SNotEditingTable, FDataSet);
        } else {
            // Changing Mode as well as leaving mode at BlobRead keeps the truncation at the end
            // from running.
            Mode = bmRead;  // the record dataset outside editing reads only
        }
    }
    const TDataSetState state = FDataSet->State();
    TBlobField* blob = BlobFieldOf(Field);
    // A modified field means an earlier stream left its BLOB open in this buffer, so it is not
    // opened again. The filter and old value states open it regardless of that flag.
    const bool written = blob != nullptr && blob->Modified();
    if (state == dsFilter || state == dsOldValue || !written)
        FDataSet->Cursor()->OpenBlob(FFieldNo, FBuffer, mode, FDataSet->UsesTableFields());
    FOpened = true;
    // FPosition is still 0, so this empties the value. FOpened must be set before, or Truncate
    // would return at once.
    if (Mode == bmWrite) Truncate();
}

// Mirrors the constructor's test for opening; the two must change together, or BLOBs would be
// freed while still needed or left open.
bool TVdbBlobStream::ReleasesOnClose() const {
    const TDataSetState state = FDataSet->State();
    TBlobField* blob = BlobFieldOf(FField);
    return state == dsFilter || state == dsOldValue || blob == nullptr || !blob->Modified();
}

TVdbBlobStream::~TVdbBlobStream() {
    if (!FOpened) return;
    try {
        // The field is marked before ReleasesOnClose looks at it. That keeps a BLOB just written
        // open in the record buffer until the post.
        if (FModified) {
            if (TBlobField* blob = BlobFieldOf(FField)) blob->SetModified(true);
        }
        if (ReleasesOnClose() && FDataSet->Cursor() != nullptr)
            FDataSet->Cursor()->FreeBlob(FFieldNo, FBuffer, 0, FDataSet->UsesTableFields());
        if (FModified) FDataSet->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(FField));
    } catch (...) {
        // Nothing may leave a destructor: the dataset reports it.
        FDataSet->HandleException();
    }
}

std::int64_t TVdbBlobStream::Read(void* Buffer, std::int64_t Count) {
    if (!FOpened || Count <= 0) return 0;
    // The engine counts in 32 bits, so a larger request is cut and the caller gets a short read.
    const auto count = static_cast<int32_t>(std::min<std::int64_t>(Count, std::numeric_limits<int32_t>::max()));
    int32_t read = 0;
    FDataSet->Cursor()->ReadBlob(FFieldNo, FBuffer, FDataSet->UsesTableFields(), FPosition, count,
                                 static_cast<uint8_t*>(Buffer), read);
    FPosition += read;
    return read;
}

std::int64_t TVdbBlobStream::Write(const void* Buffer, std::int64_t Count) {
    if (!FOpened || Count <= 0) return 0;
    // Subtracting avoids an overflow that adding could cause: at position 2147483640 up to 7 more
    // bytes are accepted.
    if (Count > std::numeric_limits<int32_t>::max() - FPosition) throw EWriteError(SInvalidBlobPosition);
    const auto count = static_cast<int32_t>(Count);
    FDataSet->Cursor()->WriteBlob(FFieldNo, FBuffer, FDataSet->UsesTableFields(), FPosition, count,
                                  static_cast<const uint8_t*>(Buffer));
    FPosition += count;
    FModified = true;
    return count;
}

std::int64_t TVdbBlobStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t position = Offset;
    if (Origin == TSeekOrigin::soCurrent)
        position = FPosition + Offset;
    else if (Origin == TSeekOrigin::soEnd)
        position = static_cast<std::int64_t>(GetBlobSize()) + Offset;
    // Tested before FPosition is assigned, so a failed Seek leaves the position as it was.
    if (position < 0 || position > std::numeric_limits<int32_t>::max()) throw EStreamError(SInvalidBlobPosition);
    FPosition = static_cast<int32_t>(position);
    return FPosition;
}

void TVdbBlobStream::SetSize(std::int64_t NewSize) {
    if (!FOpened) return;
    if (NewSize < 0 || NewSize > std::numeric_limits<int32_t>::max()) throw EStreamError(SInvalidBlobPosition);
    const auto size = static_cast<int32_t>(NewSize);
    const int32_t current = GetBlobSize();
    if (size == current) return;
    // Growing is done by writing zero bytes at the new end, shrinking by cutting there. FPosition
    // is not moved in either case, so it can lie past the end afterwards.
    if (size > current)
        FDataSet->Cursor()->WriteBlob(FFieldNo, FBuffer, FDataSet->UsesTableFields(), size, 0, nullptr);
    else
        FDataSet->Cursor()->TruncateBlob(FFieldNo, FBuffer, FDataSet->UsesTableFields(), size);
    FModified = true;
}

void TVdbBlobStream::Truncate() {
    if (!FOpened) return;
    // The position itself becomes the new length, and so stays valid as the end of the BLOB.
    FDataSet->Cursor()->TruncateBlob(FFieldNo, FBuffer, FDataSet->UsesTableFields(), FPosition);
    FModified = true;
}

int32_t TVdbBlobStream::GetBlobSize() {
    if (!FOpened) return 0;
    return FDataSet->Cursor()->GetBlobSize(FFieldNo, FBuffer, FDataSet->UsesTableFields());
}

}  // namespace vesora
