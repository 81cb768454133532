// The items of a parsed SQL statement: select-list columns, assignment
// targets and values, column and index definitions, ORDER BY and GROUP BY
// items, joins as written and the source tables. Each is a plain record that
// the statement parser fills and preparation and execution read; each holds
// a back reference to the query that made it (a TJoin to its source table)
// and belongs to exactly one list of it, which frees it.
//
// Names and short texts are UTF-8. Source texts are the item as written, from
// its first character to the end of its last token, line breaks removed, at
// most 255 bytes (cut on a whole character). Members that preparation and
// execution fill are listed with the item and stay at their defaults here.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/field_char_case.h"
#include "engine/core/index_file.h"
#include "engine/expression/exp_token.h"
#include "platform/os/string_list.h"

namespace vesora {

class TDataQuery;
class TSourceTable;
class TDataCursor;
class TFilter;
class TDataDirectory;

// Longest short text of the model: table, file and index names, passwords.
inline constexpr std::size_t MaxShortText = 255;

// The aggregate of a select-list item.
enum TAggregateKind : uint8_t {
    akNone = 0,
    akSum = 1,
    akRunSum = 2,
    akMin = 3,
    akMax = 4,
    akAvg = 5,
    akStdDev = 6,
    akCount = 8,
};

// The kind of a function token's aggregate code; akNone for any other code.
TAggregateKind AggregateKindOf(uint8_t functionCode);

// A value of the model written with a flag telling whether the statement gave it.
template <typename T>
struct TGiven {
    T Value{};
    bool Given = false;

    void Set(T value) {
        Value = std::move(value);
        Given = true;
    }
};

// One select-list item, or a hidden aggregate made for an aggregate call
// inside a select expression.
class TResultField {
public:
    explicit TResultField(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    TSourceTable* SourceTable = nullptr;  // resolved by preparation
    std::string ColumnName;               // a column's name, "*", or an aggregated column's name
    std::string TableQualifier;           // the correlation name written before the column
    std::string ResultName;               // the alias, else the column name (empty for "*" and aggregates)
    bool DefaultName = true;              // no alias given
    bool IsExpression = false;            // anything but a column or an aggregate of a column
    TAggregateKind AggregateKind = akNone;
    bool HiddenAggregate = false;
    bool AggregatesInside = false;  // an expression holding aggregate calls
    std::string SourceText;
    TExpTree Expression;
    TExpTree AliasToken;
    // Filled by preparation. The source values are those of the column, or
    // of an aggregate's argument; the result values those of the result
    // column (an aggregate's, an expression's). Sizes count a string's zero byte.
    int32_t SourceFieldNumber = 0;  // the table's field number in SourceTable (-1 RecordID)
    uint8_t SourceDataType = 0;
    uint8_t SourceSubType = 0;
    int32_t SourceSize = 0;
    uint8_t SourceScale = 0;
    int32_t FieldNumber = 0;  // the result field number: the 1-based position in the result
    uint8_t DataType = 0;
    uint8_t SubType = 0;
    int32_t Size = 0;
    uint8_t Scale = 0;
    bool CountStar = false;
    // The extra fields of the result table that AVG and STDDEV accumulate in.
    int32_t AvgCountField = 0;
    int32_t StdDevCountField = 0;
    int32_t StdDevSumField = 0;

    // A plain column of a source table: no expression, no aggregate.
    bool IsPlainColumn() const { return !IsExpression && AggregateKind == akNone && SourceTable != nullptr; }
};

// A column that an INSERT fills or an UPDATE sets.
class TUpdateField {
public:
    explicit TUpdateField(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    TSourceTable* SourceTable = nullptr;
    std::string ColumnName;  // "*": every column, for an INSERT without a column list
    std::string TableQualifier;
    std::string SourceText;
    TExpTree ColumnToken;
    // Filled by preparation: the target's field (its table numbering).
    int32_t FieldNumber = 0;
    uint8_t DataType = 0;
    uint8_t SubType = 0;
    int32_t Size = 0;
    uint8_t Scale = 0;
};

// A value of INSERT ... VALUES or of an UPDATE assignment.
class TUpdateValue {
public:
    explicit TUpdateValue(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string SourceText;
    TExpTree Expression;
};

// A column definition of CREATE TABLE, or a column action of ALTER TABLE.
class TCreateField {
public:
    explicit TCreateField(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string FieldName;
    std::string NewFieldName;  // REDEFINE with a new definition
    uint8_t DataType = 0;      // 0: no type written
    uint8_t SubType = 0;
    int32_t Size = 0;  // strings: the declared length; bytes: the size; else 0
    uint8_t Scale = 0;
    TGiven<std::string> Description;
    bool Required = false;
    bool NullabilityGiven = false;
    TGiven<TFieldCharCase> CharCase{fcNoChange};
    TGiven<int32_t> Compression;
    TGiven<std::string> MinValue;
    TGiven<std::string> MaxValue;
    TGiven<std::string> DefaultValue;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    int32_t Position = 0;  // AT n
    std::string SourceText;
    TExpTree NameToken;
    TExpTree NewNameToken;
    bool IfExists = false;
    bool IfNotExists = false;
};

class TCreateIndexField {
public:
    explicit TCreateIndexField(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string FieldName;
    bool Descending = false;
    std::string SourceText;
    TExpTree ColumnToken;
};

// A primary key, a UNIQUE column, CREATE INDEX, or the TEXT INDEX columns.
class TCreateIndex {
public:
    explicit TCreateIndex(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string IndexName;  // empty for a primary key
    std::vector<std::unique_ptr<TCreateIndexField>> Fields;
    bool Unique = false;
    bool NoCase = false;
    TIndexCompression Compression = icNone;
    bool Add = false;
    bool Redefine = false;
    bool Drop = false;
    int32_t Line = 0;  // where the clause stands, for errors
    int32_t Column = 0;
};

// An ORDER BY or GROUP BY item: a column, or the 1-based number of a
// select-list item written as an integer constant.
class TGroupByField {
public:
    explicit TGroupByField(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string ColumnName;
    std::string TableQualifier;
    int32_t ColumnNumber = 0;
    std::string SourceText;
    TExpTree Token;
};

class TOrderByField : public TGroupByField {
public:
    explicit TOrderByField(TDataQuery& query) : TGroupByField(query) {}

    bool Descending = false;
};

// One JOIN ... ON as written; join analysis turns these into TJoin objects.
class TJoinExpression {
public:
    explicit TJoinExpression(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    uint8_t JoinType = 0;  // 1 inner, 2 left outer, 3 right outer
    TSourceTable* JoinedTable = nullptr;
    TExpTree Condition;
};

// Join kinds of TJoin::JoinType.
enum TJoinKind : uint8_t { jkCartesian = 0, jkInner = 1, jkLeftOuter = 2, jkRightOuter = 3 };

// A join from a source table to a target table, made by join analysis: an
// edge of the join graph. Its condition is kept with the source table's
// columns on the left of each comparison.
class TJoin {
public:
    TJoin(TSourceTable& source, uint8_t joinType, TSourceTable& target, TExpTree condition)
        : Source(&source), JoinType(joinType), TargetTable(&target), Condition(std::move(condition)) {}
    // Drops the filter from the target's cursor while that is still open.
    ~TJoin();
    TJoin(const TJoin&) = delete;
    TJoin& operator=(const TJoin&) = delete;

    TSourceTable* Source;
    uint8_t JoinType = jkCartesian;  // 3 right outer only until preparation rewrites it
    TSourceTable* TargetTable = nullptr;
    TExpTree Condition;
    uint8_t OptimizationLevel = 0;  // 0 un-optimized, 1 partially, 2 optimized
    bool PlanNoteWritten = false;
    // The condition as a filter of the target's cursor, made at the first
    // positioning and owned by that cursor; nullptr until then.
    TFilter* Filter = nullptr;

    // Moves the parts of the condition that no filter of the target can
    // serve: terms mixing tables outside a comparison to the target's row
    // condition, and, for an inner join outside any OR, terms of one table to
    // the query's WHERE. What stays is the join proper.
    void SplitCondition();
    // Every comparison of the condition turned around (a < b becomes b > a).
    void MirrorConditions();
    // The condition as a filter of the target's cursor: every reference to
    // another table becomes a constant that remembers (Link) the expression
    // it is computed from, to be computed again for each new row of the
    // tables before the target. The condition itself may have comparisons
    // turned around so that the target's column stands first.
    TExpTree BuildFilterExpression();
    // Whether the condition (or a condition further down the target's joins)
    // has a comparison with a side whose first column belongs to table.
    bool ConditionRefersTo(const TSourceTable& table) const;

    // Brings the join's filter up to the current rows of the tables before
    // the target: made, added and activated the first time, its constants
    // evaluated again afterwards. The target's cursor then delivers only the
    // rows that meet the condition.
    void ApplyFilter();
    // Removes the filter from the target's cursor (nothing without one).
    void DropFilter() noexcept;

private:
    void WriteFilterNotes();

public:
    // The filter applied, then the target on its first row (its last with
    // last). A left outer join always succeeds: without a matching row the
    // target stands at its end.
    bool Position(bool last = false);
};

// One table reference of FROM, INTO, UPDATE, DELETE or JOIN, and its place
// in the join graph: the joins it owns lead to the tables positioned for each
// of its rows.
//
// Navigation: a table stands on a row when its cursor delivered a live record
// into RecordBuffer for which RowCondition holds, and is at its end (AtEnd)
// when it has no row; a table at its end stands with every table below it at
// no row, which the row producer reads as NULLs. The Row steps move through
// combinations: the table's rows, and for each the combinations of its joins
// in list order, a left outer join counting as matched by no row when its
// target has none.
class TSourceTable {
public:
    explicit TSourceTable(TDataQuery& query) : Query(&query) {}
    // Frees the row condition and the joins, closes and frees the cursor and
    // gives the directory back to its session.
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    // Opens the table's database directory and a cursor on the table:
    // read-only unless writable, exclusive when EXCLUSIVE was written. The
    // engine's errors of the open pass on, with nothing left open.
    void Open(bool writable);
    // Closes the cursor and gives the directory back (nothing when not open).
    void Close();
    bool IsOpen() const { return Cursor != nullptr; }
    // A zero-filled record buffer of the cursor's record size.
    void AllocRecordBuffer();

    // --- Joins --------------------------------------------------------------------------------
    // Joins target to this table: a join to target that is a cartesian one or
    // of joinType already takes joinType and the condition (ANDed to its
    // own); otherwise a new join is appended.
    TJoin& AddJoin(uint8_t joinType, TExpTree condition, TSourceTable& target);
    bool HasJoin(uint8_t joinType, const TSourceTable& target) const;
    // Each target of a join that is not cartesian one level below this table, recursively.
    void SetJoinLevels();
    // SplitCondition of every join that has a condition.
    void ExtractJoinConditions();
    // Rates each join's condition as the filter its target's cursor would
    // make of it (without costs), into the join's OptimizationLevel.
    void PrepareJoinConditions();
    // The 1-based position of the last join of this table whose target the
    // join's condition refers to; 0 when none.
    int32_t LastJoinReferring(const TJoin& join) const;

    // --- Navigation ---------------------------------------------------------------------------
    bool FirstRow();
    bool LastRow();
    bool NextRow();
    bool PriorRow();
    // The driver's next row with its joins positioned, without stepping
    // through the combinations of the current row.
    bool NextDriverRow();
    bool NextMatching();
    bool PriorMatching();
    bool RowConditionHolds();
    // This table at its end, and every table below it at no row.
    void StandAtNoRow();
    // On a row: the last step found one (neither at the end nor at the beginning).
    bool HasRow() const { return !AtEnd && !AtBeginning; }

    // The target of a join no index serves is read once per execution of a
    // SELECT instead of once per row of the tables before it: of each record
    // in the cursor's order, the bytes of the fields the join's filter reads
    // and a bookmark. The filter, kept inactive, judges each copy as its scan
    // would judge the record, and a record that passes is read whole from the
    // cursor. False (nothing taken) when the filter or the table does not
    // allow it: another filter or a range on the cursor, a field the filter
    // reads that is no plain field of the table, a text search, a remote
    // table, or more than the memory limit.
    bool TakeRowCopy(TFilter& filter);
    bool HasRowCopy() const { return Copy != nullptr; }
    void DropRowCopy() noexcept;
    // The filter's constants were evaluated again: the verdicts the copy
    // remembers no longer hold.
    void ForgetCopyVerdicts();

    // While a SELECT makes its rows from this table alone, the forward walk
    // reads the table's records a run of neighbouring slots at a time (see
    // TDataCursor::ReadLiveRun) instead of a step through the cursor each,
    // the cursor standing on each record handed out. A run read before the
    // table's change counters moved (this process saw a change, or made
    // one) is read again from the record after the last one handed out.
    // Nothing changes where the cursor's walk would differ.
    void BeginLiveRuns();
    void EndLiveRuns() noexcept { Runs.reset(); }
    bool ReadsLiveRuns() const { return Runs != nullptr; }

    // Splits a reference into database and table: "/" read as "\"; the table
    // is the file-name part without the data-file extension; a reference
    // with a path names its database (the in-memory one as "Memory", a
    // server's by name, else the directory), one without a path the
    // statement's own. The correlation name, still empty, becomes the table
    // name. Nothing changes while the cursor is open.
    void SetTableName(const std::string& reference);

    TDataQuery* Query;
    TDataDirectory* Directory = nullptr;  // once opened
    TDataCursor* Cursor = nullptr;        // once opened; owned
    int32_t Level = 0;
    int32_t Ordinal = 0;  // 1-based, in order of appearance within its query
    std::string DatabaseName;
    std::string TableName;
    std::string CorrelationName;
    bool Exclusive = false;
    std::vector<uint8_t> RecordBuffer;
    std::vector<std::unique_ptr<TJoin>> Joins;
    bool AtBeginning = false;
    bool AtEnd = false;
    TExpTree RowCondition;
    int32_t Line = 0;
    int32_t Column = 0;

private:
    // Records whose judged fields hold the same bytes share one entry of
    // Fields. When the filter's verdict depends on those fields and its
    // constants alone, each entry is judged once between two evaluations
    // of the constants and its verdict kept.
    struct TRowCopy {
        TFilter* Filter = nullptr;
        // Where the judged fields lie in a record: offset and length, null byte included.
        std::vector<std::pair<int32_t, int32_t>> Spans;
        int32_t Width = 0;     // bytes of one record's judged fields
        int32_t MarkSize = 0;  // bytes of one bookmark
        int32_t Count = 0;
        int32_t Position = -1;  // the record the walk stands on; -1 before the first, Count after the last
        std::vector<uint8_t> Fields;   // the distinct judged fields, Width bytes each
        std::vector<int32_t> Values;   // each record's entry of Fields
        std::vector<uint8_t> Marks;
        std::vector<int32_t> Numbers;  // physical record numbers
        std::vector<uint8_t> Record;   // a record the judged fields are put back into
        bool KeepsVerdicts = false;
        std::vector<int8_t> Verdicts;  // per entry of Fields: -1 not judged yet, 0 fails, 1 passes
    };
    // The copy's next (prior) record that passes the filter, read whole.
    bool StepThroughCopy(bool forward);
    std::unique_ptr<TRowCopy> Copy;

    struct TLiveRuns {
        std::vector<uint8_t> Records;
        std::vector<int32_t> Numbers;
        std::size_t Next = 0;  // the run's next record to hand out
        int32_t Reached = 0;   // the last slot the run read
        int32_t Last = 0;      // the last record handed out (0: none yet)
        std::array<int32_t, 3> Counters{};
    };
    bool StepThroughRuns();
    std::unique_ptr<TLiveRuns> Runs;
};

// Correlation names kept sorted; order and lookup ignore case (as table
// names compare), and with duplicates accepted a lookup finds the first of
// equal names.
class TSourceAliasStringList : public TStringList {
public:
    TSourceAliasStringList();

protected:
    int CompareStrings(const std::string& a, const std::string& b) const override;
};

}  // namespace vesora
