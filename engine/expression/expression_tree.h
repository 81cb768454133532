// Walkers over expression trees: what a tree holds, where its last token
// stands, and combining, copying and comparing whole trees. They look
// only at kinds, codes and shape; nothing is evaluated.
//
// Children: a unary operator's operand (Left), the Left and Right operands of
// binary operators and prepared comparisons, the Arguments of predicates and
// function calls. Other kinds are leaves.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expression/exp_token.h"

namespace vesora::vdblb {

bool ContainsColumnReference(const TExpToken* token);
// As ContainsColumnReference, without looking inside aggregate calls.
bool ContainsColumnOutsideAggregate(const TExpToken* token);
bool ContainsConstant(const TExpToken* token);
// A unary operator answers for itself (NOT, not a sign); its operand is not searched.
bool ContainsNot(const TExpToken* token);
bool ContainsTextSearch(const TExpToken* token);
// Prepared comparisons are not searched.
bool ContainsAggregate(const TExpToken* token);
// The first column met: operand, left before right, arguments in order.
const TExpToken* FindFirstColumn(const TExpToken* token);
TExpToken* FindFirstColumn(TExpToken* token);
// The token whose text comes last in the statement: a unary operator's
// operand's answer; for binary operators and prepared comparisons that of the
// operand with the greater (line, column), the right one on a tie; any other
// token itself.
const TExpToken* LastTokenInText(const TExpToken* token);
// The aggregate code of a function name (case ignored), 0 for any other name.
uint8_t AggregateCode(std::string_view name);

// Tree becomes Condition when empty, otherwise an AND over the old Tree and
// Condition, so conditions added in turn form a left-deep chain.
void AppendAndCondition(TExpTree& tree, TExpTree condition);
// A deep copy (every token by TExpToken::Assign, with copies of its children;
// empty argument slots stay empty).
TExpTree CopyExpressionTree(const TExpToken* token);
// Same shape, and every pair of tokens equal by TExpToken::IsSameAs.
bool SameExpressionTree(const TExpToken* a, const TExpToken* b);

}  // namespace vesora::vdblb
