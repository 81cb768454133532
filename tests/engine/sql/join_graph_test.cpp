// The join graph preparation builds from FROM, JOIN ... ON and WHERE, read
// back as the text of the plan, and the join order execution chooses.
#include <gtest/gtest.h>

#include <string>

#include "engine/expression/expression_codes.h"
#include "engine/expression/expression_text.h"
#include "engine/expression/expression_values.h"
#include "engine/tables/filter.h"
#include "sql_rig.h"

namespace vesora::testing {
namespace {

// A, B and C, each (a, b).
class JoinGraph : public ::testing::Test {
protected:
    // The tables start empty, which is enough for tests that read just the prepared graph. Tests
    // that depend on table sizes or on a current row add their rows before they prepare the
    // statement.
    void SetUp() override {
        for (const char* name : {"A", "B", "C"})
            Rig.Table(name, {{"a"}, {"b"}});
    }

    // The graph's description with CR LF read as "|".
    static std::string Described(const TDataQuery& query) {
        std::string text = query.DescribeJoins();
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // At the last character compare sees a shorter piece, so a lone CR there is copied as
            // it is. Stepping i past the LF makes each pair one bar: an empty line between two
            // sentences reads as "||".
            if (text.compare(i, 2, "\r\n") == 0) {
                out += '|';
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    static std::string Text(const TExpTree& tree) { return vdblb::ExpressionToText(tree.get()); }

    TSqlRig Rig;
};

// An equation between two tables in WHERE becomes an inner join, while an OR spanning both tables
// cannot be split and stays whole as the scan condition. A term of one table in ON moves to WHERE
// for an inner join, but stays in the join for an outer one, where it decides matching and must
// not drop rows. A right join is described from its right table as a left join, and conditions are
// turned so that the nearer table stands on the left: A.b = C.b reads C.b = A.b when C leads to A.
TEST_F(JoinGraph, JoinsAreBuiltFromFromJoinAndWhere) {
    struct TCase {
        const char* Sql;
        const char* Graph;
        const char* Where;  // what WHERE keeps
        const char* Scan;   // the scan condition
    } cases[] = {
        {"SELECT * FROM A, B WHERE A.a = B.b",
         "The driver table is the A table (A)||The A table (A) is joined to the B table (B) with the INNER JOIN "
         "expression:||A.a = B.b",
         "", ""},
        {"SELECT * FROM A, B WHERE A.a = B.b OR A.b = 1",
         "The driver table is the A table (A)||The A table (A) is joined to the B table (B) with a CARTESIAN JOIN", "",
         "A.a = B.b OR A.b = 1"},
        {"SELECT * FROM A, B WHERE B.b = A.a AND A.b > 2",
         "The driver table is the A table (A)||The A table (A) is joined to the B table (B) with the INNER JOIN "
         "expression:||A.a = B.b",
         "A.b > 2", ""},
        {"SELECT * FROM A RIGHT OUTER JOIN B ON A.a = B.a",
         "The driver table is the B table (B)||The B table (B) is joined to the A table (A) with the LEFT OUTER JOIN "
         "expression:||B.a = A.a",
         "", ""},
        {"SELECT * FROM A x JOIN B y ON x.a = y.a AND y.b = 1",
         "The driver table is the A table (x)||The A table (x) is joined to the B table (y) with the INNER JOIN "
         "expression:||x.a = y.a",
         "y.b = 1", ""},
        {"SELECT * FROM A x LEFT OUTER JOIN B y ON x.a = y.a AND y.b = 1",
         "The driver table is the A table (x)||The A table (x) is joined to the B table (y) with the LEFT OUTER JOIN "
         "expression:||x.a = y.a AND y.b = 1",
         "", ""},
        {"SELECT * FROM A JOIN B ON A.a = B.a AND A.b + B.b > 5",
         "The driver table is the A table (A)||The A table (A) is joined to the B table (B) with the INNER JOIN "
         "expression:||A.a = B.a AND A.b + B.b > 5",
         "", ""},
        {"SELECT * FROM A, B JOIN C ON B.a = C.a WHERE A.b = C.b",
         "The driver table is the B table (B)||The B table (B) is joined to the C table (C) with the INNER JOIN "
         "expression:||B.a = C.a||The C table (C) is joined to the A table (A) with the INNER JOIN "
         "expression:||C.b = A.b",
         "", ""},
        {"SELECT * FROM A JOIN B ON A.a = B.a RIGHT JOIN C ON B.b = C.b",
         "The driver table is the C table (C)||The C table (C) is joined to the B table (B) with the LEFT OUTER JOIN "
         "expression:||C.b = B.b||The B table (B) is joined to the A table (A) with the INNER JOIN "
         "expression:||B.a = A.a",
         "", ""},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TDataQuery& query = Rig.Prepare(test.Sql).GetQuery();
        // The graph is read before OptimizeJoins, so the driver is the one preparation chose,
        // whatever the table sizes.
        EXPECT_EQ(Described(query), test.Graph);
        EXPECT_EQ(Text(query.WhereExpression), test.Where);
        // The scan condition does not count as a WHERE: the OR case expects HasWhere to be false
        // although its scan condition has text.
        EXPECT_EQ(query.HasWhere, *test.Where != '\0');
        EXPECT_EQ(Text(query.ScanCondition), test.Scan);
    }
}

TEST_F(JoinGraph, TermsMixingTablesInAJoinAreTestedOnTheJoinedRows) {
    // The description prints both terms as one AND expression. Reading the fields shows that they
    // are held apart: the equation on the join, the sum on the joined table.
    TDataQuery& query = Rig.Prepare("SELECT * FROM A JOIN B ON A.a = B.a AND A.b + B.b > 5").GetQuery();
    // The first source table is still the driver; the sum is B's row condition.
    const TSourceTable& b = *query.SourceTables[1];
    EXPECT_EQ(Text(b.RowCondition), "A.b + B.b > 5");
    EXPECT_EQ(Text(query.DriverTable()->Joins.front()->Condition), "A.a = B.a");
}

// A joined to B, B tiny: execution makes B the driver unless told not to.
TEST_F(JoinGraph, TheSmallestTableDrivesUnlessTheStatementSaysOtherwise) {
    Rig.Rows("A", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
    Rig.Rows("B", {{1, 1}});
    Rig.Rows("C", {{1, 1}, {2, 2}});
    TQueryStatement& statement = Rig.Prepare("SELECT * FROM A JOIN B ON A.a = B.a");
    TDataQuery& query = statement.GetQuery();
    // Preparation leaves A as the driver here. OptimizeJoins changes the query in place, so the
    // driver and its joins are fetched again afterwards.
    query.OptimizeJoins();
    EXPECT_EQ(query.DriverTable()->TableName, "B");
    EXPECT_EQ(Text(query.DriverTable()->Joins.front()->Condition), "B.a = A.a") << "turned with its edge";

    // OptimizeJoins is called here too, so it is the call itself that must respect the clause and
    // leave the larger A in front.
    TDataQuery& declared = Rig.Prepare("SELECT * FROM A JOIN B ON A.a = B.a NOJOINOPTIMIZE").GetQuery();
    declared.OptimizeJoins();
    EXPECT_EQ(declared.DriverTable()->TableName, "A");

    // A's rows 2 to 5 have no partner in B and still belong to the result. Starting from B would
    // never reach them, so B's smaller size must not count.
    TDataQuery& outer = Rig.Prepare("SELECT * FROM A LEFT OUTER JOIN B ON A.a = B.a").GetQuery();
    outer.OptimizeJoins();
    EXPECT_EQ(outer.DriverTable()->TableName, "A") << "the target of an outer join never drives";

    // B is smallest but sits at the far end of A, C, B. Making it the driver reverses the whole
    // path, so both conditions are turned, not just the one next to B.
    TDataQuery& chain = Rig.Prepare("SELECT * FROM A JOIN C ON A.a = C.a JOIN B ON C.b = B.b").GetQuery();
    chain.OptimizeJoins();
    EXPECT_EQ(Described(chain),
              "The driver table is the B table (B)||The B table (B) is joined to the C table (C) with the INNER JOIN "
              "expression:||B.b = C.b||The C table (C) is joined to the A table (A) with the INNER JOIN "
              "expression:||C.a = A.a");
}

// B tiny: it drives, unless the move would cost the join the index that
// served it on B (the overall rating of the join conditions may not drop).
TEST(JoinOrder, TheSmallestTableDrivesWithoutLosingAnIndex) {
    // An index helps on the table being joined to, not on the driver. With an index on A alone,
    // moving to B lets the join use it and ends at level 2. With one on B alone, the move would
    // leave the join searching A without an index, so A stays. With none or both, the level is
    // equal either way and size decides.
    struct TCase {
        bool IndexOnA;
        bool IndexOnB;
        const char* Driver;
        uint8_t Level;  // of the join the order ends with
    } cases[] = {
        {false, false, "B", 0},
        {true, true, "B", 2},
        {true, false, "B", 2},
        {false, true, "A", 2},
    };
    for (const TCase& test : cases) {
        // The trace reads as two digits, A then B: "01" is the case where A keeps driving.
        SCOPED_TRACE(std::to_string(test.IndexOnA) + std::to_string(test.IndexOnB));
        // Each case needs its own rig, since the same table names are created with different
        // indexes.
        TSqlRig rig;
        const auto indexes = [](bool indexed) {
            return indexed ? std::vector<TIndexDesc>{IndexDef("ByA", {1})} : std::vector<TIndexDesc>{};
        };
        rig.Table("A", {{"a"}, {"b"}}, {}, indexes(test.IndexOnA));
        rig.Table("B", {{"a"}, {"b"}}, {}, indexes(test.IndexOnB));
        rig.Rows("A", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}});
        rig.Rows("B", {{2, 2}});
        TDataQuery& query = rig.Prepare("SELECT * FROM A JOIN B ON A.a = B.a").GetQuery();
        query.OptimizeJoins();
        EXPECT_EQ(query.DriverTable()->TableName, test.Driver);
        const TJoin& join = *query.DriverTable()->Joins.front();
        EXPECT_EQ(join.OptimizationLevel, test.Level);
        // Positioning the driver also positions its join, so the target's filters are counted
        // after this call.
        ASSERT_TRUE(query.DriverTable()->FirstRow());
        EXPECT_EQ(join.TargetTable->Cursor->GetFilters().size(), 1u) << "the join is its target's filter";
        EXPECT_FALSE(query.DriverTable()->NextRow()) << "one pair: (2, 2)";
    }
}

// The filter a join condition becomes on its target's cursor: the target's
// column on the left, each other table's side a constant computed from that
// table's current row, which remembers what it is computed from.
TEST_F(JoinGraph, AJoinConditionBecomesAFilterOfItsTarget) {
    // B's row (1, 1) fails the condition, yet the left join still gives A's row, so FirstRow
    // succeeds. A must have a current row before the filter is built, because the constants are
    // computed from it.
    Rig.Rows("A", {{3, 4}});
    Rig.Rows("B", {{1, 1}});
    TDataQuery& query = Rig.Prepare("SELECT * FROM A LEFT OUTER JOIN B ON A.a < B.b AND B.a = 2 AND "
                                    "A.b + 1 = B.a")
                            .GetQuery();
    TSourceTable& a = *query.DriverTable();
    ASSERT_TRUE(a.FirstRow());
    TJoin& join = *a.Joins.front();
    TExpTree filter = join.BuildFilterExpression();
    ASSERT_TRUE(filter);
    // A.a < B.b is mirrored to B.b > A.a to bring B's column to the left, so the operator turns as
    // well. The text still names A.a, although that node now holds a constant.
    EXPECT_EQ(vdblb::ExpressionToText(filter.get()), "B.b > A.a AND B.a = 2 AND B.a = A.b + 1");
    // AND nests to the left, as ((first AND second) AND third): Left, Left is B.b > A.a, and its
    // Right is the constant.
    const TExpToken& constant = *filter->Left->Left->Right;
    EXPECT_EQ(constant.Kind, ekConstant);
    EXPECT_EQ(expression_values::Load<int32_t>(constant), 3) << "A.a of A's current row";
    ASSERT_NE(constant.Link, nullptr);
    EXPECT_EQ(vdblb::ExpressionToText(constant.Link), "A.a") << "what it is computed from";
    // The third term hangs directly on the root's right. Its right side, A.b + 1, is folded into
    // one constant: 4 + 1 = 5.
    const TExpToken& sum = *filter->Right->Right;
    EXPECT_EQ(sum.Kind, ekConstant);
    EXPECT_EQ(expression_values::Load<int32_t>(sum), 5);
    EXPECT_EQ(Text(join.Condition), "A.a < B.b AND B.a = 2 AND A.b + 1 = B.a") << "the condition keeps its form";
}

}  // namespace
}  // namespace vesora::testing
