// The prepared copy of a condition, constant conversion and the small
// rearrangements of comparisons.
#include "engine/expression/filter_preparation.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/operator_evaluation.h"
#include "engine/expression/stack_room.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

using namespace expression_values;

// --- Constants ----------------------------------------------------------------------

namespace {

// Copies bytes rather than storing through a typed pointer, so result needs no alignment. T alone
// decides how many bytes are written, which is why the callers cast to the exact width of the
// target type first.
template <typename T>
void Write(void* result, T v) {
    std::memcpy(result, &v, sizeof v);
}

// The value as a whole number, floats and packed decimals truncated toward
// zero, and whether it was whole already. Floats beyond 64 bits are forced
// to the nearest end.
int64_t WholeValue(uint8_t type, const void* value, bool& clamped) {
    // clamped is set here but not cleared, so the caller must start it at false. Losing a fraction
    // does not set it: 2.7 gives 2 and -2.7 gives -2 with clamped untouched.
    switch (type) {
        case TYPE_BOOLEAN: return LoadAt<int16_t>(value) != 0 ? 1 : 0;
        case TYPE_SMALLINT: return LoadAt<int16_t>(value);
        case TYPE_WORD: return LoadAt<uint16_t>(value);
        case TYPE_INTEGER: return LoadAt<int32_t>(value);
        case TYPE_LARGEINT: return LoadAt<int64_t>(value);
        case TYPE_BCD: return BcdToCurrency(LoadAt<TBcd>(value)) / CurrencyScale;
        case TYPE_FLOAT: {
            const double v = std::trunc(LoadAt<double>(value));
            // NaN fails both range tests below and would reach the cast, whose result is undefined
            // for it.
            if (std::isnan(v)) {
                clamped = true;
                return 0;
            }
            // The two bounds differ on purpose. 2^63 is exact as a double but one more than
            // int64_t holds, so it is clamped already; -2^63 is the lowest int64_t itself and
            // passes.
            if (v >= 9223372036854775808.0) {
                clamped = true;
                return std::numeric_limits<int64_t>::max();
            }
            if (v < -9223372036854775808.0) {
                clamped = true;
                return std::numeric_limits<int64_t>::min();
            }
            return static_cast<int64_t>(v);
        }
        default: return 0;
    }
}

// Only raises the flag, so that a clamp already reported by WholeValue survives the second check.
// With the range 0 to 65535, -5 gives 0 and 70000 gives 65535, both clamped.
int64_t Clamp(int64_t value, int64_t low, int64_t high, bool& clamped) {
    if (value < low || value > high) {
        clamped = true;
        return value < low ? low : high;
    }
    return value;
}

}  // namespace

// False means that there is no conversion between the two types, or that the BCD could not be
// built; result is then not written. True with clamped set means that a value was written but had
// to be forced into range. places matters for BCD targets only.
bool ConvertConstantValue(uint8_t fromType, const void* value, uint8_t toType, uint8_t places, void* result,
                          bool& clamped) {
    clamped = false;
    const bool fromInteger = IsIntegerType(fromType) || fromType == TYPE_BOOLEAN;
    const bool fromNumber = fromInteger || fromType == TYPE_FLOAT || fromType == TYPE_BCD;
    switch (toType) {
        case TYPE_DATE:
            if (fromType != TYPE_TIMESTAMP) return false;
            // Rounded to whole milliseconds first, then floored to the day. Floor rather than
            // truncation keeps times before day 0 on their own day: -1 ms belongs to day -1, not
            // to day 0.
            Write(result, static_cast<int32_t>(std::floor(std::round(LoadAt<double>(value)) / MSecsPerDayFloat)));
            return true;
        case TYPE_TIMESTAMP:
            if (fromType != TYPE_DATE) return false;
            // A date becomes the first instant of its day, so a later comparison with a timestamp
            // column matches midnight only.
            Write(result, LoadAt<int32_t>(value) * MSecsPerDayFloat);
            return true;
        case TYPE_BOOLEAN:
            if (!IsIntegerType(fromType)) return false;
            Write<int16_t>(result, WholeValue(fromType, value, clamped) != 0 ? 1 : 0);
            return true;
        case TYPE_SMALLINT:
            if (!fromNumber) return false;
            Write(result, static_cast<int16_t>(Clamp(WholeValue(fromType, value, clamped), -32768, 32767, clamped)));
            return true;
        case TYPE_WORD:
            if (!fromNumber) return false;
            Write(result, static_cast<uint16_t>(Clamp(WholeValue(fromType, value, clamped), 0, 65535, clamped)));
            return true;
        case TYPE_INTEGER:
            if (!fromNumber) return false;
            Write(result, static_cast<int32_t>(Clamp(WholeValue(fromType, value, clamped),
                                                     std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max(), clamped)));
            return true;
        case TYPE_LARGEINT:
            if (!fromNumber) return false;
            Write(result, WholeValue(fromType, value, clamped));
            return true;
        case TYPE_FLOAT:
            // Booleans convert to the whole number types above, as 0 or 1, but not to FLOAT or
            // BCD.
            if (!fromNumber || fromType == TYPE_BOOLEAN) return false;
            Write(result, static_cast<double>(ValueAsFloat(fromType, value)));
            return true;
        case TYPE_BCD: {
            if (!fromNumber || fromType == TYPE_BOOLEAN) return false;
            // Goes through a currency amount with four decimals. A float is rounded there, not
            // truncated: 1.23456 becomes 12345.6, then 12346, that is 1.2346. The equality test in
            // EvaluateToConstant notices such a change.
            long double amount = fromType == TYPE_FLOAT ? std::nearbyint(LoadAt<double>(value) * 10000.0L)
                                                        : static_cast<long double>(WholeValue(fromType, value, clamped)) * CurrencyScale;
            int64_t currency;
            // NaN and amounts at or beyond the ends of int64_t are settled before the cast below,
            // which is defined only for values that fit.
            if (std::isnan(amount)) {
                clamped = true;
                currency = 0;
            } else if (amount >= 9223372036854775807.0L || amount <= -9223372036854775808.0L) {
                clamped = true;
                currency = amount > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
            } else {
                currency = static_cast<int64_t>(amount);
            }
            TBcd bcd;
            if (!CurrencyToBcd(places, bcd, currency)) return false;
            Write(result, bcd);
            return true;
        }
        default:
            return false;
    }
}

// Evaluates the expression in place, so its own token holds the value afterwards, then copies that
// value into a new constant. typeToken is the other side of the comparison and gives the type to
// aim for. The constant keeps the text and position of the expression it replaces.
TExpTree EvaluateToConstant(TDataEngine& engine, const TExpToken& typeToken, TExpToken& expression, void* context,
                            TColumnAccess* columnAccess, uint32_t locale) {
    EvaluateExpression(engine, expression, nullptr, context, columnAccess, locale);
    auto constant = std::make_unique<TExpToken>();
    constant->Kind = ekConstant;
    constant->Text = ExpressionToText(&expression);
    constant->Line = expression.Line;
    constant->Column = expression.Column;
    constant->Query = expression.Query;
    constant->AssignValue(expression);
    constant->ConvertFailed = false;
    // Strings keep their type whatever the other side is; NULL and values already of the wanted
    // type have nothing to convert.
    if (constant->DataType == TYPE_STRING || constant->DataType == typeToken.DataType || constant->IsNull)
        return constant;

    uint8_t converted[MinValueCapacity] = {};
    bool clamped = false;
    // Without a conversion between the types the constant goes back in its own type and
    // ConvertFailed stays false. The flag is kept for conversions that were possible but changed
    // the value.
    if (!ConvertConstantValue(constant->DataType, constant->Value.get(), typeToken.DataType, typeToken.Scale, converted,
                              clamped))
        return constant;
    // The converted value serves only when it answers every comparison as
    // the value itself does: when the two are equal by the engine's own rules.
    TExpToken candidate;
    candidate.DataType = typeToken.DataType;
    candidate.SubType = typeToken.SubType;
    candidate.Scale = typeToken.Scale;
    candidate.SetDataSize(std::max(typeToken.DataSize, 1));
    // Copies the whole buffer, not just DataSize bytes, so the candidate's Value must have room
    // for MinValueCapacity bytes even for a two-byte type.
    std::memcpy(candidate.Value.get(), converted, sizeof converted);
    TExpToken same;
    same.DataType = TYPE_BOOLEAN;
    same.SetDataSize(2);
    // Take an INTEGER column compared with 2.5: the candidate is 2, 2 = 2.5 is false, and the
    // constant stays 2.5 with ConvertFailed set. Using 2 would make "column < 2.5" miss the
    // records holding 2. For 2.0 the candidate is equal and the constant becomes an INTEGER.
    WithEvaluationErrors(engine, [&] { EvaluateBinaryOperator(opEqual, candidate, *constant, same, locale); });
    // A clamped value is turned down whatever the comparison answered, since it stands for a
    // number outside the target's range.
    if (clamped || Load<int16_t>(same) == 0) {
        constant->ConvertFailed = true;
        return constant;
    }
    constant->AssignValue(candidate);
    constant->ConvertFailed = false;
    return constant;
}

// True when the unescaped wildcards form a single run at the end of the text. With '*' and no
// escape, "abc*", "abc**" and "*" qualify; "abc", "a*b*" and the empty text do not.
bool IsTrailingWildcardPattern(std::string_view text, char wildcard, std::string_view escape) {
    if (text.empty()) return false;
    // Whether the byte at i follows an escape character (a whole one: UTF-8
    // never ends one character with the bytes of another).
    const auto escaped = [&](std::size_t i) {
        return !escape.empty() && i >= escape.size() && text.substr(i - escape.size(), escape.size()) == escape;
    };
    // A text of wildcards alone qualifies at once, unless the wildcard is also the escape
    // character: then "%%" stands for a literal percent sign and the checks below must decide.
    if (text.front() == wildcard && escape != std::string_view(&wildcard, 1) &&
        text.find_first_not_of(wildcard) == std::string_view::npos)
        return true;
    // With the escape "\", the text "50\%" ends in a literal percent sign and is no prefix
    // pattern.
    if (text.back() != wildcard || escaped(text.size() - 1)) return false;
    // The run may start with an escaped wildcard. In "a\%%" it starts at index 2, but the loop
    // below looks only before it, so the text qualifies, and LiteralPrefix later turns it into
    // "a%".
    std::size_t runStart = text.size();
    while (runStart > 0 && text[runStart - 1] == wildcard) --runStart;
    for (std::size_t i = 0; i < runStart; ++i)
        if (text[i] == wildcard && !escaped(i)) return false;
    return true;
}

// --- Rearranging comparisons ---------------------------------------------------------------

// The sign goes with the code, so that a mirrored comparison reads as it
// is evaluated when a plan shows it.
void MirrorOperatorCode(TExpToken& token) {
    // The text changes only when it is one of the four signs; a token that carries other text
    // keeps it.
    const auto mirror = [&](uint8_t code, const char* sign) {
        token.Code = code;
        if (token.Text == "<" || token.Text == ">" || token.Text == "<=" || token.Text == ">=") token.Text = sign;
    };
    // Only the order comparisons change. = and <> read the same from both sides and fall to the
    // default.
    switch (token.Code) {
        case opGreater: mirror(opLess, "<"); break;
        case opLess: mirror(opGreater, ">"); break;
        case opGreaterOrEqual: mirror(opLessOrEqual, "<="); break;
        case opLessOrEqual: mirror(opGreaterOrEqual, ">="); break;
        default: break;
    }
}

// Both operands stay under the same token, so their Parent pointers remain right.
void SwapOperands(TExpToken& token) { std::swap(token.Left, token.Right); }

// "5 > x" becomes "x < 5". Code and operands must change together; either step alone would alter
// the result.
void MirrorComparison(TExpToken& token) {
    MirrorOperatorCode(token);
    SwapOperands(token);
}

namespace {

// The slot of parent that holds child, or nullptr.
TExpTree* SlotOf(TExpToken* parent, const TExpToken* child) {
    if (parent == nullptr) return nullptr;
    if (parent->Left.get() == child) return &parent->Left;
    if (parent->Right.get() == child) return &parent->Right;
    for (TExpTree& argument : parent->Arguments)
        if (argument.get() == child) return &argument;
    return nullptr;
}

}  // namespace

// Does nothing when either node is a root or is not found under its Parent. Neither node may
// contain the other: the swap would then make a sub-tree own itself.
void ExchangeSubtrees(TExpToken& a, TExpToken& b) {
    TExpToken* parentA = a.Parent;
    TExpToken* parentB = b.Parent;
    // Both slots are looked up before the swap, because SlotOf searches by the child's address and
    // would no longer find it under the old parent.
    TExpTree* slotA = SlotOf(parentA, &a);
    TExpTree* slotB = SlotOf(parentB, &b);
    if (slotA == nullptr || slotB == nullptr) return;
    std::swap(*slotA, *slotB);
    a.Parent = parentB;
    b.Parent = parentA;
}

// --- Preparation -----------------------------------------------------------------------------

namespace {

// Walks a condition recursively and builds a new tree beside it. Prepare chooses by token kind and
// the specialised methods call back into it for their operands. Operands that depend on no column
// are mostly evaluated once into constants, and comparisons with a suitable text constant become
// ekTextCompare nodes. The source tree keeps its shape, though tokens evaluated on the way hold
// their values afterwards.
class TFilterPreparation {
public:
    TFilterPreparation(TDataEngine& engine, void* context, TColumnAccess* columnAccess, uint32_t locale,
                       bool caseInsensitive, bool noPartialCompare)
        : Engine(engine), Context(context), Access(columnAccess), Locale(locale), CaseInsensitive(caseInsensitive),
          NoPartialCompare(noPartialCompare) {}

    TExpTree Prepare(TExpToken& token, int depth);

private:
    TExpTree Constant(const TExpToken& type, TExpToken& expression) {
        return EvaluateToConstant(Engine, type, expression, Context, Access, Locale);
    }
    // A record-dependent operand prepared, any other made a constant typed as type.
    TExpTree Operand(TExpToken& operand, const TExpToken& type, int depth) {
        return ContainsColumnReference(&operand) ? Prepare(operand, depth + 1) : Constant(type, operand);
    }
    TExpTree PrepareComparison(TExpToken& token, int depth);
    TExpTree PrepareLike(TExpToken& token, int depth);
    TExpTree PrepareList(TExpToken& token, int depth);
    TExpTree PrepareFunction(TExpToken& token, int depth);

    TDataEngine& Engine;
    void* Context;
    TColumnAccess* Access;
    uint32_t Locale;
    // Applies to = and <> with a string constant; PrepareLike does not look at it.
    bool CaseInsensitive;
    // Leaves a trailing * in the constant as ordinary text instead of turning the comparison into
    // one on the prefix.
    bool NoPartialCompare;
};

// A copy of the token alone: no operands, its argument slots empty.
TExpTree CopyNode(const TExpToken& source) {
    auto node = std::make_unique<TExpToken>();
    node->Assign(source);
    // The copy must not point into the source tree. SetLeft, SetRight or SetArgument gives it its
    // new parent when it is put in place.
    node->Parent = nullptr;
    node->Line = source.Line;
    node->Column = source.Column;
    node->FunctionCache = source.FunctionCache;
    return node;
}

// Raising here ends the whole preparation, so callers can use the reference without a test of
// their own.
TExpToken& Required(TExpToken* operand) {
    if (operand == nullptr) RaiseEvaluationError("Internal error: missing operand");
    return *operand;
}

// Parent is set before the move, after which child is empty. An empty child is accepted, since
// Prepare returns none for a kind it does not know.
void SetLeft(TExpToken& node, TExpTree child) {
    if (child) child->Parent = &node;
    node.Left = std::move(child);
}

void SetRight(TExpToken& node, TExpTree child) {
    if (child) child->Parent = &node;
    node.Right = std::move(child);
}

void SetArgument(TExpToken& node, std::size_t index, TExpTree child) {
    if (child) child->Parent = &node;
    node.SetArgument(index, std::move(child));
}

// Holds for UPPER(Name) against UPPER('abc'), but not against LOWER('abc') or a bare 'abc'. The
// tested side must be the one that wraps the column.
bool SameCaseFunction(const TExpToken* tested, const TExpToken* other) {
    return IsUpperLowerOfColumn(tested) && IsCaseFunction(other) && other->Code == tested->Code;
}

// The comparison that holds for every record (=) or for none (<>): TRUE
// compared with TRUE.
void MakeAlwaysEqual(TExpToken& node) {
    // Code is left alone, and it decides the outcome: with = the node is true for every record,
    // with <> for none. The old operands are destroyed here, so references a caller still holds to
    // them must not be used afterwards.
    node.Left.reset();
    node.Right.reset();
    node.Arguments.clear();
    node.Kind = ekBinaryOperator;
    node.PrefixLength = 0;
    SetLeft(node, NewTrueConstant(node));
    SetRight(node, NewTrueConstant(node));
}

// A prefix comparison on the constant's text: the text becomes literal,
// the comparison covers its characters, or always holds when none is left.
void MakePrefixComparison(TExpToken& node, TExpToken& constant, const std::string& literal) {
    // An empty literal cannot be expressed as a prefix of length 0, because 0 is what a comparison
    // of the whole text carries.
    if (literal.empty()) return MakeAlwaysEqual(node);
    StoreText(constant, literal);
    // Counted in characters, not bytes: "Zoë" takes four bytes in UTF-8 but gives 3.
    node.PrefixLength = static_cast<int32_t>(Utf8Length(literal));
}

// The literal text a LIKE pattern that only ends in % requires at the start:
// the pattern up to its final unescaped %, escapes removed.
std::string LiteralPrefix(std::string_view pattern, std::string_view escape) {
    std::string literal;
    for (std::size_t i = 0; i < pattern.size();) {
        // An escape is dropped and the character after it copied literally, so "50\%%" with "\"
        // gives "50%" and stops at the last sign. An escape with nothing after it is copied as
        // plain text.
        if (!escape.empty() && pattern.substr(i, escape.size()) == escape && i + escape.size() < pattern.size()) {
            i += escape.size();
            const std::size_t length = Utf8CharLength(pattern, i);
            literal += pattern.substr(i, length);
            i += length;
            continue;
        }
        if (pattern[i] == '%') break;
        literal += pattern[i++];
    }
    return literal;
}

bool IsStringConstant(const TExpToken* token) {
    return token != nullptr && token->Kind == ekConstant && token->DataType == TYPE_STRING && !token->IsNull;
}

TExpTree TFilterPreparation::PrepareComparison(TExpToken& token, int depth) {
    TExpToken& left = Required(token.Left.get());
    TExpToken& right = Required(token.Right.get());
    TExpTree node = CopyNode(token);
    // Tested on the source operands, because the right one may become a plain constant below and
    // its UPPER or LOWER would no longer be visible.
    if (SameCaseFunction(&left, &right)) node->CaseInsensitive = true;
    SetLeft(*node, Prepare(left, depth + 1));
    // The left operand serves as the type for the right one, so a constant on the right is
    // converted to the column's type where that keeps its value.
    SetRight(*node, Operand(right, left, depth));
    // Order comparisons and constants that are not text, or are NULL, are finished here; only =
    // and <> can be text comparisons.
    if ((node->Code != opEqual && node->Code != opNotEqual) || !IsStringConstant(node->Right.get())) return node;
    TExpToken& constant = *node->Right;
    const std::string text(TextOf(constant));
    const bool partial = IsTrailingWildcardPattern(text, '*', "");
    if (!CaseInsensitive && !partial) return node;
    node->Kind = ekTextCompare;
    node->CaseInsensitive = CaseInsensitive;
    node->PrefixLength = 0;
    // "Smi**" becomes the literal "Smi" with length 3. For a text of stars only, find_last_not_of
    // gives npos, and npos + 1 wraps to 0, so the literal is empty and the comparison always holds
    // for =.
    if (partial && !NoPartialCompare) MakePrefixComparison(*node, constant, text.substr(0, text.find_last_not_of('*') + 1));
    return node;
}

TExpTree TFilterPreparation::PrepareLike(TExpToken& token, int depth) {
    TExpToken& value = Required(token.GetArgument(0));
    TExpToken& pattern = Required(token.GetArgument(1));
    TExpToken* escapeOperand = token.GetArgument(2);
    TExpTree node = CopyNode(token);
    if (SameCaseFunction(&value, &pattern)) node->CaseInsensitive = true;
    SetArgument(*node, 0, Prepare(value, depth + 1));
    SetArgument(*node, 1, Operand(pattern, value, depth));
    std::string escape;
    bool escapeKnown = true;
    if (escapeOperand != nullptr) {
        SetArgument(*node, 2, Prepare(*escapeOperand, depth + 1));
        const TExpToken& prepared = *node->Arguments[2];
        // An escape that is not a constant after preparation may differ between records, so the
        // pattern cannot be analysed and the node stays a LIKE.
        escapeKnown = prepared.Kind == ekConstant;
        // Only the first character counts, taken as a whole UTF-8 character. A NULL escape leaves
        // the string empty, which means no escape.
        if (escapeKnown && !prepared.IsNull) escape = Utf8Left(TextOf(prepared), 1);
    }
    // Points at the node, not at its slot, so it stays valid when the pattern is moved from
    // Arguments to Right below.
    TExpToken* preparedPattern = node->Arguments[1].get();
    if (!escapeKnown || !IsStringConstant(preparedPattern)) return node;
    const std::string text(TextOf(*preparedPattern));
    // Any underscore keeps the ordinary LIKE, even an escaped one, since a prefix comparison has
    // no form for a single-character wildcard.
    if (text.find('_') != std::string::npos || !IsTrailingWildcardPattern(text, '%', escape)) return node;

    // The pattern asks for a literal start: a prefix comparison.
    node->Kind = ekTextCompare;
    // Name LIKE 'Ab%' becomes = on the prefix "Ab" of length 2, and NOT LIKE becomes <>. The moved
    // operands keep this node as their parent, so no Parent changes.
    node->Code = token.Code == opLike ? opEqual : opNotEqual;
    node->Left = std::move(node->Arguments[0]);
    node->Right = std::move(node->Arguments[1]);
    node->Arguments.clear();
    MakePrefixComparison(*node, *preparedPattern, LiteralPrefix(text, escape));
    return node;
}

// Serves BETWEEN as well as IN: argument 0 is the value tested, and the others are items or
// bounds, typed after it.
TExpTree TFilterPreparation::PrepareList(TExpToken& token, int depth) {
    TExpToken& value = Required(token.GetArgument(0));
    TExpTree node = CopyNode(token);
    // A single item without the same case function turns the flag off for the whole list, as it
    // applies to the node and not to one item. A list without items does not set it.
    bool caseInsensitive = IsUpperLowerOfColumn(&value) && token.Arguments.size() > 1;
    for (std::size_t i = 1; i < token.Arguments.size(); ++i)
        caseInsensitive = caseInsensitive && SameCaseFunction(&value, token.Arguments[i].get());
    if (caseInsensitive) node->CaseInsensitive = true;
    SetArgument(*node, 0, Prepare(value, depth + 1));
    // An IN list's constants go into one packed node as they are made, so
    // that a list of a great many items is not held twice as nodes.
    const bool in = token.Code == opInList || token.Code == opNotInList;
    TListItemPacker packer;
    bool packing = in;
    // The next free slot, which stays at 1 while items go into the packer and so falls behind i
    // until the packer refuses one.
    std::size_t slot = 1;
    for (std::size_t i = 1; i < token.Arguments.size(); ++i) {
        TExpTree item = Operand(Required(token.Arguments[i].get()), value, depth);
        if (item && item->Kind == ekConstant) item->FitValue();
        if (packing && packer.Add(item)) continue;
        // The first refused item ends packing for good. If the third of four items is refused, the
        // first two return to slots 1 and 2, the refused one takes slot 3 and the last slot 4, so
        // the order is kept.
        if (packing) {
            for (TExpTree& packed : packer.Unpack()) SetArgument(*node, slot++, std::move(packed));
            packing = false;
        }
        SetArgument(*node, slot++, std::move(item));
    }
    // Every item was packed: the node shrinks to the value and the one packed node, and the unused
    // slots go away.
    if (packing && token.Arguments.size() > 1) {
        node->Arguments.resize(2);
        SetArgument(*node, 1, packer.Finish());
    }
    return node;
}

TExpTree TFilterPreparation::PrepareFunction(TExpToken& token, int depth) {
    TExpTree node = CopyNode(token);
    const bool caseLists = token.Code == fnCase;
    for (std::size_t i = 0; i < token.Arguments.size(); ++i) {
        TExpToken* argument = token.Arguments[i].get();
        // An omitted argument leaves its slot empty, so the positions of the others do not shift.
        if (argument == nullptr) continue;
        // The two lists of a CASE are its structure, not values: their
        // entries are prepared one by one.
        if (caseLists && argument->Kind == ekFunction &&
            (argument->Code == fnCaseWhenList || argument->Code == fnCaseThenList)) {
            // Called directly, because Operand would try to evaluate a list without column
            // references as if it were a value.
            SetArgument(*node, i, PrepareFunction(*argument, depth + 1));
            continue;
        }
        // The argument serves as its own type, so a constant made from it is not converted.
        SetArgument(*node, i, Operand(*argument, *argument, depth));
    }
    return node;
}

TExpTree TFilterPreparation::Prepare(TExpToken& token, int depth) {
    // The recursion has two limits: the depth bounds the tree itself, and the stack check covers
    // threads that have little room left before that depth is reached.
    if (depth > MaxExpressionDepth || StackRunsShort()) RaiseEvaluationError("Expression nested too deeply");
    switch (token.Kind) {
        case ekUnaryOperator: {
            TExpToken& operand = Required(token.Left.get());
            // An operator over a constant operand is evaluated whole, so a negated number becomes
            // one constant.
            if (!ContainsColumnReference(&operand)) return Constant(token, token);
            TExpTree node = CopyNode(token);
            SetLeft(*node, Prepare(operand, depth + 1));
            return node;
        }
        case ekBinaryOperator: {
            // Relies on the six comparison codes being contiguous, from opEqual to opLessOrEqual;
            // a code inserted between them would be treated as a comparison.
            if (token.Code >= opEqual && token.Code <= opLessOrEqual) return PrepareComparison(token, depth);
            TExpToken& left = Required(token.Left.get());
            TExpToken& right = Required(token.Right.get());
            TExpTree node = CopyNode(token);
            // Each side is typed after itself, not after the other. In an AND or a sum the
            // operands are independent, and a side without columns simply becomes its own
            // constant.
            SetLeft(*node, Operand(left, left, depth));
            SetRight(*node, Operand(right, right, depth));
            return node;
        }
        case ekPredicate:
            switch (token.Code) {
                case opLike:
                case opNotLike: return PrepareLike(token, depth);
                case opInList:
                case opNotInList:
                case opBetween:
                case opNotBetween: return PrepareList(token, depth);
                // Other predicates keep their form. Their arguments go through Prepare rather than
                // Operand, so a function without column references stays a function here.
                default: {
                    TExpTree node = CopyNode(token);
                    for (std::size_t i = 0; i < token.Arguments.size(); ++i)
                        if (token.Arguments[i] != nullptr) SetArgument(*node, i, Prepare(*token.Arguments[i], depth + 1));
                    return node;
                }
            }
        case ekColumn:
        case ekConstant:
            return CopyNode(token);
        case ekFunction:
            return PrepareFunction(token, depth);
        // A kind not handled above gives an empty tree, which the setters store as a missing
        // operand and which reaches the caller if it is the root.
        default:
            return nullptr;
    }
}

}  // namespace

// The returned tree is separate from token and owned by the caller. A comparison at the root stays
// a comparison even when neither side refers to a column; only its right operand is evaluated.
TExpTree PrepareFilterTree(TDataEngine& engine, TExpToken& token, void* context, TColumnAccess* columnAccess,
                           uint32_t locale, bool caseInsensitive, bool noPartialCompare) {
    return WithEvaluationErrors(engine, [&] {
        return TFilterPreparation(engine, context, columnAccess, locale, caseInsensitive, noPartialCompare)
            .Prepare(token, 0);
    });
}

}  // namespace vesora::vdblb
