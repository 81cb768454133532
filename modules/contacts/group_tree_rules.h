// The rules of the group tree editor, free of widgets: the tree that a group
// table's rows make, which drops it accepts, and the questions it asks.
//
// Rows whose parent is NULL, gone, or who stand in a loop of parents show at
// the root, so that no group ever vanishes from the tree. A group can never
// be dropped onto itself or one of its own sub-groups.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesora::contacts {

struct TGroupRow {
    int Id = 0;
    std::optional<int> Parent;
    std::string Name;
};

struct TGroupNode {
    int Id = 0;
    std::string Name;
    std::vector<TGroupNode> Children;
};

// The forest of the rows, siblings sorted by their names without case.
std::vector<TGroupNode> BuildGroupForest(const std::vector<TGroupRow>& rows);

// True when id is root itself or lies under root, as the tree shows them.
bool IsInBranch(const std::vector<TGroupRow>& rows, int root, int id);

// Whether a dragged group may land on the target: a target is needed, and it
// may be neither the dragged group nor one of its descendants.
bool CanDropOn(const std::vector<TGroupRow>& rows, int dragged, std::optional<int> target);

// The parent as the tree shows it: nothing for a root node (also an orphan).
std::optional<int> ShownParent(const std::vector<TGroupRow>& rows, int id);

// "Désirez-vous aller "x"\rsous de "y" ?" or, without a new parent,
// "Désirez-vous aller "x"\rau niveau racine ?".
std::string MoveQuestion(std::string_view node, const std::optional<std::string>& newParent);

// The window caption of a group table: "Groupes d'adresses" for contacts,
// "Groupes de fiches" for cards, "Error" for another table.
std::string GroupTreeCaption(std::string_view tableName);

}  // namespace vesora::contacts
