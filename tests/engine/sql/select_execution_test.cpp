// SELECT execution: rows produced plain, distinct and limited, live and
// canned, over small tables built in the test.
#include <gtest/gtest.h>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;

// Checks the rows a SELECT gives, as text with columns joined by a bar, against lists worked out
// by hand from a five-row table. Each test gets a new table t, keyed on id, whose row 4 has a NULL
// in a; the second test adds a table u to join, merge and search.
class SelectExecution : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Table("t", {{"id"}, {"a"}, {"b"}}, {1});
        Rig.Rows("t", {{1, 10, 5}, {2, 20, 5}, {3, 30, 7}, {4, std::nullopt, 7}, {5, 50, 9}});
    }
    TSqlRig Rig;
};

TEST_F(SelectExecution, SingleTableWhereOrderTop) {
    EXPECT_EQ(RunSql(Rig, "SELECT id, a FROM t WHERE b = 7").Rows, (TRows{"3|30", "4|NULL"}));
    // NULL sorts below every number, so it comes last when descending.
    EXPECT_EQ(RunSql(Rig, "SELECT id, a FROM t ORDER BY a DESC").Rows,
              (TRows{"5|50", "3|30", "2|20", "1|10", "4|NULL"}));
    EXPECT_EQ(RunSql(Rig, "SELECT id, b FROM t ORDER BY b DESC, id TOP 2").Rows, (TRows{"5|9", "3|7"}));
    EXPECT_EQ(RunSql(Rig, "SELECT id FROM t WHERE b = 7", true).Rows, (TRows{"3", "4"}));
}

TEST_F(SelectExecution, SmokeOfEveryProducer) {
    Rig.Table("u", {{"id"}, {"t_id"}, {"v"}});
    Rig.Rows("u", {{1, 1, 100}, {2, 1, 200}, {3, 3, 300}, {4, 9, 400}});
    EXPECT_EQ(RunSql(Rig, "SELECT t.id, u.v FROM t JOIN u ON u.t_id = t.id ORDER BY u.v").Rows,
              (TRows{"1|100", "1|200", "3|300"}));
    // Row 2 has b = 5 but no match in u, so it stays with a NULL v.
    EXPECT_EQ(RunSql(Rig, "SELECT t.id, u.v FROM t LEFT OUTER JOIN u ON u.t_id = t.id WHERE t.b = 5 ORDER BY t.id, u.v")
                  .Rows,
              (TRows{"1|100", "1|200", "2|NULL"}));
    // For b = 7 the NULL counts in COUNT(*) but not in the sum: 2 rows, sum 30.
    EXPECT_EQ(RunSql(Rig, "SELECT b, COUNT(*), SUM(a), MAX(a) FROM t GROUP BY b").Rows,
              (TRows{"5|2|30|20", "7|2|30|30", "9|1|50|50"}));
    // AVG skips the NULL: 110 / 4 = 27.5, given as the integer 27.
    EXPECT_EQ(RunSql(Rig, "SELECT COUNT(*), MIN(a), AVG(a) FROM t").Rows, (TRows{"5|10|27"}));
    EXPECT_EQ(RunSql(Rig, "SELECT DISTINCT b FROM t").Rows, (TRows{"5", "7", "9"}));
    EXPECT_EQ(RunSql(Rig, "SELECT b FROM t UNION SELECT v FROM u ORDER BY 1").Rows,
              (TRows{"5", "7", "9", "100", "200", "300", "400"}));
    EXPECT_EQ(RunSql(Rig, "SELECT id FROM t WHERE id IN (SELECT t_id FROM u)").Rows, (TRows{"1", "3"}));
    // For id 1 the bound is 100, so v = 200 brings in t_id 1 and drops the row; for id 4 the NULL
    // bound selects nothing, so the row stays.
    EXPECT_EQ(RunSql(Rig, "SELECT id FROM t WHERE id NOT IN (SELECT t_id FROM u WHERE u.v > t.a * 10)").Rows,
              (TRows{"2", "3", "4", "5"}));
}

}  // namespace
}  // namespace vesora::testing
