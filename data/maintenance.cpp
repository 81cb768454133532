/*
 * Asks the user, moves whatever holds the tables open out of the way, does the work, puts the
 * datasets back and tells the user how it ended. RunReindex sorts groups through the data module,
 * or hands the .dat files of the data folder to UtilVdb for compacting or repair. EmptyModuleTable
 * clears one module's table through a TEmptiedTable that a factory makes. In both, the module
 * windows close before the datasets, and TPermanentDatasetsClosed ties the closing of the
 * permanent datasets to a scope, so that an early return or an exception still reopens them.
 */
#include "data/maintenance.h"

#include <algorithm>
#include <filesystem>

#include "data/data_module.h"
#include "engine/components/table_component.h"
#include "foundation/cursor_stack.h"
#include "foundation/error_log.h"
#include "foundation/vdb_components.h"

namespace vesora::Mantenimiento {

namespace {

constexpr const char* kWarning =
    "\r\rCette opération peut durer quelques secondes et ne doit pas être interrompue pour éviter que l'information "
    "ne soit corrompue.\r\rAvant de lancer cette opération il est conseillé d'effectuer une sauvegarde des données.";

// A host without boxes falls back on the current ones, so questions and notices work with an empty
// slot.
Avisos::TMessageBoxes& BoxesOf(const TMaintenanceHost& host) {
    return host.Boxes ? *host.Boxes : Avisos::CurrentBoxes();
}

bool Ask(const TMaintenanceHost& host, const std::string& message) {
    return BoxesOf(host).AskQuestion("", message, true, Avisos::mkConfirmation, Avisos::bsYesNo);
}

void Tell(const TMaintenanceHost& host, const std::string& message) {
    BoxesOf(host).ShowMessageBox("", message, Avisos::mkInformation);
}

std::string Quoted(const char* before, const std::string& name, const char* after) {
    return before + name + after;
}

// Closes the permanent datasets for the work and reopens them when it ends,
// however it ends.
class TPermanentDatasetsClosed {
public:
    // A null module is accepted: constructor and destructor then do nothing.
    explicit TPermanentDatasetsClosed(TFormModuloDatos* module) : module_(module) {
        if (module_ != nullptr) module_->Cerrar_Bases_Datos_Permanentes();
    }
    // An exception leaving a destructor would end the program, so a failed reopening is dropped
    // and the result of the work stands.
    ~TPermanentDatasetsClosed() {
        if (module_ == nullptr) return;
        try {
            module_->OpenPermanentDatasets();
        } catch (...) {
        }
    }
    // A copy would reopen the datasets a second time, and perhaps while the work still runs.
    TPermanentDatasetsClosed(const TPermanentDatasetsClosed&) = delete;
    TPermanentDatasetsClosed& operator=(const TPermanentDatasetsClosed&) = delete;

private:
    // Not owned; the module must outlive this scope.
    TFormModuloDatos* module_;
};

class TDataTable final : public TEmptiedTable {
public:
    explicit TDataTable(const std::string& tableName) : table_(nullptr) {
        table_.SetSessionName("SesionBds");
        table_.SetDatabaseName("DbVesoraBds");
        table_.SetTableName(tableName);
    }
    // Counting needs the table open; it is closed again before the return, so the object holds it
    // open only while it counts.
    int TotalRecordCount() override {
        table_.Open();
        const int count = table_.GetTotalRecordCount();
        table_.Close();
        return count;
    }
    void EmptyTable() override { table_.EmptyTable(); }
    void OptimizeTable() override { table_.OptimizeTable("", true); }

private:
    TVdbTable table_;
};

}  // namespace

// Only the sort uses moduleName. mdRepair leaves the switch for the last return, which thus also
// serves a value outside the enum. RunReindex puts Work after "la" and "La", as in "La compression
// s'est bien terminée", so a new mode needs a feminine noun there.
TModeTexts TextsOf(TReindexMode mode, const std::string& moduleName) {
    switch (mode) {
        case mdSort:
            return {"Trier " + moduleName,
                    Quoted("Attention : la base de données de \"", moduleName, "\" va être triée.") + kWarning,
                    "&Trier", "Trier la base de données", 520, "remise en ordre"};
        case mdCompact:
            return {"Compacter les bases de données",
                    std::string("Attention : les bases de données vont être compactées en éliminant l'espace laissé "
                                "libre par les enregistrements effacés.") +
                        kWarning,
                    "Co&mpacter", "Compacter les bases de données", 530, "compression"};
        case mdRepair:
            break;
    }
    return {"Réparer les bases de données",
            std::string("Attention : les bases de données vont être analysées et celles qui ont des erreurs seront "
                        "réparées.") +
                kWarning,
            "&Réparer", "Réparer les bases de données endommagées", 532, "réparation"};
}

// False covers a refusal, a missing module or query and a failed run alike; only success is
// announced here.
bool RunReindex(TReindexMode mode, bool ask, TDataSet* query, TMaintenanceHost& host) {
    // Only Work is read from these texts, so the module name can stay empty.
    const TModeTexts texts = TextsOf(mode, "");
    if (ask && !Ask(host, "Désirez-vous commencer la " + texts.Work + " des données maintenant ?")) return false;
    UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
    if (host.Started) host.Started();
    bool done = false;
    // A sort works through open datasets: it closes neither windows nor permanent datasets, and
    // without a module or a query it does nothing and gives false.
    if (mode == mdSort) {
        done = host.DataModule != nullptr && query != nullptr &&
               host.DataModule->RenumberModuleGroups(*query, host.Progress);
    } else {
        if (host.CloseModules) host.CloseModules();
        TFormModuloDatos* module = host.DataModule;
        // Without a module the user id is 0, which the host takes as every user.
        if (host.DeleteAutomaticLayouts) host.DeleteAutomaticLayouts(module ? module->GetServerUserId("") : 0);
        // Lives to the end of this branch, so the datasets are open again before the closing
        // message, and after the early return just below.
        TPermanentDatasetsClosed closed(module);
        if (module == nullptr || module->DbVesoraBds == nullptr) return false;
        const UtilVdb::TMaintenanceDatabase database = UtilVdb::MaintenanceDatabaseOf(*module->DbVesoraBds);
        // The component keeps its folder with backslashes.
        std::string folder = module->DbVesoraBds->Directory();
        // Outside Windows a path takes a backslash for an ordinary character of a name. With the
        // change, D:\Bds becomes D:/Bds and the mask is joined to a real folder.
        std::replace(folder.begin(), folder.end(), '\\', '/');
        const std::string mask = (std::filesystem::path(folder) / "*.dat").string();
        done = mode == mdCompact
                   ? UtilVdb::CompactTablesByMask(BoxesOf(host), database, mask, host.Progress, false)
                   : UtilVdb::RepairTablesByMask(BoxesOf(host), database, mask, host.Progress);
    }
    if (done) Tell(host, "La " + texts.Work + " s'est bien terminée");
    return done;
}

// Module is a number GetModuleQuery knows, Name goes into the French questions and Table to the
// factory. The list is built on first use and lives as long as the program, so references to its
// entries stay valid.
const std::vector<TEmptiableModule>& EmptiableModules() {
    static const std::vector<TEmptiableModule> modules{{2, "Adresses", "BdDirecc"},
                                                       {3, "Alarmes", "BdAvisos"},
                                                       {4, "Tâches", "BdTareas"},
                                                       {5, "Fiches", "BdFichas"},
                                                       {6, "Journal", "BdDiario"}};
    return modules;
}

std::unique_ptr<TEmptiedTable> MakeDataTable(const std::string& tableName) {
    return std::make_unique<TDataTable>(tableName);
}

bool EmptyModuleTable(const TEmptiableModule& target, TMaintenanceHost& host, const TEmptiedTableFactory& tables) {
    const std::string name = target.Name;
    // Non to the first question skips the second, and nothing has been closed or changed by then.
    if (!Ask(host, "Attention : vous vous préparez à supprimer tous les enregistrements de la base de données \"" +
                       name +
                       "\". C'est une action irréversible si vous n'avez pas effectué une sauvegarde.\r\rDésirez-vous "
                       "vider la base de données de \"" +
                       name + "\"?") ||
        !Ask(host, "Veuillez confirmer à nouveau :\r\rÊtes-vous certain de vouloir vider la base de données de \"" +
                       name + "\"?"))
        return false;
    if (host.CloseModules) host.CloseModules();
    UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
    if (host.Started) host.Started();
    TFormModuloDatos* module = host.DataModule;
    bool emptied = false;
    // The module's query and the calendar's queries that show its rows,
    // closed for the emptying and reopened after it, even after an error.
    // They are taken before the permanent datasets close, since closing
    // those closes the data database, and every query on it, too.
    std::vector<TDataSet*> reopen;
    // Only queries that were open enter the list, so a closed one is not opened by the run.
    // DisableControls here is paired with EnableControls in the reopening loop.
    const auto closeQuery = [&](TDataSet* query) {
        if (query == nullptr || !query->Active()) return;
        query->DisableControls();
        query->Close();
        reopen.push_back(query);
    };
    if (module != nullptr) {
        // Alarms (3) and tasks (4) also appear in the calendar. For another module, such as 5, the
        // name is empty and the calendar is left alone.
        const char* calendarQuery = target.Module == 3 ? "QryAvisosCal" : target.Module == 4 ? "QryTareasCal" : "";
        if (*calendarQuery != '\0') {
            TDataSet* shown = module->DataSet(calendarQuery);
            if (shown != nullptr && shown->Active()) {
                // QryCalendario closes before the query whose rows it shows, and only if that
                // query is open.
                closeQuery(module->DataSet("QryCalendario"));
                closeQuery(shown);
            }
        }
        closeQuery(module->GetModuleQuery(target.Module));
    }
    {
        TPermanentDatasetsClosed closed(module);
        if (host.Progress) {
            host.Progress->SetRange(0, 1);
            host.Progress->SetPosition(0);
        }
        try {
            std::unique_ptr<TEmptiedTable> table = tables(target.Table);
            table->EmptyTable();
            if (host.Progress) host.Progress->SetPosition(1);
            if (module != nullptr) {
                module->DeleteModuleHistory(target.Module);
                module->DeleteModuleBlobs(target.Module);
            }
            // Set before the compaction: the rows are gone by now, so a failing OptimizeTable
            // shows its error but the result stays true.
            emptied = true;
            if (host.Progress) host.Progress->SetPosition(1);
            table->OptimizeTable();
        } catch (const std::exception& error) {
            // The error is shown and not passed on, so the reopening below still runs.
            BoxesOf(host).ShowMessageBox(
                "", "Une erreur s'est produite en vidant la base de données \"" + name + "\"\r\r" +
                       Excepciones::UserText(error),
                Avisos::mkError);
        }
        // Reopens in the reverse order of closing. For alarms that is QryAvisos, QryAvisosCal,
        // then QryCalendario, so the calendar finds its source open. Each Open has its own try:
        // one failure neither keeps the others closed nor leaves controls disabled.
        for (auto it = reopen.rbegin(); it != reopen.rend(); ++it) {
            try {
                (*it)->Open();
            } catch (...) {
            }
            (*it)->EnableControls();
        }
        // Runs after a failure too, since the table may already have lost its rows when a later
        // step raised.
        if (module != nullptr) module->RefreshAll();
        if (host.TableEmptied) host.TableEmptied(target.Module);
    }
    if (emptied) Tell(host, "La base de données \"" + name + "\" a été parfaitement vidée");
    return emptied;
}

}  // namespace vesora::Mantenimiento
