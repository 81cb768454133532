// Fields: the typed view of one column of a dataset's current record. A
// field reads and writes its value through its dataset (GetFieldData and
// SetFieldData, in the native form of its type) and offers it as a variant,
// as typed values and as texts: DisplayText for showing, Text for editing,
// both shaped by the field's formats or its OnGetText handler, and written
// back through OnSetText or the type's own text conversion.
//
// Native forms (what GetFieldData fills): strings a zero-terminated UTF-8
// text of DataSize bytes; small integers and booleans 16 bits (boolean true
// is 1; any non-zero reads as true); integers 32 bits; large integers 64
// bits; floats and currency fields a double; BCD the 34-byte packed decimal;
// dates a 32-bit day number (1 = 1 January of year 1); times 32-bit
// milliseconds since midnight; date-times a double of milliseconds (day
// number x 86,400,000 + time); bytes and variable bytes Size raw bytes. The
// non-native forms that fields also ask for are a TDateTime for the three
// date types and a TCurrency for BCD; TDataSet::DataConvert turns one into
// the other.
//
// Kinds: data fields map to the dataset's records; calculated and lookup
// fields live in the record buffer's calculated part and are filled by
// OnCalcFields or by a search of the lookup dataset; internal calculated
// fields are stored with the record by datasets that support them.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/component.h"
#include "platform/db/db_types.h"
#include "platform/db/variant.h"

namespace vesora {

class TStream;
class TStrings;

class TField : public TComponent {
public:
    explicit TField(TComponent* AOwner);
    // Closes the dataset and leaves it.
    ~TField() override;

    TDataSet* DataSet() const { return FDataSet; }
    // The dataset must be closed; the field name must be unique in it.
    virtual void SetDataSet(TDataSet* Value);
    const std::string& FieldName() const { return FFieldName; }
    void SetFieldName(const std::string& Value);
    int FieldNo() const { return FFieldNo; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    virtual void SetSize(int Value);
    // Bytes of the native value.
    virtual int DataSize() const { return 0; }
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind Value);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    bool Lookup() const { return FFieldKind == fkLookup; }
    // Place of the value in the calculated part of a record buffer.
    int Offset() const { return FOffset; }
    int Index() const;
    void SetIndex(int Value);

    std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const std::string& Value);
    std::string DisplayName() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultWidth(); }
    void SetDisplayWidth(int Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    std::string EditMask;
    std::string Origin;
    std::string DefaultExpression;
    TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool IsIndexField() const;
    // Whether the value may be written now.
    virtual bool CanModify() const;
    virtual bool IsBlob() const { return false; }
    virtual bool IsNull() const;

    // The text to show: OnGetText when assigned, else the field's display
    // format. Text is the text to edit (the edit format).
    std::string DisplayText() const;
    std::string Text() const;
    // OnSetText when assigned, else SetAsString.
    void SetText(const std::string& Value);

    // Values. Reading a null value gives 0, "" or false; a conversion the
    // type does not support raises "Cannot access field '%s' as type %s".
    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& Value);
    virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t Value);
    virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t Value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double Value);
    virtual TCurrency AsCurrency() const;
    virtual void SetAsCurrency(TCurrency Value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime Value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool Value);
    // Null when the value is null.
    Variant Value() const;
    // Null or Unassigned clears the value.
    void SetValue(const Variant& Value);
    Variant AsVariant() const { return Value(); }
    void SetAsVariant(const Variant& Value) { SetValue(Value); }
    // The value as the record held it before the edit, the new value, the
    // value stored now (read through the dataset's states).
    Variant OldValue() const;
    Variant NewValue() const;
    void SetNewValue(const Variant& Value);
    Variant CurValue() const;
    virtual void Clear();
    // From another field: its value (null clears).
    void Assign(TPersistent* Source) override;

    // The native (or non-native) value through the dataset; false when null.
    bool GetData(void* Buffer, bool NativeFormat = true) const;
    void SetData(const void* Buffer, bool NativeFormat = true);
    // Runs OnValidate; while it runs, reading the field gives the new value.
    virtual void Validate(const void* Buffer);
    // Asks the controls to put the focus on this field.
    void FocusControl();
    // Releases what the field keeps for the current edit.
    virtual void FreeBuffers() {}

    // Lookup fields: the value of LookupResultField in the record of
    // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields.
    std::string KeyFields;
    std::string LookupKeyFields;
    std::string LookupResultField;
    TDataSet* LookupDataSet() const { return FLookupDataSet; }
    void SetLookupDataSet(TDataSet* Value);
    // Whether a lookup field keeps the results it found, key by key, so
    // that each key is looked up once; a key found nowhere is asked again.
    // Switching it, or RefreshLookupList, forgets what was kept.
    bool LookupCache() const { return FLookupCache; }
    void SetLookupCache(bool Value);
    void RefreshLookupList() { FLookupList.clear(); }
    // With the cache on: keeps the lookup dataset's current record as the
    // result for its key, as a lookup that found it would; a key kept before
    // stays as it was. For a caller that walks the lookup dataset anyway, so
    // that the keys it passed are never searched for one by one.
    void KeepLookupRecord();

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Runs OnChange (the dataset calls it after each write).
    void Change();

protected:
    virtual Variant GetAsVariant() const;
    virtual void SetVarValue(const Variant& Value);
    virtual void GetText(std::string& Text, bool DisplayText) const;
    virtual int DefaultWidth() const { return 10; }
    // Refuses sizes the type cannot have ("Invalid field size").
    virtual void CheckTypeSize(int Value) const;
    virtual void SetFieldType(TFieldType) {}
    void SetDataType(TFieldType Value) { FDataType = Value; }
    void CheckInactive() const;
    [[noreturn]] void AccessError(const char* TypeName) const;
    [[noreturn]] void RangeError(const std::string& Value, const std::string& Min, const std::string& Max) const;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Checks what a lookup field needs once the dataset opens.
    virtual void Bind(bool Binding);
    void CalcLookupValue();

private:
    friend class TDataSet;
    friend class TFieldDef;
    friend class TFields;

    TDataSet* FDataSet = nullptr;
    std::string FFieldName;
    int FFieldNo = 0;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    TFieldKind FFieldKind = fkData;
    int FOffset = 0;
    std::string FDisplayLabel;
    int FDisplayWidth = 0;
    TAlignment FAlignment = taLeftJustify;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    TDataSet* FLookupDataSet = nullptr;
    bool FLookupCache = false;
    std::unordered_map<std::string, Variant> FLookupList;
    // While OnValidate runs: the value being written.
    mutable bool FValidating = false;
    const void* FValueBuffer = nullptr;
    bool FValueNative = true;
};

// The fields of a dataset, in their order. The list does not own the fields
// but Clear frees them (a field leaves its dataset when freed).
class TFields : public TObject {
public:
    explicit TFields(TDataSet* DataSet) : FDataSet(DataSet) {}
    ~TFields() override;

    int Count() const { return static_cast<int>(FList.size()); }
    TField* Fields(int Index) const;
    TField* operator[](int Index) const { return Fields(Index); }
    int IndexOf(const TField* Field) const;
    TField* FindField(const std::string& FieldName) const;
    // "Field '%s' not found" when none.
    TField* FieldByName(const std::string& FieldName) const;
    TField* FieldByNumber(int FieldNo) const;
    void GetFieldNames(TStrings* List) const;
    void Add(TField* Field);
    void Remove(TField* Field);
    void Clear();
    void SetFieldIndex(TField* Field, int Value);
    TDataSet* DataSet() const { return FDataSet; }

private:
    TDataSet* FDataSet;
    std::vector<TField*> FList;
};

// Makes a field of the class for one field type (nullptr when the type has
// no field class).
using TFieldClass = TField* (*)(TComponent* Owner);
TFieldClass DefaultFieldClass(TFieldType Type);

}  // namespace vesora
