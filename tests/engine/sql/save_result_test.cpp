// Saving a statement's result into a table: the rows as the result shows
// them, canned or live, computed columns stored with their values, the
// result's indexes along, progress through the statement's handler, into
// this or the in-memory database; nothing to save is an execution error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

// Runs queries over a small table A, saves a result under the name Guardado and reads the saved
// table back through a fresh cursor to compare its rows. The fixture builds A anew for each test,
// and the tests save through the same statement that ran the query, deleting it once they are done
// with its result. A statement that gives no result must fail instead.
class SaveResult : public ::testing::Test {
protected:
    void SetUp() override {
        // Column 1, a, is the key. The rows below go in as 3, 1, 4, 2, so reading them back as 1,
        // 2, 3, 4 shows key order, not entry order.
        Rig.Table("A", {{"a"}, {"b"}}, {1});
        Rig.Rows("A", {{3, 30}, {1, 10}, {4, std::nullopt}, {2, 20}});
    }
    std::vector<std::string> Saved(TDataDirectory& directory, const std::string& table, bool& anyComputed) {
        TDataCursor cursor(directory);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        anyComputed = false;
        // One field with a nonzero Computed is enough to set the flag.
        for (const TFieldDesc& field : cursor.FieldDescs()) anyComputed = anyComputed || field.Computed != 0;
        std::vector<std::string> rows = ResultRows(cursor);
        cursor.CloseCursor(false);
        return rows;
    }
    TSqlRig Rig;
};

TEST_F(SaveResult, TheRowsOfTheResultBecomeATable) {
    struct Case {
        const char* Sql;
        bool Live;
        const char* Database;
        std::vector<std::string> Rows;
    } cases[] = {
        {"SELECT a, b FROM A WHERE a > 1", false, "", {"2|20", "3|30", "4|NULL"}},
        {"SELECT a, a * 100 + b AS x FROM A WHERE a < 4", true, "", {"1|110", "2|220", "3|330"}},
        {"SELECT b FROM A ORDER BY b DESC", false, "Memory", {"30", "20", "10", "NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        TRun run = RunSql(Rig, c.Sql, c.Live);
        ASSERT_NE(run.Result.ResultCursor, nullptr);
        EXPECT_EQ(run.Statement->ResultIsLive(), c.Live);
        std::vector<int32_t> progress;
        // The handler gets the vector through its context pointer, so the vector must outlive the
        // statement's use of it; the statement is deleted before this iteration ends.
        run.Statement->SetProgressHandler(&progress, [](void* context, int32_t percent) {
            static_cast<std::vector<int32_t>*>(context)->push_back(percent);
        });
        // The first two cases save to the same name in the same directory, so the second also
        // shows that its rows replace the earlier table's.
        run.Statement->SaveResult(c.Database, "Guardado", false);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        // The result is as it was, and usable.
        EXPECT_EQ(ResultRows(*run.Result.ResultCursor), run.Rows);

        TDataDirectory* target = std::string(c.Database).empty() ? Rig.Directory
                                                                 : Rig.Session.OpenDataDirectory("Memory", "");
        // Starts true so that the check below passes only if Saved really cleared it.
        bool anyComputed = true;
        EXPECT_EQ(Saved(*target, "Guardado", anyComputed), c.Rows);
        EXPECT_FALSE(anyComputed) << "computed columns are stored";
        delete run.Statement;
    }
}

TEST_F(SaveResult, ALiveResultTakesTheIndexesOfItsTable) {
    TRun run = RunSql(Rig, "SELECT a, b FROM A", true);
    ASSERT_TRUE(run.Statement->ResultIsLive());
    run.Statement->SaveResult("", "Guardado", false);
    TDataCursor cursor(*Rig.Directory);
    cursor.SetTableName("Guardado");
    cursor.OpenCursor();
    EXPECT_FALSE(cursor.IsDefaultPrimaryIndex()) << "the primary key on a comes along";
    EXPECT_EQ(ResultRows(cursor), (std::vector<std::string>{"1|10", "2|20", "3|30", "4|NULL"}));
    cursor.CloseCursor(false);
    delete run.Statement;
}

TEST_F(SaveResult, WithoutAResultThereIsNothingToSave) {
    TRun run = RunSql(Rig, "DELETE FROM A WHERE a = 1");
    const TStatementError error = ErrorOf([&] { run.Statement->SaveResult("", "Guardado", false); });
    EXPECT_EQ(error.Code, 11950);
    EXPECT_EQ(error.Message, "There is no result to save");
    // The refused save must not leave an empty table behind.
    EXPECT_FALSE(Rig.Directory->TableExists("Guardado", false));
    delete run.Statement;
}

}  // namespace
}  // namespace vesora::testing
