// Windows of the shell over a fresh option record: the common unit set up in
// a temporary data root, its record loaded (so saves write the file), one
// 1920 x 1080 monitor and a second one to its right.
#pragma once

#include <filesystem>

#include "option_fixture.h"
#include "platform/ui/testing/ui_test.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"

namespace vesora::testing {

class ShellFormTest : public ui::testing::UiTest {
protected:
    ShellFormTest() : dataHome_("XDG_DATA_HOME", folder_.Path()) {
        Comun::Initialize(environment_, boxes_);
        std::filesystem::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
        ui::testing::Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    }
    ~ShellFormTest() override { Comun::Finalize(); }

    // The option file as the next start reads it.
    std::unique_ptr<TOptionRecord> ReadBack() {
        auto record = std::make_unique<TOptionRecord>();
        TOptionStore store(*record, Comun::OptionFilePath(), environment_, boxes_);
        store.SetOptionDefaults();
        store.LoadOptions();
        return record;
    }

private:
    TTempFolder folder_;
    TScopedEnv dataHome_;

protected:
    TFakeEnvironment environment_;
    TScriptedBoxes boxes_;
};

}  // namespace vesora::testing
