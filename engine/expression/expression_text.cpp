// Rebuilding SQL text from a tree. Pieces are joined exactly as the rules
// below show; a unary sign's own text already holds its operand.
#include "engine/expression/expression_text.h"

#include <array>
#include <string_view>

#include "engine/expression/expression_codes.h"
#include "engine/expression/sql_words.h"

namespace vesora::vdblb {

namespace {

// Turns a tree back into text by walking it depth first and appending to a single string. Render
// picks the layout by a token's kind and hands predicates and function calls to their own
// routines, which call Render again for the operands. Names, constants and the other leaves simply
// add their Text.
constexpr std::array<std::string_view, 10> ExtractParts = {
    "YEAR", "MONTH", "WEEK", "DAY", "DAYOFWEEK", "DAYOFYEAR", "HOUR", "MINUTE", "SECOND", "MSECOND"};
constexpr std::array<std::string_view, 3> TrimWords = {"LEADING", "TRAILING", "BOTH"};

void Render(const TExpToken* token, std::string& out);

// Starting at first lets a predicate leave out slot 0, the operand it has already written; the
// separator goes only between arguments.
void RenderArguments(const TExpToken& token, std::size_t first, std::string_view separator, std::string& out) {
    for (std::size_t i = first; i < token.Arguments.size(); ++i) {
        if (i > first) out += separator;
        Render(token.Arguments[i].get(), out);
    }
}

// Slot 0 is the tested operand and stands before the operator's text; the slots after it follow in
// the form the operator needs, such as "x IN (1 , 2)".
void RenderPredicate(const TExpToken& token, std::string& out) {
    Render(token.GetArgument(0), out);
    out += ' ';
    out += token.Text;
    switch (token.Code) {
        case opInList:
        case opNotInList:
            out += " (";
            RenderArguments(token, 1, " , ", out);
            out += ')';
            break;
        case opBetween:
        case opNotBetween:
            out += ' ';
            Render(token.GetArgument(1), out);
            out += " AND ";
            Render(token.GetArgument(2), out);
            break;
        default:  // LIKE with its pattern and escape, IN with a sub-query
            for (std::size_t i = 1; i < token.Arguments.size(); ++i) {
                out += ' ';
                Render(token.Arguments[i].get(), out);
            }
            break;
    }
}

// Trim and extract calls keep their keyword in Code and a cast keeps its target type in the
// token's own type fields. None of these is an argument, so each is written back here.
void RenderFunction(const TExpToken& token, std::string& out) {
    out += token.Text;
    out += '(';
    if (token.Code >= fnTrimLeading && token.Code <= fnTrimBoth) {
        // The code's distance from fnTrimLeading is the index, so the table must keep the order of
        // the codes.
        out += TrimWords[token.Code - fnTrimLeading];
        out += ' ';
        Render(token.GetArgument(0), out);
        out += ',';
        Render(token.GetArgument(1), out);
    } else if (token.Code == fnCast) {
        Render(token.GetArgument(0), out);
        out += ',';
        out += SqlTypeText(token.DataType, token.SubType, token.DataSize, token.Scale);
    } else if (token.Code >= fnExtractYear && token.Code <= fnExtractMSecond) {
        // ExtractParts is indexed the same way from fnExtractYear: a code two above it gives
        // "WEEK".
        out += ExtractParts[token.Code - fnExtractYear];
        out += ',';
        Render(token.GetArgument(0), out);
    } else {
        RenderArguments(token, 0, ",", out);
    }
    out += ')';
}

void Render(const TExpToken* token, std::string& out) {
    // An empty operand adds nothing, though the blanks around its operator are still written.
    if (token == nullptr) return;
    switch (token->Kind) {
        case ekUnaryOperator:
            out += token->Text;
            // Only NOT goes on to its operand; doing so for a sign would write the operand twice.
            if (token->Code == opNot) {
                out += ' ';
                Render(token->Left.get(), out);
            }
            break;
        case ekBinaryOperator:
        case ekTextCompare:
            Render(token->Left.get(), out);
            out += ' ';
            out += token->Text;
            out += ' ';
            Render(token->Right.get(), out);
            break;
        case ekPredicate:
            RenderPredicate(*token, out);
            break;
        case ekFunction:
            RenderFunction(*token, out);
            break;
        default:
            out += token->Text;
            break;
    }
}

}  // namespace

std::string ExpressionToText(const TExpToken* token) {
    std::string text;
    Render(token, text);
    return text;
}

}  // namespace vesora::vdblb
