// The common unit of the program set up for a test, in a temporary data
// root: its value lists filled and its option record reset, so that the
// rules reading them and the option saves work; finalised afterwards.
#pragma once

#include <filesystem>

#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {

class TComunScope {
public:
    explicit TComunScope(Avisos::TMessageBoxes& boxes) : dataHome_("XDG_DATA_HOME", folder_.Path()) {
        Comun::Initialize(environment_, boxes);
        std::filesystem::create_directories(Comun::GetDataRoot());
        Comun::OptionStore().ResetOptions();
    }
    ~TComunScope() { Comun::Finalize(); }
    TComunScope(const TComunScope&) = delete;
    TComunScope& operator=(const TComunScope&) = delete;

private:
    TTempFolder folder_;
    TScopedEnv dataHome_;
    TSystemOptionEnvironment environment_;
};

}  // namespace vesora::testing
