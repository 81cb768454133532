// A launch keeps the table's visual updates off while it moves the cursor,
// and gives the tray menu back on every path, also when an opener throws.
#include "modules/notes/favourite_launch.h"

#include "foundation/options/common_routines.h"
#include "foundation/shell_utils.h"
#include "modules/notes/favourite_menu.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::Favoritos {

// Opens what one favourite points to and then counts the access. The row is found by its id and
// copied, PlanLaunch turns the copy into an action, and records and groups go to the main window
// while the other kinds go to the shell or the dialler. The access has to be written before the
// kind's sub-menu is rebuilt, or the rebuilt menu would still show the old order.
bool LaunchFavourite(TDataSet& favourites, std::int32_t id, const std::string& orderIndex,
                     const TLaunchServices& services) {
    if (id < 0) return false;
    if (services.SuspendTrayMenu) services.SuspendTrayMenu();
    favourites.DisableControls();
    struct TAfter {
        TDataSet& Set;
        const TLaunchServices& Services;
        ~TAfter() {
            Set.EnableControls();
            if (Services.ResumeTrayMenu) Services.ResumeTrayMenu();
        }
    } after{favourites, services};
    if (!favourites.Active()) favourites.Open();
    if (!favourites.Locate("IdRegistro", Variant(id), {})) return false;
    const TField* network = favourites.FindField("fRed");
    if (network != nullptr && !network->IsNull() && network->AsBoolean()) return false;
    // A copy, because the cursor may move during the launch and the kind is needed again at the
    // end.
    const TLaunchRow row = LaunchRowOf(favourites);
    using TAction = TFavouriteLaunch::TAction;
    TFavouriteLaunch launch;
    if (row.Kind == kKindRecords || row.Kind == kKindGroups) {
        // The menu is given back while the main window works and suspended again afterwards, so
        // the resume in TAfter still has a suspend to match.
        if (services.ResumeTrayMenu) services.ResumeTrayMenu();
        // Asked before RestoreFromTray, since the question is about a window that is still in the
        // tray.
        const bool askPassword = services.InTrayWithPassword && services.InTrayWithPassword();
        launch = PlanLaunch(row, askPassword);
        if (services.RestoreFromTray) services.RestoreFromTray();
        if (services.GoToRecord) services.GoToRecord(launch.Module, launch.RecordId, launch.Mode);
        if (services.SuspendTrayMenu) services.SuspendTrayMenu();
    } else {
        launch = PlanLaunch(row, false);
        if (launch.Action == TAction::ShellOpen && services.Shell != nullptr)
            UtilSistema::ShellOpen(*services.Shell, launch.Target, launch.Parameters, launch.Folder);
        else if (launch.Action == TAction::Dial && services.Dialler != nullptr)
            Comun::DialPhone(*services.Dialler, launch.Party, launch.Phone);
    }
    // The go-to request runs the module window, which may move this table.
    if (favourites.Locate("IdRegistro", Variant(id), {}))
        CountAccess(favourites, services.Now ? services.Now() : Now());
    if (orderIndex != "IndTipo" && services.RebuildKind) services.RebuildKind(row.Kind);
    return true;
}

}  // namespace vesora::Favoritos
