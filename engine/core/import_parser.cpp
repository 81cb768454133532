// The delimited text tokenizer. Positions are byte offsets into a copy of the
// input; columns count characters.
#include "engine/core/import_parser.h"

#include "engine/core/data_engine.h"
#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// The text is copied, so the caller's buffer may go once the call returns. Without a zero byte
// find gives npos, and substr then takes the whole text.
void TImportParser::SetInput(std::string_view Text, int32_t FirstLine) {
    Source.assign(Text.substr(0, Text.find('\0')));
    Position = TokenStart = Limit = LineStart = 0;
    TokenKind = TokenEnd;
    Line = FirstLine;
}

bool TImportParser::AtLineEndOrEnd(std::size_t Pos) const {
    return Pos >= Source.size() || Source[Pos] == '\r' || Source[Pos] == '\n';
}

// Spaces are skipped before a token, tabs are not. An unquoted value runs to the delimiter or line
// end and keeps the spaces inside and after it. A CR LF pair comes as two tokens.
uint8_t TImportParser::NextToken() {
    while (Position < Source.size() && Source[Position] == ' ') ++Position;
    TokenStart = Position;
    if (Position >= Source.size()) {
        TokenKind = TokenEnd;
        return TokenKind;
    }
    const char c = Source[Position];
    if (c == '\'' || c == '"') {
        TokenKind = c == '\'' ? TokenSingleQuoted : TokenDoubleQuoted;
        std::size_t p = Position + 1;
        for (;;) {
            // A quoted value must close on its own line. Position moves up to the line end before
            // the raise, because GetTokenText reads up to Position for the message.
            if (AtLineEndOrEnd(p)) {
                Position = p;
                RaiseExpected(c);
            }
            if (Source[p] == c) {
                // A doubled quote belongs to the value and both characters are passed over:
                // 'it''s' is one token of seven characters.
                if (p + 1 < Source.size() && Source[p + 1] == c) {
                    p += 2;
                    continue;
                }
                Limit = Position = p + 1;
                return TokenKind;
            }
            ++p;
        }
    }
    if (c == Delimiter || c == '\r' || c == '\n') {
        TokenKind = static_cast<uint8_t>(c);
        ++Position;
        return TokenKind;
    }
    while (Position < Source.size() && Source[Position] != Delimiter && !AtLineEndOrEnd(Position)) ++Position;
    TokenKind = TokenValue;
    return TokenKind;
}

void TImportParser::NextLine() {
    ++Line;
    LineStart = Position;
}

std::string TImportParser::GetTokenValue() const {
    if (TokenKind == TokenSingleQuoted || TokenKind == TokenDoubleQuoted) {
        // Limit is one past the closing quote. For "ab" at offset 5, TokenStart is 5 and Limit 9,
        // so two characters are taken from offset 6.
        const std::string inner = Source.substr(TokenStart + 1, Limit - TokenStart - 2);
        return vdblb::UndoubleQuotes(TokenKind == TokenSingleQuoted ? '\'' : '"', inner);
    }
    return vdblb::UndoubleQuotes('\0', GetTokenText());
}

std::string TImportParser::GetTokenText() const { return Source.substr(TokenStart, Position - TokenStart); }

int32_t TImportParser::Column() const {
    // After NextLine, TokenStart can lie before LineStart, as with the line end just read. Taking
    // the smaller one keeps the subtraction from wrapping and gives column 1.
    const std::size_t start = TokenStart < LineStart ? TokenStart : LineStart;
    return static_cast<int32_t>(Utf8Length(std::string_view(Source).substr(start, TokenStart - start))) + 1;
}

void TImportParser::RaiseExpected(char Expected) const {
    if (AtLineEndOrEnd(TokenStart)) RaiseError(std::string("Missing ") + Expected);
    RaiseError(std::string("Expected ") + Expected + " but instead found " + GetTokenText());
}

void TImportParser::RaiseInvalidExpression() const {
    RaiseError("Invalid expression " + GetTokenText() + " found ");
}

void TImportParser::RaiseError(const std::string& Message) const {
    GetDataEngine().RaiseError(ErrorCode, {.DatabaseName = DatabaseName,
                                           .TableName = TableName,
                                           .Message = Message + " in " + Context,
                                           .Line = Line,
                                           .Column = Column()});
}

}  // namespace vesora
