// Built-in function calls, by family.
#include "engine/expression/function_evaluation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/date_arithmetic.h"
#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/custom_function_call.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/operator_evaluation.h"
#include "engine/expression/table_services.h"
#include "platform/os/date_time.h"
#include "platform/os/random.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

using namespace expression_values;

namespace {

// The value of a condition: a NULL one is false; an integer counts whole.
bool ConditionHolds(const TExpToken& condition) {
    // A BOOLEAN is stored as 16 bits and is read at that width; the other types go through
    // IntegerOf, so an integer of 256 counts as true although its lowest byte is zero. IsNull is
    // tested first, so the bytes of a NULL value decide nothing.
    return !condition.IsNull && (condition.DataType == TYPE_BOOLEAN ? Load<int16_t>(condition) != 0
                                                                    : IntegerOf(condition) != 0);
}

// The text of an argument; a NULL one is the empty text.
std::string_view TextArgument(const TExpToken& argument) {
    return argument.IsNull ? std::string_view() : TextOf(argument);
}

// The first character of a text (its UTF-8 bytes), empty for the empty text.
std::string_view FirstCharacter(std::string_view text) { return text.substr(0, Utf8Offset(text, 1)); }

// The most room the per-thread buffer of UPPER and LOWER keeps between calls.
constexpr std::size_t KeptMappingRoom = 64 * 1024;

// A text result whose size is at least the size the verifier gave it.
void StoreTextKeepingSize(TExpToken& token, std::string_view text, int32_t size) {
    // The text has to be stored before the size is compared, since the comparison needs the size
    // the token has after storing. The size is raised and not lowered here, so a short result in a
    // wide column keeps the declared width.
    StoreText(token, text);
    if (size > token.DataSize) token.SetDataSize(size);
}

// The text cut to what a text token of the given size holds, whole
// characters only.
void StoreTextInSize(TExpToken& token, std::string_view text, int32_t size) {
    // The size counts the terminating byte, so a size of 11 leaves room for 10 bytes, and a size
    // of 0 gives no room rather than a negative one that would wrap when made unsigned. With a
    // size of 4, the text 'abé' takes 4 bytes against a room of 3 and is cut to 'ab', because half
    // of the é may not stay.
    const auto room = static_cast<std::size_t>(std::max(size - 1, 0));
    if (text.size() <= room) return StoreTextKeepingSize(token, text, size);
    StoreTextKeepingSize(token, CutUtf8(text, room), size);
}

// Calls a numeric routine that reports a result out of range with EInvalidOp
// and turns that into the evaluation error.
template <typename Routine>
auto Unguarded(Routine routine) {
    // Just EInvalidOp is translated; other exceptions pass through to the caller unchanged. The
    // routine's own return type is kept, so the same wrapper serves the float and the 64-bit
    // currency routines of Numeric.
    try {
        return routine();
    } catch (const EInvalidOp&) {
        RaiseEvaluationError(SInvalidFloatOperation);
    }
}

// A whole number from a float, 64 bits, refused outside their range.
int64_t WholeNumber(long double value) {
    // NaN needs its own test because both comparisons with it are false. The bounds differ on
    // purpose: -2^63 is itself a 64-bit integer and passes, while 2^63 is one more than the
    // greatest and is refused. Outside this range the cast below would be undefined.
    if (std::isnan(value) || value < -9223372036854775808.0L || value >= 9223372036854775808.0L)
        RaiseEvaluationError(SInvalidFloatOperation);
    return static_cast<int64_t>(value);
}

}  // namespace

// --- Conversion and date parts ------------------------------------------------------------

void CastValue(TExpToken& target, const TExpToken& source) {
    // A target without a type has nothing to convert to, so it becomes NULL just as a NULL source
    // makes it. A BLOB target shrinks to one byte first, as its size follows the value and not a
    // declaration.
    if (IsNullValue(source) || target.DataType == 0) {
        if (target.DataType == TYPE_BLOB) target.SetDataSize(1);
        SetNullValue(target);
        return;
    }
    const uint8_t from = source.DataType, to = target.DataType;
    // With a BLOB on either side no conversion takes place: a text target gets the text cut to its
    // size, and other targets take the source's bytes and its size as they are. The target must be
    // resized before its buffer is written, and the length copied is held to what the source's
    // buffer really has.
    if (from == TYPE_BLOB || to == TYPE_BLOB) {
        if (to == TYPE_STRING) return StoreTextInSize(target, TextOf(source), target.DataSize);
        target.SetDataSize(std::max(source.DataSize, 1));
        std::memcpy(target.Value.get(), source.Value.get(),
                    static_cast<std::size_t>(std::min(source.DataSize, source.ValueCapacity)));
        return;
    }
    if (from == TYPE_STRING && to == TYPE_STRING) return StoreTextInSize(target, TextOf(source), target.DataSize);
    // Every other value fits the engine's 513-byte value buffer.
    uint8_t buffer[2 * MaxValueBufferSize] = {};
    if (from == TYPE_STRING) {
        // The buffer starts zero-filled and the text is cut one byte short of MaxValueBufferSize,
        // so a terminating zero follows the text whatever its length.
        const std::string text = CutUtf8(TextOf(source), MaxValueBufferSize - 1);
        std::memcpy(buffer, text.data(), text.size());
    } else {
        std::memcpy(buffer, source.Value.get(),
                    static_cast<std::size_t>(std::clamp<int32_t>(std::min(source.DataSize, source.ValueCapacity), 0,
                                                                 MaxValueBufferSize)));
    }
    // The sizes are clamped before they are narrowed to 16 bits; a text of size 65537 would
    // otherwise arrive as size 1.
    const auto sourceSize = static_cast<uint16_t>(std::clamp<int32_t>(source.DataSize, 0, MaxValueBufferSize));
    const auto targetSize = static_cast<uint16_t>(std::clamp<int32_t>(target.DataSize, 0, MaxValueBufferSize));
    // The conversion works in place: buffer holds the source's bytes before the call and the
    // target's afterwards. The target's DataType, DataSize and Scale must therefore be set by the
    // caller beforehand, since they steer the conversion and the length copied at the end.
    if (!ConvertFieldValue(from, sourceSize, source.Scale, buffer, target.Scale, targetSize, to)) {
        SetNullValue(target);
        return;
    }
    if (to == TYPE_STRING) {
        // A zero is forced into the last byte of the target's size, because the text is then taken
        // from a plain character pointer and its length is found by looking for that zero.
        buffer[targetSize > 0 ? targetSize - 1 : 0] = 0;
        StoreTextKeepingSize(target, reinterpret_cast<const char*>(buffer), target.DataSize);
        return;
    }
    std::memcpy(target.Value.get(), buffer, targetSize);
}

// CAST is the user asking for the conversion, so it gives the conversion's
// own result: a number beyond a 16- or 32-bit integer type keeps its low
// bits (a text is read as a 32-bit integer first). Storing such a number in
// a column is another matter: the column refuses it.
namespace {
// The number takes a detour through a wider integer, and StoreInteger then keeps the low bits that
// fit. CAST of the integer 100000 to SMALLINT passes through a LARGEINT and gives 100000 - 131072
// = -31072, where CastValue alone would give NULL. The text '70000' is read as an INTEGER and
// gives 70000 - 65536 = 4464. NULLs, BLOBs and other target types have no such detour.
void CastExplicitly(TExpToken& target, const TExpToken& source) {
    const uint8_t to = target.DataType;
    if (IsNullValue(source) || source.DataType == TYPE_BLOB ||
        (to != TYPE_SMALLINT && to != TYPE_WORD && to != TYPE_INTEGER))
        return CastValue(target, source);
    TExpToken wide;
    wide.DataType = source.DataType == TYPE_STRING ? TYPE_INTEGER : TYPE_LARGEINT;
    wide.SetDataSize(wide.DataType == TYPE_INTEGER ? 4 : 8);
    CastValue(wide, source);
    // A failure here is a source that does not even fit the wide type, or a text that is no
    // number; it stays NULL and no low bits are taken from it.
    if (IsNullValue(wide)) return SetNullValue(target);
    StoreInteger(target, IntegerOf(wide));
}
}  // namespace

// The source is first split into a day number and the milliseconds within that day, and the part
// is then computed from one of the two. A part the source's type does not have, such as the hour
// of a DATE or the year of a TIME, comes out as 0 and not as NULL; NULL is for a NULL source or a
// type that is no date or time.
void EvaluateExtract(const TExpToken& source, TExpToken& target) {
    if (IsNullValue(source)) {
        SetNullValue(target);
        return;
    }
    int64_t day = 0, time = 0;
    bool hasDate = false, hasTime = false;
    switch (source.DataType) {
        case TYPE_DATE:
            day = Load<int32_t>(source);
            hasDate = true;
            break;
        case TYPE_TIME:
            time = Load<int32_t>(source);
            hasTime = true;
            break;
        case TYPE_TIMESTAMP: {
            // A timestamp is a floating count of milliseconds, rounded so that a value a hair
            // below a whole millisecond does not lose it. The limit of 1e18 lies within 64 bits
            // and keeps the cast to int64_t defined; infinities and NaN are refused with it.
            const double ms = std::round(Load<double>(source));
            if (!std::isfinite(ms) || std::fabs(ms) > 1e18) RaiseEvaluationError("Invalid date and time value");
            const auto whole = static_cast<int64_t>(ms);
            day = whole / MSecsPerDay;
            time = whole % MSecsPerDay;
            // Integer division in C++ truncates towards zero, so a negative timestamp leaves a
            // negative remainder. For -1 the division gives day 0 and time -1, which becomes day
            // -1 and time 86399999, the last millisecond of the day before.
            if (time < 0) {
                time += MSecsPerDay;
                --day;
            }
            hasDate = hasTime = true;
            break;
        }
        default:
            SetNullValue(target);
            return;
    }
    int64_t part = 0;
    const uint8_t code = target.Code;
    if (code == fnExtractHour || code == fnExtractMinute || code == fnExtractSecond || code == fnExtractMSecond) {
        if (hasTime) {
            // Time 45296789 is 12:34:56.789: divided by 3600000 it gives 12; by 60000 it gives
            // 754, and 754 % 60 is 34; by 1000 it gives 45296, and 45296 % 60 is 56; the remainder
            // by 1000 is 789.
            switch (code) {
                case fnExtractHour: part = time / 3600000; break;
                case fnExtractMinute: part = time / 60000 % 60; break;
                case fnExtractSecond: part = time / 1000 % 60; break;
                default: part = time % 1000; break;
            }
        }
    } else if (hasDate) {
        // The range is checked for the date parts alone, before the day reaches the calendar
        // routines; the hour of a timestamp outside it is still answered. DateDelta moves the
        // engine's day count, whose first day is 1, to the origin of TDateTime.
        if (day < 1 || day > MaxDayNumber) RaiseEvaluationError("Invalid date and time value");
        const TDateTime date = static_cast<double>(day - DateDelta);
        int year = 0, month = 0, dayOfMonth = 0;
        switch (code) {
            case fnExtractYear:
            case fnExtractMonth:
            case fnExtractDay:
                DecodeDate(date, year, month, dayOfMonth);
                part = code == fnExtractYear ? year : (code == fnExtractMonth ? month : dayOfMonth);
                break;
            case fnExtractWeek: part = IsoWeekOfYear(date); break;
            case fnExtractDayOfWeek: part = IsoDayOfWeek(date); break;
            case fnExtractDayOfYear: part = DayOfYear(date); break;
            default: break;
        }
    }
    Store(target, static_cast<int32_t>(part));
}

// --- Families ---------------------------------------------------------------------------------

namespace {

// Evaluates one function token: Evaluate picks the family by the token's code, and the family's
// method evaluates the arguments it needs and writes the result into the same token. The object
// holds references and no state of its own between calls, so the token and the context must
// outlive it.
class TFunctionCall {
public:
    TFunctionCall(TExpToken& token, const TEvaluationContext& context, int depth)
        : Token(token), Context(context), Depth(depth) {}

    void Evaluate();

private:
    // For arguments the function cannot do without. Optional ones are tested with
    // Token.GetArgument, which gives a null pointer for an absent argument, before this is called.
    TExpToken& Argument(std::size_t index) {
        TExpToken* argument = Token.GetArgument(index);
        if (argument == nullptr) RaiseEvaluationError("Internal error: missing argument of " + Token.Text);
        return *argument;
    }
    // The value is left in the argument's own token, so the returned reference and any later
    // Argument(index) see the same result. Views taken of an argument's text point into that token
    // and hold until it is evaluated again.
    TExpToken& Evaluated(std::size_t index) {
        TExpToken& argument = Argument(index);
        EvaluateNode(argument, Context, Depth + 1);
        return argument;
    }
    // Evaluates from left to right and skips empty slots. It suits functions that need all their
    // arguments; the conditionals must not use it for their branches, as it would run those not
    // chosen.
    void EvaluateAll() {
        for (const TExpTree& argument : Token.Arguments)
            if (argument != nullptr) EvaluateNode(*argument, Context, Depth + 1);
    }
    // Reads the value as it stands in the argument and evaluates nothing, so Evaluated or
    // EvaluateAll must have run for that argument before.
    int64_t CountArgument(std::size_t index) {
        const TExpToken& argument = Argument(index);
        return ValueAsInteger(argument.DataType, argument.Value.get());
    }

    void Text();
    void Conditional();
    void NullIf();
    void Numeric();
    void Math();
    void TableFunction();
    void CurrentValue();

    TExpToken& Token;
    const TEvaluationContext& Context;
    int Depth;
};

void TFunctionCall::Text() {
    const uint8_t code = Token.Code;
    switch (code) {
        case fnUpper:
        case fnLower: {
            const TExpToken& text = Evaluated(0);
            if (text.IsNull) return SetNullValue(Token);
            // One buffer per thread, reused row after row; the room a long
            // text took is given back.
            thread_local std::string mapped;
            if (code == fnUpper)
                UpperCaseByLocale(Context.Locale, TextOf(text), mapped);
            else
                LowerCaseByLocale(Context.Locale, TextOf(text), mapped);
            // The result keeps at least the argument's size, and grows beyond it if the mapped
            // text is longer, since a change of case can change the number of bytes.
            StoreTextKeepingSize(Token, mapped, text.DataSize);
            // Swapping with a new string is what frees the memory; clear would keep the capacity
            // for the life of the thread.
            if (mapped.capacity() > KeptMappingRoom) std::string().swap(mapped);
            return;
        }
        case fnSubstring: {
            EvaluateAll();
            const std::string_view text = TextArgument(Argument(0));
            // Positions count from 1, and a start below 1 is taken as 1 without shortening the
            // count. For 'abcdef' from 3 there are 6 - 3 + 1 = 4 characters left, and a length of
            // 2 lowers that to 2, giving 'cd'. From 9 the count is -2, so the result is empty
            // before the count is made unsigned.
            const int64_t start = std::max<int64_t>(CountArgument(1), 1);
            int64_t count = static_cast<int64_t>(Utf8Length(text)) - start + 1;
            if (Token.GetArgument(2) != nullptr) count = std::min(count, CountArgument(2));
            if (count <= 0) return StoreText(Token, {});
            return StoreText(Token, MidText(text, static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
        }
        case fnReplace: {
            // The arguments are held in the order search, replacement, text, the reverse of the
            // order in which they are evaluated here. Each view points into a different argument
            // token, so evaluating the next one does not disturb it.
            const std::string_view text = TextArgument(Evaluated(2));
            const std::string_view replacement = TextArgument(Evaluated(1));
            const std::string_view search = TextArgument(Evaluated(0));
            return StoreText(Token, StrReplaceAll(text, search, replacement));
        }
        case fnPosition:
        case fnOccurs: {
            EvaluateAll();
            // The token holds the searched part first and the text second, while both routines
            // take the text first.
            const std::string_view sub = TextArgument(Argument(0)), text = TextArgument(Argument(1));
            const std::size_t result = code == fnPosition ? StrPosition(text, sub) : StrCountOccurrences(text, sub);
            return Store(Token, static_cast<int32_t>(result));
        }
        case fnTrimLeading:
        case fnTrimTrailing:
        case fnTrimBoth: {
            EvaluateAll();
            // One character is trimmed, not a set or a word: of 'xy' just the x counts. The text
            // is copied because the trimming routines change the string they are given.
            const std::string_view character = FirstCharacter(TextArgument(Argument(0)));
            std::string text(TextArgument(Argument(1)));
            if (code == fnTrimLeading)
                StrTrimCharLeft(text, character);
            else if (code == fnTrimTrailing)
                StrTrimCharRight(text, character);
            else
                StrTrimChar(text, character);
            return StoreText(Token, text);
        }
        case fnLength:
            return Store(Token, static_cast<int32_t>(Utf8Length(TextArgument(Evaluated(0)))));
        case fnLeft:
        case fnRight: {
            EvaluateAll();
            const std::string_view text = TextArgument(Argument(0));
            // A negative count becomes 0 before the conversion to an unsigned type, where -1 would
            // turn into a huge count and select the whole text.
            const auto count = static_cast<std::size_t>(std::max<int64_t>(CountArgument(1), 0));
            return StoreText(Token, code == fnLeft ? StrLeft(text, count) : StrRight(text, count));
        }
        case fnRepeat: {
            EvaluateAll();
            const std::string_view text = TextArgument(Argument(0));
            const int64_t count = CountArgument(1);
            if (count <= 0 || text.empty()) return StoreText(Token, {});
            if (static_cast<int64_t>(text.size()) * count >= std::numeric_limits<int32_t>::max())
                RaiseEvaluationError("Text value too long");
            return StoreText(Token, StrRepeat(text, static_cast<std::size_t>(count)));
        }
        case fnConcat: {
            EvaluateAll();
            const TExpToken& a = Argument(0);
            const TExpToken& b = Argument(1);
            // Both sizes include a terminating byte and the result needs one, hence the minus 1:
            // 'abc' with size 4 and 'de' with size 3 give 6. The size is set before the call, as
            // the operator writes its result into this token.
            Token.SetDataSize(std::max(a.DataSize + b.DataSize - 1, 1));
            Token.Scale = 0;
            return EvaluateBinaryOperator(opAdd, a, b, Token, Context.Locale);
        }
        default:
            return;
    }
}

void TFunctionCall::Conditional() {
    switch (Token.Code) {
        case fnIf:
            // The condition is evaluated first and then just the branch it selects, so an error in
            // the other branch, such as a failing function, does not arise. The chosen value is
            // converted to the type of the whole call.
            return CastValue(Token, Evaluated(ConditionHolds(Evaluated(0)) ? 1 : 2));
        case fnIfNull:
            // The first argument is merely tested: the result is the second one when it is NULL
            // and the third one otherwise.
            return CastValue(Token, Evaluated(IsNullValue(Evaluated(0)) ? 1 : 2));
        case fnCoalesce:
            for (std::size_t i = 0; i < Token.Arguments.size(); ++i) {
                const TExpToken& value = Evaluated(i);
                // The first value that is not NULL ends the loop, so the arguments after it are
                // not evaluated.
                if (!IsNullValue(value)) return CastValue(Token, value);
            }
            return SetNullValue(Token);
        case fnNullIf:
            return NullIf();
        case fnCase: {
            TExpToken& conditions = Argument(0);
            TExpToken& results = Argument(1);
            // The start value stands for ELSE, whose result follows those of the WHEN parts. With
            // two conditions, chosen stays 2 when neither holds and selects the third result;
            // without an ELSE that slot is absent and the CASE is NULL.
            std::size_t chosen = conditions.Arguments.size();
            for (std::size_t i = 0; i < conditions.Arguments.size(); ++i) {
                TExpToken* condition = conditions.Arguments[i].get();
                if (condition == nullptr) continue;
                // The depth grows by 2 because the condition hangs below the list node, which is
                // itself an argument of the CASE and is passed over here.
                EvaluateNode(*condition, Context, Depth + 2);
                if (ConditionHolds(*condition)) {
                    chosen = i;
                    break;
                }
            }
            TExpToken* result = results.GetArgument(chosen);
            if (result == nullptr) return SetNullValue(Token);
            EvaluateNode(*result, Context, Depth + 2);
            return CastValue(Token, *result);
        }
        default:  // the two lists of a CASE, on their own
            return EvaluateAll();
    }
}

void TFunctionCall::NullIf() {
    const TExpToken& value = Evaluated(0);
    const TExpToken& other = Evaluated(1);
    // The comparison needs a boolean token for its answer, since this token has the type of the
    // value to return. A third argument serves as that token when the tree has one; otherwise a
    // local one is set up, with the 2 bytes a boolean takes.
    TExpToken* work = Token.GetArgument(2);
    TExpToken local;
    if (work == nullptr) {
        local.DataType = TYPE_BOOLEAN;
        local.SetDataSize(2);
        work = &local;
    }
    EvaluateBinaryOperator(opEqual, value, other, *work, Context.Locale);
    if (Load<int16_t>(*work) != 0) return SetNullValue(Token);
    CastValue(Token, value);
}

void TFunctionCall::Numeric() {
    const uint8_t code = Token.Code;
    // MOD leaves before the NULL test below, as the operator gets both arguments as they are and
    // decides the result itself.
    if (code == fnMod) {
        EvaluateAll();
        return EvaluateBinaryOperator(opMod, Argument(0), Argument(1), Token, Context.Locale);
    }
    const TExpToken& value = Evaluated(0);
    if (code == fnRound || code == fnTruncate) {
        if (Token.GetArgument(1) != nullptr) EvaluateNode(Argument(1), Context, Depth + 1);
    }
    if (IsNullValue(value)) return SetNullValue(Token);
    switch (code) {
        case fnAbs:
            switch (value.DataType) {
                case TYPE_SMALLINT: {
                    const int16_t v = Load<int16_t>(value);
                    // The negation is done in unsigned arithmetic, where the smallest value of the
                    // type causes no signed overflow: -32768 as a SMALLINT comes back as -32768.
                    // The INTEGER and LARGEINT cases work alike.
                    return Store(Token, static_cast<int16_t>(v < 0 ? 0u - static_cast<uint16_t>(v) : v));
                }
                case TYPE_INTEGER: {
                    const int32_t v = Load<int32_t>(value);
                    return Store(Token, static_cast<int32_t>(v < 0 ? 0u - static_cast<uint32_t>(v) : v));
                }
                case TYPE_LARGEINT: {
                    const int64_t v = Load<int64_t>(value);
                    return Store(Token, static_cast<int64_t>(v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : v));
                }
                case TYPE_FLOAT: return Store(Token, std::fabs(Load<double>(value)));
                case TYPE_BCD: {
                    const int64_t c = CurrencyOf(value);
                    // The 128-bit step allows the smallest 64-bit amount to be negated, as its
                    // positive counterpart does not fit 64 bits.
                    return StoreCurrency(Token, CurrencyFromWide(c < 0 ? -static_cast<__int128>(c) : c, 1), value.Scale);
                }
                case TYPE_WORD: return Store(Token, Load<uint16_t>(value));
                default: return;
            }
        case fnRound:
        case fnTruncate: {
            const bool round = code == fnRound;
            // Without a second argument the value is rounded or truncated to no decimal places.
            // The argument has been evaluated above, which CountArgument relies on.
            const auto places =
                static_cast<uint8_t>(Token.GetArgument(1) != nullptr ? CountArgument(1) : 0);
            switch (value.DataType) {
                case TYPE_FLOAT: {
                    const long double v = Load<double>(value);
                    return StoreFloat(Token, Unguarded([&] { return round ? RoundFloat(places, v) : TruncFloat(places, v); }));
                }
                case TYPE_BCD: {
                    const int64_t r = Unguarded([&] {
                        return round ? RoundBcd(places, Load<TBcd>(value)) : TruncBcd(places, Load<TBcd>(value));
                    });
                    return StoreCurrency(Token, r, Token.Scale);
                }
                default:  // integers are whole already
                    return StoreInteger(Token, IntegerOf(value));
            }
        }
        case fnCeiling:
        case fnFloor: {
            const long double v = ValueAsFloat(value.DataType, value.Value.get());
            // CEILING of -2.5 gives -2 and FLOOR gives -3. The result is stored as a 64-bit
            // integer, so WholeNumber refuses a NaN or a value beyond that range.
            return Store(Token, WholeNumber(code == fnCeiling ? std::ceil(v) : std::floor(v)));
        }
        case fnSign: {
            const long double v = ValueAsFloat(value.DataType, value.Value.get());
            // A NaN is neither below nor above zero and would otherwise pass for 0.
            if (std::isnan(v)) RaiseEvaluationError(SInvalidFloatOperation);
            return Store(Token, static_cast<int32_t>(v < 0 ? -1 : (v > 0 ? 1 : 0)));
        }
        case fnYearsFromMSecs:
        case fnDaysFromMSecs:
        case fnHoursFromMSecs:
        case fnMinsFromMSecs:
        case fnSecsFromMSecs:
        case fnMSecsFromMSecs: {
            // Fractions of a millisecond are dropped towards zero, so 1500.7 counts as 1500 and
            // -1500.7 as -1500, before the parts are taken from the whole number.
            const int64_t ms = WholeNumber(std::trunc(ValueAsFloat(value.DataType, value.Value.get())));
            int64_t part = 0;
            switch (code) {
                case fnYearsFromMSecs: part = YearsFromMSecs(ms); break;
                case fnDaysFromMSecs: part = DaysFromMSecs(ms); break;
                case fnHoursFromMSecs: part = HoursFromMSecs(ms); break;
                case fnMinsFromMSecs: part = MinsFromMSecs(ms); break;
                case fnSecsFromMSecs: part = SecsFromMSecs(ms); break;
                default: part = MSecsFromMSecs(ms); break;
            }
            return Store(Token, static_cast<int32_t>(part));
        }
        default:
            return;
    }
}

void TFunctionCall::Math() {
    const uint8_t code = Token.Code;
    // PI and RAND are dealt with before the common path, which requires a first argument.
    if (code == fnPi) return Store(Token, std::numbers::pi);
    if (code == fnRand) {
        const TExpToken* bound = Token.GetArgument(0);
        if (bound != nullptr) EvaluateNode(Argument(0), Context, Depth + 1);
        // No bound, or a NULL one, asks for a fraction from 0 up to but not including 1: the
        // divisor 2^32 exceeds the greatest 32-bit number by one. The pointer was taken before the
        // evaluation but sees its result, as an argument keeps its value in place.
        if (bound == nullptr || IsNullValue(*bound))
            return Store(Token, static_cast<double>(Random(std::numeric_limits<uint32_t>::max())) / 4294967296.0);
        // Below a negative bound n: n + 1 to 0.
        const int64_t n = CountArgument(0);
        const auto range = static_cast<uint32_t>(n < 0 ? -n : n);
        const int64_t drawn = Random(range);
        return Store(Token, static_cast<double>(n < 0 ? -drawn : drawn));
    }
    const TExpToken& x = Evaluated(0);
    const TExpToken* y = nullptr;
    if (code == fnAtan2 || code == fnPower) y = &Evaluated(1);
    if (IsNullValue(x) || (y != nullptr && IsNullValue(*y))) return SetNullValue(Token);
    const long double a = ValueAsFloat(x.DataType, x.Value.get());
    const long double b = y != nullptr ? ValueAsFloat(y->DataType, y->Value.get()) : 0;
    long double result = 0;
    // Set for the functions whose missing value is NULL. The others hand a result that is not
    // finite on to StoreFloat: SQRT of -1 raises the error, while LOG of 0 or ACOS of 2 is NULL.
    bool guarded = false;
    switch (code) {
        case fnAcos: result = std::acos(a), guarded = true; break;
        case fnAsin: result = std::asin(a), guarded = true; break;
        case fnAtan: result = std::atan2(a, 1.0L); break;
        case fnAtan2: result = std::atan2(a, b); break;
        case fnCos: result = std::cos(a); break;
        case fnCot: result = 1.0L / std::tan(a), guarded = true; break;
        case fnDegrees: result = a * 180.0L / std::numbers::pi_v<long double>; break;
        case fnExp: result = std::exp(a), guarded = true; break;
        case fnLog: result = std::log(a), guarded = true; break;
        case fnLog10: result = std::log10(a), guarded = true; break;
        case fnPower: result = std::pow(a, b); break;
        case fnRadians: result = a * std::numbers::pi_v<long double> / 180.0L; break;
        case fnSin: result = std::sin(a); break;
        case fnSqrt: result = std::sqrt(a); break;
        case fnTan: result = std::tan(a); break;
        default: return;
    }
    // The test is made on the double that would be stored, not on the wider result: where long
    // double has a larger range, EXP of 1000 is finite in it but infinite as a double, and must
    // count as having no value.
    const auto stored = static_cast<double>(result);
    if (guarded && !std::isfinite(stored)) return SetNullValue(Token);
    StoreFloat(Token, result);
}

void TFunctionCall::TableFunction() {
    const TExpressionTableServices& services = ExpressionTableServices();
    const uint8_t code = Token.Code;
    // These two read no argument. A token bound to no table gives 0 without consulting the
    // service, so the error for an absent service is raised just for a bound one.
    if (code == fnLastAutoInc || code == fnIdentCurrent) {
        int32_t value = 0;
        if (Token.SourceTable != nullptr) {
            if (services.LastAutoIncValue == nullptr) RaiseEvaluationError(Token.Text + " cannot be evaluated here");
            value = services.LastAutoIncValue(Token);
        }
        return Store(Token, value);
    }
    EvaluateAll();
    const TExpToken& search = Argument(0);
    const TExpToken& column = Argument(1);
    // The services need a real column of a table or query, whose token they receive together with
    // both texts. For any other expression the search is false and the count 0, with no error.
    const bool bound = column.Kind == ekColumn && (column.SourceTable != nullptr || column.Query != nullptr);
    if (code == fnTextSearch) {
        bool found = false;
        if (bound) {
            if (services.TextSearch == nullptr) RaiseEvaluationError(Token.Text + " cannot be evaluated here");
            found = services.TextSearch(column, TextArgument(column), TextArgument(search));
        }
        return StoreBoolean(Token, found);
    }
    int32_t count = 0;
    if (bound) {
        if (services.TextOccurs == nullptr) RaiseEvaluationError(Token.Text + " cannot be evaluated here");
        count = services.TextOccurs(column, TextArgument(column), TextArgument(search));
    }
    Store(Token, count);
}

void TFunctionCall::CurrentValue() {
    switch (Token.Code) {
        // The clock is read anew at each evaluation. The forms stored are those EvaluateExtract
        // reads: a day number for a date, milliseconds of the day for a time, and one count of
        // milliseconds for a timestamp.
        case fnCurrentDate: return Store(Token, DateTimeToTimeStamp(Now()).Date);
        case fnCurrentTime: return Store(Token, DateTimeToTimeStamp(Now()).Time);
        case fnCurrentTimestamp: return Store(Token, TimeStampToMSecs(DateTimeToTimeStamp(Now())));
        default: return StoreText(Token, CreateGuidText());
    }
}

void TFunctionCall::Evaluate() {
    const uint8_t code = Token.Code;
    // Tested before the switch, so an aggregate's code does not reach the families. The argument's
    // value for the current row is passed on as it is, with no conversion to a declared type.
    if (IsAggregateCode(code)) {
        const TExpToken& value = Evaluated(0);
        Token.AssignValue(value);
        return;
    }
    switch (code) {
        case fnUpper:
        case fnLower:
        case fnSubstring:
        case fnReplace:
        case fnPosition:
        case fnOccurs:
        case fnTrimLeading:
        case fnTrimTrailing:
        case fnTrimBoth:
        case fnLength:
        case fnLeft:
        case fnRight:
        case fnRepeat:
        case fnConcat:
            return Text();
        case fnCast:
            // The one place that uses CastExplicitly; the conditionals call CastValue, so a number
            // too large for their result type becomes NULL and does not lose its high bits.
            return CastExplicitly(Token, Evaluated(0));
        case fnIf:
        case fnIfNull:
        case fnCoalesce:
        case fnNullIf:
        case fnCase:
        case fnCaseWhenList:
        case fnCaseThenList:
            return Conditional();
        case fnAbs:
        case fnRound:
        case fnTruncate:
        case fnMod:
        case fnCeiling:
        case fnFloor:
        case fnSign:
        case fnYearsFromMSecs:
        case fnDaysFromMSecs:
        case fnHoursFromMSecs:
        case fnMinsFromMSecs:
        case fnSecsFromMSecs:
        case fnMSecsFromMSecs:
            return Numeric();
        case fnAcos:
        case fnAsin:
        case fnAtan:
        case fnAtan2:
        case fnCos:
        case fnCot:
        case fnDegrees:
        case fnExp:
        case fnLog:
        case fnLog10:
        case fnPi:
        case fnPower:
        case fnRadians:
        case fnRand:
        case fnSin:
        case fnSqrt:
        case fnTan:
            return Math();
        case fnTextSearch:
        case fnTextOccurs:
        case fnLastAutoInc:
        case fnIdentCurrent:
            return TableFunction();
        case fnCustom:
            // The depth goes on unraised here, unlike in Evaluated, which adds 1 for each
            // argument.
            return CallCustomFunction(Token, Context, Depth);
        case fnCurrentDate:
        case fnCurrentTime:
        case fnCurrentTimestamp:
        case fnCurrentGuid:
            return CurrentValue();
        default:
            // The EXTRACT codes are recognised as a range, so a code for a further date part has
            // to lie between these two. A code that no family knows leaves the token as it was.
            if (code >= fnExtractYear && code <= fnExtractMSecond) return EvaluateExtract(Evaluated(0), Token);
            return;
    }
}

}  // namespace

void EvaluateFunction(TExpToken& token, const TEvaluationContext& context, int depth) {
    TFunctionCall(token, context, depth).Evaluate();
}

}  // namespace vesora::vdblb
