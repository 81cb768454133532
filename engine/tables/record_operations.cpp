// Record operations as every backend shares them: the entry points, the
// record and table locks, semaphores and flushing, the triggers around the
// writes and the answer of the error trigger, and the rollback of a write
// that failed half-way.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/exceptions.h"

namespace vesora {

// --- Entry points ---------------------------------------------------------------------------------------------

int32_t TDataCursor::GetCurRecord(uint8_t* buffer, bool lock) { return Backend_->GetCurRecord(buffer, lock); }

int32_t TDataCursor::GetNextRecord(uint8_t* buffer) { return Backend_->GetNextRecord(buffer); }

int32_t TDataCursor::GetPriorRecord(uint8_t* buffer) { return Backend_->GetPriorRecord(buffer); }

int32_t TDataCursor::CloneCurRecord(uint8_t* buffer) { return Backend_->CloneCurRecord(buffer); }

void TDataCursor::AppendRecord(uint8_t* buffer, const TAppendOptions& options) {
    CheckNotReadOnly();
    Backend_->AppendRecord(buffer, options);
}

void TDataCursor::ModifyRecord(uint8_t* buffer, const TModifyOptions& options) {
    CheckNotReadOnly();
    Backend_->ModifyRecord(buffer, options);
}

void TDataCursor::DeleteRecord(uint8_t* buffer, bool reposition) {
    CheckNotReadOnly();
    Backend_->DeleteRecord(buffer, reposition);
}

void TDataCursor::CancelRecord() { Backend_->CancelRecord(); }

void TDataCursor::CheckResultCode(int32_t code, const std::string& message) const {
    if (code == 0) return;
    GetSession().Engine().RaiseError(static_cast<uint16_t>(code), {.DatabaseName = GetDatabaseName(),
                                                                   .TableName = GetMessageTableName(),
                                                                   .Message = message});
}

// --- Locks ----------------------------------------------------------------------------------------------------

void TDataCursor::LockRecord(int32_t recordNumber) {
    if (Exclusive || NoLocking) return;
    if (recordNumber == 0) recordNumber = GetPhysicalRecNo();
    const bool changed = Table_->LockRecord(recordNumber);
    if (!Remote_ && (changed || HasTableChanged())) RebuildAndReposition();
}

void TDataCursor::UnlockRecord(int32_t recordNumber, bool localOnly) {
    if (Exclusive || NoLocking) return;
    if (recordNumber == 0) recordNumber = GetPhysicalRecNo();
    if (Remote_ && !localOnly) Backend_->UnlockRecord(recordNumber);
    Table_->UnlockRecord(recordNumber);
}

void TDataCursor::LockRecordsAhead(int32_t first, int32_t last) {
    if (Exclusive || NoLocking || Remote_) return;
    Table_->LockRecordsAhead(first, last);
}

void TDataCursor::ReleaseRecordsAhead() noexcept {
    if (Table_ != nullptr) Table_->ReleaseRecordsAhead();
}

bool TDataCursor::IsRecordLockedAhead(int32_t recordNumber) const {
    return Table_ != nullptr && Table_->IsRecordLockedAhead(recordNumber);
}

void TDataCursor::LockTable() {
    if (Exclusive || NoLocking) return;
    Backend_->LockTable();
}

void TDataCursor::UnlockTable() { Backend_->UnlockTable(); }

bool TDataCursor::LockSemaphore(int32_t number) { return Backend_->LockSemaphore(number); }

bool TDataCursor::UnlockSemaphore(int32_t number) { return Backend_->UnlockSemaphore(number); }

void TDataCursor::FlushBuffers(const TCursorFlushOptions& options) { Backend_->FlushBuffers(options); }

void TDataCursor::FlushOSBuffers() { Backend_->FlushOSBuffers(); }

// --- Shared steps of the writes ---------------------------------------------------------------------------------

void TDataCursor::CheckUnchanged(const uint8_t* image, const uint8_t* current) const {
    // The hash covers every stored value but the BLOBs, whose saves move
    // their revisions in the record.
    if (GetRecordStatus(current) == RecordFree || GetRecordHash(image) != GetRecordHash(current) ||
        !SameBlobRevisions(image, current))
        RaiseCursorError(VDB_KEYORRECDELETED);
}

void TDataCursor::FireTrigger(uint8_t kind, uint8_t* oldRecord, uint8_t* newRecord, int32_t recordNo) {
    if (NoTriggers) return;
    GetSession().Engine().FireTrigger(kind, GetSession(), oldRecord, newRecord, recordNo, *this, Directory);
}

void TDataCursor::HandleRecordError(uint8_t kind, uint8_t* record, int32_t recordNo, int32_t attempt) {
    const std::exception_ptr error = std::current_exception();
    if (NoTriggers) std::rethrow_exception(error);
    uint8_t action = TDataEngine::ErrorActionFail;
    GetSession().Engine().FireErrorTrigger(kind, GetSession(), action, error, record, recordNo, *this, Directory);
    // A trigger that keeps asking for another attempt is answered with the error.
    if (action == TDataEngine::ErrorActionRetry && attempt < MaxTriggerRetries) return;
    if (action == TDataEngine::ErrorActionAbort) Abort();
    std::rethrow_exception(error);
}

bool TDataCursor::DiscardsFailedWrites() const {
    // Inside a transaction the rollback is the caller's; a temporary table
    // of this cursor alone keeps its changes cached until it goes.
    return !Table_->InTransaction() && !(Exclusive && Table_->Temporary);
}

std::vector<std::pair<int32_t, int32_t>> TDataCursor::SaveBlobState() const {
    std::vector<std::pair<int32_t, int32_t>> state;
    for (const auto& open : OpenBlobs) state.emplace_back(open->Buffer->FirstBlock, open->Buffer->Revision);
    return state;
}

void TDataCursor::DiscardFailedWrite(const std::vector<std::pair<int32_t, int32_t>>& blobState) {
    // Every block the operation dirtied goes, and the headers come back
    // from the files; the open BLOBs name their stored chains again and
    // count as changed, so that a new attempt saves them.
    Table_->DiscardBuffers(false, true, false);
    for (std::size_t i = 0; i < OpenBlobs.size() && i < blobState.size(); ++i) {
        TBlobBuffer& buffer = *OpenBlobs[i]->Buffer;
        if (buffer.FirstBlock != blobState[i].first || buffer.Revision != blobState[i].second) buffer.Modified = 1;
        buffer.FirstBlock = blobState[i].first;
        buffer.Revision = blobState[i].second;
    }
    SaveChangeCounters();
}

// The flush that ends a write: exclusive tables write too, unless temporary
// or held by their filler.
void TDataCursor::WriteFlush(bool blobs, bool indexes) {
    Backend_->FlushBuffers({.Force = Exclusive && !Table_->Temporary && !HoldFlushes,
                            .TrimCaches = true,
                            .BlobsChanged = blobs,
                            .IndexesChanged = indexes,
                            .DataChanged = true});
}

// --- Index definitions the cursor needs at open -------------------------------------------------------------------

void TDataCursor::ResetIndexDefinitions() {
    TIndexFile& index = Table_->GetIndexFile();
    const bool locked = Shared();
    if (locked) WriteLock();
    try {
        index.ReplaceIndexDescriptor(PrimaryIndex, DefaultPrimaryIndexDesc());
        index.ReplaceIndexDescriptor(TextIndex, DefaultTextIndexDesc());
        RebuildPrimaryIndex();
        Table_->FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    } catch (...) {
        if (locked) {
            try {
                WriteUnlock();
            } catch (...) {
            }
        }
        throw;
    }
    if (locked) WriteUnlock();
}

void TDataCursor::RebuildPrimaryIndex() {
    const int32_t saved = IndexNumber;
    SetActiveIndex(PrimaryIndex);
    Table_->SetRecordCount(0);
    std::array<uint8_t, MaxKeySize> key{};
    const int32_t slots = Table_->GetDataBlockCount();
    for (int32_t number = 1; number <= slots; ++number) {
        TRecord* slot = nullptr;
        if (!GetRecordBlock(number, DirectionForward, slot) && !GetRecordBlock(number, DirectionForward, slot))
            Table_->RaiseTableError(VDB_FILECORRUPT);
        const bool live = slot->GetStatus() != RecordFree;
        if (live) BuildKey(slot->Data(), key.data());
        ReleaseRecordBlock(slot);
        if (!live) continue;
        Table_->IncRecordCount();
        InsertKey(key.data(), number);
    }
    SetActiveIndex(saved);
}

}  // namespace vesora
