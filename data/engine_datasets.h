// The program's datasets: the engine's table and query components, with what
// the data module asks of them beyond the dataset (a query's SQL lines and
// live result, a table's index, name and record count, the read-only
// switches). The data module makes every dataset it owns through this
// factory; so do its short-lived tables (record counts).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/module_datasets.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"

namespace vesora {

class TModuleVdbQuery : public TVdbQuery, public TModuleQuery {
public:
    explicit TModuleVdbQuery(TComponent* owner) : TVdbQuery(owner) {}

    std::vector<std::string> SqlLines() const override;
    // Replaces the text (closing and unpreparing the query when it changes).
    void SetSqlLines(const std::vector<std::string>& lines) override;
    bool RequestLive() const override { return TVdbQuery::RequestLive(); }
    bool IsResultLive() const override { return TVdbQuery::IsResultLive(); }
    void SetReadOnly(bool value) override { TVdbQuery::SetReadOnly(value); }
};

class TModuleVdbTable : public TVdbTable, public TModuleTable {
public:
    explicit TModuleVdbTable(TComponent* owner) : TVdbTable(owner) {}

    std::string IndexName() const override { return TVdbTable::IndexName(); }
    void SetIndexName(const std::string& name) override { TVdbTable::SetIndexName(name); }
    std::string IndexFieldNames() const override { return TVdbTable::IndexFieldNames(); }
    void SetIndexFieldNames(const std::string& names) override { TVdbTable::SetIndexFieldNames(names); }
    std::string TableName() const override { return TVdbTable::TableName(); }
    void SetReadOnly(bool value) override { TVdbTable::SetReadOnly(value); }
    std::int32_t GetTotalRecordCount() override { return TVdbTable::GetTotalRecordCount(); }
};

// Tables and queries on the named session and database, set up as their
// declaration says: a table with its table name as spelled and Exclusive; a
// query with its design SQL, RequestLive and no row limit.
class TEngineDataSetFactory : public TDataSetFactory {
public:
    TDataSet* Make(TComponent* owner, const TModuleDataSet& declaration, const std::string& sessionName,
                   const std::string& databaseName) override;
};

}  // namespace vesora
