// The structure check of a data directory and its upgrade, in two stages:
//
// - CheckFormatAndLocale, at start-up before any dataset opens, converts
//   every table file of an older engine format ("BD*.DAT" below "4.00") and
//   rewrites with the system's locale every table whose locale differs.
// - UpgradeTableVersions, when the main window is first shown, after a
//   restore and before an import, brings each table whose user major version
//   is behind the schema's forward, version by version (version_steps.h),
//   under a safety copy of the table files: when any table fails, every table
//   file goes back to what it was before the first alter, and the failed
//   tables are listed.
//
// Both run on the main thread with the progress form, over one table
// component opened exclusively on the engine's default session (which they
// give the table password); nothing else may hold the tables meanwhile. The
// program installs the services (boxes, progress form, error log) once;
// without them the installed boxes and the program's error log serve and no
// form is shown.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/message_boxes.h"
#include "foundation/util_vdb.h"

namespace vesora {
class TVdbTable;
}

namespace vesora::EstructuraBd {

// Lets the user make a backup now; returns when done.
using TBackupCallback = std::function<void()>;

// --- Entry points -----------------------------------------------------------------------------------

// Converts the tables of folder whose engine format is older than "4.00" and
// rewrites each table whose locale differs from the system's with the
// system's locale, in the order of their names, under the progress form
// (mode 0) shown once the first table needs work; then deletes the engine's
// obsolete backup copies of "Bd*" in folder. Before the first conversion,
// when askBackup is set and a callback is given, the user is offered a
// backup (once). True when at least one table was converted. An error
// reaches the caller after the form is closed.
bool CheckFormatAndLocale(const std::string& folder, bool askBackup, const TBackupCallback& backupCallback);

// Runs CheckFormatAndLocale, then upgrades every table of the schema whose
// user major version differs from the expected one (a table above it
// changes nothing). Unless folder is the temporary folder (an import), the
// table files are first copied there and the copy checked; a table whose
// upgrade fails is logged and repaired, and when any failed, the copy goes
// back in place of every table file. With showErrors the failed tables are
// listed in an error box, as is an error outside the tables' steps;
// otherwise failures are only logged. Never raises. True when every table
// present is at its expected version afterwards.
bool UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                          const TBackupCallback& backupCallback);

// --- What every step uses -------------------------------------------------------------------------

// Restructures the closed table to its field and index definitions with
// user major version `version` (minor 0), keeping its locale, encryption,
// description, index page size, last auto-increment value and text-index
// fields; BLOB blocks of 256 bytes; the engine's backup copies suppressed.
// Values that cannot be carried over are logged (table, field, IdRegistro).
void AlterToVersion(TVdbTable& table, std::uint16_t version);
// Closes the table (ignoring an error) and repairs it without forcing an
// index rebuild; true when that returns. A failure goes to the program's
// handler with "Repair Table: " and the table name, and gives false.
bool TryRepairTable(TVdbTable& table);

// --- The progress form and the services ---------------------------------------------------------------

// The progress form of the two stages (a bar with its range and position).
class TStructureProgress : public UtilVdb::TProgress {
public:
    // Mode 0: engine format and locale; 1: structure. Shows the form without
    // waiting, with its texts, and lets pending window work run.
    virtual void ShowForMode(int mode) = 0;
    // Clears the busy flag and closes the form.
    virtual void Close() = 0;
};

struct TStructureServices {
    // nullptr: the installed boxes.
    Avisos::TMessageBoxes* Boxes = nullptr;
    // Makes the progress form; none: no form is shown.
    std::function<std::unique_ptr<TStructureProgress>()> MakeProgress;
    // One entry of the error log; none: the program's error log.
    std::function<void(const std::string& text)> WriteErrorLog;
    // Shows and logs an error with a caller's text; none: the program's handler.
    std::function<void(const std::exception& error, const std::string& text)> HandleException;
    // Lets pending window work run; the pause after a successful upgrade.
    std::function<void()> ProcessMessages;
    std::function<void(int milliseconds)> Pause;
    // The folder of the safety copy; empty: the program's temporary folder.
    std::string TempFolder;
    // Copies one file; none: a plain copy. A test makes it fail.
    std::function<void(const std::string& from, const std::string& to)> CopyFile;
    // Called before each alter and each data pass with the table and what
    // runs ("alter 7", "pass"); an exception thrown here fails that step.
    // For tests.
    std::function<void(std::string_view table, std::string_view step)> BeforeStep;
};

// Installs the services for every later call (the program at start, tests).
void InstallServices(TStructureServices services);

}  // namespace vesora::EstructuraBd
