// Launching a favourite from its menu item: the row is found by its id, what
// it points to is opened (a record or group through the main window's go-to
// request, files and addresses through the shell, numbers through the
// dialler) and the access is counted. Network favourites of the server
// edition are never launched here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora {
class TDataSet;
namespace os {
class TShell;
}
namespace Comun {
class TPhoneDialler;
}
}  // namespace vesora

namespace vesora::Favoritos {

// What a launch reaches; every member may be left empty.
struct TLaunchServices {
    os::TShell* Shell = nullptr;
    Comun::TPhoneDialler* Dialler = nullptr;
    // The tray menu is detached while a launch runs.
    std::function<void()> SuspendTrayMenu, ResumeTrayMenu;
    // Whether the main window sits in the tray (then restoring asks the
    // access password when the option says so), and its restore.
    std::function<bool()> InTrayWithPassword;
    std::function<void()> RestoreFromTray;
    // The go-to-record request: module, record id, second parameter.
    std::function<void(int module, std::int32_t recordId, int mode)> GoToRecord;
    // Rebuilds one kind's sub-menu of the host menu after an access.
    std::function<void(int kind)> RebuildKind;
    std::function<TDateTime()> Now;
};

// Launches the favourite whose IdRegistro is id (a negative id does nothing)
// and counts the access. The kind's sub-menu is rebuilt after the access
// unless the table is ordered by name (orderIndex "IndTipo"). false when no
// launchable favourite has that id.
bool LaunchFavourite(TDataSet& favourites, std::int32_t id, const std::string& orderIndex,
                     const TLaunchServices& services);

}  // namespace vesora::Favoritos
