// The data module's host in the program.
#include "app/program_host.h"

#include <QAction>
#include <QCoreApplication>

#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/program_start.h"
#include "foundation/translation.h"
#include "modules/calendar/reminders/due_alarms.h"
#include "platform/os/exceptions.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "app/form_principal.h"
#include "shell/form_reloj.h"

namespace vesora {

std::string TProgramDataHost::DataDirectory() { return Comun::GetDataDirectory(); }

// The wrapper presents the module to the translation under the name "TFormModuloDatos". It is a
// local, so it lasts just for this call.
void TProgramDataHost::TranslateDataModule(TComponent& module) {
    TDataModuleTranslation target(module, "TFormModuloDatos");
    Leer_Idioma(target);
}

// A main window without the action counts as one whose repair command is disabled.
bool TProgramDataHost::IsRepairActionEnabled() {
    QAction* repair = main_.Action("AccReparar");
    return repair != nullptr && repair->isEnabled();
}

// Goes through the same action that IsRepairActionEnabled asks about, so whatever is connected to
// the command runs. Nothing happens when the action is missing.
void TProgramDataHost::RunRepairAction() {
    if (QAction* repair = main_.Action("AccReparar")) repair->trigger();
}

bool TProgramDataHost::StartupFinished() { return main_.StartupFinished(); }
void TProgramDataHost::SetStartupFinished(bool value) { main_.SetStartupFinished(value); }

void TProgramDataHost::TerminateApplication() {
    TFormPrincipal* main = &main_;
    // Queued, so the caller in the data module returns before the main window starts to terminate.
    // With the window as context object, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(main, [main] { main->Terminate(); }, Qt::QueuedConnection);
}

TDateTime TProgramDataHost::CurrentTime() { return ClockNow(); }
bool TProgramDataHost::CurrentTimeIsSecondReading() { return ClockIsSecondReading(); }

// The alarm, task and option requests below go to the main window as messages, so this class needs
// no pointer to the windows concerned.
void TProgramDataHost::RescheduleAlarms() { SendAppMessage(&main_, WM::kRescheduleAlarms); }
void TProgramDataHost::AlarmDeactivated(int reason) { PostAppMessage(&main_, WM::kAlarmDeactivated, reason); }
void TProgramDataHost::RefreshAlarmsWindow() { SendAppMessage(&main_, WM::kRefreshAlarms); }
void TProgramDataHost::RefreshTasksWindow() { SendAppMessage(&main_, WM::kRefreshTasks); }
void TProgramDataHost::PostApplyOptions() { PostAppMessage(&main_, WM::kApplyOptions); }
void TProgramDataHost::LoadEventTypeIcons() {
    TFormModuloDatos* data = main_.DataModule();
    TFormComun* common = FormComun();
    // Needs both the data module to read from and the common form that holds the images; while
    // either is missing the pictures stay as they are.
    if (data != nullptr && common != nullptr) common->LoadEventTypeIcons(*data);
}

std::string TProgramDataHost::DisplayTitle() { return Comun::GetDisplayTitle(true); }
bool TProgramDataHost::WeekNumbersInDates() { return Comun::Options().chbSemanasEnFechas; }

void TProgramDataHost::RefreshCalendarWindow() {
    // Module number 1 is the calendar; with no such window found there is nothing to refresh.
    if (QWidget* calendar = main_.FindModuleWindow(1)) SendAppMessage(calendar, WM::kRefreshCalendar);
}

void TProgramDataHost::SetClockHint(const std::string& hint) {
    // The pointer stays null until SetClockWindow, and a hint given before then is dropped, not
    // kept for later. This object does not own the window, so the pointer must be cleared or
    // replaced before the window is destroyed.
    if (clock_ != nullptr) clock_->SetHint(hint);
}

// Pending events are handled inside this call, so user input and queued calls, such as the one
// from TerminateApplication, can run before it returns. Callers must be ready for that re-entry.
void TProgramDataHost::ProcessMessages() { QCoreApplication::processEvents(); }

void TProgramDataHost::HandleException(const std::exception& error, const std::string& callerMessage) {
    ReportCaughtError(error, callerMessage);
}

void TProgramDataHost::WriteErrorLog(const std::string& message) {
    Excepciones::ExcepcionGlobal().WriteErrorLog(message);
}

void ReportCaughtError(const std::exception& error, const std::string& callerText) {
    std::exception_ptr current = std::current_exception();
    // Outside a handler there is no current exception, so a new one is built from the text and the
    // original type is lost. Inside a handler the caught exception itself goes on, type included.
    if (!current) current = std::make_exception_ptr(Exception(error.what()));
    Excepciones::ExcepcionGlobal().HandleException(current, callerText);
}

}  // namespace vesora
