// Orders, where-clause, group filter and the shown group tree.
#include "modules/contacts/contact_filters.h"

#include <QString>
#include <algorithm>
#include <map>

namespace vesora::Direcciones {

namespace {

struct TOrder {
    int ColumnId;
    const char* Caption;
};
// The position in this table is the order code, and the column ids have gaps, so code and id must
// not be mixed up: code 4 belongs to column 7. A new order also needs a higher kOrderCount.
constexpr TOrder kOrders[kOrderCount] = {
    {0, "Ordenar por grupo"},           {2, "Ordenar por nombre completo"},  {4, "Ordenar por empresa"},
    {6, "Ordenar por nombre propio"},   {7, "Ordenar por primer apellido"}, {8, "Ordenar por segundo apellido"},
    {10, "Ordenar por código"},
};

// QString folds case beyond ASCII, so "École" and "école" compare as equal.
bool NameLess(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
}

}  // namespace

// The last code, 6, wraps to 0, and a code out of range such as -1 also starts again at 0.
int NextOrder(int code) { return code >= 0 && code < kOrderCount - 1 ? code + 1 : 0; }

int OrderColumnId(int code) { return code >= 0 && code < kOrderCount ? kOrders[code].ColumnId : -1; }

int OrderOfColumn(int columnId) {
    for (int code = 0; code < kOrderCount; ++code)
        if (kOrders[code].ColumnId == columnId) return code;
    return -1;
}

std::string OrderMenuCaption(int code) { return code >= 0 && code < kOrderCount ? kOrders[code].Caption : ""; }

// Type 0 with the emergency switch gives "(pTipoContacto = 0) and (fEmergencia = True)". Condition
// and Categories go in as they stand, with no parentheses added.
std::string TContactFilters::BuildWhereClause() const {
    std::vector<std::string> parts;
    if (TypeIndex >= 0 && TypeIndex < kTypeCount) parts.push_back("(pTipoContacto = " + std::to_string(TypeIndex) + ")");
    if (!Condition.empty()) parts.push_back(Condition);
    if (!Categories.empty()) parts.push_back(Categories);
    if (Emergency) parts.push_back("(fEmergencia = True)");
    std::string clause;
    for (const std::string& part : parts) clause += (clause.empty() ? "" : " and ") + part;
    return clause;
}

// Group 0 is a real value here and gives "(pGrupo = 0)"; subtree is called only for a hierarchical
// filter on a group that is not negative.
std::string GroupFilterText(int groupId, bool hierarchical, const TSubtreeFilter& subtree) {
    if (groupId < 0) return "";
    if (hierarchical) return subtree(groupId);
    return "(pGrupo = " + std::to_string(groupId) + ")";
}

// Builds in steps that rely on each other: unique rows, shown parents, children and roots,
// sorting, images. Links are indexes into nodes_, so nodes_ itself must not be reordered once they
// are set. Of rows with the same key the first one wins.
TGroupTree::TGroupTree(std::vector<TGroupRow> rows, bool parentIcon) {
    std::map<int, int> indexOf;
    for (TGroupRow& row : rows) {
        if (indexOf.count(row.IdGrupo) > 0) continue;  // a key shows once
        indexOf[row.IdGrupo] = static_cast<int>(nodes_.size());
        nodes_.push_back({.Row = std::move(row)});
    }
    // A missing parent puts the node at the root, and so does a parent
    // cycle through the node; a node under a cycle hangs under its member.
    const auto parentOf = [&](int at) -> int {
        const auto& up = nodes_[at].Row.Parent;
        return up && indexOf.count(*up) > 0 ? indexOf[*up] : -1;
    };
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const int parent = parentOf(static_cast<int>(i));
        if (parent < 0) continue;
        bool onCycle = false;
        std::vector<bool> seen(nodes_.size(), false);
        // Climbs the stored parents, not the shown ones, so the result does not depend on row
        // order. With A under B, B under A and C under A, the climbs from A and B come back to
        // their start and both become roots; the climb from C stops at a node already seen, and C
        // stays under A.
        for (int at = parent; at >= 0 && !seen[at]; at = parentOf(at)) {
            if (at == static_cast<int>(i)) {
                onCycle = true;
                break;
            }
            seen[at] = true;
        }
        if (!onCycle) nodes_[i].ShownParent = parent;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i].ShownParent)
            nodes_[*nodes_[i].ShownParent].Children.push_back(static_cast<int>(i));
        else
            roots_.push_back(static_cast<int>(i));
    }
    const auto byName = [this](int a, int b) { return NameLess(nodes_[a].Row.Grupo, nodes_[b].Row.Grupo); };
    // The sort is stable, so groups with equal names keep the order of their rows.
    std::stable_sort(roots_.begin(), roots_.end(), byName);
    for (TGroupTreeNode& node : nodes_) std::stable_sort(node.Children.begin(), node.Children.end(), byName);

    // Images from the top down, so a child can take its parent's.
    std::vector<int> order = roots_;
    // The list grows while it is walked, level by level, which puts each parent before its
    // children.
    for (std::size_t k = 0; k < order.size(); ++k)
        for (int child : nodes_[order[k]].Children) order.push_back(child);
    for (int index : order) {
        TGroupTreeNode& node = nodes_[index];
        // Icon 5 shows image 5. Icon -3 shows the parent's image when the option is on, and image
        // 3 when it is off or the node is a root.
        const int icon = node.Row.IndIcono;
        if (icon >= 0)
            node.Image = icon;
        else if (parentIcon && node.ShownParent)
            node.Image = nodes_[*node.ShownParent].Image;
        else
            node.Image = -icon;
    }
}

int TGroupTree::IndexOf(int idGrupo) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].Row.IdGrupo == idGrupo) return static_cast<int>(i);
    return -1;
}

std::vector<TGroupNode> TGroupTree::Nodes() const {
    std::vector<TGroupNode> nodes;
    nodes.reserve(nodes_.size());
    for (const TGroupTreeNode& node : nodes_) {
        TGroupNode shown{.Key = node.Row.IdGrupo};
        // Outside the tree a parent is named by its group key, so the index is translated; a
        // root's Parent is left unset.
        if (node.ShownParent) shown.Parent = nodes_[*node.ShownParent].Row.IdGrupo;
        nodes.push_back(shown);
    }
    return nodes;
}

}  // namespace vesora::Direcciones
