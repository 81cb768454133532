// One field class per field type: texts (string, fixed string, wide string,
// GUID), integers (small, integer, word, auto-increment, large), reals
// (float, currency, BCD), boolean, dates and times, raw bytes and BLOBs
// (binary, memo, graphic). Each knows its native size, converts between its
// value and the other types, keeps integers within the range of their type
// and of MinValue/MaxValue, and shapes its texts with its formats.
#pragma once

#include "platform/db/field.h"

namespace vesora {

class TStringField : public TField {
public:
    explicit TStringField(TComponent* AOwner);
    int DataSize() const override { return Size() + 1; }
    // A fixed-length field reads without its trailing blanks.
    bool FixedChar = false;

    std::string AsString() const override;
    // Cut to Size bytes, never inside a character.
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime Value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    int DefaultWidth() const override { return Size(); }
    void CheckTypeSize(int Value) const override;
    void SetFieldType(TFieldType Value) override;
    // The largest number of bytes a value may hold.
    virtual int MaxBytes() const { return Size(); }
    // Cuts a value to what the field holds.
    virtual std::string Fit(const std::string& Value) const;
};

class TFixedCharField : public TStringField {
public:
    explicit TFixedCharField(TComponent* AOwner);
};

// Holds at most Size characters in at most 2 x Size bytes.
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(TComponent* AOwner);
    int DataSize() const override { return 2 * Size() + 1; }

protected:
    int MaxBytes() const override { return 2 * Size(); }
    std::string Fit(const std::string& Value) const override;
};

class TGuidField : public TStringField {
public:
    explicit TGuidField(TComponent* AOwner);
};

class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* AOwner);
    std::string DisplayFormat;
    std::string EditFormat;
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* AOwner);
    int DataSize() const override { return 4; }
    // Both 0: no range beyond the type's own.
    std::int64_t MinValue = 0;
    std::int64_t MaxValue = 0;

    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() const override;
    // Rounds to the nearest integer (ties to even).
    void SetAsFloat(double Value) override;
    TCurrency AsCurrency() const override;
    void SetAsCurrency(TCurrency Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    int DefaultWidth() const override { return 11; }
    // The native value of the type from a 64-bit one, after the range check.
    virtual bool ReadValue(std::int64_t& Value) const;
    virtual void WriteValue(std::int64_t Value);
    void CheckRange(std::int64_t Value) const;
    std::int64_t MinRange;
    std::int64_t MaxRange;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
    int DefaultWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* AOwner);
    int DataSize() const override { return 2; }

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
    int DefaultWidth() const override { return 5; }
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* AOwner);
};

class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(TComponent* AOwner);
    int DataSize() const override { return 8; }

protected:
    bool ReadValue(std::int64_t& Value) const override;
    void WriteValue(std::int64_t Value) override;
    Variant GetAsVariant() const override;
    int DefaultWidth() const override { return 15; }
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    // Shown as money (currency format with the currency decimals).
    bool Currency = false;
    // Significant digits of the general format.
    int Precision = 15;
    // Both 0: no range.
    double MinValue = 0;
    double MaxValue = 0;

    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    TCurrency AsCurrency() const override;
    void SetAsCurrency(TCurrency Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* AOwner);
};

// Size is the number of decimals; values travel as currency amounts.
class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* AOwner);
    int DataSize() const override { return 34; }
    bool Currency = false;
    // Digits of the whole value; 0 means the largest (32).
    int Precision = 0;
    // Both zero: no range.
    TCurrency MinValue;
    TCurrency MaxValue;

    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;
    std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;
    TCurrency AsCurrency() const override;
    void SetAsCurrency(TCurrency Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(int Value) const override;
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* AOwner);
    int DataSize() const override { return 2; }
    // "true text;false text"; an empty text restores "True;False".
    const std::string& DisplayValues() const { return FDisplayValues; }
    void SetDisplayValues(const std::string& Value);

    std::string AsString() const override;
    // Either display text (or its beginning), without case; "" clears.
    void SetAsString(const std::string& Value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool Value) override;
    std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    int DefaultWidth() const override { return 5; }

private:
    std::string FDisplayValues;
    std::string FTrueText = "True";
    std::string FFalseText = "False";
};

class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* AOwner);
    int DataSize() const override { return 8; }
    std::string DisplayFormat;

    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime Value) override;
    double AsFloat() const override;
    void SetAsFloat(double Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    int DefaultWidth() const override { return 18; }
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    int DefaultWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* AOwner);
    int DataSize() const override { return 4; }

protected:
    int DefaultWidth() const override { return 8; }
};

class TBinaryField : public TField {
public:
    explicit TBinaryField(TComponent* AOwner);
    int DataSize() const override { return Size(); }

    std::string AsString() const override;
    // The bytes of the text, cut to Size; a shorter value is padded with zeros.
    void SetAsString(const std::string& Value) override;

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(int Value) const override;
};

class TBytesField : public TBinaryField {
public:
    explicit TBytesField(TComponent* AOwner);
};

class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(TComponent* AOwner);
};

// BLOB values are read and written through the dataset's BLOB streams.
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* AOwner);
    bool IsBlob() const override { return true; }
    bool IsNull() const override;
    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType Value);
    // Set when the value was written since the record was read.
    bool Modified() const { return FModified; }
    void SetModified(bool Value);
    int BlobSize() const;

    std::string AsString() const override;
    void SetAsString(const std::string& Value) override;
    void Clear() override;
    void LoadFromStream(TStream* Stream);
    void SaveToStream(TStream* Stream) const;
    void LoadFromFile(const std::string& FileName);
    void SaveToFile(const std::string& FileName) const;
    // From a string list (its text), another BLOB field or any field.
    void Assign(TPersistent* Source) override;
    void FreeBuffers() override { FModified = false; }

protected:
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& Value) override;
    void GetText(std::string& Text, bool DisplayText) const override;
    void CheckTypeSize(int Value) const override;
    void SetFieldType(TFieldType Value) override;
    // A stream on the value, or "Field '%s' cannot be read or written as a
    // stream" when the dataset offers none.
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode Mode) const;

private:
    bool FModified = false;
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* AOwner);
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* AOwner);
};

}  // namespace vesora
