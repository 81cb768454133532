// Whole expression trees on the wire: a remote cursor sends its filter to
// the server as a tree, not as text, and the server rebuilds it.
//
// A serialised tree is one node record (TExpToken::WriteToBuffer) per node,
// in pre-order: the node, its Left sub-tree, its Right sub-tree, then the
// sub-tree of every argument slot in slot order. In each record LeftOffset,
// RightOffset and ArgumentsOffset hold the byte offsets of those sub-trees
// from the start of the block, 0 for an absent part (the root is at 0, so no
// sub-tree is). The layout is shared with every peer and must never change.
//
// Peers of engine version 4.05 and older number the node kinds differently;
// ConvertTokenKindsToOld and ConvertTokenKindsFromOld translate a whole tree
// in place.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/expression/exp_token.h"

namespace vesora {

class TDataEngine;

namespace vdblb {

// Writes the tree from byte 0 of the buffer (grown as needed, never shrunk)
// and returns its length; the offsets are set in the tree's nodes on the way.
// No tree writes nothing and gives 0. An empty argument slot has no form on
// the wire: VDB_INVALIDFILTER, raised through the engine.
int32_t SerializeExpressionTree(TDataEngine& engine, TExpToken* root, std::vector<uint8_t>& buffer);

// Rebuilds a tree from a block and returns the bytes read; an empty block
// gives no tree and 0. The block is not trusted: a record that does not fit
// (TExpToken::ReadFromBuffer), an offset that is not where the pre-order
// layout puts the sub-tree it marks, argument slots without an offset or an
// offset without slots, or a tree deeper than the evaluator walks raises
// VDB_INVALIDFILTER, and root stays empty.
int32_t DeserializeExpressionTree(TDataEngine& engine, std::span<const uint8_t> buffer, TExpTree& root);

// Renumbers every node's Kind, from the current kinds to those of old peers
// and back; kinds 1 to 3 are the same in both. No tree is ignored.
void ConvertTokenKindsToOld(TExpToken* root);
void ConvertTokenKindsFromOld(TExpToken* root);

}  // namespace vdblb
}  // namespace vesora
