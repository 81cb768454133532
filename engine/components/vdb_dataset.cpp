// The engine dataset: opening and closing its cursor, the record buffers,
// reading records and field values, counting.
#include "engine/components/vdb_dataset.h"

#include <algorithm>
#include <cstring>

#include "engine/components/blob_stream.h"
#include "engine/components/dataset_consts.h"
#include "engine/components/engine_component.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_error.h"
#include "engine/tables/data_cursor.h"
#include "platform/db/db_consts.h"
#include "platform/os/exception_handler.h"
#include "platform/os/formatting.h"

namespace vesora {

// --- TVdbBaseDataSet -----------------------------------------------------------------------------------

void TVdbBaseDataSet::AddFieldDef(int32_t FieldNo, const std::string& Name, TFieldType DataType, int32_t Size,
                                  bool Required, const std::string&, const std::string&, const std::string&,
                                  const std::string&, TFieldCharCase, uint8_t) {
    if (DataType == ftUnknown) return;
    TFieldDefs& defs = *FieldDefs();
    defs.BeginUpdate();
    try {
        TFieldDef* def = defs.AddFieldDef();
        def->SetName(Name);
        def->SetDataType(DataType);
        def->SetSize(Size);
        // The engine numbers an auto-increment field itself when the record is inserted, so the
        // field may be empty at post time and must not be marked as required.
        def->SetRequired(Required && DataType != ftAutoInc);
        def->SetFieldNo(FieldNo);
    } catch (...) {
        // BeginUpdate has to be balanced on the failing path too, or the definitions would stay
        // locked in their update state.
        defs.EndUpdate();
        throw;
    }
    defs.EndUpdate();
}

void TVdbBaseDataSet::AddDescriptorFieldDef(const TFieldDesc& Descriptor) {
    if (vdbtb::IsHiddenField(Descriptor)) return;
    const TUnpackedFieldDesc d = vdbtb::UnpackFieldDescriptor(Descriptor);
    // Defaults, limits, description, case and compression are passed on although the base
    // AddFieldDef ignores them; an override can make use of them.
    AddFieldDef(d.FieldNo, d.Name, d.DataType, d.Size, d.Required, d.DefaultValue, d.MinValue, d.MaxValue,
                d.Description, d.CharCase, d.Compression);
}

void TVdbBaseDataSet::CloseWhileDestroying() noexcept {
    try {
        Close();
    } catch (...) {
        // A lost connection: the server lets go of what its session held.
    }
}

// Returns the BLOB's size, which is 0 without a cursor or an active record. Callers must go by
// this result and not by Data.size(): the vector only grows, so a 4-byte BLOB read into a 10-byte
// vector returns 4 and leaves the last 6 bytes as they were.
int TVdbBaseDataSet::GetBlobFieldData(int FieldNo, std::vector<std::uint8_t>& Data) {
    TRecordBuffer record = nullptr;
    if (FCursor == nullptr || !GetActiveRecordBuffer(record)) return 0;
    const bool tableFields = UsesTableFields();
    // The open stays outside the try block: when it throws there is no opening to release. Once it
    // has succeeded, each path below calls FreeBlob once, even for an empty BLOB.
    const int32_t size = FCursor->OpenBlob(FieldNo, record, BlobRead, tableFields);
    try {
        if (size > 0) {
            if (Data.size() < static_cast<std::size_t>(size)) Data.resize(static_cast<std::size_t>(size));
            int32_t read = 0;
            FCursor->ReadBlob(FieldNo, record, tableFields, 0, size, Data.data(), read);
        }
    } catch (...) {
        FCursor->FreeBlob(FieldNo, record, 0, tableFields);
        throw;
    }
    FCursor->FreeBlob(FieldNo, record, 0, tableFields);
    return size;
}

std::unique_ptr<TStream> TVdbBaseDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    return std::make_unique<TVdbBlobStream>(Field, Mode);
}

void TVdbBaseDataSet::CloseBlob(TField* Field) {
    TRecordBuffer record = nullptr;
    if (FCursor != nullptr && GetActiveRecordBuffer(record))
        FCursor->FreeBlob(Field->FieldNo(), record, 0, UsesTableFields());
}

void TVdbBaseDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
    // The packed decimal's unused digits must be zero: records are compared
    // and hashed byte by byte.
    if (Field->DataType() == ftBCD && ToNative) std::memset(Dest, 0, BcdFieldSize);
    TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

// --- Construction ----------------------------------------------------------------------------------------

TVdbDataSet::TVdbDataSet(TComponent* AOwner) : TVdbBaseDataSet(AOwner) {}

// Closing happens here and not in a base destructor because virtual calls still reach this class's
// CloseCursor, InternalClose and DestroyCursor; in a base destructor they no longer would. The
// update object is unlinked first so that it keeps no pointer to a dying dataset.
TVdbDataSet::~TVdbDataSet() {
    SetUpdateObject(nullptr);
    Destroying();
    CloseWhileDestroying();
}

// Keeps the link between dataset and update object one to one from both ends. If B takes object U
// from A, B stores U, then A.SetUpdateObject(nullptr) clears U's dataset and A's pointer, and last
// U is pointed at B. Setting U's dataset before A lets go would make A's check for itself fail.
void TVdbDataSet::SetUpdateObject(TVdbDataSetUpdateObject* Value) {
    if (Value == FUpdateObject) return;
    if (FUpdateObject != nullptr && FUpdateObject->GetDataSet() == this) FUpdateObject->SetDataSet(nullptr);
    FUpdateObject = Value;
    if (Value != nullptr) {
        if (auto* other = dynamic_cast<TVdbDataSet*>(Value->GetDataSet()); other != nullptr && other != this)
            other->SetUpdateObject(nullptr);
        Value->SetDataSet(this);
    }
}

// --- Opening and closing ---------------------------------------------------------------------------------

void TVdbDataSet::OpenCursor(bool InfoQuery) {
    // The cursor is stored before the inherited open, since InternalOpen and InternalInitFieldDefs
    // return without doing anything when FCursor is null.
    FCursor = CreateCursor();
    if (FCursor == nullptr) DatabaseError(dbconsts::SHandleError, this);
    TDataSet::OpenCursor(InfoQuery);
}

void TVdbDataSet::DestroyCursor() {
    if (FCursor == nullptr) return;
    TDataCursor* cursor = FCursor;
    // The member is cleared before anything can throw, so a failed close never leaves the dataset
    // holding a deleted cursor. The local pointer is then deleted whether CloseCursor succeeds or
    // fails.
    FCursor = nullptr;
    if (cursor->ResultSet) return;  // the statement owns its result
    try {
        cursor->CloseCursor(false);
    } catch (...) {
        delete cursor;
        throw;
    }
    delete cursor;
}

void TVdbDataSet::CloseCursor() {
    // The inherited close runs while the cursor still exists; only afterwards is the cursor freed
    // or, for a statement's result, just forgotten.
    TDataSet::CloseCursor();
    DestroyCursor();
}

void TVdbDataSet::DoBeforeClose() {
    if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
    TDataSet::DoBeforeClose();
}

// The order matters: field definitions come before the fields made from them, and the fields are
// bound before the layout, which needs the room of the calculated fields. The layout gives
// FRecBufSize, needed for the old values, and the key buffers exist before a master range is
// applied.
void TVdbDataSet::InternalOpen() {
    if (FCursor == nullptr) return;
    FRecordSize = FCursor->GetRecordSize();
    // The position key's length follows the active index, so a different index can change the
    // bookmark size and with it the whole buffer layout.
    BookmarkSize = FCursor->GetKeySize();
    FCanModify = !FCursor->ReadOnly;
    InternalInitFieldDefs();
    GetIndexInfo();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    ApplyDisplayLabels();
    ApplyFieldOrigins();
    ComputeRecordLayout();
    FOldValues.assign(FRecBufSize, 0);
    AllocKeyBuffers();
    FCursor->ReadAheadCount = FRemoteReadSize;
    ApplyMasterRange();
    if (Filtered()) ActivateFilters();
    // Positioning comes last so that the start is that of the view left by the range and the
    // filters.
    FCursor->SetToBegin();
}

void TVdbDataSet::InternalClose() {
    // Closing the cursor drops its filters.
    FExprFilter = nullptr;
    FCallbackFilter = nullptr;
    FreeKeyBuffers();
    FOldValues.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FIndexFieldCount = 0;
    FKeySize = 0;
    FCaseInsIndex = false;
    FCanModify = false;
}

void TVdbDataSet::ClearFieldDefs() { FieldDefs()->Clear(); }

void TVdbDataSet::InternalInitFieldDefs() {
    ClearFieldDefs();
    if (FCursor == nullptr) return;
    const int32_t count = FCursor->GetFieldCount();
    // The cursor numbers its fields from 1, while the loop counts from 0.
    for (int32_t i = 0; i < count; ++i) AddDescriptorFieldDef(FCursor->GetFieldDescAt(i + 1));
}

void TVdbDataSet::InternalHandleException() { HandleApplicationException(this); }

void TVdbDataSet::ApplyDisplayLabels() {
    if (FCursor == nullptr || !FAutoDisplayLabels) return;
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = (*Fields())[i];
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup || !FCursor->FieldExists(f->FieldName()))
            continue;
        const std::string description = FCursor->GetFieldDescByName(f->FieldName()).GetDescription();
        // An empty description leaves the label the field already has.
        if (!description.empty()) f->SetDisplayLabel(description);
    }
}

void TVdbDataSet::ApplyFieldOrigins() {
    if (FCursor == nullptr) return;
    const auto& origins = FCursor->FieldOrigins();
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = (*Fields())[i];
        if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup || f->FieldNo() < 1) continue;
        // Field numbers start at 1 and the origins at 0, so field 3 takes origins[2]. A field
        // beyond the end of the list keeps its Origin.
        const auto position = static_cast<std::size_t>(f->FieldNo() - 1);
        if (position < origins.size()) f->Origin = origins[position].Name;
    }
}

void TVdbDataSet::SetAutoDisplayLabels(bool Value) {
    if (Value == FAutoDisplayLabels) return;
    FAutoDisplayLabels = Value;
    // Has an effect only when the setting was switched on: after switching it off the call returns
    // at once, and labels already assigned stay.
    ApplyDisplayLabels();
}

void TVdbDataSet::ComputeRecordLayout() {
    // The record number that opens the record information is read in place:
    // it starts on a 4-byte boundary whatever the calculated fields take.
    const int32_t recInfo = (FRecordSize + CalcFieldsSize + 3) & ~3;
    const int32_t bookmark = recInfo + 5;
    const int32_t size = bookmark + BookmarkSize;
    // Offsets and size are kept in 16 bits, so the limit of 65535 is checked before the casts
    // below, which would otherwise cut the values silently.
    if (size > 0xFFFF) DatabaseError(dbconsts::SInvalidFieldSize, this);
    FRecInfoOfs = static_cast<uint16_t>(recInfo);
    FBookmarkOfs = static_cast<uint16_t>(bookmark);
    FRecBufSize = static_cast<uint16_t>(size);
}

// --- Buffers ------------------------------------------------------------------------------------------------

TRecordBuffer TVdbDataSet::AllocRecordBuffer() {
    auto* buffer = new uint8_t[FRecBufSize];
    std::memset(buffer, 0, FRecBufSize);
    return buffer;
}

void TVdbDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    delete[] Buffer;
    Buffer = nullptr;
}

int32_t& TVdbDataSet::RecNoOf(TRecordBuffer Buffer) const {
    return *reinterpret_cast<int32_t*>(Buffer + FRecInfoOfs);
}

void TVdbDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    // Fills only the engine's image; the record number and bookmark flag behind it are set by
    // InitRecord.
    if (FCursor != nullptr) FCursor->InitNewRecord(Buffer);
}

void TVdbDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    // Zeroing the part also zeroes each has-value byte, so every calculated and lookup field reads
    // as null until it is assigned again.
    std::memset(Buffer + FRecordSize, 0, static_cast<std::size_t>(CalcFieldsSize));
}

void TVdbDataSet::InitRecord(TRecordBuffer Buffer) {
    TDataSet::InitRecord(Buffer);
    // Record number 0 together with bfInserted marks a record the cursor does not have yet;
    // GetCurrentRecord refuses such a buffer because its flag is not bfCurrent.
    std::memcpy(Buffer + FRecInfoOfs, "\0\0\0\0", 4);
    Buffer[FRecInfoOfs + 4] = bfInserted;
}

void TVdbDataSet::GetBookmarkData(TRecordBuffer Buffer, void* Data) {
    std::memcpy(Data, Buffer + FBookmarkOfs, static_cast<std::size_t>(BookmarkSize));
}

void TVdbDataSet::SetBookmarkData(TRecordBuffer Buffer, const void* Data) {
    std::memcpy(Buffer + FBookmarkOfs, Data, static_cast<std::size_t>(BookmarkSize));
}

TBookmarkFlag TVdbDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + 4]);
}

void TVdbDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buffer[FRecInfoOfs + 4] = Value; }

// Reads one record into Buffer and fills in the parts behind the image. The cursor may report an
// outcome by result code or by exception; both are reduced to a code first, so the ends of the
// view are recognised either way.
TGetResult TVdbDataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    if (FCursor == nullptr) return grError;
    int32_t code = 0;
    std::exception_ptr failure;
    try {
        switch (GetMode) {
            case gmCurrent: code = FCursor->GetCurRecord(Buffer, false); break;
            case gmNext: code = FCursor->GetNextRecord(Buffer); break;
            case gmPrior: code = FCursor->GetPriorRecord(Buffer); break;
        }
    } catch (const EDatabaseError& e) {
        code = static_cast<int32_t>(TDataEngine::GetExceptionCode(e));
        failure = std::current_exception();
    }
    switch (code) {
        case 0:
            Buffer[FRecInfoOfs + 4] = bfCurrent;
            // The number is stored before the calculated fields are worked out, because a handler
            // may ask for RecNo, which reads the calculation buffer in that state.
            RecNoOf(Buffer) = FCursor->GetRecNo();
            GetCalcFields(Buffer);
            FCursor->GetBookmark(Buffer + FBookmarkOfs);
            return grOK;
        case VDB_BOF: RecNoOf(Buffer) = FCursor->GetRecNo(); return grBOF;
        case VDB_EOF: RecNoOf(Buffer) = FCursor->GetRecNo(); return grEOF;
        default:
            if (code == VDB_NOCURRREC) RecNoOf(Buffer) = FCursor->GetRecNo();
            if (DoCheck) {
                // Rethrowing the caught exception keeps its type and details; CheckResultCode is
                // only for codes that were returned. Without DoCheck the caller just gets grError.
                if (failure) std::rethrow_exception(failure);
                FCursor->CheckResultCode(code);
            }
            return grError;
    }
}

// The larger of the two values is used, so a bigger setting is not reduced: with 15 buffers a
// read-ahead of 1 becomes 15 for the call, while 50 stays 50. The saved value is put back on
// success and on failure, so the change never outlasts the Action.
template <typename Step>
int TVdbDataSet::WithReadAhead(const Step& Action) {
    if (FCursor == nullptr) return Action();
    const int32_t saved = FCursor->ReadAheadCount;
    FCursor->ReadAheadCount = std::max(saved, static_cast<int32_t>(BufferCount()));
    try {
        const int result = Action();
        FCursor->ReadAheadCount = saved;
        return result;
    } catch (...) {
        FCursor->ReadAheadCount = saved;
        throw;
    }
}

int TVdbDataSet::GetNextRecords() {
    return WithReadAhead([this] { return TDataSet::GetNextRecords(); });
}

int TVdbDataSet::GetPriorRecords() {
    return WithReadAhead([this] { return TDataSet::GetPriorRecords(); });
}

bool TVdbDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
    if (FCursor == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    // The cursor may stand on another record than the active buffer, for example after filling the
    // window, so it is moved back before the image is read.
    UpdateCursorPos();
    return FCursor->GetCurRecord(Buffer, false) == 0;
}

void TVdbDataSet::SetBlockReadSize(int Value) {
    TDataSet::SetBlockReadSize(Value);
    SetRemoteReadSize(Value);
    // A walk read in blocks shares the table's read lock in runs of that
    // many records; setting it back to 0 (or closing) lets the lock go.
    if (FCursor == nullptr) return;
    if (Value > 0)
        FCursor->BeginReadRuns(Value);
    else
        FCursor->EndReadRuns();
}

void TVdbDataSet::SetRemoteReadSize(int Count) {
    // Values of 0 or less are ignored, so ending a block read with 0 leaves the read-ahead at the
    // last block size.
    if (Count == FRemoteReadSize || Count <= 0) return;
    if (Active()) {
        if (FCursor == nullptr) return;
        FCursor->ReadAheadCount = Count;
    }
    // For a closed dataset the value is only remembered here; InternalOpen hands it to the next
    // cursor.
    FRemoteReadSize = Count;
}

// --- Counting --------------------------------------------------------------------------------------------------

namespace {

bool CountsFiltered() {
    const TVdbEngine* engine = vdbtb::GetEngineComponent();
    // Without an engine component, counts follow the filters.
    return engine == nullptr || engine->FilterRecordCounts;
}

bool HasActiveFilter(const TDataCursor& Cursor) {
    for (const auto& filter : Cursor.GetFilters())
        if (filter->Active) return true;
    return false;
}

}  // namespace

int TVdbDataSet::RecordCount() {
    CheckActive();
    if (FCursor == nullptr) return 0;
    // Suppose a filter shows 40 of 1000 records. With FilterRecordCounts on, the result is 40;
    // with it off, the active filter leads to the table's count, 1000. GetExactRecordCount gives
    // 40 in both cases.
    if (!CountsFiltered() && (HasActiveFilter(*FCursor) || FCursor->ResultSet))
        return FCursor->GetTableRecordCount();
    return FCursor->GetRecordCount();
}

int TVdbDataSet::GetExactRecordCount() {
    CheckActive();
    return FCursor == nullptr ? 0 : FCursor->GetRecordCount();
}

bool TVdbDataSet::IsSequenced() {
    if (!CountsFiltered()) return FCursor != nullptr;
    return FCursor != nullptr && !HasActiveFilter(*FCursor) && !FCursor->ResultSet;
}

bool TVdbDataSet::TakeViewBookmarks(std::vector<TBookmark>& Bookmarks) {
    if (!Active() || State() != dsBrowse || FCursor == nullptr) return false;
    return FCursor->TakeViewBookmarks(Bookmarks);
}

bool TVdbDataSet::TakeViewPart(const TBookmark& After, bool Backward, int Limit, TViewPart& Part) {
    // Part is emptied first, so a caller that gets false never sees results of an earlier call.
    Part = TViewPart{};
    if (!Active() || State() != dsBrowse || FCursor == nullptr) return false;
    TDataCursor::TViewPart part;
    if (!FCursor->TakeViewBookmarks(After, Backward, Limit, part)) return false;
    Part.Bookmarks = std::move(part.Bookmarks);
    Part.Count = part.Count;
    Part.Stamp.assign(part.Stamp.begin(), part.Stamp.end());
    return true;
}

int TVdbDataSet::RecNo() {
    CheckActive();
    // While fields are being calculated, the record in question is the one in the calculation
    // buffer, which need not be the active one.
    TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return buffer == nullptr ? 0 : RecNoOf(buffer);
}

void TVdbDataSet::SetRecNo(int Value) {
    CheckBrowseMode();
    // Asking for the current number returns before the scroll events, so handlers run only for a
    // real move.
    if (Value == RecNo()) return;
    DoBeforeScroll();
    FCursor->SetToRecNo(Value);
    Resync({rmCenter});
    DoAfterScroll();
}

void TVdbDataSet::FlushBuffers() {
    CheckActive();
    if (FCursor == nullptr) return;
    if (FCursor->Exclusive && !FCursor->IsInTransaction()) FCursor->FlushBuffers();
    FCursor->FlushOSBuffers();
}

// --- Field values ----------------------------------------------------------------------------------------------

bool TVdbDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
    // Chooses the buffer that field reads and writes work on, by state. Key editing uses the
    // record behind the key buffer's header, and old values have a buffer of their own, which is
    // empty while closed.
    switch (State()) {
        case dsSetKey: Buffer = FKeyBuffer == nullptr ? nullptr : KeyRecord(*FKeyBuffer); break;
        case dsCalcFields: Buffer = CalcBuffer(); break;
        case dsFilter: Buffer = FilterBuffer; break;
        case dsOldValue: Buffer = FOldValues.empty() ? nullptr : FOldValues.data(); break;
        case dsEdit:
        case dsInsert:
        // There is no IsEmpty test here, unlike when browsing: the first record inserted into an
        // empty dataset must be editable.
        case dsNewValue: Buffer = ActiveBuffer(); break;
        case dsInactive:
        case dsBrowse:
        case dsBlockRead: Buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
        default: Buffer = nullptr; break;
    }
    return Buffer != nullptr;
}

bool TVdbDataSet::GetFieldData(TField* Field, void* Buffer) {
    if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
    TRecordBuffer record = nullptr;
    if (!GetActiveRecordBuffer(record)) return false;
    const TDataSetState state = State();
    if (state != dsBrowse && state != dsEdit && state != dsInsert && state != dsCalcFields && state != dsBlockRead)
        return true;
    // With a 100-byte image and an Offset of 5, the has-value byte is at 105 and the value starts
    // at 106.
    const uint8_t* slot = record + FRecordSize + Field->Offset();
    if (slot[0] == 0) return false;
    // A null Buffer only asks whether the field has a value.
    if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<std::size_t>(Field->DataSize()));
    return true;
}

bool TVdbDataSet::GetFieldData(int FieldNo, void* Buffer) {
    TRecordBuffer record = nullptr;
    if (!GetActiveRecordBuffer(record)) return false;
    return FCursor->GetFieldValue(FieldNo, record, static_cast<uint8_t*>(Buffer));
}

void TVdbDataSet::SetFieldData(TField* Field, const void* Buffer) {
    const TDataSetState state = State();
    if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsCalcFields && state != dsFilter &&
        state != dsNewValue && state != dsInternalCalc)
        DatabaseError(dbconsts::SNotEditingTable, this);
    // While a key is being set, only fields of the active index are accepted; when no index fields
    // are known, any field with an engine number is.
    if (state == dsSetKey &&
        (Field->FieldNo() < 1 || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
        DatabaseError(Format(dbconsts::SNotIndexField, Field->DisplayName().c_str()), this);
    TRecordBuffer record = nullptr;
    if (!GetActiveRecordBuffer(record)) return;
    if (Field->FieldNo() < 1) {
        uint8_t* slot = record + FRecordSize + Field->Offset();
        // A null Buffer clears only the has-value byte; the old value bytes stay but are no longer
        // read.
        slot[0] = Buffer != nullptr ? 1 : 0;
        if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, static_cast<std::size_t>(Field->DataSize()));
    } else {
        // A calculation handler may fill calculated fields only, never the engine's image.
        if (state == dsCalcFields) DatabaseError(dbconsts::SNotEditingTable, this);
        // Read-only fields can still be given values for a key or a filter, as these go into their
        // own buffers and not into the record being edited.
        if (Field->ReadOnly() && state != dsSetKey && state != dsFilter)
            DatabaseError(Format(dbconsts::SFieldReadOnly, Field->DisplayName().c_str()), this);
        // Validation comes before the write, so a value rejected by an exception leaves the image
        // unchanged.
        Field->Validate(Buffer);
        if (Field->FieldKind() != fkInternalCalc && FCursor != nullptr)
            FCursor->SetFieldValue(Field->FieldNo(), record, static_cast<const uint8_t*>(Buffer));
    }
    // These states work on temporary or internal values, so no change is announced to controls.
    if (state == dsCalcFields || state == dsFilter || state == dsNewValue) return;
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
    if (Field->FieldNo() < 1 || FCursor == nullptr || !FCursor->HasComputedFields()) return;
    // The controls of computed columns show their new values.
    for (int i = 0; i < FieldCount(); ++i) {
        TField* f = (*Fields())[i];
        // The assigned field was announced above, and calculated and lookup fields have no engine
        // descriptor to ask.
        if (f == Field || f->FieldNo() < 1 || f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) continue;
        if (FCursor->GetFieldDesc(f->FieldNo()).Computed != 0)
            DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(f));
    }
}

void TVdbDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    // Old values are the image from before the edit and must stay fixed, or change detection and
    // handlers would compare against something never stored.
    if (State == dsOldValue) DatabaseError(Format(dbconsts::SFieldReadOnly, Field->DisplayName().c_str()), this);
    TDataSet::SetStateFieldValue(State, Field, Value);
}

}  // namespace vesora
