// The dataset core: opening and closing, the record window and navigation,
// the edit cycle, bookmarks, notifications and field access helpers.
#include "platform/db/dataset.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/db/bcd.h"
#include "platform/db/data_source.h"
#include "platform/db/db_consts.h"
#include "platform/os/exception_handler.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"

namespace vesora {

// The field definitions report changes through OnUpdate to DefChanged. The lambda captures this,
// so the destructor has to clear it before the object goes away.
TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), FFields(std::make_unique<TFields>(this)), FFieldDefs(std::make_unique<TFieldDefs>(this, this)) {
    FFieldDefs->OnUpdate = [this](TObject* Sender) { DefChanged(Sender); };
}

// Destroying() comes first because the close events and the buffer refills test IsDestroying. Each
// source is detached through its own SetDataSet, which has to take it out of FDataSources for the
// loop to end, so its links are told before the fields are freed.
TDataSet::~TDataSet() {
    Destroying();
    FFieldDefs->OnUpdate = nullptr;
    while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
    // Fields leave the list as they are freed; the dataset is closed by now.
    for (int i = 0; i < FFields->Count(); ++i) (*FFields)[i]->FDataSet = nullptr;
    // Each field is taken out of the list here, before its delete, because its FDataSet is already
    // cleared and it can no longer lead back to this list.
    while (FFields->Count() > 0) {
        TField* f = (*FFields)[FFields->Count() - 1];
        FFields->Remove(f);
        delete f;
    }
}

// Opening and closing

void TDataSet::SetActive(bool Value) {
    if (ComponentState().Contains(csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Active() == Value) return;
    if (Value) {
        // Outside the try block: an exception from BeforeOpen leaves the dataset as it was, with
        // no cursor to release.
        DoBeforeOpen();
        try {
            OpenCursor(false);
        } catch (...) {
            // The cursor and whatever InternalOpen made are released before
            // the error goes on.
            SetState(dsInactive);
            // A second error from the clean-up is swallowed so that the caller sees the one that
            // stopped the opening.
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        OpenCursorComplete();
    } else {
        if (!IsDestroying()) DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        if (!IsDestroying()) DoAfterClose();
    }
}

// With InfoQuery only the field definitions are read; no record buffers are made and
// FInternalOpenComplete stays as it was.
void TDataSet::OpenCursor(bool InfoQuery) {
    if (InfoQuery)
        InternalInitFieldDefs();
    else
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    // Taken before InternalOpen, which may itself add fields: true means the dataset had none of
    // its own. CloseCursor resets it only after InternalClose, so that call can still read it.
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    FInternalOpenComplete = true;
    // The first buffers are allocated and filled here, as CloseCursor left FBufferCount at 0.
    // Filling them passes through ActivateBuffers, which clears FBOF, so FBOF has to be set
    // afterwards.
    UpdateBufferCount();
    FBOF = true;
}

// Finishes what OpenCursor began. If DoInternalOpen did not run to its end, the cursor is closed
// again and AfterOpen does not fire. AfterScroll fires only when there is a record to stand on.
void TDataSet::OpenCursorComplete() {
    if (!FInternalOpenComplete) {
        SetState(dsInactive);
        CloseCursor();
        return;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
}

// Undoes DoInternalOpen, also after an opening that failed halfway. The record buffers are freed
// before InternalClose, while whatever FreeRecordBuffer may need from the open cursor is still
// there.
void TDataSet::CloseCursor() {
    FBlockReadSize = 0;
    FInternalOpenComplete = false;
    FreeFieldBuffers();
    ClearBuffers();
    SetBufListSize(0);
    FBufferCount = 0;
    InternalClose();
    FDefaultFields = false;
}

// Reads the field definitions. A closed dataset is opened just for that and closed again on both
// the normal and the error path, without a state change or open and close events.
void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (FStreamedActive) {
        // Cleared before the attempt, so a failed opening is not tried again by a later call. At
        // design time the error is handled on the spot, which lets the rest of the form load.
        FStreamedActive = false;
        try {
            SetActive(true);
        } catch (...) {
            if (!IsDesigning()) throw;
            InternalHandleException();
        }
    }
}

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(dbconsts::SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(dbconsts::SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError(dbconsts::SDataSetReadOnly, this);
}

// Fields

void TDataSet::CreateFields() {
    // Definitions of unknown type and hidden columns get no field object.
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        TFieldDef* def = FFieldDefs->Items(i);
        if (def->DataType() != ftUnknown && !def->Attributes().Contains(faHiddenCol)) def->CreateField(this);
    }
}

void TDataSet::DestroyFields() { FFields->Clear(); }

namespace {

// Whether a field may be bound to a column of another type. The pairs work in both directions, and
// any two blob types match each other.
bool CompatibleTypes(TFieldType field, TFieldType def) {
    if (field == def) return true;
    auto pair = [&](TFieldType a, TFieldType b) { return (field == a && def == b) || (field == b && def == a); };
    return pair(ftInteger, ftAutoInc) || pair(ftString, ftFixedChar) || pair(ftFloat, ftCurrency) ||
           pair(ftMemo, ftFmtMemo) || (IsBlobType(field) && IsBlobType(def));
}

}  // namespace

// Connects the field objects to the columns of the opened cursor, or disconnects them. Data and
// internally calculated fields are looked up by name and must agree with the column in type and,
// for sized types, in size. Calculated and lookup fields have no column, so they get number -1 and
// a place in the calculated area of the record buffer.
void TDataSet::BindFields(bool Binding) {
    CalcFieldsSize = 0;
    InternalCalcFields = false;
    for (int i = 0; i < FFields->Count(); ++i) {
        TField* f = (*FFields)[i];
        if (!Binding) {
            f->Bind(false);
            continue;
        }
        if (f->FFieldKind == fkCalculated || f->FFieldKind == fkLookup) {
            f->FFieldNo = -1;
            // Each field takes its data size plus one extra byte. With sizes 4 and 8 the offsets
            // are 0 and 5, and CalcFieldsSize ends at 14.
            f->FOffset = CalcFieldsSize;
            CalcFieldsSize += f->DataSize() + 1;
        } else if (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc) {
            int index = FFieldDefs->IndexOf(f->FFieldName);
            if (index < 0) DatabaseError(Format(dbconsts::SFieldNotFound, f->DisplayName().c_str()), this);
            TFieldDef* def = FFieldDefs->Items(index);
            if (!CompatibleTypes(f->FDataType, def->DataType()))
                DatabaseError(Format(dbconsts::SFieldTypeMismatch, f->DisplayName().c_str(), FieldTypeName(f->FDataType),
                                     FieldTypeName(def->DataType())),
                              this);
            // A field whose native size differs from the column's would read
            // past its buffers.
            bool sized = f->FDataType == ftString || f->FDataType == ftFixedChar || f->FDataType == ftWideString ||
                         f->FDataType == ftGuid || f->FDataType == ftBytes || f->FDataType == ftVarBytes;
            if (sized && f->FSize != def->Size())
                DatabaseError(Format(dbconsts::SFieldSizeMismatch, f->DisplayName().c_str(), def->Size(), f->FSize), this);
            if (f->FFieldKind == fkInternalCalc) InternalCalcFields = true;
            f->FFieldNo = def->FieldNo();
        } else {
            DatabaseError(dbconsts::SInvalidFieldKind, this);
        }
        f->Bind(true);
    }
}

// Looks up the fields of a list separated by ";". "Name; City;" gives Name and City: blanks around
// a name are trimmed and empty parts skipped. With a null List the names are still looked up, but
// nothing is collected.
void TDataSet::GetFieldList(std::vector<TField*>* List, const std::string& FieldNames) const {
    size_t pos = 0;
    while (pos <= FieldNames.size()) {
        size_t end = FieldNames.find(';', pos);
        if (end == std::string::npos) end = FieldNames.size();
        std::string name = Trim(FieldNames.substr(pos, end - pos));
        if (!name.empty()) {
            TField* f = FieldByName(name);
            if (List != nullptr) List->push_back(f);
        }
        pos = end + 1;
    }
}

void TDataSet::GetFieldNames(TStrings* List) const { FFields->GetFieldNames(List); }

// One name gives the plain value of that field, several give an array with one element per field
// in the order of the names. SetFieldValues expects the same shape back.
Variant TDataSet::FieldValues(const std::string& FieldNames) const {
    std::vector<TField*> fields;
    GetFieldList(&fields, FieldNames);
    if (fields.size() == 1) return fields[0]->Value();
    std::vector<Variant> values;
    for (TField* f : fields) values.push_back(f->Value());
    return Variant(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& FieldNames, const Variant& Value) {
    std::vector<TField*> fields;
    GetFieldList(&fields, FieldNames);
    if (fields.size() == 1) {
        fields[0]->SetValue(Value);
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(Value.Element(static_cast<int>(i)));
}

void TDataSet::FreeFieldBuffers() {
    for (int i = 0; i < FFields->Count(); ++i) (*FFields)[i]->FreeBuffers();
}

// Field data

bool TDataSet::GetFieldData(TField* Field, void* Buffer, bool NativeFormat) {
    if (NativeFormat) return GetFieldData(Field, Buffer);
    std::array<std::uint8_t, 64> small{};
    std::vector<std::uint8_t> large;
    std::uint8_t* temp = small.data();
    if (Field->DataSize() > static_cast<int>(small.size())) {
        large.assign(static_cast<size_t>(Field->DataSize()), 0);
        temp = large.data();
    }
    bool result = GetFieldData(Field, temp);
    if (result && Buffer != nullptr) DataConvert(Field, temp, Buffer, false);
    return result;
}

void TDataSet::SetFieldData(TField* Field, const void* Buffer, bool NativeFormat) {
    // A null Buffer carries no value to convert, so it goes straight on to the native overload.
    if (NativeFormat || Buffer == nullptr) {
        SetFieldData(Field, Buffer);
        return;
    }
    std::vector<std::uint8_t> temp(static_cast<size_t>(std::max(Field->DataSize(), 1)), 0);
    DataConvert(Field, Buffer, temp.data(), true);
    SetFieldData(Field, temp.data());
}

// Converts between the form used by field objects and the native form in the record buffer. Values
// are copied with memcpy because neither buffer need be aligned for its type. Types without a case
// of their own have the same form on both sides and are copied as DataSize() bytes.
void TDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
    switch (Field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime: {
            if (ToNative) {
                TDateTime value;
                std::memcpy(&value, Source, sizeof value);
                // A native date is a 4-byte day number, a native time is 4 bytes of milliseconds
                // since midnight, and a date with time is an 8-byte double of milliseconds.
                TTimeStamp ts = DateTimeToTimeStamp(value);
                if (Field->DataType() == ftDate) {
                    std::memcpy(Dest, &ts.Date, 4);
                } else if (Field->DataType() == ftTime) {
                    std::memcpy(Dest, &ts.Time, 4);
                } else {
                    double ms = TimeStampToMSecs(ts);
                    std::memcpy(Dest, &ms, 8);
                }
            } else {
                TDateTime value;
                if (Field->DataType() == ftDate) {
                    std::int32_t days;
                    std::memcpy(&days, Source, 4);
                    value = static_cast<double>(days) - DateDelta;
                } else if (Field->DataType() == ftTime) {
                    std::int32_t ms;
                    std::memcpy(&ms, Source, 4);
                    // Times become a fraction of a day: 21,600,000 ms, six hours, gives 0.25.
                    value = static_cast<double>(ms) / MSecsPerDay;
                } else {
                    double ms;
                    std::memcpy(&ms, Source, 8);
                    value = TimeStampToDateTime(MSecsToTimeStamp(ms));
                }
                std::memcpy(Dest, &value, sizeof value);
            }
            break;
        }
        case ftBCD: {
            if (ToNative) {
                TCurrency value;
                std::memcpy(&value, Source, sizeof value);
                TBcd bcd;
                // A value that does not convert raises an error naming the field, in both
                // directions, so no half-converted value is stored.
                if (!CurrToBCD(value, bcd, 32, Field->Size()))
                    DatabaseError(Format(dbconsts::SFieldValueError, Field->DisplayName().c_str()));
                std::memcpy(Dest, &bcd, sizeof bcd);
            } else {
                TBcd bcd;
                std::memcpy(&bcd, Source, sizeof bcd);
                TCurrency value;
                if (!BCDToCurr(bcd, value))
                    DatabaseError(Format(dbconsts::SFieldValueError, Field->DisplayName().c_str()));
                std::memcpy(Dest, &value, sizeof value);
            }
            break;
        }
        default: std::memcpy(Dest, Source, static_cast<size_t>(Field->DataSize())); break;
    }
}

// Reads the field as it appears in another state, by switching FState for the length of the call.
// The guard also holds back events, so links do not notice the switch, and it restores the state
// if reading throws. Calculated and lookup fields give Null.
Variant TDataSet::GetStateFieldValue(TDataSetState State, TField* Field) {
    if (Field->FieldKind() != fkData && Field->FieldKind() != fkInternalCalc) return Variant::Null();
    TTempStateGuard guard(this, State);
    return Field->Value();
}

void TDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    TTempStateGuard guard(this, State);
    Field->SetValue(Value);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// Returns the number of valid bytes. Data only ever grows, so a reused vector may be longer than
// the result; callers have to go by the returned size. An unknown field number, or a dataset
// without blob streams, gives 0.
int TDataSet::GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Data) {
    TField* field = FieldByNumber(FieldNo);
    if (field == nullptr) return 0;
    std::unique_ptr<TStream> stream = CreateBlobStream(field, bmRead);
    if (!stream) return 0;
    auto size = static_cast<int>(stream->Size());
    if (size > 0) {
        if (Data.size() < static_cast<size_t>(size)) Data.resize(static_cast<size_t>(size));
        stream->SetPosition(0);
        stream->ReadBuffer(Data.data(), size);
    }
    return size;
}

// States and notifications

void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value) return;
    FState = Value;
    FModified = false;
    DataEvent(deUpdateState, 0);
}

// Changes FState behind the links' backs. The raised FDisableCount keeps DataEvent from passing
// anything on until RestoreState, and FModified is not reset as SetState would do. Each call needs
// a matching RestoreState, which TTempStateGuard ensures.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
    TDataSetState saved = FState;
    FState = Value;
    ++FDisableCount;
    return saved;
}

void TDataSet::RestoreState(TDataSetState Value) {
    FState = Value;
    if (FDisableCount > 0) --FDisableCount;
}

TDataSet::TTempStateGuard::TTempStateGuard(TDataSet* DataSet, TDataSetState State)
    : DS(DataSet), Saved(DataSet->SetTempState(State)) {}

TDataSet::TTempStateGuard::~TTempStateGuard() { DS->RestoreState(Saved); }

// The dataset does its own part of the work first, then passes the event to its sources. For
// deFieldChange, Info is the TField pointer: the record is marked modified and calculated fields
// are brought up to date before any control repaints. Nothing reaches the sources while controls
// are disabled or during block reading.
void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
    switch (Event) {
        case deFieldChange: {
            auto* field = reinterpret_cast<TField*>(Info);
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) SetModified(true);
            UpdateCalcFields(field);
            field->Change();
            break;
        }
        case dePropertyChange: FFieldDefs->SetUpdated(false); break;
        default: break;
    }
    if (FDisableCount == 0 && FState != dsBlockRead) {
        // A handler may attach or detach sources while the event is going round. The loop
        // therefore runs over a copy and skips sources that have left the real list by then.
        std::vector<TDataSource*> sources = FDataSources;
        for (TDataSource* ds : sources)
            if (std::find(FDataSources.begin(), FDataSources.end(), ds) != FDataSources.end()) ds->DataEvent(Event, Info);
    } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
        // Closing or a layout change while events are held back makes a plain data refresh
        // insufficient, so EnableControls will send deLayoutChange instead.
        FEnableEvent = deLayoutChange;
    }
}

// Calls nest. Only the outermost one records the state to compare with later and resets the event
// that EnableControls will send.
void TDataSet::DisableControls() {
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

// Only the call that brings the count to 0 sends anything. If the dataset was closed and reopened
// in between, the state is dsBrowse both times, so no deUpdateState goes out, but FEnableEvent has
// become deLayoutChange and the links rebuild. A dataset that was inactive at either end gets just
// the state event.
void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount != 0) return;
    if (FDisableState != FState) DataEvent(deUpdateState, 0);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

// Recalculates after a field change. With internally calculated fields a change of any field
// counts; otherwise only a data field triggers it, and only if FAutoCalcFields is set. Key editing
// has no record to calculate for.
void TDataSet::UpdateCalcFields(TField* Field) {
    if (FState == dsSetKey) return;
    if (InternalCalcFields) {
        RefreshInternalCalcFields(ActiveBuffer());
    } else if (CalcFieldsSize != 0 && FAutoCalcFields && Field->FieldKind() == fkData) {
        GetCalcFields(ActiveBuffer());
    }
}

void TDataSet::AddDataSource(TDataSource* DataSource) {
    FDataSources.push_back(DataSource);
    DataSource->FDataSet = this;
    // The window is enlarged for the new links before UpdateState makes them active, so they find
    // their records already loaded.
    UpdateBufferCount();
    DataSource->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* DataSource) {
    DataSource->FDataSet = nullptr;
    auto it = std::find(FDataSources.begin(), FDataSources.end(), DataSource);
    if (it != FDataSources.end()) FDataSources.erase(it);
    DataSource->UpdateState();
    // Shrinks the window to what the remaining links need. While destroying there is no point in
    // touching buffers.
    if (!IsDestroying()) UpdateBufferCount();
}

// Walks from source to dataset to that dataset's own master source. Reaching this dataset means a
// link back, and so does running out of the 10000 steps, since the chain must then contain a loop.
bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
    // Bounded: a chain longer than the number of links in it is a loop.
    for (int guard = 0; DataSource != nullptr && guard < 10000; ++guard) {
        TDataSet* ds = DataSource->DataSet();
        if (ds == nullptr) return false;
        if (ds == this) return true;
        DataSource = ds->GetDataSource();
    }
    return DataSource != nullptr;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& MasterFields, std::vector<TField*>& DetailFields) {
    MasterFields.clear();
    DetailFields.clear();
}

void TDataSet::InternalHandleException() { HandleApplicationException(this); }

// Calculated fields

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // Insert and Append replace this flag when the new record has no neighbour to be placed by.
    SetBookmarkFlag(Buffer, bfInserted);
}

// Sets FState directly rather than through SetState, so links hear nothing of the short stay in
// dsCalcFields and FModified is kept. The old state comes back on an exception too.
void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (FCalcFieldsHeld || (CalcFieldsSize == 0 && !InternalCalcFields)) return;
    TDataSetState saved = FState;
    FState = dsCalcFields;
    try {
        CalculateFields(Buffer);
    } catch (...) {
        FState = saved;
        throw;
    }
    FState = saved;
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    FCalcBuffer = Buffer;
    // In dsInternalCalc the calculated area is left as it is and lookups are not repeated; only
    // the OnCalcFields handler runs.
    if (FState != dsInternalCalc) {
        ClearCalcFields(Buffer);
        for (int i = 0; i < FFields->Count(); ++i) {
            TField* f = (*FFields)[i];
            if (f->FieldKind() == fkLookup) f->CalcLookupValue();
        }
    }
    DoOnCalcFields();
}

// The window

TRecordBuffer TDataSet::ActiveBuffer() const {
    if (FBuffers.empty()) return nullptr;
    return FBuffers[static_cast<size_t>(FActiveRecord)];
}

// FBuffers holds one buffer more than the window. Entries 0 to FRecordCount - 1 are records, and
// the one at FRecordCount is the spare into which the next record is read.
TRecordBuffer TDataSet::TempBuffer() const {
    if (FBuffers.empty()) return nullptr;
    return FBuffers[static_cast<size_t>(FRecordCount)];
}

// Marks the window as empty without freeing buffers. Both FBOF and FEOF set is the sign of an
// empty dataset, and -1 means the cursor stands on no record of the window.
void TDataSet::ClearBuffers() {
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = true;
    FEOF = true;
}

// Turns the record just read into buffer 0 into a window of one. Callers that know they are at an
// end must set FBOF or FEOF after this call.
void TDataSet::ActivateBuffers() {
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = false;
    FEOF = false;
}

// Moves a buffer pointer within the list and shifts those between; record contents are not copied.
// Moving 0 to 3 in A B C S gives B C S A.
void TDataSet::MoveBuffer(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(CurIndex)];
    FBuffers.erase(FBuffers.begin() + CurIndex);
    FBuffers.insert(FBuffers.begin() + NewIndex, buffer);
}

// Moves the underlying cursor to the record in window slot Index, if it is not there already. The
// bookmark flag decides how: a record opened at either end of the data has no position of its own
// and sends the cursor to that end.
void TDataSet::SetCurrentRecord(int Index) {
    if (FCurrentRecord == Index) return;
    TRecordBuffer buffer = FBuffers[static_cast<size_t>(Index)];
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted: InternalSetToRecord(buffer); break;
        case bfBOF: InternalFirst(); break;
        case bfEOF: InternalLast(); break;
    }
    FCurrentRecord = Index;
}

void TDataSet::UpdateCursorPos() {
    if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

void TDataSet::SetBufListSize(int Value) {
    size_t size = static_cast<size_t>(Value);
    if (size == FBuffers.size()) return;
    if (size < FBuffers.size()) {
        for (size_t i = size; i < FBuffers.size(); ++i) FreeRecordBuffer(FBuffers[i]);
        FBuffers.resize(size);
        return;
    }
    // Reserving first means that push_back cannot fail after a buffer has been allocated, which
    // would lose it.
    FBuffers.reserve(size);
    while (FBuffers.size() < size) FBuffers.push_back(AllocRecordBuffer());
}

// Shifts the links' windows along with the records, so that each keeps showing the same ones.
void TDataSet::AdjustLinkFirstRecords(int Delta) {
    if (Delta == 0) return;
    for (TDataSource* ds : FDataSources)
        for (TDataLink* link : ds->FDataLinks)
            if (link->FActive) link->FFirstRecord = std::max(0, link->FFirstRecord + Delta);
}

// Resizes the window. Shrinking must keep the active record, so the part that holds it is moved to
// the front before the surplus buffers are freed. Growing reads following records first, then
// preceding ones, and shifts the links' windows by however many came in front.
void TDataSet::SetBufferCount(int Value) {
    if (Value == FBufferCount) return;
    if (Value < FBufferCount && FRecordCount > 0) {
        // Keep the window part that holds the active record.
        int delta = std::max(0, FActiveRecord - (Value - 1));
        // With Value 3 and active record 5, delta is 3: buffers 3, 4 and 5 move to slots 0, 1 and
        // 2, and the active record becomes 2.
        for (int i = 0; i < Value && i + delta < static_cast<int>(FBuffers.size()); ++i) MoveBuffer(i + delta, i);
        FActiveRecord -= delta;
        if (FCurrentRecord != -1) {
            FCurrentRecord -= delta;
            if (FCurrentRecord < 0 || FCurrentRecord >= Value) FCurrentRecord = -1;
        }
        FRecordCount = std::min(FRecordCount - delta, Value);
        AdjustLinkFirstRecords(-delta);
    }
    SetBufListSize(Value + 1);
    FBufferCount = Value;
    if (!IsDestroying()) {
        GetNextRecords();
        AdjustLinkFirstRecords(GetPriorRecords());
    }
}

// The window is as large as the most demanding link asks for, and at least one record even without
// links.
void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int count = 1;
    for (TDataSource* ds : FDataSources)
        for (TDataLink* link : ds->FDataLinks) count = std::max(count, link->FBufferCount);
    SetBufferCount(count);
}

// Reads into the spare buffer, so a failed read leaves the window's records intact. FRecordCount
// is not changed; on true the caller has to take the buffer into the window.
bool TDataSet::FetchIntoSpare(TGetMode Mode) {
    TGetResult r;
    try {
        r = GetRecord(FBuffers[static_cast<size_t>(FRecordCount)], Mode, true);
    } catch (...) {
        CursorPosChanged();
        throw;
    }
    if (r == grOK) return true;
    CursorPosChanged();
    return false;
}

// Adds the record after the window's last one. While there is room the spare simply becomes the
// last record. In a full window of A B C with D in the spare, the list turns into B C D A, and A's
// buffer is the new spare. FActiveRecord stays as a slot number, so in a full window it now means
// the following record.
bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (FRecordCount > 0) {
        SetCurrentRecord(FRecordCount - 1);
        if (FState == dsInsert && FCurrentRecord == FActiveRecord && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    if (!FetchIntoSpare(mode)) return false;
    if (FRecordCount == 0)
        ActivateBuffers();
    else if (FRecordCount < FBufferCount)
        ++FRecordCount;
    else
        MoveBuffer(0, FRecordCount);
    FCurrentRecord = FRecordCount - 1;
    return true;
}

// The mirror of GetNextRecord: the spare moves to slot 0 and, when the window is full, the last
// record's buffer becomes the spare. FActiveRecord is not adjusted, so it now points one record
// earlier unless the caller raises it.
bool TDataSet::GetPriorRecord() {
    if (FRecordCount > 0) SetCurrentRecord(0);
    if (!FetchIntoSpare(gmPrior)) return false;
    if (FRecordCount == 0) {
        ActivateBuffers();
    } else {
        MoveBuffer(FRecordCount, 0);
        if (FRecordCount < FBufferCount) ++FRecordCount;
    }
    FCurrentRecord = 0;
    return true;
}

int TDataSet::GetNextRecords() {
    int n = 0;
    while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
    return n;
}

int TDataSet::GetPriorRecords() {
    int n = 0;
    while (FRecordCount > 0 && FRecordCount < FBufferCount) {
        if (!GetPriorRecord()) break;
        // The records shifted down by one; the active one with them.
        ++FActiveRecord;
        ++n;
    }
    return n;
}

// Rebuilds the window around the cursor's position after the data or the position changed. With
// rmExact the current record must exist or an error is raised; otherwise the next and then the
// prior record will do, and if there is none the window is emptied. The links get deDataSetChange
// once the window is rebuilt, even if filling it fails.
void TDataSet::Resync(TResyncMode Mode) {
    if (FBuffers.empty()) return;
    TRecordBuffer spare = FBuffers[static_cast<size_t>(FRecordCount)];
    if (Mode.Contains(rmExact)) {
        CursorPosChanged();
        if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(dbconsts::SRecordNotFound, this);
    } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
               GetRecord(spare, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // How many records to place before the current one: half the window with rmCenter, 3 of 7 for
    // example, otherwise as many as before, so that the record keeps its row on screen.
    int count = Mode.Contains(rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
    MoveBuffer(FRecordCount, 0);
    ActivateBuffers();
    try {
        int i = 0;
        while (i < count && GetPriorRecord()) ++i;
        FActiveRecord = i;
        GetNextRecords();
        // Fills room left at the end of the data. In a window of 5 with one record before and one
        // after the current, two more prior records are read and FActiveRecord goes from 1 to 3.
        GetPriorRecords();
    } catch (...) {
        DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// Navigation

void TDataSet::First() { ScrollToEnd(false); }

void TDataSet::Last() { ScrollToEnd(true); }

// Drops the window and refills it from one end. For the last record, GetPriorRecords raises
// FActiveRecord with each record it puts in front, so the active one stays last. The end flag is
// set after the reads because ActivateBuffers clears it.
void TDataSet::ScrollToEnd(bool ToLast) {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        if (ToLast) {
            InternalLast();
            GetPriorRecord();
            GetPriorRecords();
        } else {
            InternalFirst();
            GetNextRecord();
            GetNextRecords();
        }
    } catch (...) {
        (ToLast ? FEOF : FBOF) = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    (ToLast ? FEOF : FBOF) = true;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// Moves the active record and returns the signed number of records really passed, which is smaller
// than Distance when an end is reached. Within the window only FActiveRecord changes; at its edge
// records are fetched. FEOF is set by the attempt to go past the last record, not by arriving on
// it, and FBOF likewise at the start.
int TDataSet::MoveBy(int Distance) {
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    if ((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        int scroll = 0;
        try {
            while (Distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    int before = FRecordCount;
                    if (!GetNextRecord()) {
                        FEOF = true;
                        break;
                    }
                    // A full window slides under the active slot, so the slot number stays and
                    // scroll records the shift. In a window of 5 with slot 4 active, moving by 3
                    // gives a scroll of -3 and leaves slot 4 active.
                    if (before == FBufferCount)
                        --scroll;
                    else if (before > 0)
                        ++FActiveRecord;
                }
                --Distance;
                ++result;
            }
            while (Distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    int before = FRecordCount;
                    if (!GetPriorRecord()) {
                        FBOF = true;
                        break;
                    }
                    // A record put in front pushes the others down one row, whether or not the
                    // window was full.
                    if (before > 0) ++scroll;
                }
                ++Distance;
                --result;
            }
        } catch (...) {
            DataEvent(deDataSetScroll, scroll);
            throw;
        }
        DataEvent(deDataSetScroll, scroll);
        DoAfterScroll();
    }
    return result;
}

// Editing

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
    for (;;) {
        try {
            Operation();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

// Brings the dataset out of editing before it moves or changes. Links first write their pending
// values through UpdateRecord, because only then does FModified tell whether there is something to
// post; an untouched record is cancelled.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    switch (FState) {
        case dsEdit:
        case dsInsert:
            UpdateRecord();
            if (FModified)
                Post();
            else
                Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsWriteState(FState)) DatabaseError(dbconsts::SNotEditing, this);
    DataEvent(deUpdateRecord, 0);
}

// Does nothing when already editing or inserting, and starts an insert when there is no record to
// edit. The state changes only after InternalEdit has succeeded, so a refused edit leaves the
// dataset browsing.
void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(
        [this] {
            // Repeated with each retry, since an error handler may have moved the cursor.
            UpdateCursorPos();
            InternalEdit();
        },
        OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

// Common end of Insert and Append. The state is dsInsert before OnNewRecord runs, so the handler
// can fill in fields. If it throws, the new record is dropped and the window is read again.
void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        UpdateCursorPos();
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync({});
        throw;
    }
    // Values set by OnNewRecord do not count as a change by the user, so a new record left
    // untouched is cancelled by CheckBrowseMode, not posted.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

// Opens an empty record in the active slot. With A B C, spare S and slot 1 active, the list
// becomes A S B C; in a full window C's buffer turns into the spare. The bookmark has to be taken
// before the move, while the slot still holds the old record, and gives the new record its place
// in the data.
void TDataSet::Insert() {
    BeginInsertAppend();
    TBookmark current = GetBookmark();
    MoveBuffer(FRecordCount, FActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (FRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else if (current.size() == static_cast<size_t>(BookmarkSize))
        SetBookmarkData(buffer, current.data());
    if (FRecordCount < FBufferCount) ++FRecordCount;
    FBOF = false;
    FEOF = false;
    InternalInsert();
    EndInsertAppend();
}

// Starts a new window holding just the new record, flagged bfEOF. That flag makes GetPriorRecords
// begin from the end of the data, so the last records fill the slots above it. InternalLast then
// returns the cursor to the end for the insert.
void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    FEOF = false;
    GetPriorRecords();
    InternalLast();
    EndInsertAppend();
}

// Collects the links' values, stores the record and returns to browsing. An error from BeforePost
// or from storing leaves the state as it was, so the user can correct the record. Resync follows
// because the stored record may now stand elsewhere in the order.
void TDataSet::Post() {
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckOperation(
        [this] {
            UpdateCursorPos();
            InternalPost();
        },
        OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterPost();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

// Raises an error for the first required data field that is null, after moving the focus to its
// control. Read-only fields are skipped, as the user could not fill them.
void TDataSet::CheckRequiredFields() {
    for (int i = 0; i < FFields->Count(); ++i) {
        TField* f = (*FFields)[i];
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError(Format(dbconsts::SFieldRequired, f->DisplayName().c_str()));
        }
    }
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    // Remembered now because SetState changes FState below. Giving up a new record moves to
    // another one, so scroll events belong to it; giving up an edit stays in place.
    bool scrollEvents = FState == dsInsert;
    if (scrollEvents) DoBeforeScroll();
    UpdateCursorPos();
    InternalCancel();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterCancel();
    if (scrollEvents) DoAfterScroll();
}

// A record still being inserted is cancelled, not deleted. Only the deCheckBrowseMode event is
// sent, not the full CheckBrowseMode, so an edit in progress is not posted just before its record
// goes.
void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0) DatabaseError(dbconsts::SDataSetEmpty, this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(
        [this] {
            UpdateCursorPos();
            InternalDelete();
        },
        OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync({});
    DoAfterDelete();
    DoAfterScroll();
}

// The window is read again even if InternalRefresh fails, since the cursor may have moved by then;
// the error still reaches the caller.
void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    try {
        InternalRefresh();
    } catch (...) {
        Resync({});
        throw;
    }
    Resync({});
    DoAfterRefresh();
}

// Empties the record being edited in its buffer only; nothing is stored until Post.
void TDataSet::ClearFields() {
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(dbconsts::SNotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    FreeFieldBuffers();
    InternalInitRecord(ActiveBuffer());
    if (FState != dsSetKey) GetCalcFields(ActiveBuffer());
    DataEvent(deRecordChange, 0);
}

// A positive size enters dsBlockRead, in which DataEvent tells the links nothing. CheckBrowseMode
// settles a pending edit first. Zero or less returns to browsing.
void TDataSet::SetBlockReadSize(int Value) {
    if (Value > 0) {
        CheckBrowseMode();
        SetState(dsBlockRead);
        FBlockReadSize = Value;
        return;
    }
    FBlockReadSize = Value;
    if (FState == dsBlockRead) {
        SetState(dsBrowse);
        // The controls missed the records read meanwhile.
        DataEvent(deDataSetChange, 0);
    }
}

// Bookmarks

bool TDataSet::BookmarkAvailable() {
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    if (BookmarkAvailable()) {
        bookmark.resize(static_cast<size_t>(BookmarkSize));
        GetBookmarkData(ActiveBuffer(), bookmark.data());
    }
    return bookmark;
}

// An empty bookmark, as GetBookmark returns when none is available, is ignored. One of another
// length is refused before anything moves. rmExact turns a record that no longer exists into an
// error instead of landing on a neighbour.
void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    if (Bookmark.empty()) return;
    if (Bookmark.size() != static_cast<size_t>(BookmarkSize)) DatabaseError(dbconsts::SInvalidBookmark, this);
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark.data());
    Resync({rmExact, rmCenter});
    DoAfterScroll();
}

// Events

void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
// An exception raised here stops Post before anything is stored, and the dataset stays in its
// editing state.
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
// Runs before the window changes, so an exception from the handler prevents the move.
void TDataSet::DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

}  // namespace vesora
