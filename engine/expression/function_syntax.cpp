// The built-in functions, each with its own argument syntax, and the SQL data
// type words of CAST and column definitions. A built-in name is recognised
// before any custom function or column of that name, and only as a plain
// identifier: a column named like a function is written [bracketed] or
// "quoted". Where a keyword or a comma may separate two arguments, either
// does, and mixing them is allowed.
#include <algorithm>
#include <array>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_tree.h"

namespace vesora {

// In the forms below, S is an argument read by ParseSum, E one read by ParseExpression and P one
// read by ParsePrimary. Square brackets mark an optional part, braces a repeated one, and "FROM|,"
// means either the keyword or a comma. The value selects a branch in ParseBuiltInFunction or
// ParseArguments, so a new form needs a case there besides its table rows.
enum class TFunctionSyntax : uint8_t {
    Aggregate,     // name ( S ), only with pfAggregates; COUNT also takes *
    OneArgument,   // name ( S )
    KeywordPair,   // name ( S keyword|, S )
    CommaPair,     // name ( S , S )
    Places,        // name ( S [ TO|, P ] )
    Substring,     // ( S FROM|, S [ FOR|, S ] )
    Replace,       // ( S WITH|, S IN|, S )
    Trim,          // ( LEADING|TRAILING|BOTH P FROM|, S )
    ShortTrim,     // name ( S ), a one-blank string put first
    Extract,       // ( part FROM|, S )
    Cast,          // ( E AS|, type )
    If,            // ( E THEN|, E ELSE|, E ), predicates allowed
    IfNull,        // ( E THEN|, E ELSE|, E )
    NullIf,        // ( E , E )
    Coalesce,      // ( E { , E } )
    Case,          // CASE [E] WHEN E THEN E { WHEN E THEN E } [ELSE E] END
    TextIndex,     // ( S IN|, P )
    Identity,      // ( P )
    NoArguments,   // name or name ()
    Rand,          // RAND, RAND (), RAND ( [RANGE] S )
};

// One row per spelling. Aliases such as UPPER and UCASE, or TRUNCATE and TRUNC, are separate rows
// that share a code, so they build nodes of the same code.
struct TBuiltInFunction {
    // Must be in upper case: FindBuiltInFunction folds the wanted name to upper case and then
    // compares exactly.
    std::string_view Name;
    TFunctionSyntax Syntax;
    // Goes into the node as it stands, except that ParseTrim and ParseExtract replace it once they
    // have read the word that selects the variant.
    uint8_t Code;
    // NoDataType where the name alone does not settle the type, as with MIN, ABS or CAST; CAST
    // receives its type from ParseDataType.
    uint8_t PresetType;  // the type before verification
    int32_t PresetSize;  // 0: none
    std::string_view Keyword = {};  // the keyword of a keyword pair
};

namespace {

using S = TFunctionSyntax;

// Rows may stand in any order, because lookups go through FunctionsByName. The last field is given
// for the KeywordPair rows alone, the one form that reads it.
constexpr TBuiltInFunction BuiltInFunctions[] = {
    {"SUM", S::Aggregate, fnSum, NoDataType, 0},
    {"RUNSUM", S::Aggregate, fnRunSum, NoDataType, 0},
    {"COUNT", S::Aggregate, fnCount, NoDataType, 0},
    {"MIN", S::Aggregate, fnMin, NoDataType, 0},
    {"MAX", S::Aggregate, fnMax, NoDataType, 0},
    {"AVG", S::Aggregate, fnAvg, NoDataType, 0},
    {"STDDEV", S::Aggregate, fnStdDev, NoDataType, 0},
    {"UPPER", S::OneArgument, fnUpper, TYPE_STRING, 0},
    {"UCASE", S::OneArgument, fnUpper, TYPE_STRING, 0},
    {"LOWER", S::OneArgument, fnLower, TYPE_STRING, 0},
    {"LCASE", S::OneArgument, fnLower, TYPE_STRING, 0},
    {"LENGTH", S::OneArgument, fnLength, TYPE_INTEGER, 4},
    {"SIGN", S::OneArgument, fnSign, TYPE_INTEGER, 4},
    {"YEARSFROMMSECS", S::OneArgument, fnYearsFromMSecs, TYPE_INTEGER, 4},
    {"DAYSFROMMSECS", S::OneArgument, fnDaysFromMSecs, TYPE_INTEGER, 4},
    {"HOURSFROMMSECS", S::OneArgument, fnHoursFromMSecs, TYPE_INTEGER, 4},
    {"MINSFROMMSECS", S::OneArgument, fnMinsFromMSecs, TYPE_INTEGER, 4},
    {"SECSFROMMSECS", S::OneArgument, fnSecsFromMSecs, TYPE_INTEGER, 4},
    {"MSECSFROMMSECS", S::OneArgument, fnMSecsFromMSecs, TYPE_INTEGER, 4},
    {"ACOS", S::OneArgument, fnAcos, TYPE_FLOAT, 8},
    {"ASIN", S::OneArgument, fnAsin, TYPE_FLOAT, 8},
    {"ATAN", S::OneArgument, fnAtan, TYPE_FLOAT, 8},
    {"COS", S::OneArgument, fnCos, TYPE_FLOAT, 8},
    {"COT", S::OneArgument, fnCot, TYPE_FLOAT, 8},
    {"DEGREES", S::OneArgument, fnDegrees, TYPE_FLOAT, 8},
    {"EXP", S::OneArgument, fnExp, TYPE_FLOAT, 8},
    {"LOG", S::OneArgument, fnLog, TYPE_FLOAT, 8},
    {"LOG10", S::OneArgument, fnLog10, TYPE_FLOAT, 8},
    {"RADIANS", S::OneArgument, fnRadians, TYPE_FLOAT, 8},
    {"SIN", S::OneArgument, fnSin, TYPE_FLOAT, 8},
    {"SQRT", S::OneArgument, fnSqrt, TYPE_FLOAT, 8},
    {"TAN", S::OneArgument, fnTan, TYPE_FLOAT, 8},
    {"CEILING", S::OneArgument, fnCeiling, TYPE_LARGEINT, 8},
    {"CEIL", S::OneArgument, fnCeiling, TYPE_LARGEINT, 8},
    {"FLOOR", S::OneArgument, fnFloor, TYPE_LARGEINT, 8},
    {"ABS", S::OneArgument, fnAbs, NoDataType, 0},
    {"LEFT", S::KeywordPair, fnLeft, TYPE_STRING, 0, "FOR"},
    {"RIGHT", S::KeywordPair, fnRight, TYPE_STRING, 0, "FOR"},
    {"REPEAT", S::KeywordPair, fnRepeat, TYPE_STRING, 0, "FOR"},
    {"CONCAT", S::KeywordPair, fnConcat, TYPE_STRING, 0, "WITH"},
    {"POS", S::KeywordPair, fnPosition, TYPE_INTEGER, 4, "IN"},
    {"POSITION", S::KeywordPair, fnPosition, TYPE_INTEGER, 4, "IN"},
    {"OCCURS", S::KeywordPair, fnOccurs, TYPE_INTEGER, 4, "IN"},
    {"POWER", S::KeywordPair, fnPower, TYPE_FLOAT, 8, "TO"},
    {"MOD", S::CommaPair, fnMod, NoDataType, 0},
    {"ATAN2", S::CommaPair, fnAtan2, TYPE_FLOAT, 8},
    {"ROUND", S::Places, fnRound, NoDataType, 0},
    {"TRUNCATE", S::Places, fnTruncate, NoDataType, 0},
    {"TRUNC", S::Places, fnTruncate, NoDataType, 0},
    {"SUBSTRING", S::Substring, fnSubstring, TYPE_STRING, 0},
    {"REPLACE", S::Replace, fnReplace, TYPE_STRING, 0},
    {"TRIM", S::Trim, fnTrimBoth, TYPE_STRING, 0},
    {"LTRIM", S::ShortTrim, fnTrimLeading, TYPE_STRING, 0},
    {"RTRIM", S::ShortTrim, fnTrimTrailing, TYPE_STRING, 0},
    {"ALLTRIM", S::ShortTrim, fnTrimBoth, TYPE_STRING, 0},
    {"EXTRACT", S::Extract, fnExtractYear, TYPE_INTEGER, 4},
    {"CAST", S::Cast, fnCast, NoDataType, 0},
    {"IF", S::If, fnIf, NoDataType, 0},
    {"IFNULL", S::IfNull, fnIfNull, NoDataType, 0},
    {"NULLIF", S::NullIf, fnNullIf, NoDataType, 0},
    {"COALESCE", S::Coalesce, fnCoalesce, NoDataType, 0},
    {"CASE", S::Case, fnCase, NoDataType, 0},
    {"TEXTSEARCH", S::TextIndex, fnTextSearch, TYPE_BOOLEAN, 0},
    {"TEXTOCCURS", S::TextIndex, fnTextOccurs, TYPE_WORD, 0},
    {"LASTAUTOINC", S::Identity, fnLastAutoInc, TYPE_INTEGER, 4},
    {"IDENT_CURRENT", S::Identity, fnIdentCurrent, TYPE_INTEGER, 4},
    {"PI", S::NoArguments, fnPi, TYPE_FLOAT, 8},
    {"CURRENT_DATE", S::NoArguments, fnCurrentDate, TYPE_DATE, 4},
    {"CURRENT_TIME", S::NoArguments, fnCurrentTime, TYPE_TIME, 4},
    {"CURRENT_TIMESTAMP", S::NoArguments, fnCurrentTimestamp, TYPE_TIMESTAMP, 8},
    {"CURRENT_GUID", S::NoArguments, fnCurrentGuid, TYPE_STRING, 39},
    {"RAND", S::Rand, fnRand, TYPE_FLOAT, 8},
};

// The length of CURRENT_TIMESTAMP, the longest name in the table. It sizes the buffer in
// FindBuiltInFunction and rejects longer names early, so it must grow with any longer name added,
// or that name is never found.
constexpr std::size_t LongestFunctionName = 17;

// The position of a word here is added to fnExtractYear, so the order must match the order of the
// fnExtract codes, and those codes must be consecutive.
constexpr std::array<std::string_view, 10> ExtractParts = {
    "YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK", "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};

// What may follow the type word, as read by the switch in ParseDataType: an optional IDENTITY, an
// optional pair in parentheses that is kept or dropped, or a length in parentheses that must be
// there.
enum class TTypeTail : uint8_t { Nothing, Identity, PrecisionScale, IgnoredPrecisionScale, Length };

// One spelling of an SQL type. Synonyms are separate rows with equal types, and the subtype tells
// apart words that share a data type, as CHAR and VARCHAR do.
struct TTypeWord {
    std::string_view Word;
    uint8_t DataType;
    uint8_t SubType;
    TTypeTail Tail;
};

// Searched from the top by ParseDataType, which takes the first match. The table is short and read
// just where a type is expected, so it has no sorted index like that of the functions.
constexpr TTypeWord TypeWords[] = {
    {"SMALLINT", TYPE_SMALLINT, 0, TTypeTail::Nothing},
    {"WORD", TYPE_WORD, 0, TTypeTail::Nothing},
    {"INTEGER", TYPE_INTEGER, 0, TTypeTail::Identity},
    {"INT", TYPE_INTEGER, 0, TTypeTail::Identity},
    {"AUTOINC", TYPE_INTEGER, SUBTYPE_AUTOINC, TTypeTail::Nothing},
    {"LARGEINT", TYPE_LARGEINT, 0, TTypeTail::Nothing},
    {"DECIMAL", TYPE_BCD, 0, TTypeTail::PrecisionScale},
    {"NUMERIC", TYPE_BCD, 0, TTypeTail::PrecisionScale},
    {"FLOAT", TYPE_FLOAT, 0, TTypeTail::IgnoredPrecisionScale},
    {"MONEY", TYPE_FLOAT, SUBTYPE_MONEY, TTypeTail::Nothing},
    {"CHARACTER", TYPE_STRING, SUBTYPE_FIXED, TTypeTail::Length},
    {"CHAR", TYPE_STRING, SUBTYPE_FIXED, TTypeTail::Length},
    {"VARCHAR", TYPE_STRING, 0, TTypeTail::Length},
    {"WIDECHAR", TYPE_STRING, SUBTYPE_WIDE, TTypeTail::Length},
    {"GUID", TYPE_STRING, SUBTYPE_GUID, TTypeTail::Nothing},
    {"BYTES", TYPE_BYTES, 0, TTypeTail::Length},
    {"BINARY", TYPE_BYTES, 0, TTypeTail::Length},
    {"VARBYTES", TYPE_VARBYTES, 0, TTypeTail::Length},
    {"VARBINARY", TYPE_VARBYTES, 0, TTypeTail::Length},
    {"DATE", TYPE_DATE, 0, TTypeTail::Nothing},
    {"TIME", TYPE_TIME, 0, TTypeTail::Nothing},
    {"TIMESTAMP", TYPE_TIMESTAMP, 0, TTypeTail::Nothing},
    {"BOOLEAN", TYPE_BOOLEAN, 0, TTypeTail::Nothing},
    {"BOOL", TYPE_BOOLEAN, 0, TTypeTail::Nothing},
    {"BIT", TYPE_BOOLEAN, 0, TTypeTail::Nothing},
    {"BLOB", TYPE_BLOB, 0, TTypeTail::Nothing},
    {"LONGVARBINARY", TYPE_BLOB, 0, TTypeTail::Nothing},
    {"LONGVARCHAR", TYPE_BLOB, SUBTYPE_MEMO, TTypeTail::Nothing},
    {"MEMO", TYPE_BLOB, SUBTYPE_MEMO, TTypeTail::Nothing},
    {"GRAPHIC", TYPE_BLOB, SUBTYPE_GRAPHIC, TTypeTail::Nothing},
};

// Clears pfStar and leaves the other flags as they are. Each function passes its arguments flags
// without it and COUNT alone sets it again, so the star allowed directly in COUNT is not handed on
// to the arguments of a function nested inside it.
constexpr uint8_t WithoutStar(uint8_t flags) { return static_cast<uint8_t>(flags & ~pfStar); }

void Append(TExpToken& node, TExpTree argument) { node.Arguments.push_back(std::move(argument)); }

// The built-in functions in name order, for a binary search: made by the
// compiler, so a process's first statement finds its functions without
// building anything. A name listed twice keeps its first entry.
constexpr std::size_t FunctionCount = std::size(BuiltInFunctions);

// Holds positions in BuiltInFunctions rather than copies of the rows: the byte at index 0 is the
// position of the alphabetically first name, ABS.
constexpr std::array<uint8_t, FunctionCount> FunctionsByName = [] {
    std::array<uint8_t, FunctionCount> order{};
    for (std::size_t i = 0; i < FunctionCount; ++i) order[i] = static_cast<uint8_t>(i);
    // std::sort does not keep equal elements in order, so equal names are ordered by table
    // position. The lower bound search then lands on the earlier row, which is what makes the
    // first entry win.
    std::sort(order.begin(), order.end(), [](uint8_t a, uint8_t b) {
        const std::string_view first = BuiltInFunctions[a].Name;
        const std::string_view second = BuiltInFunctions[b].Name;
        return first < second || (first == second && a < b);
    });
    return order;
}();

// Positions run from 0 to FunctionCount - 1, so 256 rows still fit, the last being 255. One more
// would wrap to 0 in the cast above and point at the wrong row.
static_assert(FunctionCount <= 256, "function positions are kept in a byte");

}  // namespace

// Returns the row for a name in any letter case, or null when it is no built-in function. For
// "ucase" the folded key is "UCASE", whose row carries fnUpper. The pointer leads into the
// constant table, so it stays valid and must not be freed.
const TBuiltInFunction* FindBuiltInFunction(std::string_view name) {
    // Has to come before the copy below, which writes one character per letter of the name into a
    // buffer of exactly this length.
    if (name.size() > LongestFunctionName) return nullptr;
    char upper[LongestFunctionName];
    // Folds the letters a to z alone and without the locale; other bytes pass unchanged and so
    // match no name in the table.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view wanted(upper, name.size());
    // Finds the first row whose name is not less than the key. That may be the next name up, or
    // the end, so the result still has to be checked for equality.
    const auto found = std::lower_bound(FunctionsByName.begin(), FunctionsByName.end(), wanted,
                                        [](uint8_t n, std::string_view key) { return BuiltInFunctions[n].Name < key; });
    if (found == FunctionsByName.end() || BuiltInFunctions[*found].Name != wanted) return nullptr;
    return &BuiltInFunctions[*found];
}

// Steps over the separator between two arguments and raises an error naming both choices if
// neither is there. As the comma is tested at each place by itself, REPLACE(a WITH b, c) and
// REPLACE(a, b IN c) are both accepted.
void TExpressionParser::ExpectKeywordOrComma(std::string_view keyword) {
    if (!IsWord(keyword) && !IsToken(',')) RaiseExpected(std::string(keyword) + " or ,", false);
    NextToken();
}

// Each reads one argument and appends it. The temporaries of a read live in
// these small frames, not in the frames of the function rules that call
// them, which stay on the stack for every nested level.
void TExpressionParser::AppendSum(TExpToken& node, uint8_t flags) { Append(node, ParseSum(flags)); }

void TExpressionParser::AppendExpression(TExpToken& node, uint8_t flags) { Append(node, ParseExpression(flags)); }

void TExpressionParser::AppendPrimary(TExpToken& node, uint8_t flags) { Append(node, ParsePrimary(flags)); }

// Called with the function's name as the current token. Builds the node from its table row, steps
// past the name and hands over to the rule for the form; the returned node owns the arguments
// read.
TExpTree TExpressionParser::ParseBuiltInFunction(const TBuiltInFunction& function, uint8_t flags) {
    // Tested before the name is consumed, so an aggregate where none is allowed is refused without
    // reading its arguments.
    if (function.Syntax == S::Aggregate && (flags & pfAggregates) == 0) RaiseInvalid(false);
    // The mark must be set while the name is still the current token, since the new node takes its
    // position from it.
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekFunction;
    node->Code = function.Code;
    node->DataType = function.PresetType;
    // Zero means that the size is not known from the name, so the node's size is left alone;
    // strings such as the result of UPPER are of this kind.
    if (function.PresetSize != 0) node->SetDataSize(function.PresetSize);
    // Lives until this method returns, so the level entered here covers the reading of all
    // arguments, including functions nested in them.
    TNesting nesting(*this);
    nesting.Enter();
    NextToken();

    const uint8_t argumentFlags = WithoutStar(flags);
    // These three forms have methods of their own because they change the node's code or build
    // list nodes; the others just append arguments in the order written.
    switch (function.Syntax) {
        case S::Trim:
            return ParseTrim(std::move(node), argumentFlags);
        case S::Extract:
            return ParseExtract(std::move(node), argumentFlags);
        case S::Case:
            return ParseCase(std::move(node), argumentFlags);
        default:
            ParseArguments(*node, function, argumentFlags);
            return node;
    }
}

// The arguments of a function of the other forms.
void TExpressionParser::ParseArguments(TExpToken& call, const TBuiltInFunction& function, uint8_t argumentFlags) {
    // There is no default branch: a form added to TFunctionSyntax needs its case here, and an
    // empty one if ParseBuiltInFunction sends it elsewhere.
    switch (function.Syntax) {
        case S::Aggregate:
            NextAfter('(');
            // pfStar was cleared by the caller and is set again for COUNT alone, so SUM(*) gets no
            // permission for the star.
            AppendSum(call, function.Code == fnCount ? argumentFlags | pfStar : argumentFlags);
            NextAfter(')');
            break;
        case S::OneArgument:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            NextAfter(')');
            break;
        // The keyword comes from the table row, so one case serves LEFT(s FOR 3), POS(a IN b) and
        // POWER(x TO 2). The arguments are kept in written order: for POS the text sought comes
        // first and the text searched second.
        case S::KeywordPair: {
            NextAfter('(');
            AppendSum(call, argumentFlags);
            ExpectKeywordOrComma(function.Keyword);
            AppendSum(call, argumentFlags);
            NextAfter(')');
            break;
        }
        case S::CommaPair:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            NextAfter(',');
            AppendSum(call, argumentFlags);
            NextAfter(')');
            break;
        case S::Places:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            // Without the second part the node has one argument, so whoever evaluates ROUND or
            // TRUNCATE must look at the argument count. ROUND(x, 2) and ROUND(x TO 2) both give
            // two.
            if (IsWord("TO") || IsToken(',')) {
                NextToken();
                AppendPrimary(call, argumentFlags);
            }
            NextAfter(')');
            break;
        case S::Substring:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            ExpectKeywordOrComma("FROM");
            AppendSum(call, argumentFlags);
            // The length is optional: SUBSTRING(s FROM 2) leaves two arguments and SUBSTRING(s, 2,
            // 3) leaves three.
            if (IsWord("FOR") || IsToken(',')) {
                NextToken();
                AppendSum(call, argumentFlags);
            }
            NextAfter(')');
            break;
        // The order in the node is that of the text: what is sought, what replaces it, and last
        // the text worked on.
        case S::Replace:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            ExpectKeywordOrComma("WITH");
            AppendSum(call, argumentFlags);
            ExpectKeywordOrComma("IN");
            AppendSum(call, argumentFlags);
            NextAfter(')');
            break;
        case S::ShortTrim:
            NextAfter('(');
            // The blank goes first because ParseTrim also puts the characters to remove before the
            // text. LTRIM(s) thus has the same arguments and code as TRIM(LEADING ' ' FROM s).
            Append(call, NewBlankConstant());
            AppendSum(call, argumentFlags);
            NextAfter(')');
            break;
        case S::Cast:
            NextAfter('(');
            // The value must be appended before the type is read: it becomes argument 0, while
            // ParseDataType puts a length or precision at 1 and a scale at 2.
            AppendExpression(call, argumentFlags);
            ExpectKeywordOrComma("AS");
            // Writes the type into the CAST node itself. It is called with optional false, so a
            // missing type word raises an error and the result need not be tested.
            ParseDataType(call, argumentFlags, false);
            NextAfter(')');
            break;
        case S::If:
        case S::IfNull: {
            // IF allows predicates in all three parts, not just in its condition; IFNULL passes on
            // what its own caller allowed.
            const uint8_t conditionFlags = function.Syntax == S::If ? argumentFlags | pfPredicates : argumentFlags;
            NextAfter('(');
            AppendExpression(call, conditionFlags);
            ExpectKeywordOrComma("THEN");
            AppendExpression(call, conditionFlags);
            ExpectKeywordOrComma("ELSE");
            AppendExpression(call, conditionFlags);
            NextAfter(')');
            break;
        }
        case S::NullIf:
            NextAfter('(');
            AppendExpression(call, argumentFlags);
            if (!IsToken(',')) RaiseExpected(",", false);
            NextToken();
            AppendExpression(call, argumentFlags);
            NextAfter(')');
            break;
        case S::Coalesce:
            NextAfter('(');
            // At least one argument is read, and a single one is accepted. Each comma requires
            // another expression, so a trailing comma is an error of the expression parser.
            do {
                AppendExpression(call, argumentFlags);
            } while (SkipToken(','));
            NextAfter(')');
            break;
        case S::TextIndex:
            NextAfter('(');
            AppendSum(call, argumentFlags);
            ExpectKeywordOrComma("IN");
            // The second argument is read as a primary, not a sum, so an operator after it is not
            // taken in and the closing parenthesis is expected there.
            AppendPrimary(call, argumentFlags);
            NextAfter(')');
            break;
        case S::Identity:
            NextAfter('(');
            AppendPrimary(call, argumentFlags);
            NextAfter(')');
            break;
        case S::NoArguments:
            // The parentheses may be left out, but once the first is there the second must follow
            // at once: PI and PI() are both read, PI(1) is not.
            if (SkipToken('(')) NextAfter(')');
            break;
        case S::Rand:
            if (SkipToken('(')) {
                // Tells RAND() from RAND(S). The node has no argument for RAND and RAND(), and one
                // otherwise.
                if (!IsToken(')')) {
                    // The word RANGE is optional and leaves nothing in the tree, so RAND(RANGE 10)
                    // and RAND(10) give the same argument.
                    if (IsWord("RANGE")) NextToken();
                    AppendSum(call, argumentFlags);
                }
                NextAfter(')');
            }
            break;
        case S::Trim:
        case S::Extract:
        case S::Case:  // read by their own rules
            break;
    }
}

// A String constant of one blank, the character LTRIM, RTRIM and ALLTRIM
// remove, at the function's position.
TExpTree TExpressionParser::NewBlankConstant() {
    // MarkToken is not called here, so the mark set at the function's name is used rather than the
    // place of the first argument.
    TExpTree blank = NewToken();
    blank->Text = " ";
    blank->Kind = ekConstant;
    blank->DataType = TYPE_STRING;
    // Two bytes, for the blank and its closing zero; the size is set before both are written into
    // Value.
    blank->SetDataSize(2);
    blank->Value[0] = ' ';
    blank->Value[1] = 0;
    return blank;
}

// The side is a required word and ends up in the node's code, not among its arguments. TRIM(BOTH
// 'x' FROM s) gives fnTrimBoth with 'x' as argument 0 and s as argument 1.
TExpTree TExpressionParser::ParseTrim(TExpTree node, uint8_t flags) {
    NextAfter('(');
    if (IsWord("LEADING"))
        node->Code = fnTrimLeading;
    else if (IsWord("TRAILING"))
        node->Code = fnTrimTrailing;
    else if (IsWord("BOTH"))
        node->Code = fnTrimBoth;
    else
        RaiseExpected("LEADING, TRAILING, or BOTH", false);
    NextToken();
    // Read as a primary, so the reading stops before FROM or the comma that separates it from the
    // text.
    AppendPrimary(*node, flags);
    ExpectKeywordOrComma("FROM");
    AppendSum(*node, flags);
    NextAfter(')');
    return node;
}

TExpTree TExpressionParser::ParseExtract(TExpTree node, uint8_t flags) {
    NextAfter('(');
    // DAY stands before DAYOFWEEK and DAYOFYEAR in the list, so this search relies on IsWord
    // matching a whole word and not its beginning.
    std::size_t part = 0;
    while (part < ExtractParts.size() && !IsWord(ExtractParts[part])) ++part;
    if (part == ExtractParts.size())
        RaiseExpected("YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND", false);
    // The part is kept in the code alone, and the text or date read below is the single argument.
    // For MONTH, part is 1 and the code fnExtractYear + 1.
    node->Code = static_cast<uint8_t>(fnExtractYear + part);
    NextToken();
    ExpectKeywordOrComma("FROM");
    AppendSum(*node, flags);
    NextAfter(')');
    return node;
}

// CASE keeps two list nodes: the conditions (WHEN) and the values (THEN),
// the latter one longer, ending with the ELSE value or NULL. A simple CASE
// compares a copy of its operand in every WHEN; the operand itself goes.
TExpTree TExpressionParser::ParseCase(TExpTree node, uint8_t flags) {
    // Stays null for a searched CASE, where WHEN follows at once; AppendCaseCondition takes that
    // as the sign to use each condition as it is.
    TExpTree operand;
    if (!IsWord("WHEN")) operand = ParseExpression(flags);
    // Also guarantees that the loop below runs at least once, which is what makes thenList exist
    // by the time ELSE or the missing ELSE is handled.
    if (!IsWord("WHEN")) RaiseExpected("WHEN", false);
    TExpTree whenList = NewCaseList(fnCaseWhenList);
    TExpTree thenList;
    // CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' END fills whenList with x = 1 and x = 2, and thenList
    // with 'a', 'b' and NULL. Entry i of one list belongs to entry i of the other, so both must
    // grow together.
    while (IsWord("WHEN")) {
        AppendCaseCondition(*whenList, operand.get(), flags);
        ExpectWord("THEN");
        // Made at the first THEN, before stepping past it, so that the list node takes its
        // position from that word.
        if (!thenList) thenList = NewCaseList(fnCaseThenList);
        NextToken();
        AppendExpression(*thenList, flags);
    }
    if (IsWord("ELSE")) {
        NextToken();
        AppendExpression(*thenList, flags);
    } else {
        // Gives a CASE without ELSE its default, so the value after the last condition is there in
        // either case.
        AppendNullConstant(*thenList);
    }
    ExpectWord("END");
    NextToken();
    // The order is fixed: the conditions are argument 0 and the values argument 1.
    Append(*node, std::move(whenList));
    Append(*node, std::move(thenList));
    return node;
}

// Makes an empty list node at the current token; its code tells the conditions from the values.
TExpTree TExpressionParser::NewCaseList(uint8_t code) {
    MarkToken();
    TExpTree list = NewToken();
    list->Kind = ekFunction;
    list->Code = code;
    return list;
}

// The condition after WHEN; a simple CASE's is its operand = the value read.
void TExpressionParser::AppendCaseCondition(TExpToken& whenList, const TExpToken* operand, uint8_t flags) {
    MarkToken();
    // The position of WHEN is copied out now, because reading the condition can move the mark
    // before the comparison node is made.
    const int32_t line = MarkLine_;
    const int32_t column = MarkColumn();
    NextToken();
    TExpTree condition = ParseExpression(flags);
    // Builds operand = value by hand with the position saved above. Each comparison owns its own
    // copy of the operand, since a tree node has one owner and the operand serves every WHEN.
    if (operand != nullptr) {
        auto equal = std::make_unique<TExpToken>();
        equal->Text = "=";
        equal->Kind = ekBinaryOperator;
        equal->Code = opEqual;
        equal->DataType = TYPE_BOOLEAN;
        equal->Line = line;
        equal->Column = column;
        equal->Query = Query;
        equal->Left = vdblb::CopyExpressionTree(operand);
        equal->Right = std::move(condition);
        condition = std::move(equal);
    }
    Append(whenList, std::move(condition));
}

void TExpressionParser::AppendNullConstant(TExpToken& node) {
    // Called when ELSE is missing, so the constant is placed at the token where ELSE would have
    // stood.
    MarkToken();
    TExpTree null = NewToken();
    null->Text = "NULL";
    null->Kind = ekConstant;
    null->IsNull = true;
    Append(node, std::move(null));
}

// Reads a type into the node: its data type, its subtype and, as arguments 1 and 2, whatever size
// the type takes. Returns false, with nothing consumed and the node unchanged, when no type word
// is there and optional is true.
bool TExpressionParser::ParseDataType(TExpToken& node, uint8_t flags, bool optional) {
    const TTypeWord* type = nullptr;
    for (const auto& word : TypeWords)
        if (IsWord(word.Word)) {
            type = &word;
            break;
        }
    // The code below uses type without another test, so it counts on RaiseExpected not returning.
    if (type == nullptr) {
        if (optional) return false;
        RaiseExpected("SQL data type", false);
    }
    node.DataType = type->DataType;
    node.SubType = type->SubType;
    NextToken();
    const uint8_t argumentFlags = WithoutStar(flags);
    switch (type->Tail) {
        case TTypeTail::Nothing:
            break;
        case TTypeTail::Identity:
            // INTEGER IDENTITY gives the same type and subtype as the single word AUTOINC.
            if (IsWord("IDENTITY")) {
                node.SubType = SUBTYPE_AUTOINC;
                NextToken();
            }
            break;
        case TTypeTail::PrecisionScale:
        case TTypeTail::IgnoredPrecisionScale:
            // DECIMAL alone is accepted and sets no arguments, but once the parenthesis is open
            // both numbers are needed: DECIMAL(10, 2) is read, DECIMAL(10) fails at the comma.
            if (SkipToken('(')) {
                TExpTree precision = ParsePrimary(argumentFlags);
                NextAfter(',');
                TExpTree scale = ParsePrimary(argumentFlags);
                NextAfter(')');
                // For FLOAT(10, 2) the numbers are read so that the syntax is accepted, and then
                // dropped with their trees.
                if (type->Tail == TTypeTail::PrecisionScale) {
                    node.SetArgument(1, std::move(precision));
                    node.SetArgument(2, std::move(scale));
                }
            }
            break;
        case TTypeTail::Length: {
            // Not optional: CHAR, VARCHAR, BYTES and the other words with this tail must be
            // followed by a length, as in VARCHAR(20).
            NextAfter('(');
            TExpTree length = ParsePrimary(argumentFlags);
            NextAfter(')');
            node.SetArgument(1, std::move(length));
            break;
        }
    }
    return true;
}

}  // namespace vesora
