// Reading and writing the value of an expression token in the form of its
// data type, the type families the verifier and the evaluator speak of, and
// the evaluator's own error. Shared by the operators, the functions, the
// filter preparation and the custom-function call.
//
// Values lie in a token's buffer as their engine type prescribes: 16-bit
// booleans, small integers and words; 32-bit integers, day numbers and times
// of day; 64-bit large integers; 8-byte floats and timestamps (milliseconds
// since the start of day 1); 34-byte packed decimals; texts ending at their
// first zero byte. A token's buffer always holds at least MinValueCapacity
// bytes, so every fixed-size value fits without allocating.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/expression/exp_token.h"

namespace vesora {

class TDataEngine;

// Milliseconds in a day, as the timestamp arithmetic uses them.
inline constexpr double MSecsPerDayFloat = 86400000.0;

// Messages of evaluation faults (engine error 11949, at line 0, column 0).
inline constexpr const char* SFloatOverflow = "Floating point overflow";
inline constexpr const char* SInvalidFloatOperation = "Invalid floating point operation";

namespace vdblb {

// 0 for 0, else 1: how every stored boolean is written.
int16_t NormalizeBoolean(int16_t value);
// -1, 0 or 1 by the sign of the value.
int SignOf(int32_t value);

// Small, large and plain integers and floats as their value, a packed decimal
// as its currency value / 10,000; any other type 0.
long double ValueAsFloat(uint8_t dataType, const void* value);
// Small integers and words as their value, integers and large integers as
// their low 32 bits; any other type 0.
int32_t ValueAsInteger(uint8_t dataType, const void* value);

// A value that cannot be computed (an overflow, a text too long, a call that
// cannot be answered here). The value routines report it this way and need
// no engine; whoever evaluates raises it as engine error 11949, at line 0,
// column 0, through the engine it evaluates for (RaiseEvaluationFault).
struct EEvaluationFault {
    std::string Message;
};

// Throws EEvaluationFault with the message.
[[noreturn]] void RaiseEvaluationError(const std::string& message);
// Raises the fault as engine error 11949 through the engine.
[[noreturn]] void RaiseEvaluationFault(TDataEngine& engine, const EEvaluationFault& fault);
// Runs work and gives its result; a fault it reports is raised through the
// engine. For callers of the value routines outside a tree evaluation.
template <typename Work>
decltype(auto) WithEvaluationErrors(TDataEngine& engine, Work&& work) {
    try {
        return work();
    } catch (const EEvaluationFault& fault) {
        RaiseEvaluationFault(engine, fault);
    }
}
// The value itself when it is finite; otherwise the evaluation fault
// (overflow for an infinity, invalid operation for a NaN).
double CheckedFloat(long double value);

}  // namespace vdblb

namespace expression_values {

inline bool IsTextType(uint8_t type) { return type == TYPE_STRING || type == TYPE_BLOB; }
inline bool IsIntegerType(uint8_t type) {
    return type == TYPE_SMALLINT || type == TYPE_INTEGER || type == TYPE_WORD || type == TYPE_LARGEINT;
}
// Small integers, integers and words: the types that compute in 32 bits.
inline bool IsShortIntegerType(uint8_t type) {
    return type == TYPE_SMALLINT || type == TYPE_INTEGER || type == TYPE_WORD;
}
inline bool IsNumericType(uint8_t type) { return IsIntegerType(type) || type == TYPE_FLOAT || type == TYPE_BCD; }
inline bool IsDateTimeType(uint8_t type) { return type == TYPE_DATE || type == TYPE_TIME || type == TYPE_TIMESTAMP; }
inline bool IsBytesType(uint8_t type) { return type == TYPE_BYTES || type == TYPE_VARBYTES; }
// NULL as the comparisons and the arithmetic see it: the flag, or no type at all.
inline bool IsNullValue(const TExpToken& token) { return token.IsNull || token.DataType == 0; }

template <typename T>
T LoadAt(const void* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

template <typename T>
T Load(const TExpToken& token) {
    return LoadAt<T>(token.Value.get());
}

template <typename T>
void Store(TExpToken& token, T value) {
    std::memcpy(token.Value.get(), &value, sizeof value);
}

// The token's integer value by its type (booleans, small integers, words,
// integers, dates, times and large integers); 0 for other types.
int64_t IntegerOf(const TExpToken& token);
// The currency value (amount x 10,000) of a packed decimal token.
int64_t CurrencyOf(const TExpToken& token);
// The text in the buffer, up to its first zero byte.
std::string_view TextOf(const TExpToken& token);

// Writes an integer in the token's own type: 16, 32 or 64 bits, a float, or a
// packed decimal with the token's places. Narrow types keep the low bits.
void StoreInteger(TExpToken& token, int64_t value);
// Writes a float into a float or timestamp token; reports the evaluation fault
// when it is not finite.
void StoreFloat(TExpToken& token, long double value);
// Writes a currency value as a packed decimal with the given places.
void StoreCurrency(TExpToken& token, int64_t value, uint8_t places);
// Writes a boolean (0 or 1).
void StoreBoolean(TExpToken& token, bool value);
// Writes a text with its zero byte, setting the size to its length + 1; an
// empty text makes the token NULL, the way tables store empty strings.
void StoreText(TExpToken& token, std::string_view text);
// NULL with the value zero-filled over the token's size.
void SetNullValue(TExpToken& token);

// The constant TRUE (Boolean, size 2) at the position of a token, in its query.
TExpTree NewTrueConstant(const TExpToken& at);

// A currency value from a wider result, rounded half to even to a whole
// number; reports the evaluation fault outside the 64-bit range.
int64_t CurrencyFromWide(__int128 numerator, __int128 denominator);

}  // namespace expression_values

}  // namespace vesora
