// The plan of a join as an execution writes it (the join order chosen, the
// filter each join became, the per-row conditions, the cost clause), and
// BLOB columns copied into canned results, from plain rows and from the
// members of set operations.
#include <gtest/gtest.h>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;

// Plan texts compared without their line layout: the plan wraps its
// sentences at 80 columns, so every line break and blank run counts as one
// blank, and a blank after a hyphen (a wrap inside "re-order") as none.
std::string Flat(const std::string& text) {
    std::string flat;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n';
        if (blank && (flat.empty() || flat.back() == ' ' || flat.back() == '-')) continue;
        flat += blank ? ' ' : c;
    }
    return flat;
}

std::string PlanOf(TQueryStatement& statement) {
    return Flat(statement.ExecuteStmt({}, {.GeneratePlan = true}).PlanText);
}

bool Holds(const std::string& plan, const std::string& text) { return plan.find(Flat(text)) != std::string::npos; }

class JoinPlan : public ::testing::Test {
protected:
    void SetUp() override {
        // big: 6 rows, small: 2 rows; both have an index on the joined column.
        Rig.Table("big", {{"id"}, {"k"}}, {1}, {IndexDef("ByK", {2})});
        Rig.Rows("big", {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}});
        Rig.Table("small", {{"id"}, {"k"}}, {1}, {IndexDef("ByK", {2})});
        Rig.Rows("small", {{1, 1}, {2, 3}});
        Rig.Table("wide", {{"id"}, {"k"}});
        Rig.Rows("wide", {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}});
        Rig.Table("loose", {{"id"}, {"k"}});
        Rig.Rows("loose", {{1, 2}, {2, 3}, {3, 9}});
    }

    TSqlRig Rig;
};

TEST_F(JoinPlan, JoinOrderingSaysWhatTheOptimizerDid) {
    struct TCase {
        const char* Sql;
        std::vector<std::string> Present;
        std::vector<std::string> Absent;
        TRows Rows;
    } cases[] = {
        // The smaller table becomes the driver: its condition stays served by an index.
        {"SELECT big.id, small.id FROM big JOIN small ON small.k = big.k",
         {"Join Ordering\n-------------\n\nThe driver table is the big table (big)",
          "Optimizer will attempt to re-order the joins to a more optimal order",
          "Optimized Join Ordering\n-----------------------\n\nThe driver table is the small table (small)"},
         {"have not been attempted"},
         {"1|1", "2|1", "5|2", "6|2"}},
        // Declared order kept on request.
        {"SELECT big.id, small.id FROM big JOIN small ON small.k = big.k NOJOINOPTIMIZE",
         {"The driver table is the big table (big)",
          "The joins have not been attempted to be optimized due to the inclusion of the NOJOINOPTIMIZE clause"},
         {"Optimizer will attempt", "Optimized Join Ordering"},
         {"1|1", "2|1", "5|2", "6|2"}},
        // Already driven by the smaller table: nothing to move.
        {"SELECT big.id, small.id FROM small JOIN big ON big.k = small.k",
         {"The driver table is the small table (small)",
          "The joins are already in optimal order and cannot be optimized any further"},
         {"Optimized Join Ordering"},
         {"1|1", "2|1", "5|2", "6|2"}},
        // Moving the smaller table would leave the join unserved (no index on wide.k): the move is undone.
        {"SELECT wide.id, small.id FROM wide JOIN small ON small.k = wide.k",
         {"The driver table is the wide table (wide)",
          "The joins are already in optimal order and cannot be optimized any further"},
         {"Optimized Join Ordering"},
         {"1|1", "2|1", "5|2", "6|2"}},
        // The move serves a join no index served before: it is kept.
        {"SELECT big.id, loose.id FROM big JOIN loose ON loose.k = big.k",
         {"Optimized Join Ordering\n-----------------------\n\nThe driver table is the loose table (loose)"},
         {"already in optimal order"},
         {"3|1", "4|1", "5|2", "6|2"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        const std::string plan = PlanOf(statement);
        for (const std::string& text : test.Present) EXPECT_TRUE(Holds(plan, text)) << text << "\n" << plan;
        for (const std::string& text : test.Absent) EXPECT_FALSE(Holds(plan, text)) << text << "\n" << plan;
        TRows rows = ResultRows(*statement.GetResultCursor());
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, test.Rows);
    }
}

TEST_F(JoinPlan, TheDescriptionNamesEveryJoinWithItsKindAndCondition) {
    TQueryStatement& statement =
        Rig.Prepare("SELECT b.id FROM big b LEFT OUTER JOIN small s ON s.k = b.k NOJOINOPTIMIZE");
    const std::string plan = PlanOf(statement);
    EXPECT_TRUE(Holds(plan, "The driver table is the big table (b)\r\n\r\nThe big table (b) is joined to the small "
                            "table (s) with the LEFT OUTER JOIN expression:\r\n\r\n"))
        << plan;
}

TEST_F(JoinPlan, JoinFiltersAndTheirCosts) {
    struct TCase {
        const char* Sql;
        std::vector<std::string> Present;
        std::vector<std::string> Absent;
    } cases[] = {
        {"SELECT b.id FROM big b JOIN small s ON s.k = b.k NOJOINOPTIMIZE",
         {"Join Execution\n--------------\n\nCosts ARE NOT being taken into account when executing this join\n"
          "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to consider "
          "costs when optimizing this join\n",
          "The expression:\n\n", "is OPTIMIZED\n"},
         {"bytes per candidate row"}},
        {"SELECT b.id FROM big b JOIN small s ON s.k = b.k NOJOINOPTIMIZE JOINOPTIMIZECOSTS",
         {"Costs ARE being taken into account when executing this join\n"
          "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer to stop "
          "considering costs when optimizing this join\n",
          "is OPTIMIZED and is estimated to cost "},
         {"Costs ARE NOT"}},
        // No index serves the join: the filter is rated as it is.
        {"SELECT b.id FROM big b JOIN loose l ON l.k = b.k NOJOINOPTIMIZE", {"is UN-OPTIMIZED\n"}, {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const std::string plan = PlanOf(Rig.Prepare(test.Sql));
        for (const std::string& text : test.Present) EXPECT_TRUE(Holds(plan, text)) << text << "\n" << plan;
        for (const std::string& text : test.Absent) EXPECT_FALSE(Holds(plan, text)) << text << "\n" << plan;
    }
    // The cost is a number of bytes.
    const std::string plan =
        PlanOf(Rig.Prepare("SELECT b.id FROM big b JOIN small s ON s.k = b.k NOJOINOPTIMIZE JOINOPTIMIZECOSTS"));
    const std::size_t at = plan.find("estimated to cost ");
    ASSERT_NE(at, std::string::npos);
    const std::string rest = plan.substr(at + 18);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rest[0]))) << rest;
    EXPECT_NE(rest.find(" bytes per candidate row"), std::string::npos);
}

TEST_F(JoinPlan, AMixedJoinConditionIsNotedOnceAsARowCondition) {
    // b.id + s.id > 3 mixes both tables on one side: it becomes the joined table's row condition.
    TQueryStatement& statement =
        Rig.Prepare("SELECT b.id, s.id FROM big b JOIN small s ON s.k = b.k AND b.id + s.id > 3 NOJOINOPTIMIZE");
    const std::string plan = PlanOf(statement);
    const std::string note = Flat("The expression:\n\nb.id + s.id > 3\n\nis UN-OPTIMIZED\n");
    const std::size_t at = plan.find(note);
    EXPECT_NE(at, std::string::npos) << plan;
    // Written the first time the join is positioned only, though it is positioned once per driver row.
    if (at != std::string::npos) {
        EXPECT_EQ(plan.find(note, at + 1), std::string::npos) << plan;
    }
    TRows rows = ResultRows(*statement.GetResultCursor());
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (TRows{"5|2", "6|2"}));
}

// --- BLOB columns in canned results --------------------------------------------------------------------

class CannedBlobs : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Table("notes", {{"id"}, {"memo", TYPE_BLOB, 0, SUBTYPE_MEMO}}, {1});
        Rig.Table("more", {{"id"}, {"memo", TYPE_BLOB, 0, SUBTYPE_MEMO}}, {1});
        Append("notes", 1, "court");
        Append("notes", 2, std::nullopt);
        Append("notes", 3, Long);
        Append("more", 7, "autre");
        Append("more", 8, Long + "!");
    }

    void Append(const std::string& table, int32_t id, const std::optional<std::string>& memo) {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        TRow row(cursor);
        row.Int("id", id);
        if (memo) {
            cursor.OpenBlob(2, row.Data(), BlobWrite);
            cursor.WriteBlob(2, row.Data(), false, 0, static_cast<int32_t>(memo->size()),
                             reinterpret_cast<const uint8_t*>(memo->data()));
        }
        cursor.AppendRecord(row.Data());
        if (memo) cursor.FreeBlob(2, row.Data());
    }

    // A memo longer than several BLOB blocks, with bytes of every value but 0.
    const std::string Long = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i) text += static_cast<char>(1 + i % 255);
        return text;
    }();
    TSqlRig Rig;
};

TEST_F(CannedBlobs, ResultRowsCarryTheirOwnCopyOfEachBlob) {
    struct TCase {
        const char* Sql;
        TRows Rows;
    } cases[] = {
        {"SELECT id, memo FROM notes ORDER BY id DESC", {"3|" + Long, "2|NULL", "1|court"}},
        {"SELECT memo, id FROM notes WHERE id <> 2", {"court|1", Long + "|3"}},
        {"SELECT n.id, m.memo FROM notes n JOIN more m ON m.id = n.id + 6 ORDER BY n.id",
         {"1|autre", "2|" + Long + "!"}},
        {"SELECT id, memo FROM notes UNION ALL SELECT id, memo FROM more ORDER BY 1",
         {"1|court", "2|NULL", "3|" + Long, "7|autre", "8|" + Long + "!"}},
        {"SELECT id, memo FROM notes WHERE id = 3 UNION ALL SELECT id, memo FROM more WHERE id = 8",
         {"3|" + Long, "8|" + Long + "!"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const TRun run = RunSql(Rig, test.Sql);
        EXPECT_FALSE(run.Statement->ResultIsLive());
        EXPECT_EQ(run.Rows, test.Rows);
    }
}

TEST_F(CannedBlobs, TheResultKeepsItsBlobsWhenTheSourceChanges) {
    const TRun run = RunSql(Rig, "SELECT id, memo FROM notes WHERE id = 1 ORDER BY id");
    {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("notes");
        cursor.OpenCursor();
        TRow row(cursor);
        ASSERT_EQ(cursor.GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        cursor.OpenBlob(2, row.Data(), BlobWrite);
        cursor.TruncateBlob(2, row.Data(), false, 0);
        const std::string changed = "changé";
        cursor.WriteBlob(2, row.Data(), false, 0, static_cast<int32_t>(changed.size()),
                         reinterpret_cast<const uint8_t*>(changed.data()));
        cursor.ModifyRecord(row.Data());
        cursor.FreeBlob(2, row.Data());
    }
    EXPECT_EQ(ResultRows(*run.Result.ResultCursor), (TRows{"1|court"}));
}

}  // namespace
}  // namespace vesora::testing
