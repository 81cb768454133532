// The delimited text tokenizer: token kinds and values, positions, and the
// import error it raises.
#include "engine/core/import_parser.h"

#include <gtest/gtest.h>

#include "engine/core/engine_error.h"

namespace vesora {
namespace {

// Feeds short delimited texts to the tokenizer and compares what comes out. One helper sets up a
// parser for comma-separated input, the other runs a whole text through it and collects the kind
// and value of each token, the end token included. The position and error tests step the parser by
// hand, since value, line and column are read from the parser and belong to the token read last.
struct TToken {
    uint8_t Kind;
    std::string Value;
};

// SetInput starts the parser on a new text, so one parser can serve several in a row. Even an
// empty text yields one token, the end.
std::vector<TToken> Tokens(TImportParser& parser, const std::string& text) {
    parser.SetInput(text);
    std::vector<TToken> tokens;
    do {
        parser.NextToken();
        tokens.push_back({parser.Kind(), parser.GetTokenValue()});
    } while (!parser.TokenIs(TImportParser::TokenEnd));
    return tokens;
}

TImportParser ImportParser() {
    TImportParser parser(nullptr);
    parser.Delimiter = ',';
    parser.TableName = "BdDirecc";
    parser.Context = "import data";
    return parser;
}

TEST(ImportParser, KindsAndValuesOfOneLine) {
    TImportParser parser = ImportParser();
    const auto tokens = Tokens(parser, "a, 'b''c' ,\"d\"\"e\",,\r\n");
    // Quoted values lose their quotes and the blanks around them, and a doubled quote inside
    // counts as one. An empty field has no token of its own, only two delimiters in a row.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "a"}, {',', ","}, {3, "b'c"}, {',', ","}, {4, "d\"e"}, {',', ","}, {',', ","}, {13, "\r"}, {10, "\n"}, {0, ""},
    };
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].Kind, expected[i].first) << i;
        EXPECT_EQ(tokens[i].Value, expected[i].second) << i;
    }
}

TEST(ImportParser, BareValuesKeepTrailingBlanksAndUndoubleQuotes) {
    TImportParser parser = ImportParser();
    auto tokens = Tokens(parser, "x  ,y");
    EXPECT_EQ(tokens[0].Value, "x  ");
    tokens = Tokens(parser, "O''Brien \"\"Bob\"\";");
    EXPECT_EQ(tokens[0].Value, "O'Brien \"Bob\";");
    // With a tab as delimiter, the tab is a token and ends the value.
    parser.Delimiter = '\t';
    tokens = Tokens(parser, "\xC3\xA9t\xC3\xA9\t'x'");
    EXPECT_EQ(tokens[0].Value, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(tokens[1].Kind, '\t');
    EXPECT_EQ(tokens[2].Value, "x");
}

TEST(ImportParser, LinesColumnsAndTheEndRepeats) {
    TImportParser parser = ImportParser();
    // The literal is split because the f would otherwise be read as one more hex digit of the
    // escape before it.
    parser.SetInput("ab,cd\r\n  \xC3\xA9" "f,gh");
    EXPECT_EQ(parser.NextToken(), TImportParser::TokenValue);
    EXPECT_EQ(parser.LineNumber(), 1);
    EXPECT_EQ(parser.Column(), 1);
    parser.NextToken();
    parser.NextToken();
    EXPECT_EQ(parser.Column(), 4);
    EXPECT_EQ(parser.NextToken(), TImportParser::TokenCarriageReturn);
    EXPECT_EQ(parser.NextToken(), TImportParser::TokenLineFeed);
    parser.NextLine();
    parser.NextToken();
    EXPECT_EQ(parser.GetTokenValue(), "\xC3\xA9" "f");
    EXPECT_EQ(parser.LineNumber(), 2);
    EXPECT_EQ(parser.Column(), 3);
    parser.NextToken();
    parser.NextToken();
    // The accented letter is two bytes but one column: the value fills columns 3 and 4, the comma
    // is at 5 and gh at 6. Counting bytes would give 7.
    EXPECT_EQ(parser.Column(), 6) << "columns count characters";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(parser.NextToken(), TImportParser::TokenEnd);
}

TEST(ImportParser, ErrorsCarryMessageLineAndColumn) {
    struct Case {
        const char* Input;
        int Advance;  // tokens read before the raise
        // 0 marks the inputs whose last NextToken already throws, at a quote left open, so
        // RaiseExpected is not reached.
        char Expected;
        const char* Message;
        int Line, Column;
    } cases[] = {
        {"x,'abc", 3, 0, "Expected ' but instead found 'abc in import data", 1, 3},
        {"\"ab\ncd\"", 1, 0, "Expected \" but instead found \"ab in import data", 1, 1},
        {"a,b", 2, ';', "Expected ; but instead found , in import data", 1, 2},
        {"a\r\n", 2, ',', "Missing , in import data", 1, 2},
        {"a", 2, ',', "Missing , in import data", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Input);
        TImportParser parser = ImportParser();
        parser.SetInput(c.Input);
        try {
            for (int i = 0; i < c.Advance; ++i) parser.NextToken();
            parser.RaiseExpected(c.Expected);
            ADD_FAILURE() << "no error";
        } catch (const EVdbEngineError& e) {
            EXPECT_EQ(e.ErrorCode, VDB_IMPORTERROR);
            EXPECT_EQ(e.ErrorMessage, c.Message);
            EXPECT_EQ(e.ErrorTableName, "BdDirecc");
            EXPECT_EQ(e.ErrorLine, c.Line);
            EXPECT_EQ(e.ErrorColumn, c.Column);
            EXPECT_NE(e.Message.find("An error occurred during the import into the table 'BdDirecc' - "),
                      std::string::npos)
                << e.Message;
        }
    }
    TImportParser parser = ImportParser();
    parser.SetInput("a,b");
    parser.NextToken();
    try {
        parser.RaiseInvalidExpression();
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorMessage, "Invalid expression a found  in import data");
    }
    try {
        parser.RaiseError("Too many fields");
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorMessage, "Too many fields in import data");
    }
}

}  // namespace
}  // namespace vesora
