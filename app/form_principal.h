// TFormPrincipal: the program's main window. It holds the module windows in
// its client area (one per module, opened by module number), the main menu
// and its actions, the toolbar of module buttons, the right-hand panel with
// the navigation groups and the docked clock, the tab bar of open modules
// and the status bar. It finishes the start-up after its first show,
// receives the program's window messages, runs the idle work and its two
// timers, keeps the tray icon and the tool windows that float beside it,
// applies the option record to itself, remembers its placement and runs the
// close sequence.
//
// Until the start-up has finished (the start-up gate) its commands and most
// messages do nothing. While the tray guard's count is above 0 the tray
// icon has no menu. The rules live in plain classes (module_opener.h,
// close_sequence.h, tray_rules.h); this class wires them to the widgets.
//
// Commands that belong to windows not built yet are present and disabled:
// BindAction gives a command its handler and makes it available.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "shell/app_messages.h"
#include "app/close_sequence.h"
#include "shell/help/help_viewer.h"
#include "app/main_command_gates.h"
#include "app/module_opener.h"
#include "app/shell_parts.h"
#include "app/tray_rules.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabBar;
class QToolBar;
class QToolButton;
class QGridLayout;
class QGroupBox;

namespace vesora {

namespace ui {
class Timer;
}
namespace os {
class TShell;
}
class TFormCalculosFinancieros;
class TFormModuloDatos;
class TFormPasswords;
class TFormReloj;
class tBotonCalculadora;
class tNotifyIcon;

class TFormPrincipal : public tFormBase,
                       public TModuleWindowsHost,
                       public TCloseSteps,
                       public TIdleHost,
                       public TDueAlarmsHost {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 210;
    // The server rights the commands read (TFormModuloDatos::HasUserRight).
    static constexpr int kRightAdmin = 0;
    static constexpr int kRightCreate = 1;
    static constexpr int kRightGroups = 6;

    TFormPrincipal(TShellParts& parts, QWidget* owner = nullptr);
    ~TFormPrincipal() override;

    // The neighbours handed in after creation (the data module is created
    // after the main window, the clock window after the data module).
    // A new data module (nullptr: none) frees the alarm clock of the old.
    void SetDataModule(TFormModuloDatos* module);
    void SetClockWindow(TFormReloj* clock) { clockWindow_ = clock; }
    TFormModuloDatos* DataModule() const { return dataModule_; }

    // --- Components ------------------------------------------------------------------------------
    QMenuBar* MainMenu;
    QToolBar* tbPrincipal;
    std::array<QToolButton*, 7> ModuleButtons{};  // 1..6
    QToolButton* BtnOpciones;
    QToolButton* BtnFinal;
    QToolButton* BtnConexionRed;
    QFrame* PanelDerecha;
    QFrame* dxNavBar;
    std::array<QGroupBox*, 3> NavGroups{};
    QFrame* PanelReloj;
    QMdiArea* MdiArea = nullptr;
    QTabBar* cxPCModulos;
    QMenu* PopupPCModulos;
    QFrame* PanelBarraEstado;
    QLabel* PanelHint;
    QFrame* PanelCandado;
    QLabel* ImgCandado;
    QLabel* PanelUsuario;
    QLabel* PanelFecha;
    QLabel* PanelHora;
    QMenu* PopupBarraTareas;
    QAction* OpcBarraTareasNombreProg;
    QMenu* OpcFavIcono;
    QMenu* OpcNuevoRegistroTaskbar;
    QAction* OpcMsgUsrTaskbar;
    QAction* OpcBarraTareasRestaurar;
    QAction* OpcBarraTareasCerrar;
    tNotifyIcon* NotifyIcon;
    std::unique_ptr<ui::Timer> TimerHora;
    std::unique_ptr<ui::Timer> TimerAvisosRed;

    // An action of the window by name (AccSalir, AccCalendario ...), or nullptr.
    QAction* Action(const std::string& name) const;
    // A menu of the window by name (OpcFicheros, Ventanas, OpcFavPpal ...), or nullptr.
    QMenu* Menu(const std::string& name) const;
    // Gives a command its handler: it becomes available and is enabled by the
    // window's rules from then on.
    void BindAction(const std::string& name, std::function<void()> handler);
    bool ActionAvailable(const std::string& name) const;

    // --- State -------------------------------------------------------------------------------------
    bool StartupFinished() override { return startupFinished_; }
    bool ClosingAccepted() override { return closingAccepted_; }
    bool FirstShowDone() const { return firstShowDone_; }
    bool CloseSequenceRunning() override { return closeRunning_; }
    int CurrentModule() const { return opener_.CurrentModule(); }
    bool ClockShown() const { return clockShown_; }
    bool TableFilesUpgraded = false;
    bool OlderOptionFile = false;
    // Set by the alarm road.
    bool AlarmAskedClose = false;
    bool AlarmAskedShutdown = false;
    bool SessionEnding = false;
    // The server connection (server edition only).
    bool ServerConnected() override { return serverConnected_; }

    // --- Operations used by other windows -----------------------------------------------------
    void OpenModule(int module, bool create, bool skipPassword);
    void ApplyOptions();
    void ShowClock();
    void HideClock();
    // Closes the module windows and the tool windows; true when no module
    // window is left. Nothing before the start-up has finished.
    bool CloseAllChildWindows();
    // Destroys every window in the client area without asking: the program
    // ends and the data module they read goes next.
    void DestroyModuleWindows();
    // The alarm scan of the alarm clock, made once the permanent datasets
    // are open; nothing before.
    void ProcessDueAlarms();
    TDueAlarms* DueAlarms() const { return dueAlarms_.get(); }
    void UpdateServerModeActions();
    // A new task or alarm from a planner: the new-record command's work with
    // the planner's start and end (the calendar window's planners call them).
    void NewTaskAt(double start, double end);
    void NewAlarmAt(double start, double end);
    void RefreshCaption();
    void UpdateWindowActions();
    void UpdateModuleTabs();
    // Shows the active module window's entry in the main menu bar, after the
    // view menu, and takes the entry of the window before it away.
    void ShowModuleMenu();
    void CenterMainWindow();
    // The module window of a module, or nullptr.
    QWidget* FindModuleWindow(int module) const;
    // The module of the active child window, 0 when none.
    int ActiveChildModule() override;
    // Remote server (server edition).
    void ConnectToServer(bool connectAtOnce, bool offerPassword);
    void DisconnectFromServer(bool checkAlarms);
    void ReturnToLocalMode();
    void AccConectarRedExecute();
    void AccDesconectarRedExecute();
    void TimerAvisosRedTimer();
    // After a lost connection: a new login with the session's settings, the
    // permanent datasets opened again; false while the server does not answer.
    bool LogInAgain();
    // Says once, in the poll's words, that the connection with the server is
    // lost, whoever notices it first.
    void SayServerLost();
    // The program-wide handler's filter: while connected to the server, a
    // lost connection met by any command or read is said once and logged,
    // never shown as an error box for each read until the server is back.
    bool ClaimServerLoss(std::exception_ptr error);

    // --- Help ----------------------------------------------------------------------------------------
    // The user's guide: the help commands, F1 in every window and the topics
    // the window opens by itself go through it.
    help::THelpViewer Help;
    // The topic F1 opens with focus on widget: in this window the active
    // module window's (or that of the widget when it lies in that window),
    // else the main window's own; in another window, that window's.
    int ActiveHelpTopic(QWidget* focus);

    // --- Tray, satellites, idle ---------------------------------------------------------------------
    void SuspendTrayMenu() override { trayGuard_.Suspend(); }
    void ResumeTrayMenu() override { trayGuard_.Resume(); }
    bool IsTrayIdle() const { return trayGuard_.IsIdle(); }
    TTrayGuard& TrayGuard() { return trayGuard_; }
    void MinimizeToTray();
    void RestoreFromTray();
    void ArrangeSatellites(TArrangeMode mode);
    // The floating tool windows, in the order of their table.
    std::vector<TSatellite*> Satellites;
    // Closes the calculator, financial-calculator, protected-pages and news
    // windows at the close (their commands add them).
    std::vector<std::function<void()>> CloseToolWindows;
    // The shell that starts outside programs, and the two the close quits.
    os::TShell* Shell = nullptr;
    bool StartedCalculator = false;
    bool StartedNotepad = false;
    void UpdateDateTimePanels();
    void ShowWindowsUser();
    void SwitchLanMessaging(bool enable);
    void UpdateMessageIcons();
    void TimerHoraTimer();
    // One idle state of the event loop.
    void AppIdle();
    void OpcBarraTareasRestaurarClick();
    void OpcBarraTareasCerrarClick();
    void OpcBarraTareasNombreProgClick();
    void PopupBarraTareasPopup();
    // The application-level events the program forwards here.
    void AppMinimize();
    void AppRestore();
    void AppActivate();
    void AppDeactivate();
    void ActiveFormChange();
    // The main window's keys that the active module window's own commands carry leave the main window's.
    void YieldForwardedShortcuts();
    // A second instance asked this one to come forward.
    void ActivateInstance();
    // The system asks the session to end (commit-data request, SIGTERM).
    void QueryEndSession();

    // --- Start-up ------------------------------------------------------------------------------------
    // Start-up stopped: the first show ends the program without showing it.
    void SetStartupStopped() { startupStopped_ = true; }
    // The data module's repair runs with the start-up marked finished.
    void SetStartupFinished(bool value) { startupFinished_ = value; }
    // The program must end: the window closes without asking.
    void Terminate();
    // The post-start-up handler.
    void AfterStartup();
    // How long the handler waits between looks at the splash window.
    std::function<bool()> SplashVisible;

    // --- TModuleWindowsHost ------------------------------------------------------------------------
    bool ModuleWindowExists(int module) override;
    bool AnyModuleWindow() override;
    bool ModuleWindowMinimized(int module) override;
    void ShowModuleWindow(int module, bool restore) override;
    bool CreateModuleWindow(int module) override;
    void RepaintModuleWindow(int module) override;
    void SetButtonDown(int module, bool down) override;
    bool AccessPasswordStored() override;
    bool ModuleProtected(int module) override;
    bool StartupPasswordAsked() override;
    bool TrayCloseEnabled() override;
    bool AskModulePassword(const std::string& caption) override;
    void PushBusyCursor() override;
    void PopBusyCursor() override;
    void LockClientRedraw() override;
    void UnlockClientRedraw() override;
    void ProcessMessages() override;
    void AfterModuleChange() override;
    std::string Caption() override;
    void SetCaption(const std::string& caption) override;
    bool WindowVisible() override;
    void SetWindowEnabled(bool enabled) override;
    void SendOpenModule(int module) override;

    // --- TCloseSteps --------------------------------------------------------------------------------
    void RunCloseStep(TCloseStep step) override;
    void ReportCloseError(std::exception_ptr error) override;
    const TCloseSequence& CloseSequence() const { return closeSequence_; }

    // --- TIdleHost ----------------------------------------------------------------------------------
    bool ApplicationMinimized() override;
    bool MainWindowMaximized() override;
    bool MainWindowReachable() override;
    void KeepMainWindowOnMonitor() override;
    void KeepSatellitesOnMonitor() override;
    bool ActiveFormIsMainOrModule() override;
    void ServerAutoDisconnectTest() override {}
    void FlushDatasets() override;

    // --- TDueAlarmsHost -----------------------------------------------------------------------------
    void Quit() override;
    bool CloseRequested() override { return AlarmAskedClose; }
    void SetCloseRequested() override { AlarmAskedClose = true; }
    bool ShutdownRequested() override { return AlarmAskedShutdown; }
    void SetShutdownRequested() override { AlarmAskedShutdown = true; }
    bool AskAccessCode(const std::string& caption) override;
    void RepaintMainWindow() override;
    bool RecentLockNotice() override;
    void ClearLockNotices() override;
    void HandleException(const std::exception& error, const std::string& callerText) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QMetaObject::Connection focusWatch_;
    QMetaObject::Connection clipboardWatch_, selectionWatch_, repeatWatch_;
    friend class TMainWindowBuilder;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    bool FormCloseQuery();
    // FormClose: false when the close sequence failed (the window stays).
    bool FormClose();
    void AppMessage(TAppMessage& message);
    void ReopenModules();
    void ReviewPendingItems();
    void MakeAlarmClock();
    void FreeAlarmClock();
    void OnClick_MenuVer(int tag, bool checked);
    void ApplyToolbarOptions();
    void ApplyWallpaper();
    void UpdateWallpaperHint();
    std::string PickWallpaperFile();
    void RenderWallpaper();
    void PaintToolbarGradient();
    void StorePlacement();
    void ApplySavedPlacement();
    void ApplyActionStates();
    // The state the command table reads (main_command_gates.h).
    TMainCommandState CommandState();
    // The part of that state that follows the focus: the focused text
    // field's selection and the active module window's search.
    void FillFocusState(TMainCommandState& state) const;
    // Offers the edit commands and the repeated search as the focus allows.
    void UpdateFocusCommands();
    // Follows the selection of the focused text field.
    void WatchFocusedText();
    void cxPCModulosChange(int index);
    void OpcSiguienteModuloClick();
    void OnAuxTableChanged(int module);
    void OnGotoRecord(const TGotoRecordRequest& request, std::intptr_t lParam);
    void ShowAboutBox();
    void CheckModuleCommand(int module);
    void AccRestaurarVentanasExecute();
    // The commands (form_principal_commands.cpp).
    void BindCommands();
    void BindCommand(const std::string& name, std::function<void()> work);
    bool PassGates(const std::string& name);
    bool AskToolPassword();
    bool HasGroupsRight();
    os::TShell& ProgramShell();
    void RunSort(int module, bool ask);
    void ShowCalculator();
    void ShowWebPages();
    void NewRecord(int module, double start, double end);
    void NewRecordAt(int module, const char* command, double start, double end);
    void EditGroups(int module);
    void EditLookup(const std::string& table, int message, bool onlyWhenBrowsing, bool rightsGate);
    void EditFavouriteGroups();
    void AfterSynchronisation();
    void CloseStepClock();
    void CloseStepPlacement();
    void ApplyStartupCommand();
    void LayoutMainAreas(int toolbarPosition);
    QMdiSubWindow* SubWindowOf(int module) const;
    std::vector<QMdiSubWindow*> ModuleSubWindows() const;
    // The Windows menu's tiles and the row of minimised windows' icons.
    void TileChildWindows(bool horizontal);
    void ArrangeChildIcons();

    TShellParts& parts_;
    TFormModuloDatos* dataModule_ = nullptr;
    TFormReloj* clockWindow_ = nullptr;
    // The alarm clock and its dialog, freed before the data module.
    std::unique_ptr<TDueAlarmPresenter> alarmDialogs_;
    std::unique_ptr<TDueAlarms> dueAlarms_;
    TModuleOpener opener_;
    TCloseSequence closeSequence_;
    TTrayGuard trayGuard_;
    // The single-instance tool windows, made on first use.
    tBotonCalculadora* calculatorButton_ = nullptr;
    QPointer<TFormCalculosFinancieros> financial_;
    QPointer<TFormPasswords> webPages_;
    QPointer<QMenu> moduleMenu_;
    std::map<std::string, QAction*> actions_;
    std::map<std::string, bool> available_;
    std::map<std::string, QMenu*> menus_;
    QGridLayout* areas_ = nullptr;
    QWidget* centre_ = nullptr;

    bool startupFinished_ = false;
    bool startupStopped_ = false;
    bool shownOnce_ = false;
    bool firstShowDone_ = false;
    bool closingAccepted_ = false;
    bool closeRunning_ = false;
    bool closed_ = false;
    bool terminating_ = false;
    bool placementTracking_ = false;
    bool maximizeWhenRestored_ = false;
    bool showClockAfterStartup_ = false;
    bool clockShown_ = false;
    bool clockNotDocked_ = true;
    bool alarmsRefreshPending_ = false;
    bool serverConnected_ = false;
    // The server was found gone and the user told so: the poll logs in
    // afresh once it answers.
    bool serverLost_ = false;
    bool tabEventsEnabled_ = true;
    bool permanentDatasetsOpen_ = false;
    bool connectCommandUsed_ = false;
    int redrawLocks_ = 0;
    std::string wallpaperFile_;
    QPixmap wallpaper_;
    std::string lastWindowsUser_;
    double lastNetworkAlarmChange_ = 0;
};

}  // namespace vesora
