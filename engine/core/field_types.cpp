// Field types, sizes, key encodings and the small byte routines around keys.
// Values in record bytes are little-endian, as the host's; they are read with
// memcpy since record fields have no alignment.
#include "engine/core/field_types.h"

#include <bit>
#include <cstring>

#include "engine/core/numeric.h"
#include "engine/core/text_routines.h"
#include "platform/os/text_case.h"

namespace vesora {

namespace {

// Always copies sizeof(T) bytes, whatever DataSize the caller was given, so the source must hold
// at least that many.
template <typename T>
T Load(const void* source) {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

// The bytes of an unsigned value, most significant first.
template <typename T>
void StoreBigEndian(T value, uint8_t* dest) {
    // Shifting the value instead of copying its memory makes the result independent of the host's
    // byte order: 0x80000005 as a uint32_t is written 80 00 00 05, the first byte by a shift of 24
    // and the last by a shift of 0.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        dest[i] = static_cast<uint8_t>(value >> (8 * (sizeof(T) - 1 - i)));
}

// Cap for both counting routines below; it keeps their results within the uint8_t they return.
constexpr uint8_t MaxCountedBytes = 254;

// Compares instead of subtracting, since a difference of two int64_t values can overflow.
int Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

namespace vdben {

uint16_t FieldDataSize(uint8_t DataType, uint8_t SubType, uint16_t Size) {
    switch (DataType) {
        // A plain string of the largest declared size, 512, and a wide one of 256 both come to 513
        // bytes, which is MaxValueBufferSize.
        case TYPE_STRING: return static_cast<uint16_t>(SubType == SUBTYPE_WIDE ? 2 * Size + 1 : Size + 1);
        case TYPE_DATE:
        case TYPE_INTEGER:
        case TYPE_TIME: return 4;
        case TYPE_BLOB:
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP:
        case TYPE_LARGEINT: return 8;
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_WORD: return 2;
        case TYPE_BCD: return BcdFieldSize;
        default: return Size;
    }
}

uint16_t GetValueBufferSize(uint8_t DataType, uint8_t SubType) {
    switch (DataType) {
        case TYPE_STRING:
            if (SubType == SUBTYPE_WIDE) return 256;
            if (SubType == SUBTYPE_GUID) return GuidTextLength + 1;
            return MaxValueBufferSize;
        case TYPE_BLOB:
        case TYPE_BYTES:
        case TYPE_VARBYTES: return MaxValueBufferSize;
        case TYPE_BCD: return BcdFieldSize;
        default: {
            // The size of each of these types is fixed, so FieldDataSize can be given a declared
            // size of 0.
            const bool known = DataType == TYPE_DATE || DataType == TYPE_BOOLEAN || DataType == TYPE_SMALLINT ||
                               DataType == TYPE_INTEGER || DataType == TYPE_FLOAT || DataType == TYPE_TIME ||
                               DataType == TYPE_TIMESTAMP || DataType == TYPE_WORD || DataType == TYPE_LARGEINT;
            return known ? FieldDataSize(DataType, SubType, 0) : 0;
        }
    }
}

// Must agree with the number of bytes EncodeFieldKey writes. Packed decimals are the one type
// whose key width differs from its record width: 34 bytes in the record, 8 in the key.
uint16_t FieldKeySize(uint8_t DataType, uint16_t DataSize) { return DataType == TYPE_BCD ? BcdKeySize : DataSize; }

void EncodeFieldKey(uint8_t DataType, uint16_t DataSize, void* Value, uint8_t* KeyField, uint32_t LocaleId,
                    bool CaseInsensitive) {
    // KeyField needs room for 1 + FieldKeySize bytes; the indicator byte is stepped over and left
    // as it is.
    uint8_t* dest = KeyField + 1;
    switch (DataType) {
        case TYPE_STRING: {
            char* text = static_cast<char*>(Value);
            // Upper-casing comes before the length is taken, so the length belongs to the text
            // that is actually copied.
            if (CaseInsensitive) vdblb::UpperCaseByLocale(LocaleId, text, DataSize);
            // The search for the terminator stops at DataSize, so a text that fills its field
            // completely is copied whole and gets no terminator.
            const std::size_t length = strnlen(text, DataSize);
            std::memcpy(dest, text, length);
            // Only one zero is written, and the bytes behind it keep what the key buffer held
            // before: "abc" in an 11-byte field sets 4 bytes and leaves 7 untouched.
            if (length < DataSize) dest[length] = 0;
            break;
        }
        case TYPE_DATE:
        case TYPE_INTEGER:
        case TYPE_TIME: vdblb::EncodeIntegerKey(Load<int32_t>(Value), dest); break;
        // Booleans share the unsigned word encoding, so they order by their stored 16-bit value,
        // with 0 first.
        case TYPE_BOOLEAN:
        case TYPE_WORD: vdblb::EncodeWordKey(Load<uint16_t>(Value), dest); break;
        case TYPE_SMALLINT: vdblb::EncodeSmallIntKey(Load<int16_t>(Value), dest); break;
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP: vdblb::EncodeFloatKey(Load<double>(Value), dest); break;
        // Decimals that convert to the same currency value get identical keys.
        case TYPE_BCD: vdblb::EncodeCurrencyKey(vdblb::BcdToCurrency(Load<vdblb::TBcd>(Value)), dest); break;
        case TYPE_LARGEINT: vdblb::EncodeLargeIntKey(Load<int64_t>(Value), dest); break;
        default: std::memcpy(dest, Value, DataSize); break;
    }
}

// --- Comparators ----------------------------------------------------------------------------

int CompareFileEntryName(std::string_view EntryName, std::string_view Name) {
    return vdblb::CompareNoCase(Trim(EntryName), Trim(Name));
}

int CompareTableEntryName(std::string_view EntryName, std::string_view Name) {
    return vdblb::CompareNoCase(Trim(EntryName), Trim(Name));
}

int CompareLockRangeStart(int64_t EntryStart, int64_t Start) { return Sign(EntryStart, Start); }

int CompareBlockNumber(int32_t EntryBlock, int32_t Block) { return Sign(EntryBlock, Block); }

int CompareIntegers(int32_t First, int32_t Second) { return Sign(First, Second); }

int CompareTableLockSlots(int64_t FirstSlot, int64_t SecondSlot) {
    // The presence of a slot is settled before the numbers are compared, so the order of entries
    // without a slot does not depend on the numeric value of NoLockSlot.
    const bool firstHas = FirstSlot != NoLockSlot, secondHas = SecondSlot != NoLockSlot;
    if (!firstHas || !secondHas) return firstHas ? 1 : (secondHas ? -1 : 0);
    return Sign(FirstSlot, SecondSlot);
}

// --- Field kinds ------------------------------------------------------------------------------

TEngineFieldType FieldTypeToEngineType(TFieldType FieldType) {
    // Several kinds share one engine type, so a round trip through EngineTypeToFieldType can
    // return a simpler kind: ftFmtMemo comes back as ftMemo, ftOraBlob as ftBlob. Kinds without a
    // case, such as ftVariant, give TYPE_UNKNOWN.
    switch (FieldType) {
        case ftString: return {TYPE_STRING, SUBTYPE_NONE};
        case ftSmallint: return {TYPE_SMALLINT, SUBTYPE_NONE};
        case ftInteger: return {TYPE_INTEGER, SUBTYPE_NONE};
        case ftWord: return {TYPE_WORD, SUBTYPE_NONE};
        case ftBoolean: return {TYPE_BOOLEAN, SUBTYPE_NONE};
        case ftFloat: return {TYPE_FLOAT, SUBTYPE_NONE};
        case ftCurrency: return {TYPE_FLOAT, SUBTYPE_MONEY};
        case ftBCD: return {TYPE_BCD, SUBTYPE_NONE};
        case ftDate: return {TYPE_DATE, SUBTYPE_NONE};
        case ftTime: return {TYPE_TIME, SUBTYPE_NONE};
        case ftDateTime: return {TYPE_TIMESTAMP, SUBTYPE_NONE};
        case ftBytes: return {TYPE_BYTES, SUBTYPE_NONE};
        case ftVarBytes: return {TYPE_VARBYTES, SUBTYPE_NONE};
        case ftAutoInc: return {TYPE_INTEGER, SUBTYPE_AUTOINC};
        case ftBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob: return {TYPE_BLOB, SUBTYPE_NONE};
        case ftMemo:
        case ftFmtMemo: return {TYPE_BLOB, SUBTYPE_MEMO};
        case ftGraphic: return {TYPE_BLOB, SUBTYPE_GRAPHIC};
        case ftCursor: return {17, SUBTYPE_NONE};
        case ftFixedChar: return {TYPE_STRING, SUBTYPE_FIXED};
        case ftWideString: return {TYPE_STRING, SUBTYPE_WIDE};
        case ftLargeint: return {TYPE_LARGEINT, SUBTYPE_NONE};
        case ftADT: return {20, SUBTYPE_NONE};
        case ftArray: return {21, SUBTYPE_NONE};
        case ftReference: return {22, SUBTYPE_NONE};
        case ftDataSet: return {23, SUBTYPE_NONE};
        case ftGuid: return {TYPE_STRING, SUBTYPE_GUID};
        default: return {};
    }
}

TFieldType EngineTypeToFieldType(uint8_t DataType, uint8_t SubType) {
    switch (DataType) {
        case TYPE_STRING:
        case TYPE_BYTES:
        case TYPE_VARBYTES:
            // The subtype is tested before the type, so it decides the kind for all three types;
            // the type counts only when none of these subtypes matches.
            if (SubType == SUBTYPE_FIXED) return ftFixedChar;
            if (SubType == SUBTYPE_WIDE) return ftWideString;
            if (SubType == SUBTYPE_GUID) return ftGuid;
            return DataType == TYPE_STRING ? ftString : (DataType == TYPE_BYTES ? ftBytes : ftVarBytes);
        case TYPE_DATE: return ftDate;
        case TYPE_BLOB:
            // Subtypes 24 and 33 are accepted here only: FieldTypeToEngineType gives a memo
            // SUBTYPE_MEMO.
            if (SubType == SUBTYPE_MEMO || SubType == 24 || SubType == 33) return ftMemo;
            if (SubType == SUBTYPE_GRAPHIC) return ftGraphic;
            return ftBlob;
        case TYPE_BOOLEAN: return ftBoolean;
        case TYPE_SMALLINT: return ftSmallint;
        case TYPE_INTEGER: return SubType == SUBTYPE_AUTOINC ? ftAutoInc : ftInteger;
        case TYPE_FLOAT: return SubType == SUBTYPE_MONEY ? ftCurrency : ftFloat;
        case TYPE_BCD: return ftBCD;
        case TYPE_TIME: return ftTime;
        case TYPE_TIMESTAMP: return ftDateTime;
        case TYPE_WORD: return ftWord;
        // Also a one-way case: ftInteger maps back to TYPE_INTEGER, not to 13. The same holds for
        // 19 and TYPE_LARGEINT below.
        case 13: return ftInteger;
        case TYPE_LARGEINT:
        case 19: return ftLargeint;
        case 20: return ftADT;
        case 21: return ftArray;
        case 22: return ftReference;
        case 23: return ftDataSet;
        default: return ftUnknown;
    }
}

uint16_t EngineTypeToFieldSize(uint8_t DataType, uint16_t Size, uint8_t Scale) {
    // This is the declared size, not the record size: a string declared as 20 shows 20, though it
    // takes 21 bytes in the record.
    if (DataType == TYPE_STRING || DataType == TYPE_BYTES || DataType == TYPE_VARBYTES) return Size;
    if (DataType == TYPE_BCD) return Scale;
    return 0;
}

}  // namespace vdben

namespace vdblb {

void EncodeIntegerKey(int32_t Value, uint8_t* Dest) {
    // Inverting the sign bit moves negatives below positives in unsigned order: -1 becomes 7F FF
    // FF FF, 0 becomes 80 00 00 00 and 1 becomes 80 00 00 01.
    StoreBigEndian(static_cast<uint32_t>(Value) ^ 0x80000000u, Dest);
}

void EncodeSmallIntKey(int16_t Value, uint8_t* Dest) {
    // The XOR is done in a wider integer type; the outer cast brings it back to 16 bits so that
    // StoreBigEndian writes two bytes instead of four.
    StoreBigEndian(static_cast<uint16_t>(static_cast<uint16_t>(Value) ^ 0x8000u), Dest);
}

void EncodeWordKey(uint16_t Value, uint8_t* Dest) { StoreBigEndian(Value, Dest); }

void EncodeLargeIntKey(int64_t Value, uint8_t* Dest) {
    StoreBigEndian(static_cast<uint64_t>(Value) ^ 0x8000000000000000ull, Dest);
}

void EncodeCurrencyKey(int64_t Value, uint8_t* Dest) { EncodeLargeIntKey(Value, Dest); }

void EncodeFloatKey(double Value, uint8_t* Dest) {
    // Non-negative values only get the sign bit set, while negatives are inverted whole because
    // their magnitude bits grow as the value falls. The keys of -2.0, -1.0, 0.0 and 1.0 start with
    // 3F FF, 40 0F, 80 00 and BF F0, which is ascending.
    const uint64_t bits = std::bit_cast<uint64_t>(Value);
    // -0.0 compares equal to 0.0 and keeps its sign bit set: both encode alike.
    StoreBigEndian(Value >= 0.0 ? bits | 0x8000000000000000ull : ~bits, Dest);
}

int CompareBytes(const void* First, const void* Second, uint16_t Count, bool Descending) {
    // Decided before Count and Descending are looked at, so a missing First gives 1 in either
    // direction. Second has no such test.
    if (First == nullptr) return 1;
    if (Count == 0) return 0;
    const int result = std::memcmp(First, Second, Count);
    // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 before the
    // direction is applied.
    const int sign = result < 0 ? -1 : (result > 0 ? 1 : 0);
    return Descending ? -sign : sign;
}

uint8_t CountCommonPrefix(const void* First, const void* Second, uint16_t KeySize) {
    const auto* a = static_cast<const uint8_t*>(First);
    const auto* b = static_cast<const uint8_t*>(Second);
    // Two equal keys of 300 bytes therefore report 254, not 300.
    const std::size_t limit = KeySize < MaxCountedBytes ? KeySize : MaxCountedBytes;
    std::size_t count = 0;
    while (count < limit && a[count] == b[count]) ++count;
    return static_cast<uint8_t>(count);
}

uint8_t CountTrailingZeroBytes(const uint8_t* LastByte, uint16_t KeySize) {
    // LastByte points at the key's final byte, not its start, and the limit keeps the backward
    // walk inside the key: 41 42 00 00 00 with a KeySize of 5 gives 3.
    const std::size_t limit = KeySize < MaxCountedBytes ? KeySize : MaxCountedBytes;
    std::size_t count = 0;
    while (count < limit && *(LastByte - count) == 0) ++count;
    return static_cast<uint8_t>(count);
}

void ZeroFill(void* Dest, uint8_t Count) { std::memset(Dest, 0, Count); }

// The maximum is tested before adding, which avoids signed overflow; a counter that starts at 0 or
// above never returns to 0.
int32_t NextCounter(int32_t Value) { return Value == INT32_MAX ? 1 : Value + 1; }

// Subtracting as unsigned avoids signed overflow: INT32_MIN comes back unchanged, and negating
// twice restores any value.
int32_t NegateHandle(int32_t Value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(Value)); }

}  // namespace vdblb

}  // namespace vesora
