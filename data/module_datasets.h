// The datasets of the data module as data: each table and query component
// with its table or design SQL, index, filter and flags, the schema table
// whose fields it carries, and its data source. The data module makes them
// through a dataset factory, so that the module's rules work with any
// dataset that offers what they ask of it: the engine's table and query
// components in the program, small in-memory datasets in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util_vdb.h"

namespace vesora {

class TComponent;
class TDataSet;

enum class TModuleDataSetKind : std::uint8_t { Table, Query };

struct TModuleDataSet {
    std::string_view Name;             // "QryDireccion"
    TModuleDataSetKind Kind = TModuleDataSetKind::Table;
    std::string_view Source;           // tables: the table name as spelled ("BdGrupos.DAT"); queries: the design SQL
    std::string_view SchemaTable;      // the table whose fields it carries; empty: fields of its own
    std::string_view IndexName;
    std::string_view Filter;
    bool Filtered = false;
    bool Exclusive = false;
    bool RequestLive = false;
    std::intptr_t Tag = 0;
    bool Derived = false;              // carries the calculated and lookup fields of its table
    bool AutoCalcFields = true;
    bool CaseInsensitiveFilter = false;
    bool EditErrors = false;           // its edit and delete errors go to the lock-error rules
    std::string_view DataSource;       // "DsDireccion"; empty: none
    bool LocalDatabase = false;        // on the local database, also while connected to a server
};

// Every dataset of the data module, in the order the module makes them.
std::span<const TModuleDataSet> ModuleDataSets();
const TModuleDataSet* FindModuleDataSet(std::string_view name);

// What the module asks of a query component beyond the dataset: its SQL
// lines (UtilVdb::TSqlDataSet), whether it asked for a live result and got
// one, and its read-only switch.
class TModuleQuery : public UtilVdb::TSqlDataSet {
public:
    virtual bool RequestLive() const = 0;
    virtual bool IsResultLive() const = 0;
    virtual void SetReadOnly(bool value) = 0;
};

// What the module asks of a table component beyond the dataset: its index
// (UtilVdb::TIndexedDataSet), its table name, its read-only switch and the
// number of records its file holds, filters and ranges ignored.
class TModuleTable : public UtilVdb::TIndexedDataSet {
public:
    virtual std::string TableName() const = 0;
    virtual void SetReadOnly(bool value) = 0;
    virtual std::int32_t GetTotalRecordCount() = 0;
};

// Makes the module's datasets: components on the named session and database,
// owned by owner (nullptr: the caller owns the result), set up as the
// declaration says, closed and without fields. A table implements
// TModuleTable, a query TModuleQuery.
class TDataSetFactory {
public:
    virtual ~TDataSetFactory() = default;
    virtual TDataSet* Make(TComponent* owner, const TModuleDataSet& declaration, const std::string& sessionName,
                           const std::string& databaseName) = 0;
};

}  // namespace vesora
