// Tree walkers: what a tree holds, its first column and last token, AND
// chains, deep copies, tree equality, and freeing without recursion.
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/expression/expression_tree.h"
#include "parse_helpers.h"

namespace vesora {
namespace {

using testing::Parse;
using testing::SelectItemFlags;
using testing::Shape;

// Exercises the functions that read, join, copy, compare and free expression trees, mostly on
// trees parsed from short texts. Tables state what each walker finds, and some nodes are altered
// by hand to reach states the parser would not give. The copy and chain tests follow ownership: a
// condition is moved into the tree it joins, and a copy shares no nodes with its original. The
// last test builds its own very deep chain and gives it to a thread to delete.
TEST(TreeWalkers, WhatATreeHolds) {
    struct Case {
        const char* Text;
        bool Column, ColumnOutsideAggregate, Constant, Not, TextSearch, Aggregate;
    };
    // An aggregate hides the columns inside it from the second flag: SUM(Price) * 2 has none
    // outside, SUM(Price) + Qty has Qty. ContainsNot looks through OR but not below a minus, so
    // -(NOT a) is false. The NULL made for IS counts as a constant, whereas CURRENT_DATE is
    // neither constant nor column.
    const Case cases[] = {
        {"a = 1", true, true, true, false, false, false},
        {"1 + 2", false, false, true, false, false, false},
        {"CURRENT_DATE", false, false, false, false, false, false},
        {"NOT (a = 1)", true, true, true, true, false, false},
        {"-(a)", true, true, false, false, false, false},
        {"a = 1 OR NOT b", true, true, true, true, false, false},
        {"-(NOT a)", true, true, false, false, false, false},
        {"SUM(Price) * 2", true, false, true, false, false, true},
        {"SUM(Price) + Qty", true, true, false, false, false, true},
        {"COUNT(x) + 1", true, false, true, false, false, true},
        {"UPPER(MAX(x))", true, false, false, false, false, true},
        {"TEXTSEARCH('a' IN Notes)", true, true, true, false, true, false},
        {"x IS NULL", true, true, true, false, false, false},
        {"x BETWEEN 1 AND y", true, true, true, false, false, false},
        {"IF(x > 0, TEXTSEARCH('a', Notes), FALSE)", true, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        const TExpTree tree = Parse(c.Text, SelectItemFlags);
        EXPECT_EQ(vdblb::ContainsColumnReference(tree.get()), c.Column) << c.Text;
        EXPECT_EQ(vdblb::ContainsColumnOutsideAggregate(tree.get()), c.ColumnOutsideAggregate) << c.Text;
        EXPECT_EQ(vdblb::ContainsConstant(tree.get()), c.Constant) << c.Text;
        EXPECT_EQ(vdblb::ContainsNot(tree.get()), c.Not) << c.Text;
        EXPECT_EQ(vdblb::ContainsTextSearch(tree.get()), c.TextSearch) << c.Text;
        EXPECT_EQ(vdblb::ContainsAggregate(tree.get()), c.Aggregate) << c.Text;
    }
    // An empty tree holds nothing, so callers may pass null.
    EXPECT_FALSE(vdblb::ContainsColumnReference(nullptr));
    EXPECT_FALSE(vdblb::ContainsAggregate(nullptr));
}

TEST(TreeWalkers, PreparedComparisonsAreNotSearchedForAggregates) {
    TExpTree tree = Parse("SUM(x) = 1", SelectItemFlags);
    EXPECT_TRUE(vdblb::ContainsAggregate(tree.get()));
    // The kind is changed by hand and SUM(x) is still below the node, so the answer turns on the
    // root's kind alone.
    tree->Kind = ekTextCompare;
    EXPECT_FALSE(vdblb::ContainsAggregate(tree.get()));
    EXPECT_TRUE(vdblb::ContainsColumnReference(tree.get())) << "other walkers still look inside";
}

TEST(TreeWalkers, FirstColumnAndLastToken) {
    struct Case {
        const char* Text;
        const char* FirstColumn;  // nullptr: none
        const char* LastToken;
    };
    const Case cases[] = {
        {"1 + UPPER(b) = a", "b", "a"},
        {"NOT (1 = c)", "c", "c"},
        {"1 = 2", nullptr, "2"},
        {"a = b", "a", "b"},
        {"-(a + b)", "a", "b"},
        {"a\n= b * 2", "a", "2"},
        {"x IS NULL", "x", ""},  // the NULL made for IS stands at IS, without text
        {"g = LEFT(y, 2)", "g", "LEFT"},
        {"x IN (1, 2)", "x", "IN"},
    };
    for (const Case& c : cases) {
        const TExpTree tree = Parse(c.Text);
        const TExpToken* first = vdblb::FindFirstColumn(tree.get());
        if (c.FirstColumn == nullptr)
            EXPECT_EQ(first, nullptr) << c.Text;
        else
            EXPECT_EQ(first != nullptr ? first->Name : "", c.FirstColumn) << c.Text;
        EXPECT_EQ(vdblb::LastTokenInText(tree.get())->Text, c.LastToken) << c.Text;
    }
    // On a tie of positions the right operand answers.
    TExpTree tie = Parse("a = b");
    // The right operand is moved onto the left one's position, a tie the parser would not produce.
    tie->Right->Line = tie->Left->Line;
    tie->Right->Column = tie->Left->Column;
    EXPECT_EQ(vdblb::LastTokenInText(tie.get()), tie->Right.get());
    EXPECT_EQ(vdblb::LastTokenInText(nullptr), nullptr);
}

TEST(TreeWalkers, AggregateCodesIgnoreCase) {
    struct Case {
        const char* Name;
        uint8_t Code;
    };
    // The whole name has to match: SUMS gives 0, the answer for a name that is no aggregate.
    for (const Case c : {Case{"sum", 21}, Case{"RunSum", 22}, Case{"COUNT", 23}, Case{"min", 24}, Case{"Max", 25},
                         Case{"avg", 26}, Case{"STDDEV", 27}, Case{"SUBSTRING", 0}, Case{"", 0}, Case{"SUMS", 0}})
        EXPECT_EQ(vdblb::AggregateCode(c.Name), c.Code) << c.Name;
}

TEST(TreeCombining, ConditionsAppendAsALeftDeepAndChain) {
    TExpTree tree;
    TExpTree first = Parse("c1");
    // The raw pointer is taken before the move empties first; it shows that an empty tree adopts
    // the condition itself, without an AND around it.
    const TExpToken* const firstNode = first.get();
    vdblb::AppendAndCondition(tree, std::move(first));
    EXPECT_EQ(tree.get(), firstNode);
    vdblb::AppendAndCondition(tree, Parse("c2"));
    vdblb::AppendAndCondition(tree, Parse("c3"));
    // Each append puts a new AND on top with the old tree at its left: c1, then AND(c1,c2), then
    // AND(AND(c1,c2),c3).
    EXPECT_EQ(Shape(tree.get()), "AND(AND(c1,c2),c3)");
    // The new node must carry its operator code and result type itself, as no verifier runs here.
    EXPECT_EQ(tree->Code, opAnd);
    EXPECT_EQ(tree->DataType, TYPE_BOOLEAN);
}

TEST(TreeCopying, ACopyIsTheSameTreeAndOutlivesNothing) {
    const TExpTree original =
        Parse("CASE a WHEN 1 THEN UPPER(x) ELSE 'z' END = 'Y' AND n IN (1, 2) OR y BETWEEN 1 AND 2");
    TExpTree copy = vdblb::CopyExpressionTree(original.get());
    EXPECT_TRUE(vdblb::SameExpressionTree(original.get(), copy.get()));
    EXPECT_EQ(Shape(copy.get()), Shape(original.get()));
    // Equal content at different addresses: the nodes below the root are copied too, not shared.
    EXPECT_NE(copy->Left, original->Left);
    copy.reset();
    EXPECT_EQ(Shape(original.get()),
              "OR(AND(=(CASE(WHEN(=(a,1)),THEN(UPPER(x),'z')),'Y'),IN(n,1,2)),BETWEEN(y,1,2))")
        << "freeing the copy leaves the original whole";

    TExpToken holder;
    holder.Kind = ekFunction;
    // Filling slot 2 of an empty list leaves slots 0 and 1 null, and the copy must keep these gaps
    // so that arguments stay in their places.
    holder.SetArgument(2, Parse("x"));
    const TExpTree withGap = vdblb::CopyExpressionTree(&holder);
    ASSERT_EQ(withGap->Arguments.size(), 3u);
    EXPECT_EQ(withGap->GetArgument(0), nullptr);
    EXPECT_NE(withGap->GetArgument(2), holder.GetArgument(2));
    EXPECT_TRUE(vdblb::SameExpressionTree(&holder, withGap.get()));
    EXPECT_EQ(vdblb::CopyExpressionTree(nullptr), nullptr);
}

TEST(TreeComparing, SameTreesByShapeAndNodes) {
    struct Case {
        const char* A;
        const char* B;
        bool Same;
    };
    // Letter case and blanks do not count, but operand order, operators, argument counts and
    // constants do. 1 and 1.0 differ although their values are equal.
    const Case cases[] = {
        {"a = 1", "a = 1", true},
        {"a = 1", "A  =  1", true},
        {"a = 1", "a = 2", false},
        {"a + b", "b + a", false},
        {"a + b", "a - b", false},
        {"COALESCE(a)", "COALESCE(a, b)", false},
        {"x IN (1, 2)", "x IN (1, 2, 3)", false},
        {"'abc'", "'abd'", false},
        {"NOT a", "NOT b", false},
        {"1", "1.0", false},
    };
    for (const Case& c : cases) {
        const TExpTree a = Parse(c.A);
        const TExpTree b = Parse(c.B);
        EXPECT_EQ(vdblb::SameExpressionTree(a.get(), b.get()), c.Same) << c.A << " / " << c.B;
    }
    const TExpTree x = Parse("x");
    // Two empty trees are the same; one empty side differs, whichever side it is.
    EXPECT_TRUE(vdblb::SameExpressionTree(nullptr, nullptr));
    EXPECT_FALSE(vdblb::SameExpressionTree(nullptr, x.get()));
    EXPECT_FALSE(vdblb::SameExpressionTree(x.get(), nullptr));
}

// Frees a chain far deeper than any parsed tree on a thread with a small
// stack: a recursive free would overflow it.
TEST(TreeFreeing, AnyDepthGoesWithoutRecursion) {
    constexpr int Depth = 50000;
    TExpTree chain;
    for (int i = 0; i < Depth; ++i) {
        auto node = std::make_unique<TExpToken>();
        node->SetValueCapacity(0);
        // Operands and argument slots alike.
        if (i % 2 == 0) {
            node->Kind = ekUnaryOperator;
            // The chain moves below the new node before that node becomes the chain, so each pass
            // adds one level on top and ownership stays in one place.
            node->Left = std::move(chain);
        } else {
            node->Kind = ekFunction;
            // Slot 0 stays empty, so freeing also has to pass over null slots.
            node->SetArgument(1, std::move(chain));
        }
        chain = std::move(node);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KB for 50000 levels is about 5 bytes a level, far less than one call frame needs.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // The thread becomes the owner through release and deletes the tree; if chain kept it, the
    // nodes would be freed twice.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* tree) -> void* {
                      delete static_cast<TExpToken*>(tree);
                      return nullptr;
                  },
                  chain.release()),
              0);
    // The start value is not null, so a null afterwards shows that the thread ran to its return.
    void* result = reinterpret_cast<void*>(1);
    pthread_join(thread, &result);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(result, nullptr);
}

}  // namespace
}  // namespace vesora
