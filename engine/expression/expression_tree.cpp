// Walkers over expression trees. The recursive ones rely on the depth bound
// the parser keeps; freeing (the node's destructor) needs no recursion at all.
#include "engine/expression/expression_tree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_codes.h"

namespace vesora::vdblb {

namespace {

// Searches, joins, copies, compares and packs expression trees. The searches test a token and then
// pass themselves to AnyChild, which knows the fields that hold children for each kind and stops
// at the first true. For long constant lists, TListItemPacker gathers values in a byte buffer and
// Finish turns them into one node; UnpackListItem later reads them back one by one through that
// node's Left.
bool IsAggregateCall(const TExpToken& token) { return token.Kind == ekFunction && IsAggregateCode(token.Code); }

// Calls visit for each child the token's kind gives it, in order, until one
// answers true.
template <typename Visit>
bool AnyChild(const TExpToken& token, Visit visit) {
    // A new kind with children must be added here, or the searches will not see below it. Empty
    // slots are passed on as nullptr, so each visitor has to accept that. A packed list is a
    // constant and so a leaf: its Left is not visited.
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

// Equal places are not later, which gives LastTokenInText its right operand on a tie.
bool Later(const TExpToken& a, const TExpToken& b) {
    return a.Line > b.Line || (a.Line == b.Line && a.Column > b.Column);
}

}  // namespace

bool ContainsColumnReference(const TExpToken* token) {
    if (token == nullptr) return false;
    return token->Kind == ekColumn || AnyChild(*token, ContainsColumnReference);
}

// SUM(a) + b answers true because of b, while SUM(a) + 1 answers false: the call is cut off before
// its argument is reached.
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
    // The visitor's true only stops the walk; the column itself comes out through found, which is
    // nullptr again after each child without one.
    AnyChild(*token, [&found](const TExpToken* child) {
        found = FindFirstColumn(child);
        return found != nullptr;
    });
    return found;
}

TExpToken* FindFirstColumn(TExpToken* token) {
    // Casting const away is allowed here, since the caller handed in a tree it may change.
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
            // With one side empty the other side answers; with both empty the operator itself
            // does.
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
        // Equal lengths make it possible to index candidate with the positions of name below.
        if (candidate.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) {
            const char c = name[k];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == candidate[k];
        }
        // The table must follow the order of the codes from fnSum on: COUNT, at index 2, gives
        // fnSum + 2.
        if (same) return static_cast<uint8_t>(fnSum + i);
    }
    return 0;
}

// Both trees end up owned by the result. A condition added to a tree that is not empty should not
// be null, or the AND is left without a right operand.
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
    // Left, Right and Arguments are copied whatever the kind, so the Left of a packed list comes
    // along too.
    copy->Left = CopyExpressionTree(token->Left.get());
    copy->Right = CopyExpressionTree(token->Right.get());
    // Writes by index, so it relies on Assign having given the copy as many argument slots as the
    // source.
    for (std::size_t i = 0; i < token->Arguments.size(); ++i)
        copy->Arguments[i] = CopyExpressionTree(token->Arguments[i].get());
    return copy;
}

// --- Packed list items -------------------------------------------------------------------------------------------

namespace {

// Four single bytes followed by two 32-bit numbers, at offsets 4 and 8.
constexpr int32_t PackedHeaderBytes = 12;

// The bytes of an item's value a reader may look at: its fitted room.
int32_t KeptBytes(const TExpToken& item) {
    // Never more than the buffer holds: a DataSize of 40 with a capacity of 32 keeps 32 bytes. A
    // capacity of 0 keeps none, hence the tests for kept > 0 before copying.
    return std::min(std::max(item.DataSize, FittedValueMinimum), item.ValueCapacity);
}

// Compares what the item header does not store, because on reading those fields come from the
// first item. A field added to tokens that may differ between items belongs here or in the header.
// Text, Line and Column are not compared, so an unpacked item shows those of the first.
bool PacksLike(const TExpToken& item, const TExpToken& first) {
    return item.Kind == ekConstant && item.Code == first.Code && item.Code != PackedItemsCode &&
           item.CaseInsensitive == first.CaseInsensitive &&
           item.PrefixLength == first.PrefixLength && item.Reserved == first.Reserved &&
           item.OptimizeLevel == first.OptimizeLevel && item.Query == first.Query &&
           item.SourceTable == first.SourceTable && item.Name == first.Name && item.TableName == first.TableName &&
           !item.Left && !item.Right && item.Arguments.empty() &&
           // Byte strings are read past their size: they keep a node each.
           item.DataType != TYPE_BYTES && item.DataType != TYPE_VARBYTES;
}

}  // namespace

bool IsPackedListItems(const TExpToken* token) {
    // Left is tested as well, because the readers use it without a further check.
    return token != nullptr && token->Kind == ekConstant && token->Code == PackedItemsCode && token->Left;
}

// The offset must be 0 or one returned by an earlier call, as nothing in the bytes marks where an
// item begins. What the previous call put into Left is overwritten.
int32_t UnpackListItem(const TExpToken& packed, int32_t at) {
    const uint8_t* header = packed.Value.get() + at;
    TExpToken& item = *packed.Left;
    int32_t size = 0;
    int32_t kept = 0;
    // Items follow each other without padding, so the numbers may be unaligned and are copied out
    // instead of read in place.
    std::memcpy(&size, header + 4, sizeof size);
    std::memcpy(&kept, header + 8, sizeof kept);
    item.IsNull = (header[0] & 1) != 0;
    item.ConvertFailed = (header[0] & 2) != 0;
    item.DataType = header[1];
    item.SubType = header[2];
    item.Scale = header[3];
    item.SetDataSize(size);
    // The kept bytes can outnumber DataSize when a small value was kept at the fitted minimum, so
    // the room is checked separately.
    if (item.ValueCapacity < kept) item.SetValueCapacity(kept);
    if (kept > 0) std::memcpy(item.Value.get(), header + PackedHeaderBytes, static_cast<std::size_t>(kept));
    // An item at offset 0 that keeps 16 bytes is followed by one at 0 + 12 + 16 = 28.
    return at + PackedHeaderBytes + kept;
}

bool TListItemPacker::Add(TExpTree& item) {
    // The first item is compared with itself, which still refuses non-constants, items with
    // children and byte strings.
    if (!item || !PacksLike(*item, First ? *First : *item)) return false;
    const int32_t kept = KeptBytes(*item);
    const std::size_t at = Bytes.size();
    Bytes.resize(at + PackedHeaderBytes + static_cast<std::size_t>(kept));
    // Taken after the resize, which may move the buffer.
    uint8_t* header = Bytes.data() + at;
    header[0] = static_cast<uint8_t>((item->IsNull ? 1 : 0) | (item->ConvertFailed ? 2 : 0));
    header[1] = item->DataType;
    header[2] = item->SubType;
    header[3] = item->Scale;
    std::memcpy(header + 4, &item->DataSize, sizeof item->DataSize);
    std::memcpy(header + 8, &kept, sizeof kept);
    if (kept > 0) std::memcpy(header + PackedHeaderBytes, item->Value.get(), static_cast<std::size_t>(kept));
    // The first item lives on as the node for reading, so it is moved only once its bytes are
    // written. Later items are freed by the reset; either way the caller's pointer is empty after
    // true.
    if (!First) First = std::move(item);
    item.reset();
    return true;
}

std::vector<TExpTree> TListItemPacker::Unpack() {
    std::vector<TExpTree> items;
    // Finish does the emptying, so the packer can start on a new list afterwards.
    TExpTree packed = Finish();
    if (!packed) return items;
    for (int32_t at = 0; at < packed->DataSize;) {
        at = UnpackListItem(*packed, at);
        auto item = std::make_unique<TExpToken>();
        // Left is reused for each item, so a separate copy must be made before the next round.
        item->Assign(*packed->Left);
        item->FitValue();
        items.push_back(std::move(item));
    }
    return items;
}

TExpTree TListItemPacker::Finish() {
    if (!First) return nullptr;
    auto packed = std::make_unique<TExpToken>();
    packed->Kind = ekConstant;
    packed->Code = PackedItemsCode;
    packed->Text = First->Text;
    packed->DataType = First->DataType;
    // The size of the packed node is the byte length of all its items, which readers use as their
    // loop limit. It must be set before the copy so that Value has room.
    packed->SetDataSize(static_cast<int32_t>(Bytes.size()));
    if (!Bytes.empty()) std::memcpy(packed->Value.get(), Bytes.data(), Bytes.size());
    // Must come before the move, which leaves First empty.
    First->Parent = packed.get();
    packed->Left = std::move(First);
    Bytes = {};
    return packed;
}

bool SameExpressionTree(const TExpToken* a, const TExpToken* b) {
    // Two empty trees are equal; an empty one and a real one are not.
    if (a == nullptr || b == nullptr) return a == b;
    if (!SameExpressionTree(a->Left.get(), b->Left.get()) || !SameExpressionTree(a->Right.get(), b->Right.get()))
        return false;
    if (a->Arguments.size() != b->Arguments.size()) return false;
    for (std::size_t i = 0; i < a->Arguments.size(); ++i)
        if (!SameExpressionTree(a->Arguments[i].get(), b->Arguments[i].get())) return false;
    return a->IsSameAs(*b);
}

}  // namespace vesora::vdblb
