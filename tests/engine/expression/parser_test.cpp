// The expression grammar: precedence and associativity, the parse flags of
// each caller, literal typing at the type boundaries, the error texts and
// positions, parameter markers and sub-queries through the owner, custom
// functions from the engine's table, and nesting that must fail cleanly.
#include <cmath>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_tree.h"
#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::Failure;
using testing::FilterFlags;
using testing::Parse;
using testing::ParseFailure;
using testing::Prepare;
using testing::SelectItemFlags;
using testing::Shape;
using testing::StringOf;
using testing::ValueOf;
using testing::WhereFlags;

// Shape compares grouping and spelling together, since an operator node keeps its text as written:
// "x < > 3" gives "< >", and "a || b | | c" gives "| |" for the outer join. A signed operand
// yields an operator node whose text is sign plus operand, so "- 5" becomes "-5(5)", with the
// space gone.
TEST(Parser, PrecedenceAndAssociativity) {
    struct Case {
        const char* Text;
        const char* Shape;
        // Checked beside the shape because several spellings share one code: "<>", "><" and "< >"
        // are all opNotEqual, "||" is opAdd, and IS NULL is opEqual against a null constant.
        uint8_t RootCode;
    };
    const Case cases[] = {
        {"a = 1 OR b = 2 AND c = 3", "OR(=(a,1),AND(=(b,2),=(c,3)))", opOr},
        {"a AND b OR c AND d", "OR(AND(a,b),AND(c,d))", opOr},
        {"a OR b OR c", "OR(OR(a,b),c)", opOr},
        {"NOT a = 1", "NOT(=(a,1))", opNot},
        {"NOT a = 1 AND b", "AND(NOT(=(a,1)),b)", opAnd},
        {"1 - 2 - 3", "-(-(1,2),3)", opSubtract},
        {"1 + 2 * 3", "+(1,*(2,3))", opAdd},
        {"(1 + 2) * 3", "*(+(1,2),3)", opMultiply},
        {"2 * 3 MOD 4", "MOD(*(2,3),4)", opMod},
        {"8 / 4 / 2", "/(/(8,4),2)", opDivide},
        {"- 5", "-5(5)", opNegate},
        {"+x * -y", "*(+x(x),-y(y))", opMultiply},
        {"a || b | | c", "| |(||(a,b),c)", opAdd},
        {"x >< 3", "><(x,3)", opNotEqual},
        {"x < > 3", "< >(x,3)", opNotEqual},
        {"x <> 3", "<>(x,3)", opNotEqual},
        {"x < 3", "<(x,3)", opLess},
        {"x <= 3", "<=(x,3)", opLessOrEqual},
        {"x > 3", ">(x,3)", opGreater},
        {"x > = 3", "> =(x,3)", opGreaterOrEqual},
        {"a + b LIKE c", "LIKE(+(a,b),c)", opLike},
        {"x like 'A%' escape '\\'", "like(x,'A%','\\')", opLike},
        {"x NOT LIKE 'A%'", "NOT LIKE(x,'A%')", opNotLike},
        {"x BETWEEN 1 AND 2 AND y", "AND(BETWEEN(x,1,2),y)", opAnd},
        {"x not  between 1 and 2", "not  between(x,1,2)", opNotBetween},
        {"Code IN (1, 2)", "IN(Code,1,2)", opInList},
        {"Code NOT IN (1 + 1)", "NOT IN(Code,+(1,1))", opNotInList},
        {"x IS NULL", "IS NULL(x,<null>)", opEqual},
        {"x is not null", "is not null(x,<null>)", opNotEqual},
        {"a = 1 AND b LIKE 'x' OR NOT c IN (1)", "OR(AND(=(a,1),LIKE(b,'x')),NOT(IN(c,1)))", opOr},
    };
    for (const Case& c : cases) {
        const TExpTree tree = Parse(c.Text);
        EXPECT_EQ(Shape(tree.get()), c.Shape) << c.Text;
        EXPECT_EQ(tree->Code, c.RootCode) << c.Text;
    }
}

// ParseExpression stops without an error at the first token it cannot use and leaves that token
// current. In "a = b = c" it returns =(a,b) with the second "=" waiting, so a caller that needs
// the whole text consumed must check for the end itself. In "NOT NOT a" the second NOT is taken as
// the operand, a leaf, which leaves "a" unread.
TEST(Parser, ComparisonsDoNotChainAndTheRestIsLeftToTheCaller) {
    struct Case {
        const char* Text;
        const char* Shape;
        const char* Next;
    };
    const Case cases[] = {
        {"a = b = c", "=(a,b)", "="},
        {"NOT NOT a", "NOT(NOT)", "a"},
        {"a b", "a", "b"},
        {"x FROM t", "x", "FROM"},
    };
    for (const Case& c : cases) {
        // Built by hand rather than through the Parse helper, whose parser is gone when it
        // returns; the current token has to be read after the parse.
        TExpressionParser parser(GetDataEngine());
        Prepare(parser, c.Text);
        const TExpTree tree = parser.ParseExpression(FilterFlags);
        EXPECT_EQ(Shape(tree.get()), c.Shape) << c.Text;
        EXPECT_EQ(parser.GetTokenText(), c.Next) << c.Text;
    }
}

// A word is a keyword only where the grammar looks for one; elsewhere it names
// a column. Built-in function names and NOT are the exceptions: those columns
// are written bracketed or quoted.
TEST(Parser, ColumnsNamedLikeKeywordsParseWhereNoKeywordIsExpected) {
    struct Case {
        const char* Text;
        const char* Shape;
    };
    // The same word can play both parts in one text. In "Between BETWEEN Between AND And" the
    // first, third and fifth words stand where an operand is due and become leaves, while the
    // second and fourth stand where an operator is due.
    const Case cases[] = {
        {"Year = 2000", "=(Year,2000)"},
        {"Date > '2020-01-01' AND Time < 5", "AND(>(Date,'2020-01-01'),<(Time,5))"},
        {"Escape LIKE Like ESCAPE Escape", "LIKE(Escape,Like,Escape)"},
        {"Between BETWEEN Between AND And", "BETWEEN(Between,Between,And)"},
        {"In IN (Is, Or)", "IN(In,Is,Or)"},
        {"When = 1 OR Then = 2 OR End = 3", "OR(OR(=(When,1),=(Then,2)),=(End,3))"},
        {"Leading + Both * Range", "+(Leading,*(Both,Range))"},
        {"Select = From", "=(Select,From)"},
        {"[Left] = \"MOD\"", "=([Left],\"MOD\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(Parse(c.Text).get()), c.Shape) << c.Text;
    // LEFT is a built-in function name, so an unquoted Left demands an opening parenthesis. NOT is
    // taken as the operator, so the "=" after it arrives where an operand is due.
    EXPECT_EQ(ParseFailure("Left = 1").Message, "Expected ( but instead found = in filter expression");
    EXPECT_EQ(ParseFailure("Not = 1").Message, "Expected expression but instead found = in filter expression");
}

TEST(Parser, NodesCarryTypesTextsAndPositions) {
    const TExpTree tree = Parse("Qty * 2 >= 10 AND\n  Name LIKE 'A%'");
    ASSERT_EQ(tree->Code, opAnd);
    EXPECT_EQ(tree->DataType, TYPE_BOOLEAN);
    EXPECT_EQ(tree->Line, 1);
    EXPECT_EQ(tree->Column, 15);
    const TExpToken* compare = tree->Left.get();
    EXPECT_EQ(compare->Text, ">=");
    EXPECT_EQ(compare->Column, 9);
    EXPECT_EQ(compare->Left->DataType, NoDataType) << "a product takes its left operand's type, unknown for a column";
    const TExpToken* like = tree->Right.get();
    EXPECT_EQ(like->Kind, ekPredicate);
    EXPECT_EQ(like->DataType, TYPE_BOOLEAN);
    EXPECT_EQ(like->Line, 2);
    EXPECT_EQ(like->Column, 8);
    EXPECT_EQ(like->GetArgument(0)->Name, "Name");
    EXPECT_EQ(like->GetArgument(0)->Column, 3);

    // The left operand decides here too: 2 is an integer, so the sum is one although the type of x
    // is unknown. The product above has the column on the left and so stays untyped.
    const TExpTree sum = Parse("2 + x");
    EXPECT_EQ(sum->DataType, TYPE_INTEGER);
    const TExpTree negative = Parse("-2.5");
    EXPECT_EQ(negative->DataType, TYPE_FLOAT);
    EXPECT_EQ(negative->Text, "-2.5");

    // IS NULL has no right operand in the text, so the parser supplies a null constant with empty
    // text. Shape prints that combination as "<null>".
    const TExpTree isNull = Parse("x IS NULL");
    EXPECT_EQ(isNull->Right->Kind, ekConstant);
    EXPECT_TRUE(isNull->Right->IsNull);
    EXPECT_EQ(isNull->Right->Text, "");
    EXPECT_EQ(isNull->Right->Column, 3) << "the NULL stands where IS does";
}

// Name and TableName hold the cleaned parts, while Text keeps the source spelling with its
// brackets, inner blanks and the spaces around the dot.
TEST(Parser, NamesAreTrimmedAndQualifiersLoseDirectoryAndExtension) {
    struct Case {
        const char* Text;
        const char* Name;
        const char* TableName;
        const char* NodeText;
    };
    // Directories are dropped at either kind of slash. The extension goes for ".DAT" and ".dat"
    // alike, but "Clients.old" keeps its ending, so a table name containing a dot is not cut at
    // just any suffix.
    const Case cases[] = {
        {"[ Date of birth ]", "Date of birth", "", "[ Date of birth ]"},
        {"\"select\"", "select", "", "\"select\""},
        {"c.Name", "Name", "c", "c.Name"},
        {"[C:\\data\\Clients.DAT] . [Nom]", "Nom", "Clients", "[C:\\data\\Clients.DAT] . [Nom]"},
        {"[data/Clients.dat].x", "x", "Clients", "[data/Clients.dat].x"},
        {"[Clients.old].x", "x", "Clients.old", "[Clients.old].x"},
    };
    for (const Case& c : cases) {
        const TExpTree tree = Parse(c.Text, pfQualifiedNames);
        EXPECT_EQ(tree->Kind, ekColumn) << c.Text;
        EXPECT_EQ(tree->Name, c.Name) << c.Text;
        EXPECT_EQ(tree->TableName, c.TableName) << c.Text;
        EXPECT_EQ(tree->Text, c.NodeText) << c.Text;
    }
    // An overlong name is shortened, not refused: 300 letters parse without an error and leave
    // MaxTokenNameLength of them in Name.
    const std::string longName = "[" + std::string(300, 'n') + "]";
    EXPECT_EQ(Parse(longName)->Name.size(), MaxTokenNameLength);
}

// The flags decide whether a construct is accepted, and a refused one is reported at its own first
// character. An operator of several words is quoted whole, as in "NOT  IN" at column 3. Messages
// are compared exactly, including the two spaces before "in".
TEST(Parser, EachCallersFlagsAllowWhatTheyShould) {
    struct Case {
        const char* Text;
        uint8_t Flags;
        const char* Message;  // nullptr: accepted
        int Column;
    };
    // The star is the narrowest case: with SelectItemFlags it may stand alone, after a qualifier
    // or inside COUNT, but not inside SUM, in parentheses or as an operand. The last row has
    // pfSubQueries set and still fails, because ParseFailure passes no owner to read the
    // sub-query; a parameter marker two rows earlier is accepted without one.
    const Case cases[] = {
        {"Name LIKE 'A%'", FilterFlags, nullptr, 0},
        {"Code IN (1, 2)", FilterFlags, nullptr, 0},
        {"SUM(x) > 1", FilterFlags, "Invalid expression SUM found  in filter expression", 1},
        {"count(*)", FilterFlags, "Invalid expression count found  in filter expression", 1},
        {"x = ?", FilterFlags, "Invalid expression ? found  in filter expression", 5},
        {"x IN (SELECT a FROM t)", FilterFlags, "Invalid expression SELECT found  in filter expression", 7},
        {"t.c = 1", FilterFlags, "Invalid expression . found  in filter expression", 2},
        {"* = 1", FilterFlags, "Invalid expression * found  in filter expression", 1},
        {"x LIKE 'a'", 0, "Invalid expression LIKE found  in filter expression", 3},
        {"x NOT  IN (1)", 0, "Invalid expression NOT  IN found  in filter expression", 3},
        {"x IS NOT NULL", 0, "Invalid expression IS NOT NULL found  in filter expression", 3},
        {"x BETWEEN 1 AND 2", pfQualifiedNames, "Invalid expression BETWEEN found  in filter expression", 3},
        {"x = ?", SelectItemFlags, "Invalid expression ? found  in filter expression", 5},
        {"COUNT(*)", SelectItemFlags, nullptr, 0},
        {"*", SelectItemFlags, nullptr, 0},
        {"t.*", SelectItemFlags, nullptr, 0},
        {"t.*", pfQualifiedNames, "Invalid expression * found  in filter expression", 3},
        {"SUM(*)", SelectItemFlags, "Invalid expression * found  in filter expression", 5},
        {"(*)", SelectItemFlags, "Invalid expression * found  in filter expression", 2},
        {"x + *", SelectItemFlags, "Invalid expression * found  in filter expression", 5},
        {"-*", SelectItemFlags, "Invalid expression * found  in filter expression", 2},
        {"* + 1", SelectItemFlags, "Invalid expression * + found  in filter expression", 1},
        {"* LIKE 'a'", SelectItemFlags, "Invalid expression * LIKE found  in filter expression", 1},
        {"SUM(x) > 1", pfAggregates | pfPredicates | pfQualifiedNames, nullptr, 0},
        {"x = ? AND t.y = 2", WhereFlags, nullptr, 0},
        {"[t].[c] = 1", WhereFlags, nullptr, 0},
        {"x IN (SELECT a FROM t)", WhereFlags, "Invalid expression SELECT found  in filter expression", 7},
    };
    for (const Case& c : cases) {
        // Accepted rows must leave the loop here, since a null Message may not be compared with a
        // std::string.
        if (c.Message == nullptr) {
            EXPECT_NO_THROW(Parse(c.Text, c.Flags)) << c.Text;
            continue;
        }
        const auto failure = ParseFailure(c.Text, c.Flags);
        EXPECT_EQ(failure.Message, c.Message) << c.Text;
        EXPECT_EQ(failure.Line, 1) << c.Text;
        EXPECT_EQ(failure.Column, c.Column) << c.Text;
    }
}

// An integer literal takes the narrowest type that holds it, and the tests step over each edge by
// one: 2147483647 is a 4-byte integer, 2147483648 an 8-byte one, 9223372036854775807 still fits,
// and 9223372036854775808 turns into a float instead of overflowing.
TEST(Parser, LiteralsAreTypedAtTheBoundaries) {
    const TExpTree i32 = Parse("2147483647");
    EXPECT_EQ(i32->DataType, TYPE_INTEGER);
    EXPECT_EQ(i32->DataSize, 4);
    EXPECT_EQ(ValueOf<int32_t>(*i32), 2147483647);

    const TExpTree i64 = Parse("2147483648");
    EXPECT_EQ(i64->DataType, TYPE_LARGEINT);
    EXPECT_EQ(i64->DataSize, 8);
    EXPECT_EQ(ValueOf<int64_t>(*i64), 2147483648LL);

    const TExpTree i64max = Parse("9223372036854775807");
    EXPECT_EQ(i64max->DataType, TYPE_LARGEINT);
    EXPECT_EQ(ValueOf<int64_t>(*i64max), 9223372036854775807LL);

    const TExpTree beyond = Parse("9223372036854775808");
    EXPECT_EQ(beyond->DataType, TYPE_FLOAT);
    EXPECT_EQ(beyond->DataSize, 8);
    // Exact equality is sound here because the value is 2 to the power 63, which a double
    // represents exactly. The 23-digit literal below is not, so it is compared with a tolerance.
    EXPECT_EQ(ValueOf<double>(*beyond), 9223372036854775808.0);

    const TExpTree twenty = Parse("12345678901234567890123");
    EXPECT_EQ(twenty->DataType, TYPE_FLOAT);
    EXPECT_DOUBLE_EQ(ValueOf<double>(*twenty), 1.2345678901234567890123e22);

    struct Real {
        const char* Text;
        double Value;
    };
    for (const Real r : {Real{"1.5", 1.5}, Real{".5", 0.5}, Real{"1E3", 1000}, Real{"1e-2", 0.01}, Real{"2.", 2}}) {
        const TExpTree tree = Parse(r.Text);
        EXPECT_EQ(tree->DataType, TYPE_FLOAT) << r.Text;
        EXPECT_EQ(ValueOf<double>(*tree), r.Value) << r.Text;
    }

    const TExpTree text = Parse("'abc'");
    EXPECT_EQ(text->Kind, ekConstant);
    EXPECT_EQ(text->DataType, TYPE_STRING);
    // The size of a string constant counts its terminator: three characters plus one. The same
    // rule gives 2 for 'a' and 1 for the empty literal.
    EXPECT_EQ(text->DataSize, 4);
    EXPECT_EQ(StringOf(*text), "abc");
    EXPECT_EQ(text->Text, "'abc'");
    EXPECT_FALSE(text->IsNull);
    EXPECT_EQ(Parse("'a'")->DataSize, 2);
    // An empty string literal is a null that still has the string type, unlike the NULL keyword
    // further down, which has no type. Four quotes are a string holding one quote, the doubled
    // pair standing for a single character, and that is not null.
    const TExpTree empty = Parse("''");
    EXPECT_TRUE(empty->IsNull);
    EXPECT_EQ(empty->DataType, TYPE_STRING);
    EXPECT_EQ(empty->DataSize, 1);
    const TExpTree quote = Parse("''''");
    EXPECT_FALSE(quote->IsNull);
    EXPECT_EQ(StringOf(*quote), "'");

    struct Char {
        const char* Text;
        const char* Value;
    };
    // Codes above 127 follow the Windows-1252 table, where 128 is the euro sign; in Unicode that
    // number is a control character. The value is held in the encoding of this source, so DataSize
    // counts bytes, not characters: in UTF-8 the euro sign takes three, giving a size of 4.
    for (const Char c : {Char{"#65", "A"}, Char{"#233", "é"}, Char{"#128", "€"}, Char{"#009", "\t"}}) {
        const TExpTree tree = Parse(c.Text);
        EXPECT_EQ(tree->DataType, TYPE_STRING) << c.Text;
        EXPECT_EQ(StringOf(*tree), c.Value) << c.Text;
        EXPECT_EQ(tree->DataSize, static_cast<int32_t>(std::string(c.Value).size()) + 1) << c.Text;
        EXPECT_FALSE(tree->IsNull);
    }

    const TExpTree yes = Parse("TRUE");
    EXPECT_EQ(yes->DataType, TYPE_BOOLEAN);
    // A boolean value occupies two bytes, so it has to be read as int16_t.
    EXPECT_EQ(yes->DataSize, 2);
    EXPECT_EQ(ValueOf<int16_t>(*yes), 1);
    EXPECT_EQ(ValueOf<int16_t>(*Parse("false")), 0);
    const TExpTree null = Parse("Null");
    EXPECT_TRUE(null->IsNull);
    EXPECT_EQ(null->DataType, NoDataType);
    EXPECT_EQ(null->Kind, ekConstant);
}

TEST(Parser, BadInputGivesTheMessageAndPositionOfTheOffendingToken) {
    struct Case {
        const char* Text;
        const char* Message;
        int Line, Column;
    };
    // Four hundred nines exceed the range of a double, so the literal fails as 1e999 does, and the
    // message quoting it is long enough to be cut.
    const std::string digits(400, '9');
    const Case cases[] = {
        {"(a = 1, b)", "Expected ) but instead found , in filter expression", 1, 7},
        {"(a = 1", "Missing ) in filter expression", 1, 7},
        {"(a = 1\n", "Missing ) in filter expression", 2, 1},
        {"", "Missing expression in filter expression", 1, 1},
        {"a = )", "Expected expression but instead found ) in filter expression", 1, 5},
        {"a = 1 AND\n  b = )", "Expected expression but instead found ) in filter expression", 2, 7},
        {"x BETWEEN 1 OR 2", "Expected AND but instead found OR in filter expression", 1, 13},
        {"x IS 5", "Expected NULL or NOT but instead found 5 in filter expression", 1, 6},
        {"x IS NOT 5", "Expected NULL but instead found 5 in filter expression", 1, 10},
        {"x NOT = 1", "Expected expression but instead found = in filter expression", 1, 7},
        {"x NOT", "Missing expression in filter expression", 1, 6},
        {"x IN 1", "Expected ( but instead found 1 in filter expression", 1, 6},
        {"x IN (1 2)", "Expected ) but instead found 2 in filter expression", 1, 9},
        {"a | b", "Expected | but instead found b in filter expression", 1, 5},
        {"t. = 1", "Expected identifier but instead found = in filter expression", 1, 4},
        {"1.2.3", "Expected numeric expression but instead found 1.2.3 in filter expression", 1, 1},
        {"x > 1E", "Expected numeric expression but instead found 1E in filter expression", 1, 5},
        {"1e999", "Expected numeric expression but instead found 1e999 in filter expression", 1, 1},
        {"#256", "Expected character constant but instead found #256 in filter expression", 1, 1},
        {"# = 1", "Expected character constant but instead found # in filter expression", 1, 1},
        {"- - 5", "Expected expression but instead found - in filter expression", 1, 3},
    };
    for (const Case& c : cases) {
        // The row "t. = 1" needs qualified names switched on; without them the dot itself would be
        // refused before the parser could miss the identifier after it. The choice hangs on the
        // first letter, so a new row starting with "t" gets that flag as well.
        const auto failure = ParseFailure(c.Text, c.Text[0] == 't' ? FilterFlags | pfQualifiedNames : FilterFlags);
        EXPECT_EQ(failure.Message, c.Message) << c.Text;
        EXPECT_EQ(failure.Line, c.Line) << c.Text;
        EXPECT_EQ(failure.Column, c.Column) << c.Text;
    }
    const std::string cut = ParseFailure(digits).Message;
    EXPECT_EQ(cut.size(), MaxErrorContextText) << "long messages are cut";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix:
    // the cut removes the tail and keeps the explanation.
    EXPECT_EQ(cut.rfind("Expected numeric expression but instead found 999", 0), 0u);
}

TEST(Parser, ErrorsCarryTheCallersCodeAndNames) {
    TExpressionParser parser(GetDataEngine());
    parser.ErrorCode = VDB_SQLPARSE;
    parser.DatabaseName = "Main";
    parser.TableName = "Orders";
    parser.Context = "WHERE clause";
    parser.SetText("x = (1", 4, 7);
    parser.NextToken();
    // Caught by hand because the Failure helper does not copy the database name, the table name or
    // the full message.
    try {
        parser.ParseExpression(WhereFlags);
        FAIL() << "no error";
    } catch (const EVdbEngineError& error) {
        EXPECT_EQ(error.ErrorCode, VDB_SQLPARSE);
        EXPECT_EQ(error.ErrorDatabaseName, "Main");
        EXPECT_EQ(error.ErrorTableName, "Orders");
        EXPECT_EQ(error.Message, "Vdb Engine Error # 11949 SQL parsing error - Missing ) in WHERE clause at line 4, "
                                 "column 13");
    }
}

// --- Owner: parameters and sub-queries -----------------------------------------------

struct TSubQuery {
    void* Outer = nullptr;
    std::vector<void*> QueriesSeen;
};

// Plays the statement parser's side of the owner interface. For a sub-query the parser first asks
// CreateSubQuery for an object, then hands that object to ParseSubQuery, whose returned text ends
// up as the text of the column node standing for the sub-query.
class TStatementOwner : public TExpressionOwner {
public:
    // Borrowed pointers to nodes owned by the parsed tree; they must not be followed once that
    // tree is gone.
    std::vector<TExpToken*> Parameters;
    // Held through unique_ptr so that a sub-query keeps its address when the vector grows; the
    // parser and the nodes refer to it by raw pointer.
    std::vector<std::unique_ptr<TSubQuery>> SubQueries;
    bool FailInside = false;

    // The address is kept, not a copy, so a marker's node has to stay where it is while the tree
    // is built around it. The parameter test relies on this when it compares addresses.
    void AddParameter(TExpToken& marker) override { Parameters.push_back(&marker); }
    void* CreateSubQuery(void* outerQuery) override {
        SubQueries.push_back(std::make_unique<TSubQuery>());
        SubQueries.back()->Outer = outerQuery;
        return SubQueries.back().get();
    }
    // Reads SELECT up to the closing parenthesis, as the statement parser would.
    std::string ParseSubQuery(TExpressionParser& parser, void* subQuery) override {
        // The cast is valid because the pointer came from CreateSubQuery of this same class.
        auto* query = static_cast<TSubQuery*>(subQuery);
        std::string text;
        // The closing parenthesis stays the current token for the expression parser to check. The
        // test for tkEnd is what ends the loop when it is absent. Parentheses are not counted, so
        // the sub-queries used here contain none.
        while (!parser.IsToken(')') && !parser.IsToken(tkEnd)) {
            query->QueriesSeen.push_back(parser.Query);
            if (FailInside && parser.IsWord("FROM")) parser.RaiseExpected("table", false);
            // Tokens are joined by single blanks, so the result does not depend on the spacing of
            // the source.
            if (!text.empty()) text += ' ';
            text += parser.GetTokenText();
            parser.NextToken();
        }
        return text;
    }
};

// BETWEEN keeps its tested value as argument 0, so its two markers are arguments 1 and 2.
// Comparing addresses proves that the registered nodes are the very ones in the finished tree. A
// marker starts as an untyped null constant.
TEST(Parser, ParameterMarkersAreRegisteredInTextOrder) {
    TStatementOwner owner;
    const TExpTree tree = Parse("a = ? AND (b BETWEEN ? AND ?)", WhereFlags, &owner);
    ASSERT_EQ(owner.Parameters.size(), 3u);
    EXPECT_EQ(owner.Parameters[0], tree->Left->Right.get());
    EXPECT_EQ(owner.Parameters[1], tree->Right->GetArgument(1));
    EXPECT_EQ(owner.Parameters[2], tree->Right->GetArgument(2));
    EXPECT_TRUE(owner.Parameters[0]->IsNull);
    EXPECT_EQ(owner.Parameters[0]->DataType, NoDataType);
    EXPECT_EQ(owner.Parameters[0]->Kind, ekConstant);
}

TEST(Parser, SubQueriesAreReadByTheOwnerUnderTheirOwnQuery) {
    TStatementOwner owner;
    // Only its address matters: it serves as a distinct, recognisable query pointer.
    int outerQuery = 0;
    TExpressionParser parser(GetDataEngine(), &owner);
    Prepare(parser, "x NOT IN (SELECT a FROM t) AND y = 1");
    // Has to be set before parsing, because nodes take the parser's Query as they are created and
    // Prepare does not set it.
    parser.Query = &outerQuery;
    const TExpTree tree = parser.ParseExpression(WhereFlags);
    ASSERT_EQ(owner.SubQueries.size(), 1u);
    TSubQuery* sub = owner.SubQueries[0].get();
    EXPECT_EQ(sub->Outer, &outerQuery);
    // "SELECT a FROM t" is four tokens, hence four entries, and each must be the sub-query itself.
    EXPECT_EQ(sub->QueriesSeen, std::vector<void*>(4, sub)) << "the sub-query is the parser's Query meanwhile";
    EXPECT_EQ(parser.Query, &outerQuery);
    const TExpToken* in = tree->Left.get();
    EXPECT_EQ(in->Code, opNotInSubQuery);
    EXPECT_EQ(in->Text, "NOT IN");
    // The arguments are the tested value and one column node representing the sub-query. That
    // column belongs to the inner query, while x and the comparison after the sub-query belong to
    // the outer one, which shows that Query was switched back.
    ASSERT_EQ(in->Arguments.size(), 2u);
    const TExpToken* column = in->GetArgument(1);
    EXPECT_EQ(column->Kind, ekColumn);
    EXPECT_EQ(column->Query, sub);
    EXPECT_EQ(column->Text, "SELECT a FROM t");
    EXPECT_EQ(in->GetArgument(0)->Query, &outerQuery);
    EXPECT_EQ(tree->Right->Query, &outerQuery);
}

// The error is raised while the sub-query is the parser's Query, so the outer pointer must come
// back during unwinding as well as on the normal path.
TEST(Parser, AFailingSubQueryRestoresTheQueryAndLeaksNothing) {
    TStatementOwner owner;
    owner.FailInside = true;
    int outerQuery = 0;
    TExpressionParser parser(GetDataEngine(), &owner);
    Prepare(parser, "x IN (SELECT a FROM t)");
    parser.Query = &outerQuery;
    EXPECT_EQ(Failure([&] { parser.ParseExpression(WhereFlags); }).Message,
              "Expected table but instead found FROM in filter expression");
    EXPECT_EQ(parser.Query, &outerQuery);

    // A fresh owner with FailInside off, so that the loop reaches the end of the text and the
    // error comes from the expression parser's check for the parenthesis.
    TStatementOwner unclosed;
    const auto failure = Failure([&] { Parse("x IN (SELECT a", WhereFlags, &unclosed); });
    EXPECT_EQ(failure.Message, "Missing ) in filter expression");
}

// --- Custom functions --------------------------------------------------------------------

class CustomFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // The new engine must be in place before the handler is set, or the functions would be
        // registered with the old one; LoadFunctions comes last because the entries it needs come
        // from that handler.
        Previous = ReplaceDataEngine(std::make_unique<TDataEngine>());
        GetDataEngine().SetFunctionListHandler(nullptr, [](void*, std::vector<TCustomFunctionEntry>& entries,
                                                           std::size_t) {
            TCustomFunctionEntry twice;
            twice.Name = "Twice";
            twice.ResultType = TYPE_INTEGER;
            twice.ParamCount = 2;
            entries.push_back(twice);
            TCustomFunctionEntry now;
            // ParamCount is left at its default, and the test calls this function with empty
            // parentheses.
            now.Name = "NOWTEXT";
            now.ResultType = TYPE_STRING;
            now.ResultSubType = SUBTYPE_GUID;
            entries.push_back(now);
            TCustomFunctionEntry upper;
            // Deliberately shares the name of a built-in function, to show which of the two is
            // chosen.
            upper.Name = "UPPER";
            upper.ResultType = TYPE_INTEGER;
            upper.ParamCount = 1;
            entries.push_back(upper);
        });
        GetDataEngine().LoadFunctions();
    }
    // Locals of a test body are destroyed before TearDown runs, so its trees are gone before the
    // engine is replaced.
    void TearDown() override { ReplaceDataEngine(std::move(Previous)); }
    std::unique_ptr<TDataEngine> Previous;
};

TEST_F(CustomFunctions, CallsTakeTheDeclaredArgumentsAndResultType) {
    const TExpTree call = Parse("twice(a = 1, 1 + 2)");
    EXPECT_EQ(call->Kind, ekFunction);
    EXPECT_EQ(call->Code, fnCustom);
    EXPECT_EQ(call->Text, "twice");
    EXPECT_EQ(call->DataType, TYPE_INTEGER);
    EXPECT_EQ(call->DataSize, 4);
    EXPECT_EQ(Shape(call.get()), "twice(=(a,1),+(1,2))");

    // The name was registered as NOWTEXT, so the lookup ignores case. A size of 39 fits a GUID
    // written in braces, 38 characters, plus the terminator.
    const TExpTree none = Parse("NowText()");
    EXPECT_EQ(none->Code, fnCustom);
    EXPECT_EQ(none->SubType, SUBTYPE_GUID);
    EXPECT_EQ(none->DataSize, 39);
    EXPECT_TRUE(none->Arguments.empty());

    EXPECT_EQ(Parse("UPPER(x)")->Code, fnUpper) << "a built-in function wins over a custom one";
    EXPECT_EQ(Parse("[Twice]")->Kind, ekColumn);

    // The declared count of two drives the parse: after the first argument a comma is required,
    // and after the second a closing parenthesis. Too few and too many arguments therefore surface
    // as ordinary token errors.
    EXPECT_EQ(ParseFailure("twice(a)").Message, "Expected , but instead found ) in filter expression");
    EXPECT_EQ(ParseFailure("twice(a, b, c)").Message, "Expected ) but instead found , in filter expression");
    EXPECT_EQ(ParseFailure("NowText").Message, "Missing ( in filter expression");
}

// --- Nesting -----------------------------------------------------------------------------

std::string Repeated(const std::string& piece, int count) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Two kinds of depth are covered. Parentheses, calls and CASE nest as they are read, whereas AND,
// OR and + chains have no nesting in the text but grow the tree by one level on the left per
// operator. Both must stop with the same error.
TEST(ParserNesting, TooDeepNestingIsAParseErrorNotACrash) {
    const std::string nested = "Expression nested too deeply in filter expression";
    const std::string parentheses = Repeated("(", 100000) + "a" + Repeated(")", 100000);
    std::string andChain = "a0 = 0";
    for (int i = 1; i < 100000; ++i) andChain += " AND a" + std::to_string(i) + " = 0";
    const std::string orChain = Repeated("x OR ", 100000) + "x";
    const std::string sumChain = Repeated("1 + ", 100000) + "1";
    const std::string calls = Repeated("UPPER(", 100000) + "a" + Repeated(")", 100000);
    const std::string cases = Repeated("CASE WHEN a THEN ", 100000) + "1" + Repeated(" END", 100000);
    for (const std::string* text :
         std::initializer_list<const std::string*>{&parentheses, &andChain, &orChain, &sumChain, &calls, &cases}) {
        const auto failure = ParseFailure(*text, SelectItemFlags);
        // Prints just the first 30 characters, enough to tell the texts apart without flooding the
        // log.
        EXPECT_EQ(failure.Message, nested) << text->substr(0, 30);
        EXPECT_EQ(failure.Line, 1);
    }
}

TEST(ParserNesting, NestingBelowTheLimitWorks) {
    // Stays ten levels under the limit, leaving room for levels that the expression inside takes
    // up itself.
    const int depth = MaxExpressionNesting - 10;
    const TExpTree parenthesised = Parse(Repeated("(", depth) + "a = 1" + Repeated(")", depth));
    EXPECT_EQ(Shape(parenthesised.get()), "=(a,1)");

    std::string chain = "a0 = 0";
    for (int i = 1; i < depth; ++i) chain += " OR a" + std::to_string(i) + " = 0";
    TExpTree tree = Parse(chain);
    int length = 0;
    // Follows the left links because OR groups to the left. With three comparisons the root OR
    // holds another OR and the loop ends at a0 = 0 after two steps; in general there is one OR
    // fewer than comparisons.
    for (const TExpToken* node = tree.get(); node->Code == opOr; node = node->Left.get()) ++length;
    EXPECT_EQ(length, depth - 1);
    // Copying and comparing must cope with the same depth as parsing. The copy is handed straight
    // to a TExpTree, which then owns it.
    TExpTree copy(vdblb::CopyExpressionTree(tree.get()));
    EXPECT_TRUE(vdblb::SameExpressionTree(tree.get(), copy.get()));
}

// On a thread whose stack cannot hold the levels the count allows, a deep
// text still ends in the nesting error, and a shallow one still parses.
TEST(ParserNesting, ASmallStackEndsNestingEarlier) {
    struct TRun {
        std::string Text;
        std::string Result;
    };
    // Uses pthreads directly because std::thread offers no way to choose the stack size, here 512
    // KiB.
    const auto onSmallStack = [](TRun& run) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 512 * 1024);
        pthread_t thread;
        const int created = pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                auto& r = *static_cast<TRun*>(argument);
                // An exception leaving the thread function would end the whole process, so the
                // engine error is turned into text for the main thread to examine.
                try {
                    r.Result = Shape(Parse(r.Text).get());
                } catch (const EVdbEngineError& error) {
                    r.Result = error.ErrorMessage;
                }
                return nullptr;
            },
            &run);
        pthread_attr_destroy(&attributes);
        // Must come before the join, as the thread handle is not valid when creation failed. A
        // failed ASSERT returns from this lambda, not from the test, which then fails on the empty
        // Result too.
        ASSERT_EQ(created, 0);
        // Joining makes Result ready to read and keeps run alive for as long as the thread uses
        // it.
        pthread_join(thread, nullptr);
    };
    // The same depth parses in the test above on the normal stack, so the error here comes from
    // the stack's size and not from the level count.
    const int depth = MaxExpressionNesting - 10;
    TRun deep{Repeated("(", depth) + "a = 1" + Repeated(")", depth), ""};
    onSmallStack(deep);
    EXPECT_EQ(deep.Result, "Expression nested too deeply in filter expression");
    TRun shallow{Repeated("(", 20) + "a = 1" + Repeated(")", 20), ""};
    onSmallStack(shallow);
    EXPECT_EQ(shallow.Result, "=(a,1)");
}

// List items become arguments side by side on one node, so the length of a list does not count as
// nesting.
TEST(ParserNesting, AWideInListIsFlat) {
    std::string text = "Id IN (0";
    for (int i = 1; i < 10000; ++i) text += ", " + std::to_string(i);
    text += ")";
    const TExpTree tree = Parse(text);
    // Id itself is argument 0, followed by the 10000 values from 0 to 9999, which makes 10001.
    ASSERT_EQ(tree->Arguments.size(), 10001u);
    EXPECT_EQ(ValueOf<int32_t>(*tree->Arguments.back()), 9999);
}

}  // namespace
}  // namespace vesora
