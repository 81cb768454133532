// Unary and binary operators and the prepared text comparison.
#include "engine/expression/operator_evaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_values.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

using namespace expression_values;

namespace {

// Leaves a boolean result as 0 or 1 on every way out, an exception included.
class TBooleanResult {
public:
    // Declared first in each evaluator so that it is destroyed last, after the result has been
    // stored. It keeps a reference, so the result must outlive it.
    explicit TBooleanResult(TExpToken& result) : Result(result) {}
    ~TBooleanResult() {
        // The type is looked at here, not in the constructor, so what counts is the result as the
        // evaluation leaves it. A result no rule has written is normalized too, and keeps its
        // earlier truth.
        if (Result.DataType == TYPE_BOOLEAN && Result.Value) Store(Result, NormalizeBoolean(Load<int16_t>(Result)));
    }
    TBooleanResult(const TBooleanResult&) = delete;
    TBooleanResult& operator=(const TBooleanResult&) = delete;

private:
    TExpToken& Result;
};

template <typename T>
int Compare(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Both tests are ranges over the operator codes, so the six comparison codes must stay together,
// with the four ordering ones last. A code put between them would be taken for a comparison.
bool IsComparison(uint8_t op) { return op >= opEqual && op <= opLessOrEqual; }
bool IsOrdering(uint8_t op) { return op >= opGreater && op <= opLessOrEqual; }

// Turns an order below, at or above zero into the answer for the operator; an order of -1 holds
// for <, <= and <>.
bool Holds(uint8_t op, int order) {
    switch (op) {
        case opEqual: return order == 0;
        case opNotEqual: return order != 0;
        case opGreater: return order > 0;
        case opLess: return order < 0;
        case opGreaterOrEqual: return order >= 0;
        case opLessOrEqual: return order <= 0;
        default: return false;
    }
}

// One or both operands NULL: NULL equals NULL, and nothing else holds
// except a NULL differing from a value.
bool NullRule(uint8_t op, bool bothNull) {
    // The answer is plain true or false, not the unknown of standard SQL: NULL = 5 is false, NULL
    // <> 5 is true, and NULL >= NULL is true.
    switch (op) {
        case opEqual:
        case opGreaterOrEqual:
        case opLessOrEqual: return bothNull;
        case opNotEqual: return !bothNull;
        default: return false;
    }
}

// The text a NULL holds is the empty text, whatever the buffer says.
std::string_view TextValue(const TExpToken& token) { return token.IsNull ? std::string_view() : TextOf(token); }

// Brings a date, kept as a count of days, to the milliseconds of a timestamp, so that the two can
// be compared or subtracted.
double TimestampOf(const TExpToken& token) {
    return token.DataType == TYPE_DATE ? Load<int32_t>(token) * MSecsPerDayFloat : Load<double>(token);
}

// Compares in the form that loses least: currency units if a BCD is involved, then floating point,
// then integers.
int CompareNumbers(const TExpToken& left, const TExpToken& right) {
    const uint8_t lt = left.DataType, rt = right.DataType;
    if (lt == TYPE_BCD || rt == TYPE_BCD) {
        if (lt == rt) return Compare(CurrencyOf(left), CurrencyOf(right));
        const bool leftBcd = lt == TYPE_BCD;
        const TExpToken& bcd = leftBcd ? left : right;
        // The comparison is made with the BCD first whichever side it was on, and its sign is
        // turned at the end if it was on the right. For 5 against a BCD of 7.5 the order found is
        // 1, and -1 is returned.
        const TExpToken& other = leftBcd ? right : left;
        // The other operand is multiplied up to currency units instead of the BCD being divided
        // down. For an integer this is done in 128 bits, because a large one times the scale would
        // not fit in 64.
        int order;
        if (other.DataType == TYPE_FLOAT)
            order = Compare(static_cast<double>(CurrencyOf(bcd)), Load<double>(other) * static_cast<double>(CurrencyScale));
        else
            order = Compare(static_cast<__int128>(CurrencyOf(bcd)), static_cast<__int128>(IntegerOf(other)) * CurrencyScale);
        return leftBcd ? order : -order;
    }
    if (lt == TYPE_FLOAT || rt == TYPE_FLOAT)
        return Compare(ValueAsFloat(lt, left.Value.get()), ValueAsFloat(rt, right.Value.get()));
    return Compare(IntegerOf(left), IntegerOf(right));
}

// The order of two non-NULL values, or nothing when the pair has no rule for
// this operator.
std::optional<int> CompareValues(uint8_t op, const TExpToken& left, const TExpToken& right, uint32_t locale) {
    const uint8_t lt = left.DataType, rt = right.DataType;
    if (IsTextType(lt) && IsTextType(rt))
        return SignOf(CompareByLocale(locale, TextValue(left), TextValue(right), false));
    if (lt == TYPE_DATE && rt == TYPE_DATE) return Compare(Load<int32_t>(left), Load<int32_t>(right));
    // Reached with at least one timestamp, as two dates were handled above in whole days.
    if ((lt == TYPE_DATE || lt == TYPE_TIMESTAMP) && (rt == TYPE_DATE || rt == TYPE_TIMESTAMP))
        return Compare(TimestampOf(left), TimestampOf(right));
    if (lt == TYPE_TIME && rt == TYPE_TIME) return Compare(Load<int32_t>(left), Load<int32_t>(right));
    if ((lt == TYPE_BOOLEAN && (rt == TYPE_BOOLEAN || IsIntegerType(rt))) ||
        (IsIntegerType(lt) && rt == TYPE_BOOLEAN)) {
        if (IsOrdering(op)) return std::nullopt;  // truth values have no order
        // Any nonzero integer counts as true, so 5 = TRUE holds. The 1 means just "different",
        // which is enough because the ordering operators have already been turned away.
        return (IntegerOf(left) != 0) == (IntegerOf(right) != 0) ? 0 : 1;
    }
    if (IsNumericType(lt) && IsNumericType(rt)) return CompareNumbers(left, right);
    if (IsBytesType(lt) && IsBytesType(rt)) {
        // The count is held to the capacity of both buffers and to the 16 bits passed on: a size
        // of 8 against a buffer of 4 compares 4 bytes. A negative size becomes 0.
        const int32_t count = std::min({left.DataSize, left.ValueCapacity, right.ValueCapacity,
                                        int32_t{std::numeric_limits<uint16_t>::max()}});
        return CompareBytes(left.Value.get(), right.Value.get(), static_cast<uint16_t>(std::max(count, 0)), false);
    }
    return std::nullopt;
}

void EvaluateComparison(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                        uint32_t locale) {
    // Ordering a text against a text (or, for >= and <=, against no type at
    // all) compares the texts whatever the NULL flags say.
    if (IsOrdering(op) && IsTextType(left.DataType) &&
        (IsTextType(right.DataType) ||
         (right.DataType == 0 && (op == opGreaterOrEqual || op == opLessOrEqual)))) {
        // TextValue makes a NULL the empty text, so NULL < 'a' is decided as '' < 'a'. This test
        // must stay before the NULL handling below, where NullRule would answer false.
        StoreBoolean(result, Holds(op, SignOf(CompareByLocale(locale, TextValue(left), TextValue(right), false))));
        return;
    }
    const bool leftNull = IsNullValue(left), rightNull = IsNullValue(right);
    if (leftNull || rightNull) {
        StoreBoolean(result, NullRule(op, leftNull && rightNull));
        return;
    }
    // For a pair without a rule, such as a time and a timestamp, nothing is stored and the result
    // keeps what it held.
    if (const std::optional<int> order = CompareValues(op, left, right, locale)) StoreBoolean(result, Holds(op, *order));
}

// The left text followed by the right one, each up to its first zero byte;
// the result's size is at least the sum of theirs less one.
void Concatenate(const TExpToken& left, const TExpToken& right, TExpToken& result) {
    // A NULL counts as the empty text, so 'ab' + NULL gives 'ab'.
    const std::string_view a = TextValue(left), b = TextValue(right);
    // Joined in a string of its own, since a and b are views into the operands' buffers and
    // storing the result must not disturb them halfway.
    std::string text;
    text.reserve(a.size() + b.size());
    text.append(a).append(b);
    const int32_t size = result.DataSize;
    StoreText(result, text);
    // Puts back the size the result had if storing a shorter text made it smaller: with a size of
    // 20 and a text of 5 characters it stays 20.
    if (size > result.DataSize) result.SetDataSize(size);
}

// Returns true when it has stored a result, and false when the pair has no date or time rule, in
// which case the caller goes on to plain arithmetic.
bool DateTimeArithmetic(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
    const uint8_t lt = left.DataType, rt = right.DataType;
    // Adds or subtracts in 32 unsigned bits and reads the result as signed, so 2147483647 + 1
    // becomes -2147483648 instead of a signed overflow, which C++ leaves undefined.
    auto wrap32 = [](int64_t a, int64_t b, bool add) {
        const auto x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
        return static_cast<int64_t>(static_cast<int32_t>(add ? x + y : x - y));
    };
    if (op == opAdd) {
        // Addition works in either order, so the date or time may be on the right. With one on
        // both sides the left is taken, the right fails the integer test below, and there is no
        // rule.
        const TExpToken* moment = IsDateTimeType(lt) ? &left : (IsDateTimeType(rt) ? &right : nullptr);
        if (moment == nullptr) return false;
        const TExpToken& count = moment == &left ? right : left;
        if (!IsIntegerType(count.DataType)) return false;
        if (moment->DataType == TYPE_TIMESTAMP)
            StoreFloat(result, static_cast<long double>(Load<double>(*moment)) + IntegerOf(count));
        else
            StoreInteger(result, wrap32(Load<int32_t>(*moment), ValueAsInteger(count.DataType, count.Value.get()), true));
        return true;
    }
    // Subtraction does not swap: an integer less a date has no rule.
    if (op != opSubtract || !IsDateTimeType(lt)) return false;
    // The integer is in the unit of the left value: days for a date, milliseconds for a time or
    // timestamp.
    if (IsIntegerType(rt)) {
        if (lt == TYPE_TIMESTAMP)
            StoreFloat(result, static_cast<long double>(Load<double>(left)) - IntegerOf(right));
        else
            StoreInteger(result, wrap32(Load<int32_t>(left), ValueAsInteger(rt, right.Value.get()), false));
        return true;
    }
    // Two dates differ by days and two times by milliseconds, both as integers; mixed pairs go on
    // to the milliseconds below.
    if ((lt == TYPE_DATE && rt == TYPE_DATE) || (lt == TYPE_TIME && rt == TYPE_TIME)) {
        StoreInteger(result, wrap32(Load<int32_t>(left), Load<int32_t>(right), false));
        return true;
    }
    if (!IsDateTimeType(rt)) return false;
    // Any other pair with a timestamp: milliseconds, a date at its midnight.
    auto millis = [](const TExpToken& t) -> long double {
        // A time is already held in milliseconds and is taken as it is.
        return t.DataType == TYPE_TIME ? Load<int32_t>(t) : TimestampOf(t);
    };
    StoreFloat(result, millis(left) - millis(right));
    return true;
}

// Handles +, - and * when at least one side is a BCD, held as an integer multiplied by
// CurrencyScale. In the examples below, k is that scale.
void BcdArithmetic(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
    const bool leftBcd = left.DataType == TYPE_BCD, rightBcd = right.DataType == TYPE_BCD;
    const long double scale = CurrencyScale;
    if (left.DataType == TYPE_FLOAT || right.DataType == TYPE_FLOAT) {
        // c is in currency units and f is not, so f is multiplied by the scale before adding or
        // subtracting, and the sum is divided back. A product carries the scale once: 2k * 3 / k
        // is 6.
        const long double c = CurrencyOf(leftBcd ? left : right);
        const long double f = Load<double>(leftBcd ? right : left);
        switch (op) {
            case opAdd: return StoreFloat(result, (c + f * scale) / scale);
            case opSubtract: return StoreFloat(result, (leftBcd ? c - f * scale : f * scale - c) / scale);
            case opMultiply: return StoreFloat(result, c * f / scale);
            default: return;
        }
    }
    if (leftBcd && rightBcd) {
        // Both are in currency units, so a sum needs no correction, but a product carries the
        // scale twice and is divided by it: 2k * 3k / k is 6k. The 128 bits keep the product whole
        // until then.
        const __int128 a = CurrencyOf(left), b = CurrencyOf(right);
        switch (op) {
            case opAdd: return StoreCurrency(result, CurrencyFromWide(a + b, 1), result.Scale);
            case opSubtract: return StoreCurrency(result, CurrencyFromWide(a - b, 1), result.Scale);
            case opMultiply: return StoreCurrency(result, CurrencyFromWide(a * b, CurrencyScale), result.Scale);
            default: return;
        }
    }
    const TExpToken& bcd = leftBcd ? left : right;
    const __int128 c = CurrencyOf(bcd);
    // An integer has no scale: it is multiplied by it for a sum, while a product is right as it
    // is, 2k * 3 being 6k. The result takes the number of decimals of the BCD operand.
    const __int128 n = IntegerOf(leftBcd ? right : left);
    switch (op) {
        case opAdd: return StoreCurrency(result, CurrencyFromWide(c + n * CurrencyScale, 1), bcd.Scale);
        case opSubtract:
            // The order of the operands matters here, so the BCD is put back on the side it came
            // from.
            return StoreCurrency(result, CurrencyFromWide(leftBcd ? c - n * CurrencyScale : n * CurrencyScale - c, 1),
                                 bcd.Scale);
        case opMultiply: return StoreCurrency(result, CurrencyFromWide(c * n, 1), bcd.Scale);
        default: return;
    }
}

bool IsZero(const TExpToken& token) {
    switch (token.DataType) {
        case TYPE_FLOAT: return Load<double>(token) == 0.0;
        case TYPE_BCD: return CurrencyOf(token) == 0;
        default: return IntegerOf(token) == 0;
    }
}

void Divide(const TExpToken& left, const TExpToken& right, TExpToken& result) {
    // Division by zero gives NULL, not an error. The test comes first because the integer
    // divisions below could not be carried out.
    if (IsZero(right)) {
        result.IsNull = true;
        return;
    }
    const bool leftBcd = left.DataType == TYPE_BCD, rightBcd = right.DataType == TYPE_BCD;
    const long double scale = CurrencyScale;
    if (!leftBcd && !rightBcd) {
        // Two integers are divided in floating point as well, so 7 / 2 is 3.5 when it reaches
        // StoreFloat.
        StoreFloat(result, ValueAsFloat(left.DataType, left.Value.get()) / ValueAsFloat(right.DataType, right.Value.get()));
    } else if (leftBcd && rightBcd) {
        // The scale would cancel out, so the dividend is multiplied by it once more: 6k * k / 2k
        // is 3k.
        StoreCurrency(result, CurrencyFromWide(static_cast<__int128>(CurrencyOf(left)) * CurrencyScale, CurrencyOf(right)),
                      result.Scale);
    } else if (rightBcd) {
        // A float over a BCD divides by the scaled value and multiplies by the scale afterwards.
        // An integer needs the scale twice, once to become currency and once for the division: 6 *
        // k * k / 2k is 3k.
        if (left.DataType == TYPE_FLOAT)
            StoreFloat(result, Load<double>(left) / static_cast<long double>(CurrencyOf(right)) * scale);
        else
            StoreCurrency(result,
                          CurrencyFromWide(static_cast<__int128>(IntegerOf(left)) * CurrencyScale * CurrencyScale,
                                           CurrencyOf(right)),
                          right.Scale);
    } else if (right.DataType == TYPE_FLOAT) {
        StoreFloat(result, CurrencyOf(left) / static_cast<long double>(Load<double>(right)) / scale);
    } else {
        // An integer divisor leaves the scale in place, so 6k / 2 is 3k.
        StoreCurrency(result, CurrencyFromWide(CurrencyOf(left), IntegerOf(right)), left.Scale);
    }
}

// Defined for integers alone; with any other type nothing is stored.
void Modulo(const TExpToken& left, const TExpToken& right, TExpToken& result) {
    if (!IsIntegerType(left.DataType) || !IsIntegerType(right.DataType)) return;
    const int64_t a = IntegerOf(left), b = IntegerOf(right);
    if (b == 0) {
        SetNullValue(result);
        return;
    }
    if (left.DataType == TYPE_LARGEINT || right.DataType == TYPE_LARGEINT) {
        // A divisor of -1 is answered without dividing, because the smallest 64-bit value % -1
        // overflows and is undefined. Otherwise -7 % 3 gives -1.
        StoreInteger(result, b == -1 ? 0 : a % b);  // the remainder has the dividend's sign
        return;
    }
    const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    StoreInteger(result, y == -1 ? 0 : x % y);
}

// Picks the widest rule the pair needs: BCD before float, float before integers. Division goes
// first because it has its own handling of each pair.
void NumericArithmetic(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result) {
    const uint8_t lt = left.DataType, rt = right.DataType;
    if (!IsNumericType(lt) || !IsNumericType(rt)) return;
    if (op == opDivide) return Divide(left, right, result);
    if (lt == TYPE_BCD || rt == TYPE_BCD) return BcdArithmetic(op, left, right, result);
    if (lt == TYPE_FLOAT || rt == TYPE_FLOAT) {
        const long double a = ValueAsFloat(lt, left.Value.get()), b = ValueAsFloat(rt, right.Value.get());
        switch (op) {
            case opAdd: return StoreFloat(result, a + b);
            case opSubtract: return StoreFloat(result, a - b);
            case opMultiply: return StoreFloat(result, a * b);
            default: return;
        }
    }
    // Integers wrap: computed unsigned, read back signed.
    if (lt == TYPE_LARGEINT || rt == TYPE_LARGEINT) {
        // Unsigned arithmetic is used because signed overflow is undefined. The last branch is the
        // multiplication, since division has left above and the remainder was taken by the caller.
        const auto a = static_cast<uint64_t>(IntegerOf(left)), b = static_cast<uint64_t>(IntegerOf(right));
        const uint64_t r = op == opAdd ? a + b : op == opSubtract ? a - b : a * b;
        return StoreInteger(result, static_cast<int64_t>(r));
    }
    // Types narrower than LARGEINT are computed in 32 bits, even where the product needs more: two
    // WORD values of 65535 give -131071.
    const auto a = static_cast<uint32_t>(IntegerOf(left)), b = static_cast<uint32_t>(IntegerOf(right));
    const uint32_t r = op == opAdd ? a + b : op == opSubtract ? a - b : a * b;
    StoreInteger(result, static_cast<int32_t>(r));
}

}  // namespace

void EvaluateUnaryOperator(uint8_t op, const TExpToken& operand, TExpToken& result) {
    TBooleanResult normalized(result);
    switch (op) {
        case opNot:
            StoreBoolean(result, Load<int16_t>(operand) == 0);
            return;
        case opNegate:
        case opUnaryPlus:
            break;
        default:
            return;
    }
    // Applies to minus and plus alike and sets just the flag, leaving the bytes in the result as
    // they were.
    if (IsNullValue(operand)) {
        result.IsNull = true;
        return;
    }
    if (op == opUnaryPlus) {
        if (operand.DataType == TYPE_BCD) return StoreCurrency(result, CurrencyOf(operand), operand.Scale);
        // Plus copies the raw bytes, limited to what the operand has and the result can take. The
        // copy is left out when both are the same token, as memcpy does not allow overlapping
        // areas.
        const int32_t size = std::min({operand.DataSize, operand.ValueCapacity, result.ValueCapacity});
        if (size > 0 && &operand != &result) std::memcpy(result.Value.get(), operand.Value.get(), static_cast<std::size_t>(size));
        return;
    }
    switch (operand.DataType) {
        // Negating in unsigned arithmetic wraps where the positive value does not exist, so minus
        // -32768 stays -32768. A WORD wraps too: minus 1 gives 65535.
        case TYPE_SMALLINT: Store(result, static_cast<int16_t>(0u - static_cast<uint16_t>(Load<int16_t>(operand)))); return;
        case TYPE_WORD: Store(result, static_cast<uint16_t>(0u - Load<uint16_t>(operand))); return;
        case TYPE_INTEGER:
        case TYPE_DATE:
        case TYPE_TIME: Store(result, static_cast<int32_t>(0u - static_cast<uint32_t>(Load<int32_t>(operand)))); return;
        case TYPE_LARGEINT: Store(result, static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(Load<int64_t>(operand)))); return;
        case TYPE_FLOAT:
        case TYPE_TIMESTAMP: Store(result, -Load<double>(operand)); return;
        case TYPE_BCD: StoreCurrency(result, CurrencyFromWide(-static_cast<__int128>(CurrencyOf(operand)), 1), operand.Scale); return;
        default: return;
    }
}

void EvaluateBinaryOperator(uint8_t op, const TExpToken& left, const TExpToken& right, TExpToken& result,
                            uint32_t locale) {
    TBooleanResult normalized(result);
    // Comparisons leave before the general NULL test because they answer NULL by their own rules.
    if (IsComparison(op)) return EvaluateComparison(op, left, right, result, locale);
    switch (op) {
        case opAnd:
            // Both operands arrive as finished values, so there is no evaluation left to skip; any
            // nonzero value counts as true.
            StoreBoolean(result, Load<int16_t>(left) != 0 && Load<int16_t>(right) != 0);
            return;
        case opOr:
            StoreBoolean(result, Load<int16_t>(left) != 0 || Load<int16_t>(right) != 0);
            return;
        case opAdd:
        case opSubtract:
        case opMultiply:
        case opDivide:
        case opMod:
            break;
        default:
            return;
    }
    // Must stay ahead of the NULL test, because joining treats a NULL text as empty while every
    // operator after it returns NULL.
    if (op == opAdd && IsTextType(left.DataType) && IsTextType(right.DataType))
        return Concatenate(left, right, result);
    if (IsNullValue(left) || IsNullValue(right)) return SetNullValue(result);
    if (op == opMod) return Modulo(left, right, result);
    // Dates and times are tried first; a false result means that no rule was found and nothing
    // stored, so numbers may still apply.
    if (DateTimeArithmetic(op, left, right, result)) return;
    NumericArithmetic(op, left, right, result);
}

// Compares two texts for = or <> with the case and length settings given by the caller. With other
// operators, or with non-NULL operands that are not both text, the result is not written.
void EvaluatePreparedComparison(uint8_t op, uint16_t prefixLength, bool caseInsensitive, const TExpToken& left,
                                const TExpToken& right, TExpToken& result, uint32_t locale) {
    TBooleanResult normalized(result);
    if (op != opEqual && op != opNotEqual) return;
    const bool leftNull = IsNullValue(left), rightNull = IsNullValue(right);
    // Comes before the type test, so a NULL is answered whatever the type of either side.
    if (leftNull || rightNull) return StoreBoolean(result, NullRule(op, leftNull && rightNull));
    if (!IsTextType(left.DataType) || !IsTextType(right.DataType)) return;
    std::string_view a = TextOf(left), b = TextOf(right);
    // A length of 0 compares the whole texts. With 3, 'abcdef' and 'abcxyz' are equal. Each text
    // gets its own offset, since the same number of characters can take a different number of
    // bytes.
    if (prefixLength > 0) {
        a = a.substr(0, Utf8Offset(a, prefixLength));
        b = b.substr(0, Utf8Offset(b, prefixLength));
    }
    // The order needs no SignOf here, as = and <> just ask whether it is zero.
    StoreBoolean(result, Holds(op, CompareByLocale(locale, a, b, caseInsensitive)));
}

}  // namespace vesora::vdblb
