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

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/index_file.h"
#include "engine/sql/expression/exp_token.h"
#include "platform/os/string_list.h"

namespace vesora {

class TDataQuery;
class TSourceTable;
class TDataCursor;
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
    // Filled by preparation.
    int32_t FieldNumber = 0;
    uint8_t DataType = 0;
    int32_t Size = 0;
    uint8_t Scale = 0;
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
};

// A value of INSERT ... VALUES or of an UPDATE assignment.
class TUpdateValue {
public:
    explicit TUpdateValue(TDataQuery& query) : Query(&query) {}

    TDataQuery* Query;
    std::string SourceText;
    TExpTree Expression;
};

enum TFieldCharCase : uint8_t { fcNoChange = 0, fcLowerCase = 1, fcUpperCase = 2 };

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

// A join from a source table to a target table, made by join analysis.
class TJoin {
public:
    explicit TJoin(TSourceTable& source) : Source(&source) {}

    TSourceTable* Source;
    uint8_t JoinType = 0;  // 0 cartesian, 1 inner, 2 left outer (3 right outer until rewritten)
    TSourceTable* TargetTable = nullptr;
    TExpTree Condition;
    uint8_t OptimizationLevel = 0;  // 0 un-optimized, 1 partially, 2 optimized
    bool PlanNoteWritten = false;
};

// One table reference of FROM, INTO, UPDATE, DELETE or JOIN.
class TSourceTable {
public:
    explicit TSourceTable(TDataQuery& query) : Query(&query) {}
    // Frees the row condition and the joins, closes and frees the cursor and
    // gives the directory back to its session.
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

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
