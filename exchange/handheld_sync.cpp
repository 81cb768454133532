// The run and its three generic passes. A pass visits handheld records
// through the database's position and desktop records through the module
// query; every record visited is one progress step, and the cancel flag is
// tested before each. Lookups and links are written through the module's
// datasets so that their before-post rules run (except where a link alone
// is stored in the both-ways pass, which must leave FechaModif alone).
#include "exchange/handheld_sync.h"

#include <algorithm>
#include <cmath>

#include "data/data_module.h"
#include "data/kept_state.h"
#include "data/scope_exit.h"
#include "data/module_datasets.h"
#include "engine/components/database_component.h"
#include "exchange/handheld_sync_modules.h"
#include "foundation/cursor_stack.h"
#include "foundation/options/option_record.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/text_case.h"

namespace vesora::Exchange {

namespace {

// The chosen modules are carried one after another, contacts, alarms, then tasks, each between its
// desktop query and its handheld database. RunSynchronisation opens the databases, readies the
// queries, counts the steps and gives each pass to the routine for the chosen direction. A full
// pass rebuilds the IdPDA links by matching, while an incremental one relies on the links already
// stored. All routines share the Cancelled flag, the counters and the database's current record,
// so a record must be read before it is compared or rewritten. EndPass saves a finished pass's
// time, from which later incremental runs measure changes.
constexpr const char* kNotDetectedText = "Le Pocket PC n'a pas pu être détecté";
// Indexed directly by options_.Mode, so the order here must follow the mode constants.
constexpr const char* kStatusTexts[] = {"Copie des données de l'ordinateur vers le Pocket PC",
                                        "Copie des données du Pocket PC vers l'ordinateur",
                                        "Synchronisation des données de l'ordinateur et du Pocket PC"};

// ClearLinks leaves NULL in IdPDA; 0 and negative values count as unlinked as well.
bool IsLinked(TDataSet& query) {
    TField* link = query.FieldByName("IdPDA");
    return !link->IsNull() && link->AsInteger() >= 1;
}

}  // namespace

// Compares row by row, ignoring case, and takes a row missing from the shorter list as empty. So
// {"Ana", "555"} against {"ANA", "556", "x"} gives 2, while an extra empty row at the end adds
// nothing.
int CountDifferingRows(const std::vector<std::string>& desktop, const std::vector<std::string>& handheld) {
    int differing = 0;
    const std::size_t rows = std::max(desktop.size(), handheld.size());
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string a = i < desktop.size() ? desktop[i] : "";
        const std::string b = i < handheld.size() ? handheld[i] : "";
        if (!SameText(a, b)) ++differing;
    }
    return differing;
}

TSyncOptions ReadSyncOptions(const TOptionRecord& record) {
    TSyncOptions options;
    options.Contacts = record.chbDirecciones;
    options.Alarms = record.chbAvisos;
    options.Tasks = record.chbTareas;
    options.MarkedOnly = record.rbRegMarcados;
    // A stored number outside the range is pulled to the nearest valid mode; the mode later
    // indexes kStatusTexts, where a stray value would read past the array.
    options.Mode = std::clamp<std::int32_t>(record.HandheldDirection, smComputerToHandheld, smBothWays);
    options.Conflict = std::clamp<std::int32_t>(record.rgConflicto, scChangeHandheld, scAsk);
    options.CreateOnHandheld = record.chbCrearRegistrosPDA;
    options.CreateOnComputer = record.chbCrearRegistrosPC;
    options.SinceLastTime = record.chbSincDesdeUltimaVez;
    // The order must match the pass indexes, since LastTimes is read and written by pass.Index().
    options.LastTimes = {record.HandheldLastContacts, record.HandheldLastAlarms, record.HandheldLastTasks};
    return options;
}

// The three last times are not copied here: EndPass puts each into the record itself once its pass
// has finished.
void WriteSyncOptions(const TSyncOptions& options, TOptionRecord& record) {
    record.chbDirecciones = options.Contacts;
    record.chbAvisos = options.Alarms;
    record.chbTareas = options.Tasks;
    record.rbRegMarcados = options.MarkedOnly;
    record.HandheldDirection = options.Mode;
    record.rgConflicto = options.Conflict;
    record.chbCrearRegistrosPDA = options.CreateOnHandheld;
    record.chbCrearRegistrosPC = options.CreateOnComputer;
    record.chbSincDesdeUltimaVez = options.SinceLastTime;
    record.HandheldSaved = 255;
}

// Only the chosen modules get a pass, so every loop over passes_ leaves the others untouched. The
// passes are made in the body, once the members they reach through this object have been
// initialised.
TSincronizacionPDA::TSincronizacionPDA(TFormModuloDatos& data, TOptionRecord& record, TSyncOptions options,
                                       TSyncServices services)
    : data_(data), record_(record), options_(std::move(options)), services_(std::move(services)) {
    if (options_.Contacts) passes_.push_back(MakeContactsPass(*this));
    if (options_.Alarms) passes_.push_back(MakeAlarmsPass(*this));
    if (options_.Tasks) passes_.push_back(MakeTasksPass(*this));
}

TSincronizacionPDA::~TSincronizacionPDA() = default;

void TSincronizacionPDA::Log(const std::string& text) {
    if (services_.WriteErrorLog) services_.WriteErrorLog(text);
}

void TSincronizacionPDA::Step() {
    if (services_.Step) services_.Step();
}

TDateTime TSincronizacionPDA::Now() const { return services_.Now ? services_.Now() : vesora::Now(); }

// Runs as SQL on the table, past the dataset and its before-post rule. An open query still shows
// the old links until it is refreshed, which RelinkFromScratch does.
void TSincronizacionPDA::ClearLinks(const std::string& table) {
    data_.DbVesoraBds->Execute("update " + table + " set IdPDA = NULL");
}

// Stops at the first database that can't be made or opened, and treats an exception as the same
// failure. Databases opened before it stay open here; RunSynchronisation closes them on its way
// out.
bool TSincronizacionPDA::OpenDatabases() {
    for (auto& pass : passes_) {
        try {
            pass->DatabaseSlot() = services_.MakeDatabase(pass->Kind());
            if (!pass->DatabaseSlot() || !pass->Database().Open()) return false;
        } catch (...) {
            return false;
        }
    }
    return true;
}

// Needs the databases open already, because the choice of filter reads the handheld's
// last-modified time.
void TSincronizacionPDA::PrepareDataSets() {
    for (auto& pass : passes_) {
        TDataSet& query = pass->Query();
        query.Close();
        pass->RebuildQuery();
        std::string filter;
        const TDateTime last = options_.LastTimes[static_cast<std::size_t>(pass->Index())];
        // The desktop is narrowed to recent changes only when the handheld has not changed since
        // the last run. If it has, an old desktop record may now differ from its counterpart, so
        // all must be visited. When the handheld is the source there is no filter, because the
        // query then serves for lookups and a hidden record would seem absent.
        if (options_.SinceLastTime && last > 0 && options_.Mode != smHandheldToComputer &&
            !(pass->Database().LastModified() > last))
            filter = "(FechaModif > '" + UtilVdb::DateTimeToSqlText(last) + "')";
        // With both conditions the text reads "(FechaModif > '...') and (fPDA = True)".
        // PassToComputer tests the mark itself, record by record.
        if (options_.Mode != smHandheldToComputer && options_.MarkedOnly)
            filter += std::string(filter.empty() ? "" : " and ") + "(fPDA = True)";
        query.SetFilter(filter);
        query.SetFiltered(!filter.empty());
        query.Open();
        for (const auto& name : pass->DataSetNames())
            if (TDataSet& table = data_.Dataset(name); !table.Active()) table.Open();
    }
}

// A last time of 0 means the module has never finished a run, so it gets a full pass even when
// only recent changes were asked for.
bool TSincronizacionPDA::IsIncremental(const THandheldModulePass& pass) const {
    return options_.SinceLastTime && options_.LastTimes[static_cast<std::size_t>(pass.Index())] > 0;
}

// Must mirror the walks of the passes, since each visited record is one Step. With 10 desktop and
// 8 handheld records, a full run to the handheld counts 18, the 8 being the linking walk; an
// incremental one counts 10.
int TSincronizacionPDA::CountSteps() {
    int steps = 0;
    for (auto& pass : passes_) {
        const int desktop = std::max(pass->Query().RecordCount(), 0);
        const int handheld = pass->Database().RecordCount();
        const bool incremental = IsIncremental(*pass);
        switch (options_.Mode) {
            case smComputerToHandheld: steps += desktop + (incremental ? 0 : handheld); break;
            case smHandheldToComputer: steps += handheld; break;
            // An incremental both-ways pass that may not create on the computer skips its first
            // phase, so the handheld records are not counted.
            default: steps += desktop + (incremental && !options_.MayCreateOnComputer() ? 0 : handheld); break;
        }
        steps += pass->ExtraSteps();
    }
    return steps;
}

// Returns false both when the handheld can't be opened and when a pass is cancelled; Started tells
// the two apart, being true only once the preparation is done. A cancelled pass also keeps the
// later ones from running.
bool TSincronizacionPDA::RunSynchronisation() {
    Started = false;
    // The datasets come back as they were and the handheld is let go on
    // every way out; the kept states are destroyed after the databases close.
    std::vector<std::unique_ptr<TKeptDataSetState>> kept;
    TAtExit closeAll([this] {
        for (auto& pass : passes_) {
            pass->CloseExtras();
            if (pass->DatabaseSlot()) pass->Database().Close();
        }
    });
    if (!OpenDatabases()) {
        if (services_.Warn) services_.Warn(kNotDetectedText);
        return false;
    }
    // The states are taken before PrepareDataSets closes, filters and reopens these datasets, or
    // the altered state would be what is put back.
    for (auto& pass : passes_)
        for (const auto& name : pass->DataSetNames())
            kept.push_back(std::make_unique<TKeptDataSetState>(data_.Dataset(name), false));
    PrepareDataSets();
    Cancelled = false;
    counters_ = {};
    progressMaximum_ = CountSteps();
    if (services_.SetProgressMaximum) services_.SetProgressMaximum(progressMaximum_);
    Started = true;
    if (services_.SetStatus) services_.SetStatus(kStatusTexts[options_.Mode]);
    for (auto& pass : passes_)
        if (!RunPass(*pass)) return false;
    return true;
}

bool TSincronizacionPDA::RunPass(THandheldModulePass& pass) {
    // The alarm scan stays away while alarms are rewritten.
    const bool alarms = pass.Index() == smAlarms;
    if (alarms) data_.AlarmUpdateInProgress = true;
    // Clears the flag on an exception too; otherwise the alarm scan would stay off after a failed
    // run.
    TAtExit resume([&] {
        if (alarms) data_.AlarmUpdateInProgress = false;
    });
    UtilSistema::THourglass busy;
    switch (options_.Mode) {
        case smComputerToHandheld: return PassToHandheld(pass);
        case smHandheldToComputer: return PassToComputer(pass);
        default: return PassBothWays(pass);
    }
}

// A cancelled pass keeps its old last time, so the next incremental run covers the same changes
// again. The time is taken after the pass's own writes, so that these don't look like new handheld
// changes next time. Options are saved after each pass, so a later cancellation doesn't lose the
// times already reached.
void TSincronizacionPDA::EndPass(THandheldModulePass& pass) {
    if (Cancelled) return;
    const TDateTime now = Now();
    options_.LastTimes[static_cast<std::size_t>(pass.Index())] = now;
    switch (pass.Index()) {
        case smContacts: record_.HandheldLastContacts = now; break;
        case smAlarms: record_.HandheldLastAlarms = now; break;
        case smTasks: record_.HandheldLastTasks = now; break;
    }
    if (services_.SaveOptions) services_.SaveOptions();
}

// The refresh follows the SQL update so that the query no longer shows links that have just been
// cleared.
void TSincronizacionPDA::RelinkFromScratch(THandheldModulePass& pass) {
    ClearLinks(Constantes::GetModuleTableName(pass.ModuleNumber()));
    UtilVdb::RefreshDataSet(pass.Query(), "IdRegistro");
    pass.RelinkExtras();
}

// Visits each handheld record with its contents already read into the pass. A record that can't be
// read, or reads as empty, counts as a handheld error and is passed over, and is logged only when
// a text is given.
void TSincronizacionPDA::WalkHandheld(THandheldModulePass& pass, const char* unreadable,
                                      const std::function<void()>& visit) {
    THandheldDatabase& database = pass.Database();
    if (database.RecordCount() == 0) return;
    database.First();
    while (!Cancelled) {
        Step();
        // Tested again because Step calls out to the caller's service, during which a cancellation
        // may arrive.
        if (Cancelled) break;
        if (!database.ReadRecord() || pass.ReadCurrent().empty()) {
            Count(pass.Index(), scHandheldErrors);
            if (unreadable != nullptr) Log(unreadable);
        } else {
            visit();
        }
        // Next stays put on the last record, so without this test the loop would visit that record
        // for ever.
        if (database.IsLast()) break;
        database.Next();
    }
}

void TSincronizacionPDA::LinkByMatching(THandheldModulePass& pass) {
    TDataSet& query = pass.Query();
    RelinkFromScratch(pass);
    // Matching must see every desktop record, including unmarked ones and those unchanged since
    // the last run. The filter text is kept, and PassToHandheld turns it on again afterwards.
    query.SetFiltered(false);
    WalkHandheld(pass, pass.Messages().UnreadableLinking, [&] {
        try {
            // Links were cleared: a linked record was linked just now.
            if (pass.FindMatching(true)) StoreOid(query, static_cast<std::int32_t>(pass.Database().CurrentOid));
        } catch (const std::exception& error) {
            Log(std::string(pass.Messages().ExceptionLinking) + error.what());
            Count(pass.Index(), scDesktopErrors);
            CancelEditQuietly(query);
        }
    });
}

// There are three outcomes. True means the linked record is now the database's current one. False
// with skip unset means there is no link or its OID is gone, so the caller may add the record.
// False with skip set means the record exists but can't be read, and adding it would make a
// duplicate.
bool TSincronizacionPDA::ReadLinkedRecord(THandheldModulePass& pass, bool& skip, bool log) {
    skip = false;
    TDataSet& query = pass.Query();
    if (!IsLinked(query)) return false;
    THandheldDatabase& database = pass.Database();
    const int position = database.SeekByOid(static_cast<std::uint32_t>(query.FieldByName("IdPDA")->AsInteger()));
    if (position < 0) return false;
    database.First();
    // MoveBy refuses a move that ends at 0, so position 0 is settled by First alone. For position
    // 3, First goes to 0 and MoveBy(3) lands on 3.
    const bool read = (position == 0 || database.MoveBy(position)) && database.ReadRecord() && !pass.ReadCurrent().empty();
    if (!read) {
        Count(pass.Index(), scHandheldErrors);
        if (log) Log(pass.Messages().LinkedUnreadable);
        skip = true;
        return false;
    }
    return true;
}

// The caller must have filled the current record with ToHandheld.
void TSincronizacionPDA::AppendToHandheld(THandheldModulePass& pass, bool log) {
    TDataSet& query = pass.Query();
    THandheldDatabase& database = pass.Database();
    if (!database.AppendRecord()) {
        Count(pass.Index(), scHandheldErrors);
        if (log) Log(pass.Messages().AppendRefused);
        return;
    }
    // The record is already on the handheld by now, so a failure to store its link counts as a
    // desktop error and the addition is still counted.
    try {
        StoreOid(query, static_cast<std::int32_t>(database.CurrentOid));
    } catch (const std::exception& error) {
        Count(pass.Index(), scDesktopErrors);
        if (log) Log(std::string(kOidNotStoredText) + error.what());
    }
    Count(pass.Index(), scHandheldAdded);
}

// Expects ReadLinkedRecord to have succeeded just before: the desktop values are laid over the
// record it read, and WriteRecord replaces the one whose OID that read left in CurrentOid.
void TSincronizacionPDA::WriteToHandheld(THandheldModulePass& pass, bool log) {
    pass.ToHandheld(false);
    if (pass.Database().WriteRecord()) {
        Count(pass.Index(), scHandheldModified);
    } else {
        Count(pass.Index(), scHandheldErrors);
        if (log) Log(pass.Messages().WriteRefused);
    }
}

// The query must already be in Edit or Append. On failure the pending edit is dropped, so the
// query can move on, and the exception goes on to the caller, which counts the error. Success is
// counted only after Post.
void TSincronizacionPDA::PostFromHandheld(THandheldModulePass& pass, bool added) {
    TDataSet& query = pass.Query();
    try {
        pass.ToDesktop(added);
        query.Post();
    } catch (...) {
        CancelEditQuietly(query);
        throw;
    }
    Count(pass.Index(), added ? scDesktopAdded : scDesktopModified);
    if (!added) pass.AfterDesktopChange();
}

// The stored link wins over matching by content, so a record renamed on one side is still found.
// On success the query stands on the record found.
bool TSincronizacionPDA::FindDesktopRecord(THandheldModulePass& pass) {
    TDataSet& query = pass.Query();
    if (query.Locate("IdPDA", Variant(static_cast<std::int32_t>(pass.Database().CurrentOid)), {})) return true;
    return pass.FindMatching(false);
}

bool TSincronizacionPDA::PassToHandheld(THandheldModulePass& pass) {
    TDataSet& query = pass.Query();
    pass.LoadHandheldExtras();
    if (!IsIncremental(pass)) LinkByMatching(pass);
    if (!Cancelled) {
        // Linking switched the filter off; an empty filter text leaves it off.
        query.SetFiltered(!query.Filter().empty());
        for (query.First(); !query.Eof() && !Cancelled; query.Next()) {
            Step();
            if (Cancelled) break;
            try {
                bool skip = false;
                if (ReadLinkedRecord(pass, skip, true)) {
                    WriteToHandheld(pass, true);
                } else if (!skip && options_.MayCreateOnHandheld()) {
                    // Clears what the previous record left in the current one, which would
                    // otherwise be stored with the new record.
                    pass.StartEmpty();
                    pass.ToHandheld(true);
                    AppendToHandheld(pass, true);
                }
            } catch (const std::exception& error) {
                Count(pass.Index(), scHandheldErrors);
                Log(std::string(pass.Messages().OtherException) + error.what());
            }
        }
    }
    EndPass(pass);
    return !Cancelled;
}

bool TSincronizacionPDA::PassToComputer(THandheldModulePass& pass) {
    TDataSet& query = pass.Query();
    THandheldDatabase& database = pass.Database();
    const bool incremental = IsIncremental(pass);
    const TDateTime last = options_.LastTimes[static_cast<std::size_t>(pass.Index())];
    // Nothing new or nothing at all on the handheld ends the pass as a success before any link is
    // cleared. EndPass is not reached, so the last time stays as it was.
    if ((incremental && !(database.LastModified() > last)) || database.RecordCount() == 0) return true;
    pass.LoadHandheldExtras();
    if (!incremental) RelinkFromScratch(pass);
    pass.StartFromHandheld();
    WalkHandheld(pass, nullptr, [&] {
        const auto oid = static_cast<std::int32_t>(database.CurrentOid);
        try {
            const bool found = FindDesktopRecord(pass);
            // Leaves only this visit; the walk goes on to the next handheld record.
            if (found && options_.MarkedOnly && !query.FieldByName("fPDA")->AsBoolean()) return;  // only marked ones
            if (found) {
                query.Edit();
                // A record found by its name keeps the link, so that the next
                // run in the other direction writes it instead of adding it.
                query.FieldByName("IdPDA")->SetAsInteger(oid);
                PostFromHandheld(pass, false);
            } else if (options_.MayCreateOnComputer()) {
                query.Append();
                query.FieldByName("IdPDA")->SetAsInteger(oid);
                PostFromHandheld(pass, true);
            }
        } catch (const std::exception&) {
            Count(pass.Index(), scDesktopErrors);
            CancelEditQuietly(query);
        }
    });
    EndPass(pass);
    // Runs after a cancelled walk too, pairing with StartFromHandheld.
    pass.FinishFromHandheld();
    return !Cancelled;
}

// The first phase adds handheld records missing from the desktop and links those that match; the
// second goes through the desktop records, adds the missing ones to the handheld and settles the
// differences.
bool TSincronizacionPDA::PassBothWays(THandheldModulePass& pass) {
    TDataSet& query = pass.Query();
    THandheldDatabase& database = pass.Database();
    const bool incremental = IsIncremental(pass);
    // Taken before the first write, so that the second phase can recognise the records the first
    // one posted.
    const TDateTime start = Now();
    pass.LoadHandheldExtras();
    pass.StartFromHandheld();
    // Phase 1: from the handheld.
    if (!incremental) RelinkFromScratch(pass);
    // A full pass needs this walk to restore the links even when it may create nothing; an
    // incremental one has its links and walks only to find new records.
    if ((!incremental || options_.MayCreateOnComputer()) && !Cancelled) {
        query.SetFiltered(false);
        WalkHandheld(pass, nullptr, [&] {
            const auto oid = static_cast<std::int32_t>(database.CurrentOid);
            try {
                if (!FindDesktopRecord(pass)) {
                    if (options_.MayCreateOnComputer()) {
                        query.Append();
                        query.FieldByName("IdPDA")->SetAsInteger(oid);
                        PostFromHandheld(pass, true);
                    }
                } else if (!IsLinked(query)) {
                    // The link alone: the record's FechaModif stays.
                    TDataSetNotifyEvent rule = std::move(query.BeforePost);
                    query.BeforePost = nullptr;
                    TAtExit putBack([&] { query.BeforePost = std::move(rule); });
                    StoreOid(query, oid);
                }
            } catch (const std::exception&) {
                Count(pass.Index(), scDesktopErrors);
                CancelEditQuietly(query);
            }
        });
    }
    // Phase 2: to the handheld.
    if (!Cancelled) {
        query.SetFiltered(!query.Filter().empty());
        for (query.First(); !query.Eof() && !Cancelled; query.Next()) {
            Step();
            if (Cancelled) break;
            TField* changed = query.FieldByName("FechaModif");
            // A record posted during this run already holds the handheld's values. Those that were
            // merely linked keep their older FechaModif and so go on to be compared.
            if (!changed->IsNull() && changed->AsDateTime() >= start) continue;
            try {
                bool skip = false;
                if (!ReadLinkedRecord(pass, skip, false)) {
                    if (!skip && options_.MayCreateOnHandheld()) {
                        pass.StartEmpty();
                        pass.ToHandheld(true);
                        AppendToHandheld(pass, false);
                    }
                    continue;
                }
                TSyncConflict conflict;
                int differing = 0;
                // If the comparison fails, the count stays 0 after the error is charged to the
                // side that caused it, and the record is left alone on both sides.
                try {
                    differing = pass.Compare(conflict);
                } catch (const TSyncSideError& error) {
                    Count(pass.Index(), error.Desktop ? scDesktopErrors : scHandheldErrors);
                }
                if (differing == 0) continue;
                conflict.Differing = differing;
                conflict.Module = pass.ModuleNumber();
                // The fixed policies answer at once. When asking is chosen but no AskConflict
                // service is set, the answer stays at changing neither side.
                int answer = options_.Conflict == scChangeHandheld   ? saChangeHandheld
                             : options_.Conflict == scChangeComputer ? saChangeComputer
                                                                     : saChangeNeither;
                if (options_.Conflict == scAsk && services_.AskConflict) answer = services_.AskConflict(conflict);
                if (answer == saChangeHandheld) {
                    WriteToHandheld(pass, false);
                } else if (answer == saChangeComputer) {
                    try {
                        query.Edit();
                        PostFromHandheld(pass, false);
                    } catch (const std::exception&) {
                        Count(pass.Index(), scDesktopErrors);
                    }
                } else if (answer == saCancel) {
                    // The loop ends at its next test, and EndPass then leaves the last time
                    // unsaved. Changes already written stay.
                    Cancelled = true;
                }
            } catch (const std::exception&) {
                Count(pass.Index(), scHandheldErrors);
            }
        }
    }
    EndPass(pass);
    pass.FinishFromHandheld();
    return !Cancelled;
}

}  // namespace vesora::Exchange
