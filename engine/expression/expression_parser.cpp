// The expression grammar: operators by precedence, comparisons and
// predicates, literals, names, parameter markers and parentheses. Built-in
// function calls and data types are read in function_syntax.cpp.
//
// Precedence, lowest first: OR; AND; NOT; one comparison or predicate; + - ||;
// * / MOD; unary + -; primaries. Two-operand levels are left-associative;
// comparisons do not chain. Every node is marked at its operator or first
// word, so its line and column are those of that token.
//
// Every level of nesting keeps a dozen rules' frames on the stack, so the
// rules on that path stay small: what follows a first operand (the links of a
// chain, a comparison's operator, a sign) and what does not nest (constants,
// names) is read by rules of its own, whose frames are gone before the next
// level starts. The deepest text the nesting limit allows then fits the
// stack of an instrumented build as well.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/stack_room.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

// The level count bounds every tree the parser builds; the stack check keeps
// a thread whose stack is smaller than the count assumes from running out.
void TExpressionParser::EnterNesting() {
    if (Nesting >= MaxExpressionNesting || StackRunsShort())
        RaiseAt("Expression nested too deeply in " + Context, LineNumber_, TokenColumn());
    ++Nesting;
}

namespace {

constexpr uint8_t WithoutStar(uint8_t flags) { return static_cast<uint8_t>(flags & ~pfStar); }

void SetInt16(TExpToken& token, int16_t value) {
    token.SetDataSize(2);
    std::memcpy(token.Value.get(), &value, 2);
}

void SetStringValue(TExpToken& token, std::string_view text) {
    token.DataType = TYPE_STRING;
    token.SetDataSize(static_cast<int32_t>(text.size()) + 1);
    if (!text.empty()) std::memcpy(token.Value.get(), text.data(), text.size());
    token.Value[text.size()] = 0;
}

std::string ShortText(std::string_view text) { return CutUtf8(text, MaxTokenNameLength); }

// A two-operand node over left and right.
void Join(TExpToken& node, TExpTree left, TExpTree right) {
    node.Left = std::move(left);
    node.Right = std::move(right);
}

// The UTF-8 form of a character code of the Windows Western code page.
std::string CharacterOfCode(unsigned code) {
    static constexpr char16_t HighCodes[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return EncodeUtf8(code >= 0x80 && code < 0xA0 ? HighCodes[code - 0x80] : code);
}

}  // namespace

// --- Operators ---------------------------------------------------------------------

// A left-deep chain of two-operand nodes: operand { operator operand }. Each
// link is a level of nesting. OR and AND give Boolean nodes; the arithmetic
// operators take the left operand's type until the verifier settles it.
TExpTree TExpressionParser::ParseChain(uint8_t flags, TOperandRule operand, TOperatorTest test) {
    TNesting chain(*this);
    TExpTree left = (this->*operand)(flags);
    if (test(*this) == 0) return left;
    return ParseLinks(chain, std::move(left), flags, operand, test);
}

// The links of a chain after its first operand; chain holds their levels.
TExpTree TExpressionParser::ParseLinks(TNesting& chain, TExpTree left, uint8_t flags, TOperandRule operand,
                                       TOperatorTest test) {
    while (const uint8_t code = test(*this)) {
        chain.Enter();
        CheckNotStar(left.get());
        MarkToken();
        if (IsToken('|')) {  // || is two bars, blanks allowed between them
            NextToken();
            ExpectToken('|');
        }
        TExpTree node = NewToken();
        node->Kind = ekBinaryOperator;
        node->Code = code;
        node->DataType = code == opOr || code == opAnd ? TYPE_BOOLEAN : left->DataType;
        NextToken();
        TExpTree right = (this->*operand)(WithoutStar(flags));
        Join(*node, std::move(left), std::move(right));
        left = std::move(node);
    }
    return left;
}

TExpTree TExpressionParser::ParseExpression(uint8_t flags) {
    return ParseChain(flags, &TExpressionParser::ParseAnd,
                      [](const TExpressionParser& parser) -> uint8_t { return parser.IsWord("OR") ? opOr : 0; });
}

TExpTree TExpressionParser::ParseAnd(uint8_t flags) {
    return ParseChain(flags, &TExpressionParser::ParseNot,
                      [](const TExpressionParser& parser) -> uint8_t { return parser.IsWord("AND") ? opAnd : 0; });
}

// A single NOT: its operand is a comparison, so NOT NOT a reads the second NOT
// as a name.
TExpTree TExpressionParser::ParseNot(uint8_t flags) {
    if (!IsWord("NOT")) return ParseComparison(flags);
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekUnaryOperator;
    node->Code = opNot;
    node->DataType = TYPE_BOOLEAN;
    NextToken();
    node->Left = ParseComparison(WithoutStar(flags));
    return node;
}

TExpTree TExpressionParser::ParseComparison(uint8_t flags) {
    TExpTree left = ParseSum(flags);
    return ParseComparisonOperator(std::move(left), flags);
}

// What follows a comparison's left operand: a comparison operator and its
// right operand, a predicate, or nothing.
TExpTree TExpressionParser::ParseComparisonOperator(TExpTree left, uint8_t flags) {
    uint8_t code = 0;
    TExpTree node;
    switch (TokenKind_) {
        case '=':
            CheckNotStar(left.get());
            MarkToken();
            node = NewToken();
            code = opEqual;
            NextToken();
            break;
        case '<':
        case '>': {
            const bool less = TokenKind_ == '<';
            CheckNotStar(left.get());
            MarkToken();
            node = NewToken();
            code = less ? opLess : opGreater;
            NextToken();
            if (IsToken(less ? '>' : '<')) {
                code = opNotEqual;
            } else if (IsToken('=')) {
                code = less ? opLessOrEqual : opGreaterOrEqual;
            }
            if (code == opNotEqual || code == opLessOrEqual || code == opGreaterOrEqual) {
                node->Text = GetMarkedText();  // both signs, with any blanks between
                NextToken();
            }
            break;
        }
        default:
            if (IsWord("LIKE") || IsWord("BETWEEN") || IsWord("IN") || IsWord("NOT") || IsWord("IS"))
                return ParsePredicate(std::move(left), flags);
            return left;
    }
    node->Kind = ekBinaryOperator;
    node->Code = code;
    node->DataType = TYPE_BOOLEAN;
    TExpTree right = ParseSum(WithoutStar(flags));
    Join(*node, std::move(left), std::move(right));
    return node;
}

TExpTree TExpressionParser::ParseSum(uint8_t flags) {
    return ParseChain(flags, &TExpressionParser::ParseTerm, [](const TExpressionParser& parser) -> uint8_t {
        if (parser.IsToken('+') || parser.IsToken('|')) return opAdd;
        return parser.IsToken('-') ? opSubtract : 0;
    });
}

TExpTree TExpressionParser::ParseTerm(uint8_t flags) {
    return ParseChain(flags, &TExpressionParser::ParseUnary, [](const TExpressionParser& parser) -> uint8_t {
        if (parser.IsToken('*')) return opMultiply;
        if (parser.IsToken('/')) return opDivide;
        return parser.IsWord("MOD") ? opMod : 0;
    });
}

TExpTree TExpressionParser::ParseUnary(uint8_t flags) {
    if (!IsToken('+') && !IsToken('-')) return ParsePrimary(flags);
    return ParseSigned(flags);
}

TExpTree TExpressionParser::ParseSigned(uint8_t flags) {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekUnaryOperator;
    node->Code = IsToken('-') ? opNegate : opUnaryPlus;
    NextToken();
    // The sign followed by the operand as written, so that -(a + b) keeps
    // its parentheses in rebuilt text and messages.
    const std::size_t operandStart = TokenStart_;
    TExpTree operand = ParsePrimary(WithoutStar(flags));
    node->Text += Source.substr(operandStart, PreviousEnd_ - operandStart);
    node->DataType = operand->DataType;
    node->Left = std::move(operand);
    return node;
}

void TExpressionParser::CheckNotStar(const TExpToken* node) {
    if (node != nullptr && node->Kind == ekColumn && node->Name == "*") RaiseInvalid(true);
}

// --- Predicates --------------------------------------------------------------------

TExpTree TExpressionParser::ParsePredicate(TExpTree left, uint8_t flags) {
    CheckNotStar(left.get());
    MarkToken();
    TExpTree node;
    if (IsWord("IS")) {
        NextToken();
        bool negated = false;
        if (IsWord("NOT")) {
            negated = true;
            NextToken();
            if (!IsWord("NULL")) RaiseExpected("NULL", false);
        } else if (!IsWord("NULL")) {
            RaiseExpected("NULL or NOT", false);
        }
        if ((flags & pfPredicates) == 0) RaiseInvalid(true);
        node = NewToken();
        node->Kind = ekBinaryOperator;
        node->Code = negated ? opNotEqual : opEqual;
        node->DataType = TYPE_BOOLEAN;
        auto null = std::make_unique<TExpToken>();
        null->Kind = ekConstant;
        null->IsNull = true;
        null->Line = node->Line;
        null->Column = node->Column;
        null->Query = Query;
        NextToken();
        Join(*node, std::move(left), std::move(null));
        return node;
    }

    bool negated = false;
    if (IsWord("NOT")) {
        negated = true;
        NextToken();
        if (!IsWord("LIKE") && !IsWord("BETWEEN") && !IsWord("IN")) RaiseExpected("expression", false);
    }
    if ((flags & pfPredicates) == 0) RaiseInvalid(true);
    node = NewToken();
    node->Kind = ekPredicate;
    node->DataType = TYPE_BOOLEAN;
    const uint8_t operandFlags = WithoutStar(flags);
    if (IsWord("LIKE")) {
        node->Code = negated ? opNotLike : opLike;
        NextToken();
        node->SetArgument(0, std::move(left));
        node->SetArgument(1, ParseSum(operandFlags));
        if (IsWord("ESCAPE")) {
            NextToken();
            node->SetArgument(2, ParsePrimary(operandFlags));
        }
    } else if (IsWord("BETWEEN")) {
        node->Code = negated ? opNotBetween : opBetween;
        NextToken();
        node->SetArgument(0, std::move(left));
        node->SetArgument(1, ParseSum(operandFlags));
        ExpectWord("AND");
        NextToken();
        node->SetArgument(2, ParseSum(operandFlags));
    } else {  // IN
        NextToken();
        NextAfter('(');
        node->SetArgument(0, std::move(left));
        if (IsWord("SELECT")) {
            node->Code = negated ? opNotInSubQuery : opInSubQuery;
            ParseSubQuery(*node, flags);
        } else {
            node->Code = negated ? opNotInList : opInList;
            // A list may hold a great many constants: each keeps only the
            // room of its value.
            do {
                node->Arguments.push_back(ParseSum(operandFlags));
                if (node->Arguments.back()->Kind == ekConstant) node->Arguments.back()->FitValue();
            } while (SkipToken(','));
        }
        NextAfter(')');
    }
    return node;
}

// The sub-query belongs to the owner; the tree holds a column node that
// refers to it. The parser's Query is the sub-query while its SELECT is read.
void TExpressionParser::ParseSubQuery(TExpToken& predicate, uint8_t flags) {
    MarkToken();
    if ((flags & pfSubQueries) == 0) RaiseInvalid(true);
    void* subQuery = Owner != nullptr ? Owner->CreateSubQuery(Query) : nullptr;
    if (subQuery == nullptr) RaiseInvalid(true);
    TExpTree column = NewToken();
    column->Kind = ekColumn;
    column->Query = subQuery;
    void* const outer = Query;
    Query = subQuery;
    try {
        column->Text = Owner->ParseSubQuery(*this, subQuery);
    } catch (...) {
        Query = outer;
        throw;
    }
    Query = outer;
    predicate.Arguments.push_back(std::move(column));
}

// --- Primaries ---------------------------------------------------------------------

TExpTree TExpressionParser::ParsePrimary(uint8_t flags) {
    switch (TokenKind_) {
        case tkIdentifier:
            if (const TBuiltInFunction* function = FindBuiltInFunction(TokenView()))
                return ParseBuiltInFunction(*function, flags);
            return ParseNamedPrimary(flags);
        case tkBracketedName:
        case tkQuotedName:
            return ParseColumnReference(flags);
        case tkString:
            return ParseString();
        case tkCharCode:
            return ParseCharCode();
        case tkInteger:
        case tkReal:
            return ParseNumber();
        case '(':
            return ParseParenthesised(flags);
        case '*':
            return ParseStar(flags);
        case '?':
            if ((flags & pfParameters) == 0) RaiseInvalid(false);
            return ParseParameterMarker();
        default:
            RaiseExpected("expression", false);
    }
}

// An identifier that names no built-in function: TRUE, FALSE, NULL, a
// custom function or a column.
TExpTree TExpressionParser::ParseNamedPrimary(uint8_t flags) {
    if (IsWord("TRUE") || IsWord("FALSE") || IsWord("NULL")) {
        MarkToken();
        TExpTree node = NewToken();
        node->Kind = ekConstant;
        if (IsWord("NULL")) {
            node->IsNull = true;
        } else {
            node->DataType = TYPE_BOOLEAN;
            SetInt16(*node, IsWord("TRUE") ? 1 : 0);
        }
        NextToken();
        return node;
    }
    if (const TCustomFunctionEntry* entry = Engine.FindFunction(GetTokenValue()))
        return ParseCustomFunction(*entry, flags);
    return ParseColumnReference(flags);
}

TExpTree TExpressionParser::ParseParenthesised(uint8_t flags) {
    TNesting nesting(*this);
    nesting.Enter();
    NextToken();
    TExpTree inner = ParseExpression(WithoutStar(flags));
    NextAfter(')');
    return inner;
}

TExpTree TExpressionParser::ParseStar(uint8_t flags) {
    if ((flags & pfStar) == 0) RaiseInvalid(false);
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekColumn;
    node->Name = "*";
    NextToken();
    return node;
}

// A name, or a qualified name t.c or t.* whose qualifier loses any directory
// and the table file extension.
TExpTree TExpressionParser::ParseColumnReference(uint8_t flags) {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekColumn;
    const std::string first = Trim(GetTokenValue());
    node->Name = ShortText(first);
    NextToken();
    if (!IsToken('.')) return node;
    if ((flags & pfQualifiedNames) == 0) RaiseInvalid(false);
    NextToken();
    if (IsToken('*')) {
        if ((flags & pfStar) == 0) RaiseInvalid(false);
        node->Name = "*";
    } else if (IsName()) {
        node->Name = ShortText(Trim(GetTokenValue()));
    } else {
        RaiseExpected("identifier", false);
    }
    node->Text = GetMarkedText();
    node->TableName = ShortText(vdblb::ExtractBaseFileName(first, Engine.Settings().TableDataExtension));
    NextToken();
    return node;
}

TExpTree TExpressionParser::ParseString() {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekConstant;
    const std::string value = GetTokenValue();
    SetStringValue(*node, value);
    node->IsNull = value.empty();  // '' is the NULL string
    NextToken();
    return node;
}

// #nnn: the character of that code (0 to 255) of the Western code page.
TExpTree TExpressionParser::ParseCharCode() {
    MarkToken();
    const std::string_view digits = std::string_view(Source).substr(TokenStart_ + 1, Position_ - TokenStart_ - 1);
    unsigned code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (digits.empty() || error != std::errc() || code > 255) RaiseExpected("character constant", false);
    TExpTree node = NewToken();
    node->Kind = ekConstant;
    SetStringValue(*node, CharacterOfCode(code));
    NextToken();
    return node;
}

// Integers are 32-bit when they fit, else 64-bit, else floats; reals are floats.
TExpTree TExpressionParser::ParseNumber() {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekConstant;
    const std::string text = GetTokenText();
    const char* first = text.data();
    const char* last = text.data() + text.size();
    bool valid = true;
    if (TokenKind_ == tkInteger) {
        int32_t integer = 0;
        int64_t large = 0;
        if (std::from_chars(first, last, integer).ec == std::errc()) {
            node->DataType = TYPE_INTEGER;
            node->SetDataSize(4);
            std::memcpy(node->Value.get(), &integer, 4);
        } else if (std::from_chars(first, last, large).ec == std::errc()) {
            node->DataType = TYPE_LARGEINT;
            node->SetDataSize(8);
            std::memcpy(node->Value.get(), &large, 8);
        } else {
            double real = 0;
            const auto result = std::from_chars(first, last, real);
            valid = result.ec == std::errc() && result.ptr == last && std::isfinite(real);
            node->DataType = TYPE_FLOAT;
            node->SetDataSize(8);
            std::memcpy(node->Value.get(), &real, 8);
        }
    } else {
        double real = 0;
        try {
            real = vdblb::ParseAnsiFloat(text);
        } catch (const Exception&) {
            valid = false;
        }
        node->DataType = TYPE_FLOAT;
        node->SetDataSize(8);
        std::memcpy(node->Value.get(), &real, 8);
    }
    if (!valid) RaiseExpected("numeric expression", false);
    NextToken();
    return node;
}

// ? is a NULL constant without a type until a value is bound.
TExpTree TExpressionParser::ParseParameterMarker() {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekConstant;
    node->IsNull = true;
    if (Owner != nullptr) Owner->AddParameter(*node);
    NextToken();
    return node;
}

// Exactly the declared number of full expressions, always in parentheses.
TExpTree TExpressionParser::ParseCustomFunction(const TCustomFunctionEntry& entry, uint8_t flags) {
    MarkToken();
    TExpTree node = NewToken();
    node->Kind = ekFunction;
    node->Code = fnCustom;
    node->DataType = entry.ResultType;
    node->SubType = entry.ResultSubType;
    node->SetDataSize(vdben::GetValueBufferSize(entry.ResultType, entry.ResultSubType));
    TNesting nesting(*this);
    nesting.Enter();
    NextToken();
    NextAfter('(');
    for (int i = 0; i < entry.ParamCount; ++i) {
        if (i > 0) NextAfter(',');
        node->Arguments.push_back(ParseExpression(WithoutStar(flags)));
    }
    NextAfter(')');
    return node;
}

}  // namespace vesora
