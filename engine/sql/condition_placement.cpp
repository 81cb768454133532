// Where the WHERE terms of one execution go. A term over one table becomes
// a filter of that table's cursor when an index can serve it, when the
// tables are combined without join conditions, or when a join would
// otherwise test it on every combined row and it costs less than the
// filters already placed; otherwise it joins the candidate condition,
// which the row producer tests on each candidate row. A term on a table an
// outer join may leave without a row is always a candidate test: as a
// filter it would remove the partner rows, not the combined rows.
//
// Placement is made anew at every execution: the filters of the previous
// one are dropped first, so new parameter values and new outer rows are
// seen.
//
// An IN (SELECT ...) sub-query runs before its outer statement; the
// membership test is then a filter on the sub-query's result, whose
// constant takes the outer value each time. A sub-query that names columns
// of an enclosing query runs again for each test, with those columns read
// from the enclosing tables' current rows.
#include <cstring>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/filter_preparation.h"
#include "engine/expression/sql_words.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/table_sets.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"

namespace vesora {

namespace {

bool ConditionHolds(TDataQuery& query, TExpToken& condition) {
    vdblb::EvaluateExpression(query.Owner.GetSession().Engine(), condition, nullptr, &query,
                              &TDataQuery::ReadSourceColumn, query.LocaleID.Value);
    return !condition.IsNull && expression_values::Load<int16_t>(condition) != 0;
}

// Every token of a tree, children before the walk goes on (own stack: trees can be deep).
template <typename Visit>
void ForEachToken(TExpToken* root, Visit visit) {
    std::vector<TExpToken*> pending{root};
    while (!pending.empty()) {
        TExpToken* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        visit(*node);
        if (node->Left) pending.push_back(node->Left.get());
        if (node->Right) pending.push_back(node->Right.get());
        for (const TExpTree& argument : node->Arguments)
            if (argument) pending.push_back(argument.get());
    }
}

bool IsAncestor(const TDataQuery& query, const TDataQuery* candidate) {
    for (const TDataQuery* parent = query.ParentQuery; parent != nullptr; parent = parent->ParentQuery)
        if (parent == candidate) return true;
    return false;
}

}  // namespace

// --- Reset ---------------------------------------------------------------------------------------------------

void TDataQuery::ResetPlacement() {
    FiltersPlaced = false;
    TotalFilterCost = 0;
    DropJoinFilters();
    for (const auto& table : SourceTables)
        for (const auto& join : table->Joins)
            join->PlanNoteWritten = false;
    if (SubQueryFilter != nullptr && !ResultIsLive && TSafeObject::IsValid(ResultCursor)) {
        try {
            ResultCursor->DropFilter(SubQueryFilter);
        } catch (...) {
        }
    }
    SubQueryFilter = nullptr;
    for (const auto& table : SourceTables) {
        if (table->Cursor != nullptr) table->Cursor->DropFilter(nullptr);
        table->AtEnd = false;
    }
    CandidateCondition.reset();
}

// --- The walk --------------------------------------------------------------------------------------------------

void TDataQuery::WritePlacementSection() {
    if (!Owner.GeneratePlan()) return;
    AddPlanLine("WHERE Clause Execution");
    AddPlanLine("----------------------");
    AddPlanLine("");
    if (vdblb::ContainsTextSearch(WhereExpression.get())) {
        AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for any I/O "
                    "costs");
        AddPlanLine("");
    }
    if (vdblb::ContainsNot(WhereExpression.get())) {
        AddPlanLine("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized due to "
                    "the need for an additional record scan to remove deleted records");
        AddPlanLine("");
    }
}

void TDataQuery::WriteScanConditionSection() {
    if (!Owner.GeneratePlan() || !ScanCondition) return;
        AddPlanLine("Scan Expression Execution");
        AddPlanLine("-------------------------");
        AddPlanLine("");
        AddPlanLine("The expression:");
        AddPlanLine("");
        AddPlanLine(vdblb::ExpressionToText(ScanCondition.get()));
        AddPlanLine("");
        AddPlanLine("is UN-OPTIMIZED and will be applied to each candidate row in the result set as the result set is "
                    "generated");
        AddPlanLine("");
}

TSourceTable& TDataQuery::TableOfTerm(TExpToken& term) {
    std::string tableSet;
    GetExpressionTables(*this, term, tableSet);
    if (tableSet.empty()) return *DriverTable();
    TSourceTable* table = FindTableByCorrelation(tableSet);
    if (table == nullptr)
        RaiseExecutionError("Internal error: table correlation name " + tableSet +
                            " referenced in WHERE clause is not defined in the FROM clause");
    return *table;
}

void TDataQuery::PlaceWhereConditions(int32_t pass) {
    if (!WhereExpression) return;
    std::vector<TExpToken*> pending{WhereExpression.get()};
    while (!pending.empty()) {
        TExpToken& node = *pending.back();
        pending.pop_back();
        std::string tableSet;
        const bool several = GetExpressionTables(*this, node, tableSet) || tableSet.find(';') != std::string::npos;
        if (several) {
            if (node.Kind == ekUnaryOperator && node.Left) {
                pending.push_back(node.Left.get());
                continue;
            }
            if (node.Kind == ekBinaryOperator && node.Left && node.Right) {
                pending.push_back(node.Right.get());
                pending.push_back(node.Left.get());
                continue;
            }
            if (node.Kind == ekPredicate) RaiseExecutionError("Internal error: table filter error");
        }
        PlaceCondition(pass, node, TableOfTerm(node));
    }
}

// --- One term --------------------------------------------------------------------------------------------------

bool TDataQuery::RefersToOuterQuery(const TExpToken* tree) const {
    if (tree == nullptr || ParentQuery == nullptr) return false;
    bool outer = false;
    ForEachToken(const_cast<TExpToken*>(tree), [&](TExpToken& node) {
        if (node.Kind != ekColumn || node.SourceTable == nullptr) return;
        const auto* table = static_cast<const TSourceTable*>(node.SourceTable);
        if (IsAncestor(*this, table->Query)) outer = true;
    });
    return outer;
}

// A copy of the term whose columns of enclosing queries are constants of
// their current values; a comparison left with its column on the right is
// turned around, so that the column stands first as a filter wants it.
TExpTree TDataQuery::FreezeOuterColumns(const TExpToken& term) {
    TDataEngine& engine = Owner.GetSession().Engine();
    TExpTree copy = vdblb::CopyExpressionTree(&term);
    std::vector<TExpTree*> pending{&copy};
    while (!pending.empty()) {
        TExpTree& slot = *pending.back();
        pending.pop_back();
        TExpToken& node = *slot;
        if (node.Kind == ekColumn && node.SourceTable != nullptr &&
            IsAncestor(*this, static_cast<TSourceTable*>(node.SourceTable)->Query)) {
            TExpToken* parent = node.Parent;
            TExpTree constant = vdblb::EvaluateToConstant(engine, node, node, this, &ReadSourceColumn, LocaleID.Value);
            constant->Parent = parent;
            slot = std::move(constant);
            continue;
        }
        if (node.Left) pending.push_back(&node.Left);
        if (node.Right) pending.push_back(&node.Right);
        for (TExpTree& argument : node.Arguments)
            if (argument) pending.push_back(&argument);
    }
    ForEachToken(copy.get(), [](TExpToken& node) {
        if (IsComparison(node) && node.Left && node.Right && !vdblb::ContainsColumnReference(node.Left.get()) &&
            vdblb::ContainsColumnReference(node.Right.get()))
            vdblb::MirrorComparison(node);
    });
    return copy;
}

void TDataQuery::PlaceCondition(int32_t pass, TExpToken& term, TSourceTable& table) {
    TDataEngine& engine = Owner.GetSession().Engine();
    TDataCursor& cursor = *table.Cursor;
    const bool plan = Owner.GeneratePlan();
    const auto prepare = [&] {
        TExpTree frozen;
        TExpToken* source = &term;
        if (RefersToOuterQuery(&term)) {
            frozen = FreezeOuterColumns(term);
            source = frozen.get();
        }
        return vdblb::PrepareFilterTree(engine, *source, this, &ReadSourceColumn, LocaleID.Value, false, true);
    };
    const auto termText = [&] {
        AddPlanLine("The expression:");
        AddPlanLine("");
        AddPlanLine(vdblb::ExpressionToText(&term));
        AddPlanLine("");
    };
    const auto place = [&](TFilter* filter) {
        FiltersPlaced = true;
        TotalFilterCost += filter->Tree->EstimatedCost;
        if (plan) {
            termText();
            AddPlanLine(std::string(filter->Reordered ? "has been rewritten and is " : "is ") +
                        vdblb::OptimizationLevelText(filter->OptimizeLevel) + ", covers " +
                        std::to_string(filter->Tree->EstimatedCount) + " rows or index keys, costs " +
                        std::to_string(filter->Tree->EstimatedCost) + " bytes, and will be applied to the " +
                        table.TableName + " table (" + table.CorrelationName + ") before any joins");
            AddPlanLine("");
        }
        // A source table goes to its first or last row before any is read,
        // so the record its filter settles on is not read; the cursor of a
        // live result, which is handed out, reads it as any cursor does.
        cursor.ActivateFilter(filter, &cursor == ResultCursor);
    };
    const auto addFilter = [&](TExpTree tree) {
        return cursor.AddFilter(nullptr, nullptr, nullptr, tree.release(), {.EstimateCosts = true, .OwnsTree = true});
    };
    const auto outerJoinTarget = [&](TExpTree tree) {
        vdblb::AppendAndCondition(CandidateCondition, std::move(tree));
        if (!plan) return;
        termText();
        AddPlanLine("will be applied to each candidate row in the result set as the result set is generated due "
                    "to the " +
                    table.TableName + " table (" + table.CorrelationName + ") being the target of an OUTER join");
        AddPlanLine("");
    };
    const auto perCandidateRow = [&](TExpTree tree, uint8_t level) {
        vdblb::AppendAndCondition(CandidateCondition, std::move(tree));
        if (!plan) return;
        termText();
        AddPlanLine("is " + vdblb::OptimizationLevelText(level) + " and will be applied to each candidate row in the " +
                    table.TableName + " table (" + table.CorrelationName + ") as the result set is generated");
        AddPlanLine("");
    };

    // A live result places its terms in one pass; a shortcut aggregate is
    // placed in both, and its single table takes each term in the first
    // only (a second filter of the same term would scan the table again).
    if (AggregateShortcut && !ResultIsLive && pass != 1) return;
    TExpTree tree = prepare();
    if (!tree) RaiseExecutionError("Internal error: table filter error");
    if (ResultIsLive || AggregateShortcut) {
        place(addFilter(std::move(tree)));
        return;
    }
    const uint8_t level = cursor.EstimateFilterOptimization(*tree, false);
    const bool belowOuter = HasJoins && IsBelowEdgeOfKind(jkLeftOuter, table);
    if (level != OptimizeNone) {
        if (pass != 1) return;
        if (belowOuter)
            outerJoinTarget(std::move(tree));
        else
            place(addFilter(std::move(tree)));
        return;
    }
    if (pass != 0) return;
    if (!HasJoins) {
        // Tables without join conditions are walked one inside the other:
        // tested on each combined row, the term would be tested on the
        // product of every table's rows, where as a filter it is tested on
        // this table's rows alone and leaves out whole runs of combinations.
        if (SourceTables.size() > 1)
            place(addFilter(std::move(tree)));
        else
            perCandidateRow(std::move(tree), level);
        return;
    }
    if (belowOuter) {
        outerJoinTarget(std::move(tree));
        return;
    }
    TFilter* filter = addFilter(std::move(tree));
    if (FiltersPlaced && filter->Tree->EstimatedCost > TotalFilterCost) {
        cursor.DropFilter(filter);
        perCandidateRow(prepare(), level);
        return;
    }
    place(filter);
}

// --- IN sub-queries ----------------------------------------------------------------------------------------------

bool TDataQuery::EvaluateInSubQuery(TExpToken& predicate, const TEvaluationContext& context) {
    TExpToken* operand = predicate.GetArgument(0);
    if (operand == nullptr || ResultCursor == nullptr || ResultFields.empty())
        RaiseExecutionError("Internal error: sub-query has no result");
    vdblb::EvaluateNode(*operand, context, 1);
    if (Correlated) {
        // The rows depend on the enclosing row: the sub-query runs again.
        ExecuteSelect();
    }
    if (!SubQueryValue) SubQueryValue = std::make_unique<TExpToken>();
    SubQueryValue->AssignValue(*operand);
    SubQueryValue->Kind = ekConstant;

    TDataEngine& engine = Owner.GetSession().Engine();
    TDataCursor& cursor = *ResultCursor;
    if (SubQueryFilter != nullptr) {
        cursor.ReevaluateFilter(SubQueryFilter, {.Locale = LocaleID.Value, .ColumnAccess = nullptr, .Context = this});
        return cursor.GetRecordCount() > 0;
    }

    // The result's first column = the value, the column on the left.
    const TResultField& result = *ResultFields.front();
    auto comparison = std::make_unique<TExpToken>();
    comparison->Kind = ekBinaryOperator;
    comparison->Code = opEqual;
    comparison->Text = "=";
    auto column = std::make_unique<TExpToken>();
    column->Kind = ekColumn;
    if (ResultIsLive) {
        const TFieldDesc& field = result.SourceTable->Cursor->GetTableFieldDesc(result.SourceFieldNumber);
        column->FieldNumber = static_cast<int16_t>(result.SourceFieldNumber);
        column->Name = field.GetName();
        column->DataType = field.DataType;
        column->SubType = field.SubType;
        column->SetDataSize(field.DataSize);
        column->Scale = field.Scale;
    } else {
        const TFieldDesc& field = cursor.GetFieldDesc(result.FieldNumber);
        column->FieldNumber = static_cast<int16_t>(result.FieldNumber);
        column->Name = field.GetName();
        column->DataType = field.DataType;
        column->SubType = field.SubType;
        column->SetDataSize(field.DataSize);
        column->Scale = field.Scale;
    }
    column->Query = &cursor;
    column->Parent = comparison.get();
    comparison->Right = vdblb::EvaluateToConstant(engine, *column, *SubQueryValue, this, nullptr, LocaleID.Value);
    comparison->Right->Parent = comparison.get();
    comparison->Left = std::move(column);
    TExpTree tree = vdblb::PrepareFilterTree(engine, *comparison, this, nullptr, LocaleID.Value, false, true);
    if (!tree) RaiseExecutionError("Internal error: table filter error");
    ForEachToken(tree.get(), [&](TExpToken& node) {
        if (node.Kind == ekConstant) node.Link = SubQueryValue.get();
    });
    TFilter* filter =
        cursor.AddFilter(nullptr, nullptr, nullptr, tree.release(), {.EstimateCosts = true, .OwnsTree = true});
    SubQueryFilter = filter;
    if (Owner.GeneratePlan()) {
        AddPlanLine("Sub-Query Execution");
        AddPlanLine("-------------------");
        AddPlanLine("");
        AddPlanLine("The expression:");
        AddPlanLine("");
        AddPlanLine(vdblb::ExpressionToText(&predicate));
        AddPlanLine("");
        AddPlanLine(std::string(filter->Reordered ? "has been rewritten and is " : "is ") +
                    vdblb::OptimizationLevelText(filter->OptimizeLevel) + " and is estimated to cost " +
                    std::to_string(filter->Tree->EstimatedCost) + " bytes per candidate row");
        AddPlanLine("");
    }
    cursor.ActivateFilter(filter);
    return cursor.GetRecordCount() > 0;
}

// --- Navigation ------------------------------------------------------------------------------------------------

bool TDataQuery::ScanConditionHolds() { return !ScanCondition || ConditionHolds(*this, *ScanCondition); }

bool TDataQuery::CandidateConditionHolds() {
    return !CandidateCondition || ConditionHolds(*this, *CandidateCondition);
}

bool TDataQuery::First() {
    if (ScanCondition && !vdblb::ContainsColumnReference(ScanCondition.get()) && !ScanConditionHolds()) return false;
    if (CandidateCondition && !vdblb::ContainsColumnReference(CandidateCondition.get()) &&
        !CandidateConditionHolds())
        return false;
    return DriverTable()->FirstRow();
}

bool TDataQuery::Last() {
    if (ScanCondition && !vdblb::ContainsColumnReference(ScanCondition.get()) && !ScanConditionHolds()) return false;
    if (CandidateCondition && !vdblb::ContainsColumnReference(CandidateCondition.get()) &&
        !CandidateConditionHolds())
        return false;
    return DriverTable()->LastRow();
}

bool TDataQuery::Next() { return DriverTable()->NextRow(); }
bool TDataQuery::Prior() { return DriverTable()->PriorRow(); }
bool TDataQuery::NextAfterDelete() { return DriverTable()->NextDriverRow(); }

// --- Column values ---------------------------------------------------------------------------------------------

void TDataQuery::ReadCursorField(TDataCursor& cursor, int32_t fieldNumber, uint8_t* record, TExpToken& column) {
    const TFieldDesc& field = cursor.GetFieldDesc(fieldNumber);
    if (field.DataType == TYPE_BLOB) {
        const bool memo = field.SubType == SUBTYPE_MEMO;
        column.IsNull = !cursor.GetFieldValue(fieldNumber, record, nullptr);
        if (column.IsNull) {
            column.SetDataSize(memo ? 1 : 0);
            if (memo) column.Value[0] = 0;
            return;
        }
        const int32_t size = cursor.OpenBlob(fieldNumber, record, BlobRead, false, true);
        struct TRelease {
            TDataCursor& Cursor;
            int32_t FieldNo;
            uint8_t* Record;
            ~TRelease() {
                try {
                    Cursor.FreeBlob(FieldNo, Record, 0, false);
                } catch (...) {
                }
            }
        } release{cursor, fieldNumber, record};
        column.SetDataSize(size + (memo ? 1 : 0));
        int32_t read = 0;
        if (size > 0) cursor.ReadBlob(fieldNumber, record, false, 0, size, column.Value.get(), read);
        if (memo) column.Value[static_cast<std::size_t>(size)] = 0;
        return;
    }
    std::vector<uint8_t> value(std::max<std::size_t>(field.DataSize, 8) + 1, 0);
    column.IsNull = !cursor.GetFieldValue(fieldNumber, record, value.data());
    int32_t size = field.DataSize;
    if (field.DataType == TYPE_STRING)
        size = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value.data()), field.DataSize)) + 1;
    column.SetDataSize(size);
    std::memcpy(column.Value.get(), value.data(), static_cast<std::size_t>(size));
    if (field.DataType == TYPE_STRING) column.Value[static_cast<std::size_t>(size - 1)] = 0;
}

bool TDataQuery::ReadResultColumn(void* context, const uint8_t* record, TExpToken& column) {
    if (column.SourceTable != nullptr) return ReadSourceColumn(context, record, column);
    auto& query = *static_cast<TDataQuery*>(context);
    ReadCursorField(*query.ResultCursor, column.FieldNumber, const_cast<uint8_t*>(record), column);
    return true;
}

}  // namespace vesora
