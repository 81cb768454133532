// The record of trigger and error-event handlers.
#include "engine/components/record_dataset.h"

#include "engine/tables/data_cursor.h"
#include "platform/os/exception_handler.h"

namespace vesora {

// Presents one engine record image as a dataset of one row. BindRecord takes the cursor and the
// image pointers, then opens the dataset or refreshes it if it is already open. Opening builds the
// field definitions and the index map from the cursor, and from then on field reads and writes
// pass through the cursor straight into the image that the dataset state selects. FUseTableFields
// picks table or cursor field numbering for definitions and values alike, so the two must change
// together. TVdbRecordObject owns such a dataset and puts an edit bracket around a handler's work.
TVdbRecordDataSet::TVdbRecordDataSet(TComponent* AOwner) : TVdbBaseDataSet(AOwner) {}

TVdbRecordDataSet::~TVdbRecordDataSet() {
    // Closing happens in this destructor body because virtual calls still reach this class's
    // overrides here; in the base destructor they no longer would.
    Destroying();
    CloseWhileDestroying();
}

void TVdbRecordDataSet::BindRecord(TDataCursor& Cursor, int32_t RecNo, bool UseTableFields, uint8_t* RecordBuffer,
                                   const uint8_t* OldRecordBuffer) {
    // A record left in edit mode by an earlier operation lets go of it: its
    // images may be gone, and nothing is to be stored from them.
    if (State() == dsEdit || State() == dsInsert) SetState(dsBrowse);
    // Definitions and index map depend on the cursor and the numbering, so a change of either
    // needs a close and a new open. A new image of the same shape needs only a refresh. Close runs
    // before the members below change, so it still sees the old binding.
    const bool sameShape = FCursor == &Cursor && FUseTableFields == UseTableFields;
    if (Active() && !sameShape) Close();
    FCursor = &Cursor;
    FUseTableFields = UseTableFields;
    FRecNo = RecNo;
    FRecordBuffer = RecordBuffer;
    FOldRecordBuffer = OldRecordBuffer;
    if (Active())
        Refresh();
    else
        Open();
}

void TVdbRecordDataSet::ClearFieldDefs() { FieldDefs()->Clear(); }

void TVdbRecordDataSet::InternalInitFieldDefs() {
    ClearFieldDefs();
    if (FCursor == nullptr) return;
    if (FUseTableFields) {
        const int32_t count = FCursor->Table() != nullptr ? FCursor->Table()->GetFieldCount() : 0;
        for (int32_t i = 1; i <= count; ++i) AddDescriptorFieldDef(FCursor->GetTableFieldDesc(i));
    } else {
        for (int32_t i = 1; i <= FCursor->GetFieldCount(); ++i) AddDescriptorFieldDef(FCursor->GetFieldDescAt(i));
    }
}

void TVdbRecordDataSet::InternalOpen() {
    if (FCursor == nullptr) return;
    InternalInitFieldDefs();
    // The active index, or the primary one in natural order.
    const int32_t number = FCursor->GetIndexNumber();
    const TIndexDesc& desc = number >= 0 && number <= MaxSecondaryIndexes ? FCursor->GetIndexDesc(number)
                                                                          : FCursor->GetIndexDesc(0);
    FIndexFieldCount = desc.FieldCount;
    // All MaxKeyFields slots are copied, but GetIsIndexField looks only at the first
    // FIndexFieldCount of them.
    for (int i = 0; i < MaxKeyFields; ++i) FIndexFieldMap[static_cast<std::size_t>(i)] = desc.FieldNumbers[i];
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Position 0 is before the record, 1 is on it and 2 is behind it.
    FPosition = 0;
}

void TVdbRecordDataSet::InternalClose() {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FIndexFieldCount = 0;
    FIndexFieldMap.fill(0);
}

void TVdbRecordDataSet::InternalHandleException() { HandleApplicationException(this); }

int TVdbRecordDataSet::GetRecordSize() { return FCursor == nullptr ? 0 : FCursor->GetRecordSize(); }

// No data is copied, because AllocRecordBuffer hands out the image itself. From position 0, gmNext
// gives 1 and grOK, a second gmNext gives 2 and grEOF, and gmPrior then returns to 1 and grOK.
TGetResult TVdbRecordDataSet::GetRecord(TRecordBuffer, TGetMode GetMode, bool) {
    if (FCursor == nullptr) return grError;
    switch (GetMode) {
        case gmCurrent: return FPosition == 1 ? grOK : (FPosition > 1 ? grEOF : grBOF);
        case gmNext: ++FPosition; return FPosition <= 1 ? grOK : grEOF;
        case gmPrior: --FPosition; return FPosition < 1 ? grBOF : grOK;
    }
    return grError;
}

bool TVdbRecordDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
    // The cast only fits the old image to the buffer type; SetFieldData refuses to write in
    // dsOldValue, so the old image stays as it is.
    Buffer = State() == dsOldValue ? const_cast<uint8_t*>(FOldRecordBuffer) : FRecordBuffer;
    return Buffer != nullptr;
}

bool TVdbRecordDataSet::GetFieldData(TField* Field, void* Buffer) { return GetFieldData(Field->FieldNo(), Buffer); }

bool TVdbRecordDataSet::GetFieldData(int FieldNo, void* Buffer) {
    TRecordBuffer record = nullptr;
    if (FCursor == nullptr || FieldNo < 1 || !GetActiveRecordBuffer(record)) return false;
    auto* value = static_cast<uint8_t*>(Buffer);
    return FUseTableFields ? FCursor->GetTableFieldValue(FieldNo, record, value)
                           : FCursor->GetFieldValue(FieldNo, record, value);
}

void TVdbRecordDataSet::SetFieldData(TField* Field, const void* Buffer) {
    const TDataSetState state = State();
    // In any other state the write is dropped without an error.
    if (state != dsEdit && state != dsInsert && state != dsSetKey) return;
    TRecordBuffer record = nullptr;
    if (Field->FieldNo() > 0 && FCursor != nullptr && GetActiveRecordBuffer(record)) {
        const auto* value = static_cast<const uint8_t*>(Buffer);
        if (FUseTableFields)
            FCursor->SetTableFieldValue(Field->FieldNo(), record, value);
        else
            FCursor->SetFieldValue(Field->FieldNo(), record, value);
    }
    // The change is announced even for a field without a positive number, for which nothing was
    // stored.
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

void TVdbRecordDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
    if (State == dsOldValue) return;
    TDataSet::SetStateFieldValue(State, Field, Value);
}

bool TVdbRecordDataSet::GetIsIndexField(const TField* Field) {
    if (Field->FieldNo() <= 0) return false;
    for (int i = 0; i < FIndexFieldCount; ++i)
        if (FIndexFieldMap[static_cast<std::size_t>(i)] == Field->FieldNo()) return true;
    return false;
}

// --- The record object ----------------------------------------------------------------------------------------

TVdbRecordObject::TVdbRecordObject() : FDataSet(std::make_unique<TVdbRecordDataSet>()) {}

TVdbRecordObject::~TVdbRecordObject() = default;

void TVdbRecordObject::Bind(TDataCursor& Cursor, int32_t RecNo, bool UseTableFields, uint8_t* RecordBuffer,
                            const uint8_t* OldRecordBuffer) {
    FDataSet->BindRecord(Cursor, RecNo, UseTableFields, RecordBuffer, OldRecordBuffer);
}

void TVdbRecordObject::BeginEdit() { FDataSet->Edit(); }

void TVdbRecordObject::EndEdit() {
    // Posting and cancelling both just end the edit state. Written values are already in the
    // image, and cancelling does not take them back.
    if (FDataSet->State() != dsEdit) return;
    if (FDataSet->Modified())
        FDataSet->Post();
    else
        FDataSet->Cancel();
}

bool TVdbRecordObject::IsEditing() const { return FDataSet->State() == dsEdit; }

}  // namespace vesora
