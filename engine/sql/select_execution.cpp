// Running a prepared statement: the nested statements first, the plan's
// header and footer, and for a SELECT the production of its rows. A live
// result only gets its filters: the dataset reads the table through them. A
// canned result is emptied and filled again from the combined source rows:
// plain, distinct (one row per digest of its values), grouped (grouping.cpp)
// and merged with the set members (set_operations.cpp).
//
// Row limits: MaxRowCount counts the rows kept (distinct rows, groups),
// never the candidates that were dropped or merged. TOP without an index
// serving the ORDER BY keeps the first rows of the result's own order as
// they come.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/field_types.h"
#include "engine/core/numeric.h"
#include "engine/core/os_services.h"
#include "engine/core/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/expression/sql_words.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/formatting.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// The engine version the plan names.
constexpr const char* PlanEngineVersion = "4.24";
// Bytes of an expression value a result column takes.
constexpr int32_t MaxExpressionValue = 512;

std::string TrimRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

std::size_t ValueBufferLength(int32_t size) {
    return static_cast<std::size_t>(std::max<int32_t>(size, MaxValueBufferSize)) + 16;
}

std::vector<uint8_t> ValueBuffer(int32_t size) { return std::vector<uint8_t>(ValueBufferLength(size), 0); }

// The rows an ORDER BY ... TOP n keeps, held in memory while the statement
// runs and written to the result table once at the end. They are kept as the
// result table's primary index would keep them: by the ORDER BY values, equal
// values in the order they came (the RecordID tie-break). A row enters a
// full set only when it sorts strictly before the last row kept, which then
// goes. Under DISTINCT a row whose record hash a kept row has is a duplicate.
class TTopRows {
public:
    // Rows held in memory at most; a larger TOP keeps its rows in the result table.
    static constexpr std::size_t MemoryLimit = 32u << 20;

    TTopRows(const TKeyLayout& keys, int32_t orderFields, int32_t count, std::size_t rowSize)
        : Keys(keys), Length(keys.FieldsLength(orderFields)), Count(static_cast<std::size_t>(count)),
          RowSize(rowSize), KeySize(static_cast<std::size_t>(keys.KeySize())) {}

    static bool Fits(int32_t count, std::size_t rowSize, std::size_t keySize) {
        return count >= 0 && static_cast<std::size_t>(count) <= MemoryLimit / (rowSize + keySize + 64);
    }

    // False when the row, its ORDER BY values filled in, cannot be among
    // the rows kept: the set is full and it does not sort before the last.
    bool MayTake(const uint8_t* row) {
        if (Count == 0) return false;
        if (Rows.size() < Count) return true;
        Keys.Build(row, Scratch.data());
        return Keys.Compare(Scratch.data(), Rows.front().Key.data(), Length) < 0;
    }

    bool HoldsDuplicate(const uint8_t* row) const {
        return Hashes.count(TDataCursor::GetRecordHash(row)) != 0;
    }

    // Takes the row when it is among the first Count so far.
    void Offer(const uint8_t* row, bool distinct) {
        if (Count == 0) return;
        Keys.Build(row, Scratch.data());
        if (Rows.size() == Count) {
            if (Keys.Compare(Scratch.data(), Rows.front().Key.data(), Length) >= 0) return;
            std::pop_heap(Rows.begin(), Rows.end(), Before());
            if (distinct) Hashes.erase(TDataCursor::GetRecordHash(Rows.back().Row.data()));
            Rows.back().Set(row, RowSize, Scratch.data(), KeySize, Sequence++);
        } else {
            Rows.emplace_back().Set(row, RowSize, Scratch.data(), KeySize, Sequence++);
        }
        std::push_heap(Rows.begin(), Rows.end(), Before());
        if (distinct) Hashes.insert(TDataCursor::GetRecordHash(row));
    }

    // Appends the kept rows in their order and forgets them.
    void WriteTo(TDataCursor& result) {
        std::sort_heap(Rows.begin(), Rows.end(), Before());
        for (auto& kept : Rows) result.AppendRecord(kept.Row.data(), {.Reposition = false});
        Rows.clear();
        Hashes.clear();
    }

private:
    struct TKept {
        std::vector<uint8_t> Row;
        std::vector<uint8_t> Key;
        uint64_t Sequence = 0;
        void Set(const uint8_t* row, std::size_t rowSize, const uint8_t* key, std::size_t keySize, uint64_t sequence) {
            Row.assign(row, row + rowSize);
            Key.assign(key, key + keySize);
            Sequence = sequence;
        }
    };
    struct TBefore {
        const TKeyLayout* Keys;
        int32_t Length;
        bool operator()(const TKept& a, const TKept& b) const {
            const int order = Keys->Compare(a.Key.data(), b.Key.data(), Length);
            return order != 0 ? order < 0 : a.Sequence < b.Sequence;
        }
    };
    TBefore Before() const { return TBefore{&Keys, Length}; }

    const TKeyLayout Keys;
    const int32_t Length;
    const std::size_t Count;
    const std::size_t RowSize;
    const std::size_t KeySize;
    uint64_t Sequence = 0;
    std::array<uint8_t, MaxKeySize> Scratch{};
    std::vector<TKept> Rows;  // a heap whose front is the last row kept
    std::set<TDigest> Hashes;
};

}  // namespace

// --- Execute -------------------------------------------------------------------------------------------------

bool TDataQuery::Execute() {
    const uint32_t start = vdblb::GetTickCount();
    WritePlanHeader();
    for (const auto& subQuery : SubQueries)
        if (!subQuery->Execute()) return false;
    for (const auto& member : SetQueries)
        if (!member->Execute()) return false;
    bool completed = true;
    switch (StatementType) {
        case stSelect:
            completed = ExecuteSelect();
            break;
        case stInsert:
            if (!SubQueries.empty() && SubQueries.front()->SubQueryKind == sqInsertSource)
                completed = ExecuteInsertSelect();
            else
                ExecuteInsertValues();
            break;
        case stUpdate:
        case stDelete:
            completed = ExecuteUpdateOrDelete();
            break;
        default:
            ExecuteOtherKind();
    }
    const uint32_t end = vdblb::GetTickCount();
    ExecutionTime = end > start ? static_cast<double>(end - start) / 1000.0 : 0.0;
    WritePlanFooter();
    return completed;
}

void TDataQuery::WritePlanHeader() {
    if (!Owner.GeneratePlan()) return;
    const std::string equals(80, '=');
    const std::string dashes(80, '-');
    if (IsSetMember()) {
        AddPlanLine(dashes);
        AddPlanLine(vdblb::SetOperationText(SetOperation) + " query");
        AddPlanLine(dashes);
    } else if (SubQueryKind != sqStatement) {
        AddPlanLine(dashes);
        AddPlanLine("Sub-query");
        AddPlanLine(dashes);
    } else {
        AddPlanLine(equals);
        AddPlanLine(std::string("SQL statement (Executed with ") + PlanEngineVersion + ")");
        AddPlanLine(equals);
    }
    AddPlanLine("");
    AddPlanLine(TrimRight(StatementText));
    AddPlanLine("");
}

void TDataQuery::WritePlanFooter() {
    if (!Owner.GeneratePlan()) return;
    if (IsSetMember() || SubQueryKind != sqStatement) {
        AddPlanLine(std::string(80, '-'));
        AddPlanLine("");
        return;
    }
    AddPlanLine(std::string(80, '='));
    AddPlanLine(">>>>> " + std::to_string(RowsAffected) + " rows affected in " + FloatToStr(ExecutionTime) +
                " seconds");
    AddPlanLine(std::string(80, '='));
}

// --- SELECT --------------------------------------------------------------------------------------------------

// An exclusive in-memory result cannot be opened by anyone else while the
// statement fills it, so its rows are written out once at the end instead
// of after each row. Results in the private directory are temporary tables,
// which keep their writes cached anyway; a result in a database folder is
// written row by row as before.
TDataQuery::TResultFill::TResultFill(TDataQuery& query)
    : Cursor_(query.ResultCursor->Exclusive && !query.ResultCursor->HoldFlushes && query.ResultDirectory != nullptr &&
                      query.ResultDirectory->IsInMemory() && !query.ResultDirectory->IsRemote()
                  ? query.ResultCursor
                  : nullptr) {
    if (Cursor_ != nullptr) Cursor_->HoldFlushes = true;
}

TDataQuery::TResultFill::~TResultFill() {
    if (Cursor_ == nullptr) return;
    // A statement that failed half-way leaves its rows written as before.
    try {
        Finish();
    } catch (...) {
    }
}

void TDataQuery::TResultFill::Finish() {
    if (Cursor_ == nullptr) return;
    TDataCursor& cursor = *Cursor_;
    Cursor_ = nullptr;
    cursor.HoldFlushes = false;
    cursor.FlushBuffers({.Force = true,
                         .TrimCaches = true,
                         .BlobsChanged = cursor.Table()->HasBlobFields(),
                         .IndexesChanged = true,
                         .DataChanged = true});
}

bool TDataQuery::ExecuteSelect() {
    const bool plan = Owner.GeneratePlan();
    if (IdentityQuery) {
        EmptyResultTable();
        ProduceIdentity();
        ResultCursor->Resynchronize();
        ResultCursor->SetIndexNumber(0);
        ResultCursor->SetToBegin();
        RowsAffected = ResultCursor->GetRecordCount();
        Executed = true;
        return true;
    }
    if (SubQueryKind == sqInPredicate && !CorrelationKnown) {
        Correlated = RefersToOuterQuery(WhereExpression.get()) || RefersToOuterQuery(ScanCondition.get());
        for (const auto& table : SourceTables) {
            if (RefersToOuterQuery(table->RowCondition.get())) Correlated = true;
            for (const auto& join : table->Joins)
                if (RefersToOuterQuery(join->Condition.get())) Correlated = true;
        }
        for (const auto& field : ResultFields)
            if (RefersToOuterQuery(field->Expression.get())) Correlated = true;
        CorrelationKnown = true;
    }

    ResetPlacement();
    if (!Owner.ParamTokens().empty()) {
        if (WhereExpression) VerifyTree(*WhereExpression, true, &ResolveOuterColumn);
        if (ScanCondition) VerifyTree(*ScanCondition, true, &ResolveOuterColumn);
        for (const auto& table : SourceTables)
            for (const auto& join : table->Joins)
                if (join->Condition) VerifyTree(*join->Condition, true, &ResolveOuterColumn);
    }

    if (plan) {
        AddPlanLine("Tables Involved");
        AddPlanLine("---------------");
        AddPlanLine("");
    }
    for (const auto& table : SourceTables) {
        table->Cursor->Refresh();
        if (plan)
            AddPlanLine(table->TableName + " (" + table->CorrelationName + ") table opened " +
                        (table->Cursor->Exclusive ? "exclusive" : "shared") + ", has " +
                        std::to_string(table->Cursor->GetTableRecordCount()) + " rows");
    }
    if (plan) AddPlanLine("");
    for (const auto& table : FunctionTables) {
        if (table->Cursor == nullptr) RaiseExecutionError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
        table->Cursor->Refresh();
    }

    if (ResultIsLive) {
        WriteResultPlan();
        if (WhereExpression) {
            WritePlacementSection();
            PlaceWhereConditions(0);
        }
        ResultCursor->SetToBegin();
        RowsAffected = ResultCursor->GetRecordCount();
        Executed = true;
        return true;
    }

    WriteResultPlan();
    TResultFill fill(*this);
    EmptyResultTable();
    if (Distinct)
        ResultCursor->SetIndexName("Distinct");
    else if (IsGrouped() && !SingleGroupedRow)
        ResultCursor->SetIndexName("GroupBy");
    else if (SubQueryKind == sqInPredicate || IsSetMember())
        ResultCursor->SetIndexNumber(NoIndex);
    else
        ResultCursor->SetIndexNumber(0);

    if (WhereExpression) {
        WritePlacementSection();
        PlaceWhereConditions(1);
    }
    if (HasJoins) OptimizeJoins();
    if (WhereExpression) PlaceWhereConditions(0);
    // The join order may have moved the table whose index serves the ORDER BY.
    if (OrderByIndexServed && !OrderByFields.empty()) {
        const int32_t number = OrderByFields.front()->ColumnNumber;
        if (number < 1 || static_cast<std::size_t>(number) > ResultFields.size() ||
            ResultFields[static_cast<std::size_t>(number) - 1]->SourceTable != DriverTable())
            OrderByIndexServed = false;
    }

    WriteScanConditionSection();
    if (plan && HasJoins) {
        AddPlanLine("Join Execution");
        AddPlanLine("--------------");
        AddPlanLine("");
        if (JoinOptimizeCosts) {
            AddPlanLine("Costs ARE being taken into account when executing this join");
            AddPlanLine("Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
                        "stop considering costs when optimizing this join");
        } else {
            AddPlanLine("Costs ARE NOT being taken into account when executing this join");
            AddPlanLine("Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to "
                        "consider costs when optimizing this join");
        }
        AddPlanLine("");
    }

    bool completed = true;
    if (IsGrouped())
        completed = SingleGroupedRow ? ProduceSingleGroup() : ProduceGroups();
    else
        completed = ProduceRows(Distinct);
    if (completed && !SetQueries.empty()) MergeSetOperations();
    fill.Finish();
    ResultCursor->Resynchronize();
    ResultCursor->SetIndexNumber(0);
    ResultCursor->SetToBegin();
    RowsAffected = ResultCursor->GetRecordCount();
    Executed = true;
    return completed;
}

void TDataQuery::WriteResultPlan() {
    if (!Owner.GeneratePlan()) return;
    AddPlanLine("Result Set Generation");
    AddPlanLine("---------------------");
    AddPlanLine("");
    const TSourceTable* driver = DriverTable();
    const std::string tableName = driver != nullptr ? driver->TableName : std::string();
    const auto indexLine = [&](bool natural) {
        const TDataCursor* cursor = driver != nullptr ? driver->Cursor : nullptr;
        const int32_t number = OrderByIndexServed ? OrderByIndexNumber : 0;
        if (natural)
            AddPlanLine("Result set will be in physical record order for the table " + tableName);
        else if (number <= 0 || cursor == nullptr)
            AddPlanLine("Result set will be ordered by the primary index for the table " + tableName);
        else
            AddPlanLine("Result set will be ordered by the secondary index " + cursor->GetIndexDesc(number).GetName() +
                        " for the table " + tableName);
        AddPlanLine("");
    };
    if (ResultIsLive) {
        AddPlanLine("Result set will be live");
        AddPlanLine("");
        AddPlanLine("Result set will consist of one or more rows");
        AddPlanLine("");
        indexLine(SubQueryKind == sqInPredicate || IsSetMember());
        return;
    }
    AddPlanLine("Result set will be canned");
    AddPlanLine("");
    if (SingleGroupedRow) {
        AddPlanLine("Result set will consist of one grouped row");
        AddPlanLine("");
    } else if (IsGrouped()) {
        AddPlanLine("Result set will consist of one or more grouped rows");
        AddPlanLine("");
        AddPlanLine("Result set will be grouped by the following column(s) using a temporary index:");
        AddPlanLine("");
        for (const auto& item : GroupByFields) {
            const int32_t number = item->ColumnNumber;
            if (number >= 1 && static_cast<std::size_t>(number) <= ResultFields.size())
                AddPlanLine(ResultFields[static_cast<std::size_t>(number) - 1]->ResultName);
        }
        AddPlanLine("");
        if (HasHaving && HavingExpression) {
            AddPlanLine("The expression:");
            AddPlanLine("");
            AddPlanLine(vdblb::ExpressionToText(HavingExpression.get()));
            AddPlanLine("");
            AddPlanLine("will be applied to each grouped row in the result set after the result set is generated");
            AddPlanLine("");
        }
    } else if (Distinct) {
        AddPlanLine("Result set will consist of one or more distinct rows");
        AddPlanLine("");
        AddPlanLine("Duplicate result set rows will be removed using a temporary index on all of the result set "
                    "columns");
        AddPlanLine("");
    } else {
        AddPlanLine("Result set will consist of one or more rows");
        AddPlanLine("");
    }
    if (HasOrderBy && OrderByIndexServed) {
        indexLine(false);
    } else if (HasOrderBy) {
        AddPlanLine(OrderByNoCase
                        ? "Result set will be ordered by the following column(s) using a case-insensitive temporary "
                          "index:"
                        : "Result set will be ordered by the following column(s) using a case-sensitive temporary "
                          "index:");
        AddPlanLine("");
        const TIndexDesc& primary = ResultCursor->GetIndexDesc(0);
        for (uint8_t k = 0; k < primary.FieldCount; ++k) {
            const auto field = static_cast<uint16_t>(primary.FieldNumbers[k]);
            if (field == 0xFFFF || field == 0xFFFE) continue;
            AddPlanLine(ResultCursor->GetFieldDesc(field).GetName() +
                        (primary.FieldDescending[k] != 0 ? " DESC" : " ASC"));
        }
        AddPlanLine("");
    } else if (IsGrouped() && !SingleGroupedRow) {
        AddPlanLine("Result set will be ordered by the temporary index created for the grouping");
        AddPlanLine("");
    }
    if (!SetQueries.empty()) {
        AddPlanLine("Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
                    "operations, and any distinct merging will use a temporary index");
        AddPlanLine("");
    }
}

// A prepared statement may run again: the result starts empty.
void TDataQuery::EmptyResultTable() {
    TDataCursor& cursor = *ResultCursor;
    cursor.DropFilter(nullptr);
    SubQueryFilter = nullptr;
    if (cursor.GetTableRecordCount() == 0) return;
    cursor.SetIndexNumber(NoIndex);
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    while (cursor.GetTableRecordCount() > 0) {
        cursor.SetToBegin();
        if (cursor.GetNextRecord(record.data()) != 0) break;
        cursor.DeleteRecord(record.data());
    }
    cursor.Resynchronize();
}

// --- Producers ------------------------------------------------------------------------------------------------

void TDataQuery::CountProgress(bool& abort) {
    TDataCursor& driver = *DriverTable()->Cursor;
    const int32_t physical = driver.GetPhysicalRecNo();
    if (physical == LastPhysical) return;
    LastPhysical = physical;
    ++ProgressRows;
    // A total of 0 (rows added since it was counted) or a count beyond it never reports past 100.
    if (ProgressTotal <= 0) return;
    const auto percent = static_cast<int32_t>(
        std::min<int64_t>(100, static_cast<int64_t>(ProgressRows) * 100 / static_cast<int64_t>(ProgressTotal)));
    if (percent >= LastPercent + Owner.GetProgressStepPercent()) {
        ReportProgress(percent, abort);
        LastPercent = percent;
    }
}

void TDataQuery::ReportFinalProgress() {
    if (Aborted || LastPercent >= 100) return;
    bool ignored = false;
    ReportProgress(100, ignored);
    LastPercent = 100;
}

void TDataQuery::ReportProgress(int32_t percent, bool& abort) {
    LetGoReadRuns();
    Owner.ReportQueryProgress(percent, abort);
}

void TDataQuery::LetGoReadRuns() noexcept {
    for (TDataQuery* query = this; query != nullptr; query = query->ParentQuery)
        for (const auto& table : query->SourceTables)
            if (table->Cursor != nullptr) table->Cursor->LetGoReadRun();
}

// A run is as long as a long scan's lock step (the table's records divided
// by TableMaxReadLockCount), which bounds how long a writer of another
// process waits. Only a SELECT whose result nobody else can open: a result
// in a database folder is written under its own locks, which a run's read
// lock must not be held across.
void TDataQuery::WalkInReadRuns(TDataCursor& source, TReadRunsList& runs) const {
    const TDataQuery* statement = this;
    while (statement->ParentQuery != nullptr) statement = statement->ParentQuery;
    if (statement->StatementType != stSelect || ResultCursor == nullptr || ResultCursor->Table() == nullptr ||
        ResultCursor->Table()->LockEntry() != nullptr || source.Table() == nullptr ||
        source.Table() == ResultCursor->Table() || source.IsRemote())
        return;
    const int32_t lockCount = std::max<int32_t>(1, source.GetSession().Engine().Settings().TableMaxReadLockCount);
    runs.push_back(
        std::make_unique<TDataCursor::TReadRuns>(source, std::max(1, source.GetTableRecordCount() / lockCount)));
}

void TDataQuery::CopyDriverRecordID(uint8_t* row) {
    if (!ResultCursor->KeepRecordIds) return;
    TDataCursor::SetRecordID(row, TDataCursor::GetRecordID(DriverTable()->RecordBuffer.data()));
}

bool TDataQuery::ProduceRows(bool distinct) {
    TDataCursor& result = *ResultCursor;
    const auto size = static_cast<std::size_t>(result.GetRecordSize());
    std::vector<uint8_t> row(size, 0);
    std::vector<uint8_t> scratch(size, 0);
    std::vector<uint8_t> found(size, 0);
    TSourceTable& driver = *DriverTable();
    ProgressTotal = driver.Cursor->GetRecordCount();
    ProgressRows = 0;
    LastPercent = 0;
    LastPhysical = -1;
    Aborted = false;
    if (OrderByIndexServed) driver.Cursor->SetIndexNumber(OrderByIndexNumber);
    // BLOB columns are read through the cursor's BLOB handles: those rows step through the cursor.
    if (!OrderByIndexServed && !HasBlobColumns) driver.BeginLiveRuns();
    struct TEndRuns {
        TSourceTable& Table;
        ~TEndRuns() { Table.EndLiveRuns(); }
    } endRuns{driver};
    TReadRunsList readRuns;
    for (const auto& table : SourceTables)
        if (table->Cursor != nullptr) WalkInReadRuns(*table->Cursor, readRuns);
    PlanPlainCopies();
    struct TUnplan {
        TDataQuery& Query;
        ~TUnplan() { Query.PlainCopies.clear(); }
    } unplan{*this};
    // One table and a result ordered by RecordID alone: the rows keep the source's RecordIDs.
    const bool keepIds = SourceTables.size() == 1 && result.GetIndexDesc(0).FieldCount == 1;
    result.KeepRecordIds = keepIds;
    struct TRestore {
        TDataCursor& Cursor;
        ~TRestore() { Cursor.KeepRecordIds = false; }
    } restore{result};
    const bool throughTop = TopRowCount >= 0 && SetQueries.empty() && !OrderByIndexServed;
    // An ordered TOP of plain rows is kept in memory until the end.
    std::unique_ptr<TTopRows> top;
    if (throughTop && HasOrderBy && !OrderByFields.empty() && result.Table() != nullptr &&
        !result.Table()->HasBlobFields() &&
        TTopRows::Fits(TopRowCount, size, static_cast<std::size_t>(result.GetIndexDesc(0).KeySize))) {
        const int32_t active = result.GetIndexNumber();
        result.SetIndexNumber(0);
        // Only while the ORDER BY values stop before the RecordID tie-break,
        // which a row gets when it is written.
        const auto fields = static_cast<int32_t>(std::min<std::size_t>(OrderByFields.size(), 127));
        if (fields < result.GetKeyLayout().FieldCount())
            top = std::make_unique<TTopRows>(result.GetKeyLayout(), fields, TopRowCount, size);
        result.SetIndexNumber(active);
    }

    // Without DISTINCT or computed columns a row is first given its ORDER
    // BY values alone, and filled whole only when it may be kept (unless
    // those are all its columns).
    std::vector<bool> orderColumns;
    if (top && !distinct && !ComputedColumns) {
        const TIndexDesc& primary = result.GetIndexDesc(0);
        orderColumns.assign(static_cast<std::size_t>(result.GetFieldCount()) + 1, false);
        const auto fields = std::min<std::size_t>(OrderByFields.size(), primary.FieldCount);
        for (std::size_t k = 0; k < fields; ++k) {
            const int32_t number = primary.FieldNumbers[k];
            if (number >= 1 && static_cast<std::size_t>(number) < orderColumns.size())
                orderColumns[static_cast<std::size_t>(number)] = true;
        }
        const bool others = std::any_of(ResultFields.begin(), ResultFields.end(), [&](const auto& field) {
            const auto number = static_cast<std::size_t>(field->FieldNumber);
            return !field->IsExpression && (number >= orderColumns.size() || !orderColumns[number]);
        });
        if (!others) orderColumns.clear();
    }

    // The record hashes of the distinct rows in the result, which the
    // result's Distinct index would find. Past the limit the set is dropped
    // and that index is searched instead.
    TDigestSet distinctRows(0);
    bool hashedDistinct = distinct && !top && !throughTop;

    int32_t produced = 0;
    bool has = First();
    while (has) {
        CountProgress(Aborted);
        if (Aborted) break;
        if (!ScanConditionHolds() || !CandidateConditionHolds()) {
            ReleaseRowBlobs();
            has = Next();
            continue;
        }
        if (ReachedRowLimit(produced)) {
            ReleaseRowBlobs();
            break;
        }
        result.InitNewRecord(row.data());
        if (!orderColumns.empty()) {
            FillResultRow(row.data(), &orderColumns);
            if (!top->MayTake(row.data())) {
                ++produced;  // as a row offered and turned away
                ReleaseRowBlobs();
                has = Next();
                continue;
            }
        }
        FillResultRow(row.data());
        if (ComputedColumns) FillExpressionColumns(row.data());
        CopyDriverRecordID(row.data());
        bool keep = true;
        if (distinct) {
            TDataCursor::SetRecordHash(row.data(), result.ComputeRecordHash(row.data()));
            if (hashedDistinct && static_cast<int64_t>(distinctRows.Size()) >= DistinctHashLimit) {
                // Too many to hold: the Distinct index, which every append
                // keeps, answers from here on.
                hashedDistinct = false;
                distinctRows.Release();
            }
            if (top)
                keep = !top->HoldsDuplicate(row.data());
            else if (hashedDistinct)
                keep = distinctRows.Insert(TDataCursor::GetRecordHash(row.data()));
            else
                keep = !result.FindByRecordKey(row.data(), found.data());
        }
        if (keep) {
            if (top)
                top->Offer(row.data(), distinct);
            else if (throughTop)
                InsertTopRow(row.data(), scratch.data());
            else
                result.AppendRecord(row.data(),
                                    {.Reposition = false, .SkipUniqueChecks = RowKeepsKeysUnique(result, row.data())});
            ++produced;
        }
        FreeResultBlobs(row.data());
        ReleaseRowBlobs();
        has = Next();
    }
    if (top) top->WriteTo(result);
    if (OrderByIndexServed) driver.Cursor->SetIndexNumber(0);
    ReportFinalProgress();
    return !Aborted;
}

void TDataQuery::ProduceIdentity() {
    TDataCursor& result = *ResultCursor;
    std::vector<uint8_t> row(static_cast<std::size_t>(result.GetRecordSize()), 0);
    result.InitNewRecord(row.data());
    const int32_t value = Owner.GetSession().LastAutoIncValue;
    result.SetFieldValue(1, row.data(), reinterpret_cast<const uint8_t*>(&value), true);
    result.AppendRecord(row.data(), {.Reposition = false});
}

// The producers count the rows they kept, so under DISTINCT a duplicate
// does not use up TOP: once TOP distinct rows are in, in the order the
// result is read in, no later row can be among the first TOP.
bool TDataQuery::ReachedRowLimit(int32_t rowsProduced) const {
    if (MaxRowCount >= 0 && rowsProduced >= MaxRowCount) return true;
    return TopRowCount >= 0 && SetQueries.empty() && !HasHaving && !IsGrouped() &&
           (!HasOrderBy || OrderByIndexServed) && rowsProduced == TopRowCount;
}

void TDataQuery::InsertTopRow(uint8_t* row, uint8_t* scratch) {
    TDataCursor& result = *ResultCursor;
    const int32_t saved = result.GetIndexNumber();
    struct TRestore {
        TDataCursor& Cursor;
        int32_t Index;
        ~TRestore() {
            try {
                if (Cursor.GetIndexNumber() != Index) Cursor.SetIndexNumber(Index);
            } catch (...) {
            }
        }
    } restore{result, saved};
    if (saved != 0) result.SetIndexNumber(0);
    if (result.GetTableRecordCount() < TopRowCount) {
        result.AppendRecord(row);
        return;
    }
    // Full: the row goes in only when its ORDER BY values sort before those
    // of the last row kept (after equal ones it would be the last itself).
    // Without ORDER BY the first rows stay.
    if (OrderByFields.empty() || TopRowCount == 0) return;
    const auto fields = static_cast<int32_t>(std::min<std::size_t>(OrderByFields.size(), 127));
    result.SetToEnd();
    if (result.GetPriorRecord(scratch) != 0) return;
    std::array<uint8_t, MaxKeySize> last{};
    std::array<uint8_t, MaxKeySize> wanted{};
    result.BuildKey(scratch, last.data());
    result.BuildKey(row, wanted.data());
    const int32_t length = result.GetKeyLayout().FieldsLength(fields);
    if (result.CompareKeys(wanted.data(), last.data(), length) >= 0) return;
    result.DeleteRecord(scratch);
    result.AppendRecord(row);
}

void TDataQuery::TrimToTop() {
    if (TopRowCount < 0) return;
    TDataCursor& result = *ResultCursor;
    result.SetIndexNumber(0);
    result.Resynchronize();
    std::vector<uint8_t> record(static_cast<std::size_t>(result.GetRecordSize()), 0);
    while (result.GetTableRecordCount() > TopRowCount) {
        result.SetToEnd();
        if (result.GetPriorRecord(record.data()) != 0) break;
        result.DeleteRecord(record.data());
    }
}

void TDataQuery::ReleaseRowBlobs() {
    if (!HasBlobColumns) return;
    for (const auto& table : SourceTables) {
        if (table->Cursor == nullptr || table->RecordBuffer.empty()) continue;
        table->Cursor->StoreBlobReferences(table->RecordBuffer.data(), true);
        table->Cursor->FreeAllBlobs(true, false);
    }
}

void TDataQuery::FreeResultBlobs(uint8_t* row) {
    for (const int32_t field : OpenResultBlobs) {
        try {
            ResultCursor->FreeBlob(field, row);
        } catch (...) {
        }
    }
    OpenResultBlobs.clear();
}

// --- One row --------------------------------------------------------------------------------------------------

void TDataQuery::WriteResultBlob(int32_t fieldNumber, uint8_t* row, const uint8_t* data, int32_t size) {
    TDataCursor& result = *ResultCursor;
    result.OpenBlob(fieldNumber, row, BlobWrite);
    OpenResultBlobs.push_back(fieldNumber);
    if (size > 0) result.WriteBlob(fieldNumber, row, false, 0, size, data);
}

// A value of the source type stored in the column, prepared by its aggregate kind.
bool TDataQuery::StoreColumnValue(const TResultField& field, uint8_t* row, bool isNull, uint8_t sourceType,
                                  int32_t sourceSize, uint8_t sourceScale, std::vector<uint8_t>& value,
                                  std::size_t zeroFrom) {
    TDataCursor& result = *ResultCursor;
    const int32_t number = field.FieldNumber;
    if (isNull) {
        result.SetFieldValue(number, row, nullptr, true);
        return false;
    }
    const auto store = [&](int32_t fieldNumber, const auto& v) {
        result.SetFieldValue(fieldNumber, row, reinterpret_cast<const uint8_t*>(&v), true);
    };
    switch (field.AggregateKind) {
        case akCount:
            store(number, int32_t{1});
            return false;
        case akStdDev: {
            const double x = sourceType == TYPE_BCD
                                 ? static_cast<double>(vdblb::BcdToCurrency(*reinterpret_cast<const vdblb::TBcd*>(value.data()))) /
                                       static_cast<double>(vdblb::CurrencyScale)
                                 : static_cast<double>(vdblb::ValueAsFloat(sourceType, value.data()));
            if (field.StdDevSumField > 0) store(field.StdDevSumField, x);
            store(number, x * x);
            if (field.StdDevCountField > 0) store(field.StdDevCountField, int32_t{1});
            return false;
        }
        default:
            break;
    }
    const TFieldDesc& target = result.GetFieldDesc(number);
    bool rewritten = false;
    if (sourceType != target.DataType) {
        rewritten = true;
        if (!vdblb::ConvertFieldValue(sourceType, static_cast<uint16_t>(sourceSize), sourceScale, value.data(),
                                      target.Scale, target.DataSize, target.DataType)) {
            result.SetFieldValue(number, row, nullptr, true);
            return rewritten;
        }
    } else if (target.DataType == TYPE_STRING) {
        // A text longer than the column is cut on a whole character; what
        // follows the text is cleared, as far as it may hold anything.
        const std::size_t length = strnlen(reinterpret_cast<const char*>(value.data()), value.size());
        const auto room = static_cast<std::size_t>(std::max<int32_t>(target.DataSize - 1, 0));
        if (length <= room) {
            const std::size_t end = std::min(value.size(), std::max(zeroFrom, length));
            std::memset(value.data() + length, 0, end - length);
        } else {
            const std::string text =
                CutUtf8(std::string_view(reinterpret_cast<const char*>(value.data()), length), room);
            std::memset(value.data(), 0, value.size());
            std::memcpy(value.data(), text.data(), text.size());
            rewritten = true;
        }
    }
    result.SetFieldValue(number, row, value.data(), true);
    if (field.AggregateKind == akAvg && field.AvgCountField > 0) store(field.AvgCountField, int32_t{1});
    return rewritten;
}

void TDataQuery::ClearRowValue(int32_t size) {
    const std::size_t width = ValueBufferLength(size);
    if (RowValue.size() != width)
        RowValue.assign(width, 0);
    else
        std::memset(RowValue.data(), 0, std::min(RowValueUsed, width));
    // Until the caller knows how far the value it puts there reaches.
    RowValueUsed = width;
}

// A column whose value storing would leave as its source record holds it:
// the same type and width, neither a BLOB nor a logical value, into a
// result without computed fields. A text is copied as storing it leaves
// it: its trailing spaces dropped (unless the column is fixed), NULL when
// nothing is left; a text longer than the column holds goes through its
// value, which cuts it on a whole character.
void TDataQuery::PlanPlainCopies() {
    PlainCopies.assign(ResultFields.size(), TPlainCopy{});
    TDataCursor& result = *ResultCursor;
    if (result.HasComputedFields()) return;
    for (std::size_t i = 0; i < ResultFields.size(); ++i) {
        const TResultField& field = *ResultFields[i];
        if (field.IsExpression || field.CountStar || field.AggregateKind != akNone || field.SourceTable == nullptr ||
            field.SourceTable->Cursor == nullptr || field.SourceFieldNumber < 1 || field.FieldNumber < 1)
            continue;
        const TFieldDesc& source = field.SourceTable->Cursor->GetTableFieldDesc(field.SourceFieldNumber);
        const TFieldDesc& target = result.GetFieldDesc(field.FieldNumber);
        if (source.DataType != target.DataType || source.DataSize != target.DataSize || target.DataSize == 0 ||
            target.Computed != 0 || source.FieldNo == RecordIDKeyField || target.FieldNo == RecordIDKeyField ||
            source.FieldNo == RecordHashKeyField || target.FieldNo == RecordHashKeyField)
            continue;
        TPlainCopy& copy = PlainCopies[i];
        switch (target.DataType) {
            case TYPE_BLOB:
            case TYPE_BOOLEAN:
                continue;
            case TYPE_STRING:
                if (target.CharCase != 0 || target.DataSize > MaxValueBufferSize) continue;
                copy.Kind = 2;
                copy.Fixed = target.SubType == SUBTYPE_FIXED;
                break;
            default:
                copy.Kind = 1;
                break;
        }
        copy.From = source.Offset;
        copy.To = target.Offset;
        copy.Size = target.DataSize;
    }
}

bool TDataQuery::CopyPlainValue(const TPlainCopy& copy, const uint8_t* record, uint8_t* row) {
    uint8_t* to = row + copy.To;
    const uint8_t* from = record != nullptr ? record + copy.From : nullptr;
    if (from == nullptr || from[0] == 0) {
        std::memset(to + 1, 0, copy.Size);
        to[0] = 0;
        return true;
    }
    if (copy.Kind == 1) {
        std::memcpy(to + 1, from + 1, copy.Size);
        to[0] = 1;
        return true;
    }
    const char* text = reinterpret_cast<const char*>(from + 1);
    std::size_t length = strnlen(text, copy.Size);
    if (length + 1 > copy.Size) return false;
    if (!copy.Fixed)
        while (length > 0 && text[length - 1] == ' ') --length;
    std::memset(to + 1, 0, copy.Size);
    std::memcpy(to + 1, text, length);
    to[0] = length > 0 ? 1 : 0;
    return true;
}

void TDataQuery::FillResultRow(uint8_t* row, const std::vector<bool>* only) {
    for (std::size_t place = 0; place < ResultFields.size(); ++place) {
        const auto& field = ResultFields[place];
        if (field->IsExpression) continue;
        if (only != nullptr && (field->FieldNumber < 0 || static_cast<std::size_t>(field->FieldNumber) >= only->size() ||
                                !(*only)[static_cast<std::size_t>(field->FieldNumber)]))
            continue;
        TSourceTable* table = field->SourceTable;
        if (table == nullptr || table->Cursor == nullptr) continue;
        TDataCursor& source = *table->Cursor;
        uint8_t* record = table->RecordBuffer.data();
        const bool hasRow = table->HasRow() && !table->RecordBuffer.empty();
        if (place < PlainCopies.size() && PlainCopies[place].Kind != 0 &&
            CopyPlainValue(PlainCopies[place], hasRow ? record : nullptr, row))
            continue;
        if (field->CountStar) {
            ClearRowValue(4);
            StoreColumnValue(*field, row, false, TYPE_INTEGER, 4, 0, RowValue);
            continue;
        }
        const TFieldDesc& desc = source.GetTableFieldDesc(field->SourceFieldNumber);
        if (field->DataType == TYPE_BLOB && desc.DataType == TYPE_BLOB) {
            if (!hasRow || !source.GetTableFieldValue(field->SourceFieldNumber, record, nullptr)) {
                ResultCursor->SetFieldValue(field->FieldNumber, row, nullptr, true);
                continue;
            }
            const int32_t size = source.OpenBlob(field->SourceFieldNumber, record, BlobRead, true, true);
            std::vector<uint8_t> content(static_cast<std::size_t>(std::max(size, 0)));
            try {
                int32_t read = 0;
                if (size > 0)
                    source.ReadBlob(field->SourceFieldNumber, record, true, 0, size, content.data(), read);
            } catch (...) {
                source.FreeBlob(field->SourceFieldNumber, record, 0, true);
                throw;
            }
            source.FreeBlob(field->SourceFieldNumber, record, 0, true);
            WriteResultBlob(field->FieldNumber, row, content.data(), size);
            continue;
        }
        // A row has a value per column: the buffer is cleared only as far
        // as the column before wrote, not at its whole width.
        ClearRowValue(desc.DataSize);
        const bool isNull = !hasRow || !source.GetTableFieldValue(field->SourceFieldNumber, record, RowValue.data());
        const std::size_t extent = std::min(RowValue.size(), std::max<std::size_t>(desc.DataSize, 4));
        if (!StoreColumnValue(*field, row, isNull, desc.DataType, desc.DataSize, desc.Scale, RowValue, extent))
            RowValueUsed = isNull ? 0 : extent;
    }
}

void TDataQuery::FillExpressionColumns(uint8_t* row) {
    TDataEngine& engine = Owner.GetSession().Engine();
    for (const auto& field : ResultFields) {
        if (!field->IsExpression || field->AggregatesInside || !field->Expression) continue;
        TExpToken* expression = field->Expression.get();
        if (field->AggregateKind != akNone && expression->GetArgument(0) != nullptr)
            expression = expression->GetArgument(0);
        vdblb::EvaluateExpression(engine, *expression, nullptr, this, &ReadSourceColumn, LocaleID.Value);
        StoreExpressionValue(*field, row, *expression, true);
    }
}

void TDataQuery::FillAggregateExpressions(uint8_t* row) {
    TDataEngine& engine = Owner.GetSession().Engine();
    for (const auto& field : ResultFields) {
        if (!field->AggregatesInside || !field->Expression) continue;
        vdblb::EvaluateExpression(engine, *field->Expression, row, this, &ReadResultColumn, LocaleID.Value);
        StoreExpressionValue(*field, row, *field->Expression, false);
    }
}

void TDataQuery::StoreExpressionValue(const TResultField& field, uint8_t* row, const TExpToken& value,
                                      bool byAggregate) {
    const bool isNull = value.IsNull || value.DataType == 0;
    if (field.DataType == TYPE_BLOB) {
        if (isNull) {
            ResultCursor->SetFieldValue(field.FieldNumber, row, nullptr, true);
            return;
        }
        int32_t size = value.DataSize;
        if ((value.DataType == TYPE_STRING || (value.DataType == TYPE_BLOB && value.SubType == SUBTYPE_MEMO)) &&
            size > 0 && value.Value[static_cast<std::size_t>(size - 1)] == 0)
            --size;
        WriteResultBlob(field.FieldNumber, row, value.Value.get(), size);
        return;
    }
    // The column holds every text the expression can give, up to the longest
    // a column can hold: one beyond is refused, never cut.
    const TFieldDesc& column = ResultCursor->GetFieldDesc(field.FieldNumber);
    if (!isNull && value.DataType == TYPE_STRING && column.DataType == TYPE_STRING &&
        strnlen(reinterpret_cast<const char*>(value.Value.get()), static_cast<std::size_t>(value.DataSize)) >=
            column.DataSize)
        RaiseExecutionError("Text value too long for column " + column.GetName());
    const int32_t size = std::min(value.DataSize, MaxExpressionValue + 1);
    std::vector<uint8_t> buffer = ValueBuffer(size);
    if (!isNull && size > 0) std::memcpy(buffer.data(), value.Value.get(), static_cast<std::size_t>(size));
    if (value.DataType == TYPE_STRING && size > 0) buffer[static_cast<std::size_t>(size - 1)] = 0;
    if (byAggregate) {
        StoreColumnValue(field, row, isNull, value.DataType, size, value.Scale, buffer);
        return;
    }
    TResultField plain(*this);
    plain.FieldNumber = field.FieldNumber;
    StoreColumnValue(plain, row, isNull, value.DataType, size, value.Scale, buffer);
}

}  // namespace vesora
