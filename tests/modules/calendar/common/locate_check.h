// Locating in a module window before the program has loaded its value
// lists: the module's name is missing from them, and the command must still
// open its dialog.
#pragma once

#include <QAction>
#include <QDialog>

#include <string>

#include "foundation/options/comun.h"
#include "platform/ui/testing/ui_test.h"
#include "tests/data/calendar_fixture.h"

namespace vesora::testing {

// Runs the locate command with the value lists emptied and returns the
// title of the dialog it opened ("none" when it opened none); the lists are
// loaded again before returning.
inline std::string LocateTitleWithoutValueLists(TDefaultOptions& defaults, QAction& locate) {
    defaults.Unload();
    std::string title = "none";
    if (Comun::ModuleNames().empty()) {
        ui::testing::Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [&title](QDialog& shown) {
            title = shown.windowTitle().toStdString();
            shown.reject();
        });
        locate.trigger();
    }
    defaults.Reload();
    return title;
}

}  // namespace vesora::testing
