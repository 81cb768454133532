// WAITING FOR E2: the few data-type constants and support routines the table
// file formats use, declared with the names and signatures the engine's
// support library gives them (field_types.h, value_conversion.h,
// text_routines.h, locale_table.h). This header goes when that library lands:
// its includes then name those headers instead, and nothing else changes.
// The bodies are the narrowest that serve the file formats.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unicode/uloc.h>

#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/os/text_case.h"

namespace vesora {

// Maps field type and subtype codes to storage sizes and checks, and supplies small helpers for
// keys, counters, identifiers and locales. A descriptor's DataSize is computed from its type,
// subtype and declared size, and its key size is then taken from DataSize, so SetFieldDataSize has
// to run before GetFieldKeySize. Value texts are judged by type code alone, without a descriptor.
// Nothing here keeps state between calls.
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
// The codes have gaps: 13, 14, 16 and 17 are not named here and take the default branches of the
// switches below.
inline constexpr uint8_t TYPE_VARBYTES = 15;
inline constexpr uint8_t TYPE_LARGEINT = 18;

inline constexpr uint8_t SUBTYPE_NONE = 0;
inline constexpr uint8_t SUBTYPE_MEMO = 22;
inline constexpr uint8_t SUBTYPE_WIDE = 32;
inline constexpr uint8_t SUBTYPE_RECORDHASH = 100;

inline constexpr uint16_t MaxStringFieldSize = 512;
inline constexpr uint16_t MaxWideStringFieldSize = 256;
inline constexpr uint16_t BcdFieldSize = 34;
inline constexpr uint16_t BcdKeySize = 8;

namespace vdben {

// Strings take one byte more than their characters: Size 10 gives 11, or 2 * 10 + 1 = 21 when
// wide. The result is cut to 16 bits, so Size may be at most 65534, or 32767 for a wide string,
// before it wraps. Byte types and unknown codes take Size as it is.
inline uint16_t FieldDataSize(uint8_t DataType, uint8_t SubType, uint16_t Size) {
    switch (DataType) {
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

inline uint16_t FieldKeySize(uint8_t DataType, uint16_t DataSize) { return DataType == TYPE_BCD ? BcdKeySize : DataSize; }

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

// Whether a default, minimum or maximum text fits a field of the type: the
// fixed (ANSI) forms of numbers, dates, times and booleans.
inline bool IsValidValueText(std::string_view Text, uint8_t DataType) {
    // An empty text passes for every type, even TYPE_BLOB, which refuses all other text.
    if (Text.empty()) return true;
    const std::string text(Text);
    // Parses at 64 bits and then applies the type's range: 40000 fails for TYPE_SMALLINT, whose
    // top is 32767, but passes for TYPE_WORD.
    auto integer = [&](int64_t low, int64_t high) {
        int64_t value = 0;
        return TryStrToInt64(text, value) && value >= low && value <= high;
    };
    auto number = [&] {
        char* end = nullptr;
        (void)std::strtod(text.c_str(), &end);
        // Something must have been read and nothing may follow it: "1.5x" stops at the x and
        // fails.
        return end != text.c_str() && *end == '\0';
    };
    auto date = [](std::string_view t) {
        int y = 0, m = 0, d = 0;
        TDateTime value;
        // The widths in the scan are upper limits only, so the length test is what turns away
        // 2024-1-5, which has 8 characters.
        return t.size() == 10 && std::sscanf(std::string(t).c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3 &&
               TryEncodeDate(y, m, d, value);
    };
    auto time = [](std::string_view t) {
        int h = 0, n = 0, s = 0, z = 0;
        TDateTime value;
        const int got = std::sscanf(std::string(t).c_str(), "%2d:%2d:%2d.%3d", &h, &n, &s, &z);
        // Hours and minutes are enough: "14:30" scans two numbers, and seconds and milliseconds
        // stay 0.
        return got >= 2 && TryEncodeTime(h, n, s, z, value);
    };
    switch (DataType) {
    case TYPE_STRING:
    case TYPE_BYTES:
    case TYPE_VARBYTES: return true;
    case TYPE_BLOB: return false;
    case TYPE_DATE: return SameText(Text, "CURRENT_DATE") || date(Text);
    case TYPE_TIME: return SameText(Text, "CURRENT_TIME") || time(Text);
    case TYPE_TIMESTAMP:
        // A date or a time alone will do, or both with a space at index 10: "2024-03-01 14:30"
        // splits into characters 0 to 9 and those from 11 on.
        return SameText(Text, "CURRENT_TIMESTAMP") || SameText(Text, "CURRENT_DATE") ||
               SameText(Text, "CURRENT_TIME") || date(Text) || time(Text) ||
               (Text.size() > 11 && Text[10] == ' ' && date(Text.substr(0, 10)) && time(Text.substr(11)));
    case TYPE_BOOLEAN: return SameText(Text, "TRUE") || SameText(Text, "FALSE");
    case TYPE_SMALLINT: return integer(INT16_MIN, INT16_MAX);
    case TYPE_WORD: return integer(0, UINT16_MAX);
    case TYPE_INTEGER: return integer(INT32_MIN, INT32_MAX);
    case TYPE_LARGEINT: return integer(INT64_MIN, INT64_MAX);
    case TYPE_FLOAT:
    case TYPE_BCD: return number();
    default: return true;
    }
}

}  // namespace vdben

namespace vdblb {

// The count stops at 254 so that it fits the returned byte: equal keys of 300 bytes give 254.
inline uint8_t CountCommonPrefix(const void* First, const void* Second, uint16_t KeySize) {
    const auto* a = static_cast<const uint8_t*>(First);
    const auto* b = static_cast<const uint8_t*>(Second);
    uint16_t count = 0;
    while (count < KeySize && count < 254 && a[count] == b[count]) ++count;
    return static_cast<uint8_t>(count);
}

// Walks backwards from the key's last byte, so LastByte must have KeySize - 1 readable bytes
// before it. A key ending in 05 00 00 gives 2.
inline uint8_t CountTrailingZeroBytes(const uint8_t* LastByte, uint16_t KeySize) {
    uint16_t count = 0;
    while (count < KeySize && count < 254 && *(LastByte - count) == 0) ++count;
    return static_cast<uint8_t>(count);
}

// Goes from INT32_MAX to 1 rather than overflowing, so a counter that starts at 0 or above never
// returns to 0.
inline int32_t NextCounter(int32_t Value) { return Value == INT32_MAX ? 1 : Value + 1; }

// The unsigned copy lets bytes from 128 up compare correctly where char is signed. Digits and byte
// 255 are refused.
inline bool IsIdentStartChar(char C) {
    const auto c = static_cast<unsigned char>(C);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

// A locale the engine can collate; 0 is no locale.
inline bool IsLocaleInstalled(uint32_t localeId) {
    if (localeId == 0) return false;
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(localeId, name, sizeof name, &status);
    return U_SUCCESS(status) && length > 0;
}

}  // namespace vdblb

}  // namespace vesora
