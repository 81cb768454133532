// One input of the tree-reader fuzzer: any bytes are a block from a peer.
// The reader either refuses them with VDB_INVALIDFILTER or gives a tree that
// writes back to a block the reader takes again, into the same tree.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_wire.h"

namespace vesora::testing {

inline void RunExpressionWireInput(const uint8_t* data, std::size_t size) {
    TDataEngine& engine = GetDataEngine();
    TExpTree tree;
    try {
        vdblb::DeserializeExpressionTree(engine, std::span<const uint8_t>(data, size), tree);
    } catch (const EVdbEngineError& error) {
        if (error.ErrorCode != VDB_INVALIDFILTER || tree != nullptr) std::abort();
        return;
    }
    if (tree == nullptr) {
        if (size != 0) std::abort();
        return;
    }
    std::vector<uint8_t> block;
    vdblb::SerializeExpressionTree(engine, tree.get(), block);
    TExpTree again;
    vdblb::DeserializeExpressionTree(engine, block, again);
    if (!vdblb::SameExpressionTree(tree.get(), again.get())) std::abort();
    vdblb::ConvertTokenKindsFromOld(again.get());
    vdblb::ConvertTokenKindsToOld(again.get());
}

}  // namespace vesora::testing
