// The table component's emptying, copying and optimizing: through an open
// table's cursor or a temporary one, progress to the events only when they
// are assigned, and after success or failure no use flag, temporary cursor or
// database use left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/engine_errors.h"
#include "platform/os/exceptions.h"
#include "engine/tables/data_cursor.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Each test starts from Src with four live records and one deleted slot, runs one operation on a
// component, and then checks two things. ExpectReleased looks at the component and its database
// while the component still exists, and Names reads the rows back through a second component, so
// what is compared is the stored table and not the state of the one under test. Tests that loop
// over cases keep the same Src, so a later pass finds what the earlier one left.
class TableMaintenance : public DataSetTest {
protected:
    void SetUp() override {
        Create("Src", {{"Nom", ftString, 20}, {"Age", ftInteger}, {"Num", ftAutoInc}}, {{"IndNom", "Nom", {}, ""}});
        auto src = Open("Src");
        // Ages follow the order of adding: Eve 10, Bob 11, Dan 12, Ann 13, Cid 14. With Eve
        // deleted, the filter "Age > 11" used below leaves out Bob alone.
        int age = 10;
        for (const char* name : {"Eve", "Bob", "Dan", "Ann", "Cid"}) AppendValues(*src, {"Nom", "Age"}, {Variant(name), Variant(age++)});
        // One record goes, so that optimizing has a free slot to drop.
        src->First();
        // First stands on Eve, the first record added. The rest stay in the order Bob, Dan, Ann,
        // Cid, which is not alphabetical, so primary order and IndNom order can be told apart.
        src->Delete();
    }
    std::vector<std::string> Names(const std::string& table, const std::string& database = {}) {
        auto component = Table(table);
        if (!database.empty()) component->SetDatabaseName(database);
        component->Open();
        return Column(*component, "Nom");
    }
    // Only an open table's own flag is left, and the database is used by as
    // many datasets as are open.
    void ExpectReleased(TVdbTable& table, int openDataSets) {
        // The whole flag value is compared, not one bit, so a flag that an operation set and
        // forgot fails here even when the opened flag is right.
        EXPECT_EQ(table.DBFlags(), table.Active() ? 1u << dbfOpened : 0u);
        EXPECT_EQ(Default.FindDatabase(Dir.Path)->UseCount(), openDataSets);
        // The count includes datasets other than the one passed in. The engine's cursor list is
        // checked beside the use count because a temporary cursor left behind would show there.
        EXPECT_EQ(Default.FindDatabase(Dir.Path)->Handle()->Cursors().size(), static_cast<std::size_t>(openDataSets));
    }
};

TEST_F(TableMaintenance, EmptyingThroughAnOpenOrAClosedTable) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "closed");
        auto table = Table("Src");
        if (open) {
            // Exclusive mode has to be chosen before Open; emptying through a shared open table is
            // refused, as the next test shows.
            table->SetExclusive(true);
            table->Open();
        }
        table->EmptyTable();
        ExpectReleased(*table, open ? 1 : 0);
        if (open) {
            EXPECT_EQ(table->RecordCount(), 0);
            EXPECT_TRUE(table->Eof());
            AppendValues(*table, {"Nom"}, {Variant("Zoe")});
            EXPECT_EQ(table->FieldByName("Num")->AsInteger(), 1) << "the counter starts again";
            // The exclusive open must end here, because Names opens the same table through another
            // component.
            table->Close();
        }
        EXPECT_EQ(Names("Src"), open ? std::vector<std::string>{"Zoe"} : std::vector<std::string>{});
    }
}

TEST_F(TableMaintenance, EmptyingASharedTableIsRefusedAndReleasesEverything) {
    auto table = Open("Src");
    EXPECT_EQ(EngineCodeOf([&] { table->EmptyTable(); }), VDB_NEEDEXCLACCESS);
    ExpectReleased(*table, 1);
    EXPECT_EQ(table->RecordCount(), 4);
    // After this close the only holder of the files is the dataset opened next, so the second
    // refusal comes from that one.
    table->Close();
    // A closed table whose files another dataset holds: the exclusive open fails.
    auto other = Open("Src");
    auto closed = Table("Src");
    EXPECT_EQ(EngineCodeOf([&] { closed->EmptyTable(); }), VDB_OSEACCES);
    // The one use counted belongs to the other dataset; the closed table itself must show no flag
    // at all.
    ExpectReleased(*closed, 1);
}

TEST_F(TableMaintenance, CopyingWhatTheTableShows) {
    // A null Filter means no filter, and an empty Database means the source table's own. Rows
    // holds the expected names in alphabetical order, since the copied names are sorted before
    // they are compared.
    struct Case {
        const char* Name;
        bool Open;
        const char* Filter;
        const char* Database;
        bool WatchProgress;
        std::vector<std::string> Rows;
    } cases[] = {
        {"closed, every record", false, nullptr, "", true, {"Ann", "Bob", "Cid", "Dan"}},
        {"open and filtered", true, "Age > 11", "", false, {"Ann", "Cid", "Dan"}},
        {"into memory", false, nullptr, "Memory", true, {"Ann", "Bob", "Cid", "Dan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto table = c.Open ? Open("Src") : Table("Src");
        if (c.Filter != nullptr) {
            table->SetFilter(c.Filter);
            table->SetFiltered(true);
        }
        std::vector<uint16_t> progress;
        if (c.WatchProgress) table->OnCopyProgress = [&](TObject*, uint16_t percent) { progress.push_back(percent); };
        // An optimize event is no copy's business.
        bool optimizeCalled = false;
        table->OnOptimizeProgress = [&](TObject*, uint16_t) { optimizeCalled = true; };
        // The second case writes over the Copie that the first one left in the same directory:
        // four records are replaced by three, so a copy that appended would give seven.
        table->CopyTable(c.Database, "Copie");
        EXPECT_FALSE(optimizeCalled);
        if (c.WatchProgress) {
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.back(), 100);
        }
        ExpectReleased(*table, c.Open ? 1 : 0);
        table.reset();
        std::vector<std::string> names = Names("Copie", c.Database);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.Rows);
    }
}

TEST_F(TableMaintenance, ACopyThatFailsReleasesItsCursorAndFlag) {
    Create("Copie", {{"Nom", ftString, 20}});
    // An open dataset on the target keeps the copy from replacing it. That dataset is also the one
    // use counted at the end.
    auto holder = Open("Copie");
    auto table = Table("Src");
    EXPECT_EQ(EngineCodeOf([&] { table->CopyTable("", "Copie"); }), VDB_OSEACCES);
    ExpectReleased(*table, 1);
}

TEST_F(TableMaintenance, OptimizingAClosedTable) {
    // The order of the passes matters: the first leaves Src.dbk behind, and the second, without
    // backups, must end with that file gone.
    for (const bool suppress : {false, true}) {
        SCOPED_TRACE(suppress ? "without backups" : "with backups");
        auto table = Table("Src");
        std::vector<uint16_t> progress;
        table->OnOptimizeProgress = [&](TObject*, uint16_t percent) { progress.push_back(percent); };
        table->OptimizeTable("IndNom", suppress);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        ExpectReleased(*table, 0);
        EXPECT_EQ(std::filesystem::exists(Dir.File("Src.dbk")), !suppress);
        // The records keep their RecordIDs: the primary order is the order they were added in.
        table->Open();
        // Sorted by IndNom the names would read Ann, Bob, Cid, Dan; optimizing on that index must
        // not give the primary order this sequence.
        EXPECT_EQ(Column(*table, "Nom"), (std::vector<std::string>{"Bob", "Dan", "Ann", "Cid"}));
        table->Close();
    }
}

TEST_F(TableMaintenance, OptimizingNeedsAClosedTableAndAKnownIndex) {
    auto table = Open("Src");
    // An open table is refused with the component's own exception, while an unknown index name on
    // a closed table comes back as an engine error with a code.
    EXPECT_THROW(table->OptimizeTable("", false), EDatabaseError);
    table->Close();
    EXPECT_EQ(EngineCodeOf([&] { table->OptimizeTable("IndRien", false); }), VDB_INVALIDINDEXNAME);
    ExpectReleased(*table, 0);
    EXPECT_EQ(Names("Src").size(), 4u);
}

}  // namespace
}  // namespace vesora::testing
