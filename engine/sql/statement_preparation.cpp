// Preparation of a parsed statement: the nested statements first, then the
// steps of the statement's kind. Preparation opens the tables the statement
// names, resolves every column, checks the select list and the clauses,
// shapes the join graph and, for a SELECT, settles a live result or creates
// the empty canned result table; execution then only moves rows.
//
// Column resolution: a column token is bound to a source table and one of
// its fields (FieldNumber is the table's field number) through one of four
// resolvers the verifier calls: source columns of the token's own query;
// the same reaching out to enclosing queries (a correlated sub-query), with
// the column of an IN sub-query bound to the sub-query's result column; and
// the two passes over HAVING, the first binding only aggregate arguments,
// the second binding names to result columns.
//
// A failure anywhere closes every table the statement opened and deletes a
// result table that preparation created; nothing is left in the private
// directory and the statement can be prepared again.
#include <algorithm>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_tree.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

TDataQuery& QueryOf(void* context) { return *static_cast<TDataQuery*>(context); }

// The query a token was parsed in; the given one when it has none.
TDataQuery& OwnerOf(TDataQuery& query, const TExpToken& column) {
    return column.Query != nullptr ? *static_cast<TDataQuery*>(column.Query) : query;
}

void BindToField(TExpToken& column, TSourceTable& table, int32_t fieldNumber) {
    const TFieldDesc& field = table.Cursor->GetTableFieldDesc(fieldNumber);
    column.SourceTable = &table;
    column.FieldNumber = static_cast<int16_t>(fieldNumber);
    column.TableName = table.CorrelationName;
    column.DataType = field.DataType;
    column.SubType = field.SubType;
    column.SetDataSize(field.DataSize);
    column.Scale = field.Scale;
}

void BindToResult(TExpToken& column, const TResultField& field) {
    column.SourceTable = nullptr;
    column.FieldNumber = static_cast<int16_t>(field.FieldNumber);
    column.DataType = field.DataType;
    column.SubType = field.SubType;
    column.SetDataSize(field.Size);
    column.Scale = field.Scale;
}

bool ResolveIn(TDataQuery& query, TExpToken& column) {
    int32_t fieldNumber = 0;
    TSourceTable* table = query.FindSourceTable(column.TableName, column.Name, fieldNumber, false);
    if (table == nullptr) return false;
    BindToField(column, *table, fieldNumber);
    return true;
}

// Source columns of the statement that owns the token.
bool SourceColumn(void* context, TExpToken& column) {
    return ResolveIn(OwnerOf(QueryOf(context), column), column);
}

// Source columns, reaching out to enclosing queries; the column standing for
// an IN sub-query binds to the sub-query's result column.
bool OuterColumn(void* context, TExpToken& column) {
    TDataQuery& owner = OwnerOf(QueryOf(context), column);
    if (column.Name.empty()) {
        if (owner.SubQueryKind != sqInPredicate || &owner == &QueryOf(context) || owner.ResultFields.empty())
            return false;
        const TResultField& result = *owner.ResultFields.front();
        if (owner.ResultIsLive && result.SourceTable != nullptr)
            BindToField(column, *result.SourceTable, result.SourceFieldNumber);
        else
            BindToResult(column, result);
        return true;
    }
    for (TDataQuery* query = &owner; query != nullptr; query = query->ParentQuery)
        if (ResolveIn(*query, column)) return true;
    return false;
}

bool IsAggregateArgument(const TExpToken& column) {
    return column.Parent != nullptr && column.Parent->Kind == ekFunction && IsAggregateCode(column.Parent->Code);
}

// HAVING, first pass: only the arguments of aggregate calls.
bool HavingArgument(void* context, TExpToken& column) {
    if (!IsAggregateArgument(column)) return true;
    return SourceColumn(context, column);
}

// HAVING, second pass: names of result columns; a column already bound to a
// result column (an aggregate call that was replaced) stays.
bool HavingResult(void* context, TExpToken& column) {
    if (column.SourceTable == nullptr && column.FieldNumber > 0 && column.DataType != 0) return true;
    TDataQuery& query = QueryOf(context);
    int32_t fieldNumber = 0;
    const TResultField* field = query.FindResultColumn(true, column.Name, fieldNumber, column.TableName);
    if (field == nullptr) return false;
    BindToResult(column, *field);
    return true;
}

// LASTAUTOINC('t') and IDENT_CURRENT('t'): a table of the statement's function tables.
void BindFunctionTable(void* context, TExpToken& call, const std::string& tableName) {
    TDataQuery& query = OwnerOf(QueryOf(context), call);
    auto table = std::make_unique<TSourceTable>(query);
    table->SetTableName(tableName);
    call.SourceTable = table.get();
    query.FunctionTables.push_back(std::move(table));
}

}  // namespace

bool TDataQuery::ResolveSourceColumn(void* context, TExpToken& column) { return SourceColumn(context, column); }
bool TDataQuery::ResolveOuterColumn(void* context, TExpToken& column) { return OuterColumn(context, column); }
bool TDataQuery::ResolveHavingArgument(void* context, TExpToken& column) { return HavingArgument(context, column); }
bool TDataQuery::ResolveHavingResult(void* context, TExpToken& column) { return HavingResult(context, column); }

// --- Column resolution ----------------------------------------------------------------------------------

TSourceTable* TDataQuery::FindSourceTable(const std::string& correlationName, const std::string& columnName,
                                          int32_t& fieldNumber, bool starAllowed) const {
    fieldNumber = 0;
    const bool star = columnName == "*" || (columnName.empty() && starAllowed);
    const auto fieldOf = [&](const TSourceTable& table) {
        return table.Cursor != nullptr && !columnName.empty() ? table.Cursor->GetTableFieldPosition(columnName) : 0;
    };
    if (!correlationName.empty()) {
        TSourceTable* table = FindTableByCorrelation(correlationName);
        if (table == nullptr) return nullptr;
        if (star) return table;
        fieldNumber = fieldOf(*table);
        return fieldNumber != 0 ? table : nullptr;
    }
    if (star) return DriverTable();
    for (const auto& table : SourceTables) {
        fieldNumber = fieldOf(*table);
        if (fieldNumber != 0) return table.get();
    }
    fieldNumber = 0;
    return nullptr;
}

TSourceTable* TDataQuery::FindTableByCorrelation(const std::string& correlationName) const {
    if (correlationName.empty()) return DriverTable();
    for (const auto& table : SourceTables)
        if (vdblb::CompareNoCase(table->CorrelationName, correlationName) == 0) return table.get();
    return nullptr;
}

TResultField* TDataQuery::FindResultColumn(bool aggregatesAllowed, const std::string& columnName,
                                           int32_t& fieldNumber, const std::string& correlationName) const {
    for (const auto& field : ResultFields) {
        const bool byColumn =
            (aggregatesAllowed || field->AggregateKind == akNone) && !field->ColumnName.empty() &&
            vdblb::CompareNoCase(field->ColumnName, columnName) == 0 &&
            (correlationName.empty() || vdblb::CompareNoCase(field->TableQualifier, correlationName) == 0);
        const bool byName = correlationName.empty() && vdblb::CompareNoCase(field->ResultName, columnName) == 0;
        if (byColumn || byName) {
            fieldNumber = field->FieldNumber;
            return field.get();
        }
    }
    fieldNumber = 0;
    return nullptr;
}

TSourceTable* TDataQuery::TableOfColumn(const TExpToken& column) const {
    if (column.SourceTable != nullptr) return static_cast<TSourceTable*>(column.SourceTable);
    const TDataQuery& owner = column.Query != nullptr ? *static_cast<const TDataQuery*>(column.Query) : *this;
    int32_t fieldNumber = 0;
    for (const TDataQuery* query = &owner; query != nullptr; query = query->ParentQuery)
        if (TSourceTable* table = query->FindSourceTable(column.TableName, column.Name, fieldNumber, false))
            return table;
    return nullptr;
}

TSourceTable* TDataQuery::TargetSourceTable() const {
    for (const auto& table : SourceTables)
        if (table->Ordinal == 1) return table.get();
    return DriverTable();
}

void TDataQuery::VerifyTree(TExpToken& root, bool condition, TColumnResolver* resolver) {
    TExpressionVerifier& verifier = Owner.GetVerifier();
    verifier.SetColumnResolver(this, resolver);
    verifier.SetFunctionTableBinder(&BindFunctionTable);
    verifier.Verify(root, condition, true);
    if (condition) verifier.CheckCondition(root, true);
}

// --- Preparation ----------------------------------------------------------------------------------------------

void TDataQuery::Prepare() {
    if (!IsStatementQuery()) {
        PrepareKind();
        return;
    }
    try {
        PrepareKind();
    } catch (...) {
        ReleasePreparation();
        throw;
    }
}

void TDataQuery::PrepareKind() {
    // A correlated sub-query names columns of this statement's tables: they
    // are open before the nested statements are prepared.
    if ((StatementType == stSelect && !IdentityQuery) || StatementType == stUpdate || StatementType == stDelete ||
        StatementType == stInsert)
        OpenSourceTables(StatementType != stSelect || RequestLive);
    for (const auto& subQuery : SubQueries)
        subQuery->Prepare();
    for (const auto& member : SetQueries)
        member->Prepare();
    switch (StatementType) {
        case stSelect:
            PrepareSelect();
            return;
        case stInsert:
            PrepareInsert();
            return;
        case stUpdate:
        case stDelete:
            PrepareUpdateOrDelete();
            return;
        case stCreateTable:
        case stAlterTable:
        case stCreateIndex:
            BuildDefinitionDescriptors();
            return;
        case stStartTransaction:
        case stRollback:
        case stCommit:
            return;
        default:
            SetResultDestination();
            return;
    }
}

// Every query of the statement, without recursion: tables closed, result
// tables that preparation made deleted, directories given back.
void TDataQuery::ReleasePreparation() noexcept {
    std::vector<TDataQuery*> pending{this};
    while (!pending.empty()) {
        TDataQuery* query = pending.back();
        pending.pop_back();
        for (const auto& nested : query->SubQueries)
            pending.push_back(nested.get());
        for (const auto& nested : query->SetQueries)
            pending.push_back(nested.get());
        try {
            query->DropResultTable();
        } catch (...) {
        }
        query->DropJoinFilters();
        for (auto* list : {&query->SourceTables, &query->FunctionTables})
            for (const auto& table : *list)
                table->Close();
    }
}

void TDataQuery::OpenSourceTables(bool writable) {
    for (std::size_t i = 0; i < SourceTables.size(); ++i) {
        SourceTables[i]->Open(writable);
        SourceTables[i]->Level = static_cast<int32_t>(i) + 1;
    }
    if (!LocaleID.Given && !SourceTables.empty())
        LocaleID.Value = static_cast<uint32_t>(SourceTables.front()->Cursor->GetLocaleID());
}

void TDataQuery::OpenFunctionTables() {
    for (const auto& table : FunctionTables)
        table->Open(false);
}

void TDataQuery::CheckTargetRight(uint32_t right) {
    TDataSession& session = Owner.GetSession();
    TSourceTable* target = TargetSourceTable();
    if (!session.IsServerSession() || target == nullptr || target->Directory == nullptr) return;
    session.CheckRight(*target->Directory, right);
}

// --- SELECT ------------------------------------------------------------------------------------------------------

void TDataQuery::PrepareSelect() {
    if (IdentityQuery) {
        SetResultDestination();
        BuildResultTable();
        return;
    }
    if (Distinct && HasGroupBy) Distinct = false;
    OpenSourceTables(RequestLive);
    ExpandSelectList();
    if (!HasGroupBy) {
        if (HasHaving)
            RaiseAt(*HavingExpression, "A GROUP BY clause must exist in order to use the HAVING clause");
        if (HasAggregateColumns && !HasNonAggregateColumns) {
            SingleGroupedRow = true;
            AggregateShortcut = CanUseAggregateShortcut();
        }
    }
    if (HasOrderBy) CheckColumnItems(OrderByFields, "ORDER BY");
    MatchOrderByIndex();
    if (IsLiveResult())
        PrepareLiveSelect();
    else
        PrepareCannedSelect();
}

void TDataQuery::PrepareLiveSelect() {
    ResultIsLive = true;
    if (HasWhere && WhereExpression) {
        VerifyTree(*WhereExpression, true, &ResolveOuterColumn);
        ExtractWhereJoins();
    }
    TSourceTable& driver = *DriverTable();
    OpenFunctionTables();
    BuildLiveFieldMap();
    ResultCursor = driver.Cursor;
    LiveSource = true;
    if (SubQueryKind == sqInPredicate || IsSetMember())
        ResultCursor->SetIndexNumber(NoIndex);
    else
        ResultCursor->SetIndexNumber(OrderByIndexServed ? OrderByIndexNumber : 0);
}

void TDataQuery::PrepareCannedSelect() {
    ResultIsLive = false;
    for (const auto& table : SourceTables)
        table->AllocRecordBuffer();
    LinkSourceTables();
    ApplyJoinClauses();
    RewriteRightJoins();
    if (TopRowCount >= 0)
        MatchOrderByIndex();
    else
        OrderByIndexServed = false;
    if (HasWhere && WhereExpression) {
        VerifyTree(*WhereExpression, true, &ResolveOuterColumn);
        ExtractWhereJoins();
    }
    if (HasHaving && HavingExpression) {
        TExpressionVerifier& verifier = Owner.GetVerifier();
        verifier.SetColumnResolver(this, &ResolveHavingArgument);
        verifier.Verify(*HavingExpression, false, true);
        BindHavingAggregates(HavingExpression);
        VerifyTree(*HavingExpression, true, &ResolveHavingResult);
    }
    SortSourceTables();
    RemoveRedundantEdges();
    if (IsGrouped() && !SingleGroupedRow)
        CheckColumnItems(GroupByFields, "GROUP BY");
    else if (Distinct)
        CheckDistinct();
    if (ScanCondition) VerifyTree(*ScanCondition, true, &ResolveOuterColumn);
    if (HasJoins) {
        VerifyJoinConditions();
        if (HasWhere && WhereExpression) ExtractWhereJoins();
    }
    SetResultDestination();
    BuildResultTable();
    OpenFunctionTables();
}

// Every join condition verified as a condition, then each split between the
// join, the target's row condition and WHERE.
void TDataQuery::VerifyJoinConditions() {
    for (const auto& table : SourceTables)
        for (const auto& join : table->Joins)
            if (join->Condition) VerifyTree(*join->Condition, true, &ResolveOuterColumn);
    for (const auto& table : SourceTables)
        table->ExtractJoinConditions();
}

// --- INSERT, UPDATE, DELETE ----------------------------------------------------------------------------------------

void TDataQuery::PrepareInsert() {
    OpenSourceTables(true);
    for (const auto& table : SourceTables)
        table->AllocRecordBuffer();
    CheckTargetRight(RightInsert);
    if (!SubQueries.empty() && SubQueries.front()->SubQueryKind == sqInsertSource) BuildInsertSelectValues();
    ResolveTargetColumns(true);
    CheckValues();
    OpenFunctionTables();
}

void TDataQuery::PrepareUpdateOrDelete() {
    const bool update = StatementType == stUpdate;
    OpenSourceTables(true);
    for (const auto& table : SourceTables)
        table->AllocRecordBuffer();
    LinkSourceTables();
    ApplyJoinClauses();
    RewriteRightJoins();
    if (HasWhere && WhereExpression) ExtractWhereJoins();
    SortSourceTables();
    CheckTargetRight(update ? RightUpdate : RightDelete);
    RemoveRedundantEdges();
    if (update) {
        ResolveTargetColumns(false);
        CheckValues();
    }
    if (HasWhere && WhereExpression) VerifyTree(*WhereExpression, true, &ResolveOuterColumn);
    if (ScanCondition) VerifyTree(*ScanCondition, true, &ResolveOuterColumn);
    if (HasJoins) {
        VerifyJoinConditions();
        if (HasWhere && WhereExpression) ExtractWhereJoins();
    }
    OpenFunctionTables();
}

}  // namespace vesora
