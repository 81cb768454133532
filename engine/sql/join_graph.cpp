// The join graph of a statement over several tables. The source tables in
// list order are the nesting order of the navigation: the first is the
// driver, read in full; every other table is the target of one join (an
// edge) owned by a table before it, and is positioned for each row of its
// owner. Edges are cartesian (every row), inner, left outer, or right outer
// until preparation turns those around into left outer ones.
//
// Preparation builds the graph: consecutive FROM tables are linked by
// cartesian edges, JOIN clauses upgrade them, WHERE comparisons between two
// tables become inner edges where the graph allows, and what cannot be a
// join goes to the scan condition, tested on every combined row. Execution
// may then reorder the joins so that the smallest table drives.
//
// Levels: after renumbering, a table's level is its position (1-based);
// between the steps that move tables, levels are join depths.
#include <algorithm>

#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/filter_preparation.h"
#include "engine/expression/sql_words.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/sql/table_sets.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Raised where the graph breaks its own rules: a table missing from the list, an edge that is not
// found at its owner, or a chain of edges that does not end.
constexpr const char* JoinOptimizationError = "Internal error: join optimization error";

bool IsAndOr(const TExpToken& node, uint8_t code) { return node.Kind == ekBinaryOperator && node.Code == code; }

// The token of the tree that stands first in the text.
const TExpToken& FirstTokenInText(const TExpToken& root) {
    const TExpToken* first = &root;
    std::vector<const TExpToken*> pending{&root};
    while (!pending.empty()) {
        const TExpToken* node = pending.back();
        pending.pop_back();
        if (node->Line > 0 && (first->Line == 0 || node->Line < first->Line ||
                               (node->Line == first->Line && node->Column < first->Column)))
            first = node;
        for (const TExpToken* child : {node->Left.get(), node->Right.get()})
            if (child != nullptr) pending.push_back(child);
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
    return *first;
}

}  // namespace

void TDataQuery::RaiseAt(int32_t line, int32_t column, const std::string& message) const {
    Owner.GetVerifier().RaiseAt(line, column, message);
}

// Points the error at the start of the expression in the statement rather than at its root
// operator.
void TDataQuery::RaiseAt(const TExpToken& token, const std::string& message) const {
    const TExpToken& first = FirstTokenInText(token);
    RaiseAt(first.Line, first.Column, message);
}

// --- Graph queries -------------------------------------------------------------------------------------

std::size_t TDataQuery::PositionOf(const TSourceTable& table) const {
    // Raises for an unknown table instead of returning an index, so callers use the result
    // untested. The index holds until the list is next changed.
    for (std::size_t i = 0; i < SourceTables.size(); ++i)
        if (SourceTables[i].get() == &table) return i;
    RaiseExecutionError(JoinOptimizationError);
}

TSourceTable* TDataQuery::ParentOfKind(uint8_t kind, const TSourceTable& table) const {
    // Goes through the owners in list order and takes the first match. Null means the table is not
    // the target of such an edge, which ends the climbs built on this method.
    for (const auto& owner : SourceTables)
        for (const auto& join : owner->Joins)
            if (join->JoinType == kind && join->TargetTable == &table) return owner.get();
    return nullptr;
}

// Climbs through inner edges, because the rows of an inner join share the fate of their owner's.
// With a left joined to b and b inner joined to c, both b and c are below the left outer edge. A
// cartesian edge ends the climb, and the guard ends it on a cycle.
bool TDataQuery::IsBelowEdgeOfKind(uint8_t kind, const TSourceTable& table) const {
    const TSourceTable* current = &table;
    for (std::size_t guard = 0; current != nullptr && guard <= SourceTables.size(); ++guard) {
        if (ParentOfKind(kind, *current) != nullptr) return true;
        current = ParentOfKind(jkInner, *current);
    }
    return false;
}

// Climbs over inner and outer edges but not cartesian ones, so tables linked just by a cartesian
// edge have separate roots. A table without an owner is its own root.
TSourceTable* TDataQuery::RootOf(const TSourceTable& table) const {
    auto* current = const_cast<TSourceTable*>(&table);
    for (std::size_t guard = 0; guard <= SourceTables.size(); ++guard) {
        TSourceTable* parent = ParentOfKind(jkInner, *current);
        if (parent == nullptr) parent = ParentOfKind(jkLeftOuter, *current);
        if (parent == nullptr) parent = ParentOfKind(jkRightOuter, *current);
        if (parent == nullptr) return current;
        current = parent;
    }
    return current;
}

// Follows edges from owner to target, not back. Tables already seen are skipped, so one reached by
// two ways is expanded once and a cycle comes to an end. The start counts as reached only if an
// edge leads back to it.
bool TDataQuery::IsReachable(const TSourceTable& from, const TSourceTable& to) const {
    std::vector<const TSourceTable*> pending{&from};
    std::vector<const TSourceTable*> seen;
    while (!pending.empty()) {
        const TSourceTable* table = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), table) != seen.end()) continue;
        seen.push_back(table);
        for (const auto& join : table->Joins) {
            if (join->JoinType == jkCartesian) continue;
            if (join->TargetTable == &to) return true;
            pending.push_back(join->TargetTable);
        }
    }
    return false;
}

// Overwrites join depths with list positions, so the list must already be in nesting order.
void TDataQuery::RenumberLevels() {
    for (std::size_t i = 0; i < SourceTables.size(); ++i)
        SourceTables[i]->Level = static_cast<int32_t>(i) + 1;
}

void TDataQuery::SortSourceTables() {
    // Depths can repeat, and the stable sort keeps tables of equal depth in their former order:
    // levels 1, 3, 2, 3 bring the third table to second place and leave the two of level 3 as they
    // stood to each other.
    std::stable_sort(SourceTables.begin(), SourceTables.end(),
                     [](const auto& a, const auto& b) { return a->Level < b->Level; });
    RenumberLevels();
}

void TDataQuery::RelevelBelow(TSourceTable& table) { table.SetJoinLevels(); }

// --- Linking and JOIN clauses ----------------------------------------------------------------------------

void TDataQuery::LinkSourceTables() {
    // Tables 1, 2 and 3 get the edges 1 to 2 and 2 to 3, so each table but the first starts as the
    // target of one edge. Adding to i instead of subtracting from the size keeps an empty list
    // from wrapping round.
    for (std::size_t i = 0; i + 1 < SourceTables.size(); ++i)
        SourceTables[i]->AddJoin(jkCartesian, nullptr, *SourceTables[i + 1]);
}

namespace {

// The table an ON condition joins the joined table to (see ApplyJoinClauses).
class TPartnerSearch {
public:
    TPartnerSearch(const TDataQuery& query, const TSourceTable& joined) : Query(query), Joined(joined) {}

    // Returns the table the joined one hangs on, or null if the condition yields none. It may
    // mirror comparisons in place, so that the partner's side stands on the left.
    TSourceTable* Find(TExpToken& node, int depth) {
        if (depth > MaxExpressionDepth) return nullptr;
        if (node.Kind == ekUnaryOperator) return node.Left ? Find(*node.Left, depth + 1) : nullptr;
        if (IsAndOr(node, opAnd) || IsAndOr(node, opOr)) {
            TSourceTable* left = node.Left ? Find(*node.Left, depth + 1) : nullptr;
            TSourceTable* right = node.Right ? Find(*node.Right, depth + 1) : nullptr;
            // With two partners the deeper one owns the join, since the other has its row by then:
            // for levels 1 and 2 the join hangs on the table at level 2.
            if (left != nullptr && right != nullptr) return left->Level > right->Level ? left : right;
            return left != nullptr ? left : right;
        }
        if (IsComparison(node)) {
            // A comparison with a constant restricts one table and links none.
            if (!vdblb::ContainsColumnReference(node.Left.get()) || !vdblb::ContainsColumnReference(node.Right.get()))
                return nullptr;
            TSourceTable* left = TableOf(node.Left.get());
            if (left != nullptr && left != &Joined) return left;
            TSourceTable* right = TableOf(node.Right.get());
            if (right == nullptr || right == &Joined) return nullptr;
            if (left == &Joined) vdblb::MirrorComparison(node);
            return right;
        }
        if ((node.Kind == ekPredicate || node.Kind == ekFunction) && !node.Arguments.empty() &&
            vdblb::ContainsColumnReference(node.Arguments[0].get())) {
            // A link needs a column in the first argument and in a later one, so a.x LIKE 'b%'
            // yields no partner. The first table found that is not the joined one is taken.
            TSourceTable* first = TableOf(node.Arguments[0].get());
            for (std::size_t i = 1; i < node.Arguments.size(); ++i) {
                if (!vdblb::ContainsColumnReference(node.Arguments[i].get())) continue;
                if (first != nullptr && first != &Joined) return first;
                TSourceTable* later = TableOf(node.Arguments[i].get());
                if (later != nullptr && later != &Joined) return later;
            }
        }
        return nullptr;
    }

private:
    TSourceTable* TableOf(const TExpToken* side) const {
        const TExpToken* column = vdblb::FindFirstColumn(side);
        return column == nullptr ? nullptr : Query.TableOfColumn(*column);
    }

    const TDataQuery& Query;
    const TSourceTable& Joined;
};

// The highest level of the tables the tree's columns stand for (0 for none).
int32_t HighestLevel(const TDataQuery& query, const TExpToken* root) {
    int32_t highest = 0;
    std::vector<const TExpToken*> pending{root};
    while (!pending.empty()) {
        const TExpToken* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        // A column may belong to a table of another query, whose level says nothing about the
        // order of this list, so it is left out.
        if (node->Kind == ekColumn && !node->Name.empty())
            if (const TSourceTable* table = query.TableOfColumn(*node))
                if (table->Query == &query) highest = std::max(highest, table->Level);
        pending.push_back(node->Left.get());
        pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            pending.push_back(argument.get());
    }
    return highest;
}

}  // namespace

void TDataQuery::ApplyJoinClauses() {
    for (const auto& clause : JoinExpressions) {
        // A clause without a condition adds nothing here; its table stays with the cartesian edge.
        if (!clause->Condition) continue;
        TSourceTable& joined = *clause->JoinedTable;
        TExpToken& condition = *clause->Condition;
        TPartnerSearch search(*this, joined);
        TSourceTable* partner = search.Find(condition, 0);
        if (partner == nullptr)
            RaiseAt(condition, "JOIN clause expression for table " + joined.CorrelationName + " is invalid");
        // The partner must come before the joined table, and the condition may name no table after
        // it, as that one has no row yet when the joined table is searched. For a joined table at
        // level 2, a column of the table at level 3 is refused.
        if (partner->Level >= joined.Level || HighestLevel(*this, &condition) > joined.Level)
            RaiseAt(condition, "Table correlation name " + partner->CorrelationName + " in JOIN clause " +
                                   "expression is invalid");
        // The edge takes over the condition, so the checks that report on it have to come first.
        partner->AddJoin(clause->JoinType, std::move(clause->Condition), joined);
        HasJoins = true;
    }
}

// --- RIGHT OUTER joins and re-rooting ----------------------------------------------------------------------

void TDataQuery::RewriteRightJoins() {
    // Each pass turns one chain and the search starts afresh, since ReRoot changes both edges and
    // list. For three tables the guard allows ten passes before the error is raised.
    for (std::size_t guard = 0; guard <= SourceTables.size() * SourceTables.size(); ++guard) {
        TSourceTable* below = nullptr;
        for (const auto& table : SourceTables)
            if (IsBelowEdgeOfKind(jkRightOuter, *table)) {
                below = table.get();
                break;
            }
        if (below == nullptr) return;
        // A statement that changes data needs its target table at the root, and turning the edge
        // would put another table above it.
        if (StatementType != stSelect && RootOf(*below) == TargetSourceTable())
            RaiseAt(below->Line, below->Column,
                    TargetSourceTable()->TableName + " table cannot be the " + "target of a RIGHT OUTER JOIN");
        ReRoot(jkRightOuter, *below);
        // ReRoot moves tables in the list without setting their levels to the new positions.
        RenumberLevels();
    }
    RaiseExecutionError(JoinOptimizationError);
}

// Makes the table the root of its chain by turning each edge on the way up, and reorders the list
// as it goes. Levels are stale afterwards, so callers renumber before they compare them.
void TDataQuery::ReRoot(uint8_t kind, TSourceTable& table) {
    // Each step up makes one more table a root; a chain longer than the
    // list is a graph these rules never build.
    std::vector<TSourceTable*> chain{&table};
    for (;;) {
        TSourceTable& current = *chain.back();
        TSourceTable* parent = ParentOfKind(kind, current);
        // Edges of the asked kind come first. Inner edges are climbed as well when right outer
        // ones are turned, and a cartesian edge is the last choice.
        if (parent == nullptr && kind == jkRightOuter) parent = ParentOfKind(jkInner, current);
        if (parent == nullptr) parent = ParentOfKind(jkCartesian, current);
        if (parent == nullptr) break;
        if (chain.size() > SourceTables.size()) RaiseExecutionError(JoinOptimizationError);
        chain.push_back(parent);
    }
    // From the top down: each parent is a root when its child is turned.
    for (std::size_t i = chain.size(); i-- > 1;) {
        // For c below b below a the chain is c, b, a. First the edge from a to b is turned, then
        // the one from b to c, which leaves c over b over a. Entry 0 has no child in the chain, so
        // the loop ends at 1.
        TSourceTable& child = *chain[i - 1];
        TSourceTable& parent = *chain[i];
        // Counted before the edge is taken out; the number decides below how the list is
        // reordered.
        const std::size_t parentEdges = parent.Joins.size();
        auto edge = std::find_if(parent.Joins.begin(), parent.Joins.end(),
                                 [&](const auto& join) { return join->TargetTable == &child; });
        if (edge == parent.Joins.end()) RaiseExecutionError(JoinOptimizationError);
        // The join is taken over first, so that erasing its slot does not destroy it.
        std::unique_ptr<TJoin> join = std::move(*edge);
        parent.Joins.erase(edge);
        // The edge's filter belonged to its old target.
        join->DropFilter();
        join->Source = &child;
        join->TargetTable = &parent;
        // The condition has the owner's side on the left, and the owner has just changed.
        join->MirrorConditions();
        // A right outer join keeps the unmatched rows of its target. That table is now the owner,
        // so a left outer join keeps the same rows.
        if (join->JoinType == jkRightOuter) join->JoinType = jkLeftOuter;
        std::size_t at = 0;
        // The turned edge goes behind the last join of the child that refers to the parent, itself
        // or through a join below it, and to the front if none does. If just the second of three
        // refers to it, the place is 2.
        for (std::size_t j = 0; j < child.Joins.size(); ++j)
            if (child.Joins[j]->ConditionRefersTo(parent)) at = j + 1;
        child.Joins.insert(child.Joins.begin() + static_cast<std::ptrdiff_t>(at), std::move(join));

        const std::size_t childAt = PositionOf(child);
        const std::size_t parentAt = PositionOf(parent);
        // The parent has other targets, which must stay behind it. In the list p, x, c with c as
        // the child, a swap would give c, x, p and put x before its owner p; moving c gives c, p,
        // x.
        if (parentEdges > 1) {
            std::unique_ptr<TSourceTable> moved = std::move(SourceTables[childAt]);
            SourceTables.erase(SourceTables.begin() + static_cast<std::ptrdiff_t>(childAt));
            SourceTables.insert(SourceTables.begin() + static_cast<std::ptrdiff_t>(PositionOf(parent)),
                                std::move(moved));
            // The child's other targets are brought to just before the parent, in the order of its
            // joins. Positions are asked anew each time, because each erase and insert shifts
            // them.
            for (const auto& other : child.Joins) {
                if (other->TargetTable == &parent) continue;
                const std::size_t from = PositionOf(*other->TargetTable);
                std::unique_ptr<TSourceTable> target = std::move(SourceTables[from]);
                SourceTables.erase(SourceTables.begin() + static_cast<std::ptrdiff_t>(from));
                SourceTables.insert(SourceTables.begin() + static_cast<std::ptrdiff_t>(PositionOf(parent)),
                                    std::move(target));
            }
        } else {
            // The child was the parent's one target, so no other target can end up before the
            // parent and trading places is enough.
            std::swap(SourceTables[childAt], SourceTables[parentAt]);
        }
    }
}

// --- Join conditions in WHERE ----------------------------------------------------------------------------

namespace {

// Refers to more than one table (an IN sub-query counts as several).
bool RefersToSeveralTables(const TDataQuery& query, TExpToken& node) {
    // A semicolon separates the names in a set, so a;b stands for two tables even where the call
    // itself reports no mix.
    std::string set;
    const bool mixed = GetExpressionTables(query, node, set);
    return mixed || set.find(';') != std::string::npos;
}

// Holds a comparison of columns of two different table sets.
bool HoldsCrossComparison(const TDataQuery& query, TExpToken& node, int depth) {
    if (depth > MaxExpressionDepth) return false;
    if (IsComparison(node) && vdblb::ContainsColumnReference(node.Left.get()) &&
        vdblb::ContainsColumnReference(node.Right.get())) {
        // The sides are compared as table sets, without regard to case: a.x = a.y is no cross
        // comparison, a.x = b.y is one.
        std::string left;
        std::string right;
        std::string merged;
        GetExpressionTables(query, *node.Left, left);
        GetExpressionTables(query, *node.Right, right);
        if (MergeTableSets(left, right, merged) || vdblb::CompareNoCase(left, right) != 0) return true;
    }
    for (TExpToken* child : {node.Left.get(), node.Right.get()})
        if (child != nullptr && HoldsCrossComparison(query, *child, depth + 1)) return true;
    // Arguments are searched too, so a comparison inside a predicate or function is found.
    for (const TExpTree& argument : node.Arguments)
        if (argument && HoldsCrossComparison(query, *argument, depth + 1)) return true;
    return false;
}

}  // namespace

// Takes the node out of the caller's slot, so the caller has to report it as gone. Terms collected
// here are joined by AND.
void TDataQuery::MoveToScanCondition(TExpTree& node) {
    node->Parent = nullptr;
    vdblb::AppendAndCondition(ScanCondition, std::move(node));
}

void TDataQuery::ExtractWhereJoins() {
    if (!WhereExpression) return;
    // If just a part has left, the expression already holds the remainder and HasWhere stays set.
    if (ExtractWhereNode(WhereExpression)) {
        WhereExpression.reset();
        HasWhere = false;
    }
}

// True means the node has left the slot and the caller must close the gap; false means the slot
// still holds a condition, perhaps a smaller one.
bool TDataQuery::ExtractWhereNode(TExpTree& slot) {
    TExpToken& node = *slot;
    if (node.Kind == ekUnaryOperator && node.Code == opNot) {
        // A NOT moves whole or stays whole. Nothing is taken from inside it, as the part would
        // lose its negation.
        if (node.Left && (RefersToSeveralTables(*this, *node.Left) || HoldsCrossComparison(*this, *node.Left, 0))) {
            MoveToScanCondition(slot);
            return true;
        }
        return false;
    }
    // An edge drops the rows that fail its condition, but under an OR such a row may still pass by
    // the other half. So a.x = b.y OR a.z = 1 goes whole to the scan condition.
    if (IsAndOr(node, opOr) && (RefersToSeveralTables(*this, node) || HoldsCrossComparison(*this, *node.Left, 0) ||
                                HoldsCrossComparison(*this, *node.Right, 0))) {
        MoveToScanCondition(slot);
        return true;
    }
    if (IsAndOr(node, opAnd) || IsAndOr(node, opOr)) {
        const bool leftGone = ExtractWhereNode(node.Left);
        const bool rightGone = ExtractWhereNode(node.Right);
        if (leftGone && rightGone) {
            slot.reset();
            return true;
        }
        if (leftGone || rightGone) {
            // The remaining side replaces the operator. Its parent link is set before the slot is
            // overwritten, because that frees the node the link is read from.
            TExpTree rest = std::move(leftGone ? node.Right : node.Left);
            rest->Parent = node.Parent;
            slot = std::move(rest);
        }
        return false;
    }
    if (IsComparison(node)) {
        const bool leftColumns = vdblb::ContainsColumnReference(node.Left.get());
        const bool rightColumns = vdblb::ContainsColumnReference(node.Right.get());
        if (leftColumns && rightColumns) return ExtractComparison(slot);
        // Brings the column to the left, also for a term that then stays in WHERE.
        if (rightColumns) vdblb::MirrorComparison(node);
        if (!leftColumns && !rightColumns) return false;
    } else if (node.Kind != ekPredicate && node.Kind != ekFunction) {
        return false;
    }
    // Comparisons with columns on one side, predicates and functions arrive here. One that draws
    // on several tables, such as a.x + b.y = 5, needs the rows of them all and is tested on the
    // combined row.
    if (RefersToSeveralTables(*this, node)) {
        MoveToScanCondition(slot);
        return true;
    }
    return false;
}

// A comparison of columns on both sides: a join of two tables where the graph
// allows it, else the scan condition; a comparison within one table stays.
bool TDataQuery::ExtractComparison(TExpTree& slot) {
    TExpToken& node = *slot;
    std::string leftSet;
    std::string rightSet;
    // A side built from several tables, as in a.x + b.y = c.z, offers no single table to be the
    // owner or the target of an edge.
    if (GetExpressionTables(*this, *node.Left, leftSet) || GetExpressionTables(*this, *node.Right, rightSet) ||
        leftSet.find(';') != std::string::npos || rightSet.find(';') != std::string::npos) {
        MoveToScanCondition(slot);
        return true;
    }
    TSourceTable* leftTable = FindTableByCorrelation(leftSet);
    TSourceTable* rightTable = FindTableByCorrelation(rightSet);
    // Without a table found for each side there is no edge to build, and the comparison stays in
    // WHERE.
    if (leftSet.empty() || rightSet.empty() || leftTable == nullptr || rightTable == nullptr) return false;
    if (leftTable == rightTable) return false;

    // From here on a is the owner to be and b the target, and the left side of the node belongs to
    // a. The two helpers keep this rule by mirroring the comparison where a swap requires it.
    TSourceTable* a = leftTable;
    TSourceTable* b = rightTable;
    const auto orderByLevel = [&] {
        if (b->Level < a->Level) std::swap(a, b);
        // The caller has checked that both sides hold a column, so there is a first column to
        // read.
        if (TableOfColumn(*vdblb::FindFirstColumn(node.Left.get())) != a) vdblb::MirrorComparison(node);
    };
    const auto exchange = [&] {
        std::swap(a, b);
        vdblb::MirrorComparison(node);
    };
    orderByLevel();
    bool rerooted = false;
    // Looks for a direction in which the edge can run; when the loop ends, the comparison may go
    // on the edge from a to b. A table can be the target of one inner edge at most, as
    // RemoveRedundantEdges refuses a second.
    while (!a->HasJoin(jkInner, *b)) {
        // As part of the outer join's condition the comparison would no longer remove owner rows
        // without a partner. Tested on the combined rows, it still can.
        if (a->HasJoin(jkLeftOuter, *b) || b->HasJoin(jkLeftOuter, *a)) {
            MoveToScanCondition(slot);
            return true;
        }
        if (b->HasJoin(jkInner, *a)) {
            // The two are already joined the other way round, so the comparison is turned to fit
            // that edge.
            exchange();
            break;
        }
        if (ParentOfKind(jkInner, *b) == nullptr) break;
        // Here b already has an inner owner. If a leads to b by other edges, or a has an owner as
        // well, an edge in either direction would give a table a second way in.
        if (IsReachable(*a, *b) || ParentOfKind(jkInner, *a) != nullptr) {
            MoveToScanCondition(slot);
            return true;
        }
        if (StatementType != stSelect && a == TargetSourceTable() && !rerooted) {
            // The target table of a data change has to stay on top, so b is freed by making it the
            // root of its own chain. The tables then have new levels and are ordered again; the
            // flag limits this to one attempt.
            ReRoot(jkInner, *b);
            RenumberLevels();
            rerooted = true;
            orderByLevel();
            continue;
        }
        // Here a has no inner owner, so it becomes the target instead. Its level is set one below
        // the new owner's: an owner at level 3 gives it level 4. Levels are join depths again from
        // this point, not list positions.
        exchange();
        b->Level = a->Level + 1;
        RelevelBelow(*b);
        break;
    }
    // A target side that combines its column with a constant, such as b.y + 1, is tested in the
    // scan instead of becoming an edge.
    if (node.Right->Kind != ekConstant && vdblb::ContainsConstant(node.Right.get())) {
        MoveToScanCondition(slot);
        return true;
    }
    slot->Parent = nullptr;
    a->AddJoin(jkInner, std::move(slot), *b);
    HasJoins = true;
    return true;
}

// --- Redundant edges ---------------------------------------------------------------------------------------

void TDataQuery::RemoveRedundantEdges() {
    // Cartesian edges do not count as rivals, so a table that has both a cartesian edge and a join
    // loses the first and keeps the second.
    const auto targetedElsewhere = [&](const TJoin& edge) {
        for (const auto& owner : SourceTables)
            for (const auto& join : owner->Joins)
                if (join.get() != &edge && join->JoinType != jkCartesian && join->TargetTable == edge.TargetTable)
                    return true;
        return false;
    };
    for (const auto& table : SourceTables) {
        // Runs backwards, because erasing an edge shifts those behind it, and they have been dealt
        // with by then.
        for (std::size_t i = table->Joins.size(); i-- > 0;) {
            TJoin& edge = *table->Joins[i];
            const bool cartesian = edge.JoinType == jkCartesian;
            if (targetedElsewhere(edge)) {
                // A second real join onto the same table would give it two owners, while the
                // nesting positions it for the rows of one.
                if (!cartesian) {
                    const std::string message = "Table correlation name " + edge.TargetTable->CorrelationName +
                                                " is the target of multiple " +
                                                "join conditions in the WHERE or JOIN clause";
                    // The condition gives the closer position in the text; without one the error
                    // points at the table itself.
                    if (edge.Condition) RaiseAt(*edge.Condition, message);
                    RaiseAt(edge.TargetTable->Line, edge.TargetTable->Column, message);
                }
                table->Joins.erase(table->Joins.begin() + static_cast<std::ptrdiff_t>(i));
            } else if (cartesian && edge.TargetTable->Level == 1) {
                // The table at level 1 is the driver and is read in full, so it must not be
                // positioned by another table's row.
                table->Joins.erase(table->Joins.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// --- Join order at execution ---------------------------------------------------------------------------------

namespace {

uint8_t CombineLevels(uint8_t a, uint8_t b) {
    // Equal ends keep their value and anything else meets in the middle: 2 and 0 give 1.
    if (a == 2 && b == 2) return 2;
    if (a == 0 && b == 0) return 0;
    return 1;
}

}  // namespace

// Rates every join condition as its target's cursor would serve it as a
// filter (without costs); the overall level combines them.
uint8_t TDataQuery::RateJoinConditions() {
    // Starting at 2, a statement without join conditions rates 2, and one condition rated lower
    // brings the result down to 1.
    uint8_t level = 2;
    for (const auto& table : SourceTables) {
        // Conditions are prepared anew on each call, because a turned edge has another table as
        // its target.
        table->PrepareJoinConditions();
        for (const auto& join : table->Joins)
            if (join->Condition) level = CombineLevels(level, join->OptimizationLevel);
    }
    return level;
}

void TDataQuery::OptimizeJoins() {
    const bool plan = Owner.GeneratePlan();
    // The rating of the declared order is the mark a new order is measured against.
    const uint8_t level = RateJoinConditions();
    if (plan) {
        AddPlanLine("Join Ordering");
        AddPlanLine("-------------");
        AddPlanLine("");
        AddPlanLine(DescribeJoins());
        AddPlanLine("");
        if (!NoJoinOptimize) {
            AddPlanLine("Optimizer will attempt to re-order the joins to a more optimal order");
            AddPlanLine(
                "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer to leave the "
                "joins in their declared order");
            AddPlanLine("");
        }
    }
    const bool dataChange = StatementType == stUpdate || StatementType == stDelete;
    // Such a condition needs the row of a table positioned after its own target, so the new order
    // could not evaluate it.
    const auto higherReference = [&] {
        for (const auto& table : SourceTables)
            for (const auto& join : table->Joins)
                if (join->Condition && HighestLevel(*this, join->Condition.get()) > join->TargetTable->Level)
                    return true;
        return false;
    };
    std::vector<const TSourceTable*> tried;
    bool moved = false;
    bool kept = false;
    // ReRoot takes join conditions along with their edges but leaves row conditions at their
    // tables, so a single row condition rules out the reordering.
    const bool rowConditions = std::any_of(SourceTables.begin(), SourceTables.end(),
                                           [](const auto& table) { return table->RowCondition != nullptr; });
    for (std::size_t iteration = 0; iteration < SourceTables.size(); ++iteration) {
        if (NoJoinOptimize || rowConditions) break;
        TSourceTable* chosen = nullptr;
        int32_t fewest = 0;
        for (const auto& table : SourceTables) {
            if (dataChange && table.get() == TargetSourceTable()) continue;
            TSourceTable* innerParent = ParentOfKind(jkInner, *table);
            // Candidates are targets of inner edges whose owner is not below a left outer join;
            // moving tables out from there would change which rows are kept.
            if (innerParent == nullptr || IsBelowEdgeOfKind(jkLeftOuter, *innerParent)) continue;
            // In an UPDATE or DELETE, the tables joined under the target table are passed over, as
            // turning them would take the root from it.
            if (dataChange && RootOf(*table) == TargetSourceTable()) continue;
            if (std::find(tried.begin(), tried.end(), table.get()) != tried.end()) continue;
            const int32_t count = table->Cursor->GetRecordCount();
            // Where counts are equal, the table that stands earlier in the list is kept.
            if (chosen == nullptr || count < fewest) {
                chosen = table.get();
                fewest = count;
            }
        }
        TSourceTable* driver = DriverTable();
        // Only a table with fewer rows than the driver is worth a turn: 500 against 500 ends the
        // search. The chosen table is the smallest candidate, so the others need not be looked at.
        if (chosen == nullptr || chosen == driver || fewest >= driver->Cursor->GetRecordCount()) break;
        ReRoot(jkInner, *chosen);
        RenumberLevels();
        tried.push_back(chosen);
        moved = true;
        const uint8_t after = RateJoinConditions();
        // A fall from 2 to 1 counts as worse, however few rows the new driver has.
        const bool worse = (level == 2 && after != 2) || (level == 1 && after == 0);
        if (!worse && !higherReference()) {
            kept = true;
            break;
        }
        // The variable still points at the table that led before the turn, so making it the root
        // again takes the attempt back. The next round then picks the smallest table not yet
        // tried.
        ReRoot(jkInner, *driver);
        RenumberLevels();
        // The joins keep the ratings of the order in force.
        RateJoinConditions();
    }
    // The rest writes plan text and has no effect on the joins.
    if (!plan) return;
    if (kept) {
        AddPlanLine("Optimized Join Ordering");
        AddPlanLine("-----------------------");
        AddPlanLine("");
        AddPlanLine(DescribeJoins());
    } else if (moved || !NoJoinOptimize) {
        AddPlanLine("The joins are already in optimal order and cannot be optimized any further");
    } else {
        AddPlanLine("The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE "
                    "clause");
    }
    AddPlanLine("");
}

std::string TDataQuery::DescribeJoins() const {
    // Describes the graph as it stands at the call, so OptimizeJoins gets the declared order from
    // a call before the reordering and the new order from one after it.
    const TSourceTable* driver = DriverTable();
    if (driver == nullptr) return {};
    std::string text = "The driver table is the " + driver->TableName + " table (" + driver->CorrelationName + ")";
    for (const auto& table : SourceTables) {
        for (const auto& join : table->Joins) {
            const TSourceTable& target = *join->TargetTable;
            text += "\r\n\r\nThe " + table->TableName + " table (" + table->CorrelationName + ") is joined to the " +
                    target.TableName + " table (" + target.CorrelationName + ")";
            if (join->JoinType == jkCartesian) {
                text += " with a " + vdblb::JoinKindText(jkCartesian);
                continue;
            }
            if (join->Condition) {
                text += " with the " + vdblb::JoinKindText(join->JoinType) + " expression:" + "\r\n\r\n" +
                        vdblb::ExpressionToText(join->Condition.get());
                // The row condition hangs on the target and not on the edge, yet it limits the
                // same rows, so it is shown together with the join expression.
                if (target.RowCondition) text += " AND " + vdblb::ExpressionToText(target.RowCondition.get());
            } else if (target.RowCondition) {
                text += vdblb::ExpressionToText(target.RowCondition.get());
            }
        }
    }
    return text;
}

}  // namespace vesora
