// Walkers over expression trees. The recursive ones rely on the depth bound
// the parser keeps; freeing needs no recursion at all, so any tree can go.
#include "engine/sql/expression/expression_tree.h"

#include <array>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/sql/expression/expression_codes.h"

namespace vesora {

// Searches, copies, compares, extends and frees trees of tokens whose children sit in Left, Right
// or Arguments. The searches go through AnyChild, which follows only the children that a token's
// kind uses and stops at the first hit. Copying, comparing and freeing look at all three places
// whatever the kind, so no child is missed. A tree owns its nodes and each node has one parent,
// since freeing deletes every node it reaches. The deleter passes its own copy of the pointer, so
// the nulling done by FreeExpressionTree stays local.
void TExpTreeDeleter::operator()(TExpToken* root) const { vdblb::FreeExpressionTree(root); }

namespace vdblb {

namespace {

bool IsAggregateCall(const TExpToken& token) { return token.Kind == ekFunction && IsAggregateCode(token.Code); }

// Calls visit for each child the token's kind gives it, in order, until one
// answers true.
template <typename Visit>
bool AnyChild(const TExpToken& token, Visit visit) {
    // A child may be null and is passed on as it is, so each visitor has to test for null itself.
    // Kinds not listed here count as leaves.
    switch (token.Kind) {
        case ekUnaryOperator:
            return visit(token.Left);
        case ekBinaryOperator:
        case ekTextCompare:
            return visit(token.Left) || visit(token.Right);
        case ekPredicate:
        case ekFunction:
            for (const TExpToken* argument : token.Arguments)
                if (visit(argument)) return true;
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
    // The search does not enter an aggregate call: SUM(a) gives false, SUM(a) + b gives true
    // because of b.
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
    // The visitor's true only stops the walk; the column itself comes out through found. Children
    // are tried in order, so the leftmost column wins.
    AnyChild(*token, [&found](const TExpToken* child) {
        found = FindFirstColumn(child);
        return found != nullptr;
    });
    return found;
}

TExpToken* FindFirstColumn(TExpToken* token) {
    // The cast is sound because the caller handed in a tree it may change, and the result is a
    // node of that tree.
    return const_cast<TExpToken*>(FindFirstColumn(static_cast<const TExpToken*>(token)));
}

const TExpToken* LastTokenInText(const TExpToken* token) {
    if (token == nullptr) return nullptr;
    switch (token->Kind) {
        case ekUnaryOperator:
            return token->Left != nullptr ? LastTokenInText(token->Left) : token;
        case ekBinaryOperator:
        case ekTextCompare: {
            // Both sides are searched and compared by line and column, so the answer does not
            // depend on which side of the tree was written later. At equal positions the right
            // side is taken.
            const TExpToken* left = LastTokenInText(token->Left);
            const TExpToken* right = LastTokenInText(token->Right);
            if (left == nullptr || right == nullptr) return right != nullptr ? right : left != nullptr ? left : token;
            return Later(*left, *right) ? left : right;
        }
        default:
            // Functions and predicates answer with their own token; their arguments are not
            // searched.
            return token;
    }
}

uint8_t AggregateCode(std::string_view name) {
    // The order must follow the function codes from fnSum on, because the index is added to it:
    // COUNT at index 2 gives fnSum + 2. A result of 0 means that the name is no aggregate.
    static constexpr std::array<std::string_view, 7> Names = {"SUM", "RUNSUM", "COUNT", "MIN", "MAX", "AVG", "STDDEV"};
    for (std::size_t i = 0; i < Names.size(); ++i) {
        const std::string_view candidate = Names[i];
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            // Only the given name is folded to upper case, and only its ASCII letters; the table
            // must stay in upper case.
            const char c = name[k];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == candidate[k];
        }
        if (same) return static_cast<uint8_t>(fnSum + i);
    }
    return 0;
}

void AppendAndCondition(TExpToken*& tree, TExpToken* condition) {
    // The first condition becomes the tree itself. Later ones nest to the left: a, b, c give (a
    // AND b) AND c. The tree takes ownership of the condition.
    if (tree == nullptr) {
        tree = condition;
        return;
    }
    auto* node = new TExpToken;
    node->Text = "AND";
    node->Kind = ekBinaryOperator;
    node->Code = opAnd;
    node->DataType = TYPE_BOOLEAN;
    node->Left = tree;
    node->Right = condition;
    tree = node;
}

TExpToken* CopyExpressionTree(const TExpToken* token) {
    if (token == nullptr) return nullptr;
    TExpTree copy(new TExpToken);
    copy->Assign(*token);
    // Until its own copies are in place the copy must not hold the source's
    // children, or freeing it after a failure would free them.
    copy->Left = copy->Right = nullptr;
    // All slots exist as nulls before the first child is copied, so a throw halfway leaves only
    // finished copies and nulls to free.
    copy->Arguments.assign(token->Arguments.size(), nullptr);
    copy->Left = CopyExpressionTree(token->Left);
    copy->Right = CopyExpressionTree(token->Right);
    for (std::size_t i = 0; i < token->Arguments.size(); ++i)
        copy->Arguments[i] = CopyExpressionTree(token->Arguments[i]);
    // From here the caller owns the copy and has to free it.
    return copy.release();
}

bool SameExpressionTree(const TExpToken* a, const TExpToken* b) {
    // Two missing subtrees are the same; a missing one and a present one are not.
    if (a == nullptr || b == nullptr) return a == b;
    if (!SameExpressionTree(a->Left, b->Left) || !SameExpressionTree(a->Right, b->Right)) return false;
    if (a->Arguments.size() != b->Arguments.size()) return false;
    for (std::size_t i = 0; i < a->Arguments.size(); ++i)
        if (!SameExpressionTree(a->Arguments[i], b->Arguments[i])) return false;
    return a->IsSameAs(*b);
}

void FreeExpressionTree(TExpToken*& token) {
    if (token == nullptr) return;
    std::vector<TExpToken*> pending{token};
    // The caller's pointer is cleared before anything is deleted, so it does not dangle
    // afterwards.
    token = nullptr;
    while (!pending.empty()) {
        TExpToken* node = pending.back();
        pending.pop_back();
        // The children are put on the list before their parent is deleted, as the node is their
        // only link.
        if (node->Left != nullptr) pending.push_back(node->Left);
        if (node->Right != nullptr) pending.push_back(node->Right);
        for (TExpToken* argument : node->Arguments)
            if (argument != nullptr) pending.push_back(argument);
        delete node;
    }
}

}  // namespace vdblb
}  // namespace vesora
