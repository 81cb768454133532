// What the program hands its start-up and main window from other parts of
// the system (shell_parts.h): the data layer's structure check, what the
// due alarms' actions reach, and the start-up review dialogs of alarms and
// tasks, shown over the main window.
#pragma once

#include <memory>

#include "foundation/mail.h"
#include "foundation/options/common_routines.h"
#include "modules/calendar/reminders/reminder_pictures.h"
#include "platform/os/posix_shell.h"
#include "app/shell_parts.h"

namespace vesora {

class TProgram;
class TFormProgresoPackDatos;
struct TBackupWindowHooks;
struct TMaintenanceWindowHooks;

// What the backup, restore and maintenance dialogs take from the program's
// main window and data module.
TBackupWindowHooks BackupWindowHooks(TProgram& program);
TMaintenanceWindowHooks MaintenanceWindowHooks(TProgram& program);

// The data layer's structure check and upgrade of the data directory.
class TDataStructureCheck final : public TStructureCheck {
public:
    bool CheckFormatAndLocale(const std::string& folder, bool askBackup,
                              const std::function<void()>& backup) override;
    void UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                              const std::function<void()>& backup) override;
};

// The data pack of the data directory, with its progress window and the
// unprotected-data warning.
class TDataPackProtection final : public TDataProtection {
public:
    explicit TDataPackProtection(TProgram& program) : program_(program) {}
    bool UnpackAtStart(bool olderOptionFile) override;
    void PackOnExit() override;
    bool ShowUnsafeDataWindow() override;

private:
    TProgram& program_;
};

// The telephone of a computer without a telephony program: a call is
// refused with the dialler's own message, and the caller carries on.
class TNoTelephony final : public Comun::TPhoneDialler {
public:
    void DialTelefono(const std::string& party, const std::string& number) override;
};

class TProgramParts {
public:
    TProgramParts();
    // Fills parts with these pieces; the review dialogs open over the main
    // window and the data module of program, which must outlive parts.
    void Wire(TShellParts& parts, TProgram& program);

private:
    TDataStructureCheck structureCheck_;
    std::unique_ptr<TDataPackProtection> dataPack_;
    os::TPosixSoundPlayer sound_;
    TXdgEmail mail_;
    TNoTelephony dialler_;
    TReminderPictures pictures_;
};

}  // namespace vesora
