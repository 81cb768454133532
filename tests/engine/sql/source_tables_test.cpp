// Where a table reference of a statement leads (the statement's database, a
// folder named by path, the in-memory database) and the table sets join
// analysis decides with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/sql/table_sets.h"
#include "sql_rig.h"

namespace vesora::testing {
namespace {

// Prepares SELECT statements against three directories at once (the rig's own, the in-memory one
// and a second folder) and checks which directory, table name and correlation name the driver
// table ends up with. Each prepared statement holds an open cursor on its source, so it is deleted
// before the cursor count is expected to return to zero. The second test calls MergeTableSets
// directly on semicolon-separated name lists and needs no database.
TEST(SourceTables, AReferenceOpensTheTableItNames) {
    TSqlRig rig;
    rig.Table("A", {{"a"}});
    TDataDirectory& memory = *rig.Session.OpenDataDirectory("Memory", "");
    rig.Table("Temp", {{"a"}}, {}, {}, 0, &memory);
    const std::string other = rig.Dir.File("other");
    std::filesystem::create_directory(other);
    TDataDirectory& far = *rig.Session.OpenDataDirectory("", other);
    rig.Table("Far", {{"a"}}, {}, {}, 0, &far);

    struct TCase {
        std::string Sql;
        TDataDirectory* Directory;
        const char* Table;
        // Without an explicit name this is the table name stripped of its folder and .dat
        // extension: Far for both spellings of the path.
        const char* Correlation;
        bool Live;
    } cases[] = {
        {"SELECT * FROM A", rig.Directory, "A", "A", false},
        {"SELECT * FROM A x", rig.Directory, "A", "x", true},
        {"SELECT * FROM \"\\memory\\Temp\"", &memory, "Temp", "Temp", false},
        {"SELECT * FROM \"/Memory/Temp\"", &memory, "Temp", "Temp", false},
        {"SELECT * FROM \"" + other + "/Far.dat\"", &far, "Far", "Far", true},
        {"SELECT * FROM \"" + other + "/Far\"", &far, "Far", "Far", false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = rig.Prepare(test.Sql, test.Live);
        const TSourceTable& table = *statement.GetQuery().DriverTable();
        EXPECT_EQ(table.TableName, test.Table);
        EXPECT_EQ(table.CorrelationName, test.Correlation);
        EXPECT_EQ(table.Directory, test.Directory);
        ASSERT_NE(table.Cursor, nullptr);
        EXPECT_TRUE(table.Cursor->IsOpen());
        EXPECT_EQ(table.Cursor->ReadOnly, !test.Live) << "written through only by a live result";
        // The directory would free the statement later, but its cursor would then still count in
        // the check after the loop.
        delete &statement;
    }
    EXPECT_EQ(rig.OpenCursors(), 0u);

    // A reference that leads nowhere is the engine's error of the open.
    const TStatementError missing = rig.PrepareError("SELECT * FROM \"" + other + "/Nothing\"");
    EXPECT_NE(missing.Code, VDB_SQLPARSE);
    EXPECT_EQ(rig.OpenCursors(), 0u);
    // The far pointers in the cases stay valid until here.
    rig.Session.CloseDataDirectory(&far);
    rig.Session.CloseDataDirectory(&memory);
}

TEST(SourceTables, TableSetsMergeIntoOneOrReportAMix) {
    struct TCase {
        const char* A;
        const char* B;
        const char* Merged;
        bool Mixed;
    } cases[] = {
        {"", "", "", false},
        {"", "a", "a", false},
        {"a", "", "a", false},
        {"a", "A", "a", false},
        {"a", "b", "a;b", true},
        {"a;b", "b", "a;b", false},
        {"B", "a;b", "a;b", false},
        {"a;b", "c", "", true},
        {"a;b", "B;A", "a;b", false},
        {"a;b", "a;c", "", true},
        {"a;b;c", "c;a", "a;b;c", false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(std::string(test.A) + " + " + test.B);
        // The old text must be overwritten even when the result is empty, as for a;b with c, which
        // reports a mix and leaves no names.
        std::string merged = "stale";
        EXPECT_EQ(MergeTableSets(test.A, test.B, merged), test.Mixed);
        EXPECT_EQ(merged, test.Merged);
    }
}

}  // namespace
}  // namespace vesora::testing
