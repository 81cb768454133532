// The tokenizer of delimited text imports: splits the text into values,
// delimiters and line ends, strips the quotes of quoted values, tracks the
// line and column, and raises the import's engine error with a message that
// names what was expected and what was found. The import owns the loop that
// decides which token may come where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/engine_errors.h"

namespace vesora {

class TCursorServices;

class TImportParser {
public:
    // Token kinds; the delimiter's own character code is a kind too.
    static constexpr uint8_t TokenEnd = 0;
    static constexpr uint8_t TokenValue = 1;
    static constexpr uint8_t TokenSingleQuoted = 3;
    static constexpr uint8_t TokenDoubleQuoted = 4;
    static constexpr uint8_t TokenLineFeed = 10;
    static constexpr uint8_t TokenCarriageReturn = 13;

    // The cursor is the import's; the tokenizer does not use it.
    explicit TImportParser(TCursorServices* Cursor) : Cursor(Cursor) {}

    TCursorServices* Cursor;
    char Delimiter = ',';
    TErrorCode ErrorCode = VDB_IMPORTERROR;
    std::string DatabaseName;
    std::string TableName;
    // Appended to every message after " in ".
    std::string Context;

    // Starts on a text (it ends at its first zero byte) at column 1 of the
    // line given (a text read in pieces of whole lines goes on counting).
    void SetInput(std::string_view Text, int32_t FirstLine = 1);
    // Scans the next token and returns its kind. At the end of the text the
    // end token comes again on every call. An unterminated quoted value
    // raises the import error at the line and column of its opening quote.
    uint8_t NextToken();
    bool TokenIs(uint8_t Kind) const { return TokenKind == Kind; }
    uint8_t Kind() const { return TokenKind; }
    // Counts a new line starting at the current position (after a line end).
    void NextLine();
    // A quoted value without its quotes and with doubled quotes of its kind
    // made single; any other token's text with doubled quotes of both kinds
    // made single.
    std::string GetTokenValue() const;
    // The token as it stands in the text, quotes included.
    std::string GetTokenText() const;
    int32_t LineNumber() const { return Line; }
    // 1-based, in characters from the start of the current line.
    int32_t Column() const;

    // "Expected <c> but instead found <token> in <context>", or, when the
    // token starts at a line end or the end of the text, "Missing <c> in <context>".
    [[noreturn]] void RaiseExpected(char Expected) const;
    [[noreturn]] void RaiseInvalidExpression() const;
    [[noreturn]] void RaiseError(const std::string& Message) const;

private:
    bool AtLineEndOrEnd(std::size_t Pos) const;

    std::string Source;
    std::size_t Position = 0;
    std::size_t TokenStart = 0;
    uint8_t TokenKind = TokenEnd;
    std::size_t Limit = 0;
    std::size_t LineStart = 0;
    int32_t Line = 0;
};

}  // namespace vesora
