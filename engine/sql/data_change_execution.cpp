// Running INSERT, UPDATE and DELETE: each changes the target (the table
// written first) row by row through the target's cursor.
//
// A change of several rows runs inside a transaction. When the target's
// database is not already in one, the statement starts its own, restricted
// to the target, and commits it (keeping it open) every CommitInterval rows:
// an abort or an error then rolls back only the rows since the last such
// commit, and the rows affected are those committed. Inside the caller's
// transaction nothing is committed unless COMMIT INTERVAL was written.
//
// While an UPDATE or DELETE walks the target, the cursors of the statement
// on the target's table do not resynchronize when they see the table
// change: their own changes must not move them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/byte_values.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_file.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/core/index_file.h"
#include "engine/core/text_routines.h"
#include "engine/core/value_conversion.h"
#include "engine/sql/data_query.h"
#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_text.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"

namespace vesora {

namespace {

// Bytes of a value a column other than a BLOB takes.
constexpr int32_t MaxStoredValue = 513;

bool IsNullValue(const TExpToken& value) { return value.IsNull || value.DataType == 0; }

// The most records a statement locks with one call ahead of its walk.
constexpr int32_t RecordLockRun = 64;

// Lets go, however the statement ends, of the records it locked ahead and
// did not reach: another user may lock them again as soon as it returns.
struct TRecordsAheadRelease {
    TDataCursor& Cursor;
    ~TRecordsAheadRelease() { Cursor.ReleaseRecordsAhead(); }
};

}  // namespace

// --- The implicit transaction --------------------------------------------------------------------------------

TDataQuery::TIntervalCommit::TIntervalCommit(TDataQuery& query, TSourceTable& target)
    : Query(query), Target(target), Directory(*target.Directory) {}

TDataQuery::TIntervalCommit::~TIntervalCommit() {
    if (Active) RollBack();
}

void TDataQuery::TIntervalCommit::Begin() {
    Count = 0;
    Committed = 0;
    if (Directory.InTransaction()) {
        Own = false;
        Commits = Query.CommitInterval.Given;
        Interval = Query.CommitInterval.Value;
    } else {
        Own = true;
        Commits = true;
        if (Query.CommitInterval.Given) {
            Interval = Query.CommitInterval.Value;
        } else {
            const TEngineSettings& settings = Query.Owner.GetSession().Engine().Settings();
            const int32_t recordSize = std::max(Target.Cursor->GetRecordSize(), 1);
            Interval = std::min(2 * settings.MaxTableDataBufferSize / recordSize, settings.MaxTableDataBufferCount);
        }
        Directory.StartTrans(false, {Target.TableName});
        Active = true;
    }
    // An interval of 0 (written, or records larger than the buffers) commits every row.
    if (Interval < 1) Interval = 1;
    Query.RowsAffected = 0;
}

void TDataQuery::TIntervalCommit::RowChanged() {
    ++Count;
    if (!Own) Query.RowsAffected = Count;
    if (!Commits || Count % Interval != 0) return;
    Directory.CommitTrans(Query.CommitFlush, false, false);
    Target.Cursor->SaveChangeCounters();
    Committed = Count;
    Query.RowsAffected = Count;
}

void TDataQuery::TIntervalCommit::End(bool aborted) {
    if (!Own) {
        Query.RowsAffected = Count;
        return;
    }
    Active = false;
    if (aborted) {
        Directory.RollbackTrans(false);
        Query.RowsAffected = Committed;
        return;
    }
    try {
        Directory.CommitTrans(Query.CommitFlush, true, false);
    } catch (...) {
        RollBack();
        throw;
    }
    Query.RowsAffected = Count;
}

void TDataQuery::TIntervalCommit::RollBack() noexcept {
    Active = false;
    Query.RowsAffected = Committed;
    if (!Own) return;
    try {
        if (Directory.InTransaction()) Directory.RollbackTrans(false);
    } catch (...) {
    }
}

// --- Values into the target -----------------------------------------------------------------------------------

void TDataQuery::StoreTargetValue(const TUpdateField& field, uint8_t* record, const TExpToken& value,
                                  bool update) {
    TDataCursor& cursor = *field.SourceTable->Cursor;
    const int32_t number = field.FieldNumber;
    if (field.DataType == TYPE_BLOB) {
        if (IsNullValue(value) && !update) {
            cursor.SetTableFieldValue(number, record, nullptr);
            return;
        }
        cursor.OpenBlob(number, record, BlobWrite, true);
        OpenTargetBlobs.push_back(number);
        if (update) cursor.TruncateBlob(number, record, true, 0);
        if (IsNullValue(value)) return;
        int32_t size = value.DataSize;
        const bool text = value.DataType == TYPE_STRING || (value.DataType == TYPE_BLOB && value.SubType == SUBTYPE_MEMO);
        if (text && size > 0 && value.Value[static_cast<std::size_t>(size - 1)] == 0) --size;
        if (size > 0) cursor.WriteBlob(number, record, true, 0, size, value.Value.get());
        return;
    }
    if (IsNullValue(value)) {
        cursor.SetTableFieldValue(number, record, nullptr);
        return;
    }
    // A memo value standing for a long text is a text here.
    uint8_t sourceType = value.DataType;
    if (sourceType == TYPE_BLOB && value.SubType == SUBTYPE_MEMO) sourceType = TYPE_STRING;
    const int32_t size = std::clamp(value.DataSize, 0, MaxStoredValue);
    // The value's bytes in a cleared buffer, where the conversion works.
    const auto given = [&](std::vector<uint8_t>& buffer) {
        buffer.assign(static_cast<std::size_t>(std::max<int32_t>(MaxValueBufferSize, field.Size)) + 16, 0);
        if (size > 0) std::memcpy(buffer.data(), value.Value.get(), static_cast<std::size_t>(size));
        if (sourceType == TYPE_STRING) buffer[static_cast<std::size_t>(std::max(size - 1, 0))] = 0;
    };
    std::vector<uint8_t>& buffer = StoredValue;
    given(buffer);
    if (sourceType != field.DataType &&
        !vdblb::ConvertFieldValue(sourceType, static_cast<uint16_t>(size), value.Scale, buffer.data(), field.Scale,
                                  static_cast<uint16_t>(field.Size), field.DataType)) {
        const std::string where = StatementType == stInsert ? " in INSERT statement" : " in UPDATE statement";
        given(buffer);
        RaiseUnstorableValue(sourceType, static_cast<uint16_t>(size), value.Scale, buffer.data(), field.DataType,
                             field.ColumnName,
                             "type mismatch between column " + field.ColumnName + " and constant value " + value.Text,
                             where);
    }
    cursor.SetTableFieldValue(number, record, buffer.data());
}

void TDataQuery::RaiseUnstorableValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceScale,
                                      const uint8_t* value, uint8_t targetType, const std::string& column,
                                      const std::string& mismatch, const std::string& where) const {
    const bool integerColumn = targetType == TYPE_SMALLINT || targetType == TYPE_WORD ||
                               targetType == TYPE_INTEGER || targetType == TYPE_LARGEINT;
    if (integerColumn) {
        // A number reads as a float, a number's text as a 64-bit integer;
        // whatever reads so and still did not convert lies beyond the range.
        const uint8_t probe = sourceType == TYPE_STRING ? TYPE_LARGEINT : TYPE_FLOAT;
        std::vector<uint8_t> number(value, value + MaxValueBufferSize + 1);
        std::vector<uint8_t> text = number;
        const bool isNumber =
            (sourceType == TYPE_STRING || sourceType == TYPE_SMALLINT || sourceType == TYPE_WORD ||
             sourceType == TYPE_INTEGER || sourceType == TYPE_LARGEINT || sourceType == TYPE_FLOAT ||
             sourceType == TYPE_BCD) &&
            vdblb::ConvertFieldValue(sourceType, sourceSize, sourceScale, number.data(), 0, 8, probe) &&
            (probe != TYPE_FLOAT || std::isfinite(LoadAt<double>(number.data())));
        if (isNumber &&
            (sourceType == TYPE_STRING ||
             vdblb::ConvertFieldValue(sourceType, sourceSize, sourceScale, text.data(), 0, MaxValueBufferSize,
                                      TYPE_STRING)))
            RaiseExecutionError("Value " + std::string(reinterpret_cast<const char*>(text.data())) +
                                " is out of the range of column " + column + where);
    }
    RaiseExecutionError("Internal error: " + mismatch + where);
}

void TDataQuery::FreeTargetBlobs(TDataCursor& cursor, uint8_t* record) noexcept {
    for (const int32_t field : OpenTargetBlobs) {
        try {
            cursor.FreeBlob(field, record, 0, true);
        } catch (...) {
        }
    }
    OpenTargetBlobs.clear();
}

// Every value evaluated first (each sees the rows as they stand), then stored.
void TDataQuery::StoreValues(uint8_t* record, void* context, TColumnAccess* access, const uint8_t* sourceRecord,
                             bool update) {
    EvaluateValues(context, access, sourceRecord);
    for (std::size_t i = 0; i < UpdateValues.size() && i < UpdateFields.size(); ++i) {
        const TExpToken* value = UpdateValues[i]->Expression.get();
        if (value == nullptr) continue;
        TExpToken& token = *UpdateValues[i]->Expression;
        if (token.Text.empty()) token.Text = UpdateValues[i]->SourceText;
        StoreTargetValue(*UpdateFields[i], record, token, update);
    }
}

void TDataQuery::EvaluateValues(void* context, TColumnAccess* access, const uint8_t* sourceRecord) {
    TDataEngine& engine = Owner.GetSession().Engine();
    for (std::size_t i = 0; i < UpdateValues.size() && i < UpdateFields.size(); ++i)
        if (UpdateValues[i]->Expression)
            vdblb::EvaluateExpression(engine, *UpdateValues[i]->Expression, sourceRecord, context, access,
                                      LocaleID.Value);
}

// A saved value: IsNull, type, subtype and scale (one byte each), the size
// (4 bytes), then the value's bytes unless it is NULL.
void TDataQuery::SaveUpdateValues(std::vector<uint8_t>& saved) {
    EvaluateValues(this, &ReadSourceColumn, nullptr);
    for (std::size_t i = 0; i < UpdateValues.size() && i < UpdateFields.size(); ++i) {
        const TExpToken* value = UpdateValues[i]->Expression.get();
        if (value == nullptr) continue;
        const bool isNull = IsNullValue(*value);
        const int32_t size = isNull ? 0 : std::max(value->DataSize, 0);
        const std::size_t at = saved.size();
        saved.resize(at + 8 + static_cast<std::size_t>(size));
        saved[at] = isNull ? 1 : 0;
        saved[at + 1] = value->DataType;
        saved[at + 2] = value->SubType;
        saved[at + 3] = value->Scale;
        std::memcpy(saved.data() + at + 4, &size, 4);
        if (size > 0) std::memcpy(saved.data() + at + 8, value->Value.get(), static_cast<std::size_t>(size));
    }
}

void TDataQuery::StoreSavedValues(uint8_t* record, const uint8_t* saved) {
    TExpToken value;
    for (std::size_t i = 0; i < UpdateValues.size() && i < UpdateFields.size(); ++i) {
        const TExpToken* expression = UpdateValues[i]->Expression.get();
        if (expression == nullptr) continue;
        int32_t size = 0;
        std::memcpy(&size, saved + 4, 4);
        value.IsNull = saved[0] != 0;
        value.DataType = saved[1];
        value.SubType = saved[2];
        value.Scale = saved[3];
        value.SetDataSize(size);
        if (size > 0) std::memcpy(value.Value.get(), saved + 8, static_cast<std::size_t>(size));
        value.Text = expression->Text.empty() ? UpdateValues[i]->SourceText : expression->Text;
        StoreTargetValue(*UpdateFields[i], record, value, true);
        saved += 8 + static_cast<std::size_t>(size);
    }
}

void TDataQuery::SuspendTargetChangeDetection(bool on) noexcept {
    const TSourceTable* target = TargetSourceTable();
    if (target == nullptr) return;
    for (const auto& table : SourceTables) {
        if (table->Cursor == nullptr) continue;
        if (vdblb::CompareNoCase(table->DatabaseName, target->DatabaseName) != 0 ||
            vdblb::CompareNoCase(table->TableName, target->TableName) != 0)
            continue;
        table->Cursor->IgnoreOtherChanges = on;
    }
}

// --- Common steps ---------------------------------------------------------------------------------------------

// Values that hold parameters are checked again with the values bound; the
// tables are brought up to date.
void TDataQuery::RefreshForChange() {
    if (!Owner.ParamTokens().empty()) {
        CheckValues();
        if (WhereExpression) VerifyTree(*WhereExpression, true, &ResolveOuterColumn);
        if (ScanCondition) VerifyTree(*ScanCondition, true, &ResolveOuterColumn);
        for (const auto& table : SourceTables)
            for (const auto& join : table->Joins)
                if (join->Condition) VerifyTree(*join->Condition, true, &ResolveOuterColumn);
    }
    for (const auto& table : SourceTables)
        table->Cursor->Refresh();
    for (const auto& table : FunctionTables) {
        if (table->Cursor == nullptr) RaiseExecutionError("Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions");
        table->Cursor->Refresh();
    }
}

void TDataQuery::ReportRowProgress(int32_t row, int32_t total) {
    if (total <= 0) return;
    const auto percent = static_cast<int32_t>(std::min<int64_t>(100, static_cast<int64_t>(row) * 100 / total));
    if (percent >= LastPercent + Owner.GetProgressStepPercent()) {
        ReportProgress(percent, Aborted);
        LastPercent = percent;
    }
}

// --- INSERT ---------------------------------------------------------------------------------------------------

void TDataQuery::ExecuteInsertValues() {
    RowsAffected = 0;
    RefreshForChange();
    TSourceTable& target = *TargetSourceTable();
    TDataCursor& cursor = *target.Cursor;
    uint8_t* record = target.RecordBuffer.data();
    cursor.InitNewRecord(record);
    try {
        StoreValues(record, this, &ReadSourceColumn, nullptr, false);
        cursor.AppendRecord(record);
    } catch (...) {
        FreeTargetBlobs(cursor, record);
        throw;
    }
    FreeTargetBlobs(cursor, record);
    RowsAffected = 1;
}

bool TDataQuery::ExecuteInsertSelect() {
    RowsAffected = 0;
    RefreshForChange();
    TDataQuery& source = *SubQueries.front();
    TSourceTable& target = *TargetSourceTable();
    TDataCursor& cursor = *target.Cursor;
    TDataCursor& rows = *source.ResultCursor;
    uint8_t* record = target.RecordBuffer.data();
    // A live source is read into its table's own buffer, where its columns are read from.
    TSourceTable* live = source.ResultIsLive ? source.DriverTable() : nullptr;
    if (live != nullptr && live->RecordBuffer.empty()) live->AllocRecordBuffer();
    std::vector<uint8_t> canned;
    if (live == nullptr) canned.assign(static_cast<std::size_t>(rows.GetRecordSize()), 0);
    uint8_t* sourceRecord = live != nullptr ? live->RecordBuffer.data() : canned.data();

    TIntervalCommit transaction(*this, target);
    transaction.Begin();
    TRecordsAheadRelease releaseAhead{cursor};
    const TDataTable* table = cursor.Table();
    const int32_t total = rows.GetRecordCount();
    LastPercent = 0;
    Aborted = false;
    rows.SetToBegin();
    int32_t n = 0;
    while (!Aborted && rows.GetNextRecord(sourceRecord) == 0) {
        CheckCancelled();
        ReportRowProgress(++n, total);
        if (Aborted) break;
        if (TDataCursor::GetRecordStatus(sourceRecord) != RecordLive) continue;
        if (live != nullptr) {
            live->AtEnd = false;
            live->AtBeginning = false;
        }
        // With no free slot a row goes to the record after the last one,
        // and the next row to the record after that. While no other user
        // may write the table before the transaction ends, nobody else can
        // take those records: the records of the rows left are locked ahead
        // in runs with one call each.
        if (table != nullptr && table->WritesAloneInTransaction()) {
            const int32_t next = table->GetNextRecord();
            if (table->GetFreeRecord() == next && !cursor.IsRecordLockedAhead(next))
                cursor.LockRecordsAhead(next, next + std::min(RecordLockRun, total - n + 1) - 1);
        }
        cursor.InitNewRecord(record);
        try {
            StoreValues(record, &source, &ReadResultColumn, sourceRecord, false);
            cursor.AppendRecord(record);
        } catch (...) {
            FreeTargetBlobs(cursor, record);
            if (live != nullptr) live->Cursor->FreeAllBlobs(true, false);
            throw;
        }
        FreeTargetBlobs(cursor, record);
        if (live != nullptr && source.HasBlobColumns) {
            live->Cursor->StoreBlobReferences(sourceRecord, true);
            live->Cursor->FreeAllBlobs(true, false);
        }
        transaction.RowChanged();
    }
    cursor.ReleaseRecordsAhead();
    transaction.End(Aborted);
    if (!Aborted) ReportFinalProgress();
    return !Aborted;
}

// --- UPDATE and DELETE ------------------------------------------------------------------------------------

void TDataQuery::PlaceChangeConditions() {
    ResetPlacement();
    if (WhereExpression) {
        WritePlacementSection();
        PlaceWhereConditions(1);
    }
    if (HasJoins) OptimizeJoins();
    if (WhereExpression) PlaceWhereConditions(0);
    WriteScanConditionSection();
}

void TDataQuery::UpdateTargetRow(TSourceTable& target, const uint8_t* saved) {
    TDataCursor& cursor = *target.Cursor;
    uint8_t* current = target.RecordBuffer.data();
    cursor.CheckResultCode(cursor.GetCurRecord(current, true));
    std::vector<uint8_t>& edit = EditRecord;
    edit.assign(current, current + target.RecordBuffer.size());
    try {
        if (saved != nullptr)
            StoreSavedValues(edit.data(), saved);
        else
            StoreValues(edit.data(), this, &ReadSourceColumn, nullptr, true);
        cursor.ModifyRecord(edit.data());
    } catch (...) {
        FreeTargetBlobs(cursor, edit.data());
        try {
            cursor.CancelRecord();
        } catch (...) {
        }
        throw;
    }
    FreeTargetBlobs(cursor, edit.data());
    // The row as stored; a row the change took out of the cursor's view keeps the values written.
    if (cursor.GetCurRecord(current, false) != 0) std::memcpy(current, edit.data(), edit.size());
}

bool TDataQuery::ExecuteUpdateOrDelete() {
    const bool update = StatementType == stUpdate;
    RowsAffected = 0;
    RefreshForChange();
    const bool whereReadsNoSetField = update && WhereReadsNoSetField();
    PlaceChangeConditions();
    TSourceTable& target = *TargetSourceTable();
    const bool marks = update && !WalkMeetsEachRowOnce(target, whereReadsNoSetField);
    TIntervalCommit transaction(*this, target);
    transaction.Begin();
    SuspendTargetChangeDetection(true);
    struct TResume {
        TDataQuery& Query;
        ~TResume() { Query.SuspendTargetChangeDetection(false); }
    } resume{*this};

    ProgressTotal = target.Cursor->GetRecordCount();
    ProgressRows = 0;
    LastPercent = 0;
    LastPhysical = -1;
    Aborted = false;
    if (marks) {
        ApplyMarkedUpdates(target, transaction);
        return !Aborted;
    }
    // Without a WHERE, a walk of the target alone in natural order changes
    // every row it meets, each locked in turn: the rows ahead of it are
    // locked in runs with one call each. Only while every slot held a row
    // when the statement began, so that no free slot, which another user
    // may be about to fill, is locked with them.
    TDataCursor& targetCursor = *target.Cursor;
    TRecordsAheadRelease releaseAhead{targetCursor};
    const TDataTable* table = targetCursor.Table();
    const int32_t slots = table != nullptr ? table->GetDataBlockCount() : 0;
    const bool lockRuns = WhereExpression == nullptr && !HasJoins && SourceTables.size() == 1 &&
                          SubQueries.empty() && FunctionTables.empty() && &target == DriverTable() &&
                          targetCursor.GetIndexNumber() == NoIndex && slots > 0 &&
                          table->GetRecordCount() == slots;
    bool has = First();
    while (has) {
        CountProgress(Aborted);
        if (Aborted) break;
        if (!ScanConditionHolds() || !CandidateConditionHolds()) {
            ReleaseRowBlobs();
            has = Next();
            continue;
        }
        if (lockRuns) {
            const int32_t row = targetCursor.GetPhysicalRecNo();
            if (row >= 1 && row < slots && !targetCursor.IsRecordLockedAhead(row))
                targetCursor.LockRecordsAhead(row, std::min(row + (RecordLockRun - 1), slots));
        }
        if (update) {
            UpdateTargetRow(target);
            transaction.RowChanged();
            ReleaseRowBlobs();
            has = Next();
            continue;
        }
        // The cursor stays at the deleted record: the walk goes on from there.
        target.Cursor->DeleteRecord(target.RecordBuffer.data(), false);
        transaction.RowChanged();
        ReleaseRowBlobs();
        has = &target == DriverTable() ? NextAfterDelete() : Next();
    }
    targetCursor.ReleaseRecordsAhead();
    transaction.End(Aborted);
    ReportFinalProgress();
    return !Aborted;
}

namespace {

bool SetsField(const std::vector<std::unique_ptr<TUpdateField>>& fields, int32_t number) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& field) { return field->FieldNumber == number; });
}

// Whether every column the tree reads is a field of the target that the SET leaves alone.
bool ReadsOnlyUnsetFields(const TExpToken* token, const TSourceTable& target,
                          const std::vector<std::unique_ptr<TUpdateField>>& fields) {
    if (token == nullptr) return true;
    if (token->Kind == ekColumn)
        return token->SourceTable == &target && token->FieldNumber > 0 && !SetsField(fields, token->FieldNumber);
    if (!ReadsOnlyUnsetFields(token->Left.get(), target, fields) ||
        !ReadsOnlyUnsetFields(token->Right.get(), target, fields))
        return false;
    return std::all_of(token->Arguments.begin(), token->Arguments.end(),
                       [&](const TExpTree& argument) { return ReadsOnlyUnsetFields(argument.get(), target, fields); });
}

}  // namespace

bool TDataQuery::WhereReadsNoSetField() const {
    const TSourceTable* target = TargetSourceTable();
    return target != nullptr && ReadsOnlyUnsetFields(WhereExpression.get(), *target, UpdateFields);
}

// An UPDATE changes each row as the walk meets it when the walk can neither
// meet a changed row again nor judge a row by values the statement changed:
// the target is the only table read (no join, no sub-query, no function
// naming a table), the WHERE reads none of the fields set, and the walk goes
// in natural order or along an index none of whose keys a change can move
// (no field set, no record hash, no computed field in the table).
bool TDataQuery::WalkMeetsEachRowOnce(const TSourceTable& target, bool whereReadsNoSetField) const {
    if (!whereReadsNoSetField || HasJoins || SourceTables.size() != 1 || !SubQueries.empty() ||
        !FunctionTables.empty())
        return false;
    const TDataCursor& cursor = *target.Cursor;
    if (cursor.HasComputedFields()) return false;
    const int32_t index = cursor.GetIndexNumber();
    if (index == NoIndex) return true;
    if (index < 0 || index >= vesora::TextIndex) return false;
    const TIndexDesc& desc = cursor.GetActiveIndex();
    for (int32_t i = 0; i < desc.FieldCount && i < MaxKeyFields; ++i) {
        const uint16_t number = desc.FieldNumbers[i];
        if (number == RecordHashKeyField || SetsField(UpdateFields, number)) return false;
    }
    return true;
}

// The walk may follow an index (or a filter built on one) whose key the
// UPDATE changes: a changed row would move ahead of the walk or behind it and
// be changed twice or never, and a join's filter on the target would find
// other rows than the ones it met. So the walk only marks: the physical
// record number of the target's row for each qualifying row (with joins,
// for each qualifying combination, with the values it gives, for the
// combination is gone once the walk moves on). The marked rows are then
// changed in the order marked, reached by number in natural order with the
// walk's filters dropped; progress counts them.
void TDataQuery::ApplyMarkedUpdates(TSourceTable& target, TIntervalCommit& transaction) {
    TDataCursor& cursor = *target.Cursor;
    std::vector<int32_t> rows;
    std::vector<std::size_t> starts;  // with joins: where each row's values begin in saved
    std::vector<uint8_t> saved;
    for (bool has = First(); has; has = Next()) {
        if (target.HasRow() && ScanConditionHolds() && CandidateConditionHolds()) {
            rows.push_back(cursor.GetPhysicalRecNo());
            if (HasJoins) {
                starts.push_back(saved.size());
                SaveUpdateValues(saved);
            }
        }
        ReleaseRowBlobs();
    }
    ResetPlacement();

    struct TIndexBack {
        TDataCursor& Cursor;
        int32_t Index;
        ~TIndexBack() {
            try {
                Cursor.SetIndexNumber(Index);
            } catch (...) {
            }
        }
    } indexBack{cursor, cursor.GetIndexNumber()};
    cursor.SetIndexNumber(NoIndex);
    // Neighbouring records marked one after the other are locked in runs
    // with one call each: each of them is reached and locked in turn.
    TRecordsAheadRelease releaseAhead{cursor};
    const auto count = static_cast<int32_t>(rows.size());
    for (int32_t n = 0; n < count && !Aborted; ++n) {
        ReportRowProgress(n + 1, count);
        if (Aborted) break;
        int32_t bookmark = rows[static_cast<std::size_t>(n)];
        if (!cursor.IsRecordLockedAhead(bookmark)) {
            int32_t last = n;
            while (last + 1 < count && last - n + 1 < RecordLockRun &&
                   rows[static_cast<std::size_t>(last + 1)] == rows[static_cast<std::size_t>(last)] + 1)
                ++last;
            if (last > n) cursor.LockRecordsAhead(bookmark, rows[static_cast<std::size_t>(last)]);
        }
        if (!cursor.SetToBookmark(reinterpret_cast<const uint8_t*>(&bookmark), false, false)) continue;
        // The row as the values read it (and as the locked read compares it).
        if (cursor.GetCurRecord(target.RecordBuffer.data(), false) != 0) continue;
        target.AtBeginning = false;
        target.AtEnd = false;
        UpdateTargetRow(target, HasJoins ? saved.data() + starts[static_cast<std::size_t>(n)] : nullptr);
        transaction.RowChanged();
        ReleaseRowBlobs();
    }
    cursor.ReleaseRecordsAhead();
    transaction.End(Aborted);
    ReportFinalProgress();
}

}  // namespace vesora
