// The main window beside the user's commands: the tray icon and its menu,
// the floating tool windows, the idle work, the two timers, the status bar's
// date, time and user panels and the application's events.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWindowStateChangeEvent>

#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "engine/components/database_component.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/cursor_stack.h"
#include "foundation/date_formats.h"
#include "foundation/date_texts.h"
#include "foundation/dialogs/access_dialogs.h"
#include "foundation/folders.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_store.h"
#include "foundation/options/program_start.h"
#include "foundation/program_identity.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "app/form_principal.h"
#include "app/program.h"
#include "shell/form_reloj.h"
#include "shell/main_images.h"

namespace vesora {

namespace {

// The date is the whole part and the time the fraction, so noon adds 0.5. Both come from a single
// clock reading and cannot fall on either side of midnight.
TDateTime NowSerial() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    return EncodeDate(now.Year, now.Month, now.Day) + EncodeTime(now.Hour, now.Minute, now.Second, 0);
}

// Used when a modal window blocks the main one: the callers bring it to the front and give up
// their own restore.
void BringModalsForward() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isModal()) {
            widget->raise();
            widget->activateWindow();
        }
}

}  // namespace

// --- Tray -----------------------------------------------------------------------------------------------

void TFormPrincipal::MinimizeToTray() {
    // The icon appears before the window hides, so the user has a way back at every moment.
    NotifyIcon->SetVisible(true);
    ArrangeSatellites(TArrangeMode::Tray);
    hide();
}

// Brings the window back in a fixed order: password, satellites, window state, show, clock, and
// the tray icon last. It does nothing unless the icon is visible and no other tray command is
// running.
void TFormPrincipal::RestoreFromTray() {
    if (!NotifyIcon->Visible() || !IsTrayIdle()) return;
    if (QApplication::activeModalWidget() != nullptr) {
        BringModalsForward();
        return;
    }
    {
        // Held while the password is asked and the windows are shown, and released at the end of
        // the block or by the early return.
        TTrayGuarded guarded(trayGuard_);
        // A refused password leaves the window hidden and the icon in place, so the user can try
        // again.
        if (Comun::Options().chbPasswordRestaurar &&
            !Password::AskAccessCode("Restaurer " + Versiones::GetProgramTitle(), Comun::GetPasswordToken(),
                                     GetPasswordKey(), false, 2)) {
            UtilSistema::ResetCursorStack(UtilSistema::crDefault);
            return;
        }
        // A clock window that is visible without being marked as shown in the panel is hidden
        // before the main window returns.
        if (clockWindow_ != nullptr && clockWindow_->isVisible() && !clockShown_) clockWindow_->hide();
        ShowTraySatellites(Satellites);
        ArrangeSatellites(TArrangeMode::Normal);
        // Carries out the maximising that ApplySavedPlacement put off. The flag is cleared so that
        // it happens once, and the state is set before show so that the window appears maximised.
        if (maximizeWhenRestored_) {
            maximizeWhenRestored_ = false;
            setWindowState(windowState() | Qt::WindowMaximized);
        }
        show();
        // The show is worked through first, so the clock is docked and the window activated when
        // it is already on the screen.
        ProcessMessages();
        if (clockShown_ || showClockAfterStartup_) ShowClock();
        if (isEnabled()) {
            raise();
            activateWindow();
        }
        NotifyIcon->SetVisible(false);
    }
    UtilSistema::ResetCursorStack(UtilSistema::crDefault);
}

void TFormPrincipal::ArrangeSatellites(TArrangeMode mode) {
    // The qualified name is needed because this method hides the free function of the same name.
    // The first callback tells whether the program is minimised and the second gives the focus
    // back to this window, ignoring any error.
    vesora::ArrangeSatellites(
        Satellites, mode, [this] { return ApplicationMinimized(); },
        [this] {
            try {
                setFocus();
            } catch (...) {
            }
        });
}

// The favourites are copied from the main menu each time the tray menu opens, so both menus share
// the same action objects. Clearing the submenu does not delete them, as it does not own them. An
// empty list disables the entry.
void TFormPrincipal::PopupBarraTareasPopup() {
    OpcBarraTareasNombreProg->setText(ui::Q(Comun::GetDisplayTitle(false)));
    OpcFavIcono->clear();
    if (QMenu* favourites = Menu("OpcFavPpal"))
        for (QAction* item : favourites->actions()) OpcFavIcono->addAction(item);
    OpcFavIcono->menuAction()->setEnabled(!OpcFavIcono->isEmpty());
}

void TFormPrincipal::OpcBarraTareasRestaurarClick() { RestoreFromTray(); }

void TFormPrincipal::OpcBarraTareasCerrarClick() {
    if (!IsTrayIdle()) return;
    // The guard covers the whole close, including the questions it may ask.
    TTrayGuarded guarded(trayGuard_);
    close();
}

void TFormPrincipal::OpcBarraTareasNombreProgClick() {
    if (!startupFinished_ || !IsTrayIdle()) return;
    TTrayGuarded guarded(trayGuard_);
    ShowAboutBox();
}

// --- Status bar -------------------------------------------------------------------------------------------

void TFormPrincipal::UpdateDateTimePanels() {
    const TDateTime now = NowSerial();
    const TDateTime today = std::floor(now);
    std::string date;
    // A monitor at least 1024 pixels wide gets the date with its weekday in one format; a narrower
    // one gets the day name and the short form.
    if (ui::CurrentScreens().MonitorOf(frameGeometry()).width() >= 1024)
        date = UtilSistema::FormatDateWithWeekday(false, today);
    else
        date = UtilSistema::GetDayName(true, today) + ", " + UtilSistema::FormatDateShortInWords(false, today);
    const QFontMetrics metrics(PanelFecha->font());
    // The width is measured with two extra letters plus 8 pixels, which leaves room around the
    // text. It is worked out at each call, so a change of font or date is followed.
    PanelFecha->setFixedWidth(metrics.horizontalAdvance(ui::Q(date + "xx")) + 8);
    PanelFecha->setText(ui::Q(date));
    const std::string time = FormatDateTime(FormatSettings.ShortTimeFormat, now);
    // The time panel is changed only when the displayed text differs, so ticks that show the same
    // time cause no new layout.
    if (PanelHora->text() != ui::Q(time)) {
        PanelHora->setFixedWidth(QFontMetrics(PanelHora->font()).horizontalAdvance(ui::Q(time + "xx")) + 8);
        PanelHora->setText(ui::Q(time));
    }
}

// The user the data belong to: the server's login while connected, else the
// computer's.
void TFormPrincipal::ShowWindowsUser() {
    // An empty server name, connected or not, falls back on the computer's user.
    const std::string serverUser = serverConnected_ ? Comun::ServerUserName() : std::string();
    PanelUsuario->setText(ui::Q(serverUser.empty() ? UtilSistema::QueryUserName() : serverUser));
}

void TFormPrincipal::SwitchLanMessaging(bool enable) {
    // The switch is an optional callback; the icons are refreshed even when it is not set.
    if (parts_.Lan.Switch) parts_.Lan.Switch(enable);
    UpdateMessageIcons();
}

void TFormPrincipal::UpdateMessageIcons() {
    const bool unread = Comun::Options().UnreadNetworkMessages > 0;
    const QIcon icon = ShellImages().ilMiniBotones.Icon(unread ? 17 : 14);
    if (QAction* messages = Action("AccMsgUsr")) messages->setIcon(icon);
    // The menus that show the users window's items in its place.
    if (const auto menu = menus_.find("OpcMsgUsr"); menu != menus_.end()) menu->second->setIcon(icon);
    OpcMsgUsrTaskbar->setIcon(icon);
}

// --- Timers ---------------------------------------------------------------------------------------------

void TFormPrincipal::TimerHoraTimer() {
    UpdateDateTimePanels();
    // The alarm clock scans on a new day and once the wall clock has passed
    // the moment its timer waits for.
    if (dueAlarms_) dueAlarms_->ClockTick();
}

// --- Idle work ----------------------------------------------------------------------------------------

// The dispatcher's signal that the loop is about to wait is no event: the
// event loop's guard never sees it, so what the idle work raises is handled
// here as an event handler's would be, before it reaches the dispatcher.
void TFormPrincipal::AppIdle() {
    DeliverGuarded([this] {
        RunIdleWork(*this, ui::CurrentRandomness());
        return true;
    });
}

bool TFormPrincipal::ApplicationMinimized() { return isMinimized(); }
bool TFormPrincipal::MainWindowMaximized() { return isMaximized(); }
bool TFormPrincipal::MainWindowReachable() { return UtilSistema::IsFormReachable(this); }
void TFormPrincipal::KeepMainWindowOnMonitor() { ui::KeepFormOnMonitor(*this); }

void TFormPrincipal::KeepSatellitesOnMonitor() {
    // The list may hold null entries, and hidden satellites are left where they are.
    for (TSatellite* satellite : Satellites)
        if (satellite != nullptr && satellite->Visible()) satellite->KeepOnMonitor();
}

bool TFormPrincipal::ActiveFormIsMainOrModule() {
    QWidget* active = QApplication::activeWindow();
    return active == this || (active != nullptr && isAncestorOf(active));
}

void TFormPrincipal::FlushDatasets() {
    if (dataModule_ == nullptr) return;
    for (TVdbDatabase* database : {dataModule_->DbVesoraBds, dataModule_->DbVesoraLocal}) {
        if (database == nullptr || !database->Connected()) continue;
        for (int i = 0; i < database->DataSetCount(); ++i) {
            auto* dataSet = dynamic_cast<TVdbDataSet*>(database->GetDataSet(i));
            // Only datasets in the browse state are flushed, so a record being edited or inserted
            // is left alone.
            if (dataSet == nullptr || !dataSet->Active() || dataSet->State() != dsBrowse) continue;
            // A server that went away keeps the rest unflushed too; the
            // poll tells the user once.
            try {
                dataSet->FlushBuffers();
            } catch (const std::exception& error) {
                // The return leaves both loops, so the second database is not flushed either. Any
                // other error goes on to the caller.
                if (IsServerConnectionLoss(error)) return;
                throw;
            }
        }
    }
}

// --- Application events --------------------------------------------------------------------------------

void TFormPrincipal::changeEvent(QEvent* e) {
    tFormBase::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    // The old state is compared with the new one, so only entering or leaving the minimised state
    // counts. Going from normal to maximised calls neither handler.
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
    if (isMinimized() && !(old & Qt::WindowMinimized))
        AppMinimize();
    else if (!isMinimized() && (old & Qt::WindowMinimized))
        AppRestore();
}

void TFormPrincipal::AppMinimize() { ArrangeSatellites(TArrangeMode::Minimize); }

void TFormPrincipal::AppRestore() {
    // With a modal window open the restore ends here, and the main window keeps its enabled state.
    if (QApplication::activeModalWidget() != nullptr) {
        BringModalsForward();
        return;
    }
    // Undoes the disabling that AppDeactivate does while the window is minimised.
    setEnabled(true);
    if (!clockShown_) {
        // Only a clock that still floats is hidden here; a docked one lives in its panel.
        if (clockWindow_ != nullptr && clockNotDocked_) clockWindow_->hide();
    } else {
        ShowClock();
    }
    ArrangeSatellites(TArrangeMode::Normal);
    setFocus();
}

void TFormPrincipal::AppActivate() { UtilSistema::SetupDateFormats(); }

void TFormPrincipal::AppDeactivate() {
    // While minimised, each call flips the enabled state: the first disables the window, and the
    // next enables it and gives it the focus. AppRestore enables it again unless a modal window
    // stops it.
    if (isMinimized()) {
        if (isEnabled()) {
            setEnabled(false);
        } else {
            setEnabled(true);
            setFocus();
            ProcessMessages();
        }
        return;
    }
    ArrangeSatellites(TArrangeMode::Normal);
    if (!isMinimized() && isVisible()) setFocus();
}

// Delivers a postponed alarm refresh once the window of module 3 is the active one; until then the
// flag stays set.
void TFormPrincipal::ActiveFormChange() {
    if (!alarmsRefreshPending_) return;
    QWidget* alarms = FindModuleWindow(3);
    if (alarms != nullptr && MdiArea->activeSubWindow() != nullptr && MdiArea->activeSubWindow()->widget() == alarms) {
        // Cleared before the message goes out, so an activation caused by the refresh does not
        // send it again.
        alarmsRefreshPending_ = false;
        SendAppMessage(alarms, WM::kRefreshAlarms);
    }
}

void TFormPrincipal::ActivateInstance() {
    if (isMinimized())
        showNormal();
    else if (NotifyIcon->Visible() && IsTrayIdle())
        RestoreFromTray();
    // The password may have been refused, which leaves the window hidden, so visibility is tested
    // before it is raised.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

void TFormPrincipal::QueryEndSession() {
    // Set before either way of closing, so that the close sequence can already see that the
    // session is ending.
    SessionEnding = true;
    // In the tray the window is hidden, and the close of a hidden dialog
    // would skip its close sequence: it is rejected instead, which runs it.
    if (isVisible()) close();
    else reject();
}

}  // namespace vesora
