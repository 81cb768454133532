// Parameters: values, engine value buffers, form data and SQL splitting.
#include "engine/components/query_params.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/components/component_globals.h"
#include "engine/core/data_engine.h"
#include "engine/core/numeric.h"
#include "engine/core/text_routines.h"
#include "platform/db/component.h"
#include "platform/db/db_consts.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/formatting.h"
#include "platform/os/streams.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr const char* SParamNotFound = "Parameter '%s' not found";
constexpr const char* SNoParamType = "No parameter type for parameter '%s'";
constexpr const char* SUnsupportedType = "Field '%s' is of an unsupported type";
constexpr const char* STrue = "True";
constexpr const char* SFalse = "False";
// GetData converts to BCD with this many decimals, and PackValues writes the same number into the
// descriptor's Scale and DataScale. Both places must keep using the one constant, or the
// descriptor would misstate the value.
constexpr uint8_t BcdParamDecimals = 4;

// Memos are left out on purpose of the name: callers that treat a memo as zero-terminated text
// test ftMemo as well. EngineFieldType and PackValues list their text types themselves and leave
// ftGuid out.
bool IsStringFamily(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

// The two range tests rest on the order of the enumerators, so a type added inside or after these
// ranges is refused too. ftUnknown is not covered; callers test it first with a message of its
// own.
bool IsUnsupported(TFieldType type) {
    return type == ftCursor || (type >= ftADT && type <= ftIDispatch) || type >= ftTimeStamp;
}

// Values in a record follow a one-byte flag and can lie at an odd address, so they are copied out
// rather than read through a typed pointer. T must be trivially copyable.
template <typename T>
T Load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Writes exactly sizeof(T) bytes at any alignment. Calls name T explicitly because it fixes the
// width in the record: a boolean goes through Store<uint16_t> and takes two bytes.
template <typename T>
void Store(uint8_t* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

// A zero-terminated text of at most size bytes.
std::string TextOf(const uint8_t* bytes, std::size_t size) {
    const auto* text = reinterpret_cast<const char*>(bytes);
    return std::string(text, strnlen(text, size));
}

// The bytes of a BLOB value (its variant holds them as a text).
std::string BytesText(const Variant& value) {
    // Zero bytes inside the array survive, since the string is built from the whole range and not
    // from a terminated text.
    if (value.VarType() == TVarType::varByteArray) {
        const std::vector<uint8_t> bytes = value.AsBytes();
        return std::string(bytes.begin(), bytes.end());
    }
    return value.AsString();
}

// SetValue uses this only while a parameter has no type yet. A currency becomes ftBCD, not
// ftCurrency; a variant without a case here, such as a byte array, leaves the type unknown.
TFieldType TypeOfVariant(const Variant& value) {
    switch (value.VarType()) {
        case TVarType::varSmallint: return ftSmallint;
        case TVarType::varInteger: return ftInteger;
        case TVarType::varWord: return ftWord;
        case TVarType::varInt64: return ftLargeint;
        case TVarType::varDouble: return ftFloat;
        case TVarType::varCurrency: return ftBCD;
        case TVarType::varDate: return ftDateTime;
        case TVarType::varString: return ftString;
        case TVarType::varBoolean: return ftBoolean;
        default: return ftUnknown;
    }
}

// The bytes an engine value of the type needs at least; 0 for sized types.
std::size_t FixedEngineSize(TFieldType type) {
    // GetDataSize returns this figure as the size of the value, and SetData demands at least as
    // many bytes before it reads. The widths must therefore match the Store and Load calls in
    // GetData and SetData, for example 4 for a date and 8 for a date with time.
    switch (type) {
        case ftSmallint:
        case ftWord:
        case ftBoolean: return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: return 4;
        case ftFloat:
        case ftCurrency:
        case ftDateTime:
        case ftLargeint: return 8;
        case ftBCD: return sizeof(vdblb::TBcd);
        default: return 0;
    }
}

// Callers go straight on after this call as if the check had passed, so it has to leave by an
// exception.
[[noreturn]] void RefuseBlock(const std::string& paramName) {
    GetDataEngine().RaiseError(VDB_INVALIDFLDTYPE, {.FieldName = paramName});
}

// Where a value handed over by reference lies: its length and its bytes.
using TBlobResolver = std::function<const uint8_t*(const uint8_t* slot, uint16_t slotSize, int32_t& length)>;

}  // namespace

// --- One parameter ---------------------------------------------------------------------------------

TVdbParam* TVdbParam::Ref() const {
    // Parameters of one name in a collection share the type, value and flags of the first of them.
    // With :id used twice, setting either one writes to the first, and both read it back. The
    // result is cached in Reference, which TVdbParams::Update resets; the cast is needed because
    // const getters return a writable target.
    auto* self = const_cast<TVdbParam*>(this);
    // Without a name or a collection there is nothing to share, so the parameter stands for itself
    // and the cache is left alone.
    if (Name_.empty() || Collection() == nullptr) return self;
    if (Reference != nullptr) return Reference;
    auto* params = static_cast<TVdbParams*>(Collection());
    TVdbParam* first = params->FindParam(Name_);
    Reference = first != nullptr ? first : self;
    return Reference;
}

bool TVdbParam::Designing() const {
    // The cast of a missing collection gives null, so a parameter outside a TVdbParams counts as
    // not being designed.
    auto* params = dynamic_cast<TVdbParams*>(Collection());
    return params != nullptr && params->OwnerComponent() != nullptr && params->OwnerComponent()->IsDesigning();
}

void TVdbParam::SetName(const std::string& Value) {
    if (Value == Name_) return;
    Name_ = Value;
    // A new name can make Ref resolve to another parameter, so the change is reported to the
    // collection, whose Update drops the cached references.
    Changed(true);
}

TFieldType TVdbParam::DataType() const { return Ref()->DataType_; }

void TVdbParam::SetDataType(TFieldType Value) {
    // At run time each call empties the value, even when the type stays the same. Type first and
    // value second is therefore the order every setter must keep. Bound_ is not touched.
    TVdbParam* target = Ref();
    const TFieldType previous = target->DataType_;
    target->DataType_ = Value;
    if (!Designing()) {
        target->Null_ = true;
        target->Value_ = Variant();
        return;
    }
    // Nothing needs converting when the type is unchanged or there is no value.
    if (previous == Value || target->IsNull()) return;
    // In the designer a value survives as the variant of the new type.
    try {
        // The reference points into the value being replaced. That works because each new variant
        // is built completely before it is assigned.
        const Variant& v = target->Value_;
        if (IsStringFamily(Value) || IsBlobType(Value))
            target->Value_ = Variant(v.AsString());
        else if (Value == ftSmallint || Value == ftWord)
            target->Value_ = Variant(v.AsSmallint());
        else if (Value == ftInteger || Value == ftAutoInc)
            target->Value_ = Variant(v.AsInteger());
        else if (Value == ftLargeint)
            target->Value_ = Variant(v.AsInt64());
        else if (Value == ftFloat)
            target->Value_ = Variant(v.AsDouble());
        else if (Value == ftCurrency || Value == ftBCD)
            target->Value_ = Variant(v.AsCurrency());
        else if (Value == ftDate || Value == ftTime || Value == ftDateTime)
            target->Value_ = Variant::FromDateTime(v.AsDateTime());
        else if (Value == ftBoolean)
            target->Value_ = Variant(v.AsBoolean());
        else
            target->Clear();
    } catch (const std::exception&) {
        // A value that cannot be read as the new type, such as a word turned into a number, leaves
        // the parameter null but with the new type.
        target->Clear();
    }
}

Variant TVdbParam::Value() const { return Ref()->Value_; }

void TVdbParam::SetValue(const Variant& Value) {
    // Bound_ follows IsEmpty and Null_ follows IsClear, so an empty variant also unbinds the
    // parameter. The variant is stored as given: a double put into an ftInteger parameter stays a
    // double until GetData or a getter converts it.
    TVdbParam* target = Ref();
    target->Bound_ = !Value.IsEmpty();
    target->Null_ = Value.IsClear();
    // Only an untyped parameter takes its type from the value; a declared type is kept.
    if (target->DataType_ == ftUnknown) target->DataType_ = TypeOfVariant(Value);
    target->Value_ = Value;
}

bool TVdbParam::Bound() const { return Ref()->Bound_; }
void TVdbParam::SetBound(bool Value) { Ref()->Bound_ = Value; }

bool TVdbParam::IsNull() const {
    // Either sign is enough: the flag, or a variant that holds nothing. ReadParamData relies on
    // the second when it replaces Value_ without setting Null_.
    const TVdbParam* target = Ref();
    return target->Null_ || target->Value_.IsClear();
}

void TVdbParam::Clear() {
    // The type and Bound_ stay as they are, so a cleared parameter can still be bound and sent as
    // a typed null.
    TVdbParam* target = Ref();
    target->Null_ = true;
    target->Value_ = Variant();
}

void TVdbParam::SetAsSmallInt(int16_t Value) {
    // The type has to be set first, because SetDataType empties the value at run time. This holds
    // for all the setters below.
    SetDataType(ftSmallint);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsInteger(int32_t Value) {
    SetDataType(ftInteger);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsWord(uint16_t Value) {
    SetDataType(ftWord);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsLargeInt(int64_t Value) {
    SetDataType(ftLargeint);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsBoolean(bool Value) {
    SetDataType(ftBoolean);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsFloat(double Value) {
    SetDataType(ftFloat);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsCurrency(TCurrency Value) {
    // Since the type is already set here, SetValue does not infer one; a currency variant alone
    // would have given ftBCD.
    SetDataType(ftCurrency);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsBCD(TCurrency Value) {
    SetDataType(ftBCD);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsDate(TDateTime Value) {
    SetDataType(ftDate);
    SetValue(Variant::FromDateTime(Value));
}
void TVdbParam::SetAsTime(TDateTime Value) {
    SetDataType(ftTime);
    SetValue(Variant::FromDateTime(Value));
}
void TVdbParam::SetAsDateTime(TDateTime Value) {
    SetDataType(ftDateTime);
    SetValue(Variant::FromDateTime(Value));
}
void TVdbParam::SetAsMemo(const std::string& Value) {
    SetDataType(ftMemo);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsBlob(const std::string& Value) {
    SetDataType(ftBlob);
    SetValue(Variant(Value));
}
void TVdbParam::SetAsString(const std::string& Value) {
    SetDataType(ftString);
    SetValue(Variant(Value));
}

// A null reads as zero, false or an empty text in these getters, so callers that must tell null
// from zero have to ask IsNull.
int32_t TVdbParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
int64_t TVdbParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
bool TVdbParam::AsBoolean() const { return IsNull() ? false : Value().AsBoolean(); }
double TVdbParam::AsFloat() const { return IsNull() ? 0.0 : Value().AsDouble(); }
TCurrency TVdbParam::AsCurrency() const { return IsNull() ? TCurrency{} : Value().AsCurrency(); }
TDateTime TVdbParam::AsDateTime() const { return IsNull() ? 0.0 : Value().AsDateTime(); }

std::string TVdbParam::AsString() const {
    if (IsNull()) return std::string();
    const Variant value = Value();
    // Booleans use the fixed words above instead of the variant's own text form.
    if (DataType() == ftBoolean) return value.AsBoolean() ? STrue : SFalse;
    if (IsBlobType(DataType())) return BytesText(value);
    return value.AsString();
}

bool TVdbParam::IsEqual(const TVdbParam& Other) const {
    // The variant types must agree before the values are compared, so an integer 1 and a double
    // 1.0 are unequal. Names are compared exactly here, case included, although FindParam ignores
    // case.
    const Variant a = Value(), b = Other.Value();
    const bool sameValue = a.VarType() == b.VarType() && (a.IsEmpty() || a == b);
    return sameValue && Name_ == Other.Name_ && DataType() == Other.DataType() && IsNull() == Other.IsNull() &&
           Bound() == Other.Bound();
}

void TVdbParam::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TVdbParam*>(Source)) {
        // Assigning a parameter to itself must stop here, because SetDataType would empty the
        // value before it is read.
        if (source == this) return;
        SetDataType(source->DataType());
        if (source->IsNull())
            Clear();
        else
            SetValue(source->Value());
        // SetValue has just derived Bound_ from the value, so the source's flag is copied after
        // it. The name comes last: until then Ref still resolves by the old name and all the
        // writes reach the same target.
        SetBound(source->Bound());
        SetName(source->Name());
        return;
    }
    if (auto* field = dynamic_cast<TField*>(Source)) {
        TFieldType type = field->DataType();
        // A fixed-length text field reports the same data type as others of its class, so the flag
        // on the field decides.
        if (auto* text = dynamic_cast<TStringField*>(field); text != nullptr && text->FixedChar) type = ftFixedChar;
        // A memo field declared longer than the limit is taken as a string. EngineFieldType then
        // looks at the actual length and sends only a really long text as a memo.
        if (type == ftMemo && field->Size() > static_cast<int>(MaxParamTextBytes)) type = ftString;
        SetDataType(type);
        if (field->IsNull())
            Clear();
        else
            SetValue(field->Value());
        // A field counts as a bound source even when it is null, whereas Clear leaves the flag
        // unchanged.
        SetBound(true);
        SetName(field->FieldName());
        return;
    }
    if (auto* strings = dynamic_cast<TStrings*>(Source)) {
        SetAsMemo(strings->Text());
        return;
    }
    TCollectionItem::Assign(Source);
}

void TVdbParam::AssignTo(TPersistent* Dest) {
    // A null parameter clears the field instead of assigning an empty variant to it.
    if (auto* field = dynamic_cast<TField*>(Dest)) {
        if (IsNull())
            field->Clear();
        else
            field->SetValue(Value());
        return;
    }
    TCollectionItem::AssignTo(Dest);
}

// --- Engine values ------------------------------------------------------------------------------------

vdben::TEngineFieldType TVdbParam::EngineFieldType() const {
    // The engine type can depend on the value: a text longer than MaxParamTextBytes goes as a memo
    // BLOB, one of exactly that length still as a string. DataType does not change, so the engine
    // type has to be asked again after each new value.
    const TFieldType type = DataType();
    if ((type == ftString || type == ftFixedChar || type == ftWideString) && !IsNull() &&
        Value().AsString().size() > MaxParamTextBytes)
        return {TYPE_BLOB, SUBTYPE_MEMO};
    return vdbtb::FieldTypeToEngineType(type);
}

// This can be true for an ftString parameter with a long text, so it is not the same test as
// IsBlobType on the data type.
bool TVdbParam::IsBlobHandled() const { return EngineFieldType().DataType == TYPE_BLOB; }

int32_t TVdbParam::GetDataSize() const {
    // Returns the number of bytes GetData will write, so both methods must treat each type alike.
    // PackValues reserves space by this figure.
    const TFieldType type = DataType();
    if (type == ftUnknown) DatabaseError(Format(dbconsts::SUnknownFieldType, Name_.c_str()));
    if (IsUnsupported(type)) DatabaseError(Format(SUnsupportedType, Name_.c_str()));
    if (const std::size_t fixed = FixedEngineSize(type)) return static_cast<int32_t>(fixed);
    const Variant value = Value();
    // Binary types that do not hold a byte array have size 0, and GetData writes nothing for them.
    if (type == ftBytes || type == ftVarBytes)
        return value.VarType() == TVarType::varByteArray ? static_cast<int32_t>(value.AsBytes().size()) : 0;
    // One byte is added for the closing zero: "abc" takes 4 bytes.
    if (IsStringFamily(type) || type == ftMemo) return static_cast<int32_t>(value.AsString().size() + 1);
    return static_cast<int32_t>(BytesText(value).size());  // the other BLOB types
}

void TVdbParam::GetData(uint8_t* Buffer) const {
    // Buffer must have room for GetDataSize bytes; nothing here can check it. The value is
    // converted to the declared type only now, whatever variant type SetValue stored.
    const TFieldType type = DataType();
    if (type == ftUnknown) DatabaseError(Format(dbconsts::SUnknownFieldType, Name_.c_str()));
    if (IsUnsupported(type)) DatabaseError(Format(SUnsupportedType, Name_.c_str()));
    const Variant value = Value();
    switch (type) {
        case ftSmallint: Store<int16_t>(Buffer, value.AsSmallint()); return;
        case ftWord: Store<uint16_t>(Buffer, value.AsWord()); return;
        case ftInteger:
        case ftAutoInc: Store<int32_t>(Buffer, value.AsInteger()); return;
        case ftBoolean: Store<uint16_t>(Buffer, value.AsBoolean() ? 1 : 0); return;
        case ftFloat:
        case ftCurrency: Store<double>(Buffer, value.AsDouble()); return;
        case ftBCD: {
            // The number is built in a local variable and copied out, because Buffer need not be
            // aligned for the structure. A value that does not fit raises an error instead of
            // being cut.
            vdblb::TBcd bcd{};
            if (!vdblb::CurrencyToBcd(BcdParamDecimals, bcd, value.AsCurrency().Value))
                DatabaseError(Format(dbconsts::SFieldValueError, Name_.c_str()));
            std::memcpy(Buffer, &bcd, sizeof bcd);
            return;
        }
        // A date keeps only the day number and a time only the milliseconds since midnight, each
        // as 32 bits. A date with time joins both into one count of milliseconds, stored as a
        // double.
        case ftDate: Store<int32_t>(Buffer, DateTimeToTimeStamp(value.AsDateTime()).Date); return;
        case ftTime: Store<int32_t>(Buffer, DateTimeToTimeStamp(value.AsDateTime()).Time); return;
        case ftDateTime: Store<double>(Buffer, TimeStampToMSecs(DateTimeToTimeStamp(value.AsDateTime()))); return;
        case ftLargeint: Store<int64_t>(Buffer, value.AsInt64()); return;
        case ftBytes:
        case ftVarBytes: {
            if (value.VarType() != TVarType::varByteArray) return;
            const std::vector<uint8_t> bytes = value.AsBytes();
            if (!bytes.empty()) std::memcpy(Buffer, bytes.data(), bytes.size());
            return;
        }
        default: break;
    }
    // Texts and BLOB values; strings and memos end with a zero byte.
    const std::string bytes = IsStringFamily(type) || type == ftMemo ? value.AsString() : BytesText(value);
    if (!bytes.empty()) std::memcpy(Buffer, bytes.data(), bytes.size());
    // This is the extra byte that GetDataSize counted; the other BLOB types get no terminator
    // because their length is kept separately.
    if (IsStringFamily(type) || type == ftMemo) Buffer[bytes.size()] = 0;
}

void TVdbParam::SetData(const uint8_t* Buffer, std::size_t Size) {
    // The declared type decides how the bytes are read, so SetDataType has to come before this
    // call. SetValue then also marks the parameter as bound.
    const TFieldType type = DataType();
    if (type == ftUnknown) DatabaseError(Format(dbconsts::SUnknownFieldType, Name_.c_str()));
    if (IsUnsupported(type)) DatabaseError(Format(SUnsupportedType, Name_.c_str()));
    // This check covers all the fixed-width reads below. Types of variable length have a minimum
    // of 0 and are limited by Size itself.
    if (Size < FixedEngineSize(type)) RefuseBlock(Name_);
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftGuid:
        case ftMemo: SetValue(Variant(TextOf(Buffer, Size))); return;
        case ftWord: SetValue(Variant(Load<uint16_t>(Buffer))); return;
        case ftSmallint: SetValue(Variant(Load<int16_t>(Buffer))); return;
        case ftInteger:
        case ftAutoInc: SetValue(Variant(Load<int32_t>(Buffer))); return;
        case ftLargeint: SetValue(Variant(Load<int64_t>(Buffer))); return;
        case ftTime:
            // DateDelta as the date cancels out in the conversion and leaves a pure time of day:
            // 43200000 milliseconds become 0.5, which is noon on day zero.
            SetValue(Variant::FromDateTime(TimeStampToDateTime({Load<int32_t>(Buffer), DateDelta})));
            return;
        case ftDate: SetValue(Variant::FromDateTime(TimeStampToDateTime({0, Load<int32_t>(Buffer)}))); return;
        case ftDateTime:
            SetValue(Variant::FromDateTime(TimeStampToDateTime(MSecsToTimeStamp(Load<double>(Buffer)))));
            return;
        case ftBCD: {
            vdblb::TBcd bcd;
            std::memcpy(&bcd, Buffer, sizeof bcd);
            int64_t currency = 0;
            // A number that cannot be turned into a currency is stored as 0, without an error.
            if (!vdblb::TryBcdToCurrency(bcd, currency)) currency = 0;
            SetValue(Variant(TCurrency::FromScaled(currency)));
            return;
        }
        case ftCurrency: {
            // An amount outside the currency range is kept as a double rather than refused, so the
            // variant type of an ftCurrency parameter can differ.
            TCurrency amount;
            if (TCurrency::TryFromDouble(Load<double>(Buffer), amount))
                SetValue(Variant(amount));
            else
                SetValue(Variant(Load<double>(Buffer)));
            return;
        }
        case ftFloat: SetValue(Variant(Load<double>(Buffer))); return;
        case ftBoolean: SetValue(Variant(Load<uint16_t>(Buffer) != 0)); return;
        case ftBytes:
        // Binary data takes all Size bytes, zero bytes included, unlike the texts above.
        case ftVarBytes: SetValue(Variant(std::vector<uint8_t>(Buffer, Buffer + Size))); return;
        default:
            // The other BLOB types: the bytes up to the first zero byte.
            SetValue(Variant(TextOf(Buffer, Size)));
            return;
    }
}

void TVdbParam::SetBlobData(const uint8_t* Buffer, std::size_t Size) {
    // The length is explicit, so zero bytes are kept, where SetData would stop at the first one.
    // The type becomes ftBlob whatever it was before. Buffer is not read when Size is 0 and may
    // then be null.
    SetAsBlob(Size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(Buffer), Size));
}

// --- The collection ----------------------------------------------------------------------------------------

TVdbParams::TVdbParams(TComponent* Owner) : TCollection(Owner), Owner_(Owner) {}

// Any change can add, remove or rename the first parameter of a name, so every cached reference is
// dropped and Ref looks it up again on the next access.
void TVdbParams::Update(TCollectionItem* Item) {
    for (int i = 0; i < Count(); ++i) Items(i)->Reference = nullptr;
    TCollection::Update(Item);
}

// Returns the first match in order, ignoring case, or null. Ref depends on this choice of the
// first one to decide which parameter holds the shared value.
TVdbParam* TVdbParams::FindParam(const std::string& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name_, Name)) return Items(i);
    return nullptr;
}

TVdbParam* TVdbParams::ParamByName(const std::string& Name) const {
    TVdbParam* param = FindParam(Name);
    // DatabaseError leaves by an exception, so callers can use the result without a null test.
    if (param == nullptr) DatabaseError(Format(SParamNotFound, Name.c_str()), Owner_);
    return param;
}

void TVdbParams::AssignValues(const TVdbParams& Other) {
    // Matching goes by name, not by position; parameters that Other lacks keep their values.
    // Assign also copies the name, so the spelling of Other is taken over.
    for (int i = 0; i < Other.Count(); ++i)
        if (TVdbParam* param = FindParam(Other.Items(i)->Name())) param->Assign(Other.Items(i));
}

bool TVdbParams::IsEqual(const TVdbParams& Other) const {
    if (Count() != Other.Count()) return false;
    // Compared position by position: the same parameters in another order are not equal.
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->IsEqual(*Other.Items(i))) return false;
    return true;
}

void TVdbParams::Assign(TPersistent* Source) { TCollection::Assign(Source); }

void TVdbParams::AssignTo(TPersistent* Dest) {
    if (auto* dest = dynamic_cast<TVdbParams*>(Dest)) {
        dest->Assign(this);
        return;
    }
    TCollection::AssignTo(Dest);
}

// --- Form data ------------------------------------------------------------------------------------------------

void TVdbParams::ReadParamData(TStream* Stream) {
    // The stream holds a 32-bit count, then for each parameter a 32-bit name length, the name, a
    // type byte, for known types a 32-bit size with the value bytes, and last a null byte and a
    // bound byte.
    auto refuse = []() { throw EReadError("Erreur de lecture du flux"); };
    auto left = [&]() { return Stream->Size() - Stream->Position(); };
    auto readInt = [&]() {
        int32_t value = 0;
        Stream->ReadBuffer(&value, sizeof value);
        return value;
    };
    auto readByte = [&]() {
        uint8_t value = 0;
        Stream->ReadBuffer(&value, 1);
        return value;
    };
    // Both ways out below call EndUpdate, so the update count stays balanced even when the stream
    // is damaged.
    BeginUpdate();
    try {
        Clear();
        const int32_t count = readInt();
        // Each parameter takes at least seven bytes.
        if (count < 0 || count > left() / 7) refuse();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t nameLength = readInt();
            // Checked before the string is allocated, so a damaged length cannot ask for more
            // memory than the stream has bytes. The value size below is checked the same way.
            if (nameLength < 0 || nameLength > left()) refuse();
            std::string name(static_cast<std::size_t>(nameLength), '\0');
            Stream->ReadBuffer(name.data(), nameLength);
            const uint8_t type = readByte();
            // The byte must name an existing type before it is cast to the enumeration.
            if (type >= FieldTypeCount) refuse();
            TVdbParam* param = Add();
            // Name and type go straight into this item's fields; the setters would pass through
            // Ref and could reach an earlier parameter of the same name. Both must be set before
            // SetData, which resolves by name and reads by type.
            param->Name_ = name;
            param->DataType_ = static_cast<TFieldType>(type);
            if (param->DataType_ != ftUnknown) {
                const int32_t size = readInt();
                if (size < 0 || size > left()) refuse();
                std::vector<uint8_t> value(static_cast<std::size_t>(size));
                Stream->ReadBuffer(value.data(), size);
                // BLOBs take the route that keeps zero bytes; SetData would cut them at the first
                // one.
                if (IsBlobType(param->DataType_))
                    param->SetBlobData(value.data(), value.size());
                else
                    param->SetData(value.data(), value.size());
            }
            // The null byte comes after the value, so a null parameter of a known type still has a
            // size and bytes in the stream, which are read and then replaced.
            if (readByte() != 0) param->Value_ = Variant::Null();
            // Read last because SetData and SetBlobData have already changed the flag through
            // SetValue.
            param->Bound_ = readByte() != 0;
        }
    } catch (...) {
        // A failed read leaves an empty collection rather than half of the parameters, and the
        // error goes on to the caller.
        Clear();
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// --- SQL splitting ------------------------------------------------------------------------------------------------

std::string TVdbParams::ParseSQL(const std::string& SQL, int32_t& Position, int32_t& Line, int32_t& Column,
                                 int32_t& StartLine, int32_t& StartColumn, bool DoCreate) {
    // Takes one statement from the script, starting at the 1-based Position, and moves Position,
    // Line and Column to where the next begins. "SELECT :a; SELECT 2" from 1 gives "SELECT ? " and
    // Position 12. Without DoCreate the markers are still replaced, but the collection stays as it
    // is.
    if (DoCreate) Clear();
    StartLine = Line;
    StartColumn = Column;
    // The statement object reads a text up to its first zero byte, so the
    // script ends there too: nothing after it becomes another statement.
    const std::size_t length = std::min(SQL.size(), SQL.find('\0'));
    std::size_t pos = Position > 0 ? static_cast<std::size_t>(Position - 1) : 0;
    std::size_t lineStart = pos;
    std::string statement;

    // Looking past the end gives a zero, which cannot occur before length, so the lookahead tests
    // below need no bounds check of their own.
    auto at = [&](std::size_t i) { return i < length ? SQL[i] : '\0'; };
    // Copies one character; a line break (CR, LF or CR LF) moves the line on.
    auto copy = [&]() {
        const char c = SQL[pos];
        statement += c;
        ++pos;
        if (c == '\r' || c == '\n') {
            // CR LF is taken in one step, so it counts as one line and not two.
            if (c == '\r' && at(pos) == '\n') {
                statement += '\n';
                ++pos;
            }
            ++Line;
            lineStart = pos;
        }
    };
    auto copyComment = [&]() {
        // Returns true after copying a whole comment, or false with nothing consumed. Colons,
        // quotes and semicolons inside a comment thus stay plain text. A line comment stops before
        // its line break, which the caller's loop then copies and counts.
        if (at(pos) == '-' && at(pos + 1) == '-') {
            while (pos < length && SQL[pos] != '\r' && SQL[pos] != '\n') copy();
            return true;
        }
        if (at(pos) == '/' && at(pos + 1) == '*') {
            copy();
            copy();
            while (pos < length && !(SQL[pos] == '*' && at(pos + 1) == '/')) copy();
            // A block comment that is not closed runs to the end of the script, and there is no
            // end mark to copy.
            if (pos < length) {
                copy();
                copy();
            }
            return true;
        }
        return false;
    };
    // The cast matters: where char is signed, the bytes of a non-ASCII UTF-8 character would be
    // negative and pass for blanks.
    auto isBlank = [&](std::size_t i) { return static_cast<unsigned char>(SQL[i]) <= ' '; };

    // Each round consumes at least one character. Comments, quoted texts and bracketed names are
    // copied whole before a colon or semicolon is looked for, so those inside them have no effect.
    // The comment branch is empty because its condition does the copying.
    while (pos < length) {
        const char c = SQL[pos];
        if (isBlank(pos)) {
            copy();
        } else if (copyComment()) {
        } else if (c == '\'' || c == '"') {
            copy();
            while (pos < length) {
                if (SQL[pos] == c) {
                    // A single quote mark of the opening kind ends the text. In 'it''s' the first
                    // of the two inner marks is copied below and the second by the common copy, so
                    // the text goes on.
                    if (at(pos + 1) != c) break;
                    copy();  // a doubled quote stands for itself
                }
                copy();
            }
            if (pos < length) copy();
        } else if (c == '[') {
            while (pos < length && SQL[pos] != ']') copy();
            if (pos < length) copy();
        } else if (c == ':') {
            // The colon is dropped. A name can be quoted, bracketed or a plain run of identifier
            // characters, and its delimiters do not become part of it.
            ++pos;
            std::string name;
            if (at(pos) == '"') {
                ++pos;
                while (pos < length) {
                    if (SQL[pos] == '"') {
                        if (at(pos + 1) != '"') break;
                        // Skips the first of two quote marks so that one reaches the name: :"a""b"
                        // names the parameter a"b.
                        ++pos;
                    }
                    name += SQL[pos++];
                }
                if (pos < length) ++pos;
            } else if (at(pos) == '[') {
                ++pos;
                while (pos < length && SQL[pos] != ']') name += SQL[pos++];
                if (pos < length) ++pos;
            } else {
                while (pos < length && vdblb::IsIdentChar(SQL[pos])) name += SQL[pos++];
            }
            // Markers are positional, so a name used twice is added twice, in the order of the
            // text. For "x = :v OR y = :v" that gives two parameters, and Ref lets one assignment
            // serve both.
            statement += '?';
            if (DoCreate && !name.empty()) Add()->SetName(name);
        } else if (c == ';') {
            // The semicolon is left out of the statement, but blanks and comments after it are
            // still copied here. The next call thus starts at real text, and a script ending in
            // blanks does not yield another statement.
            ++pos;
            for (;;) {
                if (pos < length && isBlank(pos))
                    copy();
                else if (!copyComment())
                    break;
            }
            break;
        } else {
            copy();
        }
    }
    // Counted in characters, not bytes, so an accented letter of two bytes moves the column by
    // one.
    Column = static_cast<int32_t>(Utf8Length(std::string_view(SQL).substr(lineStart, pos - lineStart)) + 1);
    // At the end, or at a zero byte, the position jumps behind the whole text: for a script of 10
    // bytes it becomes 11, which tells the caller that nothing is left.
    if (pos >= length) pos = SQL.size();
    Position = static_cast<int32_t>(pos + 1);
    return statement;
}

// --- Engine value blocks --------------------------------------------------------------------------------------------

namespace {

// Replaces the parameters by Count values of a record, each described by a descriptor.
void LoadValues(TVdbParams& params, int32_t count, const std::function<TFieldDesc(int32_t)>& descriptor,
                const uint8_t* record, std::size_t recordSize, const TBlobResolver& resolveBlob) {
    // Each value lies at its descriptor's Offset as one flag byte followed by DataSize bytes. Both
    // load routes share this code and differ only in how they fetch a descriptor and where
    // resolveBlob finds the bytes of a BLOB.
    params.BeginUpdate();
    try {
        params.Clear();
        for (int32_t i = 0; i < count; ++i) {
            const TFieldDesc desc = descriptor(i);
            const std::string name = desc.GetName();
            const std::size_t offset = desc.Offset;
            const std::size_t size = desc.DataSize;
            // The flag byte and the value must both fit. The offset is tested first so that the
            // subtraction cannot wrap: in a record of 10 bytes with offset 5, at most 4 value
            // bytes are allowed.
            if (offset >= recordSize || size > recordSize - offset - 1) RefuseBlock(name);
            TVdbParam* param = params.Add();
            // The name has to come first, since the type and value setters resolve their target
            // through it.
            param->SetName(name);
            param->SetDataType(vdbtb::EngineTypeToFieldType(desc.DataType, desc.SubType));
            // A zero flag means null; the value bytes are not looked at, and the parameter keeps
            // its type.
            if (record[offset] == 0) {
                param->Clear();
                continue;
            }
            const uint8_t* value = record + offset + 1;
            if (IsBlobType(param->DataType())) {
                int32_t length = 0;
                const uint8_t* bytes = resolveBlob(value, static_cast<uint16_t>(size), length);
                // A resolver reports a bad slot by null with a positive length. Null with length 0
                // is an empty BLOB and is accepted.
                if (bytes == nullptr && length > 0) RefuseBlock(name);
                param->SetBlobData(bytes, static_cast<std::size_t>(length));
            } else {
                // SetData compares the size with the type, so a descriptor too short for its type
                // is refused there.
                param->SetData(value, size);
            }
        }
    } catch (...) {
        // As in ReadParamData, an error leaves no parameters behind, and the update is closed
        // before the error goes on.
        params.Clear();
        params.EndUpdate();
        throw;
    }
    params.EndUpdate();
}

// Packs the parameters; writeBlob fills a slot of slotSize bytes for the bytes of a memo.
void PackValues(const TVdbParams& params, uint16_t slotSize, std::vector<TFieldDesc>& descriptors,
                std::vector<uint8_t>& buffer,
                const std::function<void(uint8_t* slot, const std::string& bytes)>& writeBlob) {
    // The first pass checks and measures everything, the second writes. The buffer thus gets its
    // final size once, and the output vectors stay untouched if a parameter is refused.
    const int count = params.Count();
    std::vector<uint16_t> sizes(static_cast<std::size_t>(count));
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) {
        const TVdbParam& param = *params.Items(i);
        if (param.EngineFieldType().DataType == TYPE_UNKNOWN)
            DatabaseError(Format(SNoParamType, param.Name().c_str()), params.OwnerComponent());
        // A BLOB takes only a small slot in the record; writeBlob puts its bytes elsewhere and
        // notes in the slot where they are.
        const int32_t size = param.IsBlobHandled() ? slotSize : param.GetDataSize();
        // Tested before the size is narrowed to 16 bits, which would cut a larger one.
        if (size > MaxRecordSize) DatabaseError(Format(dbconsts::SFieldValueError, param.Name().c_str()));
        sizes[static_cast<std::size_t>(i)] = static_cast<uint16_t>(size);
        // The extra byte is the flag in front of each value. An integer and the text "abc" take 5
        // bytes each, so the total is 10 and the offsets are 0 and 5.
        total += static_cast<std::size_t>(size) + 1;
    }
    if (total > MaxRecordSize) GetDataEngine().RaiseError(VDB_RECTOOBIG, {});
    // Filling with zeros makes each value null until its flag is set, so null parameters need no
    // further work below.
    buffer.assign(total, 0);
    descriptors.assign(static_cast<std::size_t>(count), EmptyFieldDesc());
    std::size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        const TVdbParam& param = *params.Items(i);
        const vdben::TEngineFieldType type = param.EngineFieldType();
        const uint16_t size = sizes[static_cast<std::size_t>(i)];
        TFieldDesc& desc = descriptors[static_cast<std::size_t>(i)];
        // Field numbers start at 1, while the index starts at 0.
        desc.FieldNo = static_cast<uint16_t>(i + 1);
        desc.SetName(param.Name());
        desc.DataType = type.DataType;
        desc.SubType = type.SubType;
        desc.Size = size;
        desc.DataSize = size;
        if (type.DataType == TYPE_BCD) desc.Scale = desc.DataScale = BcdParamDecimals;
        desc.Offset = static_cast<uint16_t>(offset);
        uint8_t* slot = buffer.data() + offset;
        if (!param.IsNull()) {
            if (param.IsBlobHandled()) {
                const std::string bytes =
                    param.DataType() == ftString || param.DataType() == ftFixedChar || param.DataType() == ftWideString
                        ? param.Value().AsString()
                        : BytesText(param.Value());
                writeBlob(slot + 1, bytes);
                slot[0] = 1;
            } else {
                param.GetData(slot + 1);
                bool present = true;
                // An empty text is sent as null, and for types other than fixed-length text so is
                // one made of trailing blanks alone. Two blanks are null in an ftString parameter
                // but present in an ftFixedChar one.
                if (type.DataType == TYPE_STRING) {
                    std::string text = param.Value().AsString();
                    if (type.SubType != SUBTYPE_FIXED) text = TrimRight(text);
                    present = !text.empty();
                }
                slot[0] = present ? 1 : 0;
            }
        }
        offset += static_cast<std::size_t>(size) + 1;
    }
}

}  // namespace

void TVdbParams::LoadFromEngine(int32_t Count, const uint8_t* const* Descriptors, const uint8_t* Record,
                                std::size_t RecordSize) {
    // Descriptors holds one pointer for each parameter; the descriptors need not be adjacent or
    // aligned, so each is copied before use.
    if (Count < 0 || Count > MaxEngineParams) RefuseBlock(std::string());
    auto descriptor = [&](int32_t i) {
        if (Descriptors[i] == nullptr) RefuseBlock(std::string());
        TFieldDesc desc;
        std::memcpy(&desc, Descriptors[i], sizeof desc);
        return desc;
    };
    LoadValues(*this, Count, descriptor, Record, RecordSize,
               [](const uint8_t* slot, uint16_t size, int32_t& length) -> const uint8_t* {
                   length = 1;  // refused unless the slot is sound
                   if (size < BlobPointerSlotSize) return nullptr;
                   // The slot holds a 32-bit length and, 4 bytes on, a pointer to the bytes. They
                   // are copied into the parameter during the call, so the memory has to stay
                   // valid only until it returns.
                   const int32_t bytes = Load<int32_t>(slot);
                   if (bytes < 0) return nullptr;
                   length = bytes;
                   return Load<const uint8_t*>(slot + 4);
               });
}

void TVdbParams::LoadFromEngine(const TEngineParamBlock& Block) {
    std::vector<const uint8_t*> descriptors;
    for (const TFieldDesc& desc : Block.Descriptors) descriptors.push_back(reinterpret_cast<const uint8_t*>(&desc));
    // The cast turns a negative count into a huge one, so this test refuses it together with a
    // count beyond the descriptors.
    if (static_cast<std::size_t>(Block.Count) > descriptors.size()) RefuseBlock(std::string());
    LoadFromEngine(Block.Count, descriptors.data(), Block.Buffer.data(), Block.Buffer.size());
}

TEngineParamBlock TVdbParams::PackForEngine() const {
    TEngineParamBlock block;
    // The slots of the record point into BlobBuffers, so those buffers must stay alive and
    // unchanged for as long as the record is in use.
    PackValues(*this, BlobPointerSlotSize, block.Descriptors, block.Buffer,
               [&](uint8_t* slot, const std::string& bytes) {
                   block.BlobBuffers.emplace_back(bytes.begin(), bytes.end());
                   const uint8_t* data = block.BlobBuffers.back().data();
                   Store<int32_t>(slot, static_cast<int32_t>(bytes.size()));
                   Store<const uint8_t*>(slot + 4, data);
               });
    block.Count = Count();
    return block;
}

void TVdbParams::LoadFromServerData(const TServerProcedureData& Data) {
    // The descriptors arrive as one run of bytes, so the length must be a whole number of
    // descriptors; the count follows from it.
    if (Data.Descriptors.size() % FieldDescSize != 0) RefuseBlock(std::string());
    const auto count = static_cast<int32_t>(Data.Descriptors.size() / FieldDescSize);
    if (count > MaxEngineParams) RefuseBlock(std::string());
    auto descriptor = [&](int32_t i) {
        TFieldDesc desc;
        std::memcpy(&desc, Data.Descriptors.data() + static_cast<std::size_t>(i) * FieldDescSize, sizeof desc);
        return desc;
    };
    LoadValues(*this, count, descriptor, Data.Values.data(), Data.Values.size(),
               [&](const uint8_t* slot, uint16_t size, int32_t& length) -> const uint8_t* {
                   // The preset length with a null result makes LoadValues refuse the slot.
                   length = 1;
                   if (size < BlobOffsetSlotSize) return nullptr;
                   const int32_t bytes = Load<int32_t>(slot);
                   const int32_t offset = Load<int32_t>(slot + 4);
                   // Here the slot carries an offset into BlobData instead of a pointer. The
                   // offset is tested first so that the subtraction cannot wrap: with 100 bytes
                   // and offset 90, a length of 10 passes and 11 is refused.
                   if (bytes < 0 || offset < 0 || static_cast<std::size_t>(offset) > Data.BlobData.size() ||
                       static_cast<std::size_t>(bytes) > Data.BlobData.size() - static_cast<std::size_t>(offset))
                       return nullptr;
                   length = bytes;
                   return Data.BlobData.data() + offset;
               });
}

void TVdbParams::PackForServer(TServerProcedureData& Data) const {
    // Starting from an empty structure matters because the BLOB bytes are appended and their
    // offsets are taken from the current size.
    Data = TServerProcedureData{};
    std::vector<TFieldDesc> descriptors;
    PackValues(*this, BlobOffsetSlotSize, descriptors, Data.Values, [&](uint8_t* slot, const std::string& bytes) {
        Store<int32_t>(slot, static_cast<int32_t>(bytes.size()));
        // The offset is the size before the bytes are appended, so the order of these two steps
        // matters. BLOBs of 5 and 3 bytes get the offsets 0 and 5.
        Store<int32_t>(slot + 4, static_cast<int32_t>(Data.BlobData.size()));
        Data.BlobData.insert(Data.BlobData.end(), bytes.begin(), bytes.end());
    });
    Data.Descriptors.resize(descriptors.size() * FieldDescSize);
    // The descriptors are copied as raw memory, which requires that FieldDescSize equals the size
    // of TFieldDesc. Without parameters there is nothing to copy, and the data pointers may be
    // null.
    if (!descriptors.empty()) std::memcpy(Data.Descriptors.data(), descriptors.data(), Data.Descriptors.size());
}

}  // namespace vesora
