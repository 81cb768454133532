// The engine's data types and subtypes, their sizes in records, value buffers
// and index keys, and the encodings that turn a value into key bytes whose
// plain unsigned byte order (memcmp) is the value order. The numbers and the
// encodings are stored in table and index files and sent over the wire: they
// never change.
//
// A key field is a null-indicator byte (written by the caller: a NULL sorts
// first) followed by the encoded value. Integers are written most significant
// byte first with the sign bit inverted; floats likewise, with every bit
// inverted for negative values; packed decimals go through their currency
// value; texts are copied with their terminating zero (upper-cased first for
// a case-insensitive index) and compared under the table's locale. A
// case-insensitive index compares its text keys with case ignored as well:
// CompareByLocale then upper-cases exactly as the key was made, so the keys
// order as the case-blind comparison orders the values (compared with case
// respected, the keys of "Mᵐᵉ" and "Mme" would sort apart: superscript letters
// have no capitals).
//
// The field descriptor routines are templates over the descriptor type: any
// type with the members DataType, SubType, Size, Scale, DataSize and DataScale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/os/date_time.h"

namespace vesora {

// --- Data types ---------------------------------------------------------------------
inline constexpr uint8_t TYPE_UNKNOWN = 0;
inline constexpr uint8_t TYPE_STRING = 1;
inline constexpr uint8_t TYPE_DATE = 2;
inline constexpr uint8_t TYPE_BLOB = 3;
inline constexpr uint8_t TYPE_BOOLEAN = 4;
inline constexpr uint8_t TYPE_SMALLINT = 5;
inline constexpr uint8_t TYPE_INTEGER = 6;
inline constexpr uint8_t TYPE_FLOAT = 7;
inline constexpr uint8_t TYPE_BCD = 8;
inline constexpr uint8_t TYPE_BYTES = 9;
inline constexpr uint8_t TYPE_TIME = 10;
inline constexpr uint8_t TYPE_TIMESTAMP = 11;
inline constexpr uint8_t TYPE_WORD = 12;
inline constexpr uint8_t TYPE_VARBYTES = 15;
inline constexpr uint8_t TYPE_LARGEINT = 18;

// --- Subtypes -------------------------------------------------------------------------
inline constexpr uint8_t SUBTYPE_NONE = 0;
inline constexpr uint8_t SUBTYPE_MONEY = 21;
inline constexpr uint8_t SUBTYPE_MEMO = 22;
inline constexpr uint8_t SUBTYPE_GRAPHIC = 26;
inline constexpr uint8_t SUBTYPE_AUTOINC = 29;
inline constexpr uint8_t SUBTYPE_FIXED = 31;
inline constexpr uint8_t SUBTYPE_WIDE = 32;
inline constexpr uint8_t SUBTYPE_GUID = 50;
inline constexpr uint8_t SUBTYPE_RECORDHASH = 100;

// --- Sizes ----------------------------------------------------------------------------------
inline constexpr uint16_t MaxValueBufferSize = 513;
inline constexpr uint16_t MaxStringFieldSize = 512;
inline constexpr uint16_t MaxWideStringFieldSize = 256;
inline constexpr uint16_t GuidTextLength = 38;
inline constexpr uint16_t BcdFieldSize = 34;
inline constexpr uint16_t BcdKeySize = 8;

// The timestamp of the date-time origin, 30 December 1899 (day DateDelta).
inline constexpr double OriginTimeStamp = static_cast<double>(DateDelta) * MSecsPerDay;

namespace vdben {

// Physical size of a field's value in a record, from type, subtype and
// declared size: strings declared + 1 (wide: 2 x declared + 1); dates,
// integers and times 4; BLOBs, floats, timestamps and large integers 8;
// booleans, small integers and words 2; packed decimals 34; any other type
// (bytes, varbytes) its declared size.
uint16_t FieldDataSize(uint8_t DataType, uint8_t SubType, uint16_t Size);
// Size of the buffer the expression layer allocates for one value; 0 for a
// type the engine does not know.
uint16_t GetValueBufferSize(uint8_t DataType, uint8_t SubType);
// Bytes of the field in an index key, null indicator not counted.
uint16_t FieldKeySize(uint8_t DataType, uint16_t DataSize);

// Writes the key bytes of a value into KeyField + 1 (KeyField itself is the
// null indicator, the caller's). Value holds DataSize bytes as they lie in a
// record. A text key of a case-insensitive index is upper-cased in Value
// itself too, within its DataSize bytes.
void EncodeFieldKey(uint8_t DataType, uint16_t DataSize, void* Value, uint8_t* KeyField, uint32_t LocaleId,
                    bool CaseInsensitive);

template <typename TDesc>
void SetFieldDataSize(TDesc& Desc) {
    Desc.DataSize = FieldDataSize(Desc.DataType, Desc.SubType, Desc.Size);
}
template <typename TDesc>
void SetFieldDataScale(TDesc& Desc) {
    Desc.DataScale = Desc.Scale;
}
template <typename TDesc>
uint16_t GetFieldKeySize(const TDesc& Desc) {
    return FieldKeySize(Desc.DataType, Desc.DataSize);
}
template <typename TDesc>
void EncodeFieldKey(const TDesc& Desc, void* Value, uint8_t* KeyField, uint32_t LocaleId, bool CaseInsensitive) {
    EncodeFieldKey(Desc.DataType, Desc.DataSize, Value, KeyField, LocaleId, CaseInsensitive);
}

// --- Comparators of the engine's sorted lists: -1, 0 or 1 ------------------------------

// Names trimmed of blanks, compared without case.
int CompareFileEntryName(std::string_view EntryName, std::string_view Name);
int CompareTableEntryName(std::string_view EntryName, std::string_view Name);
int CompareLockRangeStart(int64_t EntryStart, int64_t Start);
int CompareBlockNumber(int32_t EntryBlock, int32_t Block);
int CompareIntegers(int32_t First, int32_t Second);
// Slot numbers of two tables' lock-file entries, NoLockSlot for a table
// without one: those come first and are equal among themselves.
inline constexpr int64_t NoLockSlot = -1;
int CompareTableLockSlots(int64_t FirstSlot, int64_t SecondSlot);

// --- Field kinds of the component layer --------------------------------------------------
// The platform's field kinds in their standard order; the component layer maps
// its own field kinds to these by ordinal.
enum TFieldType : uint8_t {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate,
    ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
    ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference,
    ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd
};

struct TEngineFieldType {
    uint8_t DataType = TYPE_UNKNOWN;
    uint8_t SubType = SUBTYPE_NONE;
};
// The engine type of a field kind (ftGuid also fixes the declared size at 38).
TEngineFieldType FieldTypeToEngineType(TFieldType FieldType);
// The field kind of an engine type and subtype.
TFieldType EngineTypeToFieldType(uint8_t DataType, uint8_t SubType);
// The size the component layer shows for a field: the declared size of
// strings, bytes and varbytes, the scale of packed decimals, else 0.
uint16_t EngineTypeToFieldSize(uint8_t DataType, uint16_t Size, uint8_t Scale);

}  // namespace vdben

namespace vdblb {

// --- Key encodings: destination bytes, most significant first --------------------------
void EncodeIntegerKey(int32_t Value, uint8_t* Dest);
void EncodeSmallIntKey(int16_t Value, uint8_t* Dest);
void EncodeWordKey(uint16_t Value, uint8_t* Dest);
void EncodeLargeIntKey(int64_t Value, uint8_t* Dest);
void EncodeCurrencyKey(int64_t Value, uint8_t* Dest);
void EncodeFloatKey(double Value, uint8_t* Dest);

// --- Byte routines of keys and buffers -------------------------------------------------------

// Unsigned comparison of Count bytes: 0, 1 or -1, signs swapped when
// Descending; 1 when First is missing.
int CompareBytes(const void* First, const void* Second, uint16_t Count, bool Descending);
// Equal leading bytes, at most KeySize and at most 254.
uint8_t CountCommonPrefix(const void* First, const void* Second, uint16_t KeySize);
// Zero bytes going backward from a key's last byte, at most KeySize and 254.
uint8_t CountTrailingZeroBytes(const uint8_t* LastByte, uint16_t KeySize);
void ZeroFill(void* Dest, uint8_t Count);
// Value + 1, except that 2147483647 is followed by 1.
int32_t NextCounter(int32_t Value);
// The negated value (open BLOB buffer reference <-> BLOB handle).
int32_t NegateHandle(int32_t Value);

}  // namespace vdblb

}  // namespace vesora
