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
#include <vector>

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

// The constants of a prepared IN list, packed: one node in the list's second
// slot in place of a node per item. Its Value holds, per item, a 12-byte
// header (flags: 1 IsNull, 2 ConvertFailed; DataType, SubType, Scale, then
// DataSize and the bytes kept, 32-bit) and the kept bytes of the item's value; its Left is the first item,
// which stands in for each item in turn when the list is read. Items pack
// only while every one is a constant like the first in all but its value.
inline constexpr uint8_t PackedItemsCode = 0xFF;
bool IsPackedListItems(const TExpToken* token);
// Reads the item at byte offset at of the packed node into its Left and
// returns the offset of the next item.
int32_t UnpackListItem(const TExpToken& packed, int32_t at);

class TListItemPacker {
public:
    // Takes item into the pack and answers true; answers false, leaving item
    // alone, when it is no constant like the first.
    bool Add(TExpTree& item);
    // The items taken so far, each a node again, in order; the pack is empty.
    std::vector<TExpTree> Unpack();
    // The packed node; nullptr when no item was taken.
    TExpTree Finish();

private:
    TExpTree First;
    std::vector<uint8_t> Bytes;
};

// Hands visit the items of an IN list (from its second slot on), packed or
// not, one at a time as a node, until visit answers false; answers whether
// every item was handed. A packed item's node is rewritten for the next.
template <typename Visit>
bool ForEachListItem(const TExpToken& list, Visit&& visit) {
    const TExpToken* packed = list.Arguments.size() == 2 ? list.Arguments[1].get() : nullptr;
    if (IsPackedListItems(packed)) {
        for (int32_t at = 0; at < packed->DataSize;) {
            at = UnpackListItem(*packed, at);
            if (!visit(*packed->Left)) return false;
        }
        return true;
    }
    for (std::size_t i = 1; i < list.Arguments.size(); ++i)
        if (!visit(*list.Arguments[i])) return false;
    return true;
}

}  // namespace vesora::vdblb
