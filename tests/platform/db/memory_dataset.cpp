// The in-memory test dataset.
#include "tests/platform/db/memory_dataset.h"

#include <cstring>

#include "platform/db/db_consts.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"

namespace vesora::testing {

// A stream on one BLOB value: reads from the stored row or the pending
// value of the edit; writes go to the pending value, which Post stores.
class TMemoryDataSet::TBlobStream : public TStream {
public:
    // The constructor copies the whole value into Data, so later reads and writes work on that
    // copy and never go back to the row. Any write mode needs an edit or insert in progress and a
    // field that isn't read-only; bmRead is accepted in other states too.
    TBlobStream(TMemoryDataSet* DataSet, TField* Field, TBlobStreamMode Mode)
        : DS(DataSet), F(Field), FieldNo(Field->FieldNo()) {
        TRecordBuffer buffer = DS->ActiveRecordBuffer();
        bool editing = DS->State() == dsEdit || DS->State() == dsInsert;
        if (Mode != bmRead) {
            if (!editing) DatabaseError(dbconsts::SNotEditing, DS);
            if (F->ReadOnly()) DatabaseError(Format(dbconsts::SFieldReadOnly, F->DisplayName().c_str()));
        }
        // With no record to work on, the stream stays empty, and because Writable is still false
        // even a stream opened for writing refuses data.
        if (buffer == nullptr) return;
        auto pending = DS->FPendingBlobs.find(FieldNo);
        // Only the record being edited may see its pending value. Another buffer, such as the old
        // values or a row under the filter, falls through to the stored row found by the row
        // number in that buffer.
        if (editing && buffer == DS->ActiveBuffer() && pending != DS->FPendingBlobs.end()) {
            Data = pending->second;
        } else {
            std::int32_t row = DS->RowOf(buffer);
            if (row >= 0 && row < static_cast<int>(DS->FRows.size())) {
                auto stored = DS->FRows[static_cast<size_t>(row)].Blobs.find(FieldNo);
                if (stored != DS->FRows[static_cast<size_t>(row)].Blobs.end()) Data = stored->second;
            }
            // An inserted record has no stored value yet.
            if (DS->GetBookmarkFlag(buffer) != bfCurrent) Data.clear();
        }
        Writable = Mode != bmRead;
        // bmWrite replaces the value, so it starts empty and counts as modified at once: opening
        // and destroying such a stream without writing leaves an empty BLOB. Other write modes
        // keep the loaded bytes.
        if (Mode == bmWrite) {
            Data.clear();
            Modified = true;
        }
    }
    // The data reaches the dataset only here, so a writing stream must be destroyed before Post;
    // otherwise InternalPost copies the pending values without it.
    ~TBlobStream() override {
        if (!Modified) return;
        DS->FPendingBlobs[FieldNo] = Data;
        // The record image holds just the null byte's verdict on a BLOB, so an empty value reads
        // as null.
        std::uint8_t present = Data.empty() ? 0 : 1;
        DS->ActiveBuffer()[DS->ValueOffset(FieldNo)] = present;
        static_cast<TBlobField*>(F)->SetModified(true);
        // A destructor is noexcept by default, so an exception from a change handler would end the
        // program if it got out of here.
        try {
            DS->DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(F));
        } catch (...) {
            DS->InternalHandleException();
        }
    }
    std::int64_t Read(void* Buffer, std::int64_t Count) override {
        if (Position < 0 || Position >= static_cast<std::int64_t>(Data.size()) || Count <= 0) return 0;
        std::int64_t n = std::min<std::int64_t>(Count, static_cast<std::int64_t>(Data.size()) - Position);
        std::memcpy(Buffer, Data.data() + Position, static_cast<size_t>(n));
        Position += n;
        return n;
    }
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
        if (!Writable || Position < 0 || Count <= 0) return 0;
        // Writing past the end grows the value, and resize fills a gap with zero bytes: with 3
        // bytes stored and Position 5, writing 2 bytes gives 7, of which the fourth and fifth are
        // zero.
        if (Position + Count > static_cast<std::int64_t>(Data.size())) Data.resize(static_cast<size_t>(Position + Count));
        std::memcpy(Data.data() + Position, Buffer, static_cast<size_t>(Count));
        Position += Count;
        Modified = true;
        return Count;
    }
    // The position isn't clamped. It may end up negative, where Read and Write return 0, or past
    // the end, where Read returns 0 and Write extends the value.
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override {
        if (Origin == TSeekOrigin::soBeginning) Position = Offset;
        if (Origin == TSeekOrigin::soCurrent) Position += Offset;
        if (Origin == TSeekOrigin::soEnd) Position = static_cast<std::int64_t>(Data.size()) + Offset;
        return Position;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(Data.size()); }
    // Position stays where it was, so after shrinking it can lie past the end. Setting the present
    // size doesn't mark the value as modified.
    void SetSize(std::int64_t NewSize) override {
        if (!Writable) throw EStreamError("Stream is read-only");
        if (NewSize == static_cast<std::int64_t>(Data.size())) return;
        Data.resize(static_cast<size_t>(NewSize));
        Modified = true;
    }

private:
    // The dataset and field are borrowed, and the destructor uses both, so a modified stream must
    // not outlive either.
    TMemoryDataSet* DS;
    TField* F;
    int FieldNo;
    std::string Data;
    std::int64_t Position = 0;
    bool Writable = false;
    bool Modified = false;
};

TMemoryDataSet::TMemoryDataSet(TComponent* AOwner)
    : TDataSet(AOwner), FMasterLink(std::make_unique<TMasterDataLink>(this)) {
    FMasterLink->OnMasterChange = [this] { MasterChanged(); };
    FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
}

// Closing has to happen here, not in the base destructor, because by then virtual calls would no
// longer reach this class's InternalClose. The link is dropped explicitly because FMasterValues is
// declared after it and would be destroyed first, while the link's callbacks still use it.
TMemoryDataSet::~TMemoryDataSet() {
    Destroying();
    Close();
    FMasterLink.reset();
}

int TMemoryDataSet::StoredRowCount() const {
    int n = 0;
    for (const TRow& r : FRows)
        if (!r.Deleted) ++n;
    return n;
}

// The values go through the normal edit cycle, so numbering, the failure hooks and the change
// events apply as they do for a user's record. Fields beyond the end of Values keep what Append
// gave them.
void TMemoryDataSet::AppendRecordValues(const std::vector<Variant>& Values) {
    Append();
    for (size_t i = 0; i < Values.size(); ++i) Fields()->Fields(static_cast<int>(i))->SetValue(Values[i]);
    Post();
}

// Structure and buffers

void TMemoryDataSet::InternalInitFieldDefs() {
    FieldDefs()->Clear();
    // An auto-increment column is never marked required, because its number is assigned only in
    // InternalPost and the field is still null until then.
    for (const TColumn& c : Structure) FieldDefs()->Add(c.Name, c.Type, c.Size, c.Required && c.Type != ftAutoInc);
}

// Works out the buffer layout from Structure and puts the cursor before the first row. FRows is
// left alone, so rows survive closing and reopening; their images follow the layout computed here,
// so Structure must not change while rows exist.
void TMemoryDataSet::InternalOpen() {
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FOffsets.clear();
    FSizes.clear();
    FRecordSize = 0;
    // Each field takes a null byte plus its native value. Two columns with values of 4 and 8 bytes
    // get offsets 0 and 5 and a record size of 14.
    for (int i = 0; i < FieldDefs()->Count(); ++i) {
        TFieldDef* def = FieldDefs()->Items(i);
        int size = 0;
        // The native size depends on the field class and the declared size, so a temporary field
        // without an owner is asked for it. A type with no field class gets size 0 and keeps only
        // its null byte.
        if (TFieldClass make = DefaultFieldClass(def->DataType())) {
            std::unique_ptr<TField> probe(make(nullptr));
            probe->SetSize(def->Size());
            size = probe->DataSize();
        }
        FOffsets.push_back(FRecordSize);
        FSizes.push_back(size);
        FRecordSize += 1 + size;
    }
    BookmarkSize = 4;
    // The last five bytes are the 4-byte row number and the flag. With a record size of 14 and no
    // calculated fields, the row number sits at 14, the flag at 18, and the buffer has 19 bytes.
    FBufferSize = FRecordSize + CalcFieldsSize + 4 + 1;
    FOldValues.assign(static_cast<size_t>(FBufferSize), 0);
    FCurValues.assign(static_cast<size_t>(FBufferSize), 0);
    FPos = -1;
    FIsOpen = true;
    // A detail opened under an active master starts on the master's range.
    FRangeActive = false;
    // Without an active master that has linked fields, no range applies and all undeleted rows can
    // be seen.
    if (FMasterLink->Active() && !FMasterLink->Fields().empty()) CaptureMasterValues();
}

void TMemoryDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FPendingBlobs.clear();
    FIsOpen = false;
}

// The trailing parentheses zero the memory, so a new buffer starts with every field null. It is an
// array allocation and has to be released with delete[], as FreeRecordBuffer does.
TRecordBuffer TMemoryDataSet::AllocRecordBuffer() { return new std::uint8_t[static_cast<size_t>(FBufferSize)](); }

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

// The row number can fall on any byte offset, so it is copied with memcpy and not read through an
// integer pointer.
std::int32_t TMemoryDataSet::RowOf(TRecordBuffer Buffer) const {
    std::int32_t row;
    std::memcpy(&row, Buffer + FRecordSize + CalcFieldsSize, 4);
    return row;
}

void TMemoryDataSet::SetRowOf(TRecordBuffer Buffer, std::int32_t Row) const {
    std::memcpy(Buffer + FRecordSize + CalcFieldsSize, &Row, 4);
}

// A bookmark is the row number itself, so these are the same four bytes that RowOf reads, and
// SetBookmarkData changes the row a buffer refers to.
void TMemoryDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
    std::memcpy(Data, Buffer + FRecordSize + CalcFieldsSize, 4);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
    std::memcpy(Buffer + FRecordSize + CalcFieldsSize, Data, 4);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return static_cast<TBookmarkFlag>(Buffer[FRecordSize + CalcFieldsSize + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) {
    Buffer[FRecordSize + CalcFieldsSize + 4] = Value;
}

// Zeroing the record image makes every stored field null. The calculated part, row number and flag
// aren't touched. Pending BLOBs are dropped so that those of an earlier edit can't end up in the
// new record.
void TMemoryDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<size_t>(FRecordSize));
    FPendingBlobs.clear();
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    std::memset(Buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize));
}

// The cursor

bool TMemoryDataSet::RowVisible(int Pos, TRecordBuffer Scratch) {
    const TRow& row = FRows[static_cast<size_t>(Pos)];
    if (row.Deleted) return false;
    if (FRangeActive) {
        std::vector<TField*> detail;
        GetFieldList(&detail, DetailFields);
        // Detail and master fields pair up by position, and surplus names on either side are
        // ignored.
        for (size_t i = 0; i < detail.size() && i < FMasterValues.size(); ++i) {
            int no = detail[i]->FieldNo();
            const std::uint8_t* stored = row.Data.data() + ValueOffset(no);
            const std::vector<std::uint8_t>& wanted = FMasterValues[i];
            // Null matches only null. Two non-null values are compared as raw bytes, over the
            // length both sides have.
            if (stored[0] != wanted[0]) return false;
            if (stored[0] != 0 && std::memcmp(stored + 1, wanted.data() + 1, std::min<size_t>(wanted.size() - 1, static_cast<size_t>(ValueSize(no)))) != 0)
                return false;
        }
    }
    if (Filtered() && OnFilterRecord()) {
        // The handler reads fields from this buffer. The row number and the bfCurrent flag are
        // needed too, because a BLOB stream opened in the handler finds the stored value through
        // them.
        std::memcpy(Scratch, row.Data.data(), static_cast<size_t>(FRecordSize));
        SetRowOf(Scratch, Pos);
        SetBookmarkFlag(Scratch, bfCurrent);
        return RecordFilterAccepts(Scratch);
    }
    return true;
}

// Moves the cursor and loads the row it lands on. FPos runs from -1 (before the first row) to the
// row count (after the last), and both ends are valid resting places. Buffer doubles as scratch
// for the filter, so its contents can't be relied on unless the result is grOK.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    int count = static_cast<int>(FRows.size());
    int pos = FPos;
    for (;;) {
        if (GetMode == gmNext) {
            pos = pos < -1 ? 0 : pos + 1;
            if (pos >= count) {
                // Resting just past the end lets a following gmPrior return the last visible row;
                // the -1 set below does the same for gmNext at the start.
                FPos = count;
                return grEOF;
            }
        } else if (GetMode == gmPrior) {
            pos = pos > count ? count - 1 : pos - 1;
            if (pos < 0) {
                FPos = -1;
                return grBOF;
            }
        } else {
            if (pos < 0) return grBOF;
            if (pos >= count) return grEOF;
        }
        if (RowVisible(pos, Buffer)) break;
        // gmCurrent never searches for a neighbour: a row that is deleted, out of range or
        // filtered out is an error, and FPos stays as it was.
        if (GetMode == gmCurrent) {
            if (DoCheck) DatabaseError("Record not found or deleted", this);
            return grError;
        }
    }
    FPos = pos;
    // The copy is needed even after a successful RowVisible, which fills the buffer only when a
    // filter is on.
    std::memcpy(Buffer, FRows[static_cast<size_t>(pos)].Data.data(), static_cast<size_t>(FRecordSize));
    SetRowOf(Buffer, pos);
    SetBookmarkFlag(Buffer, bfCurrent);
    // Calculated fields come last, since their handlers read the record image, row number and flag
    // set just above.
    GetCalcFields(Buffer);
    return grOK;
}

void TMemoryDataSet::InternalGotoBookmark(const void* Bookmark) {
    std::int32_t row;
    std::memcpy(&row, Bookmark, 4);
    FPos = row;
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer Buffer) { FPos = RowOf(Buffer); }

// Counts by visiting every row, so with a filter on, each call runs the handler once for every row
// in range.
int TMemoryDataSet::RecordCount() {
    CheckActive();
    int n = 0;
    std::vector<std::uint8_t> scratch(static_cast<size_t>(FBufferSize));
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
        if (RowVisible(i, scratch.data())) ++n;
    return n;
}

// The number is 1-based and counts visible rows only. With rows 0 to 4, row 1 deleted and the
// cursor on row 3, rows 0, 2 and 3 count and the result is 3. An empty dataset or a record not yet
// posted gives 0.
int TMemoryDataSet::RecNo() {
    CheckActive();
    TRecordBuffer buffer = ActiveBuffer();
    if (IsEmpty() || GetBookmarkFlag(buffer) != bfCurrent) return 0;
    int target = RowOf(buffer);
    int n = 0;
    std::vector<std::uint8_t> scratch(static_cast<size_t>(FBufferSize));
    for (int i = 0; i <= target && i < static_cast<int>(FRows.size()); ++i)
        if (RowVisible(i, scratch.data())) ++n;
    return n;
}

void TMemoryDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    if (Value == RecNo()) return;
    std::vector<std::uint8_t> scratch(static_cast<size_t>(FBufferSize));
    int n = 0;
    for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
        if (!RowVisible(i, scratch.data())) continue;
        // A number below 1 or above the visible count is never reached, so the call then changes
        // nothing and fires no scroll events.
        if (++n == Value) {
            DoBeforeScroll();
            FPos = i;
            Resync({rmCenter});
            DoAfterScroll();
            return;
        }
    }
}

// A well-formed bookmark is still invalid when its row is deleted, out of range or filtered out. A
// closed dataset has no valid bookmarks.
bool TMemoryDataSet::BookmarkValid(const TBookmark& Bookmark) {
    if (!FIsOpen || Bookmark.size() != 4) return false;
    std::int32_t row;
    std::memcpy(&row, Bookmark.data(), 4);
    if (row < 0 || row >= static_cast<int>(FRows.size())) return false;
    CursorPosChanged();
    std::vector<std::uint8_t> scratch(static_cast<size_t>(FBufferSize));
    return RowVisible(row, scratch.data());
}

// Rows are kept and shown in storage order, so comparing row numbers gives display order. An empty
// bookmark sorts after a real one.
int TMemoryDataSet::CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
    if (B1.empty() && B2.empty()) return 0;
    if (B1.empty()) return 1;
    if (B2.empty()) return -1;
    std::int32_t a, b;
    std::memcpy(&a, B1.data(), 4);
    std::memcpy(&b, B2.data(), 4);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Field values

TRecordBuffer TMemoryDataSet::ActiveRecordBuffer() {
    switch (State()) {
        case dsBrowse:
        case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue: return ActiveBuffer();
        case dsCalcFields: return CalcBuffer();
        case dsFilter: return FilterBuffer;
        case dsOldValue: return FOldValues.data();
        // The current value is copied afresh from the stored row at each call, so it shows what
        // the table holds and not the unposted edit. An inserted record has no stored row and
        // gives null.
        case dsCurValue: {
            TRecordBuffer active = ActiveBuffer();
            if (active == nullptr || GetBookmarkFlag(active) != bfCurrent) return nullptr;
            std::int32_t row = RowOf(active);
            std::memcpy(FCurValues.data(), FRows[static_cast<size_t>(row)].Data.data(), static_cast<size_t>(FRecordSize));
            return FCurValues.data();
        }
        default: return nullptr;
    }
}

// Field numbers start at 1. The result is false for a null value, and a null Buffer asks only
// whether there is a value.
bool TMemoryDataSet::GetFieldData(int FieldNo, void* Buffer) {
    TRecordBuffer record = ActiveRecordBuffer();
    if (record == nullptr || FieldNo < 1 || FieldNo > static_cast<int>(FOffsets.size())) return false;
    const std::uint8_t* slot = record + ValueOffset(FieldNo);
    if (slot[0] == 0) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(ValueSize(FieldNo)));
    return true;
}

bool TMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
    if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
    // A field without a positive number isn't stored in the table; its slot lies in the calculated
    // part, and Offset counts from the end of the record image.
    TRecordBuffer record = ActiveRecordBuffer();
    if (record == nullptr) return false;
    const std::uint8_t* slot = record + FRecordSize + Field->Offset();
    if (slot[0] == 0) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->DataSize()));
    return true;
}

void TMemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
    TDataSetState s = State();
    if (s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsFilter && s != dsNewValue)
        DatabaseError(dbconsts::SNotEditing, this);
    TRecordBuffer record = ActiveRecordBuffer();
    if (record == nullptr) return;
    if (Field->FieldNo() < 1) {
        std::uint8_t* slot = record + FRecordSize + Field->Offset();
        slot[0] = Buffer != nullptr ? 1 : 0;
        if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, static_cast<size_t>(Field->DataSize()));
        else std::memset(slot + 1, 0, static_cast<size_t>(Field->DataSize()));
    } else {
        // While fields are being calculated, only fields outside the table may be written.
        if (s == dsCalcFields) DatabaseError(dbconsts::SNotEditing, this);
        if (Field->ReadOnly() && s != dsFilter)
            DatabaseError(Format(dbconsts::SFieldReadOnly, Field->DisplayName().c_str()));
        // Validation runs before the buffer changes, so a rejected value leaves the old one in
        // place.
        Field->Validate(Buffer);
        std::uint8_t* slot = record + ValueOffset(Field->FieldNo());
        slot[0] = Buffer != nullptr ? 1 : 0;
        size_t size = static_cast<size_t>(ValueSize(Field->FieldNo()));
        if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, size);
        else std::memset(slot + 1, 0, size);
        // Setting a BLOB to null needs an empty pending entry, because InternalPost overwrites
        // only BLOBs that have one and would otherwise keep the stored text.
        if (Field->IsBlob() && Buffer == nullptr) FPendingBlobs[Field->FieldNo()].clear();
    }
    if (s != dsCalcFields && s != dsFilter && s != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    return std::make_unique<TBlobStream>(this, Field, Mode);
}

// The edit cycle

void TMemoryDataSet::InternalEdit() {
    ++EditAttempts;
    if (EditFailures > 0) {
        --EditFailures;
        DatabaseError("Record locked by another user", this);
    }
    // The whole buffer: the row number comes along, so that old BLOB values read the stored row.
    std::memcpy(FOldValues.data(), ActiveBuffer(), static_cast<size_t>(FBufferSize));
    FPendingBlobs.clear();
}

// A new record has no old values, so all of them become null. Under a master range the linked
// fields take the master's present values, without which the posted row would drop out of the
// range. This happens before the base method, so whatever that runs finds the key set.
void TMemoryDataSet::DoOnNewRecord() {
    std::memset(FOldValues.data(), 0, static_cast<size_t>(FBufferSize));
    if (FRangeActive) {
        std::vector<TField*> detail;
        GetFieldList(&detail, DetailFields);
        const std::vector<TField*>& master = FMasterLink->Fields();
        for (size_t i = 0; i < detail.size() && i < master.size(); ++i) detail[i]->Assign(master[i]);
    }
    TDataSet::DoOnNewRecord();
}

void TMemoryDataSet::InternalPost() {
    TDataSet::InternalPost();
    // The failure comes before any row is touched and the pending BLOBs are kept, so posting again
    // can still succeed.
    if (PostFailures > 0) {
        --PostFailures;
        DatabaseError("Key violation", this);
    }
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsInsert) {
        for (int i = 0; i < FieldDefs()->Count(); ++i) {
            TFieldDef* def = FieldDefs()->Items(i);
            std::uint8_t* slot = buffer + ValueOffset(def->FieldNo());
            // Only a null field gets a number. From a counter of 1, two such rows get 1 and 2; a
            // row given 7 by the caller keeps it and the next automatic number is still 3.
            if (def->DataType() == ftAutoInc && slot[0] == 0) {
                slot[0] = 1;
                std::memcpy(slot + 1, &FNextAutoInc, 4);
                ++FNextAutoInc;
            }
        }
        TRow row;
        row.Data.assign(buffer, buffer + FRecordSize);
        row.Blobs = FPendingBlobs;
        // New rows go to the end even when inserted in the middle, which keeps existing row
        // numbers, and so bookmarks, unchanged.
        FRows.push_back(std::move(row));
        FPos = static_cast<int>(FRows.size()) - 1;
    } else {
        TRow& row = FRows[static_cast<size_t>(RowOf(buffer))];
        row.Data.assign(buffer, buffer + FRecordSize);
        // Only BLOBs written in this edit are replaced; the others keep their stored values.
        for (auto& [no, value] : FPendingBlobs) row.Blobs[no] = value;
        FPos = RowOf(buffer);
    }
    FPendingBlobs.clear();
}

void TMemoryDataSet::InternalDelete() {
    if (DeleteFailures > 0) {
        --DeleteFailures;
        DatabaseError("Record locked by another user", this);
    }
    // The row stays as a tombstone, so later rows keep their numbers.
    FRows[static_cast<size_t>(RowOf(ActiveBuffer()))].Deleted = true;
    FPendingBlobs.clear();
}

void TMemoryDataSet::InternalCancel() { FPendingBlobs.clear(); }

// Filtering

void TMemoryDataSet::SetFiltered(bool Value) {
    if (!Active()) {
        TDataSet::SetFiltered(Value);
        return;
    }
    // An edit in progress is dealt with under the old filter, before the change. The cursor then
    // returns to the first row, because the current one may no longer be visible.
    CheckBrowseMode();
    TDataSet::SetFiltered(Value);
    First();
}

void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
    // While closed or unfiltered, a new handler can't change which rows show, so the cursor
    // needn't move.
    if (!Active() || !Filtered()) {
        TDataSet::SetOnFilterRecord(std::move(Value));
        return;
    }
    CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(Value));
    First();
}

// Master/detail

void TMemoryDataSet::SetMasterSource(TDataSource* Value) {
    // A dataset that led back to itself through its master would keep triggering its own
    // MasterChanged. Null is accepted and detaches the master.
    if (Value != nullptr && IsLinkedTo(Value)) DatabaseError(dbconsts::SCircularDataLink, this);
    FMasterLink->SetDataSource(Value);
}

TDataSource* TMemoryDataSet::GetDataSource() const { return FMasterLink->DataSource(); }

void TMemoryDataSet::SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }

// Takes a snapshot of the master's linked fields in the same form as a record slot, a null byte
// and the value, so that RowVisible can compare bytes directly.
void TMemoryDataSet::CaptureMasterValues() {
    FMasterValues.clear();
    for (TField* f : FMasterLink->Fields()) {
        std::vector<std::uint8_t> value(static_cast<size_t>(f->DataSize()) + 1, 0);
        value[0] = f->GetData(value.data() + 1) ? 1 : 0;
        FMasterValues.push_back(std::move(value));
    }
    FRangeActive = true;
}

void TMemoryDataSet::MasterChanged() {
    // An edit in progress is settled before the range moves, while its row still belongs to the
    // old master record.
    CheckBrowseMode();
    CaptureMasterValues();
    First();
}

void TMemoryDataSet::MasterDisabled() {
    // With no range in force the visible rows don't change, so the cursor stays put.
    if (!FRangeActive) return;
    FRangeActive = false;
    FMasterValues.clear();
    if (Active()) {
        CheckBrowseMode();
        First();
    }
}

}  // namespace vesora::testing
