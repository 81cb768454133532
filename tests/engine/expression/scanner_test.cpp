// The scanner: texts to token kinds, values, lines and columns, one table;
// every unterminated construct with its message and position; and the clause
// and item texts the statement parser takes from the stream.
#include <gtest/gtest.h>
#include <string>

#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::Failure;
using testing::Prepare;

// Runs the scanner through the expression parser and compares the tokens it yields with expected
// text. A helper walks from the first token to the end and writes each one as kind, value and
// position, so a single string per case covers token borders, decoded values and line counting.
// Further tests catch the error of an unclosed construct and read texts back from the parser's
// marks. A mark has to be set while its token is current, because the text read back runs from
// there to the token before the current one.
std::string KindName(uint8_t kind) {
    switch (kind) {
        case tkIdentifier: return "id";
        case tkBracketedName: return "br";
        case tkString: return "str";
        case tkQuotedName: return "qn";
        case tkCharCode: return "cc";
        case tkInteger: return "int";
        case tkReal: return "real";
        default: return std::string(1, static_cast<char>(kind));
    }
}

// Every token as kind:value@line:column, blank-separated.
std::string Scan(const std::string& text, int32_t line = 1, int32_t column = 1) {
    TExpressionParser parser(GetDataEngine());
    Prepare(parser, text, line, column);
    std::string out;
    while (!parser.IsToken(tkEnd)) {
        if (!out.empty()) out += ' ';
        // Kinds above tkReal are single characters whose kind is the character itself, so a value
        // would merely repeat it.
        const bool single = parser.TokenKind() > tkReal;
        out += single ? KindName(parser.TokenKind()) : KindName(parser.TokenKind()) + ":" + parser.GetTokenValue();
        out += "@" + std::to_string(parser.LineNumber()) + ":" + std::to_string(parser.TokenColumn());
        parser.NextToken();
    }
    return out;
}

TEST(Scanner, TextsScanIntoTokensWithPositions) {
    struct Case {
        const char* Text;
        const char* Tokens;
    };
    const Case cases[] = {
        {"a -- comment\n= 1", "id:a@1:1 =@2:1 int:1@2:3"},
        {"--only a comment", ""},
        {"a/* one\r\n two */b", "id:a@1:1 id:b@2:8"},
        {"[Order] \"Select\" select", "br:Order@1:1 qn:Select@1:9 id:select@1:18"},
        {"'it''s' ''", "str:it's@1:1 str:@1:9"},
        {"\"a\"\"b\" [a''b] [x\"\"y]", "qn:a\"b@1:1 br:a'b@1:8 br:x\"y@1:15"},
        {"[a]]", "br:a@1:1 ]@1:4"},
        {"#13 # #x", "cc:#13@1:1 cc:#@1:5 cc:#@1:7 id:x@1:8"},
        {"12.5E+3 .5 1-2 1E-2 1.2.3", "real:12.5E+3@1:1 real:.5@1:9 int:1@1:12 -@1:13 int:2@1:14 real:1E-2@1:16 "
                                      "real:1.2.3@1:21"},
        {"1e5x 12abc 1E .5.5 1+2", "real:1e5@1:1 id:x@1:4 int:12@1:6 id:abc@1:8 real:1E@1:12 real:.5@1:15 "
                                   "real:.5@1:17 int:1@1:20 +@1:21 int:2@1:22"},
        {"a\rb\nc\r\nd\n\re", "id:a@1:1 id:b@2:1 id:c@3:1 id:d@4:1 id:e@6:1"},
        {"a$b!c@d $x @y", "id:a$b!c@d@1:1 $@1:9 id:x@1:10 @@1:12 id:y@1:13"},
        {"é = 'ü' ", "id:é@1:1 =@1:3 str:ü@1:5"},
        {">=<>||?(*),.", ">@1:1 =@1:2 <@1:3 >@1:4 |@1:5 |@1:6 ?@1:7 (@1:8 *@1:9 )@1:10 ,@1:11 .@1:12"},
        {"a\x01\tb", "id:a@1:1 id:b@1:4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.Text), c.Tokens) << c.Text;
    // The length is passed because a bare literal would end at the zero before the scanner saw it.
    EXPECT_EQ(Scan(std::string("a\0b", 3)), "id:a@1:1") << "the text ends at a zero character";
}

TEST(Scanner, StartLineAndColumnApplyToTheFirstLineOnly) {
    EXPECT_EQ(Scan("x y\nz", 3, 10), "id:x@3:10 id:y@3:12 id:z@4:1");
}

TEST(Scanner, UnterminatedConstructsNameTheMissingDelimiter) {
    struct Case {
        const char* Text;
        const char* Message;
        int Line, Column;
    };
    // The position is one past the last character taken, not where the construct opened: 'abc
    // fills columns 1 to 4 and fails at 5. A line break ends strings and names, while a comment
    // runs on and fails on the later line.
    const Case cases[] = {
        {"'abc", "Missing ' in filter expression", 1, 5},
        {"a = 'abc\nx'", "Missing ' in filter expression", 1, 9},
        {"a = 'abc\r\n", "Missing ' in filter expression", 1, 9},
        {"\"abc", "Missing \" in filter expression", 1, 5},
        {"x\n  [abc\n]", "Missing ] in filter expression", 2, 7},
        {"a /* open", "Missing / in filter expression", 1, 10},
        {"a /* open\n more *", "Missing / in filter expression", 2, 8},
    };
    for (const Case& c : cases) {
        // Prepare stands inside the lambda because it already reads the first token: 'abc fails
        // before the loop starts.
        const auto failure = Failure([&] {
            TExpressionParser parser(GetDataEngine());
            Prepare(parser, c.Text);
            while (!parser.IsToken(tkEnd)) parser.NextToken();
        });
        EXPECT_EQ(failure.Message, c.Message) << c.Text;
        EXPECT_EQ(failure.Line, c.Line) << c.Text;
        EXPECT_EQ(failure.Column, c.Column) << c.Text;
    }
}

TEST(Scanner, ClauseAndItemTextsEndAtThePreviousToken) {
    TExpressionParser parser(GetDataEngine());
    Prepare(parser, "SELECT a,\r\n b  -- note\nFROM t");
    parser.NextToken();
    parser.MarkClauseStart();
    parser.MarkItemStart();
    while (!parser.IsWord("FROM")) parser.NextToken();
    // Both texts stop at b, the token before FROM, which leaves out the comment. The clause keeps
    // its source characters; the item turns the line break and blank into one blank.
    EXPECT_EQ(parser.GetClauseText(), "a,\r\n b");
    EXPECT_EQ(parser.GetItemText(), "a, b");
    // A matching kind is consumed, which moves on to t; a mismatch stays there.
    EXPECT_TRUE(parser.SkipToken(tkIdentifier));
    EXPECT_FALSE(parser.SkipToken(tkString));
    EXPECT_TRUE(parser.IsName());
    parser.MarkToken();
    parser.NextToken();
    EXPECT_EQ(parser.GetMarkedText(), "t");
    EXPECT_EQ(parser.MarkLine(), 3);
    EXPECT_EQ(parser.MarkColumn(), 6);
}

TEST(Scanner, KeywordsAreOnlyPlainIdentifiers) {
    TExpressionParser parser(GetDataEngine());
    Prepare(parser, "select [select] \"select\"");
    EXPECT_TRUE(parser.IsWord("SELECT"));
    parser.NextToken();
    EXPECT_FALSE(parser.IsWord("SELECT"));
    EXPECT_TRUE(parser.IsName());
    parser.NextToken();
    EXPECT_FALSE(parser.IsWord("SELECT"));
    EXPECT_TRUE(parser.IsName());
}

TEST(Scanner, AMarkOnAnEarlierLineKeepsThatLinesColumns) {
    TExpressionParser parser(GetDataEngine());
    // Two blanks take columns 20 and 21, so ab stands at 22.
    Prepare(parser, "  ab\ncd", 4, 20);
    parser.MarkToken();
    parser.NextToken();
    EXPECT_EQ(parser.TokenColumn(), 1);
    EXPECT_EQ(parser.MarkLine(), 4);
    EXPECT_EQ(parser.MarkColumn(), 22);
}

}  // namespace
}  // namespace vesora
