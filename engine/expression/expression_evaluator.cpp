// The walk of the evaluator: operators, predicates, columns and constants.
// Function calls are computed in function_evaluation.cpp.
#include "engine/expression/expression_evaluator.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/function_evaluation.h"
#include "engine/expression/operator_evaluation.h"
#include "engine/expression/stack_room.h"
#include "engine/expression/table_services.h"

namespace vesora::vdblb {

using namespace expression_values;

namespace {

TExpToken& Operand(TExpToken* operand) {
    if (operand == nullptr) RaiseEvaluationError("Internal error: missing operand");
    return *operand;
}

[[noreturn]] void RaiseColumnWithoutAccess(const TExpToken& column) {
    RaiseEvaluationError("Internal error: Column \"" + column.Name + "\" specified illegally");
}

bool IsTrue(const TExpToken& token) { return Load<int16_t>(token) != 0; }

void EvaluatePredicate(TExpToken& token, const TEvaluationContext& context, int depth) {
    TExpToken& value = Operand(token.GetArgument(0));
    bool holds = false;
    switch (token.Code) {
        case opLike:
        case opNotLike: {
            TExpToken& pattern = Operand(token.GetArgument(1));
            // UPPER(text) LIKE pattern matches the text's upper case without
            // storing it in the UPPER token first.
            TExpToken* upperOf = value.Kind == ekFunction && value.Code == fnUpper && value.Arguments.size() == 1 &&
                                             value.Arguments[0] != nullptr
                                     ? value.Arguments[0].get()
                                     : nullptr;
            TExpToken& text = upperOf != nullptr ? *upperOf : value;
            EvaluateNode(text, context, depth + 1);
            EvaluateNode(pattern, context, depth + 1);
            std::string_view escape;
            if (TExpToken* escapeOperand = token.GetArgument(2)) {
                EvaluateNode(*escapeOperand, context, depth + 1);
                if (!escapeOperand->IsNull) escape = TextOf(*escapeOperand);
            }
            if (!text.IsNull && !pattern.IsNull)
                holds = upperOf != nullptr ? StrMatchLikeUpper(context.Locale, TextOf(text), TextOf(pattern), escape)
                                           : StrMatchLike(context.Locale, TextOf(text), TextOf(pattern), escape);
            break;
        }
        case opInList:
        case opNotInList:
            EvaluateNode(value, context, depth + 1);
            ForEachListItem(token, [&](TExpToken& item) {
                EvaluateNode(Operand(&item), context, depth + 1);
                EvaluateBinaryOperator(opEqual, value, Operand(&item), token, context.Locale);
                holds = IsTrue(token);
                return !holds;
            });
            break;
        case opInSubQuery:
        case opNotInSubQuery: {
            const auto contains = ExpressionTableServices().SubQueryContains;
            if (contains == nullptr) RaiseEvaluationError("Sub-queries cannot be evaluated here");
            holds = contains(token, context);
            break;
        }
        case opBetween:
        case opNotBetween: {
            TExpToken& low = Operand(token.GetArgument(1));
            TExpToken& high = Operand(token.GetArgument(2));
            EvaluateNode(value, context, depth + 1);
            EvaluateNode(low, context, depth + 1);
            EvaluateNode(high, context, depth + 1);
            EvaluateBinaryOperator(opGreaterOrEqual, value, low, token, context.Locale);
            if (IsTrue(token)) {
                EvaluateBinaryOperator(opLessOrEqual, value, high, token, context.Locale);
                holds = IsTrue(token);
            }
            break;
        }
        default:
            return;
    }
    const bool negated = token.Code == opNotLike || token.Code == opNotInList || token.Code == opNotInSubQuery ||
                         token.Code == opNotBetween;
    StoreBoolean(token, holds != negated);
}

// A node of a run of one logical operator: the parser chains "a OR b OR c"
// to the left, and a rewritten condition may nest a run either way.
bool InRun(const TExpToken& node, uint8_t code) {
    return node.Kind == ekBinaryOperator && node.Code == code && node.Left && node.Right;
}

// The path from a run's top node down to the term being judged: a run of a
// few terms keeps it on the stack.
class TRunPath {
public:
    struct TStep {
        TExpToken* Node;
        bool InLeft;
    };
    void Push(TExpToken* node) {
        if (size_ < Inline) {
            inline_[size_++] = {node, true};
            return;
        }
        spill_.push_back({node, true});
        ++size_;
    }
    bool Empty() const { return size_ == 0; }
    TStep& Back() { return size_ <= Inline ? inline_[size_ - 1] : spill_.back(); }
    void Pop() {
        if (size_ > Inline) spill_.pop_back();
        --size_;
    }

private:
    static constexpr std::size_t Inline = 16;
    std::array<TStep, Inline> inline_{};
    std::vector<TStep> spill_;
    std::size_t size_ = 0;
};

// A run of AND (OR) is judged as one node: its terms in their order, until
// the first false (true) one decides, without a level of the walk per link.
// Every node of the run gets the value the walk link by link gives it (the
// terms after the deciding one are not evaluated, as there). Kept out of
// line: its path would otherwise widen the frame of every level of the walk.
[[gnu::noinline]] void EvaluateLogicalRun(TExpToken& top, const TEvaluationContext& context, int depth) {
    const uint8_t code = top.Code;
    const bool deciding = code == opOr;
    TRunPath path;
    TExpToken* at = &top;
    for (;;) {
        while (InRun(*at, code)) {
            if (at->ValueCapacity < MinValueCapacity) at->SetValueCapacity(MinValueCapacity);
            at->IsNull = false;
            at->ConvertFailed = false;
            path.Push(at);
            at = at->Left.get();
        }
        EvaluateNode(*at, context, depth + 1);
        const bool value = IsTrue(*at);
        // Back up the path: a deciding term decides every node above it; a
        // node whose left side did not decide judges its right side next.
        for (;;) {
            if (path.Empty()) return;
            TRunPath::TStep& step = path.Back();
            if (value != deciding && step.InLeft) {
                step.InLeft = false;
                at = step.Node->Right.get();
                break;
            }
            StoreBoolean(*step.Node, value);
            path.Pop();
        }
    }
}

void EvaluateBinary(TExpToken& token, const TEvaluationContext& context, int depth) {
    if (token.Code == opAnd || token.Code == opOr) {
        Operand(token.Left.get());
        Operand(token.Right.get());
        return EvaluateLogicalRun(token, context, depth);
    }
    TExpToken& left = Operand(token.Left.get());
    TExpToken& right = Operand(token.Right.get());
    EvaluateNode(left, context, depth + 1);
    EvaluateNode(right, context, depth + 1);
    if (token.Code == opAdd && IsTextType(left.DataType) && IsTextType(right.DataType)) {
        token.SetDataSize(std::max(left.DataSize + right.DataSize - 1, 1));
        token.Scale = 0;
    }
    EvaluateBinaryOperator(token.Code, left, right, token, context.Locale);
}

void EvaluateTextCompare(TExpToken& token, const TEvaluationContext& context, int depth) {
    TExpToken& left = Operand(token.Left.get());
    TExpToken& right = Operand(token.Right.get());
    EvaluateNode(left, context, depth + 1);
    EvaluateNode(right, context, depth + 1);
    if (IsTextType(left.DataType)) {
        const auto prefix = static_cast<uint16_t>(
            std::clamp<int32_t>(token.PrefixLength, 0, std::numeric_limits<uint16_t>::max()));
        EvaluatePreparedComparison(token.Code, prefix, token.CaseInsensitive, left, right, token, context.Locale);
    } else {
        EvaluateBinaryOperator(token.Code, left, right, token, context.Locale);
    }
}

[[noreturn]] void RaiseNestedTooDeeply() { RaiseEvaluationError("Expression nested too deeply"); }

// The stack is looked at every few levels only: an evaluation runs for every
// record, and its levels are small.
void EvaluateTree(TExpToken& token, const TEvaluationContext& context, int depth) {
    if (depth > MaxExpressionDepth || (depth % StackCheckInterval == 0 && StackRunsShort())) RaiseNestedTooDeeply();
    if (token.Kind == ekConstant) return;  // a constant holds its value and never changes
    if (token.ValueCapacity < MinValueCapacity) token.SetValueCapacity(MinValueCapacity);
    token.ConvertFailed = false;
    switch (token.Kind) {
        case ekUnaryOperator:
            token.IsNull = false;
            EvaluateNode(Operand(token.Left.get()), context, depth + 1);
            EvaluateUnaryOperator(token.Code, *token.Left, token);
            return;
        case ekBinaryOperator:
            token.IsNull = false;
            EvaluateBinary(token, context, depth);
            return;
        case ekTextCompare:
            token.IsNull = false;
            EvaluateTextCompare(token, context, depth);
            return;
        case ekPredicate:
            token.IsNull = false;
            EvaluatePredicate(token, context, depth);
            return;
        case ekColumn:
            token.IsNull = false;
            if (context.ColumnAccess == nullptr) RaiseColumnWithoutAccess(token);
            context.ColumnAccess(context.Context, context.Record, token);
            return;
        case ekFunction:
            token.IsNull = false;
            EvaluateFunction(token, context, depth);
            return;
        default:  // reserved kinds are left as they are
            return;
    }
}

}  // namespace

// The faults of the whole evaluation become the engine error once, at its root.
void EvaluateNode(TExpToken& token, const TEvaluationContext& context, int depth) {
    if (depth > 0) return EvaluateTree(token, context, depth);
    try {
        EvaluateTree(token, context, 0);
    } catch (const EEvaluationFault& fault) {
        RaiseEvaluationFault(*context.Engine, fault);
    }
}

void EvaluateExpression(TDataEngine& engine, TExpToken& token, const uint8_t* record, void* context,
                        TColumnAccess* columnAccess, uint32_t locale) {
    EvaluateNode(token, TEvaluationContext{&engine, record, context, columnAccess, locale}, 0);
}

}  // namespace vesora::vdblb
