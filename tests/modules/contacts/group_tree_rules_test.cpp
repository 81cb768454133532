// The group tree's shape, the drops it accepts and its questions.
#include "modules/contacts/group_tree_rules.h"

#include <gtest/gtest.h>

namespace vesora::contacts {
namespace {

// The forest as "name(child,child)" lists, roots joined by " ".
std::string Shape(const std::vector<TGroupNode>& nodes) {
    std::string text;
    for (const TGroupNode& node : nodes) {
        // The separator goes in front of a node that follows another, so a list has no trailing
        // blank and an empty forest gives an empty string.
        if (!text.empty()) text += " ";
        text += node.Name;
        // The recursion gives one pair of brackets per level: a childless node prints just its
        // name, and the order shown is the order of the vectors.
        if (!node.Children.empty()) text += "(" + Shape(node.Children) + ")";
    }
    return text;
}

TEST(GroupTreeRules, TheForestOfTheRows) {
    struct TCase {
        const char* What;
        std::vector<TGroupRow> Rows;
        const char* Shape;
    };
    const TCase cases[] = {
        {"siblings sorted without case, children under their parent",
         {{1, {}, "travail"}, {2, {}, "Amis"}, {3, 1, "Zeta"}, {4, 1, "bureau"}, {5, 4, "Étage"}},
         "Amis travail(bureau(Étage) Zeta)"},
        {"a parent that was deleted leaves its children at the root",
         {{1, {}, "Amis"}, {2, 9, "Orphelin"}, {3, 2, "Petit"}},
         "Amis Orphelin(Petit)"},
        {"a loop of parents shows every member at the root",
         {{1, 2, "Un"}, {2, 1, "Deux"}, {3, 1, "Sous un"}, {4, 4, "Soi"}},
         "Deux Soi Un(Sous un)"},
        {"two groups of one name both show", {{1, {}, "Amis"}, {2, {}, "Amis"}, {3, 2, "Sous"}}, "Amis Amis(Sous)"},
    };
    // In the loop case rows 1 and 2 name each other and row 4 names itself, so these three become
    // roots; row 3 is outside the loop and stays under 1.
    for (const TCase& c : cases) EXPECT_EQ(Shape(BuildGroupForest(c.Rows)), c.Shape) << c.What;
}

TEST(GroupTreeRules, ADropNeedsATargetOutsideTheDraggedBranch) {
    // A holds B and B holds C, so 2 and 3 are descendants of 1. D is a root, and row 5 names
    // parent 9, which has no row.
    const std::vector<TGroupRow> rows = {{1, {}, "A"}, {2, 1, "B"}, {3, 2, "C"}, {4, {}, "D"}, {5, 9, "Orphelin"}};
    struct TCase {
        int Dragged;
        std::optional<int> Target;
        bool Allowed;
    };
    const TCase cases[] = {
        {2, 4, true},          {3, 1, true},   {5, 3, true},  {1, 4, true},
        {1, std::nullopt, false},  // empty space
        {1, 1, false},         {1, 2, false},  {1, 3, false},  // itself and its descendants
        {2, 3, false},         {4, 5, true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CanDropOn(rows, c.Dragged, c.Target), c.Allowed)
            << c.Dragged << " on " << (c.Target ? std::to_string(*c.Target) : "nothing");
}

TEST(GroupTreeRules, QuestionsAndCaptions) {
    // The question is two lines split by a bare carriage return; without a target the second line
    // names the root level.
    EXPECT_EQ(MoveQuestion("Bureau", std::string("Travail")), "Désirez-vous aller \"Bureau\"\rsous de \"Travail\" ?");
    EXPECT_EQ(MoveQuestion("Bureau", std::nullopt), "Désirez-vous aller \"Bureau\"\rau niveau racine ?");
    EXPECT_EQ(GroupTreeCaption("BdGrupos"), "Groupes d'adresses");
    EXPECT_EQ(GroupTreeCaption("BDFICHASGRUPOS.DAT"), "Groupes de fiches");
    EXPECT_EQ(GroupTreeCaption("BdPaises"), "Error");
    // Row 2 points to 7, which is not among the rows, so its shown parent is none.
    EXPECT_EQ(ShownParent({{1, {}, "A"}, {2, 7, "B"}}, 2), std::nullopt);
}

}  // namespace
}  // namespace vesora::contacts
