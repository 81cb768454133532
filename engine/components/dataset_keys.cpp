// The engine dataset: editing records through the cursor (whose change
// detection and record locks raise 8708, 10258 and 10241), bookmarks, the
// active index's key fields, key buffers and ranges.
#include <cstring>

#include "engine/components/dataset_consts.h"
#include "engine/components/vdb_dataset.h"
#include "engine/core/data_session.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"

namespace vesora {

// --- Navigation and editing ---------------------------------------------------------------------------------

void TVdbDataSet::InternalFirst() {
    if (FCursor != nullptr) FCursor->SetToBegin();
}

void TVdbDataSet::InternalLast() {
    if (FCursor != nullptr) FCursor->SetToEnd();
}

void TVdbDataSet::InternalEdit() {
    TRecordBuffer buffer = ActiveBuffer();
    const int32_t code = FCursor->GetCurRecord(buffer, true);
    // Copied before the code is checked, so the old values match the buffer even when
    // CheckResultCode raises.
    std::memcpy(FOldValues.data(), buffer, static_cast<std::size_t>(FRecordSize));
    FCursor->CheckResultCode(code);
}

void TVdbDataSet::InternalPost() {
    TDataSet::InternalPost();
    if (FCursor == nullptr) return;
    // Any state but dsEdit is taken as an insert.
    if (State() == dsEdit) {
        FCursor->ModifyRecord(ActiveBuffer());
    } else {
        FCursor->AppendRecord(ActiveBuffer());
        // The key goes into the stored copy, not into our buffer; the session
        // keeps the value its last append gave.
        if (FCursor->HasAutoInc()) FLastAppendedKey = FCursor->GetSession().LastAutoIncValue;
    }
    // The BLOBs the edit wrote are stored: their openings go, so that a
    // session posting many records never runs out of open BLOBs.
    FCursor->ReleaseRecordBlobs(ActiveBuffer(), false);
}

void TVdbDataSet::InternalAddRecord(TRecordBuffer Buffer, bool) {
    if (FCursor != nullptr) FCursor->AppendRecord(Buffer);
}

void TVdbDataSet::InternalDelete() {
    // Ends a pending edit and releases the record's BLOB openings before the record goes.
    // InternalCancel accepts a missing cursor, but the deletion below needs an open one.
    InternalCancel();
    FreeFieldBuffers();
    FCursor->DeleteRecord(ActiveBuffer());
}

void TVdbDataSet::InternalCancel() {
    if (FCursor == nullptr) return;
    // Only an edit has begun something on the cursor; an inserted record reaches it no earlier
    // than InternalPost.
    if (State() == dsEdit) FCursor->CancelRecord();
    if (TRecordBuffer buffer = ActiveBuffer()) FCursor->ReleaseRecordBlobs(buffer, false);
}

void TVdbDataSet::InternalRefresh() {
    if (FCursor != nullptr) FCursor->Refresh();
}

void TVdbDataSet::Post() {
    TDataSet::Post();
    // In dsSetKey there is no record to store: Post keeps the key that SetKeyBuffer opened for
    // editing, and Cancel brings back its earlier contents.
    if (State() == dsSetKey) PostKeyBuffer(true);
}

void TVdbDataSet::Cancel() {
    TDataSet::Cancel();
    if (State() == dsSetKey) PostKeyBuffer(false);
}

void TVdbDataSet::DoOnNewRecord() {
    TRecordBuffer active = ActiveBuffer();
    if (FCopyOnAppend && active != nullptr && FCursor != nullptr) {
        // The clone is made from the cursor's current record, so the cursor must first stand on
        // the dataset's one.
        UpdateCursorPos();
        // Without a current record (an empty dataset) nothing is copied.
        if (FCursor->CloneCurRecord(active) != 0) FCursor->InitNewRecord(active);
        // The copied values also count as the old values of the new record; without copying, the
        // old values are blank.
        std::memcpy(FOldValues.data(), active, static_cast<std::size_t>(FRecordSize));
    } else if (FCursor != nullptr && !FOldValues.empty()) {
        FCursor->ClearRecord(FOldValues.data());
    }
    // Called last, so that handlers of the new record see the copied values and can override them.
    TDataSet::DoOnNewRecord();
}

// --- Bookmarks --------------------------------------------------------------------------------------------------

void TVdbDataSet::InternalGotoBookmark(const void* Bookmark) {
    FCursor->SetToBookmark(static_cast<const uint8_t*>(Bookmark), false, false);
}

// Each record buffer carries its own bookmark at FBookmarkOfs.
void TVdbDataSet::InternalSetToRecord(TRecordBuffer Buffer) { InternalGotoBookmark(Buffer + FBookmarkOfs); }

bool TVdbDataSet::BookmarkValid(const TBookmark& Bookmark) {
    // The size is tested first because the cursor gets a bare pointer and could not notice a
    // bookmark that is too short.
    if (FCursor == nullptr || Bookmark.size() != static_cast<std::size_t>(BookmarkSize)) return false;
    // The test really moves the cursor, so the dataset must know that its position no longer
    // holds.
    CursorPosChanged();
    return FCursor->SetToBookmark(Bookmark.data(), false, false);
}

int TVdbDataSet::CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
    // An empty bookmark sorts after every other: empty against non-empty gives 1, the reverse -1,
    // two empty ones 0.
    if (B1.empty() && B2.empty()) return 0;
    if (B1.empty()) return 1;
    if (B2.empty()) return -1;
    if (FCursor == nullptr) return 0;
    // A bookmark of another size was taken under another index.
    if (B1.size() != static_cast<std::size_t>(BookmarkSize) || B2.size() != static_cast<std::size_t>(BookmarkSize))
        DatabaseError(dbconsts::SInvalidBookmark, this);
    const int result = FCursor->CompareBookmarks(B1.data(), B2.data());
    // The cursor's answer 2 is reported as equal too, so callers only see its other results.
    return result == 2 ? 0 : result;
}

// --- The active index ----------------------------------------------------------------------------------------

int TVdbDataSet::GetIndexInfo() {
    // Cleared first, so that a dataset without an index, such as a query's result set, keeps no
    // field numbers of an earlier one.
    FIndexFieldMap.fill(0);
    if (FCursor == nullptr || FCursor->ResultSet) {
        FIndexFieldCount = 0;
        FKeySize = 0;
        FCaseInsIndex = false;
        return 0;
    }
    const TIndexDesc& desc = FCursor->GetActiveIndex();
    FIndexFieldCount = desc.FieldCount;
    FKeySize = desc.KeySize;
    FCaseInsIndex = desc.CaseInsensitive != 0;
    // All slots are copied, but only the first FIndexFieldCount of them count for GetIsIndexField
    // and GetIndexField.
    for (int i = 0; i < MaxKeyFields; ++i) FIndexFieldMap[static_cast<std::size_t>(i)] = desc.FieldNumbers[i];
    return FKeySize;
}

bool TVdbDataSet::GetIsIndexField(const TField* Field) {
    if (Field->FieldNo() <= 0) return false;
    for (int i = 0; i < FIndexFieldCount; ++i)
        if (FIndexFieldMap[static_cast<std::size_t>(i)] == Field->FieldNo()) return true;
    return false;
}

// Bookmarks are as long as the index key, so another index changes the record layout. The order
// matters: the range goes while its index is active, the buffers are freed under the old layout,
// and new ones are made only after ComputeRecordLayout. Bookmarks taken before may no longer fit.
void TVdbDataSet::SwitchToIndex(const std::string& IndexName) {
    ResetCursorRange();
    UpdateCursorPos();
    FCursor->SetIndexName(IndexName);
    FIndexFieldCount = 0;
    FKeySize = 0;
    FCaseInsIndex = false;
    SetBufListSize(0);
    FRecordSize = FCursor->GetRecordSize();
    BookmarkSize = FCursor->GetKeySize();
    ComputeRecordLayout();
    try {
        SetBufListSize(BufferCount() + 1);
        FOldValues.assign(FRecBufSize, 0);
    } catch (...) {
        // Without record buffers the dataset cannot stay open, so it is closed before the error
        // goes on.
        SetState(dsInactive);
        CloseCursor();
        throw;
    }
    GetIndexInfo();
}

TField* TVdbDataSet::GetIndexField(int Index) {
    if (Index < 0 || Index >= FIndexFieldCount) DatabaseError(dbconsts::SFieldIndexError, this);
    const uint16_t number = FIndexFieldMap[static_cast<std::size_t>(Index)];
    if (TField* field = FieldByNumber(number)) return field;
    // From here on the column has no field object; the name is sought only for the message. The
    // record ID and hash columns have reserved numbers and are named directly.
    std::string name;
    if (number == RecordIdFieldNumber) {
        name = "RecordID";
    } else if (number == RecordHashFieldNumber) {
        name = "RecordHash";
    } else {
        for (int i = 0; i < FieldDefs()->Count(); ++i)
            if (FieldDefs()->Items(i)->FieldNo() == number) name = FieldDefs()->Items(i)->Name();
    }
    DatabaseError(Format(dbconsts::SIndexFieldMissing, name.c_str()), this);
}

void TVdbDataSet::SetIndexField(int Index, const Variant& Value) { GetIndexField(Index)->SetValue(Value); }

// --- Key buffers -------------------------------------------------------------------------------------------------

TRecordBuffer TVdbDataSet::InitKeyBuffer(std::vector<uint8_t>& Buffer) {
    // A key buffer is a header followed by a record. Byte 0 of the header is the modified flag and
    // bytes 4 to 7 hold the number of key fields as an int32_t; all zero means that no key is set.
    Buffer.assign(static_cast<std::size_t>(KeyHeaderSize + FRecordSize), 0);
    if (FCursor != nullptr) FCursor->ClearRecord(KeyRecord(Buffer));
    return Buffer.data();
}

void TVdbDataSet::AllocKeyBuffers() {
    try {
        for (auto& buffer : FKeyBuffers) InitKeyBuffer(buffer);
        for (auto& buffer : FKeyBufferCopies) InitKeyBuffer(buffer);
    } catch (...) {
        FreeKeyBuffers();
        throw;
    }
}

void TVdbDataSet::FreeKeyBuffers() {
    for (auto& buffer : FKeyBuffers) buffer.clear();
    for (auto& buffer : FKeyBufferCopies) buffer.clear();
    // It points at one of the buffers just cleared, which hold no header byte to read any more.
    FKeyBuffer = nullptr;
}

void TVdbDataSet::SaveKeyBuffers() {
    for (int i = 0; i < KeyBufferCount; ++i) {
        FKeyBufferCopies[i] = FKeyBuffers[i];
        // Zeroing keeps the sizes but clears the modified flags, so no key counts as set until
        // RestoreKeyBuffers. The copies hold one level: a second call before that would overwrite
        // them.
        std::fill(FKeyBuffers[i].begin(), FKeyBuffers[i].end(), uint8_t{0});
    }
}

void TVdbDataSet::RestoreKeyBuffers() {
    for (int i = 0; i < KeyBufferCount; ++i) FKeyBuffers[i] = FKeyBufferCopies[i];
    // The next SetCursorRange applies the range again.
    for (TKeyIndex i : {kiCurRangeStart, kiCurRangeEnd}) std::fill(FKeyBuffers[i].begin(), FKeyBuffers[i].end(), uint8_t{0});
}

bool TVdbDataSet::KeyModified(TKeyIndex KeyIndex) const {
    const auto& buffer = FKeyBuffers[KeyIndex];
    // The size test covers buffers that FreeKeyBuffers has emptied.
    return !buffer.empty() && buffer[0] != 0;
}

// Opens one of the key buffers for editing through the field objects. The copy in kiSave is what
// Cancel returns to. Without Clear the editing goes on from the key already there.
void TVdbDataSet::SetKeyBuffer(TKeyIndex KeyIndex, bool Clear) {
    CheckBrowseMode();
    FKeyBuffer = &FKeyBuffers[KeyIndex];
    FKeyBuffers[kiSave] = *FKeyBuffer;
    if (Clear) InitKeyBuffer(*FKeyBuffer);
    SetState(dsSetKey);
    // Takes over the buffer's flag, so posting an untouched key keeps it as set or unset as it
    // was.
    SetModified((*FKeyBuffer)[0] != 0);
    DataEvent(deDataSetChange, 0);
}

void TVdbDataSet::PostKeyBuffer(bool Commit) {
    // Sent before Modified() is read, so that a value a listener writes in answer still counts.
    DataEvent(deCheckBrowseMode, 0);
    if (Commit)
        (*FKeyBuffer)[0] = Modified() ? 1 : 0;
    else
        *FKeyBuffer = FKeyBuffers[kiSave];
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

// Prepares, but does not apply, the range that holds a detail table to its master's record. The
// values go to the index fields in order; with two master fields the count in the header is 2, and
// further index fields are left open. More master fields than index fields raise in SetIndexField.
void TVdbDataSet::SetLinkRanges(const std::vector<TField*>& MasterFields) {
    {
        // In this state field assignments land in the buffer FKeyBuffer points at, which is why
        // both are switched for the loop and put back after it.
        TTempStateGuard guard(this, dsSetKey);
        std::vector<uint8_t>* saved = FKeyBuffer;
        FKeyBuffer = &FKeyBuffers[kiRangeStart];
        try {
            InitKeyBuffer(*FKeyBuffer);
            (*FKeyBuffer)[0] = 1;
            for (std::size_t i = 0; i < MasterFields.size(); ++i)
                SetIndexField(static_cast<int>(i), MasterFields[i]->Value());
            const auto count = static_cast<int32_t>(MasterFields.size());
            std::memcpy(FKeyBuffer->data() + 4, &count, 4);
        } catch (...) {
            FKeyBuffer = saved;
            throw;
        }
        FKeyBuffer = saved;
    }
    // Equal ends limit the range to records whose leading index fields equal the master's values.
    FKeyBuffers[kiRangeEnd] = FKeyBuffers[kiRangeStart];
}

bool TVdbDataSet::SetCursorRange() {
    if (FCursor == nullptr) return false;
    // Whole buffers are compared, flag and field count included. An unchanged range returns false
    // and spares the cursor the work.
    if (FKeyBuffers[kiRangeStart] == FKeyBuffers[kiCurRangeStart] &&
        FKeyBuffers[kiRangeEnd] == FKeyBuffers[kiCurRangeEnd])
        return false;
    std::array<uint8_t, MaxKeySize> startKey{};
    std::array<uint8_t, MaxKeySize> endKey{};
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    int32_t startFields = 0;
    int32_t endFields = 0;
    // An end that was never set stays a null pointer with a count of 0, so the range has no key on
    // that side.
    if (KeyModified(kiRangeStart)) {
        FCursor->BuildKey(KeyRecord(FKeyBuffers[kiRangeStart]), startKey.data());
        std::memcpy(&startFields, FKeyBuffers[kiRangeStart].data() + 4, 4);
        start = startKey.data();
    }
    if (KeyModified(kiRangeEnd)) {
        FCursor->BuildKey(KeyRecord(FKeyBuffers[kiRangeEnd]), endKey.data());
        std::memcpy(&endFields, FKeyBuffers[kiRangeEnd].data() + 4, 4);
        end = endKey.data();
    }
    FCursor->SetRange(true, start, startFields, end, endFields);
    // Noted only after SetRange has returned: if it raises, the buffers still differ and the next
    // call tries again.
    FKeyBuffers[kiCurRangeStart] = FKeyBuffers[kiRangeStart];
    FKeyBuffers[kiCurRangeEnd] = FKeyBuffers[kiRangeEnd];
    return true;
}

bool TVdbDataSet::ResetCursorRange() {
    if (FCursor == nullptr || !FCursor->IsRangeActive()) return false;
    FCursor->ResetRange();
    // Only the record of the applied range is cleared. The range buffers keep their keys, so a
    // later SetCursorRange can apply them again.
    InitKeyBuffer(FKeyBuffers[kiCurRangeStart]);
    InitKeyBuffer(FKeyBuffers[kiCurRangeEnd]);
    return true;
}

}  // namespace vesora
