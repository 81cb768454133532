// The main window's commands: each bound to its work when that work is part
// of the program, behind the gates of the command table
// (main_command_gates.h). A command whose window lives above the shell
// reaches it through its slot in TShellParts or TCommonHooks; an empty slot
// leaves the command unbound, so it stays disabled.
//
// The datasets a command opens for an editor are closed on every path, and
// the tray guard taken by a new-record command is always given back.
#include <array>
#include <map>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStandardPaths>

#include "controls/boton_calculadora.h"
#include "controls/edit_pictures.h"
#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "data/forms/backup_forms.h"
#include "foundation/cursor_stack.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "foundation/shell_utils.h"
#include "platform/db/dataset.h"
#include "platform/os/posix_shell.h"
#include "platform/ui/qt_paint.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/form_passwords.h"
#include "app/form_principal.h"

#include "platform/report/quick_report.h"
#include "app/main_actions.h"

namespace vesora {

namespace {

// The publisher's pages and the support address.
constexpr const char* kPresentationPage = "https://www.ulx.example/";
constexpr const char* kProductPage = "https://www.ulx.example/boutique/vesora.html";
constexpr const char* kSupportAddress = "mailto:support@ulx.example";

constexpr const char* kClockPanelHidden =
    "L'horloge s'affiche dans le panneau de navigation, qui est masqué : choisissez Affichage > Panneau de "
    "navigation pour le voir.";
constexpr const char* kPrivilegesMessage =
    "Vous n'avez pas assez de privilèges pour réaliser cette opération.\r\rSi vous désirez plus d'information, "
    "contactez l'administrateur du système.";
constexpr const char* kWebPagesNotice =
    "L'outil de Pages web protégées va être affiché sans un mot de passe pour le protéger.\r\rSi vous voulez "
    "contrôler l'accès aux pages web protégées, il est nécessaire de définir un mot de passe pour ce programme et "
    "d'activer la protection de l'outil depuis la page \"Sécurité\" des Options du programme.";

// The desktop programs that stand in for the system's calculator and text
// editor, the first found on PATH.
constexpr const char* kCalculators[] = {"gnome-calculator", "kcalc", "xcalc"};
constexpr const char* kTextEditors[] = {"gedit", "kwrite", "mousepad"};

// The order of the names is the order of preference: with gnome-calculator absent and kcalc
// installed, the path of kcalc is returned. An empty result means none was found, and BindCommands
// then leaves the command unbound.
std::string FirstOnPath(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const QString found = QStandardPaths::findExecutable(name); !found.isEmpty()) return ui::S(found);
    return {};
}

// Closes, on every path, the datasets a command opened for an editor.
class TOpenedDatasets {
public:
    explicit TOpenedDatasets(TFormModuloDatos& module) : module_(module) {}
    ~TOpenedDatasets() { CloseAll(); }
    TOpenedDatasets(const TOpenedDatasets&) = delete;
    TOpenedDatasets& operator=(const TOpenedDatasets&) = delete;
    // Opens the named dataset when it is closed and remembers it.
    TDataSet& Open(const std::string& name) {
        TDataSet& dataSet = module_.Dataset(name);
        // A dataset that is already active is handed back without being remembered, so it stays
        // open afterwards for whoever opened it.
        if (!dataSet.Active()) {
            dataSet.Open();
            opened_.push_back(&dataSet);
        }
        return dataSet;
    }
    // Closes in the reverse order of opening. Each close has its own try, so one failure neither
    // leaves the others open nor escapes from the destructor. Clearing the list makes a second
    // call harmless, which NewRecord relies on: its re-sort notice closes early and the destructor
    // runs later.
    void CloseAll() {
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) {
            try {
                if ((*it)->Active()) (*it)->Close();
            } catch (...) {
            }
        }
        opened_.clear();
    }

private:
    TFormModuloDatos& module_;
    std::vector<TDataSet*> opened_;
};

}  // namespace

// True means the tool may open, either because no password is asked for in the present state of
// the tray icon and the option, or because the user passed the question.
bool TFormPrincipal::AskToolPassword() {
    if (!MainCommands::ToolPasswordAsked(NotifyIcon->Visible(), Comun::Options().chbPasswordRestaurar)) return true;
    return AskModulePassword("Accès à un outil");
}

// The right is checked only in the server edition, with a connection and a data module; in all
// other cases the answer is true. A refusal shows its own message, so callers simply return.
bool TFormPrincipal::HasGroupsRight() {
    if (!Comun::IsServerEdition() || !serverConnected_ || dataModule_ == nullptr ||
        dataModule_->HasUserRight(Comun::ServerUserName(), kRightGroups))
        return true;
    Avisos::ShowMessageBox("", kPrivilegesMessage, Avisos::mkWarning);
    return false;
}

// The startup gate comes first, so a command triggered too early is dropped silently, without a
// password question.
bool TFormPrincipal::PassGates(const std::string& name) {
    const TMainCommandGate gate = MainCommands::Gate(name);
    if (gate.Startup && !startupFinished_) return false;
    return !gate.ToolPassword || AskToolPassword();
}

// An error of a command's work reaches the program-wide handler once the
// work has closed what it opened; it never crosses the event loop.
void TFormPrincipal::BindCommand(const std::string& name, std::function<void()> work) {
    // The gates are tested each time the command is triggered, not when it is bound, because
    // startup and tray state change. They sit inside the try, so an error from the password
    // question is handled like one from the work itself.
    BindAction(name, [this, name, work = std::move(work)] {
        try {
            if (PassGates(name)) work();
        } catch (...) {
            Excepciones::ExcepcionGlobal().ApplicationException(std::current_exception());
        }
    });
}

// Uses the shell given to the window when there is one. Otherwise a single system shell is created
// on first use and shared by all later calls.
os::TShell& TFormPrincipal::ProgramShell() {
    static os::TPosixShell systemShell;
    return Shell != nullptr ? *Shell : systemShell;
}

// Whether a command is bound depends on its slot being filled at the moment of this call; a slot
// filled afterwards does not enable its command. The closures keep a reference to the hooks in
// parts_, not a copy, so they use what the slot holds when the command is triggered.
void TFormPrincipal::BindCommands() {
    TCommonHooks& common = parts_.Common;

    // Tools of this window.
    // The docked clock comes and goes: shown again it would change nothing.
    BindCommand("AccReloj", [this] {
        if (clockShown_ && !clockNotDocked_ && clockWindow_ != nullptr && clockWindow_->isVisible()) {
            HideClock();
            return;
        }
        ShowClock();
        // The clock lives in the navigation panel: with the panel hidden it
        // shows when the panel comes back.
        if (clockWindow_ != nullptr && !clockWindow_->isVisible())
            Avisos::ShowMessageBox("", kClockPanelHidden, Avisos::mkInformation);
    });
    BindCommand("AccConfigImpresora", [] { report::ProgramPrinterSetup(); });
    BindCommand("AccCalculadora", [this] { ShowCalculator(); });
    BindCommand("AccCalculosFinancieros", [this] {
        // The window is created on the first use and kept when the user closes it, since
        // WA_DeleteOnClose is off. It has no parent to delete it, so its creation also registers
        // the deletion that the close sequence runs.
        if (!financial_) {
            financial_ = new TFormCalculosFinancieros(nullptr);
            financial_->setAttribute(Qt::WA_DeleteOnClose, false);
            CloseToolWindows.push_back([this] { delete financial_.data(); });
        }
        financial_->show();
        financial_->raise();
        financial_->activateWindow();
    });
    BindCommand("AccPasswords", [this] { ShowWebPages(); });

    // Backup, restore and the table maintenance.
    if (parts_.ShowBackupDialog)
        BindCommand("AccBackup", [this] {
            if (BackupDialogOpen()) return;
            // The copy closes the module windows; those open before it come
            // back after it as they were, the active one in front.
            std::array<bool, 50> open{};
            std::map<int, FormMdi::TWindowLook> looks;
            // Which modules are open and how their windows look must be noted before the dialog
            // runs, because the copy closes the windows and nothing could be read from them
            // afterwards.
            for (int module = kFirstModule; module <= kLastModule; ++module) {
                open[module - 1] = ModuleWindowExists(module);
                if (open[module - 1]) looks[module] = FormMdi::LookOf(*FindModuleWindow(module));
            }
            const int active = ActiveChildModule();
            parts_.ShowBackupDialog();
            std::array<bool, 50> closed{};
            bool any = false;
            for (int module = kFirstModule; module <= kLastModule; ++module) {
                // Only windows that were open before and are missing now count. If modules 2 and 3
                // were open and only 2 was closed, entry 1 alone is true and module 3 is left
                // untouched.
                closed[module - 1] = open[module - 1] && !ModuleWindowExists(module);
                any = any || closed[module - 1];
            }
            // Nothing is missing when the dialog closed no window, for example because no copy was
            // made.
            if (!any) return;
            opener_.ReopenModules(closed, Comun::GetDisplayTitle(false));
            // The looks go back only to reopened windows; one that survived may have been changed
            // in the meantime and keeps its present look.
            for (const auto& [module, look] : looks)
                if (QWidget* window = FindModuleWindow(module); window != nullptr && closed[module - 1])
                    FormMdi::RestoreLook(*window, look);
            // This comes last because reopening the others changes which window is in front. It is
            // skipped when no module window was active before.
            if (IsModuleNumber(active) && ModuleWindowExists(active)) OpenModule(active, false, false);
        });
    if (parts_.ShowRestoreDialog)
        BindCommand("AccRestore", [this, &common] {
            // A false result ends the command here. After a restore, the favourites menu is filled
            // again and due alarms are processed, since both depend on data that has just been
            // replaced.
            if (BackupDialogOpen() || !parts_.ShowRestoreDialog()) return;
            if (common.FillFavouritesMenu) common.FillFavouritesMenu();
            ProcessDueAlarms();
        });
    if (parts_.ShowSortDialog) {
        BindCommand("AccReordenarDirecciones", [this] { RunSort(2, true); });
        BindCommand("AccReordenarFichas", [this] { RunSort(5, true); });
    }
    // The pairs hold the addresses of the slots inside parts_, not copies of the functions, so
    // these stay valid for as long as the window does.
    for (const auto& [name, dialog] : {std::pair{"AccCompactar", &parts_.ShowCompactDialog},
                                       std::pair{"AccReparar", &parts_.ShowRepairDialog},
                                       std::pair{"AccVaciarBD", &parts_.ShowEmptyDialog}}) {
        if (!*dialog) continue;
        // The pointer is captured through an initializer because the name comes from a structured
        // binding, which a plain capture does not accept before C++20.
        BindCommand(name, [this, dialog = dialog] {
            (*dialog)();
            repaint();
        });
    }

    // The options dialog.
    if (parts_.ShowOptionsDialog)
        BindCommand("AccOpciones", [this] {
            // The options show the server's users: read them again first.
            if (Comun::IsServerEdition() && serverConnected_ && dataModule_ != nullptr)
                dataModule_->RefreshServerUsers();
            // The options have a password switch of their own, tested here in addition to the
            // gates that BindCommand applies.
            if (Comun::Options().chbPasswordOpciones && !AskModulePassword("Accès aux options")) return;
            if (!parts_.ShowOptionsDialog()) return;
            ProcessMessages();
            UtilSistema::PushCursor(UtilSistema::crHourGlass);
            // Takes the hourglass off again even when ApplyOptions throws.
            struct TPop {
                ~TPop() { UtilSistema::PopCursor(); }
            } pop;
            ApplyOptions();
        });

    // New records.
    if (common.NewRecordEditor)
        for (int module = 2; module <= kLastModule; ++module)
            if (common.NewRecordModules.empty() || common.NewRecordModules.count(module) != 0)
                BindCommand(NewRecordActionName(module), [this, module] { NewRecord(module, -1, -1); });

    // The lookup lists and group trees.
    if (common.EditGroupTree) {
        BindCommand("AccEditarGrupos", [this] { EditGroups(2); });
        BindCommand("AccEditarFichasGrupos", [this] { EditGroups(5); });
    }
    if (common.EditLookupTable) {
        // The last two arguments of EditLookup are onlyWhenBrowsing and rightsGate. Categories are
        // announced to the contacts window even while a record is being edited; the other lookup
        // lists wait for browse state.
        BindCommand("AccEditarCategorias", [this] { EditLookup("TblCategorias", WM::kCategories, false, true); });
        BindCommand("AccEditarDireccCampos", [this] { EditLookup("TblDireccCampos", WM::kUserFields, true, true); });
        for (const auto& [name, table] : {std::pair{"AccEditarDireccSaludos", "TblDireccSaludos"},
                                          std::pair{"AccEditarDireccSufijos", "TblDireccSufijos"},
                                          std::pair{"AccEditarPaises", "TblPaises"}}) {
            const std::string tableName = table;
            BindCommand(name, [this, tableName] { EditLookup(tableName, WM::kContactGroups, true, true); });
        }
        BindCommand("AccEditarHistorialGrupos", [this, &common] {
            if (dataModule_ == nullptr) return;
            common.EditLookupTable(dataModule_->Dataset("TblHistorialGrupos"));
            TDataSet& history = dataModule_->Dataset("TblHistorial");
            // The history is refreshed only in browse state, so a record being edited is left
            // alone.
            if (history.Active() && history.State() == dsBrowse) history.Refresh();
        });
    }
    if (common.ShowHolidays)
        BindCommand("AccEditarFiestas", [this, &common] {
            // The right is checked before the list opens. Afterwards an open calendar is rebuilt
            // and the clock's hint updated, whatever was done in the list.
            if (!HasGroupsRight()) return;
            common.ShowHolidays();
            if (QWidget* calendar = FindModuleWindow(1)) SendAppMessage(calendar, WM::kRebuildCalendar);
            if (dataModule_ != nullptr) dataModule_->UpdateClockHint();
        });
    if (common.ShowEventTypes) BindCommand("AccEditarEventosImg", [&common] { common.ShowEventTypes(); });
    if (common.ShowFavouriteGroups) BindCommand("AccEditarFavoritosGrupos", [this] { EditFavouriteGroups(); });

    // The tools of other windows.
    if (common.OpenDocumentEditor) BindCommand("AccWPTools", [&common] { common.OpenDocumentEditor(); });
    if (common.EditarHojaCalcBd) BindCommand("AccHojaCalc", [&common] { common.EditarHojaCalcBd(1, "", 0, 0); });
    if (common.VerImagenesBd)
        BindCommand("AccVerImagenes", [] {
            if (TFormComun* comun = FormComun()) comun->ViewRecordImage();
        });
    if (common.VerHistorialCompleto)
        BindCommand("AccHistorialCompleto", [this, &common] {
            common.VerHistorialCompleto();
            if (QMdiSubWindow* active = MdiArea->activeSubWindow(); active != nullptr && AnyModuleWindow())
                SendAppMessage(active->widget(), WM::kHistoryChanged);
        });
    if (common.VerNoticias) BindCommand("AccNoticias", [&common] { common.VerNoticias(); });
    if (common.LanUsersMenuPopup) BindCommand("AccMsgUsr", [&common] { common.LanUsersMenuPopup(); });
    if (common.ShowSyncDialog)
        BindCommand("AccSincronizarPDA", [this, &common] {
            // The destructor refreshes the windows on every way out, including an error from the
            // dialog, because records may have changed before it failed.
            struct TAfter {
                TFormPrincipal& main;
                ~TAfter() { main.AfterSynchronisation(); }
            } after{*this};
            common.ShowSyncDialog();
        });
    if (common.ShowSmsByPhoneDialog) BindCommand("AccEnviarSms", [&common] { common.ShowSmsByPhoneDialog(); });
    if (common.ShowSmsByWebDialog) BindCommand("AccEnviarSmsWeb", [&common] { common.ShowSmsByWebDialog(); });
    if (common.SpellingOptions) BindCommand("AccOrtografia", [&common] { common.SpellingOptions(); });

    // The user's guide.
    BindCommand("Contents1", [this] { Help.ShowContents(); });
    BindCommand("Index1", [this] { Help.ShowIndex(); });
    BindCommand("AccGuiaRapida", [this] { Help.ShowTopic(help::kQuickGuideTopic); });
    BindCommand("AccFaq", [this] { Help.ShowTopic(help::kFrequentQuestionsTopic); });
    BindCommand("AccF1", [this] { Help.ShowTopic(ActiveHelpTopic(QApplication::focusWidget())); });

    // Outside programs: the desktop's calculator and text editor, the office
    // suite and the mail program; a program not installed leaves its item off.
    if (const std::string calculator = FirstOnPath({kCalculators[0], kCalculators[1], kCalculators[2]});
        !calculator.empty())
        BindCommand("AccCalculadoraWin", [this, calculator] {
            if (UtilSistema::RunOrActivateProgram(ProgramShell(), calculator, "", "", true, "SciCalc"))
                StartedCalculator = true;
        });
    if (const std::string editor = FirstOnPath({kTextEditors[0], kTextEditors[1], kTextEditors[2]}); !editor.empty())
        BindCommand("AccBlocNotas", [this, editor] {
            if (UtilSistema::RunOrActivateProgram(ProgramShell(), editor, "", "", true, "Notepad"))
                StartedNotepad = true;
        });
    if (const std::string office = FirstOnPath({"libreoffice"}); !office.empty()) {
        // Each entry pairs a navigation item with the switch that starts the right office program
        // and the window class handed to RunOrActivateProgram. The result is not kept, so unlike
        // the calculator and the editor these programs are not closed with this one.
        const std::pair<const char*, std::pair<const char*, const char*>> items[] = {
            {"dxNavBarItem16", {"--writer", "OpusApp"}},
            {"dxNavBarItem17", {"--calc", "XLMAIN"}},
            {"dxNavBarItem18", {"--base", "OMain"}},
            {"dxNavBarItem20", {"--impress", "PP10FrameClass"}}};
        for (const auto& [name, run] : items) {
            // The closure outlives this array, so it takes copies of the texts as strings.
            const std::string parameters = run.first;
            const std::string windowClass = run.second;
            BindCommand(name, [this, office, parameters, windowClass] {
                UtilSistema::RunOrActivateProgram(ProgramShell(), office, parameters, "", true, windowClass);
            });
        }
    }
    if (!FirstOnPath({"xdg-open"}).empty()) {
        BindCommand("dxNavBarItem19", [this] { UtilSistema::ShellOpen(ProgramShell(), "mailto:"); });
        BindCommand("PginadepresentacinUlx1", [this] { UtilSistema::ShellOpen(ProgramShell(), kPresentationPage); });
        BindCommand("OpcPaginaProducto", [this] { UtilSistema::ShellOpen(ProgramShell(), kProductPage); });
        BindCommand("Soportetcnico1", [this] { UtilSistema::ShellOpen(ProgramShell(), kSupportAddress); });
    }
}

// Checks the startup and the slot for itself, so it does not depend on the caller having passed
// the command's gates.
void TFormPrincipal::RunSort(int module, bool ask) {
    if (!startupFinished_ || !parts_.ShowSortDialog) return;
    parts_.ShowSortDialog(module, ask);
    repaint();
}

// The button stays hidden and serves only to open the calculator through Click(). It is created on
// the first use as a child of this window, which then owns it.
void TFormPrincipal::ShowCalculator() {
    if (calculatorButton_ == nullptr) {
        TOptionRecord& options = Comun::Options();
        calculatorButton_ = new tBotonCalculadora(this);
        calculatorButton_->setObjectName("BotonCalculadora");
        calculatorButton_->hide();
        // These are pointers into the option record, not copies. The record has to outlive the
        // button, and what is changed through them is saved with the options.
        calculatorButton_->Placement = &options.CalculatorPlacement;
        calculatorButton_->RememberPosition = &options.chbPosicionVentanas;
        calculatorButton_->Titulo = "Calculatrice de " + Versiones::GetProgramTitle();
    }
    calculatorButton_->Click();
}

void TFormPrincipal::ShowWebPages() {
    if (dataModule_ == nullptr) return;
    TOptionRecord& options = Comun::Options();
    // A password is asked for when the tool has its own protection, or when the program sits in
    // the tray and restoring it needs one. The security notice belongs to the other case only, so
    // a user who has just given a password does not see it.
    if (options.chbPasswordPasswords || (NotifyIcon->Visible() && options.chbPasswordRestaurar)) {
        if (!AskModulePassword("Accès aux Pages web protégées")) return;
    } else if (options.ShowWebPagesNotice) {
        bool showAgain = true;
        const int answer = AvisoOpcional::ShowOptionalNotice(
            "Avis de sécurité", Versiones::GetProgramTitle(), "Pages web protégées non protégées", kWebPagesNotice,
            "C&ontinuer", "A&nnuler", &showAgain, false, &EditPictures(), epSecurity, epAccept, epCancel);
        // The wish not to see the notice again is saved before the answer is looked at, so it
        // holds even when the user then cancels.
        if (!showAgain) {
            options.ShowWebPagesNotice = false;
            Comun::SaveOptions();
        }
        if (answer != 1) return;
    }
    if (!webPages_) {
        webPages_ = new TFormPasswords(ProgramWebPagesServices(*dataModule_, ProgramShell()), this);
        CloseToolWindows.push_back([this] { delete webPages_.data(); });
    }
    // isVisible() has to be read before MinimizeToTray() below hides the window; read later, it
    // would no longer tell whether the main window was showing when the tool was called.
    webPages_->SetRestoreMainWindow(isVisible());
    webPages_->LoadContacts();
    webPages_->show();
    MinimizeToTray();
}

// Opens the editor for a new record of a module. It either borrows the query of the module's open
// window or prepares the query itself, opens what the editor needs and closes it afterwards.
// Without a data module or an editor, or for a module that is out of range or not offered, it does
// nothing.
void TFormPrincipal::NewRecord(int module, double start, double end) {
    const TCommonHooks& common = parts_.Common;
    if (dataModule_ == nullptr || !common.NewRecordEditor || module < 2 || module > kLastModule ||
        (!common.NewRecordModules.empty() && common.NewRecordModules.count(module) == 0))
        return;
    SuspendTrayMenu();
    // Locals are destroyed in reverse order, so on leaving, the re-sort notice runs first, then
    // the dataset closer, and the tray menu comes back last. Moving these declarations changes
    // that order.
    struct TResume {
        TFormPrincipal& main;
        ~TResume() { main.ResumeTrayMenu(); }
    } resume{*this};
    TFormModuloDatos& data = *dataModule_;
    TOptionRecord& options = Comun::Options();
    const auto& editor = parts_.Common.NewRecordEditor;
    // Indexed by module number: module 4 gives QryTareas. The first two entries are placeholders,
    // since modules below 2 have been turned away above.
    static const char* const queries[] = {"", "", "QryDireccion", "QryAvisos", "QryTareas", "QryFichas", "QryDiario"};
    TDataSet& query = data.Dataset(queries[module]);
    // With the module's window open and its query active, the editor works on that same query.
    // Rebuilding it would disturb what the window shows, and closing it would empty the window.
    if (FindModuleWindow(module) != nullptr && query.Active()) {
        editor(module, query, start, end);
        return;
    }
    TOpenedDatasets opened(data);
    // The contacts' and cards' re-sort offer follows the editor whether it
    // failed or not, once its datasets are closed.
    struct TResortNotice {
        TFormPrincipal& main;
        TOpenedDatasets& opened;
        int module;
        bool post;
        ~TResortNotice() {
            // The datasets are closed here explicitly because their own guard is destroyed only
            // after this one, which would be too late for the message below.
            opened.CloseAll();
            // GroupsOutOfOrder is also indexed from zero: module 2 looks at entry 1. Module 5 sets
            // post, so its message goes through PostAppMessage, while module 2 uses
            // SendAppMessage.
            if ((module == 2 || module == 5) && Comun::Options().GroupsOutOfOrder[module - 1]) {
                if (post)
                    PostAppMessage(&main, WM::kAuxTableChanged, module);
                else
                    SendAppMessage(&main, WM::kAuxTableChanged, module);
            }
        }
    } notice{*this, opened, module, module == 5};
    // In every case the query is rebuilt before it is opened, and the tables that go with it are
    // opened ahead of it. The opened guard closes them all, whether the editor returns or throws.
    switch (module) {
        case 2:
            data.RebuildContactsQuery(query, options.ContactsOrder, "", false);
            for (const char* table : {"TblPaises", "TblCategorias", "TblGrupos", "TblDireccCampos", "TblDireccSaludos",
                                      "TblDireccSufijos"})
                opened.Open(table);
            opened.Open(queries[module]);
            editor(module, query, start, end);
            break;
        case 3:
            data.RebuildAlarmsQuery(query, "", false);
            opened.Open(queries[module]);
            editor(module, query, start, end);
            // The data module's own alarm query is separate from the one just edited, so it has to
            // be reloaded before the new alarm is known there. An error in the editor skips this.
            data.ReloadAlarmQuery(data.Dataset("QryAlarmas"), true);
            break;
        case 4:
            data.RebuildTasksQuery(query, 1, "", false);
            opened.Open(queries[module]);
            editor(module, query, start, end);
            data.RefreshCalendarTasks();
            break;
        case 5:
            data.RebuildCardsQuery(query, options.CardsOrder, "", false);
            opened.Open("TblFichasGrupos");
            opened.Open(queries[module]);
            editor(module, query, start, end);
            break;
        case 6:
            data.RebuildDiaryQuery(query, "", false);
            opened.Open(queries[module]);
            editor(module, query, start, end);
            break;
    }
}

void TFormPrincipal::NewTaskAt(double start, double end) { NewRecordAt(4, "AccNuevaTarea", start, end); }
void TFormPrincipal::NewAlarmAt(double start, double end) { NewRecordAt(3, "AccNuevoAviso", start, end); }

// A call from here does not pass through BindCommand, so it makes its own checks. The action
// stands for the command: one left unbound is disabled and ends the call. Startup and the right to
// create records follow. An error is not caught here but reaches the caller.
void TFormPrincipal::NewRecordAt(int module, const char* command, double start, double end) {
    QAction* action = Action(command);
    if (action == nullptr || !action->isEnabled() || !startupFinished_) return;
    if (Comun::IsServerEdition() && serverConnected_ && dataModule_ != nullptr &&
        !dataModule_->HasUserRight(Comun::ServerUserName(), kRightCreate)) {
        Avisos::ShowMessageBox("", kPrivilegesMessage, Avisos::mkWarning);
        return;
    }
    NewRecord(module, start, end);
}

void TFormPrincipal::EditGroups(int module) {
    if (dataModule_ == nullptr || !HasGroupsRight()) return;
    TOptionRecord& options = Comun::Options();
    TDataSet& table = dataModule_->Dataset(module == 2 ? "TblGrupos" : "TblFichasGrupos");
    const int answer = parts_.Common.EditGroupTree(table);
    // The table's order is examined only when the flag is not set yet and the editor answered 0 or
    // 1, which spares the check when its result could change nothing.
    const bool alreadySet = options.GroupsOutOfOrder[module - 1];
    const bool outOfOrder = !alreadySet && (answer == 0 || answer == 1) && dataModule_->IsTableOutOfOrder(table);
    if (MainCommands::GroupEditorSetsResort(alreadySet, answer, outOfOrder)) {
        // Saved at once, so that a re-sort still due is remembered even if the program does not
        // close normally.
        options.GroupsOutOfOrder[module - 1] = true;
        Comun::SaveOptions();
        ApplyOptions();
    }
    // Answers 1 and 2 go on to tell the windows. Answer 0 can have set the flag above but sends no
    // message from here.
    if (answer != 1 && answer != 2) return;
    // An open module window is told to read its groups again. Only without one does the main
    // window get the re-sort message, and then only if the flag is set: for module 5 that is entry
    // 4.
    if (QWidget* window = FindModuleWindow(module))
        SendAppMessage(window, module == 2 ? WM::kContactGroups : WM::kCardGroups);
    else if (options.GroupsOutOfOrder[module - 1])
        SendAppMessage(this, WM::kAuxTableChanged, module);
}

// The sequence stops at the first condition not met: data module, right, a true result from the
// editor, an open contacts window. The edit itself is kept even when no window is told about it.
void TFormPrincipal::EditLookup(const std::string& table, int message, bool onlyWhenBrowsing, bool rightsGate) {
    if (dataModule_ == nullptr || (rightsGate && !HasGroupsRight())) return;
    if (!parts_.Common.EditLookupTable(dataModule_->Dataset(table))) return;
    QWidget* contacts = FindModuleWindow(2);
    if (contacts == nullptr) return;
    // With this set, a contacts query that is closed or in the middle of an edit gets no message,
    // so that an unfinished record is not disturbed.
    if (onlyWhenBrowsing) {
        TDataSet& query = dataModule_->Dataset("QryDireccion");
        if (!query.Active() || query.State() != dsBrowse) return;
    }
    SendAppMessage(contacts, message);
}

void TFormPrincipal::EditFavouriteGroups() {
    const TCommonHooks& common = parts_.Common;
    TDataSet* groups = dataModule_ != nullptr ? &dataModule_->Dataset("TblFavGrupos") : nullptr;
    const int kind = common.FavouriteKindShown ? common.FavouriteKindShown() : 0;
    // Only the filter set here is taken off again.
    bool filtered = false;
    // Kinds 0 and 1 show all groups; kind 3 sets the filter "Tipo = 3". A table that is already
    // filtered keeps its filter, because the guard below could not put the earlier one back.
    if (groups != nullptr && !groups->Filtered() && kind > 1) {
        groups->SetFilter("Tipo = " + std::to_string(kind));
        groups->SetFiltered(true);
        filtered = true;
    }
    struct TUnfilter {
        TDataSet* groups;
        bool filtered;
        // Runs even when the dialog throws, so the filter does not stay on for the table's other
        // users. The pointer is used only when filtered is true, which implies that it is not
        // null.
        ~TUnfilter() {
            if (!filtered) return;
            groups->SetFiltered(false);
            groups->SetFilter("");
        }
    } unfilter{groups, filtered};
    common.ShowFavouriteGroups();
}

// Alarms need refreshing even without their window, so the data module does it then. Contacts and
// tasks are only told when their windows are open.
void TFormPrincipal::AfterSynchronisation() {
    if (QWidget* contacts = FindModuleWindow(2)) PostAppMessage(contacts, WM::kRecordsReloaded);
    if (QWidget* alarms = FindModuleWindow(3))
        PostAppMessage(alarms, WM::kRecordsReloaded);
    else if (dataModule_ != nullptr)
        dataModule_->RefreshAlarms();
    if (QWidget* tasks = FindModuleWindow(4)) PostAppMessage(tasks, WM::kRecordsReloaded);
}

}  // namespace vesora
