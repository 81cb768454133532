// The backup and the restore of the data directory as the two dialogs run
// them: the questions before the copy, the data module's datasets and the
// module windows closed around it, the archive written or restored, and
// what is recorded afterwards. The dialogs hand over a host with what lies
// outside the data layer.
#pragma once

#include <functional>
#include <string>

#include "data/backup_rules.h"
#include "foundation/message_boxes.h"
#include "platform/os/date_time.h"

namespace vesora::HacerBackup {

// What a run reaches outside the data layer. Every slot may be empty.
struct TBackupHost {
    Avisos::TMessageBoxes* Boxes = nullptr;
    // Closes the data module's permanent datasets; true when they were open.
    std::function<bool()> ClosePermanentDatasets;
    std::function<void()> OpenPermanentDatasets;
    // Asks the main window to close its module windows, then processes the
    // pending messages.
    std::function<void()> CloseModules;
    // The copy begins: the dialog closes with OK afterwards, its buttons are
    // disabled and it refuses to close until the run returns.
    std::function<void()> Started;
    // The archive component's progress, 0 to 100.
    std::function<void(int percent)> Progress;
    // The access-password question of an archive made under another password.
    Comun::TPasswordPrompt Prompt;
    // Upgrades the restored tables; true when every table is at its version.
    std::function<bool(const std::string& folder)> UpgradeTables;
    // Today, for the archive's name and the last backup's date.
    std::function<TDateTime()> Now;
};

// The archive's path in folder: "Sauvegarde <title>.bck", with " yyyy-mm-dd"
// before the extension when dated.
std::string ArchivePath(const std::string& folder, bool dated, TDateTime date);

// How a run ended: stopped before the copy (the dialog stays open), or the
// copy ran (the dialog closes with OK, whatever its outcome).
enum TRunEnd { reStopped, reSucceeded, reFailed };

// Backs the data directory up into folder with the name choice of
// rgNombreFich (0 dated, 1 fixed); a failed backup may be retried at once.
// On success the last backup's date is recorded and the options saved.
TRunEnd BackupDataDirectory(const std::string& folder, int nameChoice, TBackupHost& host);

// Restores archive into the data directory after the recognition, access
// and date questions, then upgrades the restored tables.
TRunEnd RestoreDataArchive(const std::string& archive, TBackupHost& host);

// The archive the restore dialog proposes: the one the last backup's date,
// the backup folder and the name choice give, when it exists; else "".
std::string LastArchivePath();

}  // namespace vesora::HacerBackup
