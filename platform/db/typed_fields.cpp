// The field classes of each field type.
#include "platform/db/typed_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/dataset.h"
#include "platform/db/db_consts.h"
#include "platform/os/formatting.h"
#include "platform/os/streams.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

// Converts between the raw bytes of a record and the integers, reals, texts, dates and variants
// that callers ask for. Most classes read through GetData, whose false result means null, and
// write through SetData. Within a numeric class the setters lead to one range-checked setter, so a
// new conversion should go through it as well. BLOB fields instead move their contents through
// streams opened by the dataset. Constructors fix the data type and default size, and
// DefaultFieldClass maps each type to a function that makes its field.
constexpr int MaxStringSize = 8192;

std::int64_t RoundToInt64(double v, const TField* f) {
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    double r = std::nearbyint(v);
    // The test precedes the cast because casting an out-of-range double is undefined. The upper
    // bound is excluded: the double nearest to the largest 64-bit integer is 2^63 itself, one too
    // many, while -2^63 is exact and allowed.
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        DatabaseError(Format(dbconsts::SInvalidFloatValue, FloatToStr(v).c_str(), f->DisplayName().c_str()));
    return static_cast<std::int64_t>(r);
}

}  // namespace

// Texts

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    SetSize(20);
}

void TStringField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > MaxStringSize) DatabaseError(dbconsts::SInvalidFieldSize);
}

// Types other than ftFixedChar are ignored, so the type set by the constructor of a wide string or
// GUID field stays in place.
void TStringField::SetFieldType(TFieldType Value) {
    if (Value == ftFixedChar) {
        FixedChar = true;
        SetDataType(ftFixedChar);
    }
}

std::string TStringField::Fit(const std::string& Value) const {
    return CutUtf8(Value, static_cast<size_t>(MaxBytes()));
}

std::string TStringField::AsString() const {
    // The extra zero byte keeps the buffer terminated even when the data fills all DataSize()
    // bytes.
    std::vector<char> buffer(static_cast<size_t>(DataSize()) + 1, '\0');
    if (!GetData(buffer.data())) return std::string();
    std::string s(buffer.data(), strnlen(buffer.data(), static_cast<size_t>(DataSize())));
    // Fixed-width values lose their trailing padding here, so "AB   " reads as "AB".
    return FixedChar ? TrimRight(s) : s;
}

// An empty text is stored as an empty string, not as null, unlike in the numeric, boolean and date
// fields, where it clears the value.
void TStringField::SetAsString(const std::string& Value) {
    std::string fitted = Fit(Value);
    std::vector<char> buffer(static_cast<size_t>(DataSize()), '\0');
    // At most one byte less than the buffer is copied, which leaves a terminating zero: with a
    // DataSize() of 21, up to 20 bytes of text. DataSize() must be at least 1, or the subtraction
    // wraps around.
    std::memcpy(buffer.data(), fitted.data(), std::min(fitted.size(), buffer.size() - 1));
    SetData(buffer.data());
}

// Null is answered with 0 before parsing, because AsString would hand the parser an empty text.
// The other numeric and date readers below do the same.
std::int32_t TStringField::AsInteger() const { return IsNull() ? 0 : StrToInt(AsString()); }
void TStringField::SetAsInteger(std::int32_t Value) { SetAsString(IntToStr(Value)); }
std::int64_t TStringField::AsLargeInt() const { return IsNull() ? 0 : StrToInt64(AsString()); }
void TStringField::SetAsLargeInt(std::int64_t Value) { SetAsString(IntToStr(Value)); }
double TStringField::AsFloat() const { return IsNull() ? 0 : StrToFloat(AsString()); }
void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }
TDateTime TStringField::AsDateTime() const { return IsNull() ? 0 : StrToDateTime(AsString()); }
void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

// Only the first letter counts, so "Yes" and "true" are true, while "1", an empty text and null
// are false.
bool TStringField::AsBoolean() const {
    std::string s = AsString();
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "T" : "F"); }

Variant TStringField::GetAsVariant() const {
    // Null has to be tested separately, since AsString returns an empty text for null and for an
    // empty string alike.
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TStringField::SetVarValue(const Variant& Value) { SetAsString(Value.AsString()); }

void TStringField::GetText(std::string& Text, bool) const { Text = AsString(); }

TFixedCharField::TFixedCharField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftFixedChar);
    FixedChar = true;
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

// Size() counts characters here, so the text is first limited by characters and then by bytes, as
// one character may take several bytes in UTF-8.
std::string TWideStringField::Fit(const std::string& Value) const {
    return CutUtf8(Utf8Left(Value, static_cast<size_t>(Size())), static_cast<size_t>(MaxBytes()));
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    SetSize(38);
}

// Numbers

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { SetAlignment(taRightJustify); }

// MinRange and MaxRange hold what the storage type can represent; the narrower and wider
// subclasses replace them in their constructors.
TIntegerField::TIntegerField(TComponent* AOwner)
    : TNumericField(AOwner), MinRange(std::numeric_limits<std::int32_t>::min()),
      MaxRange(std::numeric_limits<std::int32_t>::max()) {
    SetDataType(ftInteger);
}

// GetData fills raw memory, so the local variable must have the stored width; subclasses of
// another width bring their own ReadValue and WriteValue. On null, Value is left unset.
bool TIntegerField::ReadValue(std::int64_t& Value) const {
    std::int32_t v;
    if (!GetData(&v)) return false;
    Value = v;
    return true;
}

// Nothing is checked here: the narrowing cast keeps the value only because SetAsLargeInt calls
// CheckRange first.
void TIntegerField::WriteValue(std::int64_t Value) {
    auto v = static_cast<std::int32_t>(Value);
    SetData(&v);
}

// Both limits at 0 mean that no limits are set. Once either is nonzero both apply, within the
// type's range: a smallint field with limits 1 and 100000 accepts 1 to 32767, and setting only
// MaxValue to 100 also rules out negative numbers.
void TIntegerField::CheckRange(std::int64_t Value) const {
    std::int64_t min = MinRange, max = MaxRange;
    if (MinValue != 0 || MaxValue != 0) {
        min = std::max(min, MinValue);
        max = std::min(max, MaxValue);
    }
    if (Value < min || Value > max) RangeError(IntToStr(Value), IntToStr(min), IntToStr(max));
}

std::int64_t TIntegerField::AsLargeInt() const {
    std::int64_t v;
    return ReadValue(v) ? v : 0;
}

std::int32_t TIntegerField::AsInteger() const {
    std::int64_t v = AsLargeInt();
    // This matters for TLargeintField, whose values can exceed 32 bits; the narrower integer types
    // always pass.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        RangeError(IntToStr(v), IntToStr(std::numeric_limits<std::int32_t>::min()),
                   IntToStr(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(v);
}

double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }

TCurrency TIntegerField::AsCurrency() const {
    std::int64_t v = AsLargeInt();
    // The limit is tested before multiplying, since signed overflow is undefined. Currency is held
    // in ten-thousandths, so 5 becomes 50000.
    if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) AccessError("Currency");
    return TCurrency::FromScaled(v * 10000);
}

std::string TIntegerField::AsString() const {
    std::int64_t v;
    return ReadValue(v) ? IntToStr(v) : std::string();
}

// The other integer setters end here, so the range check cannot be bypassed by choosing another
// type; only Clear avoids it.
void TIntegerField::SetAsLargeInt(std::int64_t Value) {
    CheckRange(Value);
    WriteValue(Value);
}

void TIntegerField::SetAsInteger(std::int32_t Value) { SetAsLargeInt(Value); }

void TIntegerField::SetAsFloat(double Value) { SetAsLargeInt(RoundToInt64(Value, this)); }

void TIntegerField::SetAsCurrency(TCurrency Value) { SetAsLargeInt(Variant(Value).AsInt64()); }

void TIntegerField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    std::int64_t v;
    // Parsing in 64 bits separates two errors: "70000" for a smallint field is a valid integer and
    // fails in CheckRange with the permitted range, while "7x" is reported here as no integer.
    if (!TryStrToInt64(Value, v))
        DatabaseError(Format(dbconsts::SInvalidIntegerValue, Value.c_str(), DisplayName().c_str()));
    SetAsLargeInt(v);
}

Variant TIntegerField::GetAsVariant() const {
    std::int64_t v;
    if (!ReadValue(v)) return Variant::Null();
    // The cast loses nothing for 16-bit and 32-bit storage; TLargeintField overrides this method
    // to keep all 64 bits.
    return Variant(static_cast<std::int32_t>(v));
}

void TIntegerField::SetVarValue(const Variant& Value) { SetAsLargeInt(Value.AsInt64()); }

void TIntegerField::GetText(std::string& Text, bool DisplayText) const {
    std::int64_t v;
    if (!ReadValue(v)) {
        Text.clear();
        return;
    }
    // Edit text without an EditFormat falls back to DisplayFormat, not to plain digits.
    const std::string& format = DisplayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    // A format sends the value through a double, which is exact only up to 2^53 in magnitude;
    // without one the integer is printed directly.
    Text = format.empty() ? IntToStr(v) : FormatFloat(format, static_cast<double>(v));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
    MinRange = std::numeric_limits<std::int16_t>::min();
    MaxRange = std::numeric_limits<std::int16_t>::max();
}

bool TSmallintField::ReadValue(std::int64_t& Value) const {
    std::int16_t v;
    if (!GetData(&v)) return false;
    Value = v;
    return true;
}

void TSmallintField::WriteValue(std::int64_t Value) {
    auto v = static_cast<std::int16_t>(Value);
    SetData(&v);
}

TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
    MinRange = 0;
    MaxRange = std::numeric_limits<std::uint16_t>::max();
}

bool TWordField::ReadValue(std::int64_t& Value) const {
    // Reading as unsigned matters: the bytes of 65535 would come back as -1 from a signed 16-bit
    // variable.
    std::uint16_t v;
    if (!GetData(&v)) return false;
    Value = v;
    return true;
}

void TWordField::WriteValue(std::int64_t Value) {
    auto v = static_cast<std::uint16_t>(Value);
    SetData(&v);
}

TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftLargeint);
    // With the full 64-bit range, CheckRange rejects a value only when MinValue or MaxValue is
    // set.
    MinRange = std::numeric_limits<std::int64_t>::min();
    MaxRange = std::numeric_limits<std::int64_t>::max();
}

bool TLargeintField::ReadValue(std::int64_t& Value) const { return GetData(&Value); }

void TLargeintField::WriteValue(std::int64_t Value) { SetData(&Value); }

Variant TLargeintField::GetAsVariant() const {
    std::int64_t v;
    if (!ReadValue(v)) return Variant::Null();
    return Variant(v);
}

// Reals

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

double TFloatField::AsFloat() const {
    double v;
    return GetData(&v) ? v : 0;
}

void TFloatField::SetAsFloat(double Value) {
    // Both limits are inclusive, and both at 0 switch the check off. If just one is nonzero, the
    // other still applies as 0.
    if ((MinValue != 0 || MaxValue != 0) && (Value < MinValue || Value > MaxValue))
        RangeError(FloatToStr(Value), FloatToStr(MinValue), FloatToStr(MaxValue));
    SetData(&Value);
}

std::int32_t TFloatField::AsInteger() const {
    // Rounding comes before the range test, so 2147483647.4 is accepted as 2147483647, while
    // 2147483647.6 rounds up and is refused.
    std::int64_t v = AsLargeInt();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        AccessError("Integer");
    return static_cast<std::int32_t>(v);
}

std::int64_t TFloatField::AsLargeInt() const { return RoundToInt64(AsFloat(), this); }
void TFloatField::SetAsInteger(std::int32_t Value) { SetAsFloat(Value); }
void TFloatField::SetAsLargeInt(std::int64_t Value) { SetAsFloat(static_cast<double>(Value)); }

TCurrency TFloatField::AsCurrency() const {
    TCurrency c;
    if (!TCurrency::TryFromDouble(AsFloat(), c)) AccessError("Currency");
    return c;
}

void TFloatField::SetAsCurrency(TCurrency Value) { SetAsFloat(Value.ToDouble()); }

std::string TFloatField::AsString() const {
    double v;
    return GetData(&v) ? FloatToStr(v) : std::string();
}

void TFloatField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    double v;
    if (!TryStrToFloat(Value, v))
        DatabaseError(Format(dbconsts::SInvalidFloatValue, Value.c_str(), DisplayName().c_str()));
    SetAsFloat(v);
}

Variant TFloatField::GetAsVariant() const {
    double v;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v);
}

void TFloatField::SetVarValue(const Variant& Value) { SetAsFloat(Value.AsDouble()); }

void TFloatField::GetText(std::string& Text, bool DisplayText) const {
    double v;
    if (!GetData(&v)) {
        Text.clear();
        return;
    }
    // DisplayFormat also serves edit text when EditFormat is empty. A format, once found, takes
    // precedence over the Currency flag.
    const std::string& format = DisplayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    if (!format.empty()) {
        Text = FormatFloat(format, v);
    } else if (Currency) {
        Text = FloatToStrF(v, DisplayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, Precision,
                           FormatSettings.CurrencyDecimals);
    } else {
        Text = FloatToStrF(v, TFloatFormat::ffGeneral, Precision, 0);
    }
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
    // The flag only affects GetText, which then uses currency decimals; the value is still stored
    // as a double.
    Currency = true;
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    SetSize(4);
}

void TBCDField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > 32) DatabaseError(dbconsts::SInvalidFieldSize);
}

TCurrency TBCDField::AsCurrency() const {
    TCurrency c;
    // The calls to GetData and SetData in this class pass the same second argument. Keep them
    // alike, so that a value is read in the form in which it was written.
    return GetData(&c, false) ? c : TCurrency{};
}

// The other setters of this class lead here, so the limits hold for integer, real, text and
// variant input. Limits of 0 and 0 mean none.
void TBCDField::SetAsCurrency(TCurrency Value) {
    if ((MinValue.Value != 0 || MaxValue.Value != 0) && (Value < MinValue || Value > MaxValue))
        RangeError(CurrToStr(Value), CurrToStr(MinValue), CurrToStr(MaxValue));
    SetData(&Value, false);
}

double TBCDField::AsFloat() const { return AsCurrency().ToDouble(); }

void TBCDField::SetAsFloat(double Value) {
    TCurrency c;
    if (!TCurrency::TryFromDouble(Value, c))
        DatabaseError(Format(dbconsts::SInvalidFloatValue, FloatToStr(Value).c_str(), DisplayName().c_str()));
    SetAsCurrency(c);
}

std::int32_t TBCDField::AsInteger() const {
    std::int64_t v = AsLargeInt();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        AccessError("Integer");
    return static_cast<std::int32_t>(v);
}

std::int64_t TBCDField::AsLargeInt() const { return Variant(AsCurrency()).AsInt64(); }
void TBCDField::SetAsInteger(std::int32_t Value) { SetAsLargeInt(Value); }

void TBCDField::SetAsLargeInt(std::int64_t Value) {
    // Multiplying by 10000 must not overflow, so whole numbers beyond 922337203685477 in either
    // direction are refused first. The message quotes the limits of the currency type, not
    // MinValue and MaxValue.
    if (Value > INT64_MAX / 10000 || Value < INT64_MIN / 10000)
        RangeError(IntToStr(Value), CurrToStr(TCurrency::FromScaled(INT64_MIN)), CurrToStr(TCurrency::FromScaled(INT64_MAX)));
    SetAsCurrency(TCurrency::FromScaled(Value * 10000));
}

std::string TBCDField::AsString() const {
    TCurrency c;
    return GetData(&c, false) ? CurrToStr(c) : std::string();
}

void TBCDField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    TCurrency c;
    if (!TryStrToCurr(Value, c))
        DatabaseError(Format(dbconsts::SInvalidFloatValue, Value.c_str(), DisplayName().c_str()));
    SetAsCurrency(c);
}

Variant TBCDField::GetAsVariant() const {
    TCurrency c;
    if (!GetData(&c, false)) return Variant::Null();
    return Variant(c);
}

void TBCDField::SetVarValue(const Variant& Value) { SetAsCurrency(Value.AsCurrency()); }

void TBCDField::GetText(std::string& Text, bool DisplayText) const {
    TCurrency c;
    if (!GetData(&c, false)) {
        Text.clear();
        return;
    }
    const std::string& format = DisplayText || EditFormat.empty() ? DisplayFormat : EditFormat;
    // A format or the Currency flag converts the value to a double; without either, CurrToStr
    // prints the stored decimal value directly.
    if (!format.empty())
        Text = FormatFloat(format, c.ToDouble());
    else if (Currency)
        Text = FloatToStrF(c.ToDouble(), DisplayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, 17,
                           FormatSettings.CurrencyDecimals);
    else
        Text = CurrToStr(c);
}

// Booleans

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const std::string& Value) {
    FDisplayValues = Value;
    if (Value.empty()) {
        FTrueText = "True";
        FFalseText = "False";
    } else {
        // The first semicolon splits the texts: "Yes;No" gives "Yes" and "No". Without a semicolon
        // the whole value becomes the true text and the false text stays empty.
        auto semicolon = Value.find(';');
        FTrueText = Value.substr(0, semicolon);
        FFalseText = semicolon == std::string::npos ? std::string() : Value.substr(semicolon + 1);
    }
    // Texts already shown may be outdated now, so an open dataset is told to announce a change.
    if (DataSet() != nullptr && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange, 0);
}

bool TBooleanField::AsBoolean() const {
    std::uint16_t v;
    // Any nonzero 16-bit value counts as true. The order of the operands matters, because v holds
    // nothing until GetData has succeeded.
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
    std::uint16_t v = Value ? 1 : 0;
    SetData(&v);
}

std::int32_t TBooleanField::AsInteger() const { return AsBoolean() ? 1 : 0; }
void TBooleanField::SetAsInteger(std::int32_t Value) { SetAsBoolean(Value != 0); }

std::string TBooleanField::AsString() const {
    std::uint16_t v;
    if (!GetData(&v)) return std::string();
    // With an empty false text, false and null both read as an empty string; GetAsVariant still
    // tells them apart.
    return v != 0 ? FTrueText : FFalseText;
}

void TBooleanField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    // An abbreviation is enough: the text is cut to the length of the input before comparing, so
    // "y" matches "Yes" but "Yesterday" does not. False is tried first and wins when both fit:
    // with "Today;Tomorrow", "To" means false.
    if (!FFalseText.empty() && SameText(Value, FFalseText.substr(0, Value.size())))
        SetAsBoolean(false);
    else if (!FTrueText.empty() && SameText(Value, FTrueText.substr(0, Value.size())))
        SetAsBoolean(true);
    else
        DatabaseError(Format(dbconsts::SInvalidBoolValue, Value.c_str(), DisplayName().c_str()));
}

Variant TBooleanField::GetAsVariant() const {
    std::uint16_t v;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v != 0);
}

void TBooleanField::SetVarValue(const Variant& Value) { SetAsBoolean(Value.AsBoolean()); }

void TBooleanField::GetText(std::string& Text, bool) const { Text = AsString(); }

// Dates and times

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftDateTime); }

TDateTime TDateTimeField::AsDateTime() const {
    TDateTime v;
    return GetData(&v, false) ? v : 0;
}

// The second argument must agree with the one in the GetData calls of this class, as in TBCDField.
void TDateTimeField::SetAsDateTime(TDateTime Value) { SetData(&Value, false); }
double TDateTimeField::AsFloat() const { return AsDateTime(); }
void TDateTimeField::SetAsFloat(double Value) { SetAsDateTime(Value); }

std::string TDateTimeField::AsString() const {
    std::string text;
    // Asking for edit text leaves DisplayFormat out, so the result does not depend on how the
    // field is shown.
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const std::string& Value) {
    if (Value.empty()) {
        Clear();
        return;
    }
    // TDateField and TTimeField differ from their base only in the data type, which selects the
    // parser here and the format in GetText.
    switch (DataType()) {
        case ftDate: SetAsDateTime(StrToDate(Value)); break;
        case ftTime: SetAsDateTime(StrToTime(Value)); break;
        default: SetAsDateTime(StrToDateTime(Value)); break;
    }
}

Variant TDateTimeField::GetAsVariant() const {
    TDateTime v;
    if (!GetData(&v, false)) return Variant::Null();
    return Variant::FromDateTime(v);
}

void TDateTimeField::SetVarValue(const Variant& Value) { SetAsDateTime(Value.AsDateTime()); }

void TDateTimeField::GetText(std::string& Text, bool DisplayText) const {
    TDateTime v;
    if (!GetData(&v, false)) {
        Text.clear();
        return;
    }
    // For a type other than ftDate or ftTime without a usable DisplayFormat, the format stays
    // empty and is passed on that way.
    std::string format;
    if (DisplayText && !DisplayFormat.empty())
        format = DisplayFormat;
    else if (DataType() == ftDate)
        format = FormatSettings.ShortDateFormat;
    else if (DataType() == ftTime)
        format = FormatSettings.LongTimeFormat;
    Text = FormatDateTime(format, v);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftDate); }

TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { SetDataType(ftTime); }

// Raw bytes

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

void TBinaryField::CheckTypeSize(int Value) const {
    if (Value < 0 || Value > MaxStringSize) DatabaseError(dbconsts::SInvalidFieldSize);
}

std::string TBinaryField::AsString() const {
    std::string bytes(static_cast<size_t>(Size()), '\0');
    if (!GetData(bytes.data())) return std::string();
    // All Size() bytes are returned, zeros included, because zero is ordinary data here and ends
    // nothing.
    return bytes;
}

void TBinaryField::SetAsString(const std::string& Value) {
    std::vector<std::uint8_t> bytes(static_cast<size_t>(Size()), 0);
    // Shorter input is padded with zero bytes and longer input is cut: at size 16, 20 bytes keep
    // their first 16. Empty input therefore stores zeros, not null.
    std::memcpy(bytes.data(), Value.data(), std::min(Value.size(), bytes.size()));
    SetData(bytes.data());
}

Variant TBinaryField::GetAsVariant() const {
    std::vector<std::uint8_t> bytes(static_cast<size_t>(Size()), 0);
    if (!GetData(bytes.data())) return Variant::Null();
    return Variant(std::move(bytes));
}

void TBinaryField::SetVarValue(const Variant& Value) {
    std::vector<std::uint8_t> source = Value.AsBytes();
    std::vector<std::uint8_t> bytes(static_cast<size_t>(Size()), 0);
    std::memcpy(bytes.data(), source.data(), std::min(source.size(), bytes.size()));
    SetData(bytes.data());
}

// Shows the type name instead of the contents, for null values too.
void TBinaryField::GetText(std::string& Text, bool) const {
    Text = std::string("(") + FieldTypeName(DataType()) + ")";
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftVarBytes);
    SetSize(16);
}

// BLOBs

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBlob); }

void TBlobField::CheckTypeSize(int Value) const {
    if (Value < 0) DatabaseError(dbconsts::SInvalidFieldSize);
}

void TBlobField::SetFieldType(TFieldType Value) {
    // Types that are not BLOB types are ignored, so the field keeps the type from its constructor.
    if (IsBlobType(Value)) SetDataType(Value);
}

void TBlobField::SetBlobType(TFieldType Value) {
    CheckInactive();
    if (IsBlobType(Value)) SetDataType(Value);
}

void TBlobField::SetModified(bool Value) { FModified = Value; }

std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode Mode) const {
    if (DataSet() == nullptr) DatabaseError(Format(dbconsts::SDataSetMissing, DisplayName().c_str()));
    // The const_cast lets const readers use this method, as the dataset takes a modifiable field.
    // The caller owns the stream, and a missing one raises an error below, so callers need not
    // test for null.
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), Mode);
    if (!stream) DatabaseError(Format(dbconsts::SBlobNotSupported, DisplayName().c_str()));
    return stream;
}

bool TBlobField::IsNull() const {
    // After a modification the stream decides instead of the record, and an empty BLOB counts as
    // null.
    if (FModified) return OpenStream(bmRead)->Size() == 0;
    return TField::IsNull();
}

int TBlobField::BlobSize() const { return static_cast<int>(OpenStream(bmRead)->Size()); }

std::string TBlobField::AsString() const {
    std::unique_ptr<TStream> stream = OpenStream(bmRead);
    std::int64_t size = stream->Size();
    std::string text(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    // The text is cut to the number of bytes really read, in case the stream delivers fewer than
    // its size.
    text.resize(static_cast<size_t>(stream->Read(text.data(), size)));
    return text;
}

void TBlobField::SetAsString(const std::string& Value) {
    std::unique_ptr<TStream> stream = OpenStream(bmWrite);
    stream->WriteBuffer(Value.data(), static_cast<std::int64_t>(Value.size()));
}

// Opens a write stream and drops it unwritten, which relies on bmWrite starting from empty
// contents.
void TBlobField::Clear() { OpenStream(bmWrite); }

void TBlobField::LoadFromStream(TStream* Stream) {
    std::unique_ptr<TStream> stream = OpenStream(bmWrite);
    // This and SaveToStream rely on a count of 0 meaning the whole source, not zero bytes.
    stream->CopyFrom(Stream, 0);
}

void TBlobField::SaveToStream(TStream* Stream) const {
    std::unique_ptr<TStream> stream = OpenStream(bmRead);
    Stream->CopyFrom(stream.get(), 0);
}

void TBlobField::LoadFromFile(const std::string& FileName) {
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(&file);
}

void TBlobField::SaveToFile(const std::string& FileName) const {
    TFileStream file(FileName, fmCreate);
    SaveToStream(&file);
}

void TBlobField::Assign(TPersistent* Source) {
    if (auto* strings = dynamic_cast<TStrings*>(Source)) {
        SetAsString(strings->Text());
        return;
    }
    if (auto* blob = dynamic_cast<TBlobField*>(Source)) {
        // The source is read completely into memory before the write stream opens, so that even
        // assigning a field to itself does not empty it before it is read.
        TMemoryStream copy;
        blob->SaveToStream(&copy);
        LoadFromStream(&copy);
        return;
    }
    TField::Assign(Source);
}

Variant TBlobField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(AsString());
}

void TBlobField::SetVarValue(const Variant& Value) {
    // Byte arrays are copied byte by byte, which preserves embedded zeros; other variants are
    // stored as their text.
    if (Value.VarType() == TVarType::varByteArray || Value.VarType() == TVarType::varArray) {
        std::vector<std::uint8_t> bytes = Value.AsBytes();
        SetAsString(std::string(bytes.begin(), bytes.end()));
    } else {
        SetAsString(Value.AsString());
    }
}

void TBlobField::GetText(std::string& Text, bool) const {
    std::string name = FieldTypeName(DataType());
    // The case of the type name tells whether there is data: lower case for null, upper case
    // otherwise.
    Text = "(" + (IsNull() ? AnsiLowerCase(name) : AnsiUpperCase(name)) + ")";
}

TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftMemo); }

TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { SetDataType(ftGraphic); }

// Field classes by type

namespace {

// Constructors have no address, so each instantiation supplies a plain function that can be stored
// as a TFieldClass.
template <typename T>
TField* Make(TComponent* Owner) {
    return new T(Owner);
}

}  // namespace

// Types without a class, ftArray among them, give nullptr, which TFieldDef::CreateField turns into
// an error.
TFieldClass DefaultFieldClass(TFieldType Type) {
    switch (Type) {
        case ftString: return Make<TStringField>;
        case ftFixedChar: return Make<TFixedCharField>;
        case ftWideString: return Make<TWideStringField>;
        case ftGuid: return Make<TGuidField>;
        case ftSmallint: return Make<TSmallintField>;
        case ftInteger: return Make<TIntegerField>;
        case ftWord: return Make<TWordField>;
        case ftAutoInc: return Make<TAutoIncField>;
        case ftLargeint: return Make<TLargeintField>;
        case ftFloat: return Make<TFloatField>;
        case ftCurrency: return Make<TCurrencyField>;
        case ftBCD: return Make<TBCDField>;
        case ftBoolean: return Make<TBooleanField>;
        case ftDate: return Make<TDateField>;
        case ftTime: return Make<TTimeField>;
        case ftDateTime: return Make<TDateTimeField>;
        case ftBytes: return Make<TBytesField>;
        case ftVarBytes: return Make<TVarBytesField>;
        // Both memo types share a class whose constructor sets ftMemo; SetFieldType must follow to
        // make the field an ftFmtMemo. The types grouped under TBlobField depend on it in the same
        // way.
        case ftMemo:
        case ftFmtMemo: return Make<TMemoField>;
        case ftGraphic: return Make<TGraphicField>;
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob: return Make<TBlobField>;
        default: return nullptr;
    }
}

}  // namespace vesora
