// The record operations of a local cursor: reads that step over the view,
// and appends, updates and deletes under the table's locks with their
// unique-key and constraint checks, BLOBs and triggers.
//
// A write outside a transaction holds the table's write lock from its start
// to its end (lock order: write lock, then the record lock, then blocks) and
// ends with a flush of the files it changed. It never waits for a record lock
// while holding the write lock: the wait lets the write lock go and takes it
// back, so a write locks its record before it reads or changes anything.
// When it fails half-way the blocks it dirtied are dropped and the headers
// reread before the locks go, so the files stay as they were; the error
// trigger then decides between failing, a silent abort and another attempt.
#include <algorithm>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "platform/os/exceptions.h"

namespace vesora {

namespace {

// The write lock of one record operation, or inside a transaction the look
// for other sessions' changes; released on every way out. Meanwhile the
// table's caches hold the operation's blocks until its flush.
class TWriteStep {
public:
    explicit TWriteStep(TDataCursor& cursor, bool inTransaction) : Cursor(cursor), Locked(!inTransaction) {
        if (inTransaction)
            Cursor.SyncIfTableChanged();
        else
            Cursor.WriteLock();
        Cursor.Table()->HoldWrites();
    }
    ~TWriteStep() {
        if (Done) return;
        Cursor.Table()->ReleaseWrites();
        if (!Locked) return;
        try {
            Cursor.WriteUnlock();
        } catch (...) {
            // An error on its way out is the one to report.
        }
    }
    void Finish() {
        Done = true;
        Cursor.Table()->ReleaseWrites();
        if (Locked) Cursor.WriteUnlock();
    }
    TWriteStep(const TWriteStep&) = delete;
    TWriteStep& operator=(const TWriteStep&) = delete;

private:
    TDataCursor& Cursor;
    bool Locked;
    bool Done = false;
};

// A record lock taken for one operation.
class TRecordLockStep {
public:
    TRecordLockStep(TDataCursor& cursor, int32_t record) : Cursor(cursor), Record(record) { Cursor.LockRecord(Record); }
    ~TRecordLockStep() {
        if (Done) return;
        try {
            Cursor.UnlockRecord(Record, true);
        } catch (...) {
        }
    }
    void Finish() {
        Done = true;
        Cursor.UnlockRecord(Record, true);
    }
    TRecordLockStep(const TRecordLockStep&) = delete;
    TRecordLockStep& operator=(const TRecordLockStep&) = delete;

private:
    TDataCursor& Cursor;
    int32_t Record;
    bool Done = false;
};

// A record image borrowed from a kept vector for one operation, sized to
// the record and given back when the operation ends, however it ends.
class TScratchRecord {
public:
    TScratchRecord(std::vector<uint8_t>& kept, std::size_t size) : Kept(kept), Bytes(std::move(kept)) {
        Bytes.resize(size);
    }
    ~TScratchRecord() { Kept = std::move(Bytes); }
    uint8_t* data() { return Bytes.data(); }
    std::size_t size() const { return Bytes.size(); }
    uint8_t& operator[](std::size_t at) { return Bytes[at]; }
    TScratchRecord(const TScratchRecord&) = delete;
    TScratchRecord& operator=(const TScratchRecord&) = delete;

private:
    std::vector<uint8_t>& Kept;
    std::vector<uint8_t> Bytes;
};

// Every live record has a key in every index: an index without a tree
// beside live records is damage, and no write goes in until repair.
void CheckTreesPresent(const TDataTable& table) {
    if (table.GetRecordCount() > 0 && table.GetIndexFile().AnyTreeMissing())
        table.RaiseTableError(VDB_INDEXCORRUPT);
}

int32_t ResultOf(bool bof, bool eof) {
    if (bof && eof) return VDB_NOCURRREC;
    if (bof) return VDB_BOF;
    if (eof) return VDB_EOF;
    return 0;
}

// True when the two records hold the same bytes everywhere index `number`
// builds its key from (each key field's null flag and value, and the
// RecordID tie-break of a non-unique index), read from the index's
// descriptor without making its key layout; false for the text index and
// whatever the layout would refuse.
bool SameKeyBytes(int32_t number, const TIndexDesc& desc, const TDataTable& table, const uint8_t* a,
                  const uint8_t* b) {
    if (number == TextIndex) return false;
    int32_t fields = 0;
    for (int32_t i = 0; i < desc.FieldCount && i < MaxKeyFields; ++i) {
        const uint16_t fieldNo = desc.FieldNumbers[i];
        if (fieldNo == 0) break;
        int32_t offset = 5;  // the RecordID
        int32_t size = 4;
        if (fieldNo == RecordHashKeyField) {
            offset = 9;
            size = 16;
        } else if (fieldNo != RecordIDKeyField) {
            const TFieldDesc* stored = table.FindFieldDesc(fieldNo);
            if (stored == nullptr || stored->DataType == TYPE_BLOB ||
                stored->Offset + 1 + stored->DataSize > table.GetRecordSize())
                return false;
            offset = stored->Offset;
            size = stored->DataSize + 1;
        }
        if (std::memcmp(a + offset, b + offset, static_cast<std::size_t>(size)) != 0) return false;
        ++fields;
    }
    return fields > 0 && (desc.Unique != 0 || std::memcmp(a + 5, b + 5, 4) == 0);
}

}  // namespace

// --- Reads ------------------------------------------------------------------------------------------------------

int32_t TLocalCursor::GetCurRecord(uint8_t* buffer, bool lock) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    if (lock) {
        c.OldRecord = c.CurrentRecord;
        if (c.GetSession().LockProtocol() == TLockProtocol::lpOptimistic) {
            c.CheckUnchanged(buffer, c.OldRecord.data());
        } else {
            const int32_t record = TDataCursor::GetRecordLink(c.OldRecord.data());
            c.LockRecord(record);
            if (!c.Exclusive) {
                try {
                    c.CheckUnchanged(buffer, c.CurrentRecord.data());
                } catch (...) {
                    c.UnlockRecord(record, true);
                    throw;
                }
            }
        }
    } else {
        c.ReadCurrentRecord(DirectionNone);
        c.SkipToVisible(DirectionNone);
    }
    const int32_t result = ResultOf(c.Bof, c.Eof);
    if (buffer != nullptr) {
        if (result == 0)
            std::memcpy(buffer, c.CurrentRecord.data(), c.CurrentRecord.size());
        else
            c.ClearRecord(buffer);
    }
    read.Finish();
    return result;
}

int32_t TLocalCursor::GetNextRecord(uint8_t* buffer) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    if (c.Bof)
        c.GoFirst();
    else
        c.MoveBy(1);
    c.ReadCurrentRecord(DirectionForward);
    c.SkipToVisible(DirectionForward);
    const int32_t result = c.Eof ? VDB_EOF : 0;
    if (buffer != nullptr) {
        if (result == 0)
            std::memcpy(buffer, c.CurrentRecord.data(), c.CurrentRecord.size());
        else
            c.ClearRecord(buffer);
    }
    read.Finish();
    return result;
}

int32_t TLocalCursor::GetPriorRecord(uint8_t* buffer) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    if (c.Eof)
        c.GoLast();
    else
        c.MoveBy(-1);
    c.ReadCurrentRecord(DirectionBackward);
    c.SkipToVisible(DirectionBackward);
    const int32_t result = c.Bof ? VDB_BOF : 0;
    if (buffer != nullptr) {
        if (result == 0)
            std::memcpy(buffer, c.CurrentRecord.data(), c.CurrentRecord.size());
        else
            c.ClearRecord(buffer);
    }
    read.Finish();
    return result;
}

int32_t TLocalCursor::CloneCurRecord(uint8_t* buffer) {
    TDataCursor& c = Cursor;
    TDataCursor::TReadStep read(c);
    c.ReadCurrentRecord(DirectionNone);
    c.SkipToVisible(DirectionNone);
    if (c.Bof && c.Eof) {
        read.Finish();
        if (buffer != nullptr) c.ClearRecord(buffer);
        return VDB_NOCURRREC;
    }
    if (buffer != nullptr) {
        c.ClearRecord(buffer);
        std::vector<uint8_t> source = c.CurrentRecord;
        std::vector<uint8_t> value(MaxValueBufferSize + 8);
        for (int32_t position = 1; position <= c.GetFieldCount(); ++position) {
            const TFieldDesc& field = c.GetFieldDescAt(position);
            if (!c.GetFieldValueAt(field, source.data(), value.data())) continue;
            if (field.DataType == TYPE_INTEGER && field.SubType == SUBTYPE_AUTOINC) continue;
            if (field.DataType == TYPE_BLOB) {
                // The content goes into a new BLOB of the buffer.
                std::vector<uint8_t> content;
                c.ReadWholeBlob(field, source.data(), content);
                c.OpenBlobField(field, field.FieldNo, buffer, BlobWrite, false, false, false);
                TBlobBuffer& copy = c.OpenBlobOf(field, buffer);
                copy.Data = std::move(content);
                copy.Modified = 1;
                buffer[field.Offset] = copy.Data.empty() ? 0 : 1;
                continue;
            }
            c.SetFieldValueAt(field, buffer, value.data(), true, false);
        }
    }
    read.Finish();
    return 0;
}

// --- Append ------------------------------------------------------------------------------------------------------

void TLocalCursor::AppendRecord(uint8_t* buffer, const TAppendOptions& options) {
    TDataCursor& c = Cursor;
    for (int32_t attempt = 0;; ++attempt) {
        c.ClearRecord(c.OldRecord.data());
        c.FireTrigger(TDataEngine::TriggerBeforeInsert, c.OldRecord.data(), buffer, -1);
        try {
            AppendOnce(buffer, options);
            c.FireTrigger(TDataEngine::TriggerAfterInsert, c.OldRecord.data(), c.CurrentRecord.data(),
                          c.GetPhysicalRecNo());
            c.ClearRecord(c.OldRecord.data());
            return;
        } catch (...) {
            c.ClearRecord(c.OldRecord.data());
            c.HandleRecordError(TDataEngine::ErrorTriggerInsert, buffer, -1, attempt);
        }
    }
}

void TLocalCursor::AppendOnce(uint8_t* buffer, const TAppendOptions& options) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    const bool inTransaction = table.InTransaction();
    TWriteStep write(c, inTransaction);
    CheckTreesPresent(table);
    int32_t physical = c.NextFreeSlot();
    const auto blobState = c.SaveBlobState();
    const int32_t savedIndex = c.IndexNumber;
    std::optional<TRecordLockStep> recordLock;
    bool written = false;
    try {
        // The slot's lock may be waited for with the write lock let go: the
        // slot is chosen again until the one locked is still the next free one.
        for (int32_t attempt = 0;; ++attempt) {
            recordLock.emplace(c, physical);
            if (c.NextFreeSlot() == physical) break;
            recordLock.reset();
            if (attempt >= c.GetSession().LockRetryCount()) table.RaiseTableError(VDB_RECLOCKFAILED);
            physical = c.NextFreeSlot();
        }
        TDataCursor::SetRecordLink(c.OldRecord.data(), physical);
        uint8_t* work = c.WorkRecord.data();
        std::memcpy(work, buffer, c.WorkRecord.size());
        if (!options.KeepLink) TDataCursor::SetRecordLink(work, 0);
        if (c.HasAutoInc_ && !options.KeepAutoInc) {
            const int32_t next = vdblb::NextCounter(table.GetLastAutoInc());
            for (int32_t position = 1; position <= table.GetFieldCount(); ++position) {
                const TFieldDesc* field = table.GetFieldDesc(position);
                if (field->DataType != TYPE_INTEGER || field->SubType != SUBTYPE_AUTOINC) continue;
                if (work[field->Offset] == 0) c.SetFieldValueAt(*field, work, reinterpret_cast<const uint8_t*>(&next),
                                                                 true, false);
            }
        }
        if (c.HasConstraints_) c.CheckConstraints(work);
        if (!c.KeepRecordIds) TDataCursor::SetRecordID(work, vdblb::NextCounter(table.GetLastRecordID()));
        if (options.ComputeHash) TDataCursor::SetRecordHash(work, c.ComputeRecordHash(work));
        const int32_t indexes = table.GetIndexFile().GetSecondaryIndexCount();
        std::array<uint8_t, MaxKeySize> key{};
        // Every unique key is checked before anything changes.
        if (!options.SkipUniqueChecks) {
            for (int32_t n = 0; n <= indexes; ++n) {
                if (!c.IsUniqueIndex(n)) continue;
                c.SetActiveIndex(n);
                c.BuildKey(work, key.data());
                if (c.CheckDuplicate(key.data())) c.RaiseKeyViolation();
            }
        }
        written = true;
        TRecord* slot = nullptr;
        if (!table.GetDataFile().AllocateRecordSlot(&c, slot) && !table.GetDataFile().AllocateRecordSlot(&c, slot))
            c.RaiseCursorError(VDB_FILECORRUPT);
        const int32_t number = slot->BlockNumber();
        std::memset(slot->Data(), 0, static_cast<std::size_t>(slot->Size()));
        std::memcpy(slot->Data(), work, std::min<std::size_t>(static_cast<std::size_t>(slot->Size()), c.WorkRecord.size()));
        if (!options.KeepLink) slot->SetLink(number);
        if (c.CopyMode) slot->SetStatus(RecordLiveChainKept);
        slot->Dirty = true;
        TScratchRecord stored(StoredScratch, static_cast<std::size_t>(slot->Size()));
        std::memcpy(stored.data(), slot->Data(), stored.size());
        c.ReleaseRecordBlock(slot);
        table.IncRecordCount();
        if (c.HasAutoInc_) {
            int32_t last = table.GetLastAutoInc();
            for (int32_t position = 1; position <= table.GetFieldCount(); ++position) {
                const TFieldDesc* field = table.GetFieldDesc(position);
                if (field->DataType != TYPE_INTEGER || field->SubType != SUBTYPE_AUTOINC) continue;
                if (stored[field->Offset] == 0) continue;
                int32_t value = 0;
                std::memcpy(&value, stored.data() + field->Offset + 1, 4);
                last = std::max(last, value);
            }
            table.SetLastAutoInc(last);
            c.GetSession().LastAutoIncValue = last;
        }
        table.SetLastRecordID(std::max(table.GetLastRecordID(), TDataCursor::GetRecordID(stored.data())));
        for (int32_t n = 0; n <= indexes; ++n) {
            c.SetActiveIndex(n);
            c.BuildKey(stored.data(), key.data());
            c.InsertKey(key.data(), number);
        }
        c.AddRecordWords(stored.data());
        bool blobs = false;
        if (table.HasBlobFields()) {
            blobs = c.PostBlobs(stored.data(), false);
            TRecord* again = nullptr;
            if (!c.GetRecordBlock(number, DirectionNone, again)) c.RaiseCursorError(VDB_FILECORRUPT);
            std::memcpy(again->Data(), stored.data(), stored.size());
            again->Dirty = true;
            c.ReleaseRecordBlock(again);
        }
        std::memcpy(c.CurrentRecord.data(), stored.data(), std::min(stored.size(), c.CurrentRecord.size()));
        c.PhysicalRecordNumber = number;
        TDataCursor::SetRecordLink(buffer, number);
        c.WriteFlush(blobs, true);
        GiveBackAfterWrite();
        c.SetActiveIndex(savedIndex);
        if (options.Reposition) {
            c.RefreshViewForRecord(number, c.CurrentRecord.data(), c.OldRecord.data());
            c.Reposition(true);
        }
        recordLock->Finish();
    } catch (...) {
        if (written && c.DiscardsFailedWrites()) c.DiscardFailedWrite(blobState);
        try {
            c.SetActiveIndex(savedIndex);
            if (options.Reposition) {
                c.RebuildViewBitmaps();
                c.Reposition(true);
            }
        } catch (...) {
            // The operation's own error is the one to report.
        }
        throw;
    }
    write.Finish();
}

// --- Modify --------------------------------------------------------------------------------------------------------

void TLocalCursor::ModifyRecord(uint8_t* buffer, const TModifyOptions& options) {
    TDataCursor& c = Cursor;
    for (int32_t attempt = 0;; ++attempt) {
        const int32_t record = TDataCursor::GetRecordLink(c.OldRecord.data());
        c.FireTrigger(TDataEngine::TriggerBeforeUpdate, c.OldRecord.data(), buffer, record);
        try {
            ModifyOnce(buffer, options);
            c.FireTrigger(TDataEngine::TriggerAfterUpdate, c.OldRecord.data(), c.CurrentRecord.data(), record);
        } catch (...) {
            if (!c.NoTriggers && c.Table_->HasBlobFields()) c.ReleaseRecordBlobs(c.OldRecord.data(), true);
            c.HandleRecordError(TDataEngine::ErrorTriggerUpdate, buffer, record, attempt);
            continue;
        }
        if (!c.NoTriggers && c.Table_->HasBlobFields()) c.ReleaseRecordBlobs(c.OldRecord.data(), true);
        c.ClearRecord(c.OldRecord.data());
        return;
    }
}

void TLocalCursor::ModifyOnce(uint8_t* buffer, const TModifyOptions& options) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    const bool inTransaction = table.InTransaction();
    TWriteStep write(c, inTransaction);
    CheckTreesPresent(table);
    const bool optimistic = c.GetSession().LockProtocol() == TLockProtocol::lpOptimistic;
    const int32_t number = TDataCursor::GetRecordLink(c.OldRecord.data());
    if (number < 1 || number > table.GetDataBlockCount()) c.RaiseCursorError(VDB_KEYORRECDELETED);
    // An optimistic edit locks its record now; the lock may be waited for
    // with the write lock let go, so the record is read after it.
    std::optional<TRecordLockStep> recordLock;
    if (optimistic && !c.Exclusive) recordLock.emplace(c, number);
    // The record as the files hold it now.
    TScratchRecord stored(StoredScratch, static_cast<std::size_t>(table.GetRecordSize()));
    {
        TRecord* slot = nullptr;
        if (!c.GetRecordBlock(number, DirectionNone, slot) && !c.GetRecordBlock(number, DirectionNone, slot))
            c.RaiseCursorError(VDB_FILECORRUPT);
        std::memcpy(stored.data(), slot->Data(), stored.size());
        c.ReleaseRecordBlock(slot);
    }
    if (optimistic && !c.Exclusive)
        c.CheckUnchanged(c.OldRecord.data(), stored.data());
    else if (!c.Exclusive && TDataCursor::GetRecordStatus(stored.data()) == RecordFree)
        c.RaiseCursorError(VDB_KEYORRECDELETED);
    const auto blobState = c.SaveBlobState();
    const int32_t savedIndex = c.IndexNumber;
    bool written = false;
    try {
        uint8_t* work = c.WorkRecord.data();
        std::memcpy(work, buffer, c.WorkRecord.size());
        TDataCursor::SetRecordLink(work, number);
        if (c.HasConstraints_) c.CheckConstraints(work);
        if (!c.KeepRecordIds) TDataCursor::SetRecordID(work, TDataCursor::GetRecordID(stored.data()));
        if (!c.CopyMode) TDataCursor::SetRecordHash(work, c.ComputeRecordHash(work));
        const TIndexFile& indexFile = table.GetIndexFile();
        const int32_t indexes = indexFile.GetSecondaryIndexCount();
        // An index whose key bytes the change leaves alone is not made
        // active: the usual edit touches no key. BuildKey clears the keys.
        std::array<uint8_t, MaxKeySize> oldKey;
        std::array<uint8_t, MaxKeySize> newKey;
        if (!options.SkipUniqueChecks) {
            for (int32_t n = 0; n <= indexes; ++n) {
                if (!c.IsUniqueIndex(n)) continue;
                if (SameKeyBytes(n, indexFile.GetIndexDescriptor(n), table, stored.data(), work)) continue;
                c.SetActiveIndex(n);
                if (c.GetKeyLayout().SameKeyBytes(stored.data(), work)) continue;
                c.BuildKey(stored.data(), oldKey.data());
                c.BuildKey(work, newKey.data());
                if (c.CompareKeys(oldKey.data(), newKey.data(), c.GetKeySize()) != 0 && c.CheckDuplicate(newKey.data()))
                    c.RaiseKeyViolation();
            }
        }
        written = true;
        TScratchRecord image(ImageScratch, stored.size());
        const std::size_t given = std::min(image.size(), c.WorkRecord.size());
        std::memcpy(image.data(), work, given);
        std::fill(image.data() + given, image.data() + image.size(), uint8_t{0});
        if (c.CopyMode) image[0] = RecordLiveChainKept;
        table.SetLastRecordID(std::max(table.GetLastRecordID(), TDataCursor::GetRecordID(image.data())));
        bool indexesChanged = false;
        for (int32_t n = 0; n <= indexes; ++n) {
            if (SameKeyBytes(n, indexFile.GetIndexDescriptor(n), table, stored.data(), image.data())) continue;
            c.SetActiveIndex(n);
            if (c.GetKeyLayout().SameKeyBytes(stored.data(), image.data())) continue;
            c.BuildKey(stored.data(), oldKey.data());
            c.BuildKey(image.data(), newKey.data());
            if (std::memcmp(oldKey.data(), newKey.data(), static_cast<std::size_t>(c.GetKeySize())) == 0) continue;
            c.ReplaceKey(oldKey.data(), newKey.data(), number);
            indexesChanged = true;
        }
        if (c.UpdateRecordWords(image.data(), stored.data())) indexesChanged = true;
        bool blobs = false;
        if (table.HasBlobFields()) blobs = c.PostBlobs(image.data(), false);
        TRecord* slot = nullptr;
        if (!c.GetRecordBlock(number, DirectionNone, slot)) c.RaiseCursorError(VDB_FILECORRUPT);
        std::memcpy(slot->Data(), image.data(), image.size());
        slot->SetLink(number);
        slot->Dirty = true;
        c.ReleaseRecordBlock(slot);
        std::memcpy(c.CurrentRecord.data(), image.data(), std::min(image.size(), c.CurrentRecord.size()));
        std::memcpy(c.WorkRecord.data(), image.data(), std::min(image.size(), c.WorkRecord.size()));
        c.ComputeFields(c.CurrentRecord.data());
        // Chains to give back: their flush writes the BLOB header, under
        // the same lock; this one need not write it for the counter alone.
        c.WriteFlush(blobs && c.ReplacedChains.empty(), indexesChanged);
        GiveBackAfterWrite();
        // Always: the active index's page copy must not outlive the edit,
        // even one that changed no key.
        c.SetActiveIndex(savedIndex);
        if (options.Reposition) {
            c.RefreshViewForRecord(number, c.CurrentRecord.data(), c.OldRecord.data());
            c.Reposition(true);
        }
        if (recordLock) recordLock->Finish();
        // A retried update may find its edit's lock already released.
        if (options.Unlock && !optimistic && table.IsRecordLocked(number)) c.UnlockRecord(number, true);
    } catch (...) {
        if (written && c.DiscardsFailedWrites()) c.DiscardFailedWrite(blobState);
        try {
            c.SetActiveIndex(savedIndex);
            if (options.Reposition) {
                c.RebuildViewBitmaps();
                c.Reposition(true);
            }
        } catch (...) {
        }
        throw;
    }
    write.Finish();
}

// --- Delete --------------------------------------------------------------------------------------------------------

void TLocalCursor::DeleteRecord(uint8_t* buffer, bool reposition) {
    TDataCursor& c = Cursor;
    for (int32_t attempt = 0;; ++attempt) {
        c.OldRecord = c.CurrentRecord;
        const int32_t record = c.GetPhysicalRecNo();
        c.FireTrigger(TDataEngine::TriggerBeforeDelete, c.OldRecord.data(), c.CurrentRecord.data(), record);
        try {
            DeleteOnce(buffer, reposition);
            c.ClearRecord(c.WorkRecord.data());
            TDataCursor::SetRecordLink(c.WorkRecord.data(), record);
            c.FireTrigger(TDataEngine::TriggerAfterDelete, c.OldRecord.data(), c.WorkRecord.data(), record);
        } catch (...) {
            if (!c.NoTriggers && c.Table_->HasBlobFields()) c.ReleaseRecordBlobs(c.OldRecord.data(), true);
            c.ClearRecord(c.OldRecord.data());
            c.HandleRecordError(TDataEngine::ErrorTriggerDelete, buffer, record, attempt);
            continue;
        }
        if (!c.NoTriggers && c.Table_->HasBlobFields()) c.ReleaseRecordBlobs(c.OldRecord.data(), true);
        c.ClearRecord(c.OldRecord.data());
        return;
    }
}

void TLocalCursor::DeleteOnce(uint8_t* buffer, bool reposition) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    const bool inTransaction = table.InTransaction();
    TWriteStep write(c, inTransaction);
    CheckTreesPresent(table);
    if (c.Bof && c.Eof) c.RaiseCursorError(VDB_NOCURRREC);
    const int32_t number = c.GetPhysicalRecNo();
    // The lock may be waited for with the write lock let go: the record is read after it.
    TRecordLockStep recordLock(c, number);
    TScratchRecord stored(StoredScratch, static_cast<std::size_t>(table.GetRecordSize()));
    {
        TRecord* slot = nullptr;
        if (!c.GetRecordBlock(number, DirectionNone, slot) && !c.GetRecordBlock(number, DirectionNone, slot))
            c.RaiseCursorError(VDB_FILECORRUPT);
        std::memcpy(stored.data(), slot->Data(), stored.size());
        c.ReleaseRecordBlock(slot);
    }
    if (!c.Exclusive) c.CheckUnchanged(buffer, stored.data());
    const auto blobState = c.SaveBlobState();
    const int32_t savedIndex = c.IndexNumber;
    bool written = false;
    try {
        written = true;
        const int32_t indexes = table.GetIndexFile().GetSecondaryIndexCount();
        std::array<uint8_t, MaxKeySize> key{};
        for (int32_t n = 0; n <= indexes; ++n) {
            c.SetActiveIndex(n);
            c.BuildKey(stored.data(), key.data());
            c.DeleteKey(key.data(), number);
        }
        table.DecRecordCount();
        bool blobs = false;
        if (table.HasBlobFields()) {
            // Emptying the BLOBs opens them all with their text kept, which
            // the words of the memos are taken out by.
            c.ClearBlobFields(stored.data());
            c.RemoveRecordWords(stored.data());
            blobs = c.PostBlobs(stored.data(), true);
        } else {
            c.RemoveRecordWords(stored.data());
        }
        TRecord* slot = nullptr;
        if (!c.GetRecordBlock(number, DirectionNone, slot)) c.RaiseCursorError(VDB_FILECORRUPT);
        std::memcpy(slot->Data(), stored.data(), stored.size());
        table.GetDataFile().ReleaseRecordSlot(*slot, c.CopyMode);
        slot->Dirty = true;
        std::memcpy(c.CurrentRecord.data(), slot->Data(),
                    std::min<std::size_t>(c.CurrentRecord.size(), static_cast<std::size_t>(slot->Size())));
        c.ReleaseRecordBlock(slot);
        // As for a modification: the chains given back write the BLOB header.
        c.WriteFlush(blobs && c.ReplacedChains.empty(), true);
        GiveBackAfterWrite();
        c.SetActiveIndex(savedIndex);
        if (reposition) {
            c.RemoveRecordFromView(number, stored.data());
            c.Reposition(true);
        }
        recordLock.Finish();
    } catch (...) {
        if (written && c.DiscardsFailedWrites()) c.DiscardFailedWrite(blobState);
        try {
            c.SetActiveIndex(savedIndex);
            if (reposition) {
                c.RebuildViewBitmaps();
                c.Reposition(true);
            }
        } catch (...) {
        }
        throw;
    }
    write.Finish();
}

// Once the record is written, the chains its changed BLOBs replaced are
// given back, by a flush of their own (a kill before it only leaves them
// unused). The write is whole by then: a failure here drops what this step
// dirtied and leaves the blocks unused, and the write stays a success.
void TLocalCursor::GiveBackAfterWrite() {
    TDataCursor& c = Cursor;
    if (c.ReplacedChains.empty()) return;
    try {
        c.GiveBackReplacedChains();
        // Only the BLOB file changes here; the data header the write's own
        // flush has just written, with the write lock still held, already
        // tells other processes that it did.
        FlushBuffers({.Force = c.Exclusive && !c.Table_->Temporary && !c.HoldFlushes,
                      .TrimCaches = true,
                      .BlobsChanged = true,
                      .DataHeaderStands = true});
    } catch (...) {
        c.ReplacedChains.clear();
        try {
            if (c.DiscardsFailedWrites()) {
                c.Table_->DiscardBuffers(false, true, false);
                c.SaveChangeCounters();
            }
        } catch (...) {
        }
    }
}

void TLocalCursor::CancelRecord() {
    TDataCursor& c = Cursor;
    if (c.GetSession().LockProtocol() == TLockProtocol::lpPessimistic) {
        const int32_t record = TDataCursor::GetRecordLink(c.OldRecord.data());
        if (record > 0 && c.Table_->IsRecordLocked(record)) c.UnlockRecord(record, true);
    }
    c.ClearRecord(c.OldRecord.data());
}

// --- Table locks, semaphores, flushing -------------------------------------------------------------------------------

void TLocalCursor::UnlockRecord(int32_t /*recordNumber*/) {}

void TLocalCursor::LockTable() {
    if (Cursor.Table_->LockTable() || Cursor.HasTableChanged()) Cursor.RebuildAndReposition();
}

void TLocalCursor::UnlockTable() { Cursor.Table_->UnlockTable(); }

bool TLocalCursor::LockSemaphore(int32_t number) { return Cursor.Table_->LockSemaphore(number); }

bool TLocalCursor::UnlockSemaphore(int32_t number) { return Cursor.Table_->UnlockSemaphore(number); }

void TLocalCursor::FlushBuffers(const TCursorFlushOptions& options) {
    TDataCursor& c = Cursor;
    if (!c.Exclusive || options.Force)
        c.Table_->FlushBuffers({.TrimCaches = options.TrimCaches,
                                .ForceDataHeader = options.DataChanged,
                                .ForceIndexHeader = options.IndexesChanged,
                                .ForceBlobHeader = options.BlobsChanged,
                                .DataHeaderStands = options.DataHeaderStands});
    else
        c.Table_->MarkHeadersChanged(options.DataChanged, options.IndexesChanged, options.BlobsChanged);
    c.SaveChangeCounters();
}

void TLocalCursor::FlushOSBuffers() { Cursor.Table_->FlushToDisk(); }

// --- BLOB steps ---------------------------------------------------------------------------------------------------------

void TLocalCursor::RequestOpenBlob(int32_t, uint8_t*, uint8_t, bool, bool) {}

bool TLocalCursor::LoadBlob(TBlobBuffer& buffer) { return Cursor.LoadBlobChain(buffer); }

void TLocalCursor::SaveBlob(TBlobBuffer& buffer) { Cursor.SaveBlobChain(buffer); }

void TLocalCursor::RequestFreeBlob(int32_t, uint8_t*, uint8_t, bool) {}

void TLocalCursor::RequestFreeAllBlobs(bool) {}

}  // namespace vesora
