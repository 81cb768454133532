// The condition of a join: what of it belongs to the join, what to the
// joined table's row condition and what to WHERE, and the filter it becomes
// on the joined table's cursor.
#include "engine/core/data_session.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_verifier.h"
#include "engine/expression/filter_preparation.h"
#include "engine/sql/query_items.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/table_sets.h"

namespace vesora {

namespace {

bool IsAndOr(const TExpToken& node) {
    return node.Kind == ekBinaryOperator && (node.Code == opAnd || node.Code == opOr);
}

bool IsNot(const TExpToken& node) { return node.Kind == ekUnaryOperator && node.Code == opNot; }

// Walks a join condition and moves out what the join cannot serve. Each
// step answers whether the node left the condition.
class TConditionSplit {
public:
    TConditionSplit(TJoin& join, TDataQuery& query) : Join(join), Query(query) {}

    // A term of an inner join may leave for WHERE only where the join's
    // rows are not those of an outer join's target: below one, WHERE would
    // remove the rows the outer join keeps without partner.
    bool Walk(TExpTree& slot, bool underOr, int depth) {
        // The slot is the owner's own pointer to the node, so a move or reset here empties the
        // parent's branch or the join's whole condition. True means the slot is empty, and the
        // caller must not read through it.
        TExpToken& node = *slot;
        const bool inner = Join.JoinType == jkInner && !Query.IsBelowEdgeOfKind(jkLeftOuter, *Join.TargetTable);
        if (depth > MaxExpressionDepth) return false;
        if (IsNot(node)) {
            // NOT holds its operand together, so a mixed one moves whole: a part taken out without
            // the NOT would have its meaning reversed.
            if (Mixed(node)) return MoveToRowCondition(slot);
            if (inner && !underOr) return MoveToWhere(slot);
            if (node.Left && Walk(node.Left, underOr, depth + 1)) slot.reset();
            return !slot;
        }
        if (IsAndOr(node)) {
            const bool isOr = node.Code == opOr;
            // The halves of an OR cannot be tested apart, since a row that fails one may pass the
            // other. A mixed OR therefore leaves in one piece, while an AND may still be split
            // below.
            if (isOr && Mixed(node)) return MoveToRowCondition(slot);
            if (inner && !underOr && !IsCrossTableComparison(Query, *node.Left) &&
                !IsCrossTableComparison(Query, *node.Right))
                return MoveToWhere(slot);
            // Both sides are walked before either answer is tested, so a left side that is gone
            // does not keep the right one from being examined. Once set, underOr stays set further
            // down and bars the way to WHERE.
            const bool leftGone = Walk(node.Left, underOr || isOr, depth + 1);
            const bool rightGone = Walk(node.Right, underOr || isOr, depth + 1);
            if (leftGone && rightGone) {
                slot.reset();
                return true;
            }
            if (leftGone || rightGone) {
                // The operator gives way to the side that remains: of A AND B with A gone, the
                // slot ends up holding B, and the answer is false because something is left. The
                // parent must be read before the slot is assigned, as that destroys the node.
                TExpTree rest = std::move(leftGone ? node.Right : node.Left);
                rest->Parent = node.Parent;
                slot = std::move(rest);
            }
            return false;
        }
        if (IsComparison(node)) {
            const bool leftColumns = vdblb::ContainsColumnReference(node.Left.get());
            const bool rightColumns = vdblb::ContainsColumnReference(node.Right.get());
            // With columns on both sides the comparison is the join's own unless it is mixed; one
            // without columns stays as well.
            if (leftColumns && rightColumns) return Mixed(node) && MoveToRowCondition(slot);
            if (!leftColumns && !rightColumns) return false;
            // Puts the column on the left, so that 5 < t.x reads t.x > 5. The swap is made in
            // place and lasts even if the term then stays in the join.
            if (rightColumns) vdblb::MirrorComparison(node);
            return MoveTerm(slot, inner && !underOr);
        }
        if (node.Kind == ekPredicate || node.Kind == ekFunction) return MoveTerm(slot, inner && !underOr);
        return false;
    }

private:
    bool Mixed(TExpToken& node) {
        std::string set;
        return GetExpressionTables(Query, node, set);
    }

    // Mixed is asked first, so a mixed term goes to the row condition even where WHERE would be
    // open to it.
    bool MoveTerm(TExpTree& slot, bool toWhere) {
        if (Mixed(*slot)) return MoveToRowCondition(slot);
        if (toWhere) return MoveToWhere(slot);
        return false;
    }

    bool MoveToRowCondition(TExpTree& slot) {
        // The old parent link must not survive the move, because that operator may be removed when
        // the walk returns to it.
        slot->Parent = nullptr;
        vdblb::AppendAndCondition(Join.TargetTable->RowCondition, std::move(slot));
        return true;
    }

    bool MoveToWhere(TExpTree& slot) {
        slot->Parent = nullptr;
        vdblb::AppendAndCondition(Query.WhereExpression, std::move(slot));
        // The statement may have come without a WHERE, so the flag has to follow the expression.
        Query.HasWhere = true;
        return true;
    }

    TJoin& Join;
    TDataQuery& Query;
};

// Turns each comparison found under AND, OR and NOT and goes no deeper, so one nested in an
// operand or in a predicate's arguments keeps its sides.
void MirrorAll(TExpToken& node, int depth) {
    if (depth > MaxExpressionDepth) return;
    if (IsComparison(node)) {
        vdblb::MirrorComparison(node);
        return;
    }
    if (IsAndOr(node) || IsNot(node)) {
        if (node.Left) MirrorAll(*node.Left, depth + 1);
        if (node.Right) MirrorAll(*node.Right, depth + 1);
    }
}

// Looks at one column per side: in a.x + b.y = c.z, with a.x found first, b goes unnoticed. Tables
// named in predicates or functions do not count.
bool RefersThroughComparison(const TDataQuery& query, const TExpToken& node, const TSourceTable& table, int depth) {
    if (depth > MaxExpressionDepth) return false;
    if (IsComparison(node)) {
        for (const TExpToken* side : {node.Left.get(), node.Right.get()}) {
            const TExpToken* column = vdblb::FindFirstColumn(side);
            if (column != nullptr && query.TableOfColumn(*column) == &table) return true;
        }
        return false;
    }
    if (IsAndOr(node) || node.Kind == ekUnaryOperator)
        return (node.Left && RefersThroughComparison(query, *node.Left, table, depth + 1)) ||
               (node.Right && RefersThroughComparison(query, *node.Right, table, depth + 1));
    return false;
}

// Turns a join condition into the filter tree of the target's cursor.
class TFilterBuilder {
public:
    TFilterBuilder(TJoin& join, TDataQuery& query)
        : Join(join), Query(query), Engine(query.Owner.GetSession().Engine()), Locale(query.LocaleID.Value) {}

    // Builds a new tree and leaves the condition in place, except that comparisons in it may be
    // mirrored. Too deep a tree raises an error here, where the walks above just stop, since a
    // filter with a part missing would select other rows.
    TExpTree Convert(TExpToken& node, int depth) {
        if (depth > MaxExpressionDepth) Query.RaiseExecutionError("Expression nested too deeply");
        if (IsComparison(node) && node.Left && node.Right) {
            const bool leftColumns = vdblb::ContainsColumnReference(node.Left.get());
            const bool rightColumns = vdblb::ContainsColumnReference(node.Right.get());
            if (leftColumns && rightColumns) return ConvertColumnComparison(node);
            if (leftColumns || rightColumns) {
                if (rightColumns) vdblb::MirrorComparison(node);
                // The column is not the target's, so its value does not change from one target row
                // to the next and the comparison can be worked out to constants.
                if (TableOf(*node.Left) != Join.TargetTable) return Constants(node, false);
                return AsFilter(node);
            }
            return AsFilter(node);
        }
        if (node.Kind == ekBinaryOperator || node.Kind == ekUnaryOperator) {
            auto copy = std::make_unique<TExpToken>();
            copy->Assign(node);
            if (node.Left) copy->Left = Convert(*node.Left, depth + 1);
            if (node.Right) copy->Right = Convert(*node.Right, depth + 1);
            // The children were built on their own, so their parent links are set here; a missing
            // child is skipped.
            for (TExpTree* child : {&copy->Left, &copy->Right})
                if (*child) (*child)->Parent = copy.get();
            return copy;
        }
        // The first argument decides. If its column is not the target's, the arguments become
        // constants of that argument's type; with a column of the target, or none, the node is
        // prepared as a filter.
        if ((node.Kind == ekPredicate || node.Kind == ekFunction) && !node.Arguments.empty() && node.Arguments[0] &&
            vdblb::ContainsColumnReference(node.Arguments[0].get()) &&
            TableOf(*node.Arguments[0]) != Join.TargetTable)
            return Constants(node, true);
        return AsFilter(node);
    }

private:
    TSourceTable* TableOf(const TExpToken& side) const {
        const TExpToken* column = vdblb::FindFirstColumn(&side);
        return column == nullptr ? nullptr : Query.TableOfColumn(*column);
    }

    TExpTree AsFilter(TExpToken& node) {
        return vdblb::PrepareFilterTree(Engine, node, &Query, &TDataQuery::ReadSourceColumn, Locale, false, true);
    }

    // A constant of type's type computed from source, remembering source.
    TExpTree Constant(const TExpToken& type, TExpToken& source) {
        TExpTree constant =
            vdblb::EvaluateToConstant(Engine, type, source, &Query, &TDataQuery::ReadSourceColumn, Locale);
        // A plain pointer into the join condition, so the source has to outlive the filter built
        // from it.
        constant->Link = &source;
        return constant;
    }

    // Every operand (argument) a constant: each of its own type, or with
    // firstType every argument of the first argument's type.
    TExpTree Constants(TExpToken& node, bool firstType) {
        auto copy = std::make_unique<TExpToken>();
        copy->Assign(node);
        if (node.Left) copy->Left = Constant(*node.Left, *node.Left);
        if (node.Right) copy->Right = Constant(*node.Right, *node.Right);
        // Writes by index, so Assign must already have given the copy as many argument slots as
        // the node has.
        for (std::size_t i = 0; i < node.Arguments.size(); ++i)
            if (node.Arguments[i])
                copy->Arguments[i] = Constant(firstType ? *node.Arguments[0] : *node.Arguments[i], *node.Arguments[i]);
        return copy;
    }

    TExpTree ConvertColumnComparison(TExpToken& node) {
        TSourceTable* target = Join.TargetTable;
        TSourceTable* leftTable = TableOf(*node.Left);
        TSourceTable* rightTable = TableOf(*node.Right);
        // If both sides read the target, the comparison has to be tested on its rows. If neither
        // does, constants are enough.
        if (leftTable == target && rightTable == target) return AsFilter(node);
        if (leftTable == rightTable || (leftTable != target && rightTable != target)) return Constants(node, false);
        // The condition keeps the other table's side on the left.
        if (leftTable == target) vdblb::MirrorComparison(node);
        auto copy = std::make_unique<TExpToken>();
        copy->Assign(node);
        // The condition has the other table on the left, the filter has the target there. With b
        // as target, a.x < b.y becomes b.y > constant, the constant being a.x in the type of b.y.
        // The condition stays as it is, so just the copy's operator is turned.
        vdblb::MirrorOperatorCode(*copy);
        copy->Left = AsFilter(*node.Right);
        copy->Right = Constant(*node.Right, *node.Left);
        copy->Left->Parent = copy.get();
        copy->Right->Parent = copy.get();
        // Both sides must be such a call with the same code; otherwise the flag stays as Assign
        // left it.
        if (vdblb::IsUpperLowerOfColumn(node.Left.get()) && vdblb::IsUpperLowerOfColumn(node.Right.get()) &&
            node.Left->Code == node.Right->Code)
            copy->CaseInsensitive = true;
        return copy;
    }

    TJoin& Join;
    TDataQuery& Query;
    TDataEngine& Engine;
    uint32_t Locale;
};

}  // namespace

void TJoin::SplitCondition() {
    if (!Condition) return;
    TConditionSplit split(*this, *Source->Query);
    // The answer is not needed: a condition that left as a whole leaves Condition null, and
    // BuildFilterExpression then returns no filter.
    split.Walk(Condition, false, 0);
}

void TJoin::MirrorConditions() {
    if (Condition) MirrorAll(*Condition, 0);
}

TExpTree TJoin::BuildFilterExpression() {
    if (!Condition) return nullptr;
    TFilterBuilder builder(*this, *Source->Query);
    return builder.Convert(*Condition, 0);
}

bool TJoin::ConditionRefersTo(const TSourceTable& table) const {
    const TDataQuery& query = *Source->Query;
    // The joins below the target are searched too, since they hang on it and may refer to the
    // table as well.
    std::vector<const TJoin*> pending{this};
    // The guard ends the search in a graph with a cycle: with three tables at most 13 joins are
    // examined.
    for (std::size_t guard = 0; !pending.empty() && guard <= query.SourceTables.size() * 4; ++guard) {
        const TJoin* join = pending.back();
        pending.pop_back();
        if (join->Condition && RefersThroughComparison(query, *join->Condition, table, 0)) return true;
        for (const auto& below : join->TargetTable->Joins)
            pending.push_back(below.get());
    }
    return false;
}

}  // namespace vesora
