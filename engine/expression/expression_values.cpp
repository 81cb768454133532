// Typed reads and writes of token values, and the evaluator's faults.
#include "engine/expression/expression_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/data_engine.h"
#include "engine/core/engine_errors.h"
#include "engine/expression/expression_codes.h"

namespace vesora {

namespace vdblb {

// Reads and writes the raw value bytes of expression tokens, with the data type deciding width and
// form. The pointer readers at the top work on bare values; the token routines below them load or
// store through a token, whose DataType must be set before a store. Amounts of currency travel as
// 64-bit integers scaled by CurrencyScale. Faults are thrown as EEvaluationFault, and
// RaiseEvaluationFault turns a caught one into an engine error.
int16_t NormalizeBoolean(int16_t value) { return value == 0 ? 0 : 1; }

int SignOf(int32_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// A BCD value passes through scaled currency and is divided back, so it carries no more decimals
// than that scale. Types not listed read as 0.
long double ValueAsFloat(uint8_t dataType, const void* value) {
    using expression_values::LoadAt;
    switch (dataType) {
        case TYPE_SMALLINT: return LoadAt<int16_t>(value);
        case TYPE_WORD: return LoadAt<uint16_t>(value);
        case TYPE_INTEGER: return LoadAt<int32_t>(value);
        case TYPE_LARGEINT: return static_cast<long double>(LoadAt<int64_t>(value));
        case TYPE_FLOAT: return LoadAt<double>(value);
        case TYPE_BCD: return static_cast<long double>(BcdToCurrency(LoadAt<TBcd>(value))) / CurrencyScale;
        default: return 0;
    }
}

int32_t ValueAsInteger(uint8_t dataType, const void* value) {
    using expression_values::LoadAt;
    switch (dataType) {
        case TYPE_SMALLINT: return LoadAt<int16_t>(value);
        case TYPE_WORD: return LoadAt<uint16_t>(value);
        case TYPE_INTEGER:
        // A LARGEINT of 4294967301, which is 2^32 + 5, reads as 5.
        case TYPE_LARGEINT: return LoadAt<int32_t>(value);  // little-endian: the low 32 bits come first
        default: return 0;
    }
}

void RaiseEvaluationError(const std::string& message) { throw EEvaluationFault{message}; }

void RaiseEvaluationFault(TDataEngine& engine, const EEvaluationFault& fault) {
    engine.RaiseError(VDB_SQLPARSE, {.Message = fault.Message});
}

double CheckedFloat(long double value) {
    // The tests follow the narrowing because a finite long double can lie outside the range of
    // double and only then become infinite.
    const auto result = static_cast<double>(value);
    if (std::isnan(result)) RaiseEvaluationError(SInvalidFloatOperation);
    if (std::isinf(result)) RaiseEvaluationError(SFloatOverflow);
    return result;
}

}  // namespace vdblb

namespace expression_values {

// Floats, timestamps, BCD and text are not converted; they answer 0.
int64_t IntegerOf(const TExpToken& token) {
    switch (token.DataType) {
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT: return Load<int16_t>(token);
        case TYPE_WORD: return Load<uint16_t>(token);
        case TYPE_INTEGER:
        case TYPE_DATE:
        case TYPE_TIME: return Load<int32_t>(token);
        case TYPE_LARGEINT: return Load<int64_t>(token);
        default: return 0;
    }
}

int64_t CurrencyOf(const TExpToken& token) { return vdblb::BcdToCurrency(Load<vdblb::TBcd>(token)); }

// The view points into the token's own buffer, so it must not be used after that buffer is
// resized. The search for the terminator stops at the capacity.
std::string_view TextOf(const TExpToken& token) {
    if (!token.Value) return {};
    const auto* text = reinterpret_cast<const char*>(token.Value.get());
    return std::string_view(text, strnlen(text, static_cast<std::size_t>(token.ValueCapacity)));
}

// Narrow types take the low bits without a range check: 70000 stored as SMALLINT becomes 4464. A
// caller that needs an overflow fault must test first.
void StoreInteger(TExpToken& token, int64_t value) {
    switch (token.DataType) {
        case TYPE_BOOLEAN: Store<int16_t>(token, value != 0 ? 1 : 0); break;
        case TYPE_SMALLINT: Store(token, static_cast<int16_t>(value)); break;
        case TYPE_WORD: Store(token, static_cast<uint16_t>(value)); break;
        case TYPE_INTEGER:
        case TYPE_DATE:
        case TYPE_TIME: Store(token, static_cast<int32_t>(value)); break;
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP: Store(token, static_cast<double>(value)); break;
        case TYPE_BCD:
            // The product may exceed 64 bits, so it is formed in 128; the denominator of 1 leaves
            // CurrencyFromWide only its range check to do.
            StoreCurrency(token, CurrencyFromWide(static_cast<__int128>(value) * vdblb::CurrencyScale, 1), token.Scale);
            break;
        default: Store(token, value); break;
    }
}

void StoreFloat(TExpToken& token, long double value) { Store(token, vdblb::CheckedFloat(value)); }

void StoreCurrency(TExpToken& token, int64_t value, uint8_t places) {
    vdblb::TBcd bcd;
    if (!vdblb::CurrencyToBcd(places, bcd, value)) vdblb::RaiseEvaluationError(SInvalidFloatOperation);
    Store(token, bcd);
}

void StoreBoolean(TExpToken& token, bool value) { Store<int16_t>(token, value ? 1 : 0); }

void StoreText(TExpToken& token, std::string_view text) {
    // One more byte is needed for the terminator, and size plus one must still fit in 32 bits.
    if (text.size() >= static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        vdblb::RaiseEvaluationError("Text value too long");
    // Resizing may move the buffer, so a text that lies in it is copied first.
    const auto buffer = reinterpret_cast<std::uintptr_t>(token.Value.get());
    // Compared as integers, because ordering pointers into unrelated buffers has no specified
    // result.
    const auto start = reinterpret_cast<std::uintptr_t>(text.data());
    std::string copy;
    if (buffer != 0 && start >= buffer && start < buffer + static_cast<std::uintptr_t>(token.ValueCapacity)) {
        copy.assign(text);
        text = copy;
    }
    // The size counts the terminator: "abc" gives 4.
    token.SetDataSize(static_cast<int32_t>(text.size()) + 1);
    if (!text.empty()) std::memcpy(token.Value.get(), text.data(), text.size());
    token.Value[text.size()] = 0;
    // An empty text is stored as null.
    if (text.empty()) token.IsNull = true;
}

// The bytes are cleared as well as the flag set, so old data does not remain; the smaller of size
// and capacity keeps the clearing within the buffer.
void SetNullValue(TExpToken& token) {
    if (token.Value && token.DataSize > 0)
        std::memset(token.Value.get(), 0, static_cast<std::size_t>(std::min(token.DataSize, token.ValueCapacity)));
    token.IsNull = true;
}

TExpTree NewTrueConstant(const TExpToken& at) {
    auto constant = std::make_unique<TExpToken>();
    constant->Kind = ekConstant;
    constant->Text = "TRUE";
    constant->DataType = TYPE_BOOLEAN;
    // Gives the value its two bytes of room before the 16-bit store.
    constant->SetDataSize(2);
    Store<int16_t>(*constant, 1);
    constant->Line = at.Line;
    constant->Column = at.Column;
    constant->Query = at.Query;
    return constant;
}

// Divides and rounds to nearest, with halves going to the even neighbour: 25 / 10 gives 2, 35 / 10
// gives 4 and -35 / 10 gives -4. The denominator must not be zero.
int64_t CurrencyFromWide(__int128 numerator, __int128 denominator) {
    // A positive denominator lets the remainder test below compare sizes alone.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    // The direction comes from the numerator, because a quotient of 0 has lost the sign: -7 / 10
    // truncates to 0 and must become -1.
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0)) quotient += numerator < 0 ? -1 : 1;
    if (quotient > std::numeric_limits<int64_t>::max() || quotient < std::numeric_limits<int64_t>::min())
        vdblb::RaiseEvaluationError(SInvalidFloatOperation);
    return static_cast<int64_t>(quotient);
}

}  // namespace expression_values

}  // namespace vesora
