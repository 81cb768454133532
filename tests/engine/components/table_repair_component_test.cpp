// The table component's repair: the engine's answer, its steps and log lines
// relayed to the dataset's events, and an open table refused.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Every test gets nine records in a closed table, may damage the stored record count through
// SetStoredRecordCount, and then runs the repair on a component. The answer is true for a table
// found sound and false for one that had to be fixed, even though the fix succeeded. Events are
// assigned before the call and collect what the engine reports while it runs.
class TableRepairComponent : public DataSetTest {
protected:
    void SetUp() override {
        Create("Cartes", {{"Nom", ftString, 20}, {"Age", ftInteger}}, {{"ParNom", "Nom", {}, {}}});
        auto table = Open("Cartes");
        for (int i = 0; i < 9; ++i) AppendValues(*table, {"Nom", "Age"}, {Variant("carte" + std::to_string(i)), Variant(i)});
        table->Close();
    }
    // The data header's record count, written outside the engine.
    void SetStoredRecordCount(int32_t count) {
        // Opening for both reading and writing keeps the existing contents; with out alone the
        // file would be truncated and the table lost.
        std::fstream file(Dir.File("Cartes.dat"), std::ios::binary | std::ios::in | std::ios::out);
        // The count is written as four bytes at offset 41, in the machine's own byte order. A
        // change in the header's layout has to be followed here.
        file.seekp(41);
        file.write(reinterpret_cast<const char*>(&count), 4);
    }
};

TEST_F(TableRepairComponent, RelaysStepsAndLogAndGivesTheEnginesAnswer) {
    const struct {
        const char* Name;
        int32_t StoredCount;  // -1: left as it is
        bool Force;
        bool Sound;
        std::string LogLine;  // a line the log must hold
        std::string Step;     // a step that must be reported at 100
    } cases[] = {
        {"sound table", -1, false, true, {}, "Repairing record, index, and BLOB data"},
        {"sound table, indexes rebuilt", -1, true, true, {}, "Rebuilding indexes"},
        {"record count off by one", 10, false, false, "Invalid total record count of 10, error fixed",
         "Repairing record, index, and BLOB data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one table, so the damaged count comes last: 10 is written over the true
        // 9, after two runs that must find nothing wrong.
        if (c.StoredCount >= 0) SetStoredRecordCount(c.StoredCount);
        auto table = Table("Cartes");
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, int>> steps;
        table->OnRepairLog = [&](TObject* sender, const std::string& line) {
            EXPECT_EQ(sender, table.get());
            lines.push_back(line);
        };
        table->OnRepairProgress = [&](TObject*, const std::string& step, uint16_t percent) {
            steps.emplace_back(step, percent);
        };
        EXPECT_EQ(table->RepairTable(c.Force), c.Sound);
        ASSERT_GE(lines.size(), 2u);
        // The lines end in a time, so only their beginning is compared: rfind with position 0
        // gives 0 exactly when the line starts with the text.
        EXPECT_EQ(lines.front().rfind("Repair of table Cartes started at ", 0), 0u) << lines.front();
        EXPECT_EQ(lines.back().rfind("Repair of table Cartes completed at ", 0), 0u) << lines.back();
        if (!c.LogLine.empty()) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.LogLine), lines.end());
        }
        EXPECT_NE(std::find(steps.begin(), steps.end(), std::pair<std::string, int>{c.Step, 100}), steps.end());
        EXPECT_FALSE(table->Active());
        EXPECT_EQ(table->DBFlags(), 0) << "the table's use flag goes with the operation";
        // A fresh component reads the count again; after the damaged case, 9 in place of 10 shows
        // that the correction reached the file.
        EXPECT_EQ(Open("Cartes")->RecordCount(), 9);
    }
}

TEST_F(TableRepairComponent, WithoutEventsTheRepairRunsAndAnOpenTableIsRefused) {
    auto table = Table("Cartes");
    // Three is stored for nine records and no handler is assigned. The first run answers false
    // because it had to fix the count, the second true because the fix was kept.
    SetStoredRecordCount(3);
    EXPECT_FALSE(table->RepairTable());
    EXPECT_TRUE(table->RepairTable()) << "fixed by the first run";
    table->Open();
    EXPECT_EQ(ErrorOf([&] { table->RepairTable(); }), "Opération impossible sur un ensemble de données ouvert");
}

}  // namespace
}  // namespace vesora::testing
