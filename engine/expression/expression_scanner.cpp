// The scanning half of the expression parser: tokens, lines and columns, the
// token tests and expectations, and the three parse errors.
#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_parser.h"

namespace vesora {

namespace {

// Splits expression text into tokens, one per NextToken call, and raises parse errors with line
// and column. SetText loads the text, and the first NextToken must follow before a test means
// anything. After each call TokenStart_ to Position_ spans the current token, while PreviousEnd_
// keeps the end of the one before. The token tests and expectations look only at the current
// token; the mark fields remember an earlier start, so that a piece of several tokens can be
// quoted and located as a whole. Errors all leave through RaiseAt, which the callers count on not
// to return.
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The range takes in CR and LF, so a caller that counts lines must test IsLineBreak first. Zero is
// left out because it marks the end of the text. The unsigned cast keeps bytes from 128 up out of
// the range where char is signed.
bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

bool IsExponent(char c) { return c == 'E' || c == 'e'; }

// Characters, not bytes: a UTF-8 continuation byte does not start one.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Only ASCII letters are folded, on both sides; all other bytes must match exactly.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void TExpressionOwner::AddParameter(TExpToken&) {}

void* TExpressionOwner::CreateSubQuery(void*) { return nullptr; }

std::string TExpressionOwner::ParseSubQuery(TExpressionParser&, void*) { return {}; }

TExpressionParser::TExpressionParser(TDataEngine& engine, TExpressionOwner* owner) : Engine(engine), Owner(owner) {}

TExpressionParser::~TExpressionParser() { ClearText(); }

// The text must not be a view into this parser's own Source, which ClearText empties before the
// copy is made. No token is scanned here: TokenKind_ stays tkEnd until NextToken runs.
void TExpressionParser::SetText(std::string_view text, int32_t startLine, int32_t startColumn) {
    ClearText();
    // Cutting at the first NUL keeps one inside the text from being taken for the end later;
    // without one, find gives npos and the whole text is kept.
    Source.assign(text.substr(0, text.find('\0')));
    LineNumber_ = startLine;
    MarkLine_ = startLine;
    // The base applies to the first line only. With startColumn 5, a token three characters into
    // that line is reported at column 8; StepOverLineBreak then sets the base back to 1.
    BaseColumn = startColumn;
    MarkBaseColumn = startColumn;
}

void TExpressionParser::ClearText() {
    Source.clear();
    Source.shrink_to_fit();
    Position_ = TokenStart_ = TokenEnd_ = PreviousEnd_ = ClauseStart = ItemStart = 0;
    LineStart = MarkStart = MarkLineStart = 0;
    TokenKind_ = tkEnd;
    LineNumber_ = MarkLine_ = 1;
    BaseColumn = MarkBaseColumn = 1;
    Nesting = 0;
    // The cached count belongs to the old text and would give wrong columns for the next one.
    CountedLineStart = CountedPosition = 0;
    CountedCharacters = 0;
}

// CR LF is one break, so it raises the line number once; a lone CR or LF counts as well.
void TExpressionParser::StepOverLineBreak() {
    if (At(Position_) == '\r' && At(Position_ + 1) == '\n')
        Position_ += 2;
    else
        ++Position_;
    ++LineNumber_;
    BaseColumn = 1;
    LineStart = Position_;
}

// Stops at the first character of a token or at the end. A "--" comment ends before its line
// break, which the next round of the loop takes, so the line is still counted.
void TExpressionParser::SkipBlanksAndComments() {
    for (;;) {
        const char c = At(Position_);
        if (IsLineBreak(c)) {
            StepOverLineBreak();
        } else if (IsBlank(c)) {
            ++Position_;
        } else if (c == '-' && At(Position_ + 1) == '-') {
            while (At(Position_) != '\0' && !IsLineBreak(At(Position_))) ++Position_;
        } else if (c == '/' && At(Position_ + 1) == '*') {
            Position_ += 2;
            for (;;) {
                const char d = At(Position_);
                if (d == '\0') {
                    // Moving the token start to the end of the text makes RaiseExpectedChar say
                    // "Missing" and report the place where the close was due.
                    TokenStart_ = Position_;
                    RaiseExpectedChar('/');
                }
                if (d == '*' && At(Position_ + 1) == '/') {
                    Position_ += 2;
                    break;
                }
                if (IsLineBreak(d))
                    StepOverLineBreak();
                else
                    ++Position_;
            }
        } else {
            return;
        }
    }
}

// A quoted token from its opening delimiter; doubled quote characters stand
// for one (brackets have no escape). A break before the close is an error at
// the place of the missing delimiter.
void TExpressionParser::ScanQuoted(char closing) {
    ++Position_;
    for (;;) {
        const char c = At(Position_);
        if (c == '\0' || IsLineBreak(c)) {
            // The error is placed where the scan stopped, not at the opening delimiter.
            TokenStart_ = Position_;
            RaiseExpectedChar(closing);
        }
        ++Position_;
        if (c == closing) {
            // In 'it''s' the second quote is followed by another, so both are passed and the scan
            // goes on to the last one. A "]" closes at once.
            if (closing != ']' && At(Position_) == closing) {
                ++Position_;
                continue;
            }
            break;
        }
    }
    TokenEnd_ = Position_;
}

uint8_t TExpressionParser::NextToken() {
    // Taken before blanks are skipped, so clause and item texts end right after the last token,
    // without the space that follows it.
    PreviousEnd_ = Position_;
    SkipBlanksAndComments();
    TokenStart_ = Position_;
    const char c = At(Position_);
    if (vdblb::IsIdentStartChar(c)) {
        ++Position_;
        while (vdblb::IsIdentChar(At(Position_)) || vdblb::IsIdentExtraChar(At(Position_))) ++Position_;
        TokenKind_ = tkIdentifier;
    } else if (c == '#') {
        ++Position_;
        while (vdblb::IsDigitChar(At(Position_))) ++Position_;
        TokenKind_ = tkCharCode;
    } else if (c == '\'') {
        ScanQuoted('\'');
        TokenKind_ = tkString;
    } else if (c == '"') {
        ScanQuoted('"');
        TokenKind_ = tkQuotedName;
    } else if (c == '[') {
        ScanQuoted(']');
        TokenKind_ = tkBracketedName;
    } else if (vdblb::IsDigitChar(c)) {
        // A number starts as an integer and turns real at the first point or exponent. A sign
        // belongs to it only right after an exponent: "1e-5" is one token, while "1-5" stops after
        // the 1.
        TokenKind_ = tkInteger;
        ++Position_;
        for (;;) {
            const char d = At(Position_);
            if (vdblb::IsDigitChar(d)) {
                ++Position_;
            } else if (d == '.' || IsExponent(d) || ((d == '+' || d == '-') && IsExponent(At(Position_ - 1)))) {
                ++Position_;
                TokenKind_ = tkReal;
            } else {
                break;
            }
        }
    } else if (c == '.' && vdblb::IsDigitChar(At(Position_ + 1))) {
        TokenKind_ = tkReal;
        // The digit after the point has been seen already, so both are passed. A point without a
        // digit after it falls to the last branch and becomes a token of its own.
        Position_ += 2;
        for (;;) {
            const char d = At(Position_);
            if (vdblb::IsDigitChar(d) || IsExponent(d) || ((d == '+' || d == '-') && IsExponent(At(Position_ - 1))))
                ++Position_;
            else
                break;
        }
    } else if (c == '\0') {
        // Position_ does not move, so further calls keep answering tkEnd.
        TokenKind_ = tkEnd;
    } else {
        ++Position_;
        // Any other character is its own kind, which lets callers pass a character such as '(' to
        // ExpectToken or SkipToken.
        TokenKind_ = static_cast<uint8_t>(c);
    }
    return TokenKind_;
}

std::string TExpressionParser::GetTokenText() const { return Source.substr(TokenStart_, Position_ - TokenStart_); }

std::string TExpressionParser::GetTokenValue() const {
    switch (TokenKind_) {
        case tkString:
        case tkQuotedName:
        case tkBracketedName: {
            // Drops the delimiters at both ends. The length cannot fall below zero, because
            // ScanQuoted raises an error unless the closing delimiter is there.
            const std::string_view inner =
                std::string_view(Source).substr(TokenStart_ + 1, Position_ - TokenStart_ - 2);
            return vdblb::UndoubleQuotes(TokenKind_ == tkString ? '\'' : '[', inner);
        }
        default:
            return vdblb::UndoubleQuotes('\0', std::string_view(Source).substr(TokenStart_, Position_ - TokenStart_));
    }
}

// Line, line start and column base are saved together, since later tokens may stand on other
// lines.
void TExpressionParser::MarkToken() {
    MarkStart = TokenStart_;
    MarkLine_ = LineNumber_;
    MarkLineStart = LineStart;
    MarkBaseColumn = BaseColumn;
}

// Runs through the end of the current token, unlike GetClauseText and GetItemText, which stop
// before it.
std::string TExpressionParser::GetMarkedText() const {
    return MarkStart <= Position_ ? Source.substr(MarkStart, Position_ - MarkStart) : std::string();
}

// Counting from the last count taken, forward or backward, keeps column
// numbers cheap on a long single line.
int32_t TExpressionParser::ColumnAt(std::size_t lineStart, std::size_t position) const {
    // A count can be carried on only within one line; for another line it starts again from zero.
    if (CountedLineStart != lineStart || CountedPosition < lineStart) {
        CountedLineStart = CountedPosition = lineStart;
        CountedCharacters = 0;
    }
    // If 10 single-byte characters were counted up to offset 10 and offset 4 is asked for, the 6
    // between are taken off again, which leaves 4.
    if (position >= CountedPosition) {
        for (std::size_t i = CountedPosition; i < position; ++i)
            if (StartsCharacter(Source[i])) ++CountedCharacters;
    } else {
        for (std::size_t i = position; i < CountedPosition; ++i)
            if (StartsCharacter(Source[i])) --CountedCharacters;
    }
    CountedPosition = position;
    return CountedCharacters;
}

// The count is zero-based and the base supplies the first column. Quoted tokens cannot hold a line
// break, so LineStart still fits their start.
int32_t TExpressionParser::TokenColumn() const { return ColumnAt(LineStart, TokenStart_) + BaseColumn; }

int32_t TExpressionParser::MarkColumn() const { return ColumnAt(MarkLineStart, MarkStart) + MarkBaseColumn; }

// Quoted and bracketed names never match, so a name spelled like a keyword can be written in
// brackets.
bool TExpressionParser::IsWord(std::string_view word) const {
    return TokenKind_ == tkIdentifier &&
           SameWord(TokenView(), word);
}

// Keywords scan as identifiers too, so a caller that must refuse them has to test IsWord itself.
bool TExpressionParser::IsName() const {
    return TokenKind_ == tkIdentifier || TokenKind_ == tkBracketedName || TokenKind_ == tkQuotedName;
}

void TExpressionParser::ExpectToken(uint8_t kind) {
    if (TokenKind_ != kind) RaiseExpectedChar(static_cast<char>(kind));
}

void TExpressionParser::ExpectWord(std::string_view word) {
    if (!IsWord(word)) RaiseExpected(word, false);
}

bool TExpressionParser::SkipToken(uint8_t kind) {
    if (TokenKind_ != kind) return false;
    NextToken();
    return true;
}

void TExpressionParser::NextAfter(uint8_t kind) {
    ExpectToken(kind);
    NextToken();
}

// With "a + b , c" and the comma as current token this gives "a + b". The result is empty when the
// clause starts at the current token after a blank, as the start then lies past PreviousEnd_.
std::string TExpressionParser::GetClauseText() const {
    return ClauseStart <= PreviousEnd_ ? Source.substr(ClauseStart, PreviousEnd_ - ClauseStart) : std::string();
}

std::string TExpressionParser::GetItemText() const {
    return ItemStart <= PreviousEnd_
               ? vdblb::RemoveLineBreaks(std::string_view(Source).substr(ItemStart, PreviousEnd_ - ItemStart))
               : std::string();
}

// MarkToken must have been called at the start of the piece: the text runs from there through the
// current token, and line and column are those of the mark.
TExpTree TExpressionParser::NewToken() {
    auto token = std::make_unique<TExpToken>();
    token->Text = GetMarkedText();
    token->Line = MarkLine_;
    token->Column = MarkColumn();
    token->Query = Query;
    return token;
}

// --- Errors ----------------------------------------------------------------------

void TExpressionParser::RaiseAt(const std::string& message, int32_t line, int32_t column) {
    Engine.RaiseError(ErrorCode, {.DatabaseName = DatabaseName,
                                           .TableName = TableName,
                                           .Message = message,
                                           .Line = line,
                                           .Column = column});
}

void TExpressionParser::RaiseExpectedChar(char c) {
    // Looks at the character and not at TokenKind_, which still describes the previous token when
    // ScanQuoted or a comment raises the error.
    const char at = At(TokenStart_);
    const std::string expected(1, c);
    if (at == '\0' || IsLineBreak(at))
        RaiseAt("Missing " + expected + " in " + Context, LineNumber_, TokenColumn());
    RaiseAt("Expected " + expected + " but instead found " + GetTokenText() + " in " + Context, LineNumber_,
            TokenColumn());
}

void TExpressionParser::RaiseExpected(std::string_view what, bool atMark) {
    const std::string item(what);
    const int32_t line = atMark ? MarkLine_ : LineNumber_;
    const int32_t column = atMark ? MarkColumn() : TokenColumn();
    // The end of the text is judged at the current token even when the place reported is the mark.
    if (At(TokenStart_) == '\0') RaiseAt("Missing " + item + " in " + Context, line, column);
    const std::string found = atMark ? GetMarkedText() : GetTokenText();
    RaiseAt("Expected " + item + " but instead found " + found + " in " + Context, line, column);
}

void TExpressionParser::RaiseExpectedAt(std::string_view what, std::string_view found, int32_t line, int32_t column) {
    RaiseAt("Expected " + std::string(what) + " but instead found " + std::string(found) + " in " + Context, line,
            column);
}

void TExpressionParser::RaiseInvalid(bool atMark) {
    const std::string found = atMark ? GetMarkedText() : GetTokenText();
    RaiseAt("Invalid expression " + found + " found " + " in " + Context, atMark ? MarkLine_ : LineNumber_,
            atMark ? MarkColumn() : TokenColumn());
}

}  // namespace vesora
