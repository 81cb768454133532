// BLOB access: a caller opens the BLOB of one field of a record buffer, the
// cursor loads the whole value into memory and puts a negative handle into
// the field; reads, writes and truncations work on that copy, and posting the
// record saves the changed values into block chains and writes their first
// blocks back into the record. Releasing the last opening puts the stored
// reference back.
//
// Handles: the negation of an identifier from 1 to 2^31 - 1 that no other
// open BLOB of the cursor has. The open list is ordered by opening, which is
// the order the save steps visit; it holds at most 128 BLOBs.
//
// Revisions: every block of a chain carries the revision of its last save
// and the record holds it beside the reference. A loader that meets another
// revision, or a table changed under its reads, reads the record again and
// follows its new reference; a chain that changes a second time is damaged.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Calls visit with each BLOB field, of the table or of the cursor's own
// fields, until it returns false; false then. A record edit asks for them
// several times: the table's are visited from the positions last found
// (`known`) while those still hold BLOB fields and as many as the table
// counts, so that the large descriptors are not walked at every call.
template <typename Visit>
bool EachBlobField(const TDataTable& table, const std::vector<TFieldDesc>& cursorFields, bool tableFields,
                   std::vector<int32_t>& known, Visit visit) {
    if (tableFields) {
        auto holdsBlob = [&](int32_t position) {
            const TFieldDesc* field = table.GetFieldDesc(position);
            return field != nullptr && field->DataType == TYPE_BLOB;
        };
        if (known.size() != static_cast<std::size_t>(table.GetBlobFieldCount()) ||
            !std::all_of(known.begin(), known.end(), holdsBlob)) {
            known.clear();
            for (int32_t position = 1; position <= table.GetFieldCount(); ++position)
                if (holdsBlob(position)) known.push_back(position);
        }
        // By index: a visit may look for the fields again.
        for (std::size_t i = 0; i < known.size(); ++i)
            if (!visit(*table.GetFieldDesc(known[i]))) return false;
    } else {
        for (const TFieldDesc& field : cursorFields)
            if (field.DataType == TYPE_BLOB && !visit(field)) return false;
    }
    return true;
}

constexpr std::size_t MaxOpenBlobs = 128;
constexpr int32_t LastBlobIdentifier = INT32_MAX;

int32_t LoadInt32(const uint8_t* at) {
    int32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void StoreInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }

}  // namespace

// --- Fields and handles -----------------------------------------------------------------------------------------

const TFieldDesc& TDataCursor::BlobField(int32_t fieldNo, bool tableFields) const {
    const TFieldDesc& field = tableFields ? GetTableFieldDesc(fieldNo) : GetFieldDesc(fieldNo);
    if (field.DataType != TYPE_BLOB) RaiseCursorError(VDB_INVALIDBLOBHANDLE, field.GetName());
    return field;
}

int32_t TDataCursor::BlobReference(const TFieldDesc& field, const uint8_t* record) {
    return LoadInt32(record + field.Offset + 1);
}

// Writes a reference or handle into the field: a handle makes it not NULL, a
// stored reference not NULL exactly when it is not 0.
void TDataCursor::PutBlobReference(const TFieldDesc& field, uint8_t* record, int32_t value) {
    StoreInt32(record + field.Offset + 1, value);
    record[field.Offset] = value != 0 ? 1 : 0;
}

int32_t TDataCursor::CheckBlobHandle(int32_t& handle) const {
    if (handle < 0) {
        const int32_t identifier = -handle;
        for (std::size_t i = 0; i < OpenBlobs.size(); ++i)
            if (OpenBlobs[i]->Identifier == identifier) return static_cast<int32_t>(i);
    }
    RaiseCursorError(VDB_INVALIDBLOBHANDLE);
}

void TDataCursor::ReplaceBlobContents(int32_t handle, bool internal, uint8_t* record, const uint8_t* bytes,
                                      int32_t size) {
    if (size < 0) RaiseCursorError(VDB_INVALIDBLOBLEN);
    TOpenBlob& open = *OpenBlobs[static_cast<std::size_t>(CheckBlobHandle(handle))];
    TBlobBuffer& buffer = *open.Buffer;
    buffer.Data.assign(bytes, bytes + size);
    buffer.Internal = internal;
    buffer.Modified = 1;
    StoreInt32(record + open.Field.Offset + 1, handle);
    record[open.Field.Offset] = size > 0 ? 1 : 0;
}

int32_t TDataCursor::IndexOfOpenBlob(const TBlobBuffer* buffer) const {
    for (std::size_t i = 0; i < OpenBlobs.size(); ++i)
        if (OpenBlobs[i]->Buffer.get() == buffer) return static_cast<int32_t>(i);
    return -1;
}

int32_t TDataCursor::NewBlobIdentifier() {
    for (;;) {
        LastBlobId = LastBlobId >= LastBlobIdentifier ? 1 : LastBlobId + 1;
        const bool taken = std::any_of(OpenBlobs.begin(), OpenBlobs.end(),
                                       [&](const auto& blob) { return blob->Identifier == LastBlobId; });
        if (!taken) return LastBlobId;
    }
}

TBlobBuffer& TDataCursor::OpenBlobOf(const TFieldDesc& field, const uint8_t* record) {
    int32_t handle = BlobReference(field, record);
    return *OpenBlobs[static_cast<std::size_t>(CheckBlobHandle(handle))]->Buffer;
}

// --- Opening and loading ------------------------------------------------------------------------------------------

int32_t TDataCursor::OpenBlob(int32_t fieldNo, uint8_t* record, uint8_t mode, bool tableFields, bool internal,
                              bool localOnly) {
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    std::optional<TReadStep> read;
    if (!Remote_) read.emplace(*this);
    const int32_t size = OpenBlobField(field, fieldNo, record, mode, tableFields, internal, localOnly);
    if (read) read->Finish();
    return size;
}

int32_t TDataCursor::OpenBlobField(const TFieldDesc& field, int32_t fieldNo, uint8_t* record, uint8_t mode,
                                   bool tableFields, bool internal, bool localOnly) {
    const int32_t reference = BlobReference(field, record);
    if (reference < 0) {
        for (auto& open : OpenBlobs) {
            if (open->Identifier != -reference) continue;
            TBlobBuffer& buffer = *open->Buffer;
            if (mode == BlobWrite && !internal && buffer.Internal)
                buffer.Internal = false;  // the caller takes over the engine's opening
            else
                buffer.IncrementOpenCount();
            return static_cast<int32_t>(buffer.Data.size());
        }
        if (!(localOnly && Remote_)) RaiseCursorError(VDB_INVALIDBLOBOFFSET);
    }
    if (OpenBlobs.size() >= MaxOpenBlobs) RaiseCursorError(VDB_OPENBLOBLIMIT);
    // Through a server the reply's record names the server's opening; the
    // record's own reference is what a release puts back, as locally.
    int32_t serverHandle = reference;
    if (Remote_ && !localOnly) {
        Backend_->RequestOpenBlob(fieldNo, record, mode, tableFields, internal);
        serverHandle = BlobReference(field, record);
        PutBlobReference(field, record, reference);
    }

    auto open = std::make_unique<TOpenBlob>();
    open->Field = field;
    open->Buffer = std::make_unique<TBlobBuffer>(this, GetSession().Engine());
    TBlobBuffer& buffer = *open->Buffer;
    buffer.Field = &open->Field;
    buffer.FirstBlock = reference;
    buffer.Record = GetRecordLink(record);
    buffer.OpenMode = mode;
    buffer.Internal = internal;
    buffer.Revision = GetBlobRevision(record, field);
    if (Remote_) buffer.RemoteHandle = -serverHandle;
    bool changed = Backend_->LoadBlob(buffer);
    if (changed) {
        // The chain changed under the reader: follow the record's new reference.
        TRecord* slot = nullptr;
        if (!GetRecordBlock(buffer.Record, DirectionNone, slot) && !GetRecordBlock(buffer.Record, DirectionNone, slot))
            RaiseCursorError(VDB_MEMOCORRUPT);
        const bool same = buffer.Record >= 1 && slot->GetStatus() != RecordFree &&
                          slot->GetRecordID() == GetRecordID(record);
        if (same) {
            const TFieldDesc& stored = *Table_->FindFieldDesc(field.FieldNo);
            const int32_t now = BlobReference(stored, slot->Data());
            const int32_t revision = GetBlobRevision(slot->Data(), stored);
            PutBlobReference(field, record, now);
            SetBlobRevision(record, field, revision);
            buffer.FirstBlock = now;
            buffer.Revision = revision;
        }
        ReleaseRecordBlock(slot);
        if (!same) RaiseCursorError(VDB_KEYORRECDELETED);
        if (Backend_->LoadBlob(buffer)) RaiseCursorError(VDB_MEMOCORRUPT);
    }
    buffer.IncrementOpenCount();
    const auto size = static_cast<int32_t>(buffer.Data.size());
    if (!Remote_ && IsTextIndexField(field)) buffer.SaveCopy();
    open->Identifier = NewBlobIdentifier();
    const int32_t handle = -open->Identifier;
    OpenBlobs.push_back(std::move(open));
    StoreInt32(record + field.Offset + 1, handle);
    record[field.Offset] = size != 0 ? 1 : 0;
    return size;
}

bool TDataCursor::IsTextIndexField(const TFieldDesc& field) const {
    const TIndexDesc& text = Table_->GetIndexFile().GetIndexDescriptor(TextIndex);
    for (int32_t i = 0; i < text.FieldCount && i < MaxKeyFields; ++i)
        if (text.FieldNumbers[i] == field.FieldNo) return true;
    return false;
}

// The whole stored value: false and no bytes on a revision or table change.
bool TDataCursor::LoadBlobChain(TBlobBuffer& buffer) {
    buffer.Modified = 0;
    if (buffer.FirstBlock <= 0) {
        buffer.Data.clear();
        return false;
    }
    std::vector<uint8_t> bytes;
    if (Table_->GetBlobFile().ReadValue(this, buffer.FirstBlock, buffer.Revision, bytes) == TBlobReadResult::Again) {
        // Another session rewrote the value, or the blocks cached here are
        // older than the files: the read lock brings the table's state in
        // before the record is read again.
        if (!Remote_) ReadLock();
        return true;
    }
    buffer.Data = std::move(bytes);
    buffer.Expand();
    buffer.Modified = 0;
    return false;
}

bool TDataCursor::ReadWholeBlob(const TFieldDesc& field, const uint8_t* record, std::vector<uint8_t>& content) {
    content.clear();
    if (record[field.Offset] == 0 && BlobReference(field, record) >= 0) return false;
    const int32_t reference = BlobReference(field, record);
    if (reference < 0) {
        int32_t handle = reference;
        content = OpenBlobs[static_cast<std::size_t>(CheckBlobHandle(handle))]->Buffer->Data;
        return true;
    }
    // Here a stored chain is read straight into the content, with no
    // opening to make and let go: a filter reads every memo of every record
    // it judges. A chain another session rewrote meanwhile takes the
    // opening's road, which follows the record's new reference.
    // (A compressed value is expanded by its opening.)
    if (!Remote_ && reference > 0 && field.Compression == 0) {
        if (Table_->GetBlobFile().ReadValue(this, reference, GetBlobRevision(record, field), content) ==
            TBlobReadResult::Read)
            return true;
        content.clear();
    }
    // A stored value is opened, read whole and let go on a copy of the record.
    TakeRecordOnDemand(record);
    std::vector<uint8_t> copy(record, record + RecordSize_);
    const int32_t fieldNo = field.FieldNo;
    OpenBlobField(field, fieldNo, copy.data(), BlobRead, false, true, false);
    TBlobBuffer& buffer = OpenBlobOf(field, copy.data());
    content = buffer.Data;
    ReleaseBlob(field, copy.data());
    return true;
}

// --- Freeing -------------------------------------------------------------------------------------------------

void TDataCursor::FreeBlob(int32_t fieldNo, uint8_t* record, uint8_t flag, bool tableFields) {
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    int32_t handle = BlobReference(field, record);
    const auto index = static_cast<std::size_t>(CheckBlobHandle(handle));
    TBlobBuffer& buffer = *OpenBlobs[index]->Buffer;
    buffer.DecrementOpenCount();
    if (buffer.OpenCount > 0) {
        PutBlobReference(field, record, handle);
        return;
    }
    if (Remote_) {
        StoreInt32(record + field.Offset + 1, -buffer.RemoteHandle);
        Backend_->RequestFreeBlob(fieldNo, record, flag, tableFields);
    }
    const int32_t reference = buffer.FirstBlock;
    OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(index));
    PutBlobReference(field, record, reference);
}

// One opening released without a request: the last one puts the stored reference back.
void TDataCursor::ReleaseBlob(const TFieldDesc& field, uint8_t* record) {
    int32_t handle = BlobReference(field, record);
    if (handle >= 0) return;
    int32_t index = -1;
    for (std::size_t i = 0; i < OpenBlobs.size(); ++i)
        if (OpenBlobs[i]->Identifier == -handle) index = static_cast<int32_t>(i);
    if (index < 0) return;
    TBlobBuffer& buffer = *OpenBlobs[static_cast<std::size_t>(index)]->Buffer;
    buffer.DecrementOpenCount();
    if (buffer.OpenCount > 0) {
        PutBlobReference(field, record, handle);
        return;
    }
    const int32_t reference = buffer.FirstBlock;
    OpenBlobs.erase(OpenBlobs.begin() + index);
    PutBlobReference(field, record, reference);
}

void TDataCursor::FreeAllBlobs(bool all, bool localOnly) {
    if (Remote_ && !localOnly) Backend_->RequestFreeAllBlobs(all);
    for (std::size_t i = OpenBlobs.size(); i-- > 0;)
        if (all || OpenBlobs[i]->Buffer->Internal) OpenBlobs.erase(OpenBlobs.begin() + static_cast<std::ptrdiff_t>(i));
}

void TDataCursor::ReleaseRecordBlobs(uint8_t* record, bool tableFields) {
    EachBlobField(*Table_, Fields, tableFields, TableBlobPositions, [&](const TFieldDesc& field) {
        ReleaseBlob(field, record);
        return true;
    });
}

void TDataCursor::FreeUnmodifiedBlobs(uint8_t* record) {
    for (const TFieldDesc* field : BlobFieldsOf(false)) {
        if (record[field->Offset] != 1) continue;
        const int32_t handle = BlobReference(*field, record);
        if (handle >= 0) continue;
        const auto open = std::find_if(OpenBlobs.begin(), OpenBlobs.end(),
                                       [&](const auto& blob) { return blob->Identifier == -handle; });
        if (open == OpenBlobs.end()) continue;
        if ((*open)->Buffer->Modified == 0 || (*open)->Buffer->Internal) FreeBlob(field->FieldNo, record, 1, false);
    }
}

std::vector<const TFieldDesc*> TDataCursor::BlobFieldsOf(bool tableFields) const {
    std::vector<const TFieldDesc*> fields;
    EachBlobField(*Table_, Fields, tableFields, TableBlobPositions, [&](const TFieldDesc& field) {
        fields.push_back(&field);
        return true;
    });
    return fields;
}

bool TDataCursor::SameBlobRevisions(const uint8_t* a, const uint8_t* b) const {
    if (Table_->GetBlobFieldCount() == 0) return true;
    return EachBlobField(*Table_, Fields, true, TableBlobPositions, [&](const TFieldDesc& field) {
        return GetBlobRevision(a, field) == GetBlobRevision(b, field);
    });
}

// --- Reading and writing the open copy -----------------------------------------------------------------------

void TDataCursor::ReadBlob(int32_t fieldNo, const uint8_t* record, bool tableFields, int32_t offset, int32_t count,
                           uint8_t* dest, int32_t& read) {
    read = 0;
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    const TBlobBuffer& buffer = OpenBlobOf(field, record);
    const auto size = static_cast<int64_t>(buffer.Data.size());
    if (offset < 0 || count <= 0 || offset >= size) return;
    read = static_cast<int32_t>(std::min<int64_t>(count, size - offset));
    std::memcpy(dest, buffer.Data.data() + offset, static_cast<std::size_t>(read));
}

void TDataCursor::WriteBlob(int32_t fieldNo, uint8_t* record, bool tableFields, int32_t offset, int32_t count,
                            const uint8_t* source) {
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    TBlobBuffer& buffer = OpenBlobOf(field, record);
    if (buffer.OpenMode != BlobWrite) return;
    if (offset < 0 || count < 0) RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
    buffer.Modified = 1;
    const int64_t end = static_cast<int64_t>(offset) + count;
    if (end > INT32_MAX) RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
    if (end > static_cast<int64_t>(buffer.Data.size())) buffer.Data.resize(static_cast<std::size_t>(end), 0);
    if (count > 0) std::memcpy(buffer.Data.data() + offset, source, static_cast<std::size_t>(count));
    record[field.Offset] = buffer.Data.empty() ? 0 : 1;
}

void TDataCursor::TruncateBlob(int32_t fieldNo, uint8_t* record, bool tableFields, int32_t newSize) {
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    TBlobBuffer& buffer = OpenBlobOf(field, record);
    if (buffer.OpenMode != BlobWrite) return;
    if (newSize < 0) RaiseCursorError(VDB_INVALIDBLOBLEN, field.GetName());
    buffer.Modified = 1;
    buffer.Data.resize(static_cast<std::size_t>(newSize), 0);
    if (newSize == 0) buffer.Data.shrink_to_fit();
    record[field.Offset] = buffer.Data.empty() ? 0 : 1;
}

int32_t TDataCursor::GetBlobSize(int32_t fieldNo, const uint8_t* record, bool tableFields) {
    const TFieldDesc& field = BlobField(fieldNo, tableFields);
    return static_cast<int32_t>(OpenBlobOf(field, record).Data.size());
}

// --- Saving when a record is posted ------------------------------------------------------------------------------

bool TDataCursor::IsSavedBlob(const TBlobBuffer& buffer) { return buffer.Modified != 0 && buffer.OpenMode != BlobTriggerRead; }

void TDataCursor::AssignBlobRevisions(uint8_t* record, bool tableFields) {
    for (auto& open : OpenBlobs) {
        TBlobBuffer& buffer = *open->Buffer;
        if (!IsSavedBlob(buffer)) continue;
        buffer.Revision = NextBlobRevision();
        const TFieldDesc* field = FieldOfBlob(*open, tableFields);
        if (field != nullptr) SetBlobRevision(record, *field, buffer.Revision);
    }
}

// The field of the list the record buffer follows that an open BLOB belongs to.
const TFieldDesc* TDataCursor::FieldOfBlob(const TOpenBlob& open, bool tableFields) const {
    if (tableFields) return Table_->FindFieldDesc(open.Field.FieldNo);
    for (const TFieldDesc& field : Fields)
        if (field.FieldNo == open.Field.FieldNo && field.DataType == TYPE_BLOB) return &field;
    return nullptr;
}

bool TDataCursor::SaveModifiedBlobs() {
    bool saved = false;
    int32_t record = 0;
    for (auto& open : OpenBlobs) {
        TBlobBuffer& buffer = *open->Buffer;
        if (!IsSavedBlob(buffer)) continue;
        if (saved && buffer.Record != record) RaiseCursorError(VDB_MEMOCORRUPT);
        record = buffer.Record;
        saved = true;
        Backend_->SaveBlob(buffer);
    }
    return saved;
}

// Writes the open copy into a chain of new blocks (none for an empty value).
// The chain it replaces is left whole for the record that still names it on
// disk, and given back after the record is written (GiveBackReplacedChains).
void TDataCursor::SaveBlobChain(TBlobBuffer& buffer) {
    // The chain holds the compressed bytes when the field asks for them; the
    // open copy stays plain.
    std::vector<uint8_t> plain = buffer.Data;
    buffer.Compress();
    std::vector<uint8_t> stored = std::move(buffer.Data);
    buffer.Data = std::move(plain);
    int32_t first = 0;
    if (!Table_->GetBlobFile().WriteValue(this, first, buffer.Revision, stored.data(),
                                          static_cast<int32_t>(stored.size())) &&
        !Table_->GetBlobFile().WriteValue(this, first, buffer.Revision, stored.data(),
                                          static_cast<int32_t>(stored.size())))
        RaiseCursorError(VDB_MEMOCORRUPT);
    if (buffer.FirstBlock > 0) ReplacedChains.emplace_back(buffer.FirstBlock, buffer.Revision);
    buffer.FirstBlock = first;
    buffer.Modified = 0;
}

void TDataCursor::GiveBackReplacedChains() {
    std::vector<std::pair<int32_t, int32_t>> chains;
    chains.swap(ReplacedChains);
    if (Table_->InTransaction()) {
        // The commit writes the transaction's BLOB blocks before its
        // records, which name these chains on disk until then.
        Table_->GiveBackAfterCommit(chains);
        return;
    }
    for (auto [first, revision] : chains)
        if (!Table_->GetBlobFile().GiveBackChain(this, first, revision)) RaiseCursorError(VDB_MEMOCORRUPT);
}

// Only a field that holds the BLOB's handle takes its reference: a BLOB the
// caller holds open on another record buffer is not this record's value.
void TDataCursor::StoreBlobReferences(uint8_t* record, bool tableFields) {
    for (auto& open : OpenBlobs) {
        if (open->Buffer->OpenMode == BlobTriggerRead) continue;
        const TFieldDesc* field = FieldOfBlob(*open, tableFields);
        if (field != nullptr && BlobReference(*field, record) == -open->Identifier)
            PutBlobReference(*field, record, open->Buffer->FirstBlock);
    }
}

void TDataCursor::ClearBlobFields(uint8_t* record) {
    for (const TFieldDesc* field : BlobFieldsOf(true)) {
        OpenBlobField(*field, field->FieldNo, record, BlobWrite, true, true, false);
        TruncateBlob(field->FieldNo, record, true, 0);
    }
}

void TDataCursor::OpenTriggerBlobs(uint8_t* record, bool tableFields) {
    for (const TFieldDesc* field : BlobFieldsOf(tableFields))
        OpenBlobField(*field, field->FieldNo, record, BlobTriggerRead, tableFields, false, true);
}

void TDataCursor::DiscardRecord(TRecord& record, int32_t skipIndex) {
    const int32_t saved = IndexNumber;
    const int32_t number = record.BlockNumber();
    std::vector<uint8_t> image(record.Data(), record.Data() + record.Size());
    try {
        std::array<uint8_t, MaxKeySize> key{};
        const int32_t indexes = Table_->GetIndexFile().GetSecondaryIndexCount();
        for (int32_t n = 0; n <= indexes; ++n) {
            if (n == skipIndex) continue;
            SetActiveIndex(n);
            BuildKey(image.data(), key.data());
            DeleteKey(key.data(), number);
        }
    } catch (...) {
        SetActiveIndex(saved);
        throw;
    }
    SetActiveIndex(saved);
    Table_->DecRecordCount();
    if (Table_->HasBlobFields()) {
        ClearBlobFields(image.data());
        PostBlobs(image.data(), true);
        GiveBackReplacedChains();
    }
    std::memcpy(record.Data(), image.data(), image.size());
    Table_->GetDataFile().ReleaseRecordSlot(record, CopyMode);
    record.Dirty = true;
}

// The BLOB steps of posting a record: revisions, chains, references, and the
// engine's own openings let go.
bool TDataCursor::PostBlobs(uint8_t* record, bool tableFields) {
    // Chains a failed earlier post replaced stay with their records.
    ReplacedChains.clear();
    AssignBlobRevisions(record, tableFields);
    const bool saved = SaveModifiedBlobs();
    StoreBlobReferences(record, tableFields);
    FreeAllBlobs(false, false);
    return saved;
}

}  // namespace vesora
