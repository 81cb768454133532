// Database utilities: routines the data layer, the shell and the exchange
// code use around datasets and engine components. No Qt: progress bars and
// field check lists are small interfaces the caller implements.
//
// What a routine needs of a query or a table component beyond the dataset
// (a query's SQL lines, a table's index names) it asks through the narrow
// interfaces below, which the engine's table and query components implement.
//
// Maintenance routines report their failures through the installed error
// reporter (the program's exception handler) and do not raise; the others
// let errors propagate.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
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

// A blank condition changes nothing; an empty filter becomes the condition;
// otherwise "(filter) and (condition)", the old filter without one enclosing
// pair of parentheses.
void AppendFilterCondition(const std::string& condition, std::string& filter);

// A remote-server connection's settings, cleared with InitServerConnectionSettings
// (port 12005).
struct TServerConnectionSettings {
    std::string HostName, Address, UserName, Password;
    std::int32_t Port = 0;
};
void InitServerConnectionSettings(TServerConnectionSettings& settings);

// ---- Export ---------------------------------------------------------------------------

// Writes the dataset's records from the first to the file (replaced), one
// line per record of the chosen fields' texts joined by separator, after an
// optional header of their display names. Memo line breaks become blanks;
// with a quote character, string and memo values are enclosed in it and a
// quote inside a value is doubled, as the engine's import reads it back.
// Refuses 500 fields or more (the warning "Demasiados campos para exportar"
// in a box, false).
bool ExportQueryToTextFile(Avisos::TMessageBoxes& boxes, TDataSet& query, const std::string& fileName, char separator, char quoteChar,
                           bool withHeader, TProgress* progress, const TFieldCheckList* fieldCheckList);

}  // namespace vesora::UtilVdb
