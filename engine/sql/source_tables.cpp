// Source tables: opening them, their joins, and the nested navigation over
// the combined rows of a statement over several tables.
//
// Navigation reads each table's records into its own record buffer. A table
// is positioned for the current rows of the tables before it through the
// join that targets it: the join's condition is a filter of the target's
// cursor whose constants are the other tables' values, computed again from
// their current records at each positioning, so the cursor delivers only
// the rows that meet it; the target's row condition is then tested on each
// of those rows. When no index serves that filter, a SELECT reads the
// target once per execution into memory and lets the filter judge the copy
// (TakeRowCopy), instead of the cursor scanning the table again for every
// row of the tables before it; records whose judged fields are equal are
// judged once for each such row.
#include "engine/sql/query_items.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/engine_errors.h"
#include "engine/core/text_routines.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/sql_words.h"
#include "engine/expression/expression_tree.h"
#include "engine/expression/expression_values.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"
#include "engine/tables/filter.h"

namespace vesora {

// --- Opening ------------------------------------------------------------------------------------

void TSourceTable::Open(bool writable) {
    if (IsOpen()) return;
    TDataSession& session = Query->Owner.GetSession();
    TDataDirectory& statementDirectory = Query->Owner.GetDirectory();
    std::string path;
    if (session.IsServerSession()) {
        session.ResolveDatabaseDirectory(DatabaseName, path);
        Directory = session.OpenDataDirectory(DatabaseName, path, false, false, statementDirectory.KeepTablesOpen);
    } else if (vdblb::IsInMemoryDatabase(DatabaseName)) {
        session.ResolveDatabaseDirectory(DatabaseName, path);
        Directory = session.OpenDataDirectory(DatabaseName, path, true);
    } else {
        Directory = session.OpenDataDirectory("", DatabaseName);
    }
    try {
        if (session.IsServerSession()) {
            uint32_t rights = 0;
            session.GetDatabaseRights(DatabaseName, rights);
            session.CheckRight(*Directory, RightRead);
        }
        Cursor = new TDataCursor(*Directory);
        Cursor->SetTableName(TableName);
        Cursor->ReadOnly = !writable;
        Cursor->Exclusive = Exclusive;
        Cursor->SourceTable = true;
        Cursor->OpenCursor();
    } catch (...) {
        Close();
        throw;
    }
    RecordBuffer.clear();
}

// A session that goes frees its directories, and each directory the cursors
// and statements registered with it, whatever uses are left: a cursor or a
// directory of another directory may be gone when the statement is freed.
void TSourceTable::Close() {
    if (TSafeObject::IsValid(Cursor)) delete Cursor;
    Cursor = nullptr;
    if (TSafeObject::IsValid(Directory)) Directory->Session.CloseDataDirectory(Directory);
    Directory = nullptr;
    RecordBuffer.clear();
}

void TSourceTable::AllocRecordBuffer() {
    RecordBuffer.assign(static_cast<std::size_t>(Cursor->GetRecordSize()), 0);
}

// --- Joins --------------------------------------------------------------------------------------

TJoin& TSourceTable::AddJoin(uint8_t joinType, TExpTree condition, TSourceTable& target) {
    for (const auto& join : Joins) {
        if (join->TargetTable != &target) continue;
        if (join->JoinType != joinType && join->JoinType != jkCartesian) continue;
        join->JoinType = joinType;
        if (condition) vdblb::AppendAndCondition(join->Condition, std::move(condition));
        return *join;
    }
    Joins.push_back(std::make_unique<TJoin>(*this, joinType, target, std::move(condition)));
    return *Joins.back();
}

bool TSourceTable::HasJoin(uint8_t joinType, const TSourceTable& target) const {
    for (const auto& join : Joins)
        if (join->TargetTable == &target && join->JoinType == joinType) return true;
    return false;
}

// Levels go down the joins that are not cartesian; a table met twice (which
// a graph built by the join analysis never has) is not walked again.
void TSourceTable::SetJoinLevels() {
    std::vector<TSourceTable*> pending{this};
    std::vector<const TSourceTable*> seen;
    while (!pending.empty()) {
        TSourceTable* table = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), table) != seen.end()) continue;
        seen.push_back(table);
        for (const auto& join : table->Joins) {
            if (join->JoinType == jkCartesian) continue;
            join->TargetTable->Level = table->Level + 1;
            pending.push_back(join->TargetTable);
        }
    }
}

void TSourceTable::ExtractJoinConditions() {
    for (const auto& join : Joins)
        if (join->Condition) join->SplitCondition();
}

void TSourceTable::PrepareJoinConditions() {
    for (const auto& join : Joins) {
        if (!join->Condition) continue;
        const TExpTree filter = join->BuildFilterExpression();
        join->OptimizationLevel = join->TargetTable->Cursor->EstimateFilterOptimization(*filter, false);
    }
}

int32_t TSourceTable::LastJoinReferring(const TJoin& join) const {
    int32_t last = 0;
    for (std::size_t i = 0; i < Joins.size(); ++i)
        if (join.ConditionRefersTo(*Joins[i]->TargetTable)) last = static_cast<int32_t>(i) + 1;
    return last;
}

// --- Rows of one table ----------------------------------------------------------------------------

bool TSourceTable::RowConditionHolds() {
    TDataEngine& engine = Query->Owner.GetSession().Engine();
    const uint32_t locale = Query->LocaleID.Value;
    const auto holds = [&](TExpToken& condition) {
        vdblb::EvaluateExpression(engine, condition, RecordBuffer.data(), Query, &TDataQuery::ReadSourceColumn,
                                  locale);
        return !condition.IsNull && expression_values::Load<int16_t>(condition) != 0;
    };
    return !RowCondition || holds(*RowCondition);
}

void TDataQuery::AskCancel() {
    ReadsSinceCancelCheck = 0;
    LetGoReadRuns();
    if (Owner.CancelRequested()) throw EStatementCancelled();
}

bool TSourceTable::NextMatching() {
    AtEnd = false;
    AtBeginning = false;
    if (Copy) return StepThroughCopy(true);
    if (Runs) return StepThroughRuns();
    for (;;) {
        Query->CheckCancelled();
        if (Cursor->GetNextRecord(RecordBuffer.data()) != 0) {
            AtEnd = true;
            return false;
        }
        if (TDataCursor::GetRecordStatus(RecordBuffer.data()) == 0 && RowConditionHolds()) return true;
    }
}

bool TSourceTable::PriorMatching() {
    AtEnd = false;
    AtBeginning = false;
    if (Copy) return StepThroughCopy(false);
    Runs.reset();
    for (;;) {
        Query->CheckCancelled();
        if (Cursor->GetPriorRecord(RecordBuffer.data()) != 0) {
            AtBeginning = true;
            return false;
        }
        if (TDataCursor::GetRecordStatus(RecordBuffer.data()) == 0 && RowConditionHolds()) return true;
    }
}

// --- Runs of records --------------------------------------------------------------------------------

void TSourceTable::BeginLiveRuns() {
    Runs.reset();
    const TDataQuery* statement = Query;
    while (statement->ParentQuery != nullptr) statement = statement->ParentQuery;
    if (statement->StatementType != stSelect || Query->SourceTables.size() != 1 || !Joins.empty() || Copy ||
        Cursor == nullptr || Cursor->IsRemote() || !Cursor->ReadsLiveRuns())
        return;
    Runs = std::make_unique<TLiveRuns>();
}

bool TSourceTable::StepThroughRuns() {
    TLiveRuns& runs = *Runs;
    const auto size = RecordBuffer.size();
    for (;;) {
        Query->CheckCancelled();
        const bool changed = runs.Counters != Cursor->ChangeCounters();
        if (runs.Next >= runs.Numbers.size() || changed) {
            // A change seen since the run was read: the records after the
            // last one handed out are read again.
            const int32_t after = changed ? runs.Last : runs.Reached;
            runs.Counters = Cursor->ChangeCounters();
            runs.Next = 0;
            runs.Reached = Cursor->ReadLiveRun(after, runs.Records, runs.Numbers);
            runs.Counters = Cursor->ChangeCounters();
            if (runs.Reached == 0) {
                Cursor->SetToEnd();
                AtEnd = true;
                return false;
            }
            continue;
        }
        const std::size_t at = runs.Next++;
        std::memcpy(RecordBuffer.data(), runs.Records.data() + at * size, size);
        runs.Last = runs.Numbers[at];
        Cursor->StandOnRecord(runs.Last, RecordBuffer.data());
        if (TDataCursor::GetRecordStatus(RecordBuffer.data()) == 0 && RowConditionHolds()) return true;
    }
}

// --- Rows held in memory ----------------------------------------------------------------------------

namespace {

// Bytes the judged fields and bookmarks of one join target may take.
constexpr std::size_t RowCopyLimit = 32u << 20;

// The table fields a filter tree reads into numbers; false when it reads
// anything else (a BLOB, a field it does not know, a sub-query).
bool CollectJudgedFields(const TExpToken* node, const TDataCursor& cursor, std::vector<int32_t>& fields, int depth) {
    if (node == nullptr) return true;
    if (depth > MaxExpressionDepth) return false;
    if (node->Kind == ekColumn) {
        const int32_t number = node->FieldNumber;
        if (number < 1 || cursor.Table() == nullptr || number > cursor.Table()->GetFieldCount()) return false;
        if (cursor.GetTableFieldDesc(number).DataType == TYPE_BLOB) return false;
        fields.push_back(number);
    }
    if (!CollectJudgedFields(node->Left.get(), cursor, fields, depth + 1) ||
        !CollectJudgedFields(node->Right.get(), cursor, fields, depth + 1))
        return false;
    for (const auto& argument : node->Arguments)
        if (!CollectJudgedFields(argument.get(), cursor, fields, depth + 1)) return false;
    return true;
}

// The entries of a copy's judged fields, found by their bytes: open
// addressing over entry numbers, the bytes themselves in the copy.
class TFieldEntries {
public:
    TFieldEntries(std::vector<uint8_t>& fields, std::size_t width) : Fields(fields), Width(width) { Grow(); }

    // The entry of these bytes, appended to the copy's fields when new.
    int32_t Find(const uint8_t* bytes) {
        if (Width == 0) {  // a filter that reads no field: one entry for every record
            Count = 1;
            return 0;
        }
        const std::size_t hash = Hash(bytes);
        std::size_t slot = hash & (Slots.size() - 1);
        for (; Slots[slot] >= 0; slot = (slot + 1) & (Slots.size() - 1))
            if (std::memcmp(Entry(Slots[slot]), bytes, Width) == 0) return Slots[slot];
        const int32_t entry = Count++;
        Fields.insert(Fields.end(), bytes, bytes + Width);
        Slots[slot] = entry;
        if (static_cast<std::size_t>(Count) * 2 > Slots.size()) Grow();
        return entry;
    }

    int32_t Size() const { return Count; }

private:
    const uint8_t* Entry(int32_t entry) const { return Fields.data() + static_cast<std::size_t>(entry) * Width; }
    std::size_t Hash(const uint8_t* bytes) const {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), Width));
    }
    void Grow() {
        Slots.assign(std::max<std::size_t>(Slots.size() * 2, 64), -1);
        for (int32_t entry = 0; entry < Count; ++entry) {
            std::size_t slot = Hash(Entry(entry)) & (Slots.size() - 1);
            while (Slots[slot] >= 0) slot = (slot + 1) & (Slots.size() - 1);
            Slots[slot] = entry;
        }
    }

    std::vector<uint8_t>& Fields;
    const std::size_t Width;
    std::vector<int32_t> Slots;
    int32_t Count = 0;
};

}  // namespace

bool TSourceTable::TakeRowCopy(TFilter& filter) {
    Copy.reset();
    const TDataQuery* statement = Query;
    while (statement->ParentQuery != nullptr) statement = statement->ParentQuery;
    // Only a SELECT: a statement that writes may write the target while it reads it.
    if (statement->StatementType != stSelect || Cursor == nullptr || Cursor->IsRemote() || Cursor->IsRangeActive())
        return false;
    if (filter.IsCallback || filter.Tree == nullptr || filter.OptimizeLevel != OptimizeNone ||
        vdblb::ContainsTextSearch(filter.Tree))
        return false;
    // Another filter, even an inactive one (another join's), keeps the cursor's own scan.
    for (const auto& other : Cursor->GetFilters())
        if (other.get() != &filter) return false;
    std::vector<int32_t> fields;
    if (!CollectJudgedFields(filter.Tree, *Cursor, fields, 0)) return false;
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());

    auto copy = std::make_unique<TRowCopy>();
    copy->Filter = &filter;
    for (const int32_t number : fields) {
        const TFieldDesc& field = Cursor->GetTableFieldDesc(number);
        copy->Spans.emplace_back(field.Offset, field.DataSize + 1);
        copy->Width += field.DataSize + 1;
    }
    copy->MarkSize = std::max<int32_t>(Cursor->GetKeySize(), 8);
    const auto size = static_cast<std::size_t>(Cursor->GetRecordSize());
    copy->Record.assign(size, 0);
    const auto perRow = static_cast<std::size_t>(copy->Width + copy->MarkSize) + 2 * sizeof(int32_t);
    if (static_cast<std::size_t>(std::max(Cursor->GetRecordCount(), 0)) * perRow > RowCopyLimit) return false;
    std::vector<uint8_t> judged(static_cast<std::size_t>(copy->Width), 0);
    TFieldEntries entries(copy->Fields, judged.size());
    // One record into the copy; false past the copy's bound.
    const auto take = [&](const uint8_t* record, int32_t recordNumber, const uint8_t* bookmark) {
        if ((static_cast<std::size_t>(copy->Count) + 1) * perRow > RowCopyLimit) return false;
        auto to = judged.begin();
        for (const auto& [offset, length] : copy->Spans) to = std::copy(record + offset, record + offset + length, to);
        copy->Values.push_back(entries.Find(judged.data()));
        const std::size_t mark = copy->Marks.size();
        copy->Marks.resize(mark + static_cast<std::size_t>(copy->MarkSize), 0);
        if (bookmark != nullptr)
            std::memcpy(copy->Marks.data() + mark, bookmark, 4);
        else
            Cursor->GetBookmark(copy->Marks.data() + mark);
        copy->Numbers.push_back(recordNumber);
        ++copy->Count;
        return true;
    };
    // In natural order the copy reads only the judged fields of each slot, a
    // window of slots at a time; the bookmark is the record number.
    std::vector<std::pair<int32_t, int32_t>> parts;
    for (const auto& [offset, length] : copy->Spans) parts.emplace_back(offset, offset + length);
    bool full = false;
    const bool visited = Cursor->VisitLiveRecords(parts, [&](int32_t recordNumber, const uint8_t* record) {
        if (full) return;
        full = !take(record, recordNumber, reinterpret_cast<const uint8_t*>(&recordNumber));
    });
    if (full) return false;
    if (!visited) {
        std::vector<uint8_t> record(size, 0);
        Cursor->SetToBegin();
        while (Cursor->GetNextRecord(record.data()) == 0)
            if (!take(record.data(), Cursor->GetPhysicalRecNo(), nullptr)) return false;
    }
    copy->KeepsVerdicts = filter.JudgesRecordAndConstantsOnly;
    if (copy->KeepsVerdicts) copy->Verdicts.assign(static_cast<std::size_t>(entries.Size()), -1);
    Copy = std::move(copy);
    return true;
}

void TSourceTable::DropRowCopy() noexcept { Copy.reset(); }

void TSourceTable::ForgetCopyVerdicts() {
    if (Copy) std::fill(Copy->Verdicts.begin(), Copy->Verdicts.end(), int8_t{-1});
}

bool TSourceTable::StepThroughCopy(bool forward) {
    TRowCopy& copy = *Copy;
    for (;;) {
        Query->CheckCancelled();
        copy.Position += forward ? 1 : -1;
        if (copy.Position < 0 || copy.Position >= copy.Count) {
            copy.Position = forward ? copy.Count : -1;
            (forward ? AtEnd : AtBeginning) = true;
            return false;
        }
        const auto row = static_cast<std::size_t>(copy.Position);
        const auto entry = static_cast<std::size_t>(copy.Values[row]);
        if (copy.KeepsVerdicts && copy.Verdicts[entry] >= 0) {
            if (copy.Verdicts[entry] == 0) continue;
        } else {
            const uint8_t* judged = copy.Fields.data() + entry * static_cast<std::size_t>(copy.Width);
            for (const auto& [offset, length] : copy.Spans) {
                std::memcpy(copy.Record.data() + offset, judged, static_cast<std::size_t>(length));
                judged += length;
            }
            const bool passes = copy.Filter->RefreshRecord(copy.Numbers[row], copy.Record.data());
            if (copy.KeepsVerdicts) copy.Verdicts[entry] = passes ? 1 : 0;
            if (!passes) continue;
        }
        // The record as it is now, from the cursor, as the filtered cursor would deliver it.
        if (!Cursor->SetToBookmark(copy.Marks.data() + row * static_cast<std::size_t>(copy.MarkSize), false, false))
            continue;
        if (Cursor->GetCurRecord(RecordBuffer.data(), false) != 0) continue;
        if (TDataCursor::GetRecordStatus(RecordBuffer.data()) == 0 && RowConditionHolds()) return true;
    }
}

void TSourceTable::StandAtNoRow() {
    std::vector<TSourceTable*> pending{this};
    for (std::size_t guard = 0; !pending.empty() && guard <= Query->SourceTables.size(); ++guard) {
        TSourceTable* table = pending.back();
        pending.pop_back();
        table->Cursor->SetToEnd();
        table->AtEnd = true;
        std::fill(table->RecordBuffer.begin(), table->RecordBuffer.end(), uint8_t{0});
        for (const auto& join : table->Joins)
            pending.push_back(join->TargetTable);
    }
}

// --- Combinations -----------------------------------------------------------------------------------

namespace {

// Positions every join of the table in order; the combination holds when all
// succeed. After a failure the later targets stand at no row.
bool PositionJoins(TSourceTable& table, bool last) {
    for (std::size_t i = 0; i < table.Joins.size(); ++i) {
        if (table.Joins[i]->Position(last)) continue;
        for (std::size_t j = i + 1; j < table.Joins.size(); ++j)
            table.Joins[j]->TargetTable->StandAtNoRow();
        return false;
    }
    return true;
}

// The next (prior) combination of the joins from join i down, the tables
// before the joins staying where they are: like an odometer, the last join
// moves first, and a join that cannot move moves the one before it and
// starts again at its first (last) row. A left outer join whose target has
// no row counts as one combination.
bool AdvanceJoins(TSourceTable& table, std::size_t i, bool forward) {
    TJoin& join = *table.Joins[i];
    for (;;) {
        TSourceTable& target = *join.TargetTable;
        if (target.HasRow() && (forward ? target.NextRow() : target.PriorRow())) return true;
        target.StandAtNoRow();
        if (i == 0 || !AdvanceJoins(table, i - 1, forward)) return false;
        if (join.Position(!forward)) return true;
    }
}

}  // namespace

bool TSourceTable::FirstRow() {
    if (Copy)
        Copy->Position = -1;
    else if (Runs)
        *Runs = TLiveRuns{};
    else
        Cursor->SetToBegin();
    if (!NextMatching()) {
        if (this != Query->DriverTable()) StandAtNoRow();
        return false;
    }
    if (Joins.empty()) return true;
    do {
        if (PositionJoins(*this, false)) return true;
    } while (NextMatching());
    StandAtNoRow();
    return false;
}

bool TSourceTable::LastRow() {
    Runs.reset();
    if (Copy)
        Copy->Position = Copy->Count;
    else
        Cursor->SetToEnd();
    if (!PriorMatching()) {
        StandAtNoRow();
        return false;
    }
    if (Joins.empty()) return true;
    do {
        if (PositionJoins(*this, true)) return true;
    } while (PriorMatching());
    StandAtNoRow();
    return false;
}

bool TSourceTable::NextRow() {
    if (Joins.empty()) return NextMatching();
    if (HasRow() && AdvanceJoins(*this, Joins.size() - 1, true)) return true;
    while (NextMatching())
        if (PositionJoins(*this, false)) return true;
    StandAtNoRow();
    return false;
}

bool TSourceTable::PriorRow() {
    if (Joins.empty()) return PriorMatching();
    if (HasRow() && AdvanceJoins(*this, Joins.size() - 1, false)) return true;
    while (PriorMatching())
        if (PositionJoins(*this, true)) return true;
    StandAtNoRow();
    return false;
}

bool TSourceTable::NextDriverRow() {
    while (NextMatching())
        if (PositionJoins(*this, false)) return true;
    StandAtNoRow();
    return false;
}

// --- Joins at execution --------------------------------------------------------------------------------

TJoin::~TJoin() { DropFilter(); }

void TDataQuery::DropJoinFilters() noexcept {
    for (const auto& table : SourceTables)
        for (const auto& join : table->Joins)
            join->DropFilter();
}

// The filter lives in the target's cursor, which is gone once the target is
// closed (a closed table has no cursor; a cursor freed with its session is
// no longer valid).
void TJoin::DropFilter() noexcept {
    if (Filter == nullptr) return;
    TFilter* filter = Filter;
    Filter = nullptr;
    TargetTable->DropRowCopy();
    TDataCursor* cursor = TargetTable->Cursor;
    if (!TSafeObject::IsValid(cursor)) return;
    try {
        cursor->DropFilter(filter);
    } catch (...) {
    }
}

// Position goes to the first or last row next: the record a new filter
// leaves the inner cursor near is not read.
void TJoin::ApplyFilter() {
    if (!Condition) return;
    TDataQuery& query = *Source->Query;
    TDataCursor& cursor = *TargetTable->Cursor;
    const TFilterEvaluationContext current{
        .Locale = query.LocaleID.Value, .ColumnAccess = &TDataQuery::ReadSourceColumn, .Context = &query};
    if (Filter != nullptr) {
        if (TargetTable->HasRowCopy()) {
            Filter->ReevaluateConstants(current);
            TargetTable->ForgetCopyVerdicts();
        } else {
            cursor.ReevaluateFilter(Filter, current, false);
        }
        return;
    }
    TExpTree tree = BuildFilterExpression();
    Filter = cursor.AddFilter(nullptr, nullptr, nullptr, tree.release(),
                              {.EstimateCosts = query.JoinOptimizeCosts, .OwnsTree = true});
    if (query.Owner.GeneratePlan()) WriteFilterNotes();
    if (TargetTable->TakeRowCopy(*Filter)) {
        Filter->ReevaluateConstants(current);
        return;
    }
    cursor.ActivateFilter(Filter, false);
}

// What the plan says of a join filter when it is made.
void TJoin::WriteFilterNotes() {
    TDataQuery& query = *Source->Query;
    if (vdblb::ContainsTextSearch(Condition.get())) {
        query.AddPlanLine("NOTE: Optimized TEXTSEARCH() conditions do not use statistics and will show zero (0) for "
                          "any I/O costs");
        query.AddPlanLine("");
    }
    if (vdblb::ContainsNot(Condition.get())) {
        query.AddPlanLine("NOTE: Using a NOT operator will force an optimized condition to be partially-optimized "
                          "due to the need for an additional record scan to remove deleted records");
        query.AddPlanLine("");
    }
    std::string rating = (Filter->Reordered ? "has been rewritten and is " : "is ") +
                         vdblb::OptimizationLevelText(Filter->OptimizeLevel);
    if (query.JoinOptimizeCosts)
        rating += " and is estimated to cost " + std::to_string(Filter->Tree->EstimatedCost) +
                  " bytes per candidate row";
    query.AddPlanLine("The expression:");
    query.AddPlanLine("");
    query.AddPlanLine(vdblb::ExpressionToText(Condition.get()));
    query.AddPlanLine("");
    query.AddPlanLine(rating);
    query.AddPlanLine("");
}

bool TJoin::Position(bool last) {
    ApplyFilter();
    TSourceTable& target = *TargetTable;
    TDataQuery& query = *Source->Query;
    if (!PlanNoteWritten && target.RowCondition && query.Owner.GeneratePlan()) {
        PlanNoteWritten = true;
        query.AddPlanLine("The expression:");
        query.AddPlanLine("");
        query.AddPlanLine(vdblb::ExpressionToText(target.RowCondition.get()));
        query.AddPlanLine("");
        query.AddPlanLine("is " + vdblb::OptimizationLevelText(0));
        query.AddPlanLine("");
    }
    const bool found = last ? target.LastRow() : target.FirstRow();
    if (found) return true;
    target.StandAtNoRow();
    return JoinType == jkLeftOuter;
}

// --- Column values ---------------------------------------------------------------------------------------

bool TDataQuery::ReadSourceColumn(void* context, const uint8_t* record, TExpToken& column) {
    (void)record;
    auto* table = static_cast<TSourceTable*>(column.SourceTable);
    if (table == nullptr || table->Cursor == nullptr) {
        static_cast<TDataQuery*>(context)->RaiseExecutionError("Internal error: column " + column.Name +
                                                               " has no source table");
    }
    TDataCursor& cursor = *table->Cursor;
    uint8_t* buffer = table->RecordBuffer.data();
    if (!table->HasRow() || table->RecordBuffer.empty()) {
        column.IsNull = true;
        column.SetDataSize(column.DataType == TYPE_BLOB && column.SubType == SUBTYPE_MEMO ? 1 : 0);
        return true;
    }
    const TFieldDesc& field = cursor.GetTableFieldDesc(column.FieldNumber);
    if (field.DataType == TYPE_BLOB) {
        const bool isNull = !cursor.GetTableFieldValue(column.FieldNumber, buffer, nullptr);
        const bool memo = field.SubType == SUBTYPE_MEMO;
        column.IsNull = isNull;
        if (isNull) {
            column.SetDataSize(memo ? 1 : 0);
            if (memo) column.Value[0] = 0;
            return true;
        }
        const int32_t size = cursor.OpenBlob(column.FieldNumber, buffer, BlobRead, true, true);
        struct TRelease {
            TDataCursor& Cursor;
            int32_t FieldNo;
            uint8_t* Buffer;
            ~TRelease() {
                try {
                    Cursor.FreeBlob(FieldNo, Buffer, 0, true);
                } catch (...) {
                }
            }
        } release{cursor, column.FieldNumber, buffer};
        column.SetDataSize(size + (memo ? 1 : 0));
        int32_t read = 0;
        if (size > 0) cursor.ReadBlob(column.FieldNumber, buffer, true, 0, size, column.Value.get(), read);
        if (memo) column.Value[static_cast<std::size_t>(size)] = 0;
        return true;
    }
    // The query's scratch area, so that a column read for each row does not allocate.
    std::vector<uint8_t> own;
    std::vector<uint8_t>& value = context != nullptr ? static_cast<TDataQuery*>(context)->ColumnValue : own;
    value.assign(std::max<std::size_t>(field.DataSize, 8) + 1, 0);
    column.IsNull = !cursor.GetTableFieldValue(column.FieldNumber, buffer, value.data());
    int32_t size = field.DataSize;
    if (field.DataType == TYPE_STRING)
        size = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(value.data()), field.DataSize)) + 1;
    column.SetDataSize(size);
    std::memcpy(column.Value.get(), value.data(), static_cast<std::size_t>(size));
    if (field.DataType == TYPE_STRING) column.Value[static_cast<std::size_t>(size - 1)] = 0;
    return true;
}

}  // namespace vesora
