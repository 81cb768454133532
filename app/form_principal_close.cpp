// The main window's close: the question, the close sequence's steps, the
// option save and the power-off an alarm may have asked for; and the closing
// of every child window.
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "controls/notify_icon.h"
#include "data/data_module.h"
#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "foundation/shell_utils.h"
#include "foundation/shutdown.h"
#include "foundation/util_vdb.h"
#include "platform/os/exceptions.h"
#include "app/autostart.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_passwords.h"
#include "app/form_principal.h"
#include "shell/form_reloj.h"

namespace vesora {

// The flag is set before close() because FormCloseQuery reads it to skip its question. A refused
// close or a failed close sequence clears it again, so a later close asks as usual.
void TFormPrincipal::Terminate() {
    terminating_ = true;
    close();
}

// Returns whether the close may go on and keeps the answer in closingAccepted_. The user is asked
// only when nothing else has decided already: a session end, an alarm's close or shutdown, and
// Terminate() all pass without a question.
bool TFormPrincipal::FormCloseQuery() {
    if (closed_) return true;
    const TOptionRecord& options = Comun::Options();
    bool accepted = true;
    if (!SessionEnding && !AlarmAskedClose && !AlarmAskedShutdown && !terminating_) {
        // The plain question is used when the data will be packed on exit, when the warning is
        // switched off, or when there is no data protection part. Otherwise ShowUnsafeDataWindow()
        // takes its place: true keeps the program open and posts the help message, false lets the
        // close go on without a second question.
        if (options.chbEmpaquetarDatos || !options.chbAvisarDatosInseguros || parts_.DataProtection == nullptr) {
            accepted = Avisos::AskQuestion("Sortir de " + Versiones::GetProgramTitle(),
                                           "Voulez-vous quitter le programme ?", true, Avisos::mkConfirmation,
                                           Avisos::bsYesNo);
        } else if (parts_.DataProtection->ShowUnsafeDataWindow()) {
            accepted = false;
            PostAppMessage(this, WM::kShowUnsafeDataHelp);
        }
    }
    closingAccepted_ = accepted;
    if (!accepted) SessionEnding = terminating_ = false;
    return accepted;
}

// False leaves the window open. Once closed_ is set, this method and FormCloseQuery answer true at
// once, so a repeated close cannot run the steps, the save or the power-off twice.
bool TFormPrincipal::FormClose() {
    if (closed_) return true;
    update();
    if (!closeSequence_.Run(*this)) {
        closingAccepted_ = false;
        SessionEnding = terminating_ = false;
        return false;
    }
    // The save comes after the sequence because its steps write into the options: the window
    // placement, the clock and the modules open at exit. A failed save is reported but does not
    // hold the program open.
    try {
        Comun::SaveOptions();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
    }
    closed_ = true;
    // The power-off is last, once the options are written. It is skipped when the session is
    // already ending.
    if (!SessionEnding && AlarmAskedShutdown) Apagar_Windows(1, true);
    return true;
}

void TFormPrincipal::FormDestroy() {
    // The tool windows without a parent go with the window when the close
    // sequence did not close them.
    delete financial_.data();
    delete webPages_.data();
    // An error from the tray icon is swallowed here so that it cannot interrupt the destruction of
    // the window.
    try {
        NotifyIcon->SetVisible(false);
    } catch (...) {
    }
}

void TFormPrincipal::ReportCloseError(std::exception_ptr error) {
    Excepciones::ExcepcionGlobal().HandleException(error);
}

// Does the work of one step. The order comes from closeSequence_, not from this switch, and an
// error such as the one thrown by PackData leaves the method for the caller to deal with.
void TFormPrincipal::RunCloseStep(TCloseStep step) {
    TOptionRecord& options = Comun::Options();
    switch (step) {
        case TCloseStep::MarkRunning:
            closeRunning_ = true;
            setEnabled(true);
            break;
        case TCloseStep::SignOffLan:
            if (parts_.Lan.CloseForExit) parts_.Lan.CloseForExit();
            break;
        case TCloseStep::StorePlacement:
            CloseStepPlacement();
            break;
        case TCloseStep::Clock:
            CloseStepClock();
            break;
        case TCloseStep::CloseToolWindows:
            for (const auto& close : CloseToolWindows) close();
            break;
        case TCloseStep::OpenAtExitFlags:
            // The flags are read from the windows that exist now, so this has to happen before the
            // child windows are closed. All are cleared first, or a module open at an earlier exit
            // would stay marked. Module numbers start at one and the array at zero: module 5 sets
            // entry 4.
            if (options.chbVentanasIniCerrar) {
                for (packed::Bool& flag : options.ModulesOpenAtExit) flag = false;
                for (int module = kFirstModule; module <= kLastModule; ++module)
                    if (ModuleWindowExists(module)) options.ModulesOpenAtExit[module - 1] = true;
            }
            break;
        case TCloseStep::CloseChildWindows:
            CloseAllChildWindows();
            break;
        case TCloseStep::CloseDatasets:
            FreeAlarmClock();
            if (dataModule_ != nullptr) dataModule_->Cerrar_Bases_Datos_Permanentes();
            break;
        case TCloseStep::DeleteEngineCopies:
            UtilVdb::DeleteObsoleteBackupCopies(Avisos::CurrentBoxes(), Comun::GetDataDirectory(), "Bd*", false);
            break;
        case TCloseStep::PackData:
            // When packing was asked for but the part is absent, the step fails with a message
            // instead of leaving the data unpacked in silence.
            if (options.chbEmpaquetarDatos) {
                if (parts_.DataProtection == nullptr)
                    throw Exception("Les données ne peuvent pas être protégées : cette version du programme ne "
                                    "sait pas encore les empaqueter.");
                parts_.DataProtection->PackOnExit();
            }
            break;
        case TCloseStep::HideTray:
            NotifyIcon->SetVisible(false);
            break;
        case TCloseStep::QuitStartedPrograms:
            if (Shell != nullptr) {
                // The calculator and editor commands set these flags when RunOrActivateProgram
                // returns true, and the class names must stay the same as the ones they pass to
                // it.
                if (StartedCalculator) UtilSistema::CloseWindowByClass(*Shell, "SciCalc");
                if (StartedNotepad) UtilSistema::CloseWindowByClass(*Shell, "Notepad");
            }
            break;
        case TCloseStep::CloseHelp:
            Help.Close();
            ProcessMessages();
            break;
        case TCloseStep::RunOnceEntry:
            if (SessionEnding && options.rgInicioProg == 2) TAutostart::WriteRunOnce();
            break;
        case TCloseStep::RemoveTempFolder:
            Constantes::RemoveTempFolder();
            break;
    }
}

void TFormPrincipal::CloseStepPlacement() {
    TOptionRecord& options = Comun::Options();
    if (!options.chbPosicionVentanas) return;
    TFormPlacement& placement = options.WindowPlacements[0];
    // Bounds are stored only from a normal, visible window. For a maximized, minimized or hidden
    // one the bounds stored earlier stay as they are, and only State and Valid change below.
    if (windowState() == Qt::WindowNoState && isVisible()) {
        placementTracking_ = true;
        StorePlacement();
    }
    placement.State = isMaximized() ? 2 : 0;
    placement.Valid = true;
}

void TFormPrincipal::CloseStepClock() {
    TOptionRecord& options = Comun::Options();
    const bool visible = clockShown_ || (clockWindow_ != nullptr && clockWindow_->isVisible());
    if (visible) {
        // A visible clock is recorded only when rgInicioReloj is 2; with another value the field
        // keeps what it had. A clock that is not visible sets it to 0 in every case.
        if (options.rgInicioReloj == 2) options.ClockVisibleAtExit = 255;
        HideClock();
    } else {
        options.ClockVisibleAtExit = 0;
    }
}

bool TFormPrincipal::CloseAllChildWindows() {
    // Before the startup has finished nothing is closed; the result only tells whether there is no
    // module window.
    if (!startupFinished_) return !AnyModuleWindow();
    update();
    TOptionRecord& options = Comun::Options();
    const bool warn = options.chbAvisarReordenar;
    // The re-sort warning is off while the windows close. TRestore puts the user's value back even
    // after an exception; otherwise the temporary false could be saved with the options.
    options.chbAvisarReordenar = false;
    struct TRestore {
        TOptionRecord& options;
        bool warn;
        ~TRestore() { options.chbAvisarReordenar = warn; }
    } restore{options, warn};
    std::vector<QMdiSubWindow*> windows = ModuleSubWindows();
    // The loop runs over its own list, from the last window to the first, so windows that vanish
    // on closing do not disturb it. One that refuses to close makes the final result false.
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) (*window)->close();
    if (parts_.Lan.CloseMessagesWindow) parts_.Lan.CloseMessagesWindow();
    if (parts_.Common.CloseNewsWindow) parts_.Common.CloseNewsWindow();
    ProcessMessages();
    UpdateModuleTabs();
    UpdateWindowActions();
    return !AnyModuleWindow();
}

void TFormPrincipal::DestroyModuleWindows() {
    // subWindowList() returns a copy, so deleting inside the loop is sound. Deleting sends no
    // close event, so a window has no chance to refuse as it has in CloseAllChildWindows.
    for (QMdiSubWindow* window : MdiArea->subWindowList()) delete window;
}

}  // namespace vesora
