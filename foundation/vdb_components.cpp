// The database utilities' interfaces over the engine's table and query
// components.
#include "foundation/vdb_components.h"

#include "engine/components/component_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "platform/db/component.h"
#include "platform/os/string_list.h"

namespace vesora::UtilVdb {

namespace {

// The session a component names ("" is the default session).
TVdbSession* SessionNamed(const std::string& name) {
    // A blank name goes straight to the default session. Any other name needs the engine component
    // to look it up; without one the result is null, which MaintenanceDatabaseOf takes as not
    // remote.
    if (name.empty()) return vdbtb::GetDefaultSession();
    TVdbEngine* engine = vdbtb::GetEngineComponent();
    return engine ? engine->FindSession(name) : nullptr;
}

}  // namespace

// The dataset's own implementation is tried first, so a wrapper is made only for an engine query
// that does not implement the interface itself. The adapter keeps a reference to the query, so the
// facet must not outlive dataSet. Anything else gives an empty facet, to be tested before it is
// dereferenced.
TFacet<TSqlDataSet> SqlOf(TDataSet& dataSet) {
    if (auto* own = dynamic_cast<TSqlDataSet*>(&dataSet)) return TFacet<TSqlDataSet>(own);
    if (auto* query = dynamic_cast<TVdbQuery*>(&dataSet))
        return TFacet<TSqlDataSet>(std::make_unique<TVdbQuerySql>(*query));
    return {};
}

// Works like SqlOf, but only an engine table is wrapped: an engine query that does not implement
// the interface itself gives an empty facet.
TFacet<TIndexedDataSet> IndexOf(TDataSet& dataSet) {
    if (auto* own = dynamic_cast<TIndexedDataSet*>(&dataSet)) return TFacet<TIndexedDataSet>(own);
    if (auto* table = dynamic_cast<TVdbTable*>(&dataSet))
        return TFacet<TIndexedDataSet>(std::make_unique<TVdbTableIndex>(*table));
    return {};
}

// The cast goes to the common base of the engine's table and query components, so one adapter
// class serves both.
TFacet<TDatabaseComponent> DatabaseOf(TDataSet& dataSet) {
    if (auto* own = dynamic_cast<TDatabaseComponent*>(&dataSet)) return TFacet<TDatabaseComponent>(own);
    if (auto* component = dynamic_cast<TVdbDBDataSet*>(&dataSet))
        return TFacet<TDatabaseComponent>(std::make_unique<TVdbComponentNames>(*component));
    return {};
}

// Uses the same adapter class as DatabaseOf but wraps only an engine table, so a query cannot pass
// here as a table with an empty name.
TFacet<TTableComponent> TableOf(TDataSet& dataSet) {
    if (auto* own = dynamic_cast<TTableComponent*>(&dataSet)) return TFacet<TTableComponent>(own);
    if (auto* table = dynamic_cast<TVdbTable*>(&dataSet))
        return TFacet<TTableComponent>(std::make_unique<TVdbComponentNames>(*table));
    return {};
}

// ---- Query ------------------------------------------------------------------------------------

std::vector<std::string> TVdbQuerySql::SqlLines() const {
    // The lines are copied out one by one, so the result stays as it was when the query's SQL is
    // later replaced.
    std::vector<std::string> lines;
    const TStrings* sql = query_.SQL();
    for (int i = 0; i < sql->Count(); ++i) lines.push_back(sql->Get(i));
    return lines;
}

void TVdbQuerySql::SetSqlLines(const std::vector<std::string>& lines) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    // The list is filled completely before this single assignment, so the query never holds a
    // half-replaced statement.
    query_.SetSQL(&list);
}

bool TVdbQuerySql::IsResultLive() const { return query_.IsResultLive(); }

// ---- Table index ------------------------------------------------------------------------------

std::string TVdbTableIndex::IndexName() const { return table_.IndexName(); }
void TVdbTableIndex::SetIndexName(const std::string& name) { table_.SetIndexName(name); }
std::string TVdbTableIndex::IndexFieldNames() const { return table_.IndexFieldNames(); }
void TVdbTableIndex::SetIndexFieldNames(const std::string& names) { table_.SetIndexFieldNames(names); }

// ---- Names --------------------------------------------------------------------------------------

TVdbComponentNames::TVdbComponentNames(TVdbDBDataSet& dataSet)
    : dataSet_(dataSet), table_(dynamic_cast<TVdbTable*>(&dataSet)) {}

std::string TVdbComponentNames::SessionName() const { return dataSet_.SessionName(); }
void TVdbComponentNames::SetSessionName(const std::string& name) { dataSet_.SetSessionName(name); }
std::string TVdbComponentNames::DatabaseName() const { return dataSet_.DatabaseName(); }
void TVdbComponentNames::SetDatabaseName(const std::string& name) { dataSet_.SetDatabaseName(name); }
std::string TVdbComponentNames::TableName() const { return table_ ? table_->TableName() : std::string(); }

void TVdbComponentNames::SetTableName(const std::string& name) {
    // For a query the constructor's cast left table_ null, and the name is then ignored without an
    // error.
    if (table_) table_->SetTableName(name);
}

// ---- Maintenance ----------------------------------------------------------------------------------

TVdbMaintenanceTable::TVdbMaintenanceTable(const std::string& sessionName, const std::string& databaseName,
                                           bool exclusive)
    : table_(std::make_unique<TVdbTable>(nullptr)) {
    // The table is created with no owner component, so table_ alone frees it. Session, database
    // and exclusive mode are all set here, before any other method can open the table or work on
    // it.
    table_->SetSessionName(sessionName);
    table_->SetDatabaseName(databaseName);
    table_->SetExclusive(exclusive);
}

// Defaulted here rather than in the header, because the header only forward-declares TVdbTable and
// the unique_ptr needs the complete type to delete it.
TVdbMaintenanceTable::~TVdbMaintenanceTable() = default;

void TVdbMaintenanceTable::SetTableName(const std::string& name) {
    // The component is named after its table when the name can be a
    // component's ("2024 Notes" cannot): the name only labels messages.
    table_->SetName(IsValidIdent(name) ? name : std::string());
    // The table name is passed on unchanged, whatever became of the component name: "2024 Notes"
    // leaves the component unnamed but still selects the table "2024 Notes".
    table_->SetTableName(name);
}

void TVdbMaintenanceTable::RepairTable(bool forceIndexRebuild) { table_->RepairTable(forceIndexRebuild); }

void TVdbMaintenanceTable::OptimizeTable(const std::string& indexName, bool suppressBackups) {
    table_->OptimizeTable(indexName, suppressBackups);
}

void TVdbMaintenanceTable::DeleteTable() { table_->DeleteTable(); }

int TVdbMaintenanceTable::PhysicalRecordCount() {
    // Opened before the guard below exists, so a failed open propagates without a Close.
    table_->Open();
    // The guard's destructor closes the table both on a normal return and when counting raises. On
    // return the count is read first and the table closed after it.
    struct TCloseAgain {
        TVdbTable& table;
        ~TCloseAgain() { table.Close(); }
    } closeAgain{*table_};
    return table_->GetTotalRecordCount();
}

// Has the signature of TMaintenanceTableFactory, so it can stand wherever a factory is expected.
// Each call makes a new component that belongs to the caller.
std::unique_ptr<TMaintenanceTable> MakeVdbMaintenanceTable(const std::string& sessionName,
                                                           const std::string& databaseName, bool exclusive) {
    return std::make_unique<TVdbMaintenanceTable>(sessionName, databaseName, exclusive);
}

TMaintenanceDatabase MaintenanceDatabaseOf(TVdbDatabase& database) {
    TMaintenanceDatabase result;
    result.SessionName = database.SessionName();
    result.DatabaseName = database.DatabaseName();
    // The session attached to the database wins; the lookup by name is only for a database that
    // has none attached yet.
    TVdbSession* session = database.Session() ? database.Session() : SessionNamed(database.SessionName());
    // When no session is found the database counts as local: Remote stays false and
    // RemoteTableNames stays empty, so test Remote before calling it.
    if (session != nullptr && session->SessionType() == stRemote) {
        result.Remote = true;
        const std::string name = database.DatabaseName();
        // The server is asked only when the function is called, so the list is as fresh as that
        // call. The name is captured by value because the function outlives this scope, while the
        // session is a bare pointer and must still exist at the time of the call.
        result.RemoteTableNames = [session, name] {
            TStringList list;
            session->GetTableNames(name, &list);
            std::vector<std::string> names;
            for (int i = 0; i < list.Count(); ++i) names.push_back(list.Get(i));
            return names;
        };
    }
    return result;
}

// ---- Locale ------------------------------------------------------------------------------------------

std::string TVdbLocaleTable::TableName() const { return table_.TableName(); }

std::uint32_t TVdbLocaleTable::GetLocaleID() { return static_cast<std::uint32_t>(table_.GetLocaleID()); }

// The two updates refresh definitions held by the table component itself; they are not part of the
// returned structure. AlterTable works with those definitions, so this has to run before it.
TTableAlteration TVdbLocaleTable::ReadAlteration() {
    table_.FieldDefs()->Update();
    table_.IndexDefs()->Update();
    TTableAlteration alteration;
    // Starts as the table's present locale, so a caller that wants another one must overwrite it
    // before handing the structure to AlterTable.
    alteration.LocaleID = GetLocaleID();
    alteration.UserMajorVersion = table_.GetUserMajorVersion();
    alteration.UserMinorVersion = table_.GetUserMinorVersion();
    alteration.Encrypted = table_.IsEncrypted();
    alteration.Password = table_.GetPassword();
    alteration.Description = table_.GetDescription();
    alteration.IndexPageSize = table_.GetIndexPageSize();
    alteration.BlobBlockSize = table_.GetBlobBlockSize();
    alteration.LastAutoIncValue = table_.GetLastAutoIncValue();
    alteration.TextIndexFields = table_.GetTextIndexFields();
    return alteration;
}

void TVdbLocaleTable::AlterTable(const TTableAlteration& alteration, bool suppressBackups) {
    TVdbTable::TTableAttributes attributes;
    attributes.LocaleID = static_cast<int32_t>(alteration.LocaleID);
    // The engine's attributes hold 16-bit version numbers, so only values from 0 to 65535 pass
    // through unchanged.
    attributes.UserMajorVersion = static_cast<uint16_t>(alteration.UserMajorVersion);
    attributes.UserMinorVersion = static_cast<uint16_t>(alteration.UserMinorVersion);
    attributes.Encrypted = alteration.Encrypted;
    attributes.Password = alteration.Password;
    attributes.Description = alteration.Description;
    attributes.IndexPageSize = alteration.IndexPageSize;
    attributes.BlobBlockSize = alteration.BlobBlockSize;
    // Narrowed from 64 to 32 bits: values up to 2147483647 are kept as they are.
    attributes.LastAutoIncValue = static_cast<int32_t>(alteration.LastAutoIncValue);
    attributes.TextIndexFields = alteration.TextIndexFields;
    // Stop words, space and include characters empty: the engine's defaults.
    attributes.TextIndexStopWords = nullptr;
    table_.AlterTable(attributes, suppressBackups);
}

void ChangeTableLocale(TVdbTable& table, std::uint32_t localeID, bool keepBackups) {
    TVdbLocaleTable locale(table);
    // The cast names the overload on the TLocaleTable interface, which does the actual work. The
    // adapter lives on the stack, for this call only.
    ChangeTableLocale(static_cast<TLocaleTable&>(locale), localeID, keepBackups);
}

}  // namespace vesora::UtilVdb
