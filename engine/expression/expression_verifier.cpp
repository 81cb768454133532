// The verifier's walk, its tables of accepted types and its messages.
#include "engine/expression/expression_verifier.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <memory>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/stack_room.h"

namespace vesora {

using namespace expression_values;

namespace {

// Serves both halves of a rule: the same set type holds data type codes in one place and subtype
// codes in the other. An empty list gives a set that no code passes.
TTypeCodeSet Codes(std::initializer_list<uint8_t> codes) {
    TTypeCodeSet set;
    for (const uint8_t code : codes) set.set(code);
    return set;
}

// A pair of sets: the data types and the subtypes a node may have.
struct TTypeRule {
    // CheckType tests the two sets independently, so a rule cannot tie a subtype to one particular
    // type. Adding a subtype for one type admits it for every other type in the same rule.
    TTypeCodeSet Types;
    TTypeCodeSet SubTypes;
};

// Short aliases that keep each row of the rule table on one line. They are plain copies of the
// type codes and carry no meaning of their own.
constexpr uint8_t S_ = TYPE_STRING, D_ = TYPE_DATE, B_ = TYPE_BLOB, L_ = TYPE_BOOLEAN, SI = TYPE_SMALLINT,
                  I_ = TYPE_INTEGER, F_ = TYPE_FLOAT, BCD = TYPE_BCD, BY = TYPE_BYTES, T_ = TYPE_TIME,
                  TS = TYPE_TIMESTAMP, W_ = TYPE_WORD, VB = TYPE_VARBYTES, LI = TYPE_LARGEINT;

// The table is built on the first call and lives until the program ends, so callers may keep the
// returned reference. The index is a row number from the enumeration below, and the numbers in the
// row comments are those same positions.
const TTypeRule& Rule(int which) {
    static const TTypeRule Rules[] = {
        // 0 comparable
        {Codes({S_, D_, B_, L_, SI, I_, F_, BCD, BY, T_, TS, W_, VB, LI}), Codes({0, 21, 22, 26, 29, 31, 50})},
        // 1 ordered
        {Codes({S_, D_, B_, SI, I_, F_, BCD, BY, T_, TS, W_, VB, LI}), Codes({0, 21, 22, 29, 31, 50})},
        // 2 addable
        {Codes({S_, D_, B_, SI, I_, F_, BCD, T_, TS, W_, LI}), Codes({0, 21, 22, 29, 31, 50})},
        // 3 subtractable
        {Codes({D_, SI, I_, F_, BCD, T_, TS, W_, LI}), Codes({0, 21, 29})},
        // 4 numeric
        {Codes({SI, I_, F_, BCD, W_, LI}), Codes({0, 21, 29})},
        // 5 integer
        {Codes({SI, I_, W_, LI}), Codes({0, 29})},
        // 6 boolean
        {Codes({L_}), Codes({0})},
        // 7 condition
        {Codes({L_, SI, I_, W_, LI}), Codes({0, 29})},
        // 8 text of a String node
        {Codes({S_}), Codes({0, 31, 50})},
        // 9 text of any other node: a memo
        {Codes({B_}), Codes({22})},
        // 10 BLOB
        {Codes({B_}), Codes({0, 22, 26})},
        // 11 min-max
        {Codes({S_, D_, SI, I_, F_, BCD, T_, TS, W_, LI}), Codes({0, 21, 29, 31, 50})},
        // 12 average
        {Codes({D_, SI, I_, F_, BCD, T_, TS, W_, LI}), Codes({0, 21, 29})},
        // 13 date-time
        {Codes({D_, T_, TS}), Codes({0})},
        // 14 string rule, right operand not a String
        {Codes({S_, B_}), Codes({0, 22, 31, 50})},
        // 15 nothing: only an untyped operand passes
        {Codes({}), Codes({})},
        // 16 date or timestamp
        {Codes({D_, TS}), Codes({0})},
        // 17 time
        {Codes({T_}), Codes({0})},
        // 18 date minus
        {Codes({D_, SI, I_, W_, LI}), Codes({0, 29})},
        // 19 time minus
        {Codes({T_, SI, I_, W_, LI}), Codes({0, 29})},
        // 20 timestamp minus
        {Codes({D_, T_, TS, SI, I_, W_, LI}), Codes({0, 29})},
        // 21 integer equality: condition types, floats and packed decimals
        {Codes({L_, SI, I_, W_, LI, F_, BCD}), Codes({0, 21, 29})},
        // 22 integer plus: numeric, dates, times and timestamps
        {Codes({SI, I_, F_, BCD, W_, LI, D_, T_, TS}), Codes({0, 21, 29})},
        // 23 bytes
        {Codes({BY, VB}), Codes({0})},
        // 24 memo target, non-string source
        {Codes({B_}), Codes({22})},
        // 25 cast to a date
        {Codes({S_, D_, BY, TS, VB}), Codes({0, 31})},
        // 26 cast to a time
        {Codes({S_, BY, T_, TS, VB}), Codes({0, 31})},
        // 27 cast to a timestamp
        {Codes({S_, D_, BY, T_, TS, VB}), Codes({0, 31})},
        // 28 cast to a boolean or a number
        {Codes({S_, L_, SI, I_, F_, BCD, BY, W_, VB, LI}), Codes({0, 21, 29, 31})},
    };
    // The index is not range-checked, so only the enumerators below may be passed.
    return Rules[which];
}

// The enumerators count up from 0 in the order of the table's rows: rComparable is row 0, rNothing
// row 15 and rCastNumber row 28. A new rule belongs at the end of both lists; one inserted in the
// middle of only one list would shift every later name onto the wrong row.
enum : int {
    rComparable, rOrdered, rAddable, rSubtractable, rNumeric, rInteger, rBoolean, rCondition, rStringText,
    rMemoText, rBlob, rMinMax, rAverage, rDateTime, rStringRuleOther, rNothing, rDateOrTimestamp, rTime,
    rDateMinus, rTimeMinus, rTimestampMinus, rIntegerEquality, rIntegerPlus, rBytes, rMemoSource, rCastDate,
    rCastTime, rCastTimestamp, rCastNumber
};

// The rule a String right operand and any other right operand must pass
// opposite a text.
const TTypeRule& StringRule(const TExpToken& right) {
    // A String is held to the String subtypes alone. For any other operand the wider rule
    // effectively asks for a BLOB, but its set still contains String, so the error text lists
    // String among the accepted types.
    return Rule(right.DataType == TYPE_STRING ? rStringText : rStringRuleOther);
}

// Relies on the comparison codes lying next to each other from opEqual to opLessOrEqual. A code
// placed between them would count as a comparison here and get a Boolean result.
bool IsComparison(uint8_t op) { return op >= opEqual && op <= opLessOrEqual; }

// Sets the size without ever freeing the buffer: a size of 0 (no type) is
// recorded as it is.
void SetSize(TExpToken& node, int32_t size) {
    // A negative size ends as 0 too. CONCAT of two untyped arguments of size 0 computes 0 + 0 - 1
    // = -1, which is recorded as 0 instead of being handed to SetDataSize.
    if (size <= 0)
        node.DataSize = 0;
    else
        node.SetDataSize(size);
}

// Writes all four fields together, so that no subtype or scale from the node's earlier type
// survives next to the new one.
void TakeType(TExpToken& node, uint8_t type, uint8_t subType, int32_t size, uint8_t scale) {
    node.DataType = type;
    node.SubType = subType;
    SetSize(node, size);
    node.Scale = scale;
}

void TakeTypeOf(TExpToken& node, const TExpToken& source) {
    TakeType(node, source.DataType, source.SubType, source.DataSize, source.Scale);
}

// The result of a text function: the type of its text argument, a BLOB
// always a memo, with the argument's size.
void TakeTextType(TExpToken& node, const TExpToken& text) {
    // The scale becomes 0 in both branches. An untyped argument takes the second one and leaves
    // the result untyped, with the argument's size.
    if (text.DataType == TYPE_BLOB)
        TakeType(node, TYPE_BLOB, SUBTYPE_MEMO, text.DataSize, 0);
    else
        TakeType(node, text.DataType, text.SubType, text.DataSize, 0);
}

// --- Text results that can grow ---------------------------------------------------------

// The largest text node a result column can hold: the longest text field
// with its terminating zero.
constexpr int64_t MaxTextNodeSize = MaxStringFieldSize + 1;
// Case mapping lengthens a character's bytes at most threefold (a Greek
// letter with two marks upper-cased, a dotted I lower-cased under some
// locales).
constexpr int64_t MaxCaseMappingGrowth = 3;

// Callers read the text straight after this test, so it also demands a value buffer and rules out
// NULL. A memo constant does not count, because only the String type passes.
bool IsTextConstant(const TExpToken& node) {
    return node.Kind == ekConstant && !node.IsNull && node.Value && node.DataType == TYPE_STRING;
}

// The most bytes a text argument holds, its zero left out; -1 when no
// bound is known (a memo).
int64_t LongestText(const TExpToken& node) {
    // A constant is measured by its actual text, anything else by its declared size: a String
    // column of size 21 can hold 20 bytes. The max keeps a size of 0 from giving -1, which would
    // wrongly read as having no bound.
    if (IsTextConstant(node)) return static_cast<int64_t>(TextOf(node).size());
    if (node.DataType == TYPE_STRING || node.DataType == 0) return std::max(node.DataSize - 1, 0);
    return -1;
}

// Lets a text result hold longest bytes (-1: as many as a column can), within
// what a column can hold and never below the size the result already has.
void HoldText(TExpToken& node, int64_t longest) {
    // Memos and untyped results keep the size they have; only a String is limited by what a column
    // can hold.
    if (node.DataType != TYPE_STRING) return;
    // The extra byte is the terminating zero: a longest text of 60 bytes needs size 61. Taking the
    // minimum in 64 bits also keeps the later narrowing to 32 bits within range.
    const int64_t size = longest < 0 ? MaxTextNodeSize : std::min(longest + 1, MaxTextNodeSize);
    if (size > node.DataSize) SetSize(node, static_cast<int32_t>(size));
}

// The most bytes REPLACE can give: every occurrence of the searched text (at
// least one byte when it is not a constant) turned into the replacement.
int64_t LongestReplacement(const TExpToken& search, const TExpToken& replacement, const TExpToken& text) {
    // With all three texts known the exact length is counted, so a constant REPLACE reserves no
    // more than it gives.
    if (IsTextConstant(search) && IsTextConstant(replacement) && IsTextConstant(text))
        return static_cast<int64_t>(vdblb::StrReplacedLength(TextOf(text), TextOf(search), TextOf(replacement)));
    const int64_t longest = LongestText(text);
    const int64_t added = LongestText(replacement);
    // One memo among the text and the replacement removes the bound, and HoldText turns -1 into
    // the largest column size.
    if (longest < 0 || added < 0) return -1;
    const int64_t searched = IsTextConstant(search) ? static_cast<int64_t>(TextOf(search).size()) : 1;
    // An empty searched text gives the text's own length. A replacement no longer than what it
    // replaces cannot lengthen the text either, and since there may be no occurrence at all, the
    // bound must not drop below the original length.
    if (searched == 0 || added <= searched) return longest;
    // The division counts how many whole occurrences fit. With a text of 11 bytes, a searched text
    // of 2 and a replacement of 5, there are at most 11 / 2 = 5 occurrences, each adding 3 bytes:
    // 11 + 5 * 3 = 26. Multiplying before dividing would give a different, non-integral count.
    return longest + longest / searched * (added - searched);
}

// The size of a value of a fixed-size type; fallback for texts, bytes and no type.
int32_t SizeOfType(uint8_t type, int32_t fallback) {
    // These types have no size of their own to look up, so the caller's value stands. The same
    // happens below when the field size comes back as 0.
    if (type == 0 || type == TYPE_STRING || IsBytesType(type)) return fallback;
    const uint16_t size = vdben::FieldDataSize(type, 0, 0);
    return size != 0 ? size : fallback;
}

// The arithmetic result for the operands in this order; 0 when the pair has none.
uint8_t ArithmeticResult(uint8_t op, uint8_t left, uint8_t right) {
    // The table knows each pair in one order only; BinaryResultType asks again with the operands
    // swapped. The special pairs in the switch are tried first, and what breaks out of it falls
    // through to the general numeric rows at the end.
    const bool leftShort = IsShortIntegerType(left), rightShort = IsShortIntegerType(right);
    const bool rightInteger = IsIntegerType(right);
    switch (op) {
        case opAdd:
            if (left == TYPE_STRING && right == TYPE_STRING) return TYPE_STRING;
            // Covers String + BLOB and BLOB + BLOB. BLOB + String misses here and is found when
            // the operands are swapped.
            if (IsTextType(left) && right == TYPE_BLOB) return TYPE_BLOB;
            if (IsDateTimeType(left) && rightInteger) return left;
            break;
        case opSubtract:
            // Two dates or two times differ by a whole number, hence an Integer. As soon as a
            // timestamp takes part, the difference is a Float, by the two rows below.
            if ((left == TYPE_DATE && right == TYPE_DATE) || (left == TYPE_TIME && right == TYPE_TIME)) return TYPE_INTEGER;
            // Because of the swapped second lookup, an integer minus a date would also find this
            // row and be typed as a date. CheckBinaryOperands refuses that pair, so it has to run
            // before the result type is asked for.
            if (IsDateTimeType(left) && rightInteger) return left;
            if ((left == TYPE_DATE || left == TYPE_TIME) && right == TYPE_TIMESTAMP) return TYPE_FLOAT;
            if (left == TYPE_TIMESTAMP && IsDateTimeType(right)) return TYPE_FLOAT;
            break;
        case opMultiply:
            break;
        case opDivide:
            // Dividing two integers gives a Float, so 7 / 2 can yield 3.5. Divisions involving a
            // float or a packed decimal go on to the rows at the end.
            if (IsIntegerType(left) && rightInteger) return TYPE_FLOAT;
            break;
        case opMod:
            if (leftShort && rightShort) return TYPE_INTEGER;
            if (left == TYPE_LARGEINT && rightInteger) return TYPE_LARGEINT;
            // Leaves before the float and packed decimal rows, so MOD has a result for integers
            // only. A short integer MOD a large one comes back here as 0 and is found in swapped
            // order as LargeInt.
            return 0;
        default: return 0;
    }
    if (op == opAdd || op == opSubtract || op == opMultiply) {
        // Even two small integers give a full Integer, because their sum or product may not fit in
        // 16 bits: 300 * 300 = 90,000. One large integer on either side makes the result LargeInt.
        if (leftShort && rightShort) return TYPE_INTEGER;
        if (left == TYPE_LARGEINT && rightInteger) return TYPE_LARGEINT;
    }
    // Float outranks packed decimal, and packed decimal outranks every integer. These rows also
    // serve division, which is how BCD / Integer stays BCD.
    if (left == TYPE_FLOAT && IsNumericType(right)) return TYPE_FLOAT;
    if (left == TYPE_BCD && right == TYPE_FLOAT) return TYPE_FLOAT;
    if (left == TYPE_BCD && (rightInteger || right == TYPE_BCD)) return TYPE_BCD;
    return 0;
}

}  // namespace

TExpressionVerifier::TExpressionVerifier(TDataEngine& engine, void* owner) : Engine(engine), Owner(owner) {}

// --- Errors -------------------------------------------------------------------------

std::string TExpressionVerifier::TypeListText(const TTypeCodeSet& types, const TTypeCodeSet& subTypes) {
    // An entry with a subtype is listed only when the rule holds both its type and its subtype,
    // which is how one data type can appear under several names.
    struct TName {
        const char* Text;
        uint8_t Type;
        int SubType;  // -1: the type alone decides
    };
    // The order here is the order in which the names appear in a message.
    static constexpr TName Names[] = {
        {"FixedChar", TYPE_STRING, SUBTYPE_FIXED}, {"GUID", TYPE_STRING, SUBTYPE_GUID},
        {"String", TYPE_STRING, 0},                {"Bytes", TYPE_BYTES, -1},
        {"VarBytes", TYPE_VARBYTES, -1},           {"Boolean", TYPE_BOOLEAN, -1},
        {"SmallInt", TYPE_SMALLINT, -1},           {"Word", TYPE_WORD, -1},
        {"AutoInc", TYPE_INTEGER, SUBTYPE_AUTOINC}, {"Integer", TYPE_INTEGER, 0},
        {"LargeInt", TYPE_LARGEINT, -1},           {"Currency", TYPE_FLOAT, SUBTYPE_MONEY},
        {"Float", TYPE_FLOAT, 0},                  {"BCD", TYPE_BCD, -1},
        {"Date", TYPE_DATE, -1},                   {"Time", TYPE_TIME, -1},
        {"Timestamp", TYPE_TIMESTAMP, -1},         {"Memo", TYPE_BLOB, SUBTYPE_MEMO},
        {"Graphic", TYPE_BLOB, SUBTYPE_GRAPHIC},   {"BLOB", TYPE_BLOB, 0},
    };
    // NULL heads the list whatever the rule holds, so even an empty rule yields a readable
    // message. It is not counted in added.
    std::string list = "NULL";
    std::size_t lastComma = 0;
    int added = 0;
    for (const TName& name : Names) {
        if (!types.test(name.Type) || (name.SubType >= 0 && !subTypes.test(static_cast<std::size_t>(name.SubType))))
            continue;
        lastComma = list.size();
        list += ", ";
        list += name.Text;
        ++added;
    }
    // The last separator is rewritten only if at least two names followed NULL. The date-time rule
    // gives "NULL, Date, Time, or Timestamp", while the Boolean rule stays "NULL, Boolean". The 2
    // is the length of the separator being replaced.
    if (added > 1) list.replace(lastComma, 2, ", or ");
    return list;
}

// Every error of the verifier leaves through here, with the context appended to the message.
// Callers count on it not returning: Argument, for one, dereferences a null pointer on the line
// after its error call.
void TExpressionVerifier::RaiseAt(int32_t line, int32_t column, const std::string& message) {
    Engine.RaiseError(ErrorCode, {.DatabaseName = DatabaseName,
                                  .TableName = TableName,
                                  .Message = message + " in " + Context,
                                  .Line = line,
                                  .Column = column});
}

// Takes the position of the token that LastTokenInText picks from the node's tree instead of the
// node's own position, which suits an error about a whole run of arguments.
void TExpressionVerifier::RaiseAtLastNode(const TExpToken& node, const std::string& message) {
    const TExpToken* last = vdblb::LastTokenInText(&node);
    RaiseAt(last->Line, last->Column, message);
}

void TExpressionVerifier::RaiseTypeError(const TExpToken& node, const TTypeCodeSet& types,
                                         const TTypeCodeSet& subTypes) {
    RaiseAt(node.Line, node.Column,
            "Expected " + TypeListText(types, subTypes) + " expression but instead found " + node.Text);
}

void TExpressionVerifier::RaiseExpectedItem(const TExpToken& node, std::string_view what) {
    RaiseAt(node.Line, node.Column, "Expected " + std::string(what) + " but instead found " + node.Text);
}

// Bit i of kinds selects entry i of the array, so the array must keep the order of the nk flags,
// and the 7 in the loop must match its length. Bits 4 and 5 together read "column name, or
// constant value".
void TExpressionVerifier::RaiseNodeKindError(const TExpToken& node, uint8_t kinds) {
    static constexpr const char* Kinds[] = {"unary operator", "binary operator", "compare operator",
                                            "extended binary operator", "column name", "constant value",
                                            "function name"};
    std::string list;
    std::size_t lastComma = 0;
    int count = 0;
    for (int i = 0; i < 7; ++i) {
        if ((kinds & (1 << i)) == 0) continue;
        if (count > 0) {
            lastComma = list.size();
            list += ", ";
        }
        list += Kinds[i];
        ++count;
    }
    if (count > 1) list.replace(lastComma, 2, ", or ");
    RaiseExpectedItem(node, list);
}

// --- Type checks ----------------------------------------------------------------------

void TExpressionVerifier::CheckType(const TExpToken& node, const TTypeCodeSet& types, bool allowUntyped,
                                   const TTypeCodeSet& subTypes) {
    // An operand without a type, such as a bare NULL, passes only when the caller allows it.
    // Otherwise it fails the set test below, since no rule contains type 0.
    if (allowUntyped && node.DataType == 0) return;
    if (types.test(node.DataType) && subTypes.test(node.SubType)) return;
    RaiseTypeError(node, types, subTypes);
}

void TExpressionVerifier::CheckBlob(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rBlob).Types, allowUntyped, Rule(rBlob).SubTypes);
}

// Booleans, BLOBs and bytes are outside this rule, so MIN and MAX refuse them although they can be
// compared for equality.
void TExpressionVerifier::CheckMinMax(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rMinMax).Types, allowUntyped, Rule(rMinMax).SubTypes);
}

// Accepts integers as well as Booleans, unlike the operand rule of NOT, AND and OR, which takes
// Booleans only.
void TExpressionVerifier::CheckCondition(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rCondition).Types, allowUntyped, Rule(rCondition).SubTypes);
}

void TExpressionVerifier::CheckNumeric(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rNumeric).Types, allowUntyped, Rule(rNumeric).SubTypes);
}

// Wider than the numeric rule by dates, times and timestamps, which can be averaged but not
// summed.
void TExpressionVerifier::CheckAverage(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rAverage).Types, allowUntyped, Rule(rAverage).SubTypes);
}

void TExpressionVerifier::CheckInteger(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rInteger).Types, allowUntyped, Rule(rInteger).SubTypes);
}

void TExpressionVerifier::CheckDateTime(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rDateTime).Types, allowUntyped, Rule(rDateTime).SubTypes);
}


// The rule follows the node's own type: a String is tested against the String subtypes, and
// everything else must be a memo. A BLOB that is not a memo is therefore refused by every text
// function.
void TExpressionVerifier::CheckText(const TExpToken& node, bool allowUntyped) {
    const TTypeRule& rule = Rule(node.DataType == TYPE_STRING ? rStringText : rMemoText);
    CheckType(node, rule.Types, allowUntyped, rule.SubTypes);
}

void TExpressionVerifier::CheckString(const TExpToken& node, bool allowUntyped) {
    CheckType(node, Rule(rStringText).Types, allowUntyped, Rule(rStringText).SubTypes);
}

// --- Operand rules ----------------------------------------------------------------------

void TExpressionVerifier::CheckUnaryOperand(uint8_t op, const TExpToken& operand, bool allowUntyped) {
    // NOT wants a true Boolean. An integer column or constant below NOT gets there only if
    // conditions are being converted, because VerifyLeaf has then already rewritten it as a
    // comparison with TRUE.
    if (op == opNot)
        CheckType(operand, Rule(rBoolean).Types, allowUntyped, Rule(rBoolean).SubTypes);
    else
        CheckNumeric(operand, allowUntyped);
}

void TExpressionVerifier::CheckBinaryOperands(uint8_t op, const TExpToken& left, bool allowUntyped,
                                              const TExpToken& right) {
    // The left operand is checked before the right, so when both are wrong the error points at the
    // left one. The right operand's rule is then chosen by the left operand's type.
    auto check = [&](const TExpToken& node, const TTypeRule& rule) {
        CheckType(node, rule.Types, allowUntyped, rule.SubTypes);
    };
    const bool equality = op == opEqual || op == opNotEqual;
    const bool ordering = IsComparison(op) && !equality;
    if (equality || ordering || op == opAdd || op == opSubtract) {
        // Equality admits the most types. Ordering drops Booleans, addition drops Booleans and
        // bytes, and subtraction drops texts and BLOBs as well, so the cases below see only left
        // types that passed here.
        check(left, Rule(equality ? rComparable : ordering ? rOrdered : op == opAdd ? rAddable : rSubtractable));
        // By the left operand's type; "no rule" returns without a check.
        switch (left.DataType) {
            case TYPE_STRING:
                check(right, StringRule(right));
                return;
            case TYPE_BLOB:
                // A BLOB that is not a memo has nothing to be compared with or added to: only an
                // untyped operand passes opposite it, and only if the caller allows those.
                check(right, left.SubType == SUBTYPE_MEMO ? StringRule(right) : Rule(rNothing));
                return;
            case TYPE_DATE:
                // A date takes an integer when adding, so date + 5 passes and date + date fails.
                // Subtraction also allows another date, and comparisons allow a date or a
                // timestamp but never a number.
                if (op == opAdd) return check(right, Rule(rInteger));
                return check(right, Rule(op == opSubtract ? rDateMinus : rDateOrTimestamp));
            case TYPE_TIME:
                if (op == opAdd) return check(right, Rule(rInteger));
                return check(right, Rule(op == opSubtract ? rTimeMinus : rTime));
            case TYPE_TIMESTAMP:
                if (op == opAdd) return check(right, Rule(rInteger));
                return check(right, Rule(op == opSubtract ? rTimestampMinus : rDateOrTimestamp));
            case TYPE_BOOLEAN:
                // Only an equality gets this far with a Boolean on the left. Integers are accepted
                // opposite it, just as a Boolean is accepted opposite an integer in the next case.
                return check(right, Rule(rCondition));
            case TYPE_SMALLINT:
            case TYPE_INTEGER:
            case TYPE_WORD:
            case TYPE_LARGEINT:
                // Equality has to admit Booleans here, because ConvertCondition produces exactly
                // this shape: an integer compared with the constant TRUE. For addition the rule
                // includes dates and times, so 5 + date is as good as date + 5.
                if (equality) return check(right, Rule(rIntegerEquality));
                return check(right, Rule(op == opAdd ? rIntegerPlus : rNumeric));
            case TYPE_FLOAT:
            case TYPE_BCD:
                return check(right, Rule(rNumeric));
            case TYPE_BYTES:
            case TYPE_VARBYTES:
                // Bytes order byte by byte, so an ordering needs bytes opposite as well.
                return check(right, Rule(rBytes));
            // An untyped left operand that was let through says nothing about the right one, which
            // goes unchecked. The guards in the switch below have the same effect for the other
            // operators.
            default:
                return;
        }
    }
    switch (op) {
        case opMultiply:
        case opDivide:
            check(left, Rule(rNumeric));
            if (IsNumericType(left.DataType)) check(right, Rule(rNumeric));
            return;
        case opMod:
            check(left, Rule(rInteger));
            if (IsIntegerType(left.DataType)) check(right, Rule(rInteger));
            return;
        case opAnd:
        case opOr:
            // Integer columns and constants directly below AND or OR arrive here as Booleans when
            // conditions are converted. An arithmetic result such as a + b is not rewritten and is
            // refused.
            check(left, Rule(rBoolean));
            if (left.DataType == TYPE_BOOLEAN) check(right, Rule(rBoolean));
            return;
        default:
            return;
    }
}

void TExpressionVerifier::CheckAssignable(const TExpToken& target, const TExpToken& source, bool allowUntyped) {
    // Only the source is tested by this helper, so a type error inside the switch names the source
    // expression. The rules run in one direction: what a target accepts need not accept the target
    // in return.
    auto check = [&](const TTypeRule& rule) { CheckType(source, rule.Types, allowUntyped, rule.SubTypes); };
    CheckType(target, Rule(rComparable).Types, allowUntyped, Rule(rComparable).SubTypes);
    switch (target.DataType) {
        case TYPE_STRING: return check(StringRule(source));
        case TYPE_DATE:
        // A date may be given a timestamp and the other way round, but neither takes a time, and a
        // time target below takes only times.
        case TYPE_TIMESTAMP: return check(Rule(rDateOrTimestamp));
        case TYPE_BLOB:
            if (target.SubType == SUBTYPE_MEMO)
                return check(source.DataType == TYPE_STRING ? Rule(rStringText) : Rule(rMemoSource));
            return check(Rule(rBlob));
        case TYPE_BOOLEAN: return check(Rule(rCondition));
        case TYPE_SMALLINT:
        case TYPE_INTEGER:
        case TYPE_WORD:
        // Integers take Booleans, floats and packed decimals, while the float and packed decimal
        // targets below take numbers only.
        case TYPE_LARGEINT: return check(Rule(rIntegerEquality));
        case TYPE_FLOAT:
        case TYPE_BCD: return check(Rule(rNumeric));
        case TYPE_BYTES:
        case TYPE_VARBYTES: return check(Rule(rBytes));
        case TYPE_TIME: return check(Rule(rTime));
        // A target without a type, which got past the first check as untyped, accepts any source.
        default: return;
    }
}

void TExpressionVerifier::CheckCastSource(const TExpToken& source, const TExpToken& castNode, bool allowUntyped) {
    // The CAST node already carries the type it converts to, so the node itself is the target here
    // and its type is checked before the source's.
    CheckType(castNode, Rule(rComparable).Types, allowUntyped, Rule(rComparable).SubTypes);
    int rule = -1;
    switch (castNode.DataType) {
        // A date cannot be cast to a time, nor a time to a date, since neither holds any part of
        // the other. A timestamp, a String or bytes can become either.
        case TYPE_DATE: rule = rCastDate; break;
        case TYPE_TIME: rule = rCastTime; break;
        case TYPE_TIMESTAMP: rule = rCastTimestamp; break;
        case TYPE_BOOLEAN:
        case TYPE_SMALLINT:
        case TYPE_INTEGER:
        case TYPE_FLOAT:
        case TYPE_BCD:
        case TYPE_WORD:
        case TYPE_LARGEINT: rule = rCastNumber; break;
        default: return;  // texts, BLOBs and bytes take anything
    }
    CheckType(source, Rule(rule).Types, allowUntyped, Rule(rule).SubTypes);
}

void TExpressionVerifier::ExpectColumn(const TExpToken& node) {
    if (node.Kind != ekColumn) RaiseNodeKindError(node, nkColumnName);
}

void TExpressionVerifier::ExpectConstant(const TExpToken& node) {
    if (node.Kind != ekConstant) RaiseNodeKindError(node, nkConstantValue);
}

void TExpressionVerifier::ExpectColumnOrConstant(const TExpToken& node) {
    if (node.Kind != ekColumn && node.Kind != ekConstant) RaiseNodeKindError(node, nkColumnName | nkConstantValue);
}

// --- Result tables ----------------------------------------------------------------------

uint8_t TExpressionVerifier::UnaryResultType(uint8_t op, const TExpToken& operand) {
    // Negation keeps the operand's type and subtype, so a money amount stays one. NOT gives a
    // plain Boolean whatever stood below it.
    return op == opNot ? TYPE_BOOLEAN : operand.DataType;
}

uint8_t TExpressionVerifier::UnaryResultSubType(uint8_t op, const TExpToken& operand) {
    return op == opNot ? 0 : operand.SubType;
}

uint8_t TExpressionVerifier::BinaryResultType(uint8_t op, const TExpToken& left, const TExpToken& right) {
    if (IsComparison(op) || op == opAnd || op == opOr) return TYPE_BOOLEAN;
    // The first lookup takes the operands as written, the second swapped. SmallInt * Float finds
    // nothing at first and Float * SmallInt then gives Float. If both fail, the result is 0,
    // meaning no type.
    if (const uint8_t type = ArithmeticResult(op, left.DataType, right.DataType)) return type;
    return ArithmeticResult(op, right.DataType, left.DataType);
}

uint8_t TExpressionVerifier::BinaryResultSubType(uint8_t op, const TExpToken& left, const TExpToken& right) {
    if (op == opAdd && (left.DataType == TYPE_BLOB || right.DataType == TYPE_BLOB)) return SUBTYPE_MEMO;
    // Money survives the four basic operations with any numeric partner, so a price times a
    // quantity is still money. MOD and the comparisons always give subtype 0.
    if (op == opAdd || op == opSubtract || op == opMultiply || op == opDivide) {
        if ((left.SubType == SUBTYPE_MONEY && IsNumericType(right.DataType)) ||
            (right.SubType == SUBTYPE_MONEY && IsNumericType(left.DataType)))
            return SUBTYPE_MONEY;
    }
    return 0;
}

void TExpressionVerifier::SetBinarySizeAndScale(TExpToken& node, const TExpToken& left, const TExpToken& right) {
    if (node.Code == opAdd && IsTextType(left.DataType) && IsTextType(right.DataType)) {
        // Each text size includes a terminating zero and the joined text needs just one: sizes 11
        // and 6 give 11 + 6 - 1 = 16, room for 10 + 5 bytes and the zero.
        SetSize(node, left.DataSize + right.DataSize - 1);
        node.Scale = 0;
        return;
    }
    node.Scale = 0;
    // Switches on the node's new result type, so that type must be set before this method is
    // called.
    switch (node.DataType) {
        case TYPE_STRING: SetSize(node, std::max(left.DataSize, right.DataSize)); return;
        case TYPE_BCD:
            SetSize(node, BcdFieldSize);
            // The result keeps the finer of the two scales: operands with 2 and 4 places give 4.
            node.Scale = std::max(left.Scale, right.Scale);
            return;
        case 0: return;  // no result type: the size stays
        default: SetSize(node, SizeOfType(node.DataType, node.DataSize)); return;
    }
}

// --- Conversions --------------------------------------------------------------------------

void TExpressionVerifier::ConvertDateLiteral(const TExpToken& typed, TExpToken& other) {
    // Does nothing unless one side is a date, time or timestamp and the other a String constant.
    // Callers therefore call it in both directions, and at most one of the two calls changes
    // anything.
    if (!IsDateTimeType(typed.DataType) || other.Kind != ekConstant || other.DataType != TYPE_STRING) return;
    // The value that replaces the text may need more bytes than a short text had. The buffer is
    // enlarged before the text is viewed, because the view points into it.
    if (other.ValueCapacity < MinValueCapacity) other.SetValueCapacity(MinValueCapacity);
    // The text is parsed from a copy, so a refused literal keeps its text.
    uint8_t buffer[MaxValueBufferSize + 1] = {};
    const std::string_view text = TextOf(other);
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), MaxValueBufferSize));
    // A NULL String constant is refused the same way as a text that does not parse. On success the
    // local buffer holds the value in the binary form of the wanted type.
    if (other.IsNull || !vdblb::ParseAnsiDateTimeValue(buffer, typed.DataType, MaxValueBufferSize))
        RaiseTypeError(other, Rule(rDateTime).Types, Rule(rDateTime).SubTypes);
    // The type and size go first, because the copy below takes its length from the new DataSize: 8
    // bytes for a timestamp, 4 for a date or a time.
    TakeType(other, typed.DataType, typed.SubType, typed.DataType == TYPE_TIMESTAMP ? 8 : 4, typed.Scale);
    std::memcpy(other.Value.get(), buffer, static_cast<std::size_t>(other.DataSize));
    other.IsNull = false;
}

// Rewrites a Boolean or integer node X into X = TRUE wherever X stands as a condition by itself:
// at the root, or directly below NOT, AND or OR. Verifying the tree again changes nothing more,
// because X then has the comparison as its parent.
void TExpressionVerifier::ConvertCondition(TExpToken& node, bool enabled) {
    if (!enabled) return;
    const uint8_t type = node.DataType;
    if (type != TYPE_BOOLEAN && !IsIntegerType(type)) return;
    // A node without a parent is the whole condition and is always rewritten. Below a comparison
    // or a function the value is needed as it is, so it stays. The parent's kind is tested as well
    // as its code, because on a function node the code is a function code.
    if (node.Parent != nullptr) {
        const uint8_t code = node.Parent->Code;
        const bool logical = node.Parent->Kind == ekUnaryOperator || node.Parent->Kind == ekBinaryOperator;
        if (!logical || (code != opNot && code != opAnd && code != opOr)) return;
    }
    // The copy takes over the node's place as the left operand, and its children.
    auto copy = std::make_unique<TExpToken>();
    // The content moves into a new token and the node itself becomes the comparison. Its address
    // does not change, so the parent's link and the references callers hold still point at the
    // right place.
    copy->Assign(node);
    copy->Line = node.Line;
    copy->Column = node.Column;
    copy->FunctionCache = node.FunctionCache;
    copy->Parent = &node;
    copy->Left = std::move(node.Left);
    copy->Right = std::move(node.Right);
    copy->Arguments = std::move(node.Arguments);
    // The moved children still name the old node as their parent, which is now the comparison one
    // level higher. Without these corrections, later checks of their parent would look at the
    // wrong node.
    if (copy->Left != nullptr) copy->Left->Parent = copy.get();
    if (copy->Right != nullptr) copy->Right->Parent = copy.get();
    for (const TExpTree& argument : copy->Arguments)
        if (argument != nullptr) argument->Parent = copy.get();

    // Made while the node still has its original fields, before they are cleared below; the
    // constant takes its position from the node.
    TExpTree constant = NewTrueConstant(node);
    constant->Parent = &node;

    node.Kind = ekBinaryOperator;
    node.Code = opEqual;
    node.Text = "=";
    // From here on, everything that belonged to the column, constant or function is wiped, so that
    // the comparison does not look bound to a table, NULL or cached. The copy holds those values
    // now.
    node.Name.clear();
    node.TableName.clear();
    node.FieldNumber = 0;
    node.SourceTable = nullptr;
    node.FunctionCache = nullptr;
    node.IsNull = false;
    node.ConvertFailed = false;
    node.PrefixLength = 0;
    node.CaseInsensitive = false;
    TakeType(node, TYPE_BOOLEAN, 0, 2, 0);
    node.Arguments.clear();
    node.Left = std::move(copy);
    node.Right = std::move(constant);
}

// Finds one result type for the alternatives of IF, IFNULL, COALESCE, NULLIF and CASE. The range
// starts at first and covers count arguments, or all the rest. The arguments must already be
// verified, because their types, sizes and scales are compared here.
void TExpressionVerifier::UnifyResultTypes(std::string_view name, std::size_t first, TExpToken& node,
                                           bool convertConditions, std::size_t count) {
    // The default count is the largest size value, and adding first to it would wrap around: with
    // first = 1 the sum is 0 and the range would be empty. It is therefore handled apart.
    const std::size_t end = std::min(node.Arguments.size(), count == SIZE_MAX ? SIZE_MAX : first + count);
    if (first >= end) RaiseExpectedItem(node, "expression");
    bool allNull = true;
    for (std::size_t i = first; i < end; ++i) {
        // Argument raises on an empty slot, so the loops below can dereference every argument in
        // the range.
        const TExpToken& argument = Argument(node, i);
        if (argument.Kind != ekConstant || !argument.IsNull) allNull = false;
    }
    // Constant NULLs alone give no type to work with. A column that merely happens to be NULL in a
    // record does not count, since its type is known.
    if (allNull)
        RaiseAtLastNode(*node.Arguments[first], "At least one of the " + std::string(name) +
                                                    " expression arguments must be a non-NULL value");
    // Each argument is compared with its neighbour only. A text literal next to a date is turned
    // into a date first, in whichever order the two stand, and then the later argument must be
    // assignable to the earlier one.
    for (std::size_t i = first; i + 1 < end; ++i) {
        TExpToken& a = *node.Arguments[i];
        TExpToken& b = *node.Arguments[i + 1];
        ConvertDateLiteral(a, b);
        ConvertDateLiteral(b, a);
        CheckAssignable(a, b, true);
    }
    TakeTypeOf(node, *node.Arguments[first]);
    for (std::size_t i = first; i < end; ++i) {
        const TExpToken& argument = *node.Arguments[i];
        // The type moves along with the larger size or scale: SmallInt (2 bytes) followed by Float
        // (8 bytes) gives Float, and packed decimals with 2 and 4 places give 4. On a tie the
        // earlier argument's type stays.
        if (argument.DataSize > node.DataSize || argument.Scale > node.Scale) TakeTypeOf(node, argument);
    }
    // Has to come last: it may turn the function node into a comparison, after which the node no
    // longer has the arguments used above.
    ConvertCondition(node, convertConditions);
}

// --- Declared types -------------------------------------------------------------------------

int32_t TExpressionVerifier::IntegerArgument(const TExpToken& node, bool allowUntyped) {
    CheckInteger(node, allowUntyped);
    // A missing buffer reads as 0. As a length that is below the minimum, so SetDeclaredTypeSize
    // refuses it.
    if (!node.Value) return 0;
    return vdblb::ValueAsInteger(node.DataType, node.Value.get());
}

void TExpressionVerifier::SetDeclaredTypeSize(TExpToken& node) {
    static const std::string LengthMessage =
        "Length argument must be greater than 0 and less than or equal to " + std::to_string(MaxStringFieldSize);
    // Argument 0 is the value to convert, 1 the length and 2 the scale. Each may be absent, and
    // the defaults below depend on which ones are.
    const TExpToken* value = node.GetArgument(0);
    const TExpToken* length = node.GetArgument(1);
    switch (node.DataType) {
        case TYPE_STRING: {
            // A GUID has a fixed text length, so a length argument is not even looked at.
            if (node.SubType == SUBTYPE_GUID) {
                SetSize(node, GuidTextLength + 1);
                break;
            }
            if (length == nullptr) {
                // Without a length the result is as large as its source, or 10 when there is no
                // source to take a size from.
                SetSize(node, value != nullptr ? value->DataSize : 10);
                break;
            }
            // Held in 64 bits so that doubling it for the limit check cannot overflow.
            const int64_t n = IntegerArgument(*length, false);
            const int64_t bytes = node.SubType == SUBTYPE_WIDE ? 2 * n : n;
            if (bytes < 1 || bytes > MaxStringFieldSize) RaiseAt(node.Line, node.Column, LengthMessage);
            SetSize(node, static_cast<int32_t>(n + 1));
            break;
        }
        case TYPE_BYTES:
        case TYPE_VARBYTES: {
            // Bytes have no terminating zero, so a length of 20 gives size 20 where a String gets
            // 21. The limits below also apply to a size inherited from the value.
            const int64_t size = length != nullptr ? IntegerArgument(*length, false)
                                                   : (value != nullptr ? value->DataSize : 10);
            if (size < 1 || size > MaxStringFieldSize) RaiseAt(node.Line, node.Column, LengthMessage);
            SetSize(node, static_cast<int32_t>(size));
            break;
        }
        case TYPE_BCD: {
            SetSize(node, BcdFieldSize);
            const TExpToken* scale = node.GetArgument(2);
            // The scale is read only when a length is present too; otherwise the node keeps the
            // scale it had.
            if (length != nullptr && scale != nullptr) {
                const int32_t places = IntegerArgument(*scale, false);
                // Four places are the most that a currency value, the amount times 10,000, can
                // express.
                if (places < 0 || places > 4)
                    RaiseAt(scale->Line, scale->Column,
                            "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0");
                node.Scale = static_cast<uint8_t>(places);
            }
            break;
        }
        case TYPE_BLOB:
            if (value != nullptr) SetSize(node, value->DataSize);
            break;
        default:
            SetSize(node, SizeOfType(node.DataType, node.DataSize));
            break;
    }
}

// --- The walk -------------------------------------------------------------------------------

TExpToken& TExpressionVerifier::Argument(TExpToken& node, std::size_t index) {
    TExpToken* argument = node.GetArgument(index);
    if (argument == nullptr) RaiseExpectedItem(node, "expression");
    return *argument;
}

// The root has no parent, which is what makes ConvertCondition treat it as a condition in its own
// right.
void TExpressionVerifier::Verify(TExpToken& root, bool convertConditions, bool allowUntyped) {
    VerifyTree(root, nullptr, allowUntyped, convertConditions, 0);
}

// For a subtree whose surroundings matter: the given parent becomes the node's parent and decides
// whether a bare value counts as a condition. Depth starts again at 0, whatever the subtree's real
// level.
void TExpressionVerifier::VerifyNode(TExpToken& node, TExpToken* parent, bool allowUntyped, bool convertConditions) {
    VerifyTree(node, parent, allowUntyped, convertConditions, 0);
}

void TExpressionVerifier::VerifyArguments(TExpToken& node, bool allowUntyped, bool convertConditions, int depth) {
    // Empty slots stand for omitted arguments and are skipped. A required one is reported later,
    // when Argument asks for it. Rewriting a child happens inside the child, so the list does not
    // change during the loop.
    for (const TExpTree& argument : node.Arguments)
        if (argument != nullptr) VerifyTree(*argument, &node, allowUntyped, convertConditions, depth + 1);
}

// The walk's own frames stay small: what a node needs beyond the descent into
// its operands (checks, types, error texts) is done in the routines it calls,
// whose frames are gone before the next level is entered.
void TExpressionVerifier::VerifyTree(TExpToken& node, TExpToken* parent, bool allowUntyped, bool convertConditions,
                                     int depth) {
    // Two limits work together: the fixed depth gives a predictable bound, and the stack test
    // catches a thread that has little room left before that bound is reached.
    if (depth > MaxExpressionDepth || StackRunsShort()) RaiseNestedTooDeeply(node);
    // Set before the descent, because a child's conversion looks at its parent. Types are worked
    // out on the way back up, so every check below finds its operands already typed.
    node.Parent = parent;
    switch (node.Kind) {
        case ekUnaryOperator:
            if (node.Left == nullptr) RaiseMissingOperand(node);
            VerifyTree(*node.Left, &node, allowUntyped, convertConditions, depth + 1);
            TypeUnaryOperator(node, allowUntyped);
            return;
        case ekBinaryOperator:
            if (node.Left == nullptr || node.Right == nullptr) RaiseMissingOperand(node);
            VerifyTree(*node.Left, &node, allowUntyped, convertConditions, depth + 1);
            VerifyTree(*node.Right, &node, allowUntyped, convertConditions, depth + 1);
            TypeBinaryOperator(node, allowUntyped);
            return;
        case ekPredicate:
            VerifyPredicate(node, allowUntyped, convertConditions, depth);
            // A predicate yields a Boolean of 2 bytes whatever its operands are, and needs no
            // comparison with TRUE.
            TakeType(node, TYPE_BOOLEAN, 0, 2, 0);
            return;
        case ekColumn:
        case ekConstant:
            VerifyLeaf(node, convertConditions);
            return;
        case ekFunction:
            VerifyFunction(node, allowUntyped, convertConditions, depth);
            return;
        default:  // prepared comparisons, reserved nodes
            return;
    }
}

void TExpressionVerifier::RaiseNestedTooDeeply(const TExpToken& node) {
    RaiseAt(node.Line, node.Column, "Expression nested too deeply");
}

void TExpressionVerifier::RaiseMissingOperand(const TExpToken& node) { RaiseExpectedItem(node, "expression"); }

void TExpressionVerifier::TypeUnaryOperator(TExpToken& node, bool allowUntyped) {
    const TExpToken& operand = *node.Left;
    CheckUnaryOperand(node.Code, operand, allowUntyped);
    TakeType(node, UnaryResultType(node.Code, operand), UnaryResultSubType(node.Code, operand), operand.DataSize,
             operand.Scale);
}

void TExpressionVerifier::TypeBinaryOperator(TExpToken& node, bool allowUntyped) {
    // The operands may have been converted in place; the references stay valid.
    TExpToken& left = *node.Left;
    TExpToken& right = *node.Right;
    // Literals are converted before the check, because a String opposite a date would be refused,
    // and before the result type, which depends on both operand types.
    ConvertDateLiteral(left, right);
    ConvertDateLiteral(right, left);
    CheckBinaryOperands(node.Code, left, allowUntyped, right);
    // The type is set first because the size and scale are chosen by it. If the pair has no result
    // type, the node becomes untyped and keeps its size.
    node.DataType = BinaryResultType(node.Code, left, right);
    node.SubType = BinaryResultSubType(node.Code, left, right);
    SetBinarySizeAndScale(node, left, right);
}

void TExpressionVerifier::VerifyLeaf(TExpToken& node, bool convertConditions) {
    // The star is not a real column and is never resolved. Without a resolver, columns keep
    // whatever type they arrived with. The conversion below tests the node's type, so it must wait
    // until the resolver has had the node.
    if (node.Kind == ekColumn && node.Name != "*" && Resolver != nullptr && !Resolver(ResolverContext, node))
        RaiseNodeKindError(node, nkColumnName);
    ConvertCondition(node, convertConditions);
}

void TExpressionVerifier::VerifyPredicate(TExpToken& node, bool allowUntyped, bool convertConditions, int depth) {
    // Fetched before the switch, so every predicate must have a first argument.
    TExpToken& value = Argument(node, 0);
    switch (node.Code) {
        case opLike:
        case opNotLike:
            for (std::size_t i = 0; i < node.Arguments.size() && i < 3; ++i) {
                if (node.Arguments[i] == nullptr) {
                    if (i == 2) continue;  // no ESCAPE
                    RaiseMissingOperand(node);
                }
                VerifyTree(*node.Arguments[i], &node, allowUntyped, convertConditions, depth + 1);
                CheckText(*node.Arguments[i], allowUntyped);
            }
            // Tested after the loop, so an error inside an argument that is present is reported
            // before the missing one.
            if (node.Arguments.size() < 2) RaiseMissingOperand(node);
            return;
        case opInList:
        case opNotInList:
        case opBetween:
        case opNotBetween:
        case opInSubQuery:
        case opNotInSubQuery:
            // The tested value is verified once, ahead of the items, because each item is checked
            // against its type.
            VerifyTree(value, &node, allowUntyped, convertConditions, depth + 1);
            if (node.Arguments.size() < 2) RaiseMissingOperand(node);
            for (std::size_t i = 1; i < node.Arguments.size(); ++i) {
                TExpToken& item = Argument(node, i);
                VerifyTree(item, &node, allowUntyped, convertConditions, depth + 1);
                TypeListItem(value, item, allowUntyped);
            }
            return;
        default:
            VerifyArguments(node, allowUntyped, convertConditions, depth);
            return;
    }
}

// An IN list's item or a BETWEEN bound, compared with the tested value.
void TExpressionVerifier::TypeListItem(TExpToken& value, TExpToken& item, bool allowUntyped) {
    // The tested value can change too: if it is a text literal, the first date among the items
    // turns it into a date, and the items after that are compared with the converted value.
    ConvertDateLiteral(value, item);
    ConvertDateLiteral(item, value);
    // The equality rule is used for BETWEEN bounds as well as for list items.
    CheckBinaryOperands(opEqual, value, allowUntyped, item);
}

void TExpressionVerifier::ConvertExtractArgument(TExpToken& argument, bool allowUntyped) {
    // Only a literal is read as a date, time or timestamp; a text computed
    // per record must be cast first.
    if (argument.DataType == TYPE_STRING && argument.Kind == ekConstant) {
        // The order matters: the first type that can read the text wins, so a text is taken as a
        // timestamp only after it has failed both as a date and as a time.
        static constexpr uint8_t Tries[] = {TYPE_DATE, TYPE_TIME, TYPE_TIMESTAMP};
        const std::string_view text = TextOf(argument);
        for (const uint8_t type : Tries) {
            // A fresh copy for each try, since a failed parse may have altered the buffer. The
            // literal itself is overwritten only after a success, so its text is still intact for
            // the next try.
            uint8_t buffer[MaxValueBufferSize + 1] = {};
            std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), MaxValueBufferSize));
            // A NULL literal skips all three tries and ends in the type error below.
            if (argument.IsNull || !vdblb::ParseAnsiDateTimeValue(buffer, type, MaxValueBufferSize)) continue;
            TakeType(argument, type, 0, type == TYPE_TIMESTAMP ? 8 : 4, 0);
            std::memcpy(argument.Value.get(), buffer, static_cast<std::size_t>(argument.DataSize));
            argument.IsNull = false;
            return;
        }
        RaiseTypeError(argument, Rule(rDateTime).Types, Rule(rDateTime).SubTypes);
    }
    CheckDateTime(argument, allowUntyped);
}

void TExpressionVerifier::VerifyFunction(TExpToken& node, bool allowUntyped, bool convertConditions, int depth) {
    if (node.Code == fnCast) {
        // Only the value is walked. The length and scale arguments are read directly when the
        // declared size is worked out.
        VerifyTree(Argument(node, 0), &node, allowUntyped, convertConditions, depth + 1);
        TypeCast(node, allowUntyped, convertConditions);
        return;
    }
    if (node.Code == fnNullIf) {
        // Only the two compared values are walked. The third slot holds a work token that
        // TypeFunction adds, which may already be there from an earlier pass.
        for (std::size_t i = 0; i < 2; ++i)
            VerifyTree(Argument(node, i), &node, allowUntyped, convertConditions, depth + 1);
    } else {
        VerifyArguments(node, allowUntyped, convertConditions, depth);
    }
    TypeFunction(node, allowUntyped, convertConditions);
}

void TExpressionVerifier::TypeCast(TExpToken& node, bool allowUntyped, bool convertConditions) {
    TExpToken& value = Argument(node, 0);
    // A constant NULL can be cast to any type, so its own type is not examined.
    if (value.Kind != ekConstant || !value.IsNull) CheckCastSource(value, node, allowUntyped);
    SetDeclaredTypeSize(node);
    ConvertCondition(node, convertConditions);
}

// The function's result type from its verified arguments.
void TExpressionVerifier::TypeFunction(TExpToken& node, bool allowUntyped, bool convertConditions) {
    const uint8_t code = node.Code;
    // Fetches a required argument: an absent one raises an error, so optional arguments are first
    // tested through GetArgument.
    auto arg = [&](std::size_t i) -> TExpToken& { return Argument(node, i); };
    auto result = [&](uint8_t type, int32_t size) { TakeType(node, type, 0, size, 0); };

    switch (code) {
        case fnCount:
            result(TYPE_INTEGER, 4);
            return;
        case fnSum:
        case fnRunSum:
        case fnAvg: {
            TExpToken& a = arg(0);
            if (code == fnAvg)
                CheckAverage(a, allowUntyped);
            else
                CheckNumeric(a, allowUntyped);
            // Totals get a wider type than their terms: 16-bit integers sum in 32 bits, 32-bit
            // integers in 64. Large integers, floats and packed decimals keep their type, and an
            // untyped argument counts as Float. AVG follows the same table.
            if (a.DataType == TYPE_SMALLINT || a.DataType == TYPE_WORD)
                result(TYPE_INTEGER, 4);
            else if (a.DataType == TYPE_INTEGER)
                result(TYPE_LARGEINT, 8);
            else if (a.DataType == 0)
                result(TYPE_FLOAT, 8);
            else
                TakeTypeOf(node, a);
            return;
        }
        case fnMin:
        case fnMax: {
            TExpToken& a = arg(0);
            CheckMinMax(a, allowUntyped);
            if (a.DataType == 0) return result(TYPE_FLOAT, 8);
            TakeTypeOf(node, a);
            // The largest value of an auto-increment column is an ordinary integer, so the result
            // loses that subtype.
            if (node.SubType == SUBTYPE_AUTOINC) node.SubType = 0;
            return;
        }
        case fnStdDev:
            CheckNumeric(arg(0), allowUntyped);
            return result(TYPE_FLOAT, 8);
        case fnUpper:
        case fnLower: {
            CheckText(arg(0), allowUntyped);
            TakeTextType(node, arg(0));
            // A String column of size 21 holds 20 bytes, which may grow to 60, so the result gets
            // size 61. A memo has no bound and keeps its size.
            const int64_t longest = LongestText(arg(0));
            return HoldText(node, longest < 0 ? -1 : longest * MaxCaseMappingGrowth);
        }
        case fnSubstring:
            CheckText(arg(0), allowUntyped);
            CheckInteger(arg(1), allowUntyped);
            if (node.GetArgument(2) != nullptr) CheckInteger(arg(2), allowUntyped);
            return TakeTextType(node, arg(0));
        case fnReplace:
            for (std::size_t i = 0; i < 3; ++i) CheckText(arg(i), allowUntyped);
            // The arguments come as searched text, replacement and text, so the third one decides
            // the result's type.
            TakeTextType(node, arg(2));
            return HoldText(node, LongestReplacement(arg(0), arg(1), arg(2)));
        case fnPosition:
        case fnOccurs:
            CheckText(arg(0), allowUntyped);
            CheckText(arg(1), allowUntyped);
            return result(TYPE_INTEGER, 4);
        case fnTrimLeading:
        case fnTrimTrailing:
        case fnTrimBoth:
            CheckText(arg(0), allowUntyped);
            CheckText(arg(1), allowUntyped);
            // The text to trim is the second argument, and trimming never lengthens it, so its
            // size is enough.
            return TakeTextType(node, arg(1));
        case fnLength:
            CheckText(arg(0), allowUntyped);
            return result(TYPE_INTEGER, 4);
        case fnLeft:
        case fnRight:
            CheckText(arg(0), allowUntyped);
            CheckInteger(arg(1), allowUntyped);
            return TakeTextType(node, arg(0));
        case fnRepeat: {
            TExpToken& text = arg(0);
            TExpToken& count = arg(1);
            CheckText(text, allowUntyped);
            CheckInteger(count, allowUntyped);
            TakeTextType(node, text);
            if (count.Kind == ekConstant && !count.IsNull && count.Value) {
                // A count below 1 gives the empty text.
                const int64_t n = std::max<int64_t>(0, vdblb::ValueAsInteger(count.DataType, count.Value.get()));
                // Computed in 64 bits, since two 32-bit factors can exceed 32 bits. A text of size
                // 11 repeated 3 times needs 10 * 3 + 1 = 31.
                const int64_t size = static_cast<int64_t>(std::max(text.DataSize - 1, 0)) * n + 1;
                if (size > std::numeric_limits<int32_t>::max())
                    RaiseAt(count.Line, count.Column, "REPEAT count too large");
                if (node.DataType != TYPE_STRING) return SetSize(node, static_cast<int32_t>(size));
                // HoldText only ever enlarges, and the node has just taken the size of its
                // argument. Starting again from 1 lets a count of 0 end up smaller than that
                // argument.
                SetSize(node, 1);
                return HoldText(node, size - 1);
            }
            // A count known only when the row is read.
            return HoldText(node, -1);
        }
        case fnConcat: {
            TExpToken& a = arg(0);
            TExpToken& b = arg(1);
            CheckText(a, allowUntyped);
            CheckText(b, allowUntyped);
            // Typed and sized the way the + operator treats two texts, so both spellings of a
            // concatenation give the same result.
            TakeType(node, BinaryResultType(opAdd, a, b), BinaryResultSubType(opAdd, a, b),
                     a.DataSize + b.DataSize - 1, 0);
            return;
        }
        case fnExtractYear:
        case fnExtractMonth:
        case fnExtractWeek:
        case fnExtractDay:
        case fnExtractDayOfWeek:
        case fnExtractDayOfYear:
        case fnExtractHour:
        case fnExtractMinute:
        case fnExtractSecond:
        case fnExtractMSecond:
            ConvertExtractArgument(arg(0), allowUntyped);
            return result(TYPE_INTEGER, 4);
        case fnYearsFromMSecs:
        case fnDaysFromMSecs:
        case fnHoursFromMSecs:
        case fnMinsFromMSecs:
        case fnSecsFromMSecs:
        case fnMSecsFromMSecs:
        case fnSign:
            CheckNumeric(arg(0), allowUntyped);
            return result(TYPE_INTEGER, 4);
        case fnIf:
            // The condition is argument 0; only the alternatives from argument 1 onward share a
            // result type.
            CheckCondition(arg(0), allowUntyped);
            return UnifyResultTypes("IF", 1, node, convertConditions);
        case fnIfNull:
            // Only demands that the tested value is present. Its type is free, because it is
            // compared with nothing but NULL.
            arg(0);
            return UnifyResultTypes("IFNULL", 1, node, convertConditions);
        case fnCoalesce:
            return UnifyResultTypes("COALESCE", 0, node, convertConditions);
        case fnNullIf: {
            UnifyResultTypes("NULLIF", 0, node, convertConditions, 2);
            if (node.GetArgument(2) == nullptr) {
                auto work = std::make_unique<TExpToken>();
                work->Kind = ekConstant;
                work->DataType = TYPE_BOOLEAN;
                work->SetDataSize(2);
                work->Line = node.Line;
                work->Column = node.Column;
                work->Parent = &node;
                node.SetArgument(2, std::move(work));
            }
            return;
        }
        case fnAbs:
            CheckNumeric(arg(0), allowUntyped);
            return TakeTypeOf(node, arg(0));
        case fnRound:
        case fnTruncate:
            CheckNumeric(arg(0), allowUntyped);
            if (node.GetArgument(1) != nullptr) CheckInteger(arg(1), allowUntyped);
            return TakeTypeOf(node, arg(0));
        case fnMod: {
            CheckInteger(arg(0), allowUntyped);
            CheckInteger(arg(1), allowUntyped);
            const uint8_t type = BinaryResultType(opMod, arg(0), arg(1));
            // When the operands give no result type, the node keeps the size it had.
            return result(type, SizeOfType(type, node.DataSize));
        }
        case fnAcos:
        case fnAsin:
        case fnAtan:
        case fnCos:
        case fnCot:
        case fnDegrees:
        case fnExp:
        case fnLog:
        case fnLog10:
        case fnRadians:
        case fnSin:
        case fnSqrt:
        case fnTan:
            CheckNumeric(arg(0), allowUntyped);
            return result(TYPE_FLOAT, 8);
        case fnAtan2:
        case fnPower:
            CheckNumeric(arg(0), allowUntyped);
            CheckNumeric(arg(1), allowUntyped);
            return result(TYPE_FLOAT, 8);
        case fnCeiling:
        case fnFloor:
            CheckNumeric(arg(0), allowUntyped);
            // A rounded float can be far larger than 32 bits hold, so the result is a LargeInt
            // even for a small argument.
            return result(TYPE_LARGEINT, 8);
        case fnPi:
            return result(TYPE_FLOAT, 8);
        case fnRand:
            if (node.GetArgument(0) != nullptr) CheckInteger(arg(0), allowUntyped);
            return result(TYPE_FLOAT, 8);
        case fnTextSearch:
        case fnTextOccurs:
            CheckText(arg(0), allowUntyped);
            // The search needs a column of a table, so a computed text is refused even though its
            // type would fit.
            ExpectColumn(arg(1));
            CheckText(arg(1), allowUntyped);
            if (code == fnTextOccurs) return result(TYPE_INTEGER, 4);
            result(TYPE_BOOLEAN, 2);
            return ConvertCondition(node, convertConditions);
        case fnLastAutoInc:
        case fnIdentCurrent: {
            TExpToken& table = arg(0);
            CheckText(table, allowUntyped);
            // The table is looked up by name during verification, so the name must be known now
            // and cannot vary by record.
            ExpectConstant(table);
            result(TYPE_INTEGER, 4);
            // A node that already has its table is not bound again when the tree is verified once
            // more.
            if (node.SourceTable == nullptr && FunctionTableBinder != nullptr)
                FunctionTableBinder(ResolverContext, node, std::string(TextOf(table)));
            return;
        }
        case fnCustom:
            VerifyCustomFunction(node, allowUntyped);
            return ConvertCondition(node, convertConditions);
        case fnCase: {
            TExpToken& results = arg(1);
            // Argument 0 holds the WHEN list and argument 1 the THEN list. Both were verified
            // before this point, so the THEN list already carries the common type that the CASE
            // takes over.
            arg(0);
            return TakeTypeOf(node, results);
        }
        case fnCaseWhenList:
            // Each WHEN must be usable as a condition by itself. Integers pass unconverted, since
            // conversion is limited to the root and to operands of NOT, AND and OR.
            for (std::size_t i = 0; i < node.Arguments.size(); ++i) CheckCondition(arg(i), allowUntyped);
            return result(TYPE_BOOLEAN, 2);
        case fnCaseThenList:
            return UnifyResultTypes("CASE..THEN", 0, node, convertConditions);
        default:  // CURRENT_DATE and the like keep what the parser gave them
            return;
    }
}

// Each argument against the declared parameter type at its position.
void TExpressionVerifier::VerifyCustomFunction(TExpToken& node, bool allowUntyped) {
    // Looked up by the name as written in the expression. An unknown name is reported as a missing
    // function name at the call's position.
    const TCustomFunctionEntry* entry = Engine.FindFunction(node.Text);
    if (entry == nullptr) RaiseNodeKindError(node, nkFunctionName);
    for (std::size_t i = 0; i < entry->ParamCount; ++i) {
        // A temporary token plays the part of an assignment target with the parameter's type, so
        // arguments obey the same rules as values stored in a column. It borrows the call's text
        // and position for errors about the declared type itself.
        TExpToken declared;
        declared.DataType = entry->Params[i].DataType;
        declared.SubType = entry->Params[i].SubType;
        declared.Text = node.Text;
        declared.Line = node.Line;
        declared.Column = node.Column;
        // With fewer arguments than parameters, Argument raises an error for the first one
        // missing.
        CheckAssignable(declared, Argument(node, i), allowUntyped);
    }
}

namespace vdblb {

// Accepts a null pointer, so callers can pass an optional child without testing it first.
bool IsCaseFunction(const TExpToken* node) {
    return node != nullptr && node->Kind == ekFunction && (node->Code == fnUpper || node->Code == fnLower);
}

// True only when the column is the direct and sole argument. UPPER over another function of the
// column does not qualify.
bool IsUpperLowerOfColumn(const TExpToken* node) {
    return IsCaseFunction(node) && node->Arguments.size() == 1 && node->Arguments[0] != nullptr &&
           node->Arguments[0]->Kind == ekColumn;
}

bool IsTextSearchCall(const TExpToken* node) {
    // After ConvertCondition has rewritten a search call as a comparison with TRUE, the node
    // itself no longer matches; the call is then its left operand.
    return node != nullptr && node->Kind == ekFunction && node->Code == fnTextSearch;
}

}  // namespace vdblb

}  // namespace vesora
