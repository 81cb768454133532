// The field base and the field list.
#include "platform/db/field.h"

#include <algorithm>
#include <cstring>

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"
#include "platform/os/exception_handler.h"
#include "platform/os/formatting.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"

namespace vesora {

// Implements a field's ties to its dataset, the passage of its values, and the ordered list that
// holds a dataset's fields. Typed reads and writes come down to GetData and SetData, which hand
// raw buffers to the dataset; the base accessors raise errors until a field class overrides them.
// A field's FDataSet and its place in the dataset's list change together, through TFields::Add and
// Remove. Changes to the name, size, kind, dataset or lookup dataset require a closed dataset,
// while display settings may change on an open one and are announced by an event. Lookup fields
// compute their value from another dataset, optionally through a cache.
TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() {
    Destroying();
    if (FDataSet != nullptr) {
        // Leave the list first: closing may free the dataset's default
        // fields, and this one must not be freed twice.
        TDataSet* dataSet = FDataSet;
        // Remove also sets FDataSet to null, which is why the dataset was copied to a local first.
        dataSet->FFields->Remove(this);
        try {
            dataSet->Close();
        } catch (...) {
            // A destructor must not let an exception out, or the program would terminate, so a
            // failing Close is reported here instead.
            HandleApplicationException(this);
        }
    }
}

// Every check comes before the first change, so a refused move leaves the field in the dataset it
// was in.
void TField::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet) return;
    if (FDataSet != nullptr) FDataSet->CheckInactive();
    if (Value != nullptr) {
        Value->CheckInactive();
        if (FFieldName.empty()) DatabaseError(dbconsts::SFieldNameMissing, Value);
        if (Value->FindField(FFieldName) != nullptr)
            DatabaseError(Format(dbconsts::SDuplicateFieldName, FFieldName.c_str()), Value);
    }
    // Remove must come before Add: it resets FDataSet to null, which Add then sets to the new
    // dataset.
    if (FDataSet != nullptr) FDataSet->FFields->Remove(this);
    if (Value != nullptr) Value->FFields->Add(this);
}

void TField::SetFieldName(const std::string& Value) {
    if (Value == FFieldName) return;
    CheckInactive();
    // A change of case alone, such as "Code" to "CODE", skips the uniqueness check, which would
    // otherwise find this very field. Outside a dataset any name is accepted, even an empty one.
    if (FDataSet != nullptr && !SameText(Value, FFieldName)) {
        if (Value.empty()) DatabaseError(dbconsts::SFieldNameMissing, FDataSet);
        if (FDataSet->FindField(Value) != nullptr)
            DatabaseError(Format(dbconsts::SDuplicateFieldName, Value.c_str()), FDataSet);
    }
    FFieldName = Value;
}

void TField::SetSize(int Value) {
    CheckInactive();
    CheckTypeSize(Value);
    FSize = Value;
}

void TField::CheckTypeSize(int Value) const {
    // The base accepts no size but 0; a field class whose type has a size must override this.
    if (Value != 0) DatabaseError(dbconsts::SInvalidFieldSize);
}

void TField::SetFieldKind(TFieldKind Value) {
    if (FFieldKind == Value) return;
    CheckInactive();
    FFieldKind = Value;
}

int TField::Index() const { return FDataSet != nullptr ? FDataSet->FFields->IndexOf(this) : -1; }

void TField::SetIndex(int Value) {
    if (FDataSet != nullptr) FDataSet->FFields->SetFieldIndex(this, Value);
}

namespace {

void LayoutChanged(TDataSet* DataSet) {
    if (DataSet != nullptr && DataSet->Active()) DataSet->DataEvent(deLayoutChange, 0);
}

}  // namespace

void TField::SetDisplayLabel(const std::string& Value) {
    // A label equal to the field name is stored as empty, so that it follows later renames: label
    // "CODE" on field "CODE" is kept as "", and after a rename to "ID" the label reads "ID".
    FDisplayLabel = Value == FFieldName ? std::string() : Value;
    LayoutChanged(FDataSet);
}

void TField::SetDisplayWidth(int Value) {
    FDisplayWidth = Value;
    LayoutChanged(FDataSet);
}

void TField::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    LayoutChanged(FDataSet);
}

void TField::SetVisible(bool Value) {
    FVisible = Value;
    LayoutChanged(FDataSet);
}

void TField::SetReadOnly(bool Value) {
    FReadOnly = Value;
    if (FDataSet != nullptr && FDataSet->Active()) FDataSet->DataEvent(deDataSetChange, 0);
}

void TField::CheckInactive() const {
    if (FDataSet != nullptr) FDataSet->CheckInactive();
}

bool TField::IsIndexField() const { return FDataSet != nullptr && FDataSet->GetIsIndexField(this); }

bool TField::CanModify() const {
    if (FFieldNo <= 0 || FDataSet == nullptr) return false;
    // While a search key is being filled, the index fields are the writable ones, and neither the
    // field's nor the dataset's read-only setting is consulted.
    if (FDataSet->State() == dsSetKey) return IsIndexField();
    return !FReadOnly && FDataSet->CanModify();
}

// A null buffer asks GetData whether there is a value without copying it.
bool TField::IsNull() const { return !GetData(nullptr); }

std::string TField::DisplayText() const {
    std::string text;
    // The handler replaces GetText entirely. The text starts empty, so a handler that leaves it
    // alone shows nothing.
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        GetText(text, true);
    return text;
}

std::string TField::Text() const {
    std::string text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        GetText(text, false);
    return text;
}

void TField::SetText(const std::string& Value) {
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetAsString(Value);
}

void TField::GetText(std::string& Text, bool) const { Text = AsString(); }

void TField::AccessError(const char* TypeName) const {
    DatabaseError(Format(dbconsts::SFieldAccessError, DisplayName().c_str(), TypeName));
}

void TField::RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const {
    DatabaseError(Format(dbconsts::SFieldRangeError, Value.c_str(), DisplayName().c_str(), Min.c_str(), Max.c_str()));
}

// These base accessors need no return statement because AccessError is declared noreturn.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
std::int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(std::int32_t) { AccessError("Integer"); }
std::int64_t TField::AsLargeInt() const { AccessError("Largeint"); }
void TField::SetAsLargeInt(std::int64_t) { AccessError("Largeint"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
// Currency passes through the Float accessors, so a class that overrides those gets currency as
// well, with the precision of a double.
TCurrency TField::AsCurrency() const { return TCurrency::FromDouble(AsFloat()); }
void TField::SetAsCurrency(TCurrency Value) { SetAsFloat(Value.ToDouble()); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

Variant TField::Value() const { return GetAsVariant(); }

void TField::SetValue(const Variant& Value) {
    if (Value.IsClear())
        Clear();
    else
        SetVarValue(Value);
}

Variant TField::OldValue() const {
    if (FDataSet == nullptr) return Variant::Null();
    return FDataSet->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

Variant TField::NewValue() const {
    if (FDataSet == nullptr) return Variant::Null();
    return FDataSet->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& Value) {
    if (FDataSet != nullptr) FDataSet->SetStateFieldValue(dsNewValue, this, Value);
}

Variant TField::CurValue() const {
    if (FDataSet == nullptr) return Variant::Null();
    return FDataSet->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

// A null buffer is how a null value is written.
void TField::Clear() { SetData(nullptr); }

void TField::Assign(TPersistent* Source) {
    if (Source == nullptr) {
        Clear();
        return;
    }
    if (auto* field = dynamic_cast<TField*>(Source)) {
        SetValue(field->Value());
        return;
    }
    TComponent::Assign(Source);
}

namespace {

// Bytes of a value in its non-native form.
int NonNativeSize(const TField* Field) {
    // Sizes the copy made in GetData. A date, for instance, takes 4 bytes natively but a whole
    // TDateTime here; types without a separate form keep their native size.
    switch (Field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime: return sizeof(TDateTime);
        case ftBCD: return sizeof(TCurrency);
        default: return Field->DataSize();
    }
}

}  // namespace

bool TField::GetData(void* Buffer, bool NativeFormat) const {
    if (FDataSet == nullptr) DatabaseError(Format(dbconsts::SDataSetMissing, DisplayName().c_str()));
    // During OnValidate the dataset may still hold the old value, so the read is served from the
    // buffer being written. A null buffer there means that the new value is null.
    if (FValidating) {
        if (FValueBuffer == nullptr) return false;
        if (Buffer != nullptr) {
            // Matching forms can be copied byte for byte; otherwise DataConvert turns the pending
            // value into the form the caller asked for.
            if (NativeFormat == FValueNative)
                std::memcpy(Buffer, FValueBuffer, static_cast<size_t>(NativeFormat ? DataSize() : NonNativeSize(this)));
            else
                FDataSet->DataConvert(const_cast<TField*>(this), FValueBuffer, Buffer, NativeFormat);
        }
        return true;
    }
    return FDataSet->GetFieldData(const_cast<TField*>(this), Buffer, NativeFormat);
}

void TField::SetData(const void* Buffer, bool NativeFormat) {
    if (FDataSet == nullptr) DatabaseError(Format(dbconsts::SDataSetMissing, DisplayName().c_str()));
    // The buffer belongs to the caller, so the pointer is dropped on every way out, including an
    // exception from SetFieldData, before it can dangle.
    struct Reset {
        TField* F;
        ~Reset() { F->FValueBuffer = nullptr; }
    } reset{this};
    FValueBuffer = Buffer;
    FValueNative = NativeFormat;
    FDataSet->SetFieldData(this, Buffer, NativeFormat);
}

void TField::Validate(const void* Buffer) {
    if (!OnValidate) return;
    // A buffer already set by SetData is kept together with its form. When there is none, Buffer
    // is taken and treated as native.
    if (FValueBuffer == nullptr) {
        FValueBuffer = Buffer;
        FValueNative = true;
    }
    FValidating = true;
    try {
        OnValidate(this);
    } catch (...) {
        // Left raised after a refused value, the flag would make later reads come from the write
        // buffer instead of the dataset.
        FValidating = false;
        throw;
    }
    FValidating = false;
}

void TField::FocusControl() {
    if (FDataSet != nullptr && FDataSet->Active()) FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

void TField::Change() {
    if (OnChange) OnChange(this);
}

void TField::SetLookupDataSet(TDataSet* Value) {
    if (Value == FLookupDataSet) return;
    if (Value != nullptr && Value == FDataSet) DatabaseError(dbconsts::SCircularDataLink, this);
    CheckInactive();
    // The notification is moved along with the pointer, so that Notification can null
    // FLookupDataSet when that dataset is freed.
    if (FLookupDataSet != nullptr) FLookupDataSet->RemoveFreeNotification(this);
    FLookupDataSet = Value;
    if (Value != nullptr) Value->FreeNotification(this);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

void TField::Bind(bool Binding) {
    if (!Binding || FFieldKind != fkLookup) return;
    if (FLookupDataSet == nullptr || LookupKeyFields.empty() || LookupResultField.empty() || KeyFields.empty())
        DatabaseError(Format(dbconsts::SLookupInfoError, DisplayName().c_str()), FDataSet);
    // The results of these calls are dropped; they serve to look the names up at opening time.
    // Names in the lookup dataset are tried when that one is already open.
    FDataSet->GetFieldList(nullptr, KeyFields);
    if (FLookupDataSet->Active()) {
        FLookupDataSet->FieldByName(LookupResultField);
        FLookupDataSet->GetFieldList(nullptr, LookupKeyFields);
    }
}

namespace {

// The key's values joined by a character no key holds.
std::string LookupListKey(const Variant& keys) {
    // The separator keeps composite keys apart: 1 and 23 give a different text from 12 and 3,
    // though both would join to "123". A single key is used without a separator.
    std::string key;
    if (keys.IsArray())
        for (const Variant& value : keys.AsArray()) key += VarToStr(value) + '\x1f';
    else
        key = VarToStr(keys);
    return key;
}

bool EveryKeyNull(const Variant& keys) {
    if (!keys.IsArray()) return keys.IsNull();
    // One non-null part is enough for the lookup to go ahead.
    for (const Variant& value : keys.AsArray())
        if (!value.IsNull()) return false;
    return true;
}

}  // namespace

void TField::CalcLookupValue() {
    // With the lookup dataset closed the field keeps whatever value it has; it is not cleared.
    if (FLookupDataSet == nullptr || !FLookupDataSet->Active()) return;
    const Variant keys = FDataSet->FieldValues(KeyFields);
    // A record that refers to nothing (every key empty, as a new record's
    // are) looks nothing up: the lookup dataset, perhaps a server's table,
    // is not asked at each change of the record.
    if (EveryKeyNull(keys)) {
        SetValue(Variant::Null());
        return;
    }
    if (!FLookupCache) {
        SetValue(FLookupDataSet->Lookup(LookupKeyFields, keys, LookupResultField));
        return;
    }
    std::string key = LookupListKey(keys);
    const auto found = FLookupList.find(key);
    if (found != FLookupList.end()) {
        SetValue(found->second);
        return;
    }
    const Variant result = FLookupDataSet->Lookup(LookupKeyFields, keys, LookupResultField);
    // A null result is not kept, whether no record matched or the record found holds null in the
    // result field, so the next call searches again.
    if (!result.IsClear()) FLookupList.emplace(std::move(key), result);
    SetValue(result);
}

void TField::KeepLookupRecord() {
    if (!FLookupCache || FLookupDataSet == nullptr || !FLookupDataSet->Active() || FLookupDataSet->IsEmpty()) return;
    const Variant result = FLookupDataSet->FieldValues(LookupResultField);
    // The key is built from LookupKeyFields here and from KeyFields in CalcLookupValue, so both
    // lists must name their fields in the same order for the cached entry to be found. emplace
    // leaves an existing entry untouched.
    if (!result.IsClear()) FLookupList.emplace(LookupListKey(FLookupDataSet->FieldValues(LookupKeyFields)), result);
}

void TField::SetLookupCache(bool Value) {
    FLookupCache = Value;
    FLookupList.clear();
}

// TFields

TFields::~TFields() = default;

TField* TFields::Fields(int Index) const {
    if (Index < 0 || Index >= Count()) DatabaseError(dbconsts::SFieldIndexError, FDataSet);
    return FList[static_cast<size_t>(Index)];
}

int TFields::IndexOf(const TField* Field) const {
    auto it = std::find(FList.begin(), FList.end(), Field);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

TField* TFields::FindField(const std::string& FieldName) const {
    // A linear search that ignores case; the first match wins.
    for (TField* f : FList)
        if (SameText(f->FieldName(), FieldName)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const std::string& FieldName) const {
    TField* f = FindField(FieldName);
    if (f == nullptr) DatabaseError(Format(dbconsts::SFieldNotFound, FieldName.c_str()), FDataSet);
    return f;
}

TField* TFields::FieldByNumber(int FieldNo) const {
    // FieldNo is a number held by the field, not its position in the list, so moving a field with
    // SetFieldIndex does not affect this search.
    for (TField* f : FList)
        if (f->FieldNo() == FieldNo) return f;
    return nullptr;
}

void TFields::GetFieldNames(TStrings* List) const {
    List->BeginUpdate();
    try {
        List->Clear();
        for (TField* f : FList) List->Add(f->FieldName());
    } catch (...) {
        // BeginUpdate and EndUpdate must stay paired even when adding a name fails.
        List->EndUpdate();
        throw;
    }
    List->EndUpdate();
}

void TFields::Add(TField* Field) {
    // Nothing is checked here; SetDataSet refuses empty and duplicate names before calling it.
    FList.push_back(Field);
    Field->FDataSet = FDataSet;
}

void TFields::Remove(TField* Field) {
    auto it = std::find(FList.begin(), FList.end(), Field);
    // A field that is not in this list is left alone, so its link to another dataset survives.
    if (it == FList.end()) return;
    FList.erase(it);
    Field->FDataSet = nullptr;
}

void TFields::Clear() {
    while (!FList.empty()) {
        TField* f = FList.back();
        // Taking the field out before deleting it leaves its FDataSet null, so its destructor does
        // not try to close the dataset.
        Remove(f);
        delete f;
    }
}

void TFields::SetFieldIndex(TField* Field, int Value) {
    int current = IndexOf(Field);
    if (current < 0) return;
    // The list holds at least this field, so the upper bound is never below 0.
    Value = std::clamp(Value, 0, Count() - 1);
    FList.erase(FList.begin() + current);
    // Value is the position after the move. With A B C D, moving A to 2 first leaves B C D, then
    // gives B C A D. The last index, 3, inserts at the end of the shortened list.
    FList.insert(FList.begin() + Value, Field);
    if (FDataSet != nullptr && FDataSet->Active()) FDataSet->DataEvent(deFieldListChange, 0);
}

}  // namespace vesora
