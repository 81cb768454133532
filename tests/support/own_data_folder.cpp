// Forms keep their places, and the spelling lists and error logs their
// files, in the data folder, which is the program's own folder when it may
// write there. The suites of one test binary run side by side as processes
// of one program, so each process keeps those files in a folder of its own;
// a test that sets the folder itself still does so after this.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "foundation/appearance.h"

namespace vesora::testing {
namespace {

class TOwnDataFolder final : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        char name[] = "/tmp/vesora_data_folder_XXXXXX";
        if (mkdtemp(name) != nullptr) folder_ = name;
    }
    void OnTestStart(const ::testing::TestInfo&) override {
        if (!folder_.empty()) UtilSistema::AppearanceSettings().DataFolderOverride = folder_;
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        if (folder_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    std::string folder_;
};

[[maybe_unused]] const bool kOwnDataFolder = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TOwnDataFolder);
    return true;
}();

}  // namespace
}  // namespace vesora::testing
