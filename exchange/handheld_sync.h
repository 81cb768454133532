// A synchronisation run between the program's contacts, alarms and tasks
// and the handheld's databases, without a display: the options, the three
// passes (computer to handheld, handheld to computer, both ways), the
// counters, and what each module does differently (handheld_sync_modules.h).
//
// Rules every run keeps: nothing is deleted on either side; a desktop record
// is linked to one handheld record by its OID in IdPDA; a failure is counted
// on the side it belongs to and the run goes on with the next record. The
// datasets a run changes come back as they were and the handheld databases
// are closed whichever way the run ends. Everything runs on the main
// thread; the cancel flag is only set from the progress callback (the
// dialog's buttons) and is tested before every record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "exchange/handheld_store.h"
#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
class TFormModuloDatos;
struct TOptionRecord;
}  // namespace vesora

namespace vesora::Exchange {

// The user's choices, as the option record keeps them.
enum TSyncMode : std::int32_t { smComputerToHandheld = 0, smHandheldToComputer = 1, smBothWays = 2 };
enum TSyncConflictRule : std::int32_t { scChangeHandheld = 0, scChangeComputer = 1, scAsk = 2 };
// The conflict dialog's answers.
enum TSyncAnswer : int { saChangeComputer = 1, saChangeHandheld = 2, saChangeNeither = 3, saCancel = 4 };

struct TSyncOptions {
    bool Contacts = true;
    bool Alarms = true;
    bool Tasks = true;
    bool MarkedOnly = false;
    std::int32_t Mode = smBothWays;
    std::int32_t Conflict = scAsk;
    bool CreateOnHandheld = true;
    bool CreateOnComputer = false;
    bool SinceLastTime = true;
    // Last completed synchronisation of contacts, alarms, tasks (0 never).
    std::array<TDateTime, 3> LastTimes{0, 0, 0};

    // Adding on a side is allowed only in the modes that write that side.
    bool MayCreateOnHandheld() const { return CreateOnHandheld && Mode != smHandheldToComputer; }
    bool MayCreateOnComputer() const { return CreateOnComputer && Mode != smComputerToHandheld; }
};
// The synchronisation block of the option record (its last times included).
TSyncOptions ReadSyncOptions(const TOptionRecord& record);
// Writes every choice and marks the block valid; the last times are left
// to the passes.
void WriteSyncOptions(const TSyncOptions& options, TOptionRecord& record);

// The 18 counters: per module (contacts, alarms, tasks) six of them.
enum TSyncCounter : int {
    scDesktopModified = 0,
    scDesktopAdded = 1,
    scDesktopErrors = 2,
    scHandheldModified = 3,
    scHandheldAdded = 4,
    scHandheldErrors = 5,
};
using TSyncCounters = std::array<std::int32_t, 18>;
enum TSyncModule : int { smContacts = 0, smAlarms = 1, smTasks = 2 };

// One question of the conflict dialog: the compared rows, the number that
// differ ignoring case, the program's module number and the record's title.
struct TSyncConflict {
    std::vector<std::string> Labels, DesktopValues, HandheldValues;
    int Differing = 0;
    int Module = 0;
    std::string Title;
};

// What the run asks of the program around it.
struct TSyncServices {
    // The database of that kind on the handheld (not yet open).
    std::function<std::unique_ptr<THandheldDatabase>(THandheldDatabaseKind kind)> MakeDatabase;
    // The conflict dialog's answer (TSyncAnswer).
    std::function<int(const TSyncConflict& conflict)> AskConflict;
    // The progress: its maximum, and one step after every record visited
    // (the dialog lets window messages run there, so cancelling works).
    std::function<void(int maximum)> SetProgressMaximum;
    std::function<void()> Step;
    // Status text of the running mode.
    std::function<void(const std::string& text)> SetStatus;
    // A line of the program's error log.
    std::function<void(const std::string& text)> WriteErrorLog;
    // The warning box.
    std::function<void(const std::string& text)> Warn;
    // The local time now.
    std::function<TDateTime()> Now;
    // Continues the series of a periodic task that became finished (the
    // task editor's routine, which also marks the task continued), given the
    // task's id and its current occurrence as planned; nothing is done when
    // empty.
    std::function<void(std::int32_t id, TDateTime start, TDateTime end)> CreateNextTask;
    // Saves the option file.
    std::function<void()> SaveOptions;
};

class THandheldModulePass;

// The run. Made for one start of the dialog's button; reads the options
// given and writes the last times into record.
class TSincronizacionPDA {
public:
    TSincronizacionPDA(TFormModuloDatos& data, TOptionRecord& record, TSyncOptions options, TSyncServices services);
    ~TSincronizacionPDA();
    TSincronizacionPDA(const TSincronizacionPDA&) = delete;
    TSincronizacionPDA& operator=(const TSincronizacionPDA&) = delete;

    // True when every chosen pass completed. False when the handheld was
    // not detected (Started stays false) or a pass was cancelled.
    bool RunSynchronisation();

    // Set by the user; the passes stop before their next record.
    bool Cancelled = false;
    // The handheld answered and the counters are meaningful.
    bool Started = false;
    const TSyncCounters& Counters() const { return counters_; }
    // The number of progress steps the run announced.
    int ProgressMaximum() const { return progressMaximum_; }

    // ---- For the module passes -------------------------------------------------------------
    TFormModuloDatos& Data() { return data_; }
    const TSyncOptions& Options() const { return options_; }
    TSyncServices& Services() { return services_; }
    void Count(int module, TSyncCounter counter) { ++counters_[static_cast<std::size_t>(module * 6 + counter)]; }
    void Log(const std::string& text);
    void Step();
    // Runs "update <table> set IdPDA = NULL".
    void ClearLinks(const std::string& table);
    TDateTime Now() const;

private:
    bool OpenDatabases();
    void PrepareDataSets();
    int CountSteps();
    bool RunPass(THandheldModulePass& pass);
    bool PassToHandheld(THandheldModulePass& pass);
    bool PassToComputer(THandheldModulePass& pass);
    bool PassBothWays(THandheldModulePass& pass);
    // Clears the module's links (contacts: the categories' too, relinked by
    // name) and refreshes the query.
    void RelinkFromScratch(THandheldModulePass& pass);
    // Relinks the module's records from scratch by the matching rule.
    void LinkByMatching(THandheldModulePass& pass);
    // Visits every handheld record from the first until cancelled, one
    // progress step each; a record that cannot be read or has no key text
    // counts a handheld error (logged when unreadable is given) instead.
    void WalkHandheld(THandheldModulePass& pass, const char* unreadable, const std::function<void()>& visit);
    // Finds the handheld record of the desktop record; false when unlinked
    // (or unreadable: then reported and skipped through skip).
    bool ReadLinkedRecord(THandheldModulePass& pass, bool& skip, bool log);
    // Adds the desktop record on the handheld and stores the new OID.
    void AppendToHandheld(THandheldModulePass& pass, bool log);
    // Writes the desktop record onto its handheld record.
    void WriteToHandheld(THandheldModulePass& pass, bool log);
    // Maps the handheld record onto the desktop record (edit or insert
    // already begun) and posts it.
    void PostFromHandheld(THandheldModulePass& pass, bool added);
    // Finds the desktop record of the current handheld record: by IdPDA,
    // else by the module's matching rule.
    bool FindDesktopRecord(THandheldModulePass& pass);
    bool IsIncremental(const THandheldModulePass& pass) const;
    void EndPass(THandheldModulePass& pass);

    TFormModuloDatos& data_;
    TOptionRecord& record_;
    TSyncOptions options_;
    TSyncServices services_;
    TSyncCounters counters_{};
    int progressMaximum_ = 0;
    std::vector<std::unique_ptr<THandheldModulePass>> passes_;
};

// The comparison rule every module shares: the number of rows whose values
// differ ignoring case (0: the records are equal).
int CountDifferingRows(const std::vector<std::string>& desktop, const std::vector<std::string>& handheld);

}  // namespace vesora::Exchange
