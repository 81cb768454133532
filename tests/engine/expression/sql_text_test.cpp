// SQL text rebuilt from trees, the SQL type texts (which the data type syntax
// reads back), the plan words and the small text routines.
#include <gtest/gtest.h>
#include <string>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/sql_words.h"
#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::Parse;
using testing::Prepare;

// Turns things back into SQL words and checks the exact text: parsed trees, type codes with
// subtype, size and scale, plan codes, and a few string helpers. The tree cases parse a text and
// render it again, which shows where the rendering differs from the source. The type cases go both
// ways, since the text produced is handed to a parser that must arrive at the same type and
// subtype. The routines tested share no state, so the tests can run in any order.
TEST(ExpressionText, TreesRenderInTreeOrderFromTheirOwnTexts) {
    struct Case {
        const char* Text;
        const char* Rendered;
    };
    // The text follows the tree, so parentheses around a binary operand are gone: (a OR b) AND c
    // reads a OR b AND c, and parsing it again would group it differently. Under a unary minus
    // they stay. Arguments are joined by commas whatever words the source used, and a CASE without
    // ELSE shows the NULL that was filled in. IS NOT NULL ends in a blank because its NULL operand
    // has no text of its own.
    const Case cases[] = {
        {"(a OR b) AND c", "a OR b AND c"},
        {"PI()", "PI()"},
        {"pi", "pi()"},
        {"EXTRACT(MONTH FROM d)", "EXTRACT(MONTH,d)"},
        {"extract(dayofweek, d)", "extract(DAYOFWEEK,d)"},
        {"CAST(x AS INTEGER)", "CAST(x,INTEGER)"},
        {"CAST(x AS AUTOINC)", "CAST(x,AUTOINC)"},
        {"TRIM(LEADING 'x' FROM y)", "TRIM(LEADING 'x',y)"},
        {"TRIM(TRAILING #32, y)", "TRIM(TRAILING #32,y)"},
        {"ALLTRIM(y)", "ALLTRIM(BOTH  ,y)"},
        {"x IN (1, 2)", "x IN (1 , 2)"},
        {"x NOT IN ('a')", "x NOT IN ('a')"},
        {"x BETWEEN 1 AND 2", "x BETWEEN 1 AND 2"},
        {"x not between 1 and 2", "x not between 1 AND 2"},
        {"x NOT LIKE 'a%' ESCAPE '\\'", "x NOT LIKE 'a%' '\\'"},
        {"NOT a = 1", "NOT a = 1"},
        {"- 5 + x", "-5 + x"},
        {"-(a + b)", "-(a + b)"},
        {"-  UPPER(x) * 2", "-UPPER(x) * 2"},
        {"a  ||  b", "a || b"},
        {"x < > 3", "x < > 3"},
        {"x IS NOT NULL", "x IS NOT NULL "},
        {"SUBSTRING(Name FROM 2 FOR 3)", "SUBSTRING(Name,2,3)"},
        {"COALESCE(a, 'b')", "COALESCE(a,'b')"},
        {"CASE WHEN a = 1 THEN 'x' END", "CASE(WHEN(a = 1),THEN('x',NULL))"},
        {"UPPER([Nom client]) = #65", "UPPER([Nom client]) = #65"},
        {"t.c * 1.5E2", "t.c * 1.5E2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vdblb::ExpressionToText(Parse(c.Text, pfPredicates | pfQualifiedNames).get()), c.Rendered) << c.Text;
    EXPECT_EQ(vdblb::ExpressionToText(nullptr), "");
}

TEST(SqlWords, TypeTextsForEveryType) {
    struct Case {
        uint8_t Type, SubType;
        int32_t Size;
        uint8_t Scale;
        const char* Text;
    };
    // Text sizes include one byte beyond the declared length, so 21 gives VARCHAR(20), while
    // BYTES(16) shows its size as it is. The low 16 bits of a text size count: 65536 + 21 also
    // gives VARCHAR(20). The last two rows are codes without a type text, which give an empty
    // string.
    const Case cases[] = {
        {TYPE_STRING, 0, 21, 0, "VARCHAR(20)"},
        {TYPE_STRING, SUBTYPE_FIXED, 11, 0, "CHAR(10)"},
        {TYPE_STRING, SUBTYPE_WIDE, 9, 0, "WIDECHAR(8)"},
        {TYPE_STRING, SUBTYPE_GUID, 39, 0, "GUID"},
        {TYPE_STRING, 0, 65536 + 21, 0, "VARCHAR(20)"},
        {TYPE_DATE, 0, 4, 0, "DATE"},
        {TYPE_BLOB, SUBTYPE_MEMO, 8, 0, "MEMO"},
        {TYPE_BLOB, SUBTYPE_GRAPHIC, 8, 0, "GRAPHIC"},
        {TYPE_BLOB, 0, 8, 0, "BLOB"},
        {TYPE_BOOLEAN, 0, 2, 0, "BOOLEAN"},
        {TYPE_SMALLINT, 0, 2, 0, "SMALLINT"},
        {TYPE_INTEGER, SUBTYPE_AUTOINC, 4, 0, "AUTOINC"},
        {TYPE_INTEGER, 0, 4, 0, "INTEGER"},
        {TYPE_FLOAT, SUBTYPE_MONEY, 8, 0, "MONEY"},
        {TYPE_FLOAT, 0, 8, 0, "FLOAT"},
        {TYPE_BCD, 0, 34, 2, "DECIMAL(0,2)"},
        {TYPE_BYTES, 0, 16, 0, "BYTES(16)"},
        {TYPE_TIME, 0, 4, 0, "TIME"},
        {TYPE_TIMESTAMP, 0, 8, 0, "TIMESTAMP"},
        {TYPE_WORD, 0, 2, 0, "WORD"},
        {TYPE_VARBYTES, 0, 7, 0, "VARBYTES(7)"},
        {TYPE_LARGEINT, 0, 8, 0, "LARGEINT"},
        {NoDataType, 0, 0, 0, ""},
        {13, 0, 4, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string text = vdblb::SqlTypeText(c.Type, c.SubType, c.Size, c.Scale);
        EXPECT_EQ(text, c.Text) << int(c.Type) << "/" << int(c.SubType);
        // An empty text has no type to read back.
        if (text.empty()) continue;
        // Read back, the text gives the same type and subtype.
        TExpressionParser parser(GetDataEngine());
        Prepare(parser, text);
        TExpToken node;
        // The whole text has to be used up as well, hence the check for tkEnd; a type read from
        // the first word alone would leave the length in brackets behind. Sizes are not compared.
        ASSERT_TRUE(parser.ParseDataType(node, 0, false)) << text;
        EXPECT_TRUE(parser.IsToken(tkEnd)) << text;
        EXPECT_EQ(node.DataType, c.Type) << text;
        EXPECT_EQ(node.SubType, c.SubType) << text;
    }
}

TEST(SqlWords, PlanWords) {
    EXPECT_EQ(vdblb::OptimizationLevelText(0), "UN-OPTIMIZED");
    EXPECT_EQ(vdblb::OptimizationLevelText(1), "PARTIALLY-OPTIMIZED");
    EXPECT_EQ(vdblb::OptimizationLevelText(2), "OPTIMIZED");
    // Codes outside the known range give an empty text instead of an error, on both sides.
    EXPECT_EQ(vdblb::OptimizationLevelText(3), "");
    EXPECT_EQ(vdblb::OptimizationLevelText(-1), "");
    EXPECT_EQ(vdblb::JoinKindText(0), "CARTESIAN JOIN");
    EXPECT_EQ(vdblb::JoinKindText(1), "INNER JOIN");
    EXPECT_EQ(vdblb::JoinKindText(2), "LEFT OUTER JOIN");
    EXPECT_EQ(vdblb::JoinKindText(3), "");
    // Code 0 is empty like the unknown code 7. From 1 on, a plain operation is followed by its ALL
    // form.
    EXPECT_EQ(vdblb::SetOperationText(0), "");
    EXPECT_EQ(vdblb::SetOperationText(1), "UNION");
    EXPECT_EQ(vdblb::SetOperationText(2), "UNION ALL");
    EXPECT_EQ(vdblb::SetOperationText(3), "INTERSECT");
    EXPECT_EQ(vdblb::SetOperationText(4), "INTERSECT ALL");
    EXPECT_EQ(vdblb::SetOperationText(5), "EXCEPT");
    EXPECT_EQ(vdblb::SetOperationText(6), "EXCEPT ALL");
    EXPECT_EQ(vdblb::SetOperationText(7), "");
}

TEST(SqlWords, SmallTextRoutines) {
    struct Split {
        const char* Text;
        const char* Separator;
        std::vector<std::string> Pieces;
    };
    // An empty piece counts at the start and in the middle but not at the end: ",a" gives two
    // pieces and "a," one. An empty text gives none at all, and a separator may be longer than one
    // character.
    const Split splits[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a,", ",", {"a"}},
        {",a", ",", {"", "a"}},
        {"", ",", {}},
        {"abc", ",", {"abc"}},
        {"a::b", "::", {"a", "b"}},
    };
    for (const Split& s : splits) {
        TStringList list;
        // The list starts filled because SplitText must replace its content, not add to it.
        list.Add("left over");
        vdblb::SplitText(s.Text, s.Separator, list);
        std::vector<std::string> pieces;
        for (int i = 0; i < list.Count(); ++i) pieces.push_back(list.Get(i));
        EXPECT_EQ(pieces, s.Pieces) << s.Text;
    }

    EXPECT_EQ(vdblb::PadLeft("7", 3, '0'), "007");
    // A text already longer than the width comes back whole; padding never cuts.
    EXPECT_EQ(vdblb::PadLeft("1234", 3, '0'), "1234");
    EXPECT_EQ(vdblb::PadLeft("é", 3, ' '), "  é") << "lengths count characters";
    EXPECT_EQ(vdblb::PadLeft("", 2, '*'), "**");
    EXPECT_EQ(vdblb::RepeatText("ab", 3), "ababab");
    EXPECT_EQ(vdblb::RepeatText("ab", 0), "");
    // A negative count acts like 0.
    EXPECT_EQ(vdblb::RepeatText("ab", -2), "");

    const auto set = vdblb::StringToCharSet("abca");
    // The set has a place for each byte value, so the second a adds nothing.
    EXPECT_EQ(set.count(), 3u);
    EXPECT_TRUE(set.test('a') && set.test('b') && set.test('c'));
    EXPECT_FALSE(set.test('d'));
    EXPECT_TRUE(vdblb::StringToCharSet("").none());
    // Where char is signed this byte is -1, so it must become unsigned before it serves as an
    // index.
    EXPECT_TRUE(vdblb::StringToCharSet("\xFF").test(255));
}

}  // namespace
}  // namespace vesora
