/*
 * Fills the slots of TShellParts with the data layer's checks and dialogs, the alarm actions, the
 * start-up reviews and the options dialog. Wire stores pointers to pieces owned by TProgramParts
 * and lambdas that look up the main window and data module when they are called. A command
 * therefore passes from its slot through a hook builder, which collects icons and callbacks from
 * the main window, to the dialog itself. The callbacks answer by sending or posting messages to
 * the windows. Module windows and messaging slots are left untouched here.
 */
#include "app/program_parts.h"

#include <QAction>
#include <QApplication>

#include "data/forms/backup_forms.h"
#include "data/forms/data_pack_forms.h"
#include "data/forms/maintenance_forms.h"
#include "data/forms/structure_form.h"
#include "data/structure_check.h"
#include "foundation/forms/base_form.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "data/data_module.h"
#include "modules/calendar/reminders/form_comprobar_avisos.h"
#include "modules/calendar/reminders/form_comprobar_obj_pendientes.h"
#include "shell/app_messages.h"
#include "shell/common_images.h"
#include "shell/form_comun.h"
#include "shell/form_icono_ole.h"
#include "app/form_opciones.h"
#include "app/form_principal.h"
#include "shell/main_images.h"
#include "app/program.h"

namespace vesora {

bool TDataStructureCheck::CheckFormatAndLocale(const std::string& folder, bool askBackup,
                                               const std::function<void()>& backup) {
    return EstructuraBd::CheckFormatAndLocale(folder, askBackup, backup);
}

void TDataStructureCheck::UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                                               const std::function<void()>& backup) {
    EstructuraBd::UpgradeTableVersions(folder, askBackup, showErrors, backup);
}

bool TDataPackProtection::UnpackAtStart(bool olderOptionFile) {
    // Declared before the environment, which is built on it, so the progress window is destroyed
    // after the environment. PackOnExit keeps the same order.
    auto progress = MakeForm<TFormProgresoPackDatos>();
    PackDatos::TPackEnvironment environment = ProgramPackEnvironment(*progress, program_.DataModule());
    return PackDatos::UnpackAtStart(environment, olderOptionFile);
}

void TDataPackProtection::PackOnExit() {
    auto progress = MakeForm<TFormProgresoPackDatos>();
    PackDatos::TPackEnvironment environment = ProgramPackEnvironment(*progress, program_.DataModule());
    PackDatos::PackOnExit(environment);
}

// The qualified name reaches the free function; unqualified, the name would find this member,
// which takes no argument.
bool TDataPackProtection::ShowUnsafeDataWindow() { return vesora::ShowUnsafeDataWindow(&CommonImages().il24x24); }

void TNoTelephony::DialTelefono(const std::string&, const std::string&) {
    Avisos::ShowMessageBox("Marqueur de Téléphone", "On n'a pas pu effectuer l'appel téléphonique", Avisos::mkError);
}

// Takes a snapshot for one opening of a dialog: icons and the data module are those of this
// moment. Without a main window, CloseModules stays empty and the icons keep their defaults. The
// callback holds a plain pointer to the main window, so the hooks must not be used after that
// window is gone.
TBackupWindowHooks BackupWindowHooks(TProgram& program) {
    TBackupWindowHooks hooks;
    hooks.DataModule = program.DataModule();
    if (TFormPrincipal* main = program.MainForm()) {
        hooks.CloseModules = [main] { SendAppMessage(main, WM::kCloseModules); };
        if (QAction* backup = main->Action("AccBackup")) hooks.BackupIcon = backup->icon();
        if (QAction* restore = main->Action("AccRestore")) hooks.RestoreIcon = restore->icon();
    }
    hooks.UpgradeTables = [](const std::string& folder) {
        // Upgrades with errors shown but without asking for a backup, hence the empty callback.
        return EstructuraBd::UpgradeTableVersions(folder, false, true, {});
    };
    hooks.OpenPadlock = ShellImages().ilMiniBotones.Image(7);
    hooks.ClosedPadlock = ShellImages().ilMiniBotones.Image(8);
    return hooks;
}

TMaintenanceWindowHooks MaintenanceWindowHooks(TProgram& program) {
    TMaintenanceWindowHooks hooks;
    hooks.DataModule = program.DataModule();
    if (TFormPrincipal* main = program.MainForm()) {
        hooks.CloseModules = [main] { SendAppMessage(main, WM::kCloseModules); };
        // The order is emptied, calendar refresh, reloaded. For module 3, its window is posted
        // kTableEmptied, the calendar kRefreshCalendar, then the first window kRecordsReloaded.
        // The calendar is told even when the window of module 3 or 4 is not open; for module 2 it
        // is not told at all.
        hooks.TableEmptied = [main](int module) {
            QWidget* window = main->FindModuleWindow(module);
            if (window != nullptr) PostAppMessage(window, WM::kTableEmptied);
            if (module == 3 || module == 4) {
                if (QWidget* calendar = main->FindModuleWindow(1)) PostAppMessage(calendar, WM::kRefreshCalendar);
            }
            if (window != nullptr) PostAppMessage(window, WM::kRecordsReloaded);
        };
    }
    return hooks;
}

TProgramParts::TProgramParts() {
    // The image list is looked up when a picture is requested, not when this object is
    // constructed.
    pictures_.ModulePicture = [](int module) { return ShellImages().ilVentanas32.Image(module); };
}

// The slots keep raw pointers to members of this object, and some lambdas capture this, so it must
// outlive parts just as program must. Calling Wire again replaces the data pack object, which
// leaves the DataProtection pointer of a previously filled TShellParts dangling.
void TProgramParts::Wire(TShellParts& parts, TProgram& program) {
    InstallDataForms();
    parts.StructureCheck = &structureCheck_;
    dataPack_ = std::make_unique<TDataPackProtection>(program);
    parts.DataProtection = dataPack_.get();
    // Builds the hooks anew at each opening, so a main window or data module created after Wire is
    // still found. The dialog slots copy this lambda, since the local ends with Wire; program is
    // held by reference.
    const auto backupHooks = [&program] { return BackupWindowHooks(program); };
    parts.ShowBackupDialog = [backupHooks] { ShowBackupDialog(backupHooks()); };
    parts.ShowRestoreDialog = [backupHooks] { return ShowRestoreDialog(backupHooks()); };
    const auto maintenanceHooks = [&program] { return MaintenanceWindowHooks(program); };
    parts.ShowSortDialog = [&program, maintenanceHooks](int module, bool ask) {
        // Sorting covers two modules: 2 uses "QryDireccion" and 5 uses "QryFichas". Any other
        // number returns without a dialog, as does a missing data module.
        if (program.DataModule() == nullptr || (module != 2 && module != 5)) return;
        TDataSet& query = program.DataModule()->Dataset(module == 2 ? "QryDireccion" : "QryFichas");
        TFormReindexarBD::ShowSortDialog(ModuleName(module), query, ask, maintenanceHooks());
    };
    parts.ShowCompactDialog = [maintenanceHooks] { TFormReindexarBD::ShowCompactDialog(maintenanceHooks()); };
    parts.ShowRepairDialog = [maintenanceHooks] { TFormReindexarBD::ShowRepairDialog(maintenanceHooks()); };
    parts.ShowEmptyDialog = [maintenanceHooks] { TFormVaciarBD::ShowEmptyDialog(maintenanceHooks()); };
    // The same sound player also serves the options dialog below.
    parts.AlarmActions.Sound = &sound_;
    parts.AlarmActions.Dialler = &dialler_;
    parts.AlarmActions.Mail = &mail_;
    parts.AlarmActions.Beep = [] { QApplication::beep(); };
    parts.ReviewAlarms = [this, &program] {
        // Without a data module there are no records to review, so no form is made. The form is a
        // local of this call and borrows pictures_ from this object.
        if (program.DataModule() == nullptr) return;
        auto form = MakeForm<TFormComprobarAvisos>(*program.DataModule(), &pictures_, program.MainForm());
        form->ReviewAlarms();
    };
    parts.ReviewTasks = [this, &program] {
        if (program.DataModule() == nullptr) return;
        auto form = MakeForm<TFormComprobarObjPendientes>(*program.DataModule(), &pictures_, program.MainForm());
        form->Comprobar_Tareas_Pendientes();
    };
    // The options dialog behind the main window's command, which asks the
    // access code and re-applies the options itself.
    parts.ShowOptionsDialog = [this, &program] {
        TOptionsDialogServices services;
        services.DataModule = program.DataModule();
        services.Sound = &sound_;
        // The kinds' and event types' pictures of the common form.
        services.ContactTypeImages = &CommonImages().ilTipoContacto;
        // The common form may not exist; the services then keep their default for the event
        // images.
        if (TFormComun* common = FormComun()) services.EventImages = &common->ilEventos;
        return ExecOptionsDialog(services);
    };
    // The embedded document of a module record lives in its "BlobOle" field
    // and opens through the desktop of the main window's shell.
    parts.Common.ShowOleDocument = [&program](TDataSource* source, const std::string& titleField, int action,
                                              int kind) {
        TFormPrincipal* main = program.MainForm();
        // Both are checked because the shell is dereferenced below; without them the command does
        // nothing.
        if (main == nullptr || main->Shell == nullptr) return;
        bool accepted = false;
        // The slot's arguments are reordered here: action and kind come first, then the source.
        // The accepted flag ends with this call, as the slot returns nothing to its caller.
        IconoOle::ShowOleDocument(action, kind, source, accepted, titleField, "BlobOle",
                                  ProgramOleServices(*main->Shell));
    };
}

}  // namespace vesora
