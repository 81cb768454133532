/*
 * Turns the flat rows of a group table into a sorted forest and answers questions about it, such
 * as whether a drop is allowed. Shown decides where a group stands, and both the forest and the
 * branch test go through it, so a drop is judged by the tree as displayed and not by the raw
 * parent keys. Nothing is kept between calls: the parent map is built anew from the rows passed
 * in.
 */
#include "modules/contacts/group_tree_rules.h"

#include <algorithm>
#include <map>
#include <set>

#include "foundation/text_utils.h"
#include "modules/contacts/lookup_lists.h"

namespace vesora::contacts {

namespace {

using TParents = std::map<int, std::optional<int>>;

// emplace keeps the first row of a repeated key, the same one that BuildGroupForest places.
TParents ParentsOf(const std::vector<TGroupRow>& rows) {
    TParents parents;
    for (const TGroupRow& row : rows) parents.emplace(row.Id, row.Parent);
    return parents;
}

// The parent a node shows under: none when the parent is NULL, missing, or
// the chain of parents above the node leads back to it.
std::optional<int> Shown(const TParents& parents, int id) {
    const auto own = parents.find(id);
    if (own == parents.end() || !own->second || !parents.contains(*own->second)) return {};
    // seen ends the walk when a loop higher up does not include id. If 1 has parent 2, 2 has 3 and
    // 3 has 2, group 1 meets 2 twice and stays under 2, while 2 and 3 reach themselves and become
    // roots.
    std::set<int> seen;
    for (std::optional<int> at = own->second; at && seen.insert(*at).second;) {
        if (*at == id) return {};
        const auto up = parents.find(*at);
        at = up == parents.end() ? std::nullopt : up->second;
    }
    return own->second;
}

// The sort is stable, so siblings whose names differ only in case keep the order of their rows.
void Sort(std::vector<TGroupNode>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(), [](const TGroupNode& a, const TGroupNode& b) {
        return UtilSistema::UpperCaseAccented(a.Name) < UtilSistema::UpperCaseAccented(b.Name);
    });
    for (TGroupNode& node : nodes) Sort(node.Children);
}

}  // namespace

std::optional<int> ShownParent(const std::vector<TGroupRow>& rows, int id) { return Shown(ParentsOf(rows), id); }

std::vector<TGroupNode> BuildGroupForest(const std::vector<TGroupRow>& rows) {
    const TParents parents = ParentsOf(rows);
    std::map<int, std::vector<const TGroupRow*>> children;
    std::vector<const TGroupRow*> roots;
    std::set<int> placed;
    for (const TGroupRow& row : rows) {
        if (!placed.insert(row.Id).second) continue;  // a repeated key shows once
        if (const auto parent = Shown(parents, row.Id)) children[*parent].push_back(&row);
        else roots.push_back(&row);
    }
    // The lambda recurses through self. It ends because Shown has already made every member of a
    // loop a root. Looking up a leaf adds an empty entry to children, which does not disturb the
    // lists being walked, as std::map keeps its elements in place.
    const auto build = [&children](const auto& self, const TGroupRow& row) -> TGroupNode {
        TGroupNode node{row.Id, row.Name, {}};
        for (const TGroupRow* child : children[row.Id]) node.Children.push_back(self(self, *child));
        return node;
    };
    std::vector<TGroupNode> forest;
    for (const TGroupRow* root : roots) forest.push_back(build(build, *root));
    Sort(forest);
    return forest;
}

bool IsInBranch(const std::vector<TGroupRow>& rows, int root, int id) {
    const TParents parents = ParentsOf(rows);
    std::set<int> seen;
    // The walk starts at id itself, so CanDropOn also refuses a group dropped on itself.
    for (std::optional<int> at = id; at && seen.insert(*at).second; at = Shown(parents, *at))
        if (*at == root) return true;
    return false;
}

bool CanDropOn(const std::vector<TGroupRow>& rows, int dragged, std::optional<int> target) {
    return target.has_value() && !IsInBranch(rows, dragged, *target);
}

// Only nullopt selects the root wording; an empty name still counts as a parent.
std::string MoveQuestion(std::string_view node, const std::optional<std::string>& newParent) {
    std::string text = "Désirez-vous aller \"" + std::string(node) + "\"\r";
    return newParent ? text + "sous de \"" + *newParent + "\" ?" : text + "au niveau racine ?";
}

std::string GroupTreeCaption(std::string_view tableName) {
    const TLookupList* list = FindLookupList(tableName);
    if (list == nullptr || (list->Table != "BdGrupos" && list->Table != "BdFichasGrupos")) return "Error";
    return LookupTitle(list);
}

}  // namespace vesora::contacts
