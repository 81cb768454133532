// Built-in function and data type syntax: keyword and comma forms build the
// same tree, every family gives its code, preset type and arguments, CASE
// keeps its two lists, data type words give their types, and refusals name
// what was expected.
#include <gtest/gtest.h>
#include <string>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_tree.h"
#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::FilterFlags;
using testing::Parse;
using testing::ParseFailure;
using testing::Prepare;
using testing::SelectItemFlags;
using testing::Shape;
using testing::ValueOf;

// Both spellings are parsed and the trees are compared as wholes, so the two forms cannot drift
// apart in code, argument order or supplied defaults.
TEST(FunctionSyntax, KeywordAndCommaFormsBuildTheSameTree) {
    struct Case {
        const char* KeywordForm;
        const char* CommaForm;
    };
    // Separators are chosen one at a time, so "SUBSTRING(x FROM 2, 3)" mixes both styles and is
    // still accepted. The short trims stand for a blank that the long form writes out, a CASE with
    // an operand stands for comparisons with it, and a name that merely begins with a type word is
    // the same column with or without brackets.
    const Case cases[] = {
        {"LEFT(Name FOR 3)", "LEFT(Name, 3)"},
        {"RIGHT(Name FOR 3)", "right(Name, 3)"},
        {"REPEAT('ab' FOR 2)", "REPEAT('ab', 2)"},
        {"CONCAT(a WITH b)", "CONCAT(a, b)"},
        {"POS('x' IN Name)", "POSITION('x', Name)"},
        {"OCCURS('x' IN Name)", "OCCURS('x', Name)"},
        {"POWER(a TO 2)", "POWER(a, 2)"},
        {"SUBSTRING(x FROM 2 FOR 3)", "SUBSTRING(x, 2, 3)"},
        {"SUBSTRING(x FROM 2, 3)", "SUBSTRING(x, 2 FOR 3)"},
        {"REPLACE(a WITH b IN c)", "REPLACE(a, b, c)"},
        {"TRIM(BOTH ' ' FROM x)", "ALLTRIM(x)"},
        {"TRIM(LEADING ' ' FROM x)", "LTRIM(x)"},
        {"TRIM(TRAILING ' ', x)", "RTRIM(x)"},
        {"EXTRACT(MONTH FROM d)", "EXTRACT(month, d)"},
        {"CAST(x AS INTEGER)", "CAST(x, INTEGER)"},
        {"IF(a = 1 THEN 2 ELSE 3)", "IF(a = 1, 2, 3)"},
        {"IFNULL(a THEN 1 ELSE 2)", "IFNULL(a, 1, 2)"},
        {"ROUND(x TO 2)", "ROUND(x, 2)"},
        {"TRUNCATE(x TO 2)", "TRUNC(x, 2)"},
        {"TEXTSEARCH('a b' IN Notes)", "TEXTSEARCH('a b', Notes)"},
        {"UCASE(x)", "UPPER(x)"},
        {"LCASE(x)", "LOWER(x)"},
        {"CEIL(x)", "CEILING(x)"},
        {"PI", "PI()"},
        {"CURRENT_DATE", "CURRENT_DATE()"},
        {"CASE a WHEN 1 THEN 'x' ELSE 'y' END", "CASE WHEN a = 1 THEN 'x' ELSE 'y' END"},
        {"INTEGER_COLUMN > 0", "[INTEGER_COLUMN] > 0"},
    };
    for (const Case& c : cases) {
        const TExpTree a = Parse(c.KeywordForm);
        const TExpTree b = Parse(c.CommaForm);
        // The comparison has to overlook the function's written name: "TRIM(TRAILING ' ', x)" and
        // "RTRIM(x)" count as the same tree although Shape prints the names as they were typed.
        // That is why both shapes go into the failure message.
        EXPECT_TRUE(vdblb::SameExpressionTree(a.get(), b.get()))
            << c.KeywordForm << " is " << Shape(a.get()) << ", " << c.CommaForm << " is " << Shape(b.get());
    }
}

TEST(FunctionSyntax, EveryFamilyGivesItsCodePresetAndArguments) {
    struct Case {
        const char* Text;
        uint8_t Code;
        // The type the parser can give before it knows the arguments. NoDataType stands where the
        // result depends on them, as for SUM, ROUND, IF and COALESCE.
        uint8_t Type;
        // Fixed-width results have their size at once, 4 for an integer and 8 for a double. Most
        // texts and all untyped results stay at 0.
        int32_t Size;
        // Shape prints the name as typed, then the arguments in stored order; a function without
        // arguments prints "( )".
        const char* Shape;
    };
    // Some words of the syntax end up in the code and not among the arguments: EXTRACT(YEAR FROM
    // d) becomes fnExtractYear with d alone, and TRIM(LEADING 'x' FROM y) becomes fnTrimLeading
    // with the character and the text. CAST goes the other way and keeps the length 20 as an
    // argument after the value.
    const Case cases[] = {
        {"SUM(Price * Qty)", fnSum, NoDataType, 0, "SUM(*(Price,Qty))"},
        {"RunSum(x)", fnRunSum, NoDataType, 0, "RunSum(x)"},
        {"COUNT(*)", fnCount, NoDataType, 0, "COUNT(*)"},
        {"MIN(x)", fnMin, NoDataType, 0, "MIN(x)"},
        {"MAX(x)", fnMax, NoDataType, 0, "MAX(x)"},
        {"AVG(x)", fnAvg, NoDataType, 0, "AVG(x)"},
        {"STDDEV(x)", fnStdDev, NoDataType, 0, "STDDEV(x)"},
        {"UPPER(Name)", fnUpper, TYPE_STRING, 0, "UPPER(Name)"},
        {"LENGTH(Name)", fnLength, TYPE_INTEGER, 4, "LENGTH(Name)"},
        {"SIGN(x)", fnSign, TYPE_INTEGER, 4, "SIGN(x)"},
        {"YEARSFROMMSECS(x)", fnYearsFromMSecs, TYPE_INTEGER, 4, "YEARSFROMMSECS(x)"},
        {"MSECSFROMMSECS(x)", fnMSecsFromMSecs, TYPE_INTEGER, 4, "MSECSFROMMSECS(x)"},
        {"SQRT(x)", fnSqrt, TYPE_FLOAT, 8, "SQRT(x)"},
        {"LOG10(x)", fnLog10, TYPE_FLOAT, 8, "LOG10(x)"},
        {"FLOOR(x)", fnFloor, TYPE_LARGEINT, 8, "FLOOR(x)"},
        {"ABS(-x)", fnAbs, NoDataType, 0, "ABS(-x(x))"},
        {"LEFT(Name FOR 3)", fnLeft, TYPE_STRING, 0, "LEFT(Name,3)"},
        {"CONCAT(a WITH b)", fnConcat, TYPE_STRING, 0, "CONCAT(a,b)"},
        {"POS('x' IN Name)", fnPosition, TYPE_INTEGER, 4, "POS('x',Name)"},
        {"POWER(2 TO 10)", fnPower, TYPE_FLOAT, 8, "POWER(2,10)"},
        {"MOD(7, 2)", fnMod, NoDataType, 0, "MOD(7,2)"},
        {"ATAN2(y, x)", fnAtan2, TYPE_FLOAT, 8, "ATAN2(y,x)"},
        {"ROUND(x)", fnRound, NoDataType, 0, "ROUND(x)"},
        {"ROUND(x, 2)", fnRound, NoDataType, 0, "ROUND(x,2)"},
        {"SUBSTRING(x FROM 2)", fnSubstring, TYPE_STRING, 0, "SUBSTRING(x,2)"},
        {"SUBSTRING(x, 2, 3)", fnSubstring, TYPE_STRING, 0, "SUBSTRING(x,2,3)"},
        {"REPLACE('a' WITH 'b' IN x)", fnReplace, TYPE_STRING, 0, "REPLACE('a','b',x)"},
        {"TRIM(LEADING 'x' FROM y)", fnTrimLeading, TYPE_STRING, 0, "TRIM('x',y)"},
        {"TRIM(TRAILING #32 FROM y)", fnTrimTrailing, TYPE_STRING, 0, "TRIM(#32,y)"},
        {"RTRIM(y)", fnTrimTrailing, TYPE_STRING, 0, "RTRIM( ,y)"},
        {"EXTRACT(YEAR FROM d)", fnExtractYear, TYPE_INTEGER, 4, "EXTRACT(d)"},
        {"EXTRACT(week FROM d)", fnExtractWeek, TYPE_INTEGER, 4, "EXTRACT(d)"},
        {"EXTRACT(DAYOFYEAR FROM d)", fnExtractDayOfYear, TYPE_INTEGER, 4, "EXTRACT(d)"},
        {"EXTRACT(MSECOND FROM d)", fnExtractMSecond, TYPE_INTEGER, 4, "EXTRACT(d)"},
        {"CAST(x AS VARCHAR(20))", fnCast, TYPE_STRING, 0, "CAST(x,20)"},
        {"IF(x LIKE 'a%', 1, 2)", fnIf, NoDataType, 0, "IF(LIKE(x,'a%'),1,2)"},
        {"IFNULL(a, 0, a)", fnIfNull, NoDataType, 0, "IFNULL(a,0,a)"},
        {"NULLIF(a, 0)", fnNullIf, NoDataType, 0, "NULLIF(a,0)"},
        {"COALESCE(a)", fnCoalesce, NoDataType, 0, "COALESCE(a)"},
        {"COALESCE(a, b, 0)", fnCoalesce, NoDataType, 0, "COALESCE(a,b,0)"},
        {"TEXTSEARCH('a' IN Notes)", fnTextSearch, TYPE_BOOLEAN, 0, "TEXTSEARCH('a',Notes)"},
        {"TEXTOCCURS('a', Notes)", fnTextOccurs, TYPE_WORD, 0, "TEXTOCCURS('a',Notes)"},
        {"LASTAUTOINC(Orders)", fnLastAutoInc, TYPE_INTEGER, 4, "LASTAUTOINC(Orders)"},
        {"IDENT_CURRENT('Orders')", fnIdentCurrent, TYPE_INTEGER, 4, "IDENT_CURRENT('Orders')"},
        {"PI", fnPi, TYPE_FLOAT, 8, "PI( )"},
        {"CURRENT_DATE", fnCurrentDate, TYPE_DATE, 4, "CURRENT_DATE( )"},
        {"current_time()", fnCurrentTime, TYPE_TIME, 4, "current_time( )"},
        {"CURRENT_TIMESTAMP", fnCurrentTimestamp, TYPE_TIMESTAMP, 8, "CURRENT_TIMESTAMP( )"},
        {"CURRENT_GUID", fnCurrentGuid, TYPE_STRING, 39, "CURRENT_GUID( )"},
        {"RAND", fnRand, TYPE_FLOAT, 8, "RAND( )"},
        {"RAND()", fnRand, TYPE_FLOAT, 8, "RAND( )"},
        {"RAND(10)", fnRand, TYPE_FLOAT, 8, "RAND(10)"},
        {"RAND(RANGE 10)", fnRand, TYPE_FLOAT, 8, "RAND(10)"},
    };
    for (const Case& c : cases) {
        // One set of flags serves the whole table, which mixes aggregates such as SUM and COUNT
        // with ordinary functions.
        const TExpTree tree = Parse(c.Text, SelectItemFlags);
        EXPECT_EQ(tree->Kind, ekFunction) << c.Text;
        EXPECT_EQ(tree->Code, c.Code) << c.Text;
        EXPECT_EQ(tree->DataType, c.Type) << c.Text;
        EXPECT_EQ(tree->DataSize, c.Size) << c.Text;
        EXPECT_EQ(Shape(tree.get()), c.Shape) << c.Text;
        // Columns count from 1, and the token stands at the function's name, not at its
        // parenthesis or at the last word read.
        EXPECT_EQ(tree->Column, 1) << c.Text;
    }
    // No trim character is written here, so the parser has to supply one as a real constant in
    // slot 0; the text moves to slot 1.
    const TExpTree blank = Parse("ALLTRIM(x)");
    const TExpToken* character = blank->GetArgument(0);
    EXPECT_EQ(character->Kind, ekConstant);
    EXPECT_EQ(character->DataType, TYPE_STRING);
    // One blank and the terminating zero.
    EXPECT_EQ(character->DataSize, 2);
    EXPECT_EQ(testing::StringOf(*character), " ");
}

// Names one letter off a function's, before or after it in name order, and
// names past the longest function name stay columns; the first and last
// function names of the alphabet are found in any letter case.
TEST(FunctionSyntax, OnlyWholeFunctionNamesAreFunctions) {
    // "LOG1" is LOG10 without its last character and "PIX" is PI with one more, so a lookup that
    // accepted a prefix in either direction would turn one of them into a function.
    const char* const columns[] = {"AB", "ABSX", "PIX", "LOG1", "COUNTS", "ZZZ", "A", "CURRENT_TIMESTAMPS",
                                   "CURRENT_TIMESTAMP_X", "YEARSFROMMSECSX"};
    for (const char* name : columns) {
        const TExpTree tree = Parse(name);
        EXPECT_EQ(tree->Kind, ekColumn) << name;
    }
    struct Case {
        const char* Text;
        uint8_t Code;
    };
    // The same three names are typed in lower or mixed case, so the search must ignore case while
    // the code stays the same.
    const Case functions[] = {
        {"abs(x)", fnAbs}, {"YearsFromMSecs(x)", fnYearsFromMSecs}, {"current_timestamp", fnCurrentTimestamp}};
    for (const Case& c : functions) {
        const TExpTree tree = Parse(c.Text);
        EXPECT_EQ(tree->Kind, ekFunction) << c.Text;
        EXPECT_EQ(tree->Code, c.Code) << c.Text;
    }
}

// The first argument holds the conditions and the second the results, paired by position. The
// result list is one longer, its last item being the value for when no condition holds.
TEST(FunctionSyntax, CaseKeepsAWhenListAndALongerThenList) {
    const TExpTree searched = Parse("CASE WHEN a = 1 THEN 'x' END");
    EXPECT_EQ(searched->Code, fnCase);
    ASSERT_EQ(searched->Arguments.size(), 2u);
    const TExpToken* whens = searched->GetArgument(0);
    const TExpToken* thens = searched->GetArgument(1);
    EXPECT_EQ(whens->Code, fnCaseWhenList);
    EXPECT_EQ(thens->Code, fnCaseThenList);
    EXPECT_EQ(Shape(whens), "WHEN(=(a,1))");
    // One WHEN gives two results: 'x' and the one that stands in for the absent ELSE.
    ASSERT_EQ(thens->Arguments.size(), 2u);
    EXPECT_EQ(thens->GetArgument(1)->Text, "NULL");
    // The supplied item must be marked as NULL as well as spelled so, since a text reading "NULL"
    // alone would not make it one.
    EXPECT_TRUE(thens->GetArgument(1)->IsNull);

    // The operand a is folded into each WHEN, so after parsing there is no separate form for a
    // CASE with an operand: a = 1 and a = 2 are ordinary conditions.
    const TExpTree simple = Parse("CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END");
    const TExpToken* conditions = simple->GetArgument(0);
    EXPECT_EQ(Shape(conditions), "WHEN(=(a,1),=(a,2))");
    EXPECT_EQ(Shape(simple->GetArgument(1)), "THEN('x','y','z')");
    // Tokens have one owner and one parent, so the operand cannot be shared between two
    // comparisons.
    EXPECT_NE(conditions->GetArgument(0)->Left, conditions->GetArgument(1)->Left) << "each WHEN has its own copy";
    EXPECT_EQ(conditions->GetArgument(1)->Line, 1);
    // Counting from 1, the second WHEN starts at character 24 of the text. The comparison was
    // never typed as such, so an error in it needs this place to point to.
    EXPECT_EQ(conditions->GetArgument(1)->Column, 24) << "a made comparison stands at its WHEN";

    // The first END closes the inner CASE and the second the outer one. The + 1 then applies to
    // the whole outer CASE, which is why the root is an addition and not a function.
    const TExpTree nested = Parse("CASE WHEN a LIKE 'b%' THEN CASE b WHEN 1 THEN 2 END ELSE 3 END + 1");
    EXPECT_EQ(nested->Code, opAdd);
}

TEST(FunctionSyntax, RefusalsNameWhatWasExpected) {
    struct Case {
        const char* Text;
        const char* Message;
        // Where the offending token starts, counted from 1: in "LEFT(Name 3)" the 3 is character
        // 11. When the text runs out, it is the place just past the end, 25 for the 24 characters
        // of the CASE without END.
        int Column;
    };
    // Some refusals fall later than a reader may expect. In "TRIM(BOTH FROM x)" the word FROM is
    // taken as the trim character, so the parser complains about x. "LEFT = 1" shows that a
    // function name cannot serve as a bare column, and "[INTEGER]" that brackets turn a type word
    // into a name. "ROUND(x, 1 + 1)" shows that the places are a single value and not an
    // expression.
    const Case cases[] = {
        {"LEFT(Name 3)", "Expected FOR or , but instead found 3 in filter expression", 11},
        {"CONCAT(a b)", "Expected WITH or , but instead found b in filter expression", 10},
        {"POS('x' Name)", "Expected IN or , but instead found Name in filter expression", 9},
        {"TRIM(x)", "Expected LEADING, TRAILING, or BOTH but instead found x in filter expression", 6},
        {"TRIM(BOTH FROM x)", "Expected FROM or , but instead found x in filter expression", 16},
        {"MOD(7 TO 2)", "Expected , but instead found TO in filter expression", 7},
        {"ROUND(x, 1 + 1)", "Expected ) but instead found + in filter expression", 12},
        {"PI(1)", "Expected ) but instead found 1 in filter expression", 4},
        {"UPPER x", "Expected ( but instead found x in filter expression", 7},
        {"LEFT = 1", "Expected ( but instead found = in filter expression", 6},
        {"SUBSTRING(x 2)", "Expected FROM or , but instead found 2 in filter expression", 13},
        {"REPLACE(a WITH b c)", "Expected IN or , but instead found c in filter expression", 18},
        {"IF(a THEN b c)", "Expected ELSE or , but instead found c in filter expression", 13},
        {"IFNULL(a b)", "Expected THEN or , but instead found b in filter expression", 10},
        {"NULLIF(a b)", "Expected , but instead found b in filter expression", 10},
        {"COALESCE()", "Expected expression but instead found ) in filter expression", 10},
        {"EXTRACT(CENTURY FROM d)",
         "Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or MSECOND but instead found "
         "CENTURY in filter expression",
         9},
        {"EXTRACT(YEAR d)", "Expected FROM or , but instead found d in filter expression", 14},
        {"CAST(x INTEGER)", "Expected AS or , but instead found INTEGER in filter expression", 8},
        {"CAST(x AS VARCHAR)", "Expected ( but instead found ) in filter expression", 18},
        {"CAST(x AS DECIMAL(10))", "Expected , but instead found ) in filter expression", 21},
        {"CAST(x AS NUMBER)", "Expected SQL data type but instead found NUMBER in filter expression", 11},
        {"CAST(x AS [INTEGER])", "Expected SQL data type but instead found [INTEGER] in filter expression", 11},
        {"CASE a THEN 1 END", "Expected WHEN but instead found THEN in filter expression", 8},
        {"CASE WHEN a = 1 'x' END", "Expected THEN but instead found 'x' in filter expression", 17},
        {"CASE WHEN a = 1 THEN 'x'", "Missing END in filter expression", 25},
        {"CASE END", "Missing WHEN in filter expression", 9},
        {"SUM(a = 1)", "Expected ) but instead found = in filter expression", 7},
        {"TEXTSEARCH('a' IN Notes + 1)", "Expected ) but instead found + in filter expression", 25},
    };
    for (const Case& c : cases) {
        const auto failure = ParseFailure(c.Text, SelectItemFlags);
        // The whole message is compared, so the list of expected words, their order and the
        // closing phrase are all part of what callers can rely on.
        EXPECT_EQ(failure.Message, c.Message) << c.Text;
        EXPECT_EQ(failure.Column, c.Column) << c.Text;
    }
}

TEST(DataTypeSyntax, WordsGiveTheirTypesAndArguments) {
    struct Case {
        const char* Type;
        uint8_t DataType;
        uint8_t SubType;
        int Length;     // argument 1 of a sized type, -1 for none
        int Precision;  // arguments 1 and 2 of DECIMAL, -1 for none
        int Scale;
    };
    // Several words share a type and differ in the subtype alone, as VARCHAR, CHAR and WIDECHAR
    // do, while INT and INTEGER agree in both. DECIMAL(10, 2) keeps its two numbers as arguments;
    // FLOAT(10, 2) accepts them and drops them.
    const Case cases[] = {
        {"SMALLINT", TYPE_SMALLINT, 0, -1, -1, -1},
        {"WORD", TYPE_WORD, 0, -1, -1, -1},
        {"INTEGER", TYPE_INTEGER, 0, -1, -1, -1},
        {"INT", TYPE_INTEGER, 0, -1, -1, -1},
        {"INTEGER IDENTITY", TYPE_INTEGER, SUBTYPE_AUTOINC, -1, -1, -1},
        {"int identity", TYPE_INTEGER, SUBTYPE_AUTOINC, -1, -1, -1},
        {"AUTOINC", TYPE_INTEGER, SUBTYPE_AUTOINC, -1, -1, -1},
        {"LARGEINT", TYPE_LARGEINT, 0, -1, -1, -1},
        {"DECIMAL", TYPE_BCD, 0, -1, -1, -1},
        {"DECIMAL(10, 2)", TYPE_BCD, 0, -1, 10, 2},
        {"NUMERIC(0,4)", TYPE_BCD, 0, -1, 0, 4},
        {"FLOAT", TYPE_FLOAT, 0, -1, -1, -1},
        {"FLOAT(10, 2)", TYPE_FLOAT, 0, -1, -1, -1},
        {"MONEY", TYPE_FLOAT, SUBTYPE_MONEY, -1, -1, -1},
        {"CHARACTER(5)", TYPE_STRING, SUBTYPE_FIXED, 5, -1, -1},
        {"CHAR(10)", TYPE_STRING, SUBTYPE_FIXED, 10, -1, -1},
        {"VARCHAR(20)", TYPE_STRING, 0, 20, -1, -1},
        {"WIDECHAR(8)", TYPE_STRING, SUBTYPE_WIDE, 8, -1, -1},
        {"GUID", TYPE_STRING, SUBTYPE_GUID, -1, -1, -1},
        {"BYTES(16)", TYPE_BYTES, 0, 16, -1, -1},
        {"BINARY(4)", TYPE_BYTES, 0, 4, -1, -1},
        {"VARBYTES(3)", TYPE_VARBYTES, 0, 3, -1, -1},
        {"VARBINARY(3)", TYPE_VARBYTES, 0, 3, -1, -1},
        {"DATE", TYPE_DATE, 0, -1, -1, -1},
        {"TIME", TYPE_TIME, 0, -1, -1, -1},
        {"TIMESTAMP", TYPE_TIMESTAMP, 0, -1, -1, -1},
        {"BOOLEAN", TYPE_BOOLEAN, 0, -1, -1, -1},
        {"BOOL", TYPE_BOOLEAN, 0, -1, -1, -1},
        {"BIT", TYPE_BOOLEAN, 0, -1, -1, -1},
        {"BLOB", TYPE_BLOB, 0, -1, -1, -1},
        {"LONGVARBINARY", TYPE_BLOB, 0, -1, -1, -1},
        {"LONGVARCHAR", TYPE_BLOB, SUBTYPE_MEMO, -1, -1, -1},
        {"MEMO", TYPE_BLOB, SUBTYPE_MEMO, -1, -1, -1},
        {"GRAPHIC", TYPE_BLOB, SUBTYPE_GRAPHIC, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // The type is read through CAST, which puts the value x in slot 0 and the type's own
        // numbers after it.
        const std::string text = std::string("CAST(x AS ") + c.Type + ")";
        const TExpTree cast = Parse(text);
        EXPECT_EQ(cast->DataType, c.DataType) << c.Type;
        EXPECT_EQ(cast->SubType, c.SubType) << c.Type;
        EXPECT_EQ(Shape(cast->GetArgument(0)), "x") << c.Type;
        // The value alone gives 1, a length makes it 2, and a precision with its scale makes it 3.
        // The tests are for 0 or more because 0 is a real precision, as in NUMERIC(0,4); -1 is
        // what means absent.
        const std::size_t expectedArguments = c.Length >= 0 ? 2 : c.Precision >= 0 ? 3 : 1;
        // This must stop the test on a wrong count, because the slots after the value are read
        // next.
        ASSERT_EQ(cast->Arguments.size(), expectedArguments) << c.Type;
        if (c.Length >= 0) {
            EXPECT_EQ(ValueOf<int32_t>(*cast->GetArgument(1)), c.Length) << c.Type;
        }
        if (c.Precision >= 0) {
            EXPECT_EQ(ValueOf<int32_t>(*cast->GetArgument(1)), c.Precision) << c.Type;
            EXPECT_EQ(ValueOf<int32_t>(*cast->GetArgument(2)), c.Scale) << c.Type;
        }
    }
}

TEST(DataTypeSyntax, AColumnDefinitionMayLeaveTheTypeOut) {
    TExpressionParser parser(GetDataEngine());
    Prepare(parser, "NOT NULL");
    TExpToken column;
    // The last argument makes the type optional. With it set, a word that is no type gives false
    // instead of an error, and the token and the reading position stay as they were, so the caller
    // can go on with NOT NULL.
    EXPECT_FALSE(parser.ParseDataType(column, 0, true));
    EXPECT_TRUE(parser.IsWord("NOT")) << "nothing is read";
    EXPECT_EQ(column.DataType, NoDataType);

    Prepare(parser, "VARCHAR(30) NOT NULL");
    TExpToken named;
    EXPECT_TRUE(parser.ParseDataType(named, 0, true));
    EXPECT_EQ(named.DataType, TYPE_STRING);
    ASSERT_EQ(named.Arguments.size(), 2u);
    // The slot is kept empty so that the length stands in slot 1, exactly as it does for CAST, and
    // code reading the length needs no second rule.
    EXPECT_EQ(named.GetArgument(0), nullptr) << "a column definition has no value in slot 0";
    EXPECT_EQ(ValueOf<int32_t>(*named.GetArgument(1)), 30);
    // Reading stops right after the closing parenthesis, so the constraint is still there for the
    // caller to parse.
    EXPECT_TRUE(parser.IsWord("NOT"));

    // The same text as at the start, loaded again because the parser has moved on; with the type
    // now required, the same word is an error.
    Prepare(parser, "NOT NULL");
    EXPECT_EQ(testing::Failure([&] { parser.ParseDataType(column, 0, false); }).Message,
              "Expected SQL data type but instead found NOT in filter expression");
}

}  // namespace
}  // namespace vesora
