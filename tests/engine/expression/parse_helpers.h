// Shared by the expression tests: parsing a text the way table filters do (or
// with other flags), catching the engine error a bad text raises, and writing
// a tree's shape as nested calls so a test can state the grouping it expects.
#pragma once

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_parser.h"

namespace vesora::testing {

inline constexpr uint8_t FilterFlags = pfPredicates;
inline constexpr uint8_t SelectItemFlags = pfAggregates | pfStar | pfPredicates | pfQualifiedNames;
inline constexpr uint8_t WhereFlags = pfPredicates | pfParameters | pfQualifiedNames | pfSubQueries;

inline void Prepare(TExpressionParser& parser, const std::string& text, int32_t line = 1, int32_t column = 1) {
    parser.ErrorCode = VDB_INVALIDFILTER;
    parser.TableName = "Clients";
    parser.Context = "filter expression";
    parser.SetText(text, line, column);
    parser.NextToken();
}

inline TExpTree Parse(const std::string& text, uint8_t flags = FilterFlags, TExpressionOwner* owner = nullptr) {
    TExpressionParser parser(GetDataEngine(), owner);
    Prepare(parser, text);
    return parser.ParseExpression(flags);
}

// The engine error a parse raises; a parse that succeeds fails the test.
struct TParseFailure {
    int Code = 0;
    std::string Message;
    int Line = 0;
    int Column = 0;
};

template <typename Action>
TParseFailure Failure(Action action) {
    try {
        action();
    } catch (const EVdbEngineError& error) {
        return {error.ErrorCode, error.ErrorMessage, error.ErrorLine, error.ErrorColumn};
    }
    ADD_FAILURE() << "no engine error raised";
    return {};
}

inline TParseFailure ParseFailure(const std::string& text, uint8_t flags = FilterFlags) {
    return Failure([&] { Parse(text, flags); });
}

// Operators and functions as Text(children...), leaves as their text;
// an empty argument slot is "_".
inline std::string Shape(const TExpToken* token) {
    if (token == nullptr) return "_";
    std::string children;
    auto add = [&](const TExpToken* child) {
        if (!children.empty()) children += ',';
        children += Shape(child);
    };
    switch (token->Kind) {
        case ekUnaryOperator:
            add(token->Left.get());
            break;
        case ekBinaryOperator:
        case ekTextCompare:
            add(token->Left.get());
            add(token->Right.get());
            break;
        case ekPredicate:
        case ekFunction:
            for (const TExpTree& argument : token->Arguments) add(argument.get());
            if (token->Arguments.empty()) children = " ";
            break;
        default:
            return token->Kind == ekConstant && token->IsNull && token->Text.empty() ? "<null>" : token->Text;
    }
    return token->Text + "(" + children + ")";
}

template <typename T>
T ValueOf(const TExpToken& token) {
    T value{};
    std::memcpy(&value, token.Value.get(), sizeof value);
    return value;
}

inline std::string StringOf(const TExpToken& token) { return std::string(reinterpret_cast<const char*>(token.Value.get())); }

}  // namespace vesora::testing
