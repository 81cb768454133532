// The data module's components, its life and the datasets kept open for the
// whole run.
#include "data/data_module.h"

#include <cmath>

#include "data/module_datasets.h"
#include "data/persistent_fields.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "foundation/error_log.h"
#include "foundation/program_constants.h"
#include "foundation/util_vdb.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/os/exceptions.h"
#include "platform/os/text_case.h"

namespace vesora {

std::uint8_t LockErrorMode = 0;

namespace {

constexpr const char* kSessionBds = "SesionBds";
constexpr const char* kSessionLocal = "SesionLocal";
constexpr const char* kDatabaseBds = "DbVesoraBds";
constexpr const char* kDatabaseLocal = "DbVesoraLocal";
constexpr const char* kLoopbackAddress = "127.0.0.1";

constexpr const char* kOpenFailedRepair =
    "L'erreur suivante s'est produite en ouvrant les bases de données initiales : \r\r%s\r\rDésirez-vous exécuter "
    "maintenant l'outil de réparation des bases de données ?";
constexpr const char* kOpenFailedAdmin =
    "L'erreur suivante s'est produite en ouvrant les bases de données initiales : \r\r%s\r\rPour les  réparer il "
    "faut être connecté avec le serveur en Administrateur.";
constexpr const char* kCloseCaller = "Cerrar_Bases_Datos_Permanentes";

// The text with its one "%s" replaced.
std::string Filled(const std::string& format, const std::string& value) {
    std::string text = format;
    // Replaces the first "%s" only, so a text with two of them is filled by two calls, from left
    // to right. A text without one comes back unchanged.
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The one name serves as component name and as session name, and the databases and the factory's
// datasets refer to the session by it. The two sessions differ in their name and in strict change
// detection.
void Configure(TVdbSession& session, const char* name, bool strictChangeDetection) {
    session.SetName(name);
    session.SetSessionName(name);
    session.SetLockRetryCount(15);
    session.SetLockWaitTime(100);
    session.SetLockProtocol(TLockProtocol::lpPessimistic);
    session.SetProgressSteps(20);
    session.SetStrictChangeDetection(strictChangeDetection);
    session.SetSessionType(stLocal);
    session.SetRemoteEncryption(false);
    session.SetRemoteCompression(0);
    session.SetRemotePort(12005);
    session.SetRemoteTimeout(300);
    session.SetRemotePing(false);
    session.SetRemotePingInterval(60);
    session.SetRemoteAddress(kLoopbackAddress);
    // The tables of the data directory are enciphered with the table
    // password: a session asked for it takes it once.
    session.OnPassword = [&session](TObject*, bool& retry) {
        TDataSession* engineSession = session.EngineSession();
        const std::string password = Constantes::GetTablePassword();
        // Asks for another try only while the engine session lacks the password. Once it has been
        // added, a second request answers false, so a table that needs a different password fails
        // instead of asking forever.
        retry = engineSession != nullptr && !engineSession->HasPassword(password);
        if (retry) session.AddPassword(password);
    };
}

// The session is named, not passed as a pointer, so sessionName must be the name Configure gave to
// one of the two sessions.
TVdbDatabase* MakeDatabase(TComponent* owner, const char* name, const char* sessionName) {
    auto* database = new TVdbDatabase(owner);
    database->SetName(name);
    database->SetDatabaseName(name);
    database->SetSessionName(sessionName);
    database->SetKeepTablesOpen(false);
    return database;
}

}  // namespace

// The order matters: datasets refer to databases and sessions by name, and databases to sessions,
// so each is made after what it names. Creation runs last, when every component it touches exists.
TFormModuloDatos::TFormModuloDatos(TComponent* owner, TDataModuleHost& host, Avisos::TMessageBoxes& boxes,
                                   TDataSetFactory& factory)
    : TComponent(owner), host_(host), boxes_(boxes), factory_(factory) {
    SetName("FormModuloDatos");
    SesionBds = new TVdbSession(this);
    Configure(*SesionBds, kSessionBds, true);
    SesionLocal = new TVdbSession(this);
    Configure(*SesionLocal, kSessionLocal, false);
    DbVesoraBds = MakeDatabase(this, kDatabaseBds, kSessionBds);
    // Holds only until FormModuloDatosCreate clears it; ReconnectDatabases then sets the host's
    // data directory.
    DbVesoraBds->SetDirectory(".\\Datos");
    DbVesoraLocal = MakeDatabase(this, kDatabaseLocal, kSessionLocal);
    MakeDataSets();
    FormModuloDatosCreate();
}

// The sessions are closed here, while the components still exist; the base class frees them
// afterwards.
TFormModuloDatos::~TFormModuloDatos() { FormModuloDatosDestroy(); }

// Works in two passes over the declarations. The first makes every dataset, the second gives them
// their fields, because the field builder receives a finder that may look up any other dataset by
// name, including one declared later.
void TFormModuloDatos::MakeDataSets() {
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        TDataSet* dataSet = declaration.LocalDatabase
                                ? factory_.Make(this, declaration, kSessionLocal, kDatabaseLocal)
                                : factory_.Make(this, declaration, kSessionBds, kDatabaseBds);
        dataSet->SetName(std::string(declaration.Name));
        dataSet->Tag = declaration.Tag;
        dataSet->SetAutoCalcFields(declaration.AutoCalcFields);
        if (declaration.CaseInsensitiveFilter) dataSet->SetFilterOptions({foCaseInsensitive});
        dataSet->SetFilter(std::string(declaration.Filter));
        dataSet->SetFiltered(declaration.Filtered);
        // An index name takes effect only on a dataset that supports indexes; on any other kind it
        // is passed over without an error.
        if (!declaration.IndexName.empty())
            if (auto* table = dynamic_cast<UtilVdb::TIndexedDataSet*>(dataSet))
                table->SetIndexName(std::string(declaration.IndexName));
        dataSets_.push_back(dataSet);
    }
    // Uses DataSet rather than Dataset, so an unknown name reaches the field builder as nullptr
    // and not as an exception.
    const TDataSetFinder find = [this](std::string_view name) { return DataSet(name); };
    for (const TModuleDataSet& declaration : ModuleDataSets()) {
        TDataSet& dataSet = Dataset(declaration.Name);
        MakePersistentFields(*this, dataSet, declaration, find);
        if (!declaration.DataSource.empty()) {
            auto* source = new TDataSource(this);
            source->SetName(std::string(declaration.DataSource));
            // With AutoEdit off, typing in a bound control does not put the record into edit
            // state; the code must call Edit itself.
            source->AutoEdit = false;
            source->SetDataSet(&dataSet);
            dataSources_.push_back(source);
        }
    }
    // The module queries check that they opened live; the active alarms
    // and the calendar's alarms follow each change of an alarm.
    for (const char* name : {"QryDireccion", "QryTareas", "QryTareasCal", "QryAvisos", "QryAvisosCal", "QryAlarmas",
                             "QryDiario", "QryFichas"})
        Dataset(name).AfterOpen = [this](TDataSet* dataSet) { QryDireccionAfterOpen(*dataSet); };
    // QryAvisos is absent from this list: its posts and deletes do not go through
    // QryAlarmasAfterPost by this binding.
    for (const char* name : {"QryAvisosCal", "QryAlarmas"}) {
        TDataSet& dataSet = Dataset(name);
        dataSet.AfterPost = dataSet.AfterDelete = [this](TDataSet* changed) { QryAlarmasAfterPost(*changed); };
    }
    BindRecordRules();
    BindLockErrorRules();
    BindCalendarRules();
}

TDataSet* TFormModuloDatos::DataSet(std::string_view name) const {
    // The first match wins and case is ignored, so two declarations whose names differ only in
    // case would hide the second. While MakeDataSets runs its first pass, only the datasets made
    // so far are found.
    for (TDataSet* dataSet : dataSets_)
        if (SameText(dataSet->Name(), name)) return dataSet;
    return nullptr;
}

TDataSet& TFormModuloDatos::Dataset(std::string_view name) const {
    TDataSet* dataSet = DataSet(name);
    // Raising here is what lets callers use the returned reference without a null check.
    if (dataSet == nullptr) throw Exception("Le module de données n'a pas de " + std::string(name));
    return *dataSet;
}

TDataSource* TFormModuloDatos::DataSource(std::string_view name) const {
    for (TDataSource* source : dataSources_)
        if (SameText(source->Name(), name)) return source;
    return nullptr;
}

// --- Creation and lifetime -------------------------------------------------------------------------

void TFormModuloDatos::FormModuloDatosCreate() {
    // Both sessions are closed and the directory emptied first, so that nothing stays open on an
    // earlier path when ReconnectDatabases opens the databases.
    SesionBds->Close();
    SesionLocal->Close();
    DbVesoraBds->SetDirectory("");
    host_.TranslateDataModule(*this);
    LastEditErrorTime = LastDeleteErrorTime = Now();
    PlannerEditKind = 0;
    AlarmUpdateInProgress = AlarmScanRunning = DisplaySettingsCopied = false;
    LastNetworkAlarmChange = 0;
    // This one is a global and not a member, so creating a module puts the whole program back to
    // asking.
    LockErrorMode = 0;
    host_.SetGridSharedResources(Dataset("QryAux"));
    host_.SetLayoutStoreDatabase(kSessionBds, kDatabaseBds);
    // The databases are open from here on. An exception from the opening leaves this method, and
    // so the constructor when it was called from there.
    ReconnectDatabases();
    CurrentContactOrder = 0;
    CurrentTaskOrder = 1;
    CurrentCardOrder = 0;
    CurrentContactFilter.clear();
    CurrentTaskFilter.clear();
    CurrentAlarmFilter.clear();
    CurrentDiaryFilter.clear();
    CurrentCardFilter.clear();
    SetBooleanDisplayTexts();
    SetCommonDisplayLabels();
}

void TFormModuloDatos::FormModuloDatosDestroy() {
    for (TVdbSession* session : {SesionBds, SesionLocal}) {
        // This runs from the destructor, where an escaping exception would end the program. The
        // guard is per session, so a failure on the first does not leave the second open.
        try {
            session->Close();
        } catch (...) {
        }
    }
}

void TFormModuloDatos::ReconnectDatabases() {
    for (TVdbDatabase* database : {DbVesoraLocal, DbVesoraBds}) {
        if (database->Connected()) database->Close();
        // The directory is changed only after the database has been closed, so the method can be
        // called again to move to another data directory. The databases go one after the other: if
        // the local one fails to open, DbVesoraBds is not touched.
        database->SetDirectory(host_.DataDirectory());
        database->SetKeepConnection(true);
        database->Open();
    }
}

// --- Datasets kept open for the whole run -----------------------------------------------------------

void TFormModuloDatos::OpenPermanentDatasetsOnce() {
    // The flag is set after all three copies, so an attempt that fails among them repeats them,
    // while reopening after a successful one skips them.
    if (!DisplaySettingsCopied) {
        UtilVdb::CopyFieldDisplaySettings(Dataset("QryAvisos"), Dataset("QryAvisosCal"));
        UtilVdb::CopyFieldDisplaySettings(Dataset("QryAvisos"), Dataset("QryAlarmas"));
        UtilVdb::CopyFieldDisplaySettings(Dataset("QryTareas"), Dataset("QryTareasCal"));
        DisplaySettingsCopied = true;
    }
    for (const char* name : {"TblFavoritos", "TblFavGrupos", "TblBlobs", "TblMsgUsr"}) Dataset(name).Open();
    if (host_.IsNetworkUsersWindowVisible()) Dataset("TblMsgUsrDlg").Open();
    // Comes after TblMsgUsr is open; Cerrar_Bases_Datos_Permanentes keeps the reverse order and
    // signs off before closing it. In the same way TblEventosImg is open before the icons are
    // loaded.
    host_.SignOnNetworkMessages();
    Dataset("TblEventosImg").Open();
    host_.LoadEventTypeIcons();
    // QryAlarmas is opened last, and ArePermanentDatasetsOpen looks at it alone: opened here, it
    // shows that every step above succeeded. A step added after it would break that.
    TDataSet& alarms = Dataset("QryAlarmas");
    RebuildAlarmsQuery(alarms, "", false);
    alarms.Open();
}

// One attempt, then cleaning up, then either the repair and a new attempt or the end of the
// program. Each further attempt needs another Oui from the user, so the recursion ends with
// success, a refusal or an exception from the repair.
bool TFormModuloDatos::OpenPermanentDatasets() {
    std::string failure;
    try {
        OpenPermanentDatasetsOnce();
        return true;
    } catch (const std::exception& error) {
        // The text is kept in a string because the exception is gone once this handler ends, and
        // the message is shown only after the cleaning up.
        failure = Excepciones::UserText(error);
    }
    try {
        // Some datasets may already be open when a later one fails; they are closed so that the
        // repair does not find their tables in use. An error here is ignored, as the first failure
        // is the one to show.
        Cerrar_Bases_Datos_Permanentes();
    } catch (...) {
    }
    if (host_.IsRepairActionEnabled()) {
        if (boxes_.AskQuestion("", Filled(kOpenFailedRepair, failure), false, Avisos::mkWarning, Avisos::bsYesNo)) {
            const bool finished = host_.StartupFinished();
            // The repair runs with the start-up marked as finished. The earlier value is put back
            // on both ways out, before the rethrow as well as before the next attempt.
            host_.SetStartupFinished(true);
            try {
                host_.RunRepairAction();
            } catch (...) {
                host_.SetStartupFinished(finished);
                throw;
            }
            host_.SetStartupFinished(finished);
            // The second attempt offers the repair again and tells the
            // application to terminate itself when it fails.
            return OpenPermanentDatasets();
        }
    } else {
        boxes_.ShowMessageBox("", Filled(kOpenFailedAdmin, failure), Avisos::mkWarning);
    }
    // Reached when the user declines the repair or when the repair action is not enabled.
    host_.TerminateApplication();
    return false;
}

void TFormModuloDatos::Cerrar_Bases_Datos_Permanentes() {
    // Each step in its own guard: a dataset that fails to close is reported
    // and the others still close.
    auto guarded = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            // A lost server connection stays silent, since every close would otherwise report the
            // same loss. Exceptions not derived from std::exception pass through and stop the
            // remaining steps.
            if (!IsServerConnectionLoss(error)) host_.HandleException(error, kCloseCaller);
        }
    };
    // The lookup by name sits inside the guard too, not only the Close.
    auto close = [&](const char* name) { guarded([&] { Dataset(name).Close(); }); };
    // TblLuDirecciones and TblHistorialGrupos are not opened by OpenPermanentDatasetsOnce; they
    // are closed here in case other work opened them.
    for (const char* name : {"TblLuDirecciones", "TblFavoritos", "TblFavGrupos", "TblHistorialGrupos"}) close(name);
    guarded([&] { host_.SignOffNetworkMessages(); });
    guarded([&] {
        if (host_.IsNetworkUsersWindowVisible()) Dataset("TblMsgUsrDlg").Close();
    });
    for (const char* name : {"TblMsgUsr", "QryAlarmas", "TblEventosImg"}) close(name);
    guarded([&] { host_.CloseProtectedPagesQuery(); });
    close("TblBlobs");
    // Closing and opening the database again lets go of every table handle.
    guarded([&] {
        // A database that was not connected stays closed. Otherwise it ends up open with the
        // permanent datasets still closed, until OpenPermanentDatasets runs again. DbVesoraLocal
        // is left alone.
        if (DbVesoraBds->Connected()) {
            DbVesoraBds->Close();
            DbVesoraBds->Open();
        }
    });
    guarded([&] { host_.ProcessMessages(); });
}

bool TFormModuloDatos::ArePermanentDatasetsOpen() const { return Dataset("QryAlarmas").Active(); }

void TFormModuloDatos::MakeDatasetsWritable() {
    for (TDataSet* dataSet : dataSets_) {
        // Clears the flag only; datasets that are neither module queries nor module tables are
        // skipped.
        if (auto* query = dynamic_cast<TModuleQuery*>(dataSet)) query->SetReadOnly(false);
        if (auto* table = dynamic_cast<TModuleTable*>(dataSet)) table->SetReadOnly(false);
    }
}

// --- Query check -------------------------------------------------------------------------------------------

void TFormModuloDatos::CheckQueryLive(TDataSet& dataSet) {
    // For a table this is null: the SQL line in the message is then empty, and the read-only check
    // below does not apply.
    auto* query = dynamic_cast<TModuleQuery*>(&dataSet);
    const std::vector<std::string> lines = query != nullptr ? query->SqlLines() : std::vector<std::string>();
    const std::string firstLine = lines.empty() ? std::string() : lines.front();
    auto show = [&](const char* text) {
        // Filled replaces one "%s" per call, so the dataset's name takes the first place and the
        // SQL line the second. Both texts must keep that order.
        std::string message = Filled(text, dataSet.Name());
        boxes_.ShowMessageBox("", Filled(message, firstLine), Avisos::mkError);
    };
    // A closed dataset gets this message alone. A query that did not ask to be live may be
    // read-only without any message.
    if (!dataSet.Active()) {
        show("La base de données avec la commande SQL suivante devrait être ouverte et ne l'est pas :\r\rNom du "
             "query: %s\rCommande SQL[0]: %s");
    } else if (query != nullptr && query->RequestLive() && !query->IsResultLive()) {
        show("La base de données avec la commande SQL suivante devrait permettre la lecture/écriture et est "
             "seulement de lecture :\r\rNom du query : %s\rCommande SQL[0]: %s");
    }
}

// --- Counts --------------------------------------------------------------------------------------------------

int TFormModuloDatos::GetModuleRecordCount(int module) {
    const std::string tableName = Constantes::GetModuleTableName(module);
    // A module without a table name counts as 0 records, without opening anything.
    if (tableName.empty()) return 0;
    const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Table, .Source = tableName};
    // Made without an owner, so the unique_ptr frees it even when opening fails. Being a separate
    // table, it does not disturb the module's own dataset or its current record.
    std::unique_ptr<TDataSet> table(factory_.Make(nullptr, declaration, kSessionBds, kDatabaseBds));
    table->Open();
    // The cast to a reference raises std::bad_cast if the factory returns something other than a
    // TModuleTable.
    const int count = dynamic_cast<TModuleTable&>(*table).GetTotalRecordCount();
    table->Close();
    return count;
}

// --- Remote-server mode ---------------------------------------------------------------------------------------

int TFormModuloDatos::GetServerUserId(const std::string&) const { return 0; }

void TFormModuloDatos::StampNetworkAlarmChange() {}

void TFormModuloDatos::CopyServerTableToFolder(const std::string&, const std::string&) {
    // Nothing is copied and both arguments are ignored; the user is told that the operation needs
    // the remote server.
    boxes_.ShowMessageBox("", "Pour réaliser cette opération, vous devez être connecté au serveur distant.",
                          Avisos::mkError);
}

}  // namespace vesora
