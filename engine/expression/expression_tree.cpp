// Walkers over expression trees. The recursive ones rely on the depth bound
// the parser keeps; freeing (the node's destructor) needs no recursion at all.
#include "engine/expression/expression_tree.h"

#include <array>
#include <memory>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"

namespace vesora::vdblb {

namespace {

bool IsAggregateCall(const TExpToken& token) { return token.Kind == ekFunction && IsAggregateCode(token.Code); }

// Calls visit for each child the token's kind gives it, in order, until one
// answers true.
template <typename Visit>
bool AnyChild(const TExpToken& token, Visit visit) {
    switch (token.Kind) {
        case ekUnaryOperator:
            return visit(token.Left.get());
        case ekBinaryOperator:
        case ekTextCompare:
            return visit(token.Left.get()) || visit(token.Right.get());
        case ekPredicate:
        case ekFunction:
            for (const TExpTree& argument : token.Arguments)
                if (visit(argument.get())) return true;
            return false;
        default:
            return false;
    }
}

bool Later(const TExpToken& a, const TExpToken& b) {
    return a.Line > b.Line || (a.Line == b.Line && a.Column > b.Column);
}

}  // namespace

bool ContainsColumnReference(const TExpToken* token) {
    if (token == nullptr) return false;
    return token->Kind == ekColumn || AnyChild(*token, ContainsColumnReference);
}

bool ContainsColumnOutsideAggregate(const TExpToken* token) {
    if (token == nullptr || IsAggregateCall(*token)) return false;
    return token->Kind == ekColumn || AnyChild(*token, ContainsColumnOutsideAggregate);
}

bool ContainsConstant(const TExpToken* token) {
    if (token == nullptr) return false;
    return token->Kind == ekConstant || AnyChild(*token, ContainsConstant);
}

bool ContainsNot(const TExpToken* token) {
    if (token == nullptr) return false;
    if (token->Kind == ekUnaryOperator) return token->Code == opNot;
    return AnyChild(*token, ContainsNot);
}

bool ContainsTextSearch(const TExpToken* token) {
    if (token == nullptr) return false;
    return (token->Kind == ekFunction && token->Code == fnTextSearch) || AnyChild(*token, ContainsTextSearch);
}

bool ContainsAggregate(const TExpToken* token) {
    if (token == nullptr || token->Kind == ekTextCompare) return false;
    return IsAggregateCall(*token) || AnyChild(*token, ContainsAggregate);
}

const TExpToken* FindFirstColumn(const TExpToken* token) {
    if (token == nullptr) return nullptr;
    if (token->Kind == ekColumn) return token;
    const TExpToken* found = nullptr;
    AnyChild(*token, [&found](const TExpToken* child) {
        found = FindFirstColumn(child);
        return found != nullptr;
    });
    return found;
}

TExpToken* FindFirstColumn(TExpToken* token) {
    return const_cast<TExpToken*>(FindFirstColumn(static_cast<const TExpToken*>(token)));
}

const TExpToken* LastTokenInText(const TExpToken* token) {
    if (token == nullptr) return nullptr;
    switch (token->Kind) {
        case ekUnaryOperator:
            return token->Left != nullptr ? LastTokenInText(token->Left.get()) : token;
        case ekBinaryOperator:
        case ekTextCompare: {
            const TExpToken* left = LastTokenInText(token->Left.get());
            const TExpToken* right = LastTokenInText(token->Right.get());
            if (left == nullptr || right == nullptr) return right != nullptr ? right : left != nullptr ? left : token;
            return Later(*left, *right) ? left : right;
        }
        default:
            return token;
    }
}

uint8_t AggregateCode(std::string_view name) {
    static constexpr std::array<std::string_view, 7> Names = {"SUM", "RUNSUM", "COUNT", "MIN", "MAX", "AVG", "STDDEV"};
    for (std::size_t i = 0; i < Names.size(); ++i) {
        const std::string_view candidate = Names[i];
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            const char c = name[k];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == candidate[k];
        }
        if (same) return static_cast<uint8_t>(fnSum + i);
    }
    return 0;
}

void AppendAndCondition(TExpTree& tree, TExpTree condition) {
    if (!tree) {
        tree = std::move(condition);
        return;
    }
    auto node = std::make_unique<TExpToken>();
    node->Text = "AND";
    node->Kind = ekBinaryOperator;
    node->Code = opAnd;
    node->DataType = TYPE_BOOLEAN;
    node->Left = std::move(tree);
    node->Right = std::move(condition);
    tree = std::move(node);
}

TExpTree CopyExpressionTree(const TExpToken* token) {
    if (token == nullptr) return nullptr;
    auto copy = std::make_unique<TExpToken>();
    copy->Assign(*token);
    copy->Left = CopyExpressionTree(token->Left.get());
    copy->Right = CopyExpressionTree(token->Right.get());
    for (std::size_t i = 0; i < token->Arguments.size(); ++i)
        copy->Arguments[i] = CopyExpressionTree(token->Arguments[i].get());
    return copy;
}

bool SameExpressionTree(const TExpToken* a, const TExpToken* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (!SameExpressionTree(a->Left.get(), b->Left.get()) || !SameExpressionTree(a->Right.get(), b->Right.get()))
        return false;
    if (a->Arguments.size() != b->Arguments.size()) return false;
    for (std::size_t i = 0; i < a->Arguments.size(); ++i)
        if (!SameExpressionTree(a->Arguments[i].get(), b->Arguments[i].get())) return false;
    return a->IsSameAs(*b);
}

}  // namespace vesora::vdblb
