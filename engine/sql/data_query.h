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
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/query_items.h"
#include "engine/sql/statement_kinds.h"
#include "platform/os/string_list.h"

namespace vesora {

class TQueryStatement;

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
    TDataDirectory* ResultDirectory = nullptr;
    TDataCursor* ResultCursor = nullptr;  // owned unless the result is live
    bool ResultIsLive = false;
    bool LiveSource = false;
    double ExecutionTime = 0;
    int32_t RowsAffected = 0;

    // The statement's own query: no parent.
    bool IsStatementQuery() const { return ParentQuery == nullptr; }
    // A member of a set-operation chain.
    bool IsSetMember() const { return SetOperation != 0; }

    // Preparation and execution of the parsed statement.
    void Prepare();
    void Execute();

    // Appends a plan line to the statement's plan (see TQueryStatement::PlanLines).
    void AddPlanLine(std::string_view text);
    // Raises engine error 11950 "SQL execution error - <message>" for the statement.
    [[noreturn]] void RaiseExecutionError(const std::string& message) const;
};

}  // namespace vesora
