// Index definitions of an open table: adding a primary key or a secondary
// index and building it from the records, deleting indexes, freeing their
// trees, and the small accessors of the descriptors.
//
// Building an index never loses a record behind the caller's back. The build
// runs in two passes: the first inserts the keys and only notes the records
// whose key repeats one of a unique index (the caller's options or the
// data-lost handler decide whether each may go); the second takes those
// records out of the table once the whole index is built. The index file is
// copied aside first, so a build that fails, or that the handler stops, puts
// it back and leaves every file as it was. The table is held exclusively
// throughout, and its blocks were flushed before the copy, so dropping the
// cached blocks of a failed build drops only the build's own changes.
#include <algorithm>
#include <cstring>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/tables/cursor_backend.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/local_cursor.h"
#include "engine/tables/remote_cursor.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Gives KeyFieldsSize and the invalid-key error a name for the primary index, whose definition's
// own name is not consulted.
constexpr const char* PrimaryIndexLabel = "Primary";
constexpr int32_t TieBreakBytes = 4;
// Servers from 4.25 are told whether the client has a data-lost handler.
constexpr int32_t ServerVersionDataLostFlag = 42500;

}  // namespace

// --- Adding an index ----------------------------------------------------------------------------------------

void TDataCursor::AddPrimaryIndex(TIndexDesc definition, const TIndexBuildOptions& options) {
    // The definition arrives by value, so the Unique flag and KeySize that CompleteIndexDefinition
    // fills in do not reach the caller's copy.
    AddIndex(definition, true, options);
}

void TDataCursor::AddSecondaryIndex(TIndexDesc definition, const TIndexBuildOptions& options) {
    AddIndex(definition, false, options);
}

// Works out KeySize from the table's fields before the backend is called, so a key that cannot be
// indexed is refused while the index file is still untouched.
void TDataCursor::CompleteIndexDefinition(TIndexDesc& definition, bool primary) const {
    const std::string name = primary ? std::string(PrimaryIndexLabel) : definition.GetName();
    std::vector<TFieldDesc> fields;
    // Field positions count from 1, while the vector handed to KeyFieldsSize counts from 0.
    for (int32_t position = 1; position <= Table_->GetFieldCount(); ++position)
        fields.push_back(*Table_->GetFieldDesc(position));
    int32_t keySize = KeyFieldsSize(definition, name, false, fields.data(), static_cast<int32_t>(fields.size()));
    const int32_t limit = (Table_->GetIndexPageSize() - PageHeaderSize) / 3;
    if (keySize == 0 || keySize > MaxKeySize || keySize > limit) RaiseCursorError(VDB_INVALIDKEY, {}, name);
    if (primary) definition.Unique = 1;
    // Keys of a non-unique index carry four more bytes, which tell records with equal field values
    // apart: 20 bytes of fields give a KeySize of 24. A primary index was made unique just above
    // and gets none.
    if (!primary && definition.Unique == 0) keySize += TieBreakBytes;
    definition.KeySize = static_cast<uint16_t>(keySize);
}

void TDataCursor::AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options) {
    CommitPendingTransaction();
    CheckExclusive();
    CheckNotReadOnly();
    CompleteIndexDefinition(definition, primary);
    Backend_->AddIndex(definition, primary, options);
}

// Runs the first pass over the record slots. False means the handler stopped the build and the
// caller must undo it; true means the tree is complete and discards lists, in slot order, the
// records it left out. Other failures are raised.
bool TDataCursor::BuildNewIndex(int32_t indexNumber, const TIndexBuildOptions& options,
                                std::vector<int32_t>& discards) {
    // BuildKey, CheckDuplicate and InsertKey work on the active index, so the new one must be
    // active before the first slot is read.
    SetActiveIndex(indexNumber);
    const bool unique = IsUniqueIndex(indexNumber);
    const bool ask = options.ReportDataLoss && DataLostHandler.Installed();
    const bool report = options.ReportProgress && ProgressHandler.Installed();
    const int32_t slots = GetRecordSlotCount();
    const int32_t step = std::max(1, GetProgressStepPercent());
    int32_t reported = 0;
    bool stopAsking = false;
    std::vector<uint8_t> record(static_cast<std::size_t>(RecordSize_));
    std::array<uint8_t, MaxKeySize> key{};
    for (int32_t slot = 1; slot <= slots; ++slot) {
        if (ReadSlot(slot, DirectionForward, record)) {
            BuildKey(record.data(), key.data());
            // CheckDuplicate sees the keys inserted so far, so the record in the lowest slot keeps
            // a repeated key. If slots 3, 7 and 9 share one, slot 3 goes into the tree and 7 and 9
            // are the candidates for discarding.
            if (!unique || !CheckDuplicate(key.data())) {
                InsertKey(key.data(), slot);
            } else if (options.RemoveDuplicates || stopAsking) {
                discards.push_back(slot);
            } else if (!ask) {
                RaiseKeyViolation();
            } else {
                std::string message;
                // The violation is raised and caught on the spot to obtain its message text for
                // the handler; this exception does not leave the loop.
                try {
                    RaiseKeyViolation();
                } catch (const EVdbEngineError& error) {
                    message = error.what();
                }
                bool continueOn = true;
                // The handler answers through its last two arguments. Clearing continueOn ends the
                // build, even if stopAsking is set too; setting stopAsking alone discards this
                // record and the later duplicates without another call.
                DataLostHandler.Proc(DataLostHandler.Context, dlKeyViolation, message, continueOn, stopAsking);
                if (!continueOn) return false;
                discards.push_back(slot);
            }
        }
        // The product is taken in 64 bits because slot * 100 would overflow 32 bits from slot
        // 21,474,837 on.
        const auto percent = static_cast<int32_t>(static_cast<int64_t>(slot) * 100 / slots);
        if (report && percent >= reported + step) {
            reported = percent;
            ReportProgress(percent);
        }
    }
    // Steps need not land on 100. With a step of 30 the loop reports 30, 60 and 90 in a large
    // table, and this call adds the final 100; it also covers a table with no slots.
    if (report && reported != 100) ReportProgress(100);
    return true;
}

void TDataCursor::ResetViewAfterIndexChange(int32_t indexNumber) {
    // The range goes first because its start and end keys are compared in the layout of the active
    // index, which the next line may change.
    ClearRange();
    SetActiveIndex(indexNumber);
    SaveChangeCounters();
    TReadStep read(*this);
    RebuildViewBitmaps();
    GoToBegin();
    read.Finish();
}

void TLocalCursor::AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options) {
    TDataCursor& c = Cursor;
    TDataTable& table = *c.Table_;
    TIndexFile& index = table.GetIndexFile();
    const int32_t former = c.IndexNumber;
    // The copy must exist before the first change below, since restore depends on it.
    table.BackupIndexFile(c.Directory);
    // Puts the index file back and drops whatever the build changed.
    auto restore = [&] {
        // The cached blocks are dropped before the file is put back, so that no page of the
        // abandoned build stands in for the restored contents.
        c.DiscardTableBuffers(false, true, true);
        table.FinishIndexBackup(c.Directory, false, true);
    };
    bool completed = false;
    try {
        if (primary) {
            // A defined primary key stays (VDB_PRIMARYKEYREDEFINE); the default
            // one's tree goes while its descriptor can still read it.
            if (!index.IsDefaultPrimaryIndex()) index.SetPrimaryIndexDescriptor(definition);
            c.SetActiveIndex(PrimaryIndex);
            const int32_t root = index.GetRootPage(PrimaryIndex);
            if (root != 0) c.FreeIndexPages(root);
            // Root page 0 stands for an empty tree. Without this the build would start from the
            // pages just freed.
            index.SetRootPage(PrimaryIndex, 0);
            index.SetPrimaryIndexDescriptor(definition);
        } else {
            index.AddIndexDescriptor(definition);
        }
        // A new secondary index takes the last place, so the count after adding it is also its
        // number.
        const int32_t built = primary ? PrimaryIndex : index.GetSecondaryIndexCount();
        std::vector<int32_t> discards;
        completed = c.BuildNewIndex(built, options, discards);
        if (completed) {
            // The second pass reads each noted record again and removes its keys from the other
            // indexes. The built index is skipped because the first pass never inserted a key for
            // these records.
            std::vector<uint8_t> record(static_cast<std::size_t>(c.RecordSize_));
            for (const int32_t slot : discards)
                if (c.ReadSlot(slot, DirectionNone, record)) c.DiscardRecord(record.data(), built);
            // The flush comes before the backup is given up: if writing fails, the catch block
            // below still has a copy to restore.
            table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true, .ForceBlobHeader = true});
            table.FinishIndexBackup(c.Directory, true, true);
        } else {
            restore();
        }
    } catch (...) {
        try {
            restore();
            c.ResetViewAfterIndexChange(former);
        } catch (...) {
            // The build's own error is the one to report.
        }
        throw;
    }
    // Reached after a finished build and after one the handler stopped. A stopped build raises
    // nothing, so a normal return does not prove that the index exists.
    c.ResetViewAfterIndexChange(former);
}

void TRemoteCursor::AddIndex(TIndexDesc& definition, bool primary, const TIndexBuildOptions& options) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), primary ? REQUEST_ADDPRIMARYINDEX : REQUEST_ADDSECONDARYINDEX);
    StartAt(call);
    call.Add(&definition, IndexDescSize);
    call.AddBool(options.ReportProgress && c.ProgressHandler.Installed());
    // The flag is left out altogether for an older server, so the layout of the request depends on
    // the server's version.
    if (c.GetServerVersion() >= ServerVersionDataLostFlag)
        call.AddBool(options.ReportDataLoss && c.DataLostHandler.Installed());
    Execute(call);
    TIndexFile& index = c.Table_->GetIndexFile();
    if (primary)
        index.SetPrimaryIndexDescriptor(definition);
    else
        index.AddIndexDescriptor(definition);
    c.RangeActive = false;
    c.ReadCursorState();
}

// --- Taking records out while an index is built --------------------------------------------------------------

void TDataCursor::DiscardRecord(uint8_t* record, int32_t skipIndex) {
    std::array<bool, IndexSlotCount> keyless{};
    // A number outside the slots marks nothing, and the record's key is then removed from the
    // primary and each secondary index.
    if (skipIndex >= 0 && skipIndex < IndexSlotCount) keyless[static_cast<std::size_t>(skipIndex)] = true;
    DiscardRecordExcept(record, keyless, true);
}

// Removes a record while leaving alone the indexes marked in keyless, which hold no key for it;
// words says whether its text index words go too. Keys are taken out first, then BLOBs and words,
// and the slot is released last.
void TDataCursor::DiscardRecordExcept(uint8_t* record, const std::array<bool, IndexSlotCount>& keyless, bool words) {
    const int32_t saved = IndexNumber;
    const int32_t number = GetRecordLink(record);
    TDataTable& table = *Table_;
    std::array<uint8_t, MaxKeySize> key{};
    for (int32_t n = 0; n <= table.GetIndexFile().GetSecondaryIndexCount(); ++n) {
        if (keyless[static_cast<std::size_t>(n)]) continue;
        SetActiveIndex(n);
        BuildKey(record, key.data());
        // The record number goes along with the key, so the deletion is tied to this record and
        // not just to its field values.
        DeleteKey(key.data(), number);
    }
    table.DecRecordCount();
    if (table.HasBlobFields()) {
        ClearBlobFields(record);
        if (words) RemoveRecordWords(record);
        PostBlobs(record, true);
        GiveBackReplacedChains();
    } else if (words) {
        RemoveRecordWords(record);
    }
    TRecord* slot = nullptr;
    // A false answer gets one more try; a second one in a row is treated as a damaged file.
    if (!GetRecordBlock(number, DirectionNone, slot) && !GetRecordBlock(number, DirectionNone, slot))
        RaiseCursorError(VDB_FILECORRUPT);
    // The smaller of the two sizes limits the copy, so it neither reads past the record buffer nor
    // writes past the slot.
    std::memcpy(slot->Data(), record, std::min<std::size_t>(static_cast<std::size_t>(slot->Size()), RecordSize_));
    table.GetDataFile().ReleaseRecordSlot(*slot, CopyMode);
    slot->Dirty = true;
    ReleaseRecordBlock(slot);
    SetActiveIndex(saved);
}

// --- Deleting indexes ---------------------------------------------------------------------------------------

void TDataCursor::DeleteIndex(const std::string& name) {
    CheckExclusive();
    CheckNotReadOnly();
    const TIndexFile& index = Table_->GetIndexFile();
    const std::string wanted = Trim(name);
    int32_t found = -1;
    // The search starts at 0, so the primary index can be deleted by name as well, and it ends at
    // the first match.
    for (int32_t n = 0; n <= index.GetSecondaryIndexCount() && found < 0; ++n)
        if (SameText(Trim(index.GetIndexDescriptor(n).GetName()), wanted)) found = n;
    if (found < 0) RaiseCursorError(VDB_INVALIDINDEXNAME, {}, name);
    // Both forms are passed on: the local backend works by number, while the remote one sends the
    // name and uses the number for its own descriptors.
    Backend_->DeleteIndex(found, name);
}

void TDataCursor::DeleteAllIndexes() {
    CheckExclusive();
    CheckNotReadOnly();
    Backend_->DeleteAllIndexes();
}

void TLocalCursor::DeleteIndex(int32_t indexNumber, const std::string& /*name*/) {
    TDataCursor& c = Cursor;
    c.ClearRange();
    c.DropIndex(indexNumber, true);
    c.Table_->FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    c.ResetViewAfterIndexChange(PrimaryIndex);
}

void TLocalCursor::DeleteAllIndexes() {
    TDataCursor& c = Cursor;
    c.ClearRange();
    // Going from the last index down keeps the numbers still to come valid as slots are removed.
    // With three secondary indexes the order is 3, 2, 1, 0.
    for (int32_t n = c.Table_->GetIndexFile().GetSecondaryIndexCount(); n >= 0; --n) c.DropIndex(n, true);
    c.Table_->FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    c.ResetViewAfterIndexChange(PrimaryIndex);
}

void TRemoteCursor::DeleteIndex(int32_t indexNumber, const std::string& name) {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_DELETEINDEX);
    StartAt(call);
    call.AddText(name);
    Execute(call);
    c.ClearRange();
    // The request has already dealt with the index on the server; here just the client's
    // descriptor is removed, and no pages are freed.
    c.Table_->GetIndexFile().RemoveIndexDescriptor(indexNumber, true);
    c.SetActiveIndex(PrimaryIndex);
    c.ReadCursorState();
}

void TRemoteCursor::DeleteAllIndexes() {
    TDataCursor& c = Cursor;
    TRemoteCall call(c.GetSession(), REQUEST_DELETEALLINDEXES);
    StartAt(call);
    Execute(call);
    c.ClearRange();
    TIndexFile& index = c.Table_->GetIndexFile();
    for (int32_t n = index.GetSecondaryIndexCount(); n >= 0; --n) index.RemoveIndexDescriptor(n, true);
    c.SetActiveIndex(PrimaryIndex);
    c.ReadCursorState();
}

void TDataCursor::DropIndex(int32_t indexNumber, bool removeSlot) {
    TIndexFile& index = Table_->GetIndexFile();
    // This has to be asked before the descriptor is removed, because the answer decides afterwards
    // whether a default primary index must be built.
    const bool definedPrimary = indexNumber == PrimaryIndex && !index.IsDefaultPrimaryIndex();
    // The tree of a default primary index is kept, as nothing would rebuild it below.
    if (indexNumber != PrimaryIndex || definedPrimary) {
        TIndexKeeper keep(*this);
        // FreeIndexPages reads pages through the active index, so the one being dropped must be
        // selected first.
        SelectSearchIndex(indexNumber);
        const int32_t root = index.GetRootPage(indexNumber);
        if (root != 0) FreeIndexPages(root);
    }
    index.RemoveIndexDescriptor(indexNumber, removeSlot);
    if (!definedPrimary) return;
    // The default primary index, on RecordID, is built again at once.
    const int32_t saved = IndexNumber;
    SetActiveIndex(PrimaryIndex);
    RebuildPrimaryIndex();
    // The former index is selected again if its number still exists; a number beyond the remaining
    // count falls back to the primary index.
    SetActiveIndex(saved == PrimaryIndex || saved <= index.GetSecondaryIndexCount() || saved == NoIndex
                       ? saved
                       : PrimaryIndex);
}

void TDataCursor::FreeIndexPages(int32_t page) {
    // A walk with its own stack, children before their page; more visits
    // than the file has pages mean a loop in a damaged file.
    struct TVisit {
        int32_t Page;
        bool ChildrenDone;
    };
    std::vector<TVisit> pending{{page, false}};
    // A sound tree meets each page twice, once to list its children and once to free it. A root
    // with two leaves takes 6 visits; a file of 10 pages allows 22.
    const int64_t limit = 2 * static_cast<int64_t>(Table_->GetIndexBlockCount()) + 2;
    int64_t visits = 0;
    while (!pending.empty()) {
        if (++visits > limit) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        TVisit& visit = pending.back();
        const int32_t number = visit.Page;
        if (!Table_->GetIndexFile().IsValidPageNumber(number) || number == 0) Table_->RaiseTableError(VDB_INDEXCORRUPT);
        TPage* current = nullptr;
        // A read may answer false when the table's state changed, so it is repeated until the page
        // is there.
        while (!GetIndexPage(IndexNumber, number, current)) {
        }
        if (!visit.ChildrenDone) {
            // Set before the children are pushed: growing the vector can move its elements and
            // leave this reference dangling.
            visit.ChildrenDone = true;
            std::vector<int32_t> children;
            // Links in a leaf are record numbers, not pages, so a leaf adds no children. Listing
            // the entries backwards puts the first child on top of the stack.
            if (!current->IsLeaf() && current->GetKind() != PageData)
                for (int32_t i = current->GetCount(); i >= 1; --i) children.push_back(current->GetEntryLink(i));
            ReleaseIndexPage(current);
            for (const int32_t child : children) pending.push_back({child, false});
            continue;
        }
        // On the second visit the whole subtree below is already gone, so no freed page is needed
        // to find another one.
        FreeIndexPage(*current);
        ReleaseIndexPage(current);
        pending.pop_back();
    }
}

// --- Descriptors ----------------------------------------------------------------------------------------------

bool TDataCursor::IndexExists(const std::string& name) const {
    const TIndexFile& index = Table_->GetIndexFile();
    for (int32_t n = 0; n <= index.GetSecondaryIndexCount(); ++n)
        if (SameText(index.GetIndexDescriptor(n).GetName(), name)) return true;
    return false;
}

bool TDataCursor::IsDefaultPrimaryIndex() const { return Table_->GetIndexFile().IsDefaultPrimaryIndex(); }

int32_t TDataCursor::GetSecondaryIndexCount() const { return Table_->GetIndexFile().GetSecondaryIndexCount(); }

void TDataCursor::SetSecondaryIndexCount(int32_t count) { Table_->GetIndexFile().SetSecondaryIndexCount(count); }

void TDataCursor::ReplaceIndexDefinition(int32_t indexNumber, const TIndexDesc& definition) {
    Table_->GetIndexFile().ReplaceIndexDescriptor(indexNumber, definition);
    // The cursor keeps its own copy of the active descriptor and key layout; selecting the index
    // again refreshes both.
    if (indexNumber == IndexNumber) SetActiveIndex(indexNumber);
}

void TDataCursor::CopyIndexFields(int32_t indexNumber, const TIndexDesc& definition) {
    Table_->GetIndexFile().CopyIndexFields(indexNumber, definition);
    if (indexNumber == IndexNumber) SetActiveIndex(indexNumber);
}

// --- Stream loading ---------------------------------------------------------------------------------------------

void TDataCursor::CallStreamErrorHandler(int32_t recordNumber, uint8_t* record, uint8_t& action, uint8_t errorMode,
                                         const std::exception_ptr& error) {
    // Without a handler the caller gets action 0.
    action = 0;
    if (StreamErrorHandler.Installed())
        StreamErrorHandler.Proc(StreamErrorHandler.Context, recordNumber, record, action, errorMode, error);
    // The record's BLOBs are released after the handler has run, since the handler is given the
    // record.
    if (Table_->HasBlobFields()) ReleaseRecordBlobs(record, true);
}

}  // namespace vesora
