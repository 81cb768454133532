// The program's pieces that the start-up, the main window and the close
// sequence call but that live in other parts of the system: the structure
// check of the data directory, the data pack, the backup dialog, the module
// windows and the start-up reviews. Each is reached through the narrow
// interface here and may be missing: a missing piece's step is skipped, its
// command stays disabled, and the data pack, which must never be skipped,
// stops the start-up instead (see TProgram). The due alarms' actions are
// the exception: the main window's alarm clock needs every one of them.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "modules/calendar/reminders/due_alarms.h"
#include "shell/common_hooks.h"

class QMenu;
class QWidget;

namespace vesora {

// The structure check of the data directory's tables.
class TStructureCheck {
public:
    virtual ~TStructureCheck() = default;
    // Converts table files of an older engine format and rewrites the tables
    // with the system locale when it differs; true when a file was converted.
    // backup (may be empty) offers a backup first when askBackup.
    virtual bool CheckFormatAndLocale(const std::string& folder, bool askBackup,
                                      const std::function<void()>& backup) = 0;
    // Brings each table to its expected structure version.
    virtual void UpgradeTableVersions(const std::string& folder, bool askBackup, bool showErrors,
                                      const std::function<void()>& backup) = 0;
};

// The data pack: the data directory enciphered into one file on exit.
class TDataProtection {
public:
    virtual ~TDataProtection() = default;
    // At start, after the access password: unpacks the pack when there is
    // one; false stops the start-up.
    virtual bool UnpackAtStart(bool olderOptionFile) = 0;
    // At the close, when the protection option is on.
    virtual void PackOnExit() = 0;
    // The unsafe-data window shown by the close when the data are not
    // protected; true when it closed with OK (the close is then refused).
    virtual bool ShowUnsafeDataWindow() = 0;
};

// Messages between users of the local network: the program's messaging
// piece, made once the data module's permanent datasets are open. Empty
// slots leave messaging out.
struct TLanMessagingSlots {
    // The data module's calls when its permanent datasets open and close.
    std::function<void()> SignOn;
    std::function<void()> SignOff;
    // The main window's switch: signs on when enabled and the options allow
    // and activate messages, else signs off.
    std::function<void(bool enable)> Switch;
    // After the options changed: a changed network name is announced.
    std::function<void()> ApplyOptions;
    std::function<bool()> UsersWindowVisible;
    // Puts the users window's menu items in a menu of the main window and
    // sets their enabled states.
    std::function<void(QMenu& menu)> FillMenu;
    // Frees the folders window (closing the child windows, or its own close).
    std::function<void()> CloseMessagesWindow;
    // The close of the program: signs off when messages are allowed and
    // hides the users window.
    std::function<void()> CloseForExit;
    // Frees the whole piece before the data module goes.
    std::function<void()> Release;
};

// Makes the module's window (a module window of the module-window base) as
// a child of the main window's client area; nullptr when it cannot.
using TModuleWindowFactory = std::function<QWidget*(int module, QWidget* client)>;

struct TShellParts {
    TStructureCheck* StructureCheck = nullptr;
    TDataProtection* DataProtection = nullptr;
    // The backup dialog; empty until it exists.
    std::function<void()> ShowBackupDialog;
    // The restore dialog; true when a restore was run. Empty until it exists.
    std::function<bool()> ShowRestoreDialog;
    // The table maintenance dialogs: the sort of a module's group tree
    // (module 2 or 5; ask: confirm before starting), compact, repair, empty.
    std::function<void(int module, bool ask)> ShowSortDialog;
    std::function<void()> ShowCompactDialog;
    std::function<void()> ShowRepairDialog;
    std::function<void()> ShowEmptyDialog;
    // The options dialog, modal; true when it closed with OK. Does nothing
    // (false) while it is open already.
    std::function<bool()> ShowOptionsDialog;
    // The module windows by module number 1..6.
    std::map<int, TModuleWindowFactory> ModuleWindows;
    // What the due alarms' actions reach (a missing shell: the main
    // window's), and the due-alarm dialog (none: the program's own).
    TAlarmActions AlarmActions;
    TDueAlarmPresenter* AlarmPresenter = nullptr;
    // At start-up, once this copy is the only one: removes what an earlier
    // run left behind for other programs (the mail program's attachments).
    std::function<void()> RemoveLeftovers;
    // The start-up reviews of alarms and of tasks.
    std::function<void()> ReviewAlarms;
    std::function<void()> ReviewTasks;
    // What the common commands reach above the shell (common_hooks.h).
    TCommonHooks Common;
    TLanMessagingSlots Lan;
};

}  // namespace vesora
