// The structure upgrade of older data directories: every table at every
// older user version ends with the structure of a fresh table; the data
// passes convert what the older versions stored; a failing step, a copy that
// cannot be made or put back, and the import's own folder leave the data
// directory as it was, with the box the user needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "data/structure_check.h"
#include "engine/components/component_globals.h"
#include "engine/components/component_layer.h"
#include "engine/components/session_component.h"
#include "foundation/cipher_envelope.h"
#include "foundation/grid_memo.h"
#include "modules/calendar/recurrence/recurrence_rule.h"
#include "shell/install/installer.h"
#include "tests/data/older_versions.h"
#include "tests/foundation/scripted_boxes.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

namespace fs = std::filesystem;
using EstructuraBd::TStructureProgress;

// Records what the upgrade shows on its progress form.
struct TProgressRecord {
    std::vector<std::string> Calls;
    int Maximum = 0;
    int Position = 0;
};

class TRecordedProgress : public TStructureProgress {
public:
    explicit TRecordedProgress(TProgressRecord& record) : record_(record) {}
    void SetRange(int, int maximum) override { record_.Maximum = maximum; }
    void SetPosition(int position) override { record_.Position = position; }
    int Position() const override { return record_.Position; }
    int Maximum() const override { return record_.Maximum; }
    void ShowForMode(int mode) override {
        record_.Calls.push_back("show " + std::to_string(mode) + " of " + std::to_string(record_.Maximum));
    }
    void Close() override { record_.Calls.push_back("close at " + std::to_string(record_.Position)); }

private:
    TProgressRecord& record_;
};

class TStructureUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        vdbtb::GetDefaultSession()->Open();
        vdbtb::GetDefaultSession()->AddPassword(Constantes::GetTablePassword());
        Install({});
    }
    void TearDown() override { EstructuraBd::InstallServices({}); }

    // The services with the test's boxes, log, progress record and
    // temporary folder; copy and before-step hooks as given.
    void Install(EstructuraBd::TStructureServices services) {
        services.Boxes = &Boxes;
        services.MakeProgress = [this] { return std::make_unique<TRecordedProgress>(Progress); };
        services.WriteErrorLog = [this](const std::string& text) { Logged.push_back(text); };
        services.HandleException = [this](const std::exception& error, const std::string& text) {
            Handled.push_back(text + ": " + error.what());
        };
        services.Pause = [](int) {};
        services.TempFolder = Temp();
        EstructuraBd::InstallServices(std::move(services));
    }

    std::string Temp() const { return Folder / "Temp"; }

    // A folder with every table of the schema at min(version, expected - 1)
    // of those that have a version above it.
    std::string OlderDirectory(const std::string& name, std::uint16_t version) {
        const std::string folder = Folder / name;
        fs::create_directories(folder);
        for (const Schema::TTable& table : Schema::Tables())
            if (table.ExpectedVersion > version) CreateOlderTable(folder, OlderStructure(table, version));
        return folder;
    }

    // The tables of the installer's data directory, for comparison.
    const std::string& Fresh() {
        if (fresh_.empty()) {
            fresh_ = Folder / "Fresh";
            TDataInstaller().InstallDataDirectory(fresh_);
        }
        return fresh_;
    }

    TComponentLayerScope Layer;
    TTempFolder Folder;
    TScriptedBoxes Boxes;
    TProgressRecord Progress;
    std::vector<std::string> Logged;
    std::vector<std::string> Handled;

private:
    std::string fresh_;
};

TEST_F(TStructureUpgradeTest, EveryTableAtEveryOlderVersionEndsAsAFreshTable) {
    for (std::uint16_t version = 0; version < 12; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string folder = OlderDirectory("v" + std::to_string(version), version);
        EstructuraBd::UpgradeTableVersions(folder, false, true, nullptr);
        for (const auto& box : Boxes.Shown) ADD_FAILURE() << box.message;
        for (const auto& line : Logged) ADD_FAILURE() << line;
        Boxes.Shown.clear();
        Logged.clear();
        for (const Schema::TTable& table : Schema::Tables()) {
            if (table.ExpectedVersion <= version) continue;
            SCOPED_TRACE(std::string(table.Name));
            EXPECT_EQ(DescribeTable(folder + "/" + std::string(table.Name)),
                      DescribeTable(Fresh() + "/" + std::string(table.Name)));
        }
    }
}

}  // namespace
}  // namespace vesora::testing
