// Database utilities: routines the data layer, the shell and the exchange
// code use around datasets and engine components. No Qt: progress bars and
// field check lists are small interfaces the caller implements.
//
// What a routine needs of a query or a table component beyond the dataset
// (a query's SQL lines, a table's index names) it asks through the narrow
// interfaces below. The engine's table and query components are reached
// through them by themselves (vdb_components.h); another dataset can
// implement them.
//
// Maintenance routines report their failures through the installed error
// reporter (the program's exception handler) and do not raise; the others
// let errors propagate.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/message_boxes.h"
#include "platform/db/dataset.h"
#include "platform/os/date_time.h"

namespace vesora {
class TField;
}

namespace vesora::UtilVdb {

// ---- What the routines ask of their callers ----------------------------------

// A progress bar.
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void SetRange(int minimum, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual int Position() const = 0;
    virtual int Maximum() const = 0;
    // Lets pending user-interface work run (after each step).
    virtual void ProcessMessages() {}
};

// A check list of fields: for a field, no item (-1), unchecked (0) or checked (1).
class TFieldCheckList {
public:
    virtual ~TFieldCheckList() = default;
    virtual int ItemState(const TField* field) const = 0;
};

// A dataset that runs SQL (a query component).
class TSqlDataSet {
public:
    virtual ~TSqlDataSet() = default;
    virtual std::vector<std::string> SqlLines() const = 0;
    virtual void SetSqlLines(const std::vector<std::string>& lines) = 0;
    // Whether the result is live (refreshed in place) or canned (run again).
    virtual bool IsResultLive() const = 0;
};

// The names a database-bound component carries (a table or a query).
class TDatabaseComponent {
public:
    virtual ~TDatabaseComponent() = default;
    virtual std::string SessionName() const = 0;
    virtual void SetSessionName(const std::string& name) = 0;
    virtual std::string DatabaseName() const = 0;
    virtual void SetDatabaseName(const std::string& name) = 0;
};

// A table component's table.
class TTableComponent : public TDatabaseComponent {
public:
    virtual std::string TableName() const = 0;
    virtual void SetTableName(const std::string& name) = 0;
};

// A table component's index choice.
class TIndexedDataSet {
public:
    virtual ~TIndexedDataSet() = default;
    virtual std::string IndexName() const = 0;
    virtual void SetIndexName(const std::string& name) = 0;
    virtual std::string IndexFieldNames() const = 0;
    virtual void SetIndexFieldNames(const std::string& names) = 0;
};

// Reports a failure with the routine's French text; installed by the
// program (its exception handler). The default writes to standard error.
using TErrorReporter = std::function<void(const std::exception& error, const std::string& text)>;
void SetErrorReporter(TErrorReporter reporter);
void ReportError(const std::exception& error, const std::string& text);

// ---- Table maintenance --------------------------------------------------------------

// What maintenance asks of a table component: a temporary one made for the
// purpose, with the session and database of the caller; exclusive for the
// repairs, compactions and deletions, shared for a record count (the dataset
// counted for may hold its table open).
class TMaintenanceTable {
public:
    virtual ~TMaintenanceTable() = default;
    // Names the component and its table.
    virtual void SetTableName(const std::string& name) = 0;
    virtual void RepairTable(bool forceIndexRebuild) = 0;
    virtual void OptimizeTable(const std::string& indexName, bool suppressBackups) = 0;
    virtual void DeleteTable() = 0;
    // Opens the table, counts its records (deleted and filtered-out ones
    // aside) and closes it.
    virtual int PhysicalRecordCount() = 0;
};
using TMaintenanceTableFactory = std::function<std::unique_ptr<TMaintenanceTable>(
    const std::string& sessionName, const std::string& databaseName, bool exclusive)>;
// Installed by the program or a test; without one the engine's table
// component serves.
void SetMaintenanceTableFactory(TMaintenanceTableFactory factory);

// The database the maintenance works on, as its database component gives it.
struct TMaintenanceDatabase {
    std::string SessionName;
    std::string DatabaseName;
    // A remote session lists every table of the database (the mask is not applied).
    bool Remote = false;
    std::function<std::vector<std::string>()> RemoteTableNames;
};

// Repairs (without a forced index rebuild) or compacts every table whose
// data file matches the mask (names compared without case; for a remote
// session every table), one after the other, with the progress bar from 0
// to the number of tables. No table: the error box "Il n'existe pas de
// fichiers associés avec le masque" and false. The first failure is reported
// ("Erreur en réparant le fichier ..." / "Erreur en compactant le fichier
// ...") and stops the run; the bar ends at its maximum; true when none failed.
bool RepairTablesByMask(Avisos::TMessageBoxes& boxes, const TMaintenanceDatabase& database, const std::string& mask,
                        TProgress* progress);
bool CompactTablesByMask(Avisos::TMessageBoxes& boxes, const TMaintenanceDatabase& database, const std::string& mask,
                         TProgress* progress, bool suppressBackups);

// The physical record count of the table behind a dataset: a query's table
// (GetQueryFromTable of its SQL) or a table component's table, opened in a
// temporary component of the dataset's session and database. Without a name
// the warning "UtilVdb.Num_Registros_Fisicos_Bd no encontramos nombre de
// Bd:" and the component's name, and -1.
int Num_Registros_Fisicos_Bd(Avisos::TMessageBoxes& boxes, TDataSet& dataSet);

// What a change of locale reads back from a table and hands to AlterTable.
struct TTableAlteration {
    std::uint32_t LocaleID = 0;
    int UserMajorVersion = 0;
    int UserMinorVersion = 0;
    bool Encrypted = false;
    std::string Password;
    std::string Description;
    int IndexPageSize = 0;
    int BlobBlockSize = 0;
    std::int64_t LastAutoIncValue = 0;
    std::string TextIndexFields;
    // Passed empty: the engine's defaults apply.
    std::string TextIndexStopWords, TextIndexSpaceChars, TextIndexIncludeChars;
};

// What ChangeTableLocale asks of a table component.
class TLocaleTable {
public:
    virtual ~TLocaleTable() = default;
    virtual std::string TableName() const = 0;
    virtual std::uint32_t GetLocaleID() = 0;
    // Reads the field and index definitions (Update) and the table's settings.
    virtual TTableAlteration ReadAlteration() = 0;
    // Alters the table with its current field and index definitions.
    virtual void AlterTable(const TTableAlteration& alteration, bool suppressBackups) = 0;
};

// Rewrites the table under another locale when it differs, keeping every
// other setting; a failure is reported ("Erreur en changeant le language du
// fichier ...") and not raised.
void ChangeTableLocale(TLocaleTable& table, std::uint32_t localeID, bool keepBackups);

// Deletes, when the folder exists, every table whose data file matches
// "*.DAT" in it (names compared without case).
void DeleteTablesInFolder(const std::string& folder);

// ---- Files ----------------------------------------------------------------------

// Deletes in folder the engine's backup and upgrade copies of the tables
// matching tableMask (its ".BBK", ".DBK", ".IBK", ".BUP", ".IUP" and ".DUP"
// files, names compared without case), wiped first when asked (a failed
// wipe is shown in a box).
void DeleteObsoleteBackupCopies(Avisos::TMessageBoxes& boxes, const std::string& folder, const std::string& tableMask,
                                bool wipe);

// ---- Fields and datasets ---------------------------------------------------------

// "Chaîne de texte", "Entier", ... "Inconnu" for any type without a name
// (BCD included).
std::string GetFieldTypeDisplayName(const TField& field);

// For every field of source with a namesake in destination: display label,
// width and alignment, then by the destination's type its edit mask,
// display and edit formats, display values or currency flag. A closed
// source is opened for the copy and closed again.
void CopyFieldDisplaySettings(TDataSet& source, TDataSet& destination);

// Makes destination a copy of source: its session, database, table and
// index names (as far as each component has them), then in place of its
// fields one field of source's class per source field, owned by the
// destination's owner and named destination name + field name, with the
// field's name, kind, lookup and key settings, size, formats, labels, width,
// mask, alignment, flags, origin and handlers; last the BeforePost,
// OnEditError and OnDeleteError handlers.
void CloneTableComponent(TDataSet& source, TDataSet& destination);
// The same from a query, with only its session and database names.
void CloneQueryFields(TDataSet& source, TDataSet& destination);

// The saved state of one dataset.
struct trParamBd {
    TDataSet* DataSet = nullptr;  // nullptr: empty
    bool Active = false;
    bool Filtered = false;
    std::string Filter;
    TBookmark Bookmark;
    bool HasSqlLines = false;
    std::vector<std::string> SqlLines;
    bool ControlsDisabled = false;
    TDataSetNotifyEvent AfterOpen, AfterPost, AfterDelete, AfterScroll;
    bool HasIndex = false;
    std::string IndexName, IndexFieldNames;
};

void SaveDataSetState(TDataSet& dataSet, trParamBd& state);
// Puts the dataset back as saved (only when state belongs to it), then
// empties the state.
void RestoreDataSetState(TDataSet& dataSet, trParamBd& state);

// ---- Refreshing ----------------------------------------------------------------------

// A query goes to RefreshQuery with no key; an open table is refreshed.
void RefreshDataSet(TDataSet& dataSet, const std::string& keyFieldName);
// Only for an open query (a TSqlDataSet): the key is keyValue, or when it is
// negative the current row's key (-1 when it cannot be read). A live result
// is refreshed; a canned one is run again with its controls disabled and
// its AfterScroll held back (put back and fired afterwards, also after an
// error). Then, for a key of 0 or more, the row with that key is found again.
void RefreshQuery(TDataSet& query, const std::string& keyFieldName, int keyValue);

// ---- SQL texts ---------------------------------------------------------------------

// "yyyy-mm-dd".
std::string DateToSqlText(TDateTime date);
// "yyyy-mm-dd hh:mm:ss am" on a 12-hour clock.
std::string DateTimeToSqlText(TDateTime dateTime);

// The 0-based index of the first line that, trimmed and lower-cased,
// begins with "order by" / "where "; -1 when none.
int FindOrderByLine(const std::vector<std::string>& sql);
int FindWhereLine(const std::vector<std::string>& sql);
// The first "where " line without its first "where " (any case); "" when none.
std::string GetQueryWhereClause(const std::vector<std::string>& sql);
// The word after the first "from" of the lower-cased text; "" when none.
std::string GetQueryFromTable(const std::string& sqlText);

// What GetSqlTableName reads of a dataset component.
struct TSqlTableNameSource {
    bool IsQuery = false;
    std::string ComponentName;
    std::string DatabaseName;  // tables
    std::string TableName;     // tables
    std::string SqlText;       // queries
    // The program file's name ("" takes the running program's).
    std::string ProgramFileName;
};
std::string GetSqlTableName(const TSqlTableNameSource& source);

// The same read from a query or table component (a query's SQL, a table's
// database and table names).
std::string GetSqlTableName(TDataSet& dataSet);
// The line finders on a query's SQL; a dataset without SQL has none (-1, "").
int FindOrderByLine(TDataSet& query);
int FindWhereLine(TDataSet& query);
std::string GetQueryWhereClause(TDataSet& query);
std::string GetQueryFromTable(TDataSet& query);

// A blank condition changes nothing; an empty filter becomes the condition;
// otherwise "(filter) and (condition)", the old filter without the pair of
// parentheses that encloses it whole (never "(a) or (b)"'s first and last).
void AppendFilterCondition(const std::string& condition, std::string& filter);

// A remote-server connection's settings, cleared with InitServerConnectionSettings
// (port 12005).
struct TServerConnectionSettings {
    std::string HostName, Address, UserName, Password;
    std::int32_t Port = 0;
};
void InitServerConnectionSettings(TServerConnectionSettings& settings);

// ---- Export ---------------------------------------------------------------------------

// Writes the dataset's records from the first to the file (replaced once
// whole), one UTF-8 line per record of the chosen fields' texts joined by
// separator, after an optional header of their display names. Every line
// break inside a value becomes a blank; with a quote character, string and
// memo values and any value holding the separator are enclosed in it and a
// quote inside a value is doubled, as the engine's import reads it back.
// Refuses 500 fields or more (the warning "Demasiados campos para exportar"
// in a box, false).
bool ExportQueryToTextFile(Avisos::TMessageBoxes& boxes, TDataSet& query, const std::string& fileName, char separator, char quoteChar,
                           bool withHeader, TProgress* progress, const TFieldCheckList* fieldCheckList);

}  // namespace vesora::UtilVdb
