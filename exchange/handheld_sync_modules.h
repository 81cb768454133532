// What each module of a synchronisation run does its own way: how a
// handheld record is matched to a desktop record, the field mapping both
// ways and the field-by-field comparison. The run (handheld_sync.h) drives
// the three generic passes over one of these per chosen module.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/handheld_store.h"
#include "exchange/handheld_sync.h"

namespace vesora {
class TDataSet;
}

namespace vesora::Exchange {

// The error-log texts of a module (a text ending with "\r" is followed by
// the exception's own message).
struct TSyncMessages {
    const char* UnreadableLinking;
    const char* ExceptionLinking;
    const char* LinkedUnreadable;
    const char* WriteRefused;
    const char* AppendRefused;
    const char* OtherException;
};
inline constexpr const char* kOidNotStoredText = "PocketPC: Excepción al grabar IdPDA en Bd:\r";

// A failure while building one side of a comparison: it counts on that side.
struct TSyncSideError : std::runtime_error {
    TSyncSideError(bool desktop, const std::string& text) : std::runtime_error(text), Desktop(desktop) {}
    bool Desktop;
};

class THandheldModulePass {
public:
    THandheldModulePass(TSincronizacionPDA& run, TSyncModule index, THandheldDatabaseKind kind);
    virtual ~THandheldModulePass();

    TSyncModule Index() const { return index_; }
    THandheldDatabaseKind Kind() const { return kind_; }
    // The program's module number (2 contacts, 3 alarms, 4 tasks).
    virtual int ModuleNumber() const = 0;
    virtual const char* QueryName() const = 0;
    virtual const TSyncMessages& Messages() const = 0;
    TDataSet& Query();
    THandheldDatabase& Database() { return *database_; }
    std::unique_ptr<THandheldDatabase>& DatabaseSlot() { return database_; }

    // The current handheld properties decoded; their key text (file-as name
    // or subject).
    virtual std::string ReadCurrent() = 0;
    // An empty handheld record to build a new one from.
    virtual void StartEmpty() = 0;
    // The current desktop record onto the decoded record, which then becomes
    // the database's current properties.
    virtual void ToHandheld(bool isNew) = 0;
    // The decoded record onto the desktop record being edited or inserted.
    virtual void ToDesktop(bool isNew) = 0;
    // Moves the query to the desktop record that matches the decoded
    // record; with unlinkedOnly a record already linked is never taken,
    // otherwise an unlinked one is taken before it.
    virtual bool FindMatching(bool unlinkedOnly) = 0;
    // The rows of the comparison, the caption's title; the number of rows
    // that differ ignoring case. A side that cannot be built raises
    // TSyncSideError.
    virtual int Compare(TSyncConflict& conflict) = 0;

    // The dataset names the run saves and gives back (the query first).
    virtual std::vector<std::string> DataSetNames() const { return {QueryName()}; }
    // The query rebuilt without condition, closed.
    virtual void RebuildQuery() = 0;
    // Extra steps of the progress (contacts: the handheld's categories).
    virtual int ExtraSteps() { return 0; }
    // Contacts: the handheld's categories into the cache.
    virtual void LoadHandheldExtras() {}
    // Relinking from scratch: the other links cleared and rebuilt by name.
    virtual void RelinkExtras() {}
    // Tasks: the periodic tasks finished by the pass.
    virtual void StartFromHandheld() {}
    virtual void AfterDesktopChange() {}
    virtual void FinishFromHandheld() {}
    virtual void CloseExtras() {}

protected:
    TSincronizacionPDA& run_;

private:
    TSyncModule index_;
    THandheldDatabaseKind kind_;
    std::unique_ptr<THandheldDatabase> database_;
};

std::unique_ptr<THandheldModulePass> MakeContactsPass(TSincronizacionPDA& run);
std::unique_ptr<THandheldModulePass> MakeAlarmsPass(TSincronizacionPDA& run);
std::unique_ptr<THandheldModulePass> MakeTasksPass(TSincronizacionPDA& run);

// ---- Shared by the modules -------------------------------------------------------------------

// A row a matching statement found: its id, whether it is linked, and the
// texts of the columns selected after IdRegistro and IdPDA.
struct TMatchRow {
    int Id = 0;
    bool Linked = false;
    std::vector<std::string> Columns;
};
// The rows in the order to take them: unlinked ones first, then (without
// unlinkedOnly) the linked ones.
std::vector<TMatchRow> Candidates(std::vector<TMatchRow> rows, bool unlinkedOnly);
// Runs a select whose first two columns are IdRegistro and IdPDA on the
// data database, with the named parameters given as texts, dates or
// date-times (never written into the statement).
struct TMatchParam {
    std::string Name;
    enum { Text, Date, DateTime } Kind = Text;
    std::string TextValue;
    TDateTime DateValue = 0;
};
std::vector<TMatchRow> SelectMatches(TSincronizacionPDA& run, const std::string& sql,
                                     const std::vector<TMatchParam>& params);
// Stores the OID in the current record's IdPDA (edit and post) when it
// holds another; a failed post is cancelled and raises.
void StoreOid(TDataSet& dataSet, std::int32_t oid);
// The module query's order line replaced by "order by IdRegistro".
void OrderQueryByKey(TDataSet& query);
// The query moved to the record of that id.
bool MoveToRecord(TDataSet& query, int id);
// The first n characters of a text (whole UTF-8 characters).
std::string FirstCharacters(const std::string& text, std::size_t n);
// The date part of a date-time; the time of day.
TDateTime DatePart(TDateTime value);
TDateTime TimePart(TDateTime value);
// A short date ("15/12/2026"); a date and time ("15/12/2026 10:00:00").
std::string ShortDateText(TDateTime value);
std::string DateTimeText(TDateTime value);
// The display label of a field of the dataset (its name when none).
std::string FieldLabel(TDataSet& dataSet, const std::string& fieldName);

inline constexpr std::size_t kNotesLimit = 3500;

}  // namespace vesora::Exchange
