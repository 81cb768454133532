// Whole expression trees on the wire. Both directions walk the tree with a
// stack of their own, so a tree of any depth is written, and a hostile block
// cannot exhaust the call stack while it is read.
#include "engine/expression/expression_wire.h"

#include <limits>
#include <utility>

#include "engine/core/data_engine.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_verifier.h"

namespace vesora::vdblb {

namespace {

[[noreturn]] void RefuseTree(TDataEngine& engine) {
    engine.RaiseError(VDB_INVALIDFILTER, {.Message = "invalid expression tree data"});
}

// Which offset of its parent a sub-tree's start goes into.
enum class TPlace { Root, Left, Right, FirstArgument, LaterArgument };

// Kinds of peers of engine version 4.05 and older, indexed by current kind.
constexpr uint8_t OldKinds[] = {0, 1, 2, 3, 12, 4, 5, 6, 10};

template <typename Visit>
void VisitEveryNode(TExpToken* root, Visit visit) {
    if (root == nullptr) return;
    std::vector<TExpToken*> pending{root};
    while (!pending.empty()) {
        TExpToken* node = pending.back();
        pending.pop_back();
        visit(*node);
        if (node->Left) pending.push_back(node->Left.get());
        if (node->Right) pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
}

}  // namespace

int32_t SerializeExpressionTree(TDataEngine& engine, TExpToken* root, std::vector<uint8_t>& buffer) {
    if (root == nullptr) return 0;
    struct TPlacement {
        TExpToken* Node;
        TExpToken* Parent;
        TPlace Place;
    };
    // Pre-order places every node where the block puts it; a parent is met
    // before its children, so a child's start reaches the parent's offsets
    // before the parent's record is written.
    std::vector<std::pair<TExpToken*, int32_t>> starts;
    std::vector<TPlacement> pending{{root, nullptr, TPlace::Root}};
    int64_t end = 0;
    while (!pending.empty()) {
        const TPlacement next = pending.back();
        pending.pop_back();
        TExpToken& node = *next.Node;
        const auto start = static_cast<int32_t>(end);
        switch (next.Place) {
            case TPlace::Left: next.Parent->LeftOffset = start; break;
            case TPlace::Right: next.Parent->RightOffset = start; break;
            case TPlace::FirstArgument: next.Parent->ArgumentsOffset = start; break;
            case TPlace::Root:
            case TPlace::LaterArgument: break;
        }
        node.LeftOffset = 0;
        node.RightOffset = 0;
        node.ArgumentsOffset = 0;
        starts.emplace_back(&node, start);
        end += node.GetWireSize();
        if (end > std::numeric_limits<int32_t>::max()) RefuseTree(engine);
        for (std::size_t slot = node.Arguments.size(); slot-- > 0;) {
            TExpToken* argument = node.Arguments[slot].get();
            if (argument == nullptr) RefuseTree(engine);
            pending.push_back({argument, &node, slot == 0 ? TPlace::FirstArgument : TPlace::LaterArgument});
        }
        if (node.Right) pending.push_back({node.Right.get(), &node, TPlace::Right});
        if (node.Left) pending.push_back({node.Left.get(), &node, TPlace::Left});
    }
    if (buffer.size() < static_cast<std::size_t>(end)) buffer.resize(static_cast<std::size_t>(end));
    for (const auto& [node, start] : starts) node->WriteToBuffer(buffer, start);
    return static_cast<int32_t>(end);
}

int32_t DeserializeExpressionTree(TDataEngine& engine, std::span<const uint8_t> buffer, TExpTree& root) {
    root.reset();
    if (buffer.empty()) return 0;
    struct TTarget {
        TExpTree* Slot;
        TExpToken* Parent;
        int32_t Expected;  // where the sub-tree must begin; -1 when no offset marks it
        int32_t Depth;
    };
    TExpTree tree;
    std::vector<TTarget> pending{{&tree, nullptr, 0, 1}};
    int32_t end = 0;
    while (!pending.empty()) {
        const TTarget next = pending.back();
        pending.pop_back();
        if (next.Expected >= 0 && next.Expected != end) RefuseTree(engine);
        if (next.Depth > MaxExpressionDepth) RefuseTree(engine);
        auto node = std::make_unique<TExpToken>();
        end = node->ReadFromBuffer(engine, buffer, end);
        node->Parent = next.Parent;
        TExpToken& made = *node;
        *next.Slot = std::move(node);

        const bool hasSlots = !made.Arguments.empty();
        if (hasSlots != (made.ArgumentsOffset != 0)) RefuseTree(engine);
        for (const int32_t offset : {made.LeftOffset, made.RightOffset, made.ArgumentsOffset})
            if (offset < 0 || static_cast<std::size_t>(offset) >= buffer.size()) RefuseTree(engine);
        // Pushed last first, so that they are read in the block's order.
        for (std::size_t slot = made.Arguments.size(); slot-- > 0;)
            pending.push_back({&made.Arguments[slot], &made, slot == 0 ? made.ArgumentsOffset : -1, next.Depth + 1});
        if (made.RightOffset != 0) pending.push_back({&made.Right, &made, made.RightOffset, next.Depth + 1});
        if (made.LeftOffset != 0) pending.push_back({&made.Left, &made, made.LeftOffset, next.Depth + 1});
    }
    root = std::move(tree);
    return end;
}

void ConvertTokenKindsToOld(TExpToken* root) {
    VisitEveryNode(root, [](TExpToken& node) {
        if (node.Kind < std::size(OldKinds)) node.Kind = OldKinds[node.Kind];
    });
}

void ConvertTokenKindsFromOld(TExpToken* root) {
    VisitEveryNode(root, [](TExpToken& node) {
        for (uint8_t current = ekPredicate; current < std::size(OldKinds); ++current)
            if (OldKinds[current] == node.Kind) {
                node.Kind = current;
                return;
            }
    });
}

}  // namespace vesora::vdblb
