// One parsed SQL statement: the tree of plain records the statement parser
// builds from the text and preparation and execution work on. There is one
// TDataQuery per SELECT of a set-operation chain, per IN sub-query and per
// INSERT source query; the statement object makes the statement's own query,
// the parser makes the others and hangs them in the enclosing query's
// SetQueries or SubQueries.
//
// Ownership: a query owns its lists, their items and every expression tree in
// them, and its nested queries. Freeing it frees the items (a source table
// after its joins), the result cursor unless it belongs to a source table,
// and last the sub-queries and set members, each the same way. Expression
// tokens refer to the query they were made in (and a sub-query's token to
// the sub-query) without owning it.
//
// Lists hold their items in the order the text gives them. The clause values
// of table definitions, maintenance and import/export live in two groups of
// their own (TTableClauses, TExchangeClauses) that the query inherits, so
// every value keeps its plain name (Query.IndexPageSize).
#pragma once

#include <bitset>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_verifier.h"
#include "engine/sql/digest_set.h"
#include "engine/sql/query_items.h"
#include "engine/sql/statement_kinds.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/string_list.h"

namespace vesora {

class TQueryStatement;
class TFilter;
struct TEvaluationContext;

// Table definition, maintenance and the table options of SELECT ... INTO.
struct TTableClauses {
    std::vector<std::unique_ptr<TCreateField>> CreateFields;
    std::vector<std::unique_ptr<TCreateIndex>> CreateIndexes;
    std::unique_ptr<TCreateIndex> TextIndex;  // TEXT INDEX (...), possibly with no column
    TGiven<std::vector<std::string>> StopWords;
    TGiven<std::bitset<256>> SpaceChars;
    TGiven<std::bitset<256>> IncludeChars;
    TGiven<std::string> Description;
    TGiven<int32_t> IndexPageSize{4096};
    TGiven<int32_t> BlobBlockSize{512};
    // Without LOCALE, preparation takes the first source table's locale.
    TGiven<uint32_t> LocaleID{0};
    bool Encrypted = false;  // a non-empty password was given
    TGiven<std::string> Password;
    TGiven<int32_t> UserMajorVersion{1};
    TGiven<int32_t> UserMinorVersion{0};
    TGiven<int32_t> LastAutoIncValue{-1};
    bool NoBackup = false;
    bool IfExists = false;
    bool IfNotExists = false;
    bool UniqueIndex = false;  // CREATE UNIQUE ... INDEX
    bool NoCaseIndex = false;  // CREATE NOCASE ... INDEX
    bool ForceIndexRebuild = false;
};

// EXPORT TABLE and IMPORT TABLE. The delimiter and the decimal separator are
// one whole UTF-8 character each.
struct TExchangeClauses {
    bool Exclusive = false;
    std::string FileName;
    std::string Delimiter = ",";
    bool WithHeaders = false;
    std::unique_ptr<TStringList> ColumnNames;  // COLUMNS (...); made when given
    std::string DateFormat = "yyyy-mm-dd";
    std::string TimeFormat = "hh:mm:ss.zzz ampm";
    std::string DecimalSeparator = ".";
};

enum TSubQueryKind : uint8_t { sqStatement = 0, sqInsertSource = 1, sqInPredicate = 2 };

class TDataQuery : public TTableClauses, public TExchangeClauses {
public:
    explicit TDataQuery(TQueryStatement& owner) : Owner(owner) {}
    ~TDataQuery();
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // The statement: its parser, verifier, session, directory and plan.
    TQueryStatement& Owner;

    // Nested queries first: members are freed in reverse order, so these go last.
    std::vector<std::unique_ptr<TDataQuery>> SubQueries;  // IN sub-queries and the INSERT source query
    std::vector<std::unique_ptr<TDataQuery>> SetQueries;  // members after the first SELECT

    TDataQuery* ParentQuery = nullptr;
    uint8_t StatementType = stNone;
    TSubQueryKind SubQueryKind = sqStatement;
    uint8_t SetOperation = 0;  // 1 UNION, 2 UNION ALL, 3 INTERSECT, 4 INTERSECT ALL, 5 EXCEPT, 6 EXCEPT ALL
    bool Parenthesized = false;
    bool RequestLive = false;
    int32_t MaxRowCount = -1;
    bool Distinct = false;
    // Distinct rows whose record hashes a canned DISTINCT keeps in memory;
    // past them it searches the result's Distinct index (tests lower it).
    static inline int64_t DistinctHashLimit = HashedRowLimit;
    // Rows a UNION (result and member together) merges through record
    // hashes in memory; past them it searches the Merge index (tests lower it).
    static inline int64_t UnionHashLimit = HashedRowLimit;
    bool SelectStar = false;
    bool IdentityQuery = false;
    bool Executed = false;  // executed as a SELECT: parsing it again changes nothing

    std::vector<std::unique_ptr<TResultField>> ResultFields;
    // The hidden aggregates of select expressions. Preparation moves them to
    // the end of ResultFields; until then they are owned here.
    std::vector<std::unique_ptr<TResultField>> AggregateFields;
    std::vector<std::unique_ptr<TSourceTable>> SourceTables;
    std::vector<std::unique_ptr<TSourceTable>>
        FunctionTables;  // tables named by LASTAUTOINC and IDENT_CURRENT
    std::vector<std::unique_ptr<TJoinExpression>> JoinExpressions;
    TExpTree WhereExpression;
    bool HasWhere = false;
    std::vector<std::unique_ptr<TGroupByField>> GroupByFields;
    bool HasGroupBy = false;
    TExpTree HavingExpression;
    bool HasHaving = false;
    std::vector<std::unique_ptr<TOrderByField>> OrderByFields;
    bool HasOrderBy = false;
    bool OrderByNoCase = false;
    bool ImplicitOrderBy = false;  // an IN sub-query without ORDER BY orders by its first column
    bool MultipleTables = false;
    bool ComputedColumns = false;       // a select item that is not a column
    bool AggregateExpressions = false;  // a select expression holding aggregate calls
    bool HasRunSum = false;
    bool HasAvg = false;
    bool HasStdDev = false;
    int32_t TopRowCount = -1;
    std::string TargetTableName;  // INTO of a SELECT, or the table of a table or index statement
    std::string NewTableName;     // RENAME TABLE ... TO
    std::string IndexName;        // OPTIMIZE ... ON, DROP INDEX table.index
    std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
    std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
    bool NoJoinOptimize = false;
    bool JoinOptimizeCosts = false;
    TGiven<int32_t> CommitInterval;
    bool CommitFlush = false;
    std::unique_ptr<TStringList> TransactionTables;  // START TRANSACTION WITH; made when given
    std::string StatementText;  // from the first keyword to the end, set when the parse ends

    // Filled by preparation and execution.
    TDataDirectory* ResultDirectory = nullptr;  // a use of the session's directory, given back with the query
    TDataCursor* ResultCursor = nullptr;        // owned unless the result is live
    bool ResultIsLive = false;
    bool LiveSource = false;
    double ExecutionTime = 0;
    int32_t RowsAffected = 0;

    // --- What preparation finds ------------------------------------------------------------------
    bool HasAggregateColumns = false;
    bool HasNonAggregateColumns = false;
    bool HasBlobColumns = false;
    bool HasBlobExpression = false;  // forbids a live result
    bool HasLongTextExpression = false;  // so does a text that may pass the longest column
    // Aggregates without GROUP BY and without other columns: one grouped row.
    bool SingleGroupedRow = false;
    // COUNT(*), MIN or MAX answered without reading the rows, and the index MIN and MAX read.
    bool AggregateShortcut = false;
    int32_t ShortcutIndexNumber = -1;
    bool HasJoins = false;  // a join condition became an inner join
    // An index of the driver table serves the ORDER BY, and which.
    bool OrderByIndexServed = false;
    int32_t OrderByIndexNumber = -1;
    bool OrderByHasExpression = false;
    // Conditions over several tables moved out of WHERE: tested on every candidate row.
    TExpTree ScanCondition;
    bool CreatedResultTable = false;  // preparation created the result table (and deletes it on failure)

    // --- State of one execution ----------------------------------------------------------------------
    bool FiltersPlaced = false;
    int64_t TotalFilterCost = 0;
    // Single-table terms tested on every candidate row, made anew at each execution.
    TExpTree CandidateCondition;
    // An IN sub-query's filter on its own result, and the value it compares
    // with (the constant of the filter links to it).
    TFilter* SubQueryFilter = nullptr;
    TExpTree SubQueryValue;
    // A sub-query naming columns of an enclosing query runs again for each
    // of their rows; known after its first execution.
    bool Correlated = false;
    bool CorrelationKnown = false;
    // Progress of the running producer.
    int32_t ProgressRows = 0;
    int32_t ProgressTotal = 0;
    int32_t LastPercent = 0;
    int32_t LastPhysical = -1;
    bool Aborted = false;
    // Called at every row read, by joins, sorts and grouping alike: every
    // CancelCheckReads reads asks the statement whether to stop, and raises
    // EStatementCancelled when it should.
    void CheckCancelled() {
        if (++ReadsSinceCancelCheck >= CancelCheckReads) AskCancel();
    }
    void AskCancel();
    // Lets go of the read runs of this statement's tables and of the
    // statements a sub-query runs inside, before the statement calls out
    // (progress, cancel) where code may write the tables: no read lock stays
    // held while the engine is not in charge.
    void LetGoReadRuns() noexcept;
    static constexpr uint32_t CancelCheckReads = 256;
    uint32_t ReadsSinceCancelCheck = 0;
    // BLOB fields of the row being built that are open for writing.
    std::vector<int32_t> OpenResultBlobs;
    // BLOB fields of the target's record being written (table numbering).
    std::vector<int32_t> OpenTargetBlobs;
    // The row an UPDATE edits and the value being stored, kept from row to
    // row so that each row does not allocate them again.
    std::vector<uint8_t> EditRecord;
    std::vector<uint8_t> StoredValue;
    // A column's value as ReadSourceColumn reads it from its table's record.
    std::vector<uint8_t> ColumnValue;
    std::string ReservedResultFile;   // the private file name reserved for the result table until it is made
    std::string NamelessResultFile;   // the private result's data file name, which no file on disk takes
    TDataEngine* NamelessEngine = nullptr;  // its promise's keeper, which outlives the statement's directory

    // --- Table and index definitions (definition_statements.cpp) -------------------------------------
    // What CREATE TABLE and ALTER TABLE hand to the engine (fields, the
    // primary, secondary and text indexes, the table options) and the index
    // CREATE INDEX adds: built at preparation, kept for every execution.
    TTableDefinition TableDefinition;
    TIndexDesc NewIndexDesc{};
    // ALTER TABLE: whether anything differs from the table's definition.
    bool StructureChanged = false;
    // ALTER TABLE IF EXISTS found no table: nothing was prepared.
    bool TableMissing = false;

    // The statement's own query: no parent.
    bool IsStatementQuery() const { return ParentQuery == nullptr; }
    // A member of a set-operation chain.
    bool IsSetMember() const { return SetOperation != 0; }
    // Grouped: GROUP BY, or a single grouped row.
    bool IsGrouped() const { return HasGroupBy || SingleGroupedRow; }
    // The table an INSERT, UPDATE or DELETE changes (the first written),
    // wherever join analysis put it; nullptr without source tables.
    TSourceTable* TargetSourceTable() const;
    // The driver: the first source table in the join order.
    TSourceTable* DriverTable() const { return SourceTables.empty() ? nullptr : SourceTables.front().get(); }

    // Preparation and execution of the parsed statement. A preparation that
    // fails closes every table the statement opened (nested queries
    // included) and deletes a result table it created; the statement can
    // then be parsed and prepared again.
    void Prepare();
    // Runs the prepared statement: nested statements first, then the kind;
    // a SELECT leaves its result in ResultCursor. False when the progress
    // handler asked to stop (the result keeps the rows made so far).
    bool Execute();

    // --- Column resolution -------------------------------------------------------------------------
    // With a correlation name, that table when the column is "*" (or empty
    // with starAllowed) or one of its fields; without, the first table
    // (for "*") or the first table in list order having the field. The
    // field number is the table's; nullptr when nothing matches.
    TSourceTable* FindSourceTable(const std::string& correlationName, const std::string& columnName,
                                  int32_t& fieldNumber, bool starAllowed) const;
    // By correlation name (case ignored); the first table for an empty name.
    TSourceTable* FindTableByCorrelation(const std::string& correlationName) const;
    // The first result column (visible or hidden) of that column name
    // (aggregates skipped unless allowed) and, with a correlation name, of
    // that table; without one, also a column of that result name.
    TResultField* FindResultColumn(bool aggregatesAllowed, const std::string& columnName, int32_t& fieldNumber,
                                   const std::string& correlationName) const;
    // The source table a column token stands for: the one it was bound to,
    // else the one its qualifier and name find in this query; nullptr when none.
    TSourceTable* TableOfColumn(const TExpToken& column) const;

    // Reads a column token's value from its source table's current record
    // (the evaluator's column access; context is the query).
    static bool ReadSourceColumn(void* context, const uint8_t* record, TExpToken& column);

    // The column resolvers of the verifier (context: the query whose tree is
    // verified): source columns of the token's own query; the same reaching
    // out to enclosing queries, an IN sub-query's column bound to its result
    // column; HAVING binding only aggregate arguments; HAVING binding names
    // to result columns.
    static bool ResolveSourceColumn(void* context, TExpToken& column);
    static bool ResolveOuterColumn(void* context, TExpToken& column);
    static bool ResolveHavingArgument(void* context, TExpToken& column);
    static bool ResolveHavingResult(void* context, TExpToken& column);

    // --- Join graph -------------------------------------------------------------------------------
    void LinkSourceTables();
    void ApplyJoinClauses();
    void RewriteRightJoins();
    void ExtractWhereJoins();
    void RemoveRedundantEdges();
    // Makes table the parent of its ancestors through parents of the kind
    // (see the join graph's file comment); the caller renumbers the levels.
    void ReRoot(uint8_t kind, TSourceTable& table);
    // Reorders the joins to make the smallest table the driver, guarded by
    // the optimization levels of the join conditions; writes its plan lines.
    void OptimizeJoins();
    std::string DescribeJoins() const;
    // The first table in list order owning a join of the kind to table.
    TSourceTable* ParentOfKind(uint8_t kind, const TSourceTable& table) const;
    // Table, or a table above it through inner joins, is the target of a join of the kind.
    bool IsBelowEdgeOfKind(uint8_t kind, const TSourceTable& table) const;
    // Up through inner, else left outer, else right outer joins (never cartesian ones).
    TSourceTable* RootOf(const TSourceTable& table) const;
    // To is the target of a join (not cartesian) of from, or of a table reachable so.
    bool IsReachable(const TSourceTable& from, const TSourceTable& to) const;
    // Takes every join's filter off its target's cursor.
    void DropJoinFilters() noexcept;
    // Levels from the positions in SourceTables: 1, 2, ...
    void RenumberLevels();
    // SourceTables ordered by level (stable), then renumbered.
    void SortSourceTables();

    // --- Result sets -------------------------------------------------------------------------------
    bool IsLiveResult() const;
    // Whether one of the source tables is table (same database and name).
    bool ReadsTable(const TSourceTable* table) const;
    void MatchOrderByIndex();
    void SetResultDestination();
    void BuildResultTable();
    void BuildLiveFieldMap();
    // The default name of a result column (the AS name when given), made
    // unique against RecordID, RecordHash and the result columns before index.
    std::string MakeResultName(std::size_t index, const std::string& columnName, const std::string& asName,
                               TAggregateKind aggregate) const;
    // COUNT(*), or MIN or MAX of a column the driver has an index on, alone in a one-table query.
    bool CanUseAggregateShortcut();
    // Closes the result cursor (unless it is a source table's), deletes a
    // result table preparation created and gives the result directory back.
    void DropResultTable();
    // The same without deleting the result table (a temporary one goes with its files).
    void ReleaseResult() noexcept;

    // --- Steps of the data-change and definition statements -----------------------------------------
    // The INSERT or UPDATE column list bound to the target's fields ("*"
    // allowed for INSERT), each value checked against its column, and the
    // values of INSERT ... SELECT made from the source query's columns.
    void ResolveTargetColumns(bool starAllowed);
    void CheckValues();
    void BuildInsertSelectValues();
    // The field and index descriptors of CREATE TABLE, ALTER TABLE and CREATE INDEX.
    void BuildDefinitionDescriptors();
    // The field number of a key field among the descriptors (name without
    // case), -1 for RecordID and -2 for RecordHash; else the expected-item
    // error for "column name" at the key field.
    int32_t ResolveKeyField(const TCreateIndexField& keyField, const std::vector<TFieldDesc>& fields) const;
    // Every source table on the target's table (database and name, case
    // ignored) stops (on) or starts again resynchronizing when it sees its
    // table changed.
    void SuspendTargetChangeDetection(bool on) noexcept;

    // --- Condition placement (condition_placement.cpp) -------------------------------------------------
    // What a SELECT, UPDATE or DELETE drops at the start of each execution:
    // the filters of every source table and join, the sub-query filter, the
    // candidate condition, the placement totals.
    void ResetPlacement();
    // Pass 1 places the WHERE terms that indexes serve, pass 0 the others.
    void PlaceWhereConditions(int32_t pass);
    void PlaceCondition(int32_t pass, TExpToken& term, TSourceTable& table);
    // IN / NOT IN (SELECT ...) on this sub-query, without the inversion:
    // whether its result holds the predicate's value.
    bool EvaluateInSubQuery(TExpToken& predicate, const TEvaluationContext& context);
    // The combined rows, on the driver table; true when a row is current.
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    bool NextAfterDelete();
    bool ScanConditionHolds();
    bool CandidateConditionHolds();
    // Reads a column token bound to a result column from a record buffer of
    // the result cursor (context: the query); a token still bound to a
    // source table reads that table's current row.
    static bool ReadResultColumn(void* context, const uint8_t* record, TExpToken& column);
    // A field's value into a column token: a BLOB's whole content (a memo
    // with its zero byte), a string up to its end.
    static void ReadCursorField(TDataCursor& cursor, int32_t fieldNumber, uint8_t* record, TExpToken& column);

    // --- Row production (select_execution.cpp) --------------------------------------------------------
    // The row's columns from the source tables' current rows; with only,
    // just the columns whose result field numbers it marks.
    void FillResultRow(uint8_t* row, const std::vector<bool>* only = nullptr);
    std::vector<uint8_t> RowValue;  // FillResultRow's buffer for one value, kept between rows
    // Result columns whose value FillResultRow copies straight from the
    // source record's bytes, by their place among ResultFields (planned by
    // PlanPlainCopies while ProduceRows runs; empty otherwise).
    struct TPlainCopy {
        uint8_t Kind = 0;  // 0: through the value; 1: the bytes; 2: a text
        bool Fixed = false;
        uint16_t From = 0;  // the NULL bytes' offsets in the source record and the row
        uint16_t To = 0;
        uint16_t Size = 0;
    };
    std::vector<TPlainCopy> PlainCopies;
    void PlanPlainCopies();
    // False when the column must go through its value after all.
    static bool CopyPlainValue(const TPlainCopy& copy, const uint8_t* record, uint8_t* row);
    std::size_t RowValueUsed = 0;   // RowValue holds zeros from here on
    // RowValue at the width a value of `size` bytes takes, all zero.
    void ClearRowValue(int32_t size);
    void FillExpressionColumns(uint8_t* row);
    void FillAggregateExpressions(uint8_t* row);
    bool ReachedRowLimit(int32_t rowsProduced) const;
    void InsertTopRow(uint8_t* row, uint8_t* scratch);
    void ReleaseRowBlobs();
    void ReportProgress(int32_t percent, bool& abort);
    // A SELECT filling a private result walks its source cursors in read
    // runs (see TDataCursor::TReadRuns): one read lock for a run of steps.
    using TReadRunsList = std::vector<std::unique_ptr<TDataCursor::TReadRuns>>;
    void WalkInReadRuns(TDataCursor& source, TReadRunsList& runs) const;

    // --- Grouping (grouping.cpp) ----------------------------------------------------------------------
    bool ProduceSingleGroup();
    bool ProduceGroups();
    void MergeAggregates(const uint8_t* row, uint8_t* accumulator);
    void FinishAverages(uint8_t* row);
    bool HavingHolds(const uint8_t* row);

    // --- Set operations (set_operations.cpp) ----------------------------------------------------------
    void MergeSetOperations();
    // True when a row appended to the result with a fresh RecordID cannot
    // repeat a unique key, so that its append needs no duplicate probe.
    static bool FreshRecordIdsKeepKeysUnique(const TDataCursor& result);
    // The same for a row about to be appended, which may keep its source's RecordID.
    static bool RowKeepsKeysUnique(const TDataCursor& result, const uint8_t* row);
    // True when every unique index of the result ends with the RecordID.
    static bool UniqueKeysEndWithRecordId(const TDataCursor& result);
    void CreateMergeIndex(uint8_t operation);
    void DropMergeIndex() noexcept;

    // Appends a plan line to the statement's plan (see TQueryStatement::PlanLines).
    void AddPlanLine(std::string_view text);
    // Raises engine error 11950 "SQL execution error - <message>" for the statement.
    [[noreturn]] void RaiseExecutionError(const std::string& message) const;
    // Raises 11950 for a value that did not convert to a column's type: a
    // number (or a number's text) beyond an integer column's range is said
    // to be out of the column's range, anything else is the type mismatch.
    // The value lies in the buffer as ConvertFieldValue was given it.
    [[noreturn]] void RaiseUnstorableValue(uint8_t sourceType, uint16_t sourceSize, uint8_t sourceScale,
                                           const uint8_t* value, uint8_t targetType, const std::string& column,
                                           const std::string& mismatch, const std::string& where) const;
    // Raises the statement's parse error (11949) with the message at that place.
    [[noreturn]] void RaiseAt(int32_t line, int32_t column, const std::string& message) const;
    [[noreturn]] void RaiseAt(const TExpToken& token, const std::string& message) const;

private:
    // --- Preparation by kind (statement_preparation.cpp) ------------------------------------------
    void PrepareKind();
    void PrepareSelect();
    void PrepareLiveSelect();
    void PrepareCannedSelect();
    void PrepareInsert();
    void PrepareUpdateOrDelete();
    void OpenSourceTables(bool writable);
    void OpenFunctionTables();
    void CheckTargetRight(uint32_t right);

    // --- Execution by kind -----------------------------------------------------------------------------
    bool ExecuteSelect();
    void WritePlanHeader();
    void WritePlanFooter();
    void WriteResultPlan();
    void EmptyResultTable();
    // Holds the result's flushes while a statement fills it (see select_execution.cpp).
    class TResultFill {
    public:
        explicit TResultFill(TDataQuery& query);
        ~TResultFill();
        TResultFill(const TResultFill&) = delete;
        TResultFill& operator=(const TResultFill&) = delete;
        // The one flush of what the fill wrote.
        void Finish();

    private:
        TDataCursor* Cursor_;
    };
    bool ProduceRows(bool distinct);
    void ProduceIdentity();
    void CountProgress(bool& abort);
    void ReportFinalProgress();
    void CopyDriverRecordID(uint8_t* row);
    void WriteResultBlob(int32_t fieldNumber, uint8_t* row, const uint8_t* data, int32_t size);
    void FreeResultBlobs(uint8_t* row);
    // Stores a source value in the row's column, converted to the column's
    // type; true when `value` was rewritten beyond the source's own bytes.
    // `value` holds zeros from `zeroFrom` on.
    bool StoreColumnValue(const TResultField& field, uint8_t* row, bool isNull, uint8_t sourceType,
                          int32_t sourceSize, uint8_t sourceScale, std::vector<uint8_t>& value,
                          std::size_t zeroFrom = SIZE_MAX);
    void StoreExpressionValue(const TResultField& field, uint8_t* row, const TExpToken& value, bool byAggregate);
    void Accumulate(const TResultField& field, bool accumulatorNull, std::vector<uint8_t>& accumulator,
                    const std::vector<uint8_t>& value);
    void ClearIntersectMarks(int32_t markField);
    // Deletes the records of the cursor's view that doomed picks.
    static void DeleteRecordsWhere(TDataCursor& cursor, const std::function<bool(const uint8_t*)>& doomed);
    void TrimToTop();
    TSourceTable& TableOfTerm(TExpToken& term);
    bool RefersToOuterQuery(const TExpToken* tree) const;
    TExpTree FreezeOuterColumns(const TExpToken& term);
    void WritePlacementSection();
    // The plan's section on the condition left to judge each candidate row.
    void WriteScanConditionSection();
    // The tables, filters and result tables of this query and its nested
    // ones, after a failed preparation.
    void ReleasePreparation() noexcept;
    // Verifies a tree with one of the column resolvers.
    void VerifyTree(TExpToken& root, bool condition, TColumnResolver* resolver);
    void VerifyJoinConditions();

    // --- Table and index definitions (definition_statements.cpp) -------------------------------------
    void PrepareCreateTable();
    void PrepareAlterTable();
    void BuildAlterDefinition();
    void PrepareCreateIndex();
    void ApplyAlterOptions(TDataCursor& table);
    void ApplyColumnOperations();
    void ApplyPrimaryKeyOperations(TDataCursor& table);
    TIndexDesc BuildIndexDesc(const TCreateIndex& index, const std::vector<TFieldDesc>& fields) const;
    void BuildTextIndexDesc(const std::vector<TFieldDesc>& fields);
    void ExecuteCreateTable();
    void ExecuteAlterTable();
    void ExecuteCreateIndex();
    void ExecuteDropIndex();

    // --- Maintenance and transactions (maintenance_statements.cpp) -----------------------------------
    // False when IF EXISTS was written and the target table is missing.
    bool TargetTableThere();
    // The statement's progress, step-progress, data-lost and log handlers,
    // each one the statement has, become the cursor's.
    void RouteHandlers(TDataCursor& cursor, bool progress, bool stepProgress, bool dataLost, bool log);
    // The file of EXPORT or IMPORT as a native path; a server session's
    // client names a file inside the database's folder only.
    std::string ExchangeFilePath() const;
    std::vector<TFieldDesc> ExchangeFields(const TDataCursor& cursor) const;
    void ExecuteEmpty();
    void ExecuteOptimize();
    void ExecuteExchange(bool importing);
    void ExecuteVerifyOrRepair(bool repair);
    void ExecuteUpgrade();
    void ExecuteDropTable();
    void ExecuteRenameTable();
    void ExecuteStartTransaction();
    void ExecuteTransactionEnd();
    // Runs the statement's kind other than SELECT, INSERT, UPDATE and DELETE.
    void ExecuteOtherKind();

    // --- INSERT, UPDATE and DELETE (data_change_execution.cpp) ----------------------------------------
    // The transaction around a change of several rows: the caller's when the
    // target's database is in one, else one of its own restricted to the
    // target, committed (and kept open) every interval. Rolled back to the
    // last interval commit when it goes without End.
    class TIntervalCommit {
    public:
        TIntervalCommit(TDataQuery& query, TSourceTable& target);
        ~TIntervalCommit();
        TIntervalCommit(const TIntervalCommit&) = delete;
        TIntervalCommit& operator=(const TIntervalCommit&) = delete;
        void Begin();
        // One more row changed: commits at each interval.
        void RowChanged();
        // Commits and ends an own transaction, or rolls it back to the last interval when aborted.
        void End(bool aborted);
        int32_t Interval = 1;

    private:
        void RollBack() noexcept;
        TDataQuery& Query;
        TSourceTable& Target;
        TDataDirectory& Directory;
        bool Own = false;
        bool Active = false;
        bool Commits = false;
        int32_t Count = 0;
        int32_t Committed = 0;
    };
    void ExecuteInsertValues();
    bool ExecuteInsertSelect();
    bool ExecuteUpdateOrDelete();
    void RefreshForChange();
    void PlaceChangeConditions();
    // Marks the qualifying rows, then changes them (see the .cpp).
    void ApplyMarkedUpdates(TSourceTable& target, TIntervalCommit& transaction);
    // Whether the UPDATE may change each row as the walk meets it (see the .cpp).
    bool WhereReadsNoSetField() const;
    bool WalkMeetsEachRowOnce(const TSourceTable& target, bool whereReadsNoSetField) const;
    // Changes the target's current row: with saved, to the values saved
    // there, else to the values evaluated now.
    void UpdateTargetRow(TSourceTable& target, const uint8_t* saved = nullptr);
    void StoreValues(uint8_t* record, void* context, TColumnAccess* access, const uint8_t* sourceRecord, bool update);
    void EvaluateValues(void* context, TColumnAccess* access, const uint8_t* sourceRecord);
    // The values the current source rows give, appended to saved, and
    // stored from there into a record.
    void SaveUpdateValues(std::vector<uint8_t>& saved);
    void StoreSavedValues(uint8_t* record, const uint8_t* saved);
    void StoreTargetValue(const TUpdateField& field, uint8_t* record, const TExpToken& value, bool update);
    void FreeTargetBlobs(TDataCursor& cursor, uint8_t* record) noexcept;
    void ReportRowProgress(int32_t row, int32_t total);

    // --- Select list and clauses (select_validation.cpp) ------------------------------------------
    void ExpandSelectList();
    void ExpandStar(std::size_t index);
    void CheckResultColumn(TResultField& field);
    void BindResultColumn(TResultField& field, std::size_t index);
    void BindAggregateReferences(TExpTree& node);
    void CheckSetMembers();
    template <typename TItem>
    void CheckColumnItems(std::vector<std::unique_ptr<TItem>>& items, const char* clause);
    void CheckDistinct();
    void BindHavingAggregates(TExpTree& node);

    // --- Join graph helpers (join_graph.cpp) -------------------------------------------------------
    std::size_t PositionOf(const TSourceTable& table) const;
    bool ExtractWhereNode(TExpTree& node);
    bool ExtractComparison(TExpTree& node);
    void MoveToScanCondition(TExpTree& node);
    void RelevelBelow(TSourceTable& table);
    uint8_t RateJoinConditions();

    // --- Transactions of result tables (result_sets.cpp) ----------------------------------------------
    // The cursor's table stays out of the session's transactions while the
    // result uses it, and may join them again afterwards.
    void KeepOutOfTransactions(TDataCursor& cursor);
    void LetIntoTransactions(TDataCursor& cursor) noexcept;
};

}  // namespace vesora
