// The expression parser: one object reads a filter expression, or a whole SQL
// statement from its first keyword to its end, as a stream of tokens with
// lines and columns, and builds trees of TExpToken from it. The SQL statement
// parser and the expression grammar read the same stream.
//
// Keywords are plain identifiers matched without regard to case; a bracketed
// ([name]) or double-quoted ("name") name is never a keyword. What a caller
// allows is a set of parse flags; every rule passes them on with pfStar
// removed from its operands, so "*" stands only where the caller allows it at
// the top and as the argument of COUNT.
//
// Every failure is an engine error with the parser's ErrorCode, DatabaseName
// and TableName, a message ending in " in " and Context, and the line and
// column of the offending token. Parsing stops at the first error, frees the
// nodes built so far and leaves the parser's state undefined until the next
// SetText. Nesting (parentheses, function calls, chains of operators) deeper
// than MaxExpressionNesting levels is such an error, so no tree the parser
// builds is deeper than a small multiple of it and recursive walkers are safe;
// so is a level that would leave less than 256 KB of the thread's stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expression/exp_token.h"

namespace vesora {

// Parse flags: what a caller allows.
inline constexpr uint8_t pfAggregates = 1;      // SUM, RUNSUM, AVG, STDDEV, MIN, MAX, COUNT
inline constexpr uint8_t pfStar = 2;            // * as a column reference, alone or as t.*
inline constexpr uint8_t pfPredicates = 4;      // [NOT] LIKE, [NOT] BETWEEN, [NOT] IN, IS [NOT] NULL
inline constexpr uint8_t pfParameters = 8;      // the parameter marker ?
inline constexpr uint8_t pfSubQueries = 16;     // [NOT] IN (SELECT ...)
inline constexpr uint8_t pfQualifiedNames = 32; // t.c

// Token kinds. Any other kind is a single character, by its code.
inline constexpr uint8_t tkEnd = 0;
inline constexpr uint8_t tkIdentifier = 1;
inline constexpr uint8_t tkBracketedName = 2;  // [name]
inline constexpr uint8_t tkString = 3;         // 'text'
inline constexpr uint8_t tkQuotedName = 4;     // "name"
inline constexpr uint8_t tkCharCode = 5;       // #nnn
inline constexpr uint8_t tkInteger = 6;
inline constexpr uint8_t tkReal = 7;

// Deepest nesting of parentheses, function calls and operator chains.
inline constexpr int MaxExpressionNesting = 1000;

class TDataEngine;
class TExpressionParser;

// What the parser needs of the object that creates it: a SQL statement
// registers parameter markers and reads sub-queries; a table cursor does
// neither, which these defaults express.
class TExpressionOwner {
public:
    virtual ~TExpressionOwner() = default;
    // A ? marker, in the order the markers stand in the text; the node stays
    // in the tree, the owner keeps a reference. When the parse then fails the
    // marker goes with the rest of the tree, so the owner drops its
    // references to the markers of a failed parse.
    virtual void AddParameter(TExpToken& marker);
    // A new query object for a sub-query of outerQuery, registered with it as
    // one of its sub-queries and owned by this owner; nullptr when the owner
    // has no sub-queries.
    virtual void* CreateSubQuery(void* outerQuery);
    // Reads the SELECT that starts at the parser's current token, up to (not
    // including) its closing parenthesis, into the sub-query; the parser's
    // Query is the sub-query meanwhile. Returns the sub-query's SQL text.
    virtual std::string ParseSubQuery(TExpressionParser& parser, void* subQuery);
};

struct TBuiltInFunction;
// The built-in function of that name (case ignored), or nullptr.
const TBuiltInFunction* FindBuiltInFunction(std::string_view name);

class TExpressionParser {
public:
    // Errors are raised, and custom functions looked up, through engine: the
    // engine of the cursor or statement that reads the text.
    explicit TExpressionParser(TDataEngine& engine, TExpressionOwner* owner = nullptr);
    virtual ~TExpressionParser();
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    TDataEngine& Engine;
    TExpressionOwner* Owner = nullptr;
    uint16_t ErrorCode = 0;    // 10051 for filters, 11949 for SQL statements
    std::string DatabaseName;  // put into every error
    std::string TableName;     // put into every error
    std::string Context;       // closes every message, e.g. "filter expression"
    void* Query = nullptr;     // given to every new node

    // --- Scanning ----------------------------------------------------------------
    // Copies the text (up to a zero character, if any) and puts every position
    // at its start; the first token is read by the first NextToken. Columns on
    // the first line start at startColumn, on the others at 1.
    void SetText(std::string_view text, int32_t startLine, int32_t startColumn);
    void ClearText();
    const std::string& GetText() const { return Source; }

    // Scans the next token and returns its kind.
    uint8_t NextToken();
    uint8_t TokenKind() const { return TokenKind_; }
    std::size_t Position() const { return Position_; }
    std::size_t TokenStart() const { return TokenStart_; }
    std::size_t TokenEnd() const { return TokenEnd_; }
    std::size_t PreviousEnd() const { return PreviousEnd_; }
    int32_t LineNumber() const { return LineNumber_; }
    // The current token as written.
    std::string GetTokenText() const;
    // Bracketed names, strings and quoted names without their delimiters and
    // with doubled quotes undoubled; any other token as written.
    std::string GetTokenValue() const;

    // Remembers the current token as the one a node or an error is about.
    void MarkToken();
    // From the marked token to the end of the current one.
    std::string GetMarkedText() const;
    // Columns count characters; the first line starts at the start column.
    int32_t TokenColumn() const;
    int32_t MarkColumn() const;
    int32_t MarkLine() const { return MarkLine_; }

    bool IsToken(uint8_t kind) const { return TokenKind_ == kind; }
    // The current token is an identifier equal to word, case ignored.
    bool IsWord(std::string_view word) const;
    bool IsName() const;  // identifier, bracketed or quoted name
    bool IsString() const { return TokenKind_ == tkString; }
    void ExpectToken(uint8_t kind);
    void ExpectWord(std::string_view word);
    // Steps over a token of that kind; false when the current one is not.
    bool SkipToken(uint8_t kind);
    void NextAfter(uint8_t kind);

    void MarkClauseStart() { ClauseStart = TokenStart_; }
    void MarkItemStart() { ItemStart = TokenStart_; }
    // From the marked clause start to the end of the previous token.
    std::string GetClauseText() const;
    // From the marked item start to the end of the previous token, on one line.
    std::string GetItemText() const;

    // A new node with the marked text and position and the parser's Query.
    TExpTree NewToken();

    // "Expected c but instead found <token> in <context>", or "Missing c in
    // <context>" when the current token is the end or a line break.
    [[noreturn]] void RaiseExpectedChar(char c);
    // "Expected <what> but instead found <text> in <context>", or "Missing
    // <what> in <context>" at the end of the text.
    [[noreturn]] void RaiseExpected(std::string_view what, bool atMark);
    // "Invalid expression <text> found  in <context>".
    [[noreturn]] void RaiseInvalid(bool atMark);
    // "Expected <what> but instead found <found> in <context>" at that place,
    // for an item whose text spans several tokens.
    [[noreturn]] void RaiseExpectedAt(std::string_view what, std::string_view found, int32_t line, int32_t column);

    // Levels of nesting taken by one rule, given back when the rule ends,
    // also when it fails. The SQL statement parser takes one for each
    // statement it reads inside another, so nested statements count toward
    // the same limit.
    class TNesting {
    public:
        explicit TNesting(TExpressionParser& parser) : Parser(parser) {}
        ~TNesting() { Parser.Nesting -= Levels; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;
        void Enter() {
            Parser.EnterNesting();
            ++Levels;
        }

    private:
        TExpressionParser& Parser;
        int Levels = 0;
    };

    // --- Grammar ---------------------------------------------------------------
    // A whole expression (an OR chain) from the current token; the first token
    // that cannot continue it stays current, whatever it is.
    TExpTree ParseExpression(uint8_t flags);
    TExpTree ParseAnd(uint8_t flags);
    TExpTree ParseNot(uint8_t flags);
    TExpTree ParseComparison(uint8_t flags);
    TExpTree ParseSum(uint8_t flags);
    TExpTree ParseTerm(uint8_t flags);
    TExpTree ParseUnary(uint8_t flags);
    TExpTree ParsePrimary(uint8_t flags);
    // Raises "Invalid expression" at the marked token for a "*" column.
    void CheckNotStar(const TExpToken* node);
    // Reads one SQL data type into node (type, subtype; a length as argument
    // 1, a precision and scale as arguments 1 and 2). Returns false and reads
    // nothing when optional and the current token is no type word.
    bool ParseDataType(TExpToken& node, uint8_t flags, bool optional);

private:
    [[noreturn]] void RaiseAt(const std::string& message, int32_t line, int32_t column);
    void EnterNesting();
    int32_t ColumnAt(std::size_t lineStart, std::size_t position) const;
    char At(std::size_t index) const { return index < Source.size() ? Source[index] : '\0'; }
    std::string_view TokenView() const { return std::string_view(Source).substr(TokenStart_, Position_ - TokenStart_); }
    void StepOverLineBreak();
    void SkipBlanksAndComments();
    void ScanQuoted(char closing);

    using TOperandRule = TExpTree (TExpressionParser::*)(uint8_t flags);
    // The operator code of the current token in a chain, 0 when it ends the chain.
    using TOperatorTest = uint8_t (*)(const TExpressionParser& parser);
    TExpTree ParseChain(uint8_t flags, TOperandRule operand, TOperatorTest test);
    TExpTree ParseLinks(TNesting& chain, TExpTree left, uint8_t flags, TOperandRule operand, TOperatorTest test);
    TExpTree ParseComparisonOperator(TExpTree left, uint8_t flags);
    TExpTree ParseSigned(uint8_t flags);
    TExpTree ParseNamedPrimary(uint8_t flags);
    TExpTree ParseParenthesised(uint8_t flags);
    TExpTree ParseStar(uint8_t flags);
    TExpTree ParseColumnReference(uint8_t flags);
    TExpTree ParseNumber();
    TExpTree ParseCharCode();
    TExpTree ParseString();
    TExpTree ParseParameterMarker();
    TExpTree ParseCustomFunction(const TCustomFunctionEntry& entry, uint8_t flags);
    TExpTree ParsePredicate(TExpTree left, uint8_t flags);
    void ParseSubQuery(TExpToken& predicate, uint8_t flags);

    // Built-in functions, by family.
    TExpTree ParseBuiltInFunction(const TBuiltInFunction& function, uint8_t flags);
    void ParseArguments(TExpToken& call, const TBuiltInFunction& function, uint8_t argumentFlags);
    // The keyword or a comma; else "Expected <keyword> or , but instead found ...".
    void ExpectKeywordOrComma(std::string_view keyword);
    void AppendSum(TExpToken& node, uint8_t flags);
    void AppendExpression(TExpToken& node, uint8_t flags);
    void AppendPrimary(TExpToken& node, uint8_t flags);
    TExpTree ParseTrim(TExpTree node, uint8_t flags);
    TExpTree ParseExtract(TExpTree node, uint8_t flags);
    TExpTree ParseCase(TExpTree node, uint8_t flags);
    TExpTree NewCaseList(uint8_t code);
    void AppendCaseCondition(TExpToken& whenList, const TExpToken* operand, uint8_t flags);
    void AppendNullConstant(TExpToken& node);
    TExpTree NewBlankConstant();

    std::string Source;
    std::size_t Position_ = 0;
    std::size_t TokenStart_ = 0;
    uint8_t TokenKind_ = tkEnd;
    std::size_t TokenEnd_ = 0;
    std::size_t PreviousEnd_ = 0;
    std::size_t ClauseStart = 0;
    std::size_t ItemStart = 0;
    int32_t LineNumber_ = 1;
    std::size_t LineStart = 0;
    int32_t BaseColumn = 1;
    int32_t MarkBaseColumn = 1;
    std::size_t MarkStart = 0;
    int32_t MarkLine_ = 1;
    std::size_t MarkLineStart = 0;
    int Nesting = 0;
    // The last character count asked for: (line start, position, characters).
    mutable std::size_t CountedLineStart = 0;
    mutable std::size_t CountedPosition = 0;
    mutable int32_t CountedCharacters = 0;
};

}  // namespace vesora
