// The table component's upgrade: a closed table of an older format becomes
// one the component opens, its steps and log lines reach the events; an
// open table is refused, and the events are not called again afterwards.
#include <gtest/gtest.h>

#include "engine/core/engine_errors.h"
#include "tests/engine/components/dataset_fixture.h"
#include "tests/engine/tables/older_table_writer.h"

namespace vesora::testing {
namespace {

class TableUpgradeComponent : public DataSetTest {
protected:
    void WriteOlder(const std::string& name) {
        TOlderTable t;
        t.Version = Older200;
        t.Fields = {{.Name = "Nom", .DataType = TYPE_STRING, .Size = 20}, {.Name = "Age", .DataType = TYPE_INTEGER}};
        for (int32_t id = 1; id <= 3; ++id) {
            TOlderRecord r;
            r.RecordID = id;
            r.Values = {OlderText("Nom" + std::to_string(id)), OlderOf<int32_t>(20 + id)};
            t.Records.push_back(r);
        }
        t.Indexes = {{.Name = "", .Fields = {0xFFFF}, .KeySize = 5, .Unique = true}};
        WriteOlderTable(Dir.File(name), t);
    }
};

TEST_F(TableUpgradeComponent, ConvertsAClosedTableAndRelaysItsSteps) {
    WriteOlder("Ancien");
    auto table = Table("Ancien");
    EXPECT_EQ(ErrorCodeOf([&] { table->Open(); }), VDB_OLDVERSION);

    std::vector<std::string> log, steps;
    table->OnUpgradeLog = [&](TObject* sender, const std::string& text) {
        EXPECT_EQ(sender, table.get());
        log.push_back(text);
    };
    table->OnUpgradeProgress = [&](TObject*, const std::string& step, uint16_t percent) {
        steps.push_back(step + " " + std::to_string(percent));
    };
    table->UpgradeTable();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("completed at"), std::string::npos);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "Upgrading records for Ancien 100"), steps.end());
    EXPECT_EQ(table->DBFlags(), 0u);

    table->Open();
    std::vector<std::string> rows;
    for (table->First(); !table->Eof(); table->Next())
        rows.push_back(table->FieldByName("Nom")->AsString() + "|" + table->FieldByName("Age")->AsString());
    EXPECT_EQ(rows, (std::vector<std::string>{"Nom1|21", "Nom2|22", "Nom3|23"}));

    // Open: refused, and the table is left as it is; the current table's upgrade only logs.
    EXPECT_THROW(table->UpgradeTable(), Exception);
    table->Close();
    const std::size_t before = log.size();
    table->OnUpgradeLog = nullptr;
    table->UpgradeTable();
    EXPECT_EQ(log.size(), before);
}

}  // namespace
}  // namespace vesora::testing
