// The refusals of preparation: each check of the select list, the clauses
// and the join graph with its message and the place it points at.
#include <gtest/gtest.h>

#include <string>

#include "sql_rig.h"

namespace vesora::testing {
namespace {

// A(a, b, n, m), B(a, c), C(a, c); m is a memo.
class PreparationErrors : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each TEST_F, so both tests start from their own rig with
    // these three tables.
    void SetUp() override {
        // The memo is the one BLOB column among the tables; the set operation, ORDER BY, GROUP BY
        // and DISTINCT refusals of BLOBs all select it.
        Rig.Table("A", {{"a"}, {"b"}, {"n", TYPE_STRING, 10}, {"m", TYPE_BLOB, 0, SUBTYPE_MEMO}});
        // The column a is in all three tables and c is missing from A, so the join cases qualify
        // their columns.
        Rig.Table("B", {{"a"}, {"c"}});
        Rig.Table("C", {{"a"}, {"c"}});
    }

    TSqlRig Rig;
};

// One row of the table below. Context stands last because only trailing members may be left out of
// the braces; a row that omits it expects SELECT.
struct TRefusal {
    const char* Sql;
    const char* Message;  // without " in " and the context
    int Line;
    int Column;
    const char* Context = "SELECT";
};

TEST_F(PreparationErrors, EachCheckNamesItsFaultAtItsToken) {
    // The column tells which token a check blames. Both member count cases give 33, the last item
    // of the second SELECT: its lone a when it is short, its extra c when it is long. A faulty
    // join condition is blamed at its first token, column 27, even where the offending C.c comes
    // later in it.
    const TRefusal cases[] = {
        {"SELECT x FROM A", "Expected column name but instead found x", 1, 8},
        {"SELECT z.* FROM A", "Expected column name but instead found z.*", 1, 8},
        {"SELECT * AS x FROM A", "Invalid use of column correlation name x", 1, 13},
        {"SELECT a FROM A\nHAVING a > 1", "A GROUP BY clause must exist in order to use the HAVING clause", 2, 8},
        {"SELECT COUNT(*), a FROM A", "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing",
         1, 8},
        {"SELECT a FROM A WHERE a IN (SELECT a, c FROM B)",
         "The number of columns in an IN sub-query cannot be more than 1", 1, 39},
        {"SELECT a, b FROM A UNION SELECT a FROM B",
         "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match", 1, 33},
        {"SELECT a FROM A UNION SELECT a, c FROM B",
         "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match", 1, 33},
        {"SELECT m FROM A UNION SELECT m FROM A",
         "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries containing "
         "BLOB columns",
         1, 8},
        {"SELECT a FROM A ORDER BY 3", "Expected column number but instead found 3", 1, 26},
        {"SELECT a, m FROM A ORDER BY 2", "Invalid ORDER BY BLOB column number", 1, 29},
        {"SELECT a, m FROM A ORDER BY m", "Invalid ORDER BY BLOB column name", 1, 29},
        {"SELECT a FROM A ORDER BY b", "Expected column name but instead found b", 1, 26},
        {"SELECT m, COUNT(*) FROM A GROUP BY m", "Invalid GROUP BY BLOB column name", 1, 36},
        {"SELECT a, COUNT(*) FROM A GROUP BY 3", "Expected column number but instead found 3", 1, 36},
        {"SELECT DISTINCT a, m FROM A", "Invalid DISTINCT BLOB column", 1, 20},
        {"SELECT a, COUNT(*) FROM A GROUP BY a HAVING SUM(b) > 1",
         "Expression in HAVING clause not found in source columns", 1, 45},
        {"SELECT NULL FROM A", "Invalid column expression", 1, 8},
        {"SELECT * FROM A JOIN B ON 1 = 1", "JOIN clause expression for table B is invalid", 1, 27},
        {"SELECT * FROM A JOIN B ON A.a = B.a AND B.c = C.c JOIN C ON C.a = A.a",
         "Table correlation name C in JOIN clause expression is invalid", 1, 27},
        {"SELECT * FROM A, B LEFT OUTER JOIN C ON B.a = C.a WHERE A.b = C.c",
         "Table correlation name C is the target of multiple join conditions in the WHERE or JOIN clause", 1, 57},
        {"DELETE FROM A RIGHT OUTER JOIN B ON A.a = B.a", "A table cannot be the target of a RIGHT OUTER JOIN", 1, 32,
         "DELETE"},
    };
    for (const TRefusal& refusal : cases) {
        // Names the statement in a failure; the EXPECT checks do not stop the loop, so the
        // remaining rows still run.
        SCOPED_TRACE(refusal.Sql);
        const TStatementError error = Rig.PrepareError(refusal.Sql);
        // Every row shares this code, so only the message and the position tell the refusals
        // apart.
        EXPECT_EQ(error.Code, VDB_SQLPARSE);
        EXPECT_EQ(error.Message, std::string(refusal.Message) + " in " + refusal.Context + " SQL statement");
        EXPECT_EQ(error.Line, refusal.Line);
        EXPECT_EQ(error.Column, refusal.Column);
    }
}

// A select list, ORDER BY or GROUP BY of n items named c1 .. cn.
std::string Items(int n, const std::string& prefix = "a AS c") {
    std::string text;
    // Items(3) gives "a AS c1, a AS c2, a AS c3"; with the prefix "a" it gives "a1, a2, a3". An n
    // below 1 gives an empty text.
    for (int i = 1; i <= n; ++i) text += (i > 1 ? ", " : "") + prefix + std::to_string(i);
    return text;
}

TEST_F(PreparationErrors, TheColumnLimitsAcceptTheirLastAndRefuseOneMore) {
    EXPECT_NO_THROW(Rig.Prepare("SELECT " + Items(1024) + " FROM A"));
    const std::string tooMany = "SELECT " + Items(1025) + " FROM A";
    TStatementError error = Rig.PrepareError(tooMany);
    EXPECT_EQ(error.Message, "Maximum number of columns (1024) exceeded in SELECT SQL statement");
    // find counts from 0 and columns from 1, hence the + 1. The text occurs once, since no shorter
    // alias contains c1025.
    EXPECT_EQ(error.Column, static_cast<int>(tooMany.find("a AS c1025")) + 1) << "at the 1025th column";

    // The items a1 to a1025 name no column of A, so the limit must be reported ahead of any
    // unknown name. The GROUP BY below relies on the same order.
    error = Rig.PrepareError("SELECT a FROM A ORDER BY " + Items(1025, "a"));
    EXPECT_EQ(error.Message, "Maximum number of ORDER BY columns (1024) exceeded in SELECT SQL statement");
    error = Rig.PrepareError("SELECT a, COUNT(*) FROM A GROUP BY " + Items(1025, "a"));
    EXPECT_EQ(error.Message, "Maximum number of GROUP BY columns (1024) exceeded in SELECT SQL statement");
    error = Rig.PrepareError("SELECT DISTINCT " + Items(1025) + " FROM A");
    EXPECT_EQ(error.Message, "Maximum number of columns (1024) exceeded in SELECT SQL statement")
        << "the select list is refused first";
}

}  // namespace
}  // namespace vesora::testing
