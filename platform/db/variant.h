// The value type of fields, parameters and searches: a variant that is either
// Unassigned (no value given yet), Null (an absent value), a small integer, a
// word, an integer, a 64-bit integer, a double, a currency amount, a
// date-time, a text, a boolean, an array of variants (the key values of a
// search over several fields) or an array of bytes (binary field values).
//
// Conversions follow fixed rules: Unassigned reads as 0, "" or false; Null
// converts to nothing and raises EVariantTypeCastError; texts convert to
// numbers and dates under the process-wide format settings; a double rounds
// to the nearest integer (ties to even) and must fit; booleans are 1 and 0.
// Arrays convert only to arrays.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "platform/os/currency.h"
#include "platform/os/date_time.h"
#include "platform/os/exceptions.h"

namespace vesora {

class EVariantError : public Exception {
public:
    using Exception::Exception;
};
// "Could not convert variant of type (%s) into type (%s)".
class EVariantTypeCastError : public EVariantError {
public:
    using EVariantError::EVariantError;
};

enum class TVarType {
    varEmpty,
    varNull,
    varSmallint,
    varWord,
    varInteger,
    varInt64,
    varDouble,
    varCurrency,
    varDate,
    varString,
    varBoolean,
    varArray,
    varByteArray,
};

class Variant {
public:
    Variant() = default;
    Variant(bool v) : Value(v) {}
    Variant(std::int16_t v) : Value(v) {}
    Variant(std::uint16_t v) : Value(v) {}
    Variant(std::int32_t v) : Value(v) {}
    Variant(std::int64_t v) : Value(v) {}
    Variant(double v) : Value(v) {}
    Variant(TCurrency v) : Value(v) {}
    Variant(const char* v) : Value(std::string(v)) {}
    Variant(std::string v) : Value(std::move(v)) {}
    Variant(std::vector<Variant> v) : Value(std::move(v)) {}
    Variant(std::vector<std::uint8_t> v) : Value(std::move(v)) {}

    static Variant Null();
    static Variant Unassigned() { return Variant(); }
    static Variant FromDateTime(TDateTime v);

    TVarType VarType() const;
    bool IsEmpty() const { return VarType() == TVarType::varEmpty; }
    bool IsNull() const { return VarType() == TVarType::varNull; }
    // Null or Unassigned.
    bool IsClear() const { return IsEmpty() || IsNull(); }
    bool IsArray() const;

    bool AsBoolean() const;
    std::int16_t AsSmallint() const;
    std::uint16_t AsWord() const;
    std::int32_t AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    TCurrency AsCurrency() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;
    // The elements of an array (a byte array gives one integer per byte).
    std::vector<Variant> AsArray() const;
    // The bytes of a byte array, or of a text.
    std::vector<std::uint8_t> AsBytes() const;

    // Elements of an array variant; raise for any other.
    int ArrayCount() const;
    Variant Element(int Index) const;

    // Same type and equal value.
    bool operator==(const Variant& Other) const;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct DateValue {
        TDateTime Days = 0;
        bool operator==(const DateValue&) const = default;
    };
    [[noreturn]] void CastError(TVarType To) const;
    // The value as a narrower integer; one outside T's range does not convert.
    template <typename T>
    T Narrowed(TVarType To) const;

    std::variant<std::monostate, NullTag, std::int16_t, std::uint16_t, std::int32_t, std::int64_t, double,
                 TCurrency, DateValue, std::string, bool, std::vector<Variant>, std::vector<std::uint8_t>>
        Value;
};

const char* VarTypeName(TVarType Type);
Variant VarArrayOf(std::initializer_list<Variant> Values);
inline bool VarIsNull(const Variant& V) { return V.IsNull(); }
inline bool VarIsEmpty(const Variant& V) { return V.IsEmpty(); }
inline bool VarIsArray(const Variant& V) { return V.IsArray(); }
// The text of a value; Null and Unassigned give an empty text.
std::string VarToStr(const Variant& V);
// Orders two non-null values: numbers and dates by value, texts byte-wise
// (or without case), booleans false first. A value of another kind is first
// converted to the kind of A. Raises EVariantTypeCastError when it cannot be.
int VarCompareValue(const Variant& A, const Variant& B, bool CaseInsensitive = false);

}  // namespace vesora
