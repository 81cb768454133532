// Whole trees on the wire: the pre-order layout and its offsets read back
// from the raw bytes, round trips of random parsed trees, the kind numbers of
// old peers, and blocks the reader must refuse.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/expression_wire.h"
#include "expression_wire_harness.h"
#include "parse_helpers.h"
#include "tests/support/test_data_dir.h"

namespace vesora {
namespace {

using testing::Parse;
using testing::Shape;

// The items of one record read straight from the bytes: 19 lengths, each
// followed by its bytes.
struct TRawRecord {
    // Contents are kept as raw bytes with an explicit length, so zero bytes inside an item do not
    // end it.
    std::vector<std::string> Items;
    // Counts the 19 lengths as well as the contents, so adding it to a record's start gives the
    // start of the next record.
    int32_t Size = 0;

    // For items of four bytes only: at() checks the item number, but four bytes are copied
    // whatever the item's length.
    int32_t Int(std::size_t item) const {
        int32_t value = 0;
        std::memcpy(&value, Items.at(item).data(), 4);
        return value;
    }
    uint8_t Byte(std::size_t item) const { return static_cast<uint8_t>(Items.at(item).at(0)); }
};

// Takes the position of a record from the start of the block and trusts the lengths it finds, so
// it must be given a block the writer made, never a damaged one.
TRawRecord RawRecordAt(const std::vector<uint8_t>& block, std::size_t at) {
    TRawRecord record;
    const std::size_t start = at;
    for (int item = 0; item < 19; ++item) {
        uint32_t length = 0;
        std::memcpy(&length, block.data() + at, 4);
        record.Items.emplace_back(reinterpret_cast<const char*>(block.data() + at + 4), length);
        at += 4 + length;
    }
    record.Size = static_cast<int32_t>(at - start);
    return record;
}

// Item numbers of the record.
constexpr std::size_t ItemText = 0, ItemKind = 1, ItemLeft = 15, ItemRight = 16, ItemSlots = 17, ItemArguments = 18;

// The returned count equals the size of the block only because the block starts out empty.
std::vector<uint8_t> Serialize(TExpToken* root) {
    std::vector<uint8_t> block;
    const int32_t length = vdblb::SerializeExpressionTree(GetDataEngine(), root, block);
    EXPECT_EQ(length, static_cast<int32_t>(block.size()));
    return block;
}

TExpTree Deserialize(const std::vector<uint8_t>& block, int32_t* read = nullptr) {
    TExpTree tree;
    const int32_t length = vdblb::DeserializeExpressionTree(GetDataEngine(), block, tree);
    if (read != nullptr) *read = length;
    return tree;
}

TEST(ExpressionWireLayout, AComparisonIsTheOperatorThenItsLeftThenItsRight) {
    TExpTree tree = Parse("a = 1");
    const std::vector<uint8_t> block = Serialize(tree.get());

    const TRawRecord equal = RawRecordAt(block, 0);
    EXPECT_EQ(equal.Items[ItemText], "=");
    // The root starts at 0, so its left operand starts exactly at the root's size, and the right
    // operand after the left one's whole sub-tree, here a single record.
    EXPECT_EQ(equal.Int(ItemLeft), equal.Size) << "the left operand follows its operator's record";
    const TRawRecord column = RawRecordAt(block, static_cast<std::size_t>(equal.Size));
    EXPECT_EQ(column.Items[ItemText], "a");
    EXPECT_EQ(column.Byte(ItemKind), ekColumn);
    // Zero stands for no child. It cannot be mistaken for a position, because the root's own
    // record lies there.
    EXPECT_EQ(column.Int(ItemLeft), 0);
    EXPECT_EQ(equal.Int(ItemRight), equal.Size + column.Size);
    const TRawRecord constant = RawRecordAt(block, static_cast<std::size_t>(equal.Int(ItemRight)));
    EXPECT_EQ(constant.Items[ItemText], "1");
    EXPECT_EQ(constant.Byte(ItemKind), ekConstant);
    // The three sizes add up to the whole block, so there is no header, gap or trailer around the
    // records.
    EXPECT_EQ(static_cast<std::size_t>(equal.Size + column.Size + constant.Size), block.size());
    EXPECT_EQ(equal.Int(ItemArguments), 0);
    EXPECT_EQ(equal.Int(ItemSlots), 0);
}

TEST(ExpressionWireLayout, ArgumentsFollowTheirPredicateInSlotOrder) {
    TExpTree tree = Parse("x BETWEEN 1 AND 2");
    const std::vector<uint8_t> block = Serialize(tree.get());
    const TRawRecord between = RawRecordAt(block, 0);
    EXPECT_EQ(between.Byte(ItemKind), ekPredicate);
    EXPECT_EQ(between.Int(ItemSlots), 3);
    // One offset serves all arguments: it points to the first, and the others are found by reading
    // on. The arguments here are single records, so adding each size leads to the next.
    EXPECT_EQ(between.Int(ItemArguments), between.Size);
    std::size_t at = static_cast<std::size_t>(between.Size);
    for (const char* text : {"x", "1", "2"}) {
        const TRawRecord argument = RawRecordAt(block, at);
        EXPECT_EQ(argument.Items[ItemText], text);
        at += static_cast<std::size_t>(argument.Size);
    }
    EXPECT_EQ(at, block.size());
}

TEST(ExpressionWireRoundTrip, AConstantComesBackWithEveryValueMember) {
    TExpTree tree = Parse("'Dupré'");
    // Scale and SubType are set by hand so that the check covers values other than those the
    // parser gave.
    tree->Scale = 3;
    tree->SubType = 22;
    const std::vector<uint8_t> block = Serialize(tree.get());
    // Holds only because the node has no children: GetWireSize covers one record, not a tree.
    EXPECT_EQ(static_cast<int32_t>(block.size()), tree->GetWireSize()) << "one record";
    int32_t read = 0;
    TExpTree back = Deserialize(block, &read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(read, static_cast<int32_t>(block.size()));
    EXPECT_EQ(back->Kind, tree->Kind);
    EXPECT_EQ(back->Code, tree->Code);
    EXPECT_EQ(back->IsNull, tree->IsNull);
    EXPECT_EQ(back->DataType, tree->DataType);
    EXPECT_EQ(back->SubType, 22);
    EXPECT_EQ(back->DataSize, tree->DataSize);
    EXPECT_EQ(back->Scale, 3);
    EXPECT_EQ(0, std::memcmp(back->Value.get(), tree->Value.get(), static_cast<std::size_t>(tree->DataSize)));
    EXPECT_EQ(back->Left, nullptr);
    EXPECT_EQ(back->Right, nullptr);
    EXPECT_TRUE(back->Arguments.empty());
}

TEST(ExpressionWireRoundTrip, NoTreeIsNoBytesAndNoBytesIsNoTree) {
    std::vector<uint8_t> block{1, 2, 3};
    EXPECT_EQ(vdblb::SerializeExpressionTree(GetDataEngine(), nullptr, block), 0);
    EXPECT_EQ(block.size(), 3u) << "the buffer is left alone";
    // The tree is filled beforehand, so the null afterwards shows that reading no bytes clears the
    // target and does not just leave it alone.
    TExpTree tree = Parse("a");
    EXPECT_EQ(vdblb::DeserializeExpressionTree(GetDataEngine(), {}, tree), 0);
    EXPECT_EQ(tree, nullptr);
}

// Random filter texts from a small grammar: every kind of node, nested.
class TRandomFilter {
public:
    explicit TRandomFilter(uint32_t seed) : Random(seed) {}

    // At depth 0 only the first three cases can be drawn, and none of them calls Condition again;
    // the nested ones pass on a smaller depth, so the text stays finite. Types are not matched, so
    // Age LIKE 'a%' may appear: the filters only have to parse.
    std::string Condition(int depth) {
        switch (Pick(depth > 0 ? 7 : 3)) {
            case 0: return Value(depth) + " " + Comparison() + " " + Value(depth);
            case 1: return Column() + " IS " + (Pick(2) ? "NOT " : "") + "NULL";
            case 2: return Column() + " LIKE '" + Word() + "%'";
            case 3: return "(" + Condition(depth - 1) + (Pick(2) ? " AND " : " OR ") + Condition(depth - 1) + ")";
            case 4: return "NOT (" + Condition(depth - 1) + ")";
            case 5: return Value(depth - 1) + (Pick(2) ? " NOT" : "") + " BETWEEN " + Value(depth - 1) + " AND " +
                           Value(depth - 1);
            // The list members are drawn at depth 0, so each one is a column, a number or a
            // string, never a nested expression.
            default: return Column() + " IN (" + Value(0) + ", " + Value(0) + ", " + Value(0) + ")";
        }
    }

private:
    // Gives 0 to n - 1, so n must be positive. The standard fixes the sequence of mt19937 but not
    // the results of its distributions, so the remainder gives the same draws with every library.
    int Pick(int n) { return static_cast<int>(Random() % static_cast<uint32_t>(n)); }
    std::string Column() { return std::vector<std::string>{"Nom", "Ville", "Age", "Solde", "Naissance"}[Pick(5)]; }
    // None of the words contains an apostrophe, which would end the quoted literal early. Accents
    // and a space are included.
    std::string Word() { return std::vector<std::string>{"Dupré", "a", "Ève", "Zoé", "x y"}[Pick(5)]; }
    std::string Comparison() { return std::vector<std::string>{"=", "<>", "<", ">", "<=", ">="}[Pick(6)]; }
    // Works like Condition: at depth 0 only the four plain forms remain, and each nested form
    // passes on depth - 1.
    std::string Value(int depth) {
        switch (Pick(depth > 0 ? 8 : 4)) {
            case 0: return Column();
            case 1: return std::to_string(Pick(1000) - 500);
            case 2: return "'" + Word() + "'";
            case 3: return std::to_string(Pick(100)) + "." + std::to_string(Pick(100));
            case 4: return "UPPER(" + Value(depth - 1) + ")";
            case 5: return "(" + Value(depth - 1) + (Pick(2) ? " + " : " * ") + Value(depth - 1) + ")";
            // The parentheses keep a negative number from putting two minus signs in a row: -(-5),
            // not --5.
            case 6: return "-(" + Value(depth - 1) + ")";
            default: return "SUBSTRING(" + Value(depth - 1) + " FROM 2 FOR 3)";
        }
    }

    std::mt19937 Random;
};

TEST(ExpressionWireRoundTrip, RandomParsedTreesComeBackWithTheSameTextAndShape) {
    TRandomFilter filters(20240229);
    for (int n = 0; n < 300; ++n) {
        const std::string text = filters.Condition(4);
        // The trace carries the filter itself, so a failing case can be repeated from its text
        // without drawing the ones before it.
        SCOPED_TRACE(text);
        TExpTree tree;
        ASSERT_NO_THROW(tree = Parse(text));
        const std::vector<uint8_t> block = Serialize(tree.get());
        int32_t read = 0;
        TExpTree back = Deserialize(block, &read);
        ASSERT_EQ(read, static_cast<int32_t>(block.size()));
        EXPECT_EQ(vdblb::ExpressionToText(back.get()), vdblb::ExpressionToText(tree.get()));
        EXPECT_EQ(Shape(back.get()), Shape(tree.get()));
        EXPECT_TRUE(vdblb::SameExpressionTree(back.get(), tree.get()));
        // Written again, the rebuilt tree gives the same bytes.
        EXPECT_EQ(Serialize(back.get()), block);
    }
}

TEST(ExpressionWireKinds, OldPeersNumberKindsTheirWayAndBack) {
    TExpTree tree = Parse("NOT (Nom IN ('a', 'b')) AND UPPER(Ville) = 'X' OR Age BETWEEN 1 AND 2");
    // Stops the test if the root's right side is not the BETWEEN predicate, since the next lines
    // reach into its slots.
    ASSERT_EQ(tree->Right->Kind, ekPredicate);
    // BETWEEN fills slots 0 to 2, so this adds a fourth and lets the conversion meet a reserved
    // node as well.
    tree->Right->SetArgument(3, std::make_unique<TExpToken>());
    tree->Right->Arguments[3]->Kind = ekReserved;

    // The conversion changes Kind in place, so the kinds are noted first. The node pointers stay
    // usable because the tree keeps its nodes throughout.
    std::vector<std::pair<TExpToken*, uint8_t>> before;
    // A std::function, captured by reference, lets the lambda call itself by name.
    std::function<void(TExpToken*)> collect = [&](TExpToken* node) {
        if (node == nullptr) return;
        before.emplace_back(node, node->Kind);
        collect(node->Left.get());
        collect(node->Right.get());
        for (auto& argument : node->Arguments) collect(argument.get());
    };
    collect(tree.get());

    const std::pair<uint8_t, uint8_t> expected[] = {{ekUnaryOperator, 1}, {ekBinaryOperator, 2}, {ekTextCompare, 3},
                                                    {ekPredicate, 12},    {ekColumn, 4},         {ekConstant, 5},
                                                    {ekReserved, 6},      {ekFunction, 10}};
    vdblb::ConvertTokenKindsToOld(tree.get());
    // A kind missing from the table is skipped here without a failure. The loop after the
    // conversion back covers every node.
    for (const auto& [node, kind] : before)
        for (const auto& [current, old] : expected)
            if (kind == current) {
                EXPECT_EQ(node->Kind, old) << node->Text;
            }
    vdblb::ConvertTokenKindsFromOld(tree.get());
    for (const auto& [node, kind] : before) EXPECT_EQ(node->Kind, kind) << node->Text;
    vdblb::ConvertTokenKindsToOld(nullptr);
    vdblb::ConvertTokenKindsFromOld(nullptr);
}

// A single record may count empty slots, but in a tree each counted slot must be followed by its
// argument's record. With slot 1 empty, two records would follow a count of three, so the writer
// refuses.
TEST(ExpressionWireWriter, AnEmptyArgumentSlotHasNoFormOnTheWire) {
    TExpTree tree = Parse("x BETWEEN 1 AND 2");
    tree->Arguments[1].reset();
    std::vector<uint8_t> block;
    const auto failure = testing::Failure([&] { vdblb::SerializeExpressionTree(GetDataEngine(), tree.get(), block); });
    EXPECT_EQ(failure.Code, VDB_INVALIDFILTER);
}

// A record's 4-byte item, changed in place in the block.
void PutItem(std::vector<uint8_t>& block, std::size_t record, std::size_t item, int32_t value) {
    // Steps over the items before the wanted one, each 4 bytes of length plus its content. The
    // write then skips the item's own length and leaves it as it was, so the record still splits
    // into items and only the value is wrong.
    std::size_t at = record;
    for (std::size_t n = 0; n < item; ++n) {
        uint32_t length = 0;
        std::memcpy(&length, block.data() + at, 4);
        at += 4 + length;
    }
    std::memcpy(block.data() + at + 4, &value, 4);
}

TEST(ExpressionWireReader, BlocksThatDoNotHoldTheirTreeAreRefused) {
    TExpTree source = Parse("a = 1 AND b BETWEEN 2 AND 3");
    const std::vector<uint8_t> good = Serialize(source.get());
    const int32_t rootSize = RawRecordAt(good, 0).Size;
    // The BETWEEN predicate is the root's right operand and so the last sub-tree in the block. Its
    // third argument ends the block, which leaves nothing for a fourth slot to read.
    const std::size_t between = static_cast<std::size_t>(RawRecordAt(good, 0).Int(ItemRight));

    struct Case {
        const char* Name;
        // The cases capture the root's size and the position of the predicate, so a plain function
        // pointer would not do here.
        std::function<void(std::vector<uint8_t>&)> Damage;
    };
    const Case cases[] = {
        {"cut inside the last record", [](auto& b) { b.resize(b.size() - 3); }},
        {"cut before a sub-tree", [&](auto& b) { b.resize(static_cast<std::size_t>(rootSize)); }},
        {"left offset elsewhere", [&](auto& b) { PutItem(b, 0, ItemLeft, rootSize + 8); }},
        {"right offset onto the left sub-tree", [&](auto& b) { PutItem(b, 0, ItemRight, rootSize); }},
        {"offset past the block", [&](auto& b) { PutItem(b, 0, ItemRight, static_cast<int32_t>(b.size()) + 100); }},
        {"negative offset", [&](auto& b) { PutItem(b, 0, ItemLeft, -5); }},
        {"argument count past the block", [&](auto& b) { PutItem(b, between, ItemSlots, 1000000); }},
        {"negative argument count", [&](auto& b) { PutItem(b, between, ItemSlots, -1); }},
        {"slots without an offset", [&](auto& b) { PutItem(b, between, ItemArguments, 0); }},
        {"an offset without slots", [&](auto& b) { PutItem(b, 0, ItemArguments, rootSize); }},
        {"one slot more than written", [&](auto& b) { PutItem(b, between, ItemSlots, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> block = good;
        c.Damage(block);
        // Starts with a tree in place, so the null check below shows that a refused block also
        // clears the old tree.
        TExpTree tree = Parse("z");
        const auto failure = testing::Failure([&] { vdblb::DeserializeExpressionTree(GetDataEngine(), block, tree); });
        EXPECT_EQ(failure.Code, VDB_INVALIDFILTER);
        EXPECT_EQ(tree, nullptr);
    }
}

TEST(ExpressionWireReader, ATreeDeeperThanTheEvaluatorWalksIsRefusedWithoutExhaustingTheStack) {
    // Builds exactly depth nodes: the column "a" and depth - 1 NOT operators above it. The old
    // root moves under the new node before the new node becomes the root, otherwise the chain
    // would be lost.
    auto chain = [](int depth) {
        TExpTree root = Parse("a");
        for (int level = 1; level < depth; ++level) {
            auto node = std::make_unique<TExpToken>();
            node->Kind = ekUnaryOperator;
            node->Code = opNot;
            node->Text = "NOT";
            node->Left = std::move(root);
            root = std::move(node);
        }
        return root;
    };
    // The limit itself is still accepted and one level more is refused, which pins the exact
    // border.
    TExpTree deepest = chain(MaxExpressionDepth);
    const std::vector<uint8_t> allowed = Serialize(deepest.get());
    EXPECT_NE(Deserialize(allowed), nullptr);

    TExpTree tooDeep = chain(MaxExpressionDepth + 1);
    // The writer does not apply the depth limit, so it can produce the block that the reader has
    // to refuse.
    const std::vector<uint8_t> block = Serialize(tooDeep.get());
    TExpTree tree;
    const auto failure = testing::Failure([&] { vdblb::DeserializeExpressionTree(GetDataEngine(), block, tree); });
    EXPECT_EQ(failure.Code, VDB_INVALIDFILTER);
}

TEST(FuzzReplay, ExpressionWire) {
    // A missing folder makes directory_iterator throw, and the count at the end catches an empty
    // one, so the test cannot pass without replaying an input.
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "fuzz" / "expression_wire";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        // The harness checks with std::abort, so a broken rule ends the whole test program instead
        // of marking one failure.
        testing::RunExpressionWireInput(bytes.data(), bytes.size());
        ++count;
    }
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace vesora
