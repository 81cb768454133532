// The database utilities over the engine's own components: the table and
// query components seen through the small interfaces of util_vdb.h, and the
// table component the maintenance routines make for themselves.
//
// The routines of UtilVdb find these by themselves: a dataset that
// implements an interface is taken as it is, an engine table or query
// component is wrapped in the adapter below, anything else has no such side.
#pragma once

#include <memory>
#include <string>

#include "foundation/util_vdb.h"

namespace vesora {
class TVdbDatabase;
class TVdbDBDataSet;
class TVdbQuery;
class TVdbTable;
}  // namespace vesora

namespace vesora::UtilVdb {

// One side of a dataset: the dataset itself when it implements the
// interface, else an adapter made for it (owned here), else nothing.
template <typename Interface>
class TFacet {
public:
    TFacet() = default;
    explicit TFacet(Interface* own) : ptr_(own) {}
    explicit TFacet(std::unique_ptr<Interface> made) : made_(std::move(made)), ptr_(made_.get()) {}
    Interface* operator->() const { return ptr_; }
    Interface& operator*() const { return *ptr_; }
    Interface* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    std::unique_ptr<Interface> made_;
    Interface* ptr_ = nullptr;
};

TFacet<TSqlDataSet> SqlOf(TDataSet& dataSet);
TFacet<TIndexedDataSet> IndexOf(TDataSet& dataSet);
TFacet<TDatabaseComponent> DatabaseOf(TDataSet& dataSet);
TFacet<TTableComponent> TableOf(TDataSet& dataSet);

// The query component's SQL lines and result kind.
class TVdbQuerySql : public TSqlDataSet {
public:
    explicit TVdbQuerySql(TVdbQuery& query) : query_(query) {}
    std::vector<std::string> SqlLines() const override;
    // Replacing the lines closes and unprepares the query.
    void SetSqlLines(const std::vector<std::string>& lines) override;
    bool IsResultLive() const override;

private:
    TVdbQuery& query_;
};

// The table component's index choice.
class TVdbTableIndex : public TIndexedDataSet {
public:
    explicit TVdbTableIndex(TVdbTable& table) : table_(table) {}
    std::string IndexName() const override;
    void SetIndexName(const std::string& name) override;
    std::string IndexFieldNames() const override;
    void SetIndexFieldNames(const std::string& names) override;

private:
    TVdbTable& table_;
};

// The session and database names of a table or query component, and a
// table's name (empty, and not settable, for a query).
class TVdbComponentNames : public TTableComponent {
public:
    explicit TVdbComponentNames(TVdbDBDataSet& dataSet);
    std::string SessionName() const override;
    void SetSessionName(const std::string& name) override;
    std::string DatabaseName() const override;
    void SetDatabaseName(const std::string& name) override;
    std::string TableName() const override;
    void SetTableName(const std::string& name) override;

private:
    TVdbDBDataSet& dataSet_;
    TVdbTable* table_;
};

// A table component of its own for the maintenance routines.
class TVdbMaintenanceTable : public TMaintenanceTable {
public:
    TVdbMaintenanceTable(const std::string& sessionName, const std::string& databaseName, bool exclusive);
    ~TVdbMaintenanceTable() override;
    void SetTableName(const std::string& name) override;
    void RepairTable(bool forceIndexRebuild) override;
    void OptimizeTable(const std::string& indexName, bool suppressBackups) override;
    void DeleteTable() override;
    int PhysicalRecordCount() override;

private:
    std::unique_ptr<TVdbTable> table_;
};

// A table component whose locale changes.
class TVdbLocaleTable : public TLocaleTable {
public:
    explicit TVdbLocaleTable(TVdbTable& table) : table_(table) {}
    std::string TableName() const override;
    std::uint32_t GetLocaleID() override;
    TTableAlteration ReadAlteration() override;
    void AlterTable(const TTableAlteration& alteration, bool suppressBackups) override;

private:
    TVdbTable& table_;
};

// The engine's table component for maintenance (the default when the
// program installed no other).
std::unique_ptr<TMaintenanceTable> MakeVdbMaintenanceTable(const std::string& sessionName,
                                                           const std::string& databaseName, bool exclusive);

// The maintenance routines' view of a database component: its session and
// database names, and for a remote session the server's table list.
TMaintenanceDatabase MaintenanceDatabaseOf(TVdbDatabase& database);

// Rewrites a table component's table under another locale (see the
// interface's ChangeTableLocale).
void ChangeTableLocale(TVdbTable& table, std::uint32_t localeID, bool keepBackups);

}  // namespace vesora::UtilVdb
