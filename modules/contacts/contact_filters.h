// The rules of the contacts window's list: the seven orders and the list
// columns that select them, the where-clause composed from the type,
// condition, category and emergency filters, the group filter laid over the
// open query, and the group tree built from the group table's rows.
//
// The where-clause is rebuilt into the query (the data module keeps it as
// the current one); the group filter is the dataset's own filter and never
// rebuilds the query. A group is always named by its IdGrupo: two groups may
// share a name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/form_controls.h"

namespace vesora::Direcciones {

inline constexpr int kOrderCount = 7;
inline constexpr int kTypeCount = 4;

// The order after code; after the last comes the first.
int NextOrder(int code);
// The list column (its design id) whose title selects the order; -1 for a
// code outside 0..6.
int OrderColumnId(int code);
// The order a click on the title of column id selects; -1 when that column
// orders nothing.
int OrderOfColumn(int columnId);
// The caption of order code in the order menu.
std::string OrderMenuCaption(int code);

// The four filters that make the where-clause of the contacts query.
struct TContactFilters {
    int TypeIndex = -1;            // item of the type combo, -1 none
    std::string Condition;         // text of the filter dialog
    std::string Categories;        // text of the category filter dialog
    bool Emergency = false;

    // The parts that apply, in this order, joined by " and "; empty when none.
    std::string BuildWhereClause() const;
};

// The dataset filter of the selected group: the group and all its
// descendants with hierarchical (subtree gives that condition: the data
// module's BuildGroupSubtreeFilter over the shown tree), the group alone
// otherwise; empty for no group (a negative id).
using TSubtreeFilter = std::function<std::string(int groupId)>;
std::string GroupFilterText(int groupId, bool hierarchical, const TSubtreeFilter& subtree);

// A row of the group table as the tree shows it.
struct TGroupRow {
    int IdGrupo = 0;
    std::string Grupo;
    std::optional<int> Parent;
    int IndIcono = 0;
};

// A node of the shown tree: the row and the parent it hangs under (none at
// the root), with its children's indexes in name order.
struct TGroupTreeNode {
    TGroupRow Row;
    std::optional<int> ShownParent;  // index into the node list
    std::vector<int> Children;
    int Image = 0;
};

// The shown tree: every row appears once. A row whose parent is missing, or
// that lies on a parent cycle, hangs at the root. Roots and children sort by
// name without regard to case. Negative icon indexes follow the parent-icon
// option as the group list shows them.
class TGroupTree : public TGroupTreeView {
public:
    TGroupTree(std::vector<TGroupRow> rows, bool parentIcon);

    const std::vector<TGroupTreeNode>& All() const { return nodes_; }
    const std::vector<int>& Roots() const { return roots_; }
    // The index of the node of a group; -1 when none.
    int IndexOf(int idGrupo) const;
    std::vector<TGroupNode> Nodes() const override;

private:
    std::vector<TGroupTreeNode> nodes_;
    std::vector<int> roots_;
};

}  // namespace vesora::Direcciones
