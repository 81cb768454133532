// INSERT, UPDATE and DELETE over small tables built here: the rows each
// leaves and the rows it reports, the refusals of their column lists and
// values, parameters as data, BLOB values, and the transaction around a
// change of several rows with its interval commits, aborts and failures.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/core/data_engine.h"
#include "engine/core/engine_errors.h"
#include "execution_rig.h"
#include "param_builder.h"
#include "tests/engine/core/engine_test_support.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;

// t with a primary key on id, and u whose t_id names rows of t (1 twice).
void MakeTables(TSqlRig& rig) {
    rig.Table("t", {{"id"}, {"a"}, {"b"}}, {1});
    rig.Rows("t", {{1, 10, 5}, {2, 20, 5}, {3, 30, 7}, {4, std::nullopt, 7}});
    rig.Table("u", {{"id"}, {"t_id"}, {"v"}});
    rig.Rows("u", {{1, 1, 100}, {2, 1, 200}, {3, 3, 300}});
}

class DataChange : public ::testing::Test {
protected:
    void SetUp() override { MakeTables(Rig); }

    TRows Rows(const std::string& sql) { return RunSql(Rig, sql).Rows; }
    int32_t Run(const std::string& sql) { return RunSql(Rig, sql).Statement->RowsAffected(); }

    TSqlRig Rig;
};

TEST(DataChangeRows, StatementsLeaveTheRowsTheySay) {
    struct TCase {
        const char* Sql;
        int32_t RowsAffected;
        const char* Check;
        TRows Expected;
    } cases[] = {
        {"INSERT INTO t (id, b) VALUES (5, 2 * 3)", 1, "SELECT * FROM t WHERE id = 5", {"5|NULL|6"}},
        {"INSERT INTO t VALUES (6, 60, 8)", 1, "SELECT * FROM t WHERE id = 6", {"6|60|8"}},
        // A source reading its own target is canned: each row is read once.
        {"INSERT INTO t SELECT id + 10, a, b FROM t", 4, "SELECT id FROM t ORDER BY id", {"1", "2", "3", "4", "11", "12", "13", "14"}},
        {"INSERT INTO u SELECT * FROM u", 3, "SELECT * FROM u ORDER BY id, v", {"1|1|100", "1|1|100", "2|1|200", "2|1|200", "3|3|300", "3|3|300"}},
        {"INSERT INTO t (id, a) SELECT id + 20, v FROM u WHERE v > 150", 2, "SELECT id, a FROM t WHERE id > 20 ORDER BY id", {"22|200", "23|300"}},
        {"UPDATE t SET a = a + 1 WHERE b = 5", 2, "SELECT id, a FROM t ORDER BY id", {"1|11", "2|21", "3|30", "4|NULL"}},
        // Every value sees the row as it was.
        {"UPDATE t SET a = b, b = a WHERE id = 1", 1, "SELECT a, b FROM t WHERE id = 1", {"5|10"}},
        {"UPDATE t SET a = 0 WHERE id IN (SELECT t_id FROM u)", 2, "SELECT id, a FROM t WHERE a = 0 ORDER BY id", {"1|0", "3|0"}},
        // A row joined twice is changed for each joined row; the last value stays.
        {"UPDATE t SET a = u.v FROM t JOIN u ON u.t_id = t.id", 3, "SELECT id, a FROM t ORDER BY id", {"1|200", "2|20", "3|300", "4|NULL"}},
        {"DELETE FROM t WHERE b = 7", 2, "SELECT id FROM t ORDER BY id", {"1", "2"}},
        {"DELETE FROM t", 4, "SELECT id FROM t", {}},
        {"DELETE FROM t, u WHERE u.t_id = t.id", 2, "SELECT id FROM t ORDER BY id", {"2", "4"}},
        {"UPDATE t SET a = 1 WHERE id > 100", 0, "SELECT COUNT(*) FROM t WHERE a = 1", {"0"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TSqlRig rig;
        MakeTables(rig);
        EXPECT_EQ(RunSql(rig, test.Sql).Statement->RowsAffected(), test.RowsAffected);
        EXPECT_EQ(RunSql(rig, test.Check).Rows, test.Expected);
    }
}

// An UPDATE whose target is walked along an index on a column it sets: a
// changed row moves in the walk's order, yet every qualifying row is changed
// once for each of its joined rows, no more and no less.
TEST(DataChangeRows, AnUpdateWalkingAnIndexItChangesChangesEachRowOnce) {
    const auto makeTables = [](TSqlRig& rig) {
        rig.Table("w", {{"id"}, {"a"}}, {1}, {IndexDef("ByA", {2})});
        rig.Rows("w", {{1, 5}, {2, 1}, {3, 9}, {4, 3}, {5, 7}, {6, 2}, {7, 8}, {8, 4}});
        rig.Table("x", {{"id"}, {"k"}}, {1}, {IndexDef("ByK", {2})});
        rig.Rows("x", {{1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}});
        // y names row 2 of w twice.
        rig.Table("y", {{"id"}, {"w_id"}, {"v"}});
        rig.Rows("y", {{1, 2, 10}, {2, 6, 20}, {3, 2, 30}});
    };
    struct TCase {
        const char* Sql;
        int32_t RowsAffected;
        TRows Expected;  // id|a of w, by id
    } cases[] = {
        {"UPDATE w SET a = a + 4 WHERE w.a > 2", 6, {"1|9", "2|1", "3|13", "4|7", "5|11", "6|2", "7|12", "8|8"}},
        {"UPDATE w SET a = a + 4 FROM w JOIN x ON x.id = w.id WHERE w.a > 2", 6,
         {"1|9", "2|1", "3|13", "4|7", "5|11", "6|2", "7|12", "8|8"}},
        {"UPDATE w SET a = a - 6 FROM w JOIN x ON x.id = w.id WHERE w.a >= 3 AND x.k = 1", 5,
         {"1|-1", "2|1", "3|9", "4|-3", "5|1", "6|2", "7|2", "8|-2"}},
        {"UPDATE w SET a = 10 - a FROM w JOIN x ON x.id = w.id WHERE w.a < 9", 7,
         {"1|5", "2|9", "3|9", "4|7", "5|3", "6|8", "7|2", "8|6"}},
        // Row 2 meets two rows of y: changed twice, the last value stays.
        {"UPDATE w SET a = a + y.v FROM w JOIN y ON y.w_id = w.id WHERE w.a < 5", 3,
         {"1|5", "2|31", "3|9", "4|3", "5|7", "6|22", "7|8", "8|4"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TSqlRig rig;
        makeTables(rig);
        EXPECT_EQ(RunSql(rig, test.Sql).Statement->RowsAffected(), test.RowsAffected);
        EXPECT_EQ(RunSql(rig, "SELECT id, a FROM w ORDER BY id").Rows, test.Expected);
    }
}

// Each UPDATE shape run as written and with a sub-query appended to its
// WHERE that holds for every row: a statement reading another query marks
// its rows before changing any, so the second run is the reference. Where
// the target's only reader is the walk and nothing it walks by is set, the
// rows are changed as the walk meets them; the rows left and the rows
// counted must not tell the two apart.
TEST(DataChangeRows, AnUpdateChangingRowsAsItMeetsThemLeavesWhatMarkingFirstLeaves) {
    const auto makeTables = [](TSqlRig& rig) {
        // Primary key on id, ByA on a, ByB on b.
        rig.Table("w", {{"id"}, {"a"}, {"b"}}, {1}, {IndexDef("ByA", {2}), IndexDef("ByB", {3})});
        rig.Rows("w", {{1, 5, 1}, {2, 1, 2}, {3, 9, 3}, {4, 3, 1}, {5, 7, 2}, {6, 2, 3}, {7, 8, 1}, {8, 4, 2}});
        rig.Table("one", {{"k"}});
        rig.Rows("one", {{1}});
    };
    struct TCase {
        const char* Sql;
        int32_t RowsAffected;
        TRows Expected;  // id|a|b of w, by id
    } cases[] = {
        // Nothing the walk reads is set: natural order, or along an index kept as it was.
        {"UPDATE w SET b = b + 10", 8,
         {"1|5|11", "2|1|12", "3|9|13", "4|3|11", "5|7|12", "6|2|13", "7|8|11", "8|4|12"}},
        {"UPDATE w SET b = a * 2 WHERE a > 4", 4,
         {"1|5|10", "2|1|2", "3|9|18", "4|3|1", "5|7|14", "6|2|3", "7|8|16", "8|4|2"}},
        {"UPDATE w SET a = b, b = a WHERE id <= 2", 2,
         {"1|1|5", "2|2|1", "3|9|3", "4|3|1", "5|7|2", "6|2|3", "7|8|1", "8|4|2"}},
        // The walk's index key is set: along the primary key, along ByA's range.
        {"UPDATE w SET id = id + 100", 8,
         {"101|5|1", "102|1|2", "103|9|3", "104|3|1", "105|7|2", "106|2|3", "107|8|1", "108|4|2"}},
        {"UPDATE w SET a = a + 3 WHERE a >= 2", 7,
         {"1|8|1", "2|1|2", "3|12|3", "4|6|1", "5|10|2", "6|5|3", "7|11|1", "8|7|2"}},
        // The WHERE reads a field set: a row must be judged as it was.
        {"UPDATE w SET b = b + 1 WHERE b < 3", 6,
         {"1|5|2", "2|1|3", "3|9|3", "4|3|2", "5|7|3", "6|2|3", "7|8|2", "8|4|3"}},
        // A sub-query over the target decides on the rows as they were.
        {"UPDATE w SET a = a + 10 WHERE id IN (SELECT a FROM w WHERE a < 5)", 4,
         {"1|15|1", "2|11|2", "3|19|3", "4|13|1", "5|7|2", "6|2|3", "7|8|1", "8|4|2"}},
        {"UPDATE w SET a = 0 WHERE id > 100", 0,
         {"1|5|1", "2|1|2", "3|9|3", "4|3|1", "5|7|2", "6|2|3", "7|8|1", "8|4|2"}},
    };
    for (const TCase& test : cases) {
        const std::string sql = test.Sql;
        const std::size_t where = sql.find(" WHERE ");
        const std::string marked = where == std::string::npos
                                       ? sql + " WHERE 1 IN (SELECT k FROM one)"
                                       : sql + " AND 1 IN (SELECT k FROM one)";
        for (const std::string& form : {sql, marked}) {
            SCOPED_TRACE(form);
            TSqlRig rig;
            makeTables(rig);
            EXPECT_EQ(RunSql(rig, form).Statement->RowsAffected(), test.RowsAffected);
            EXPECT_EQ(RunSql(rig, "SELECT id, a, b FROM w ORDER BY id").Rows, test.Expected);
        }
    }
}

// An UPDATE rewrites the keys of exactly the indexes whose fields it
// changes, a NULL set or taken away included: each index then finds and
// orders the rows by their new values, and a change that repeats a unique
// key is refused with the row left as it was.
TEST(DataChangeRows, AnUpdateKeepsEveryIndexItTouchesAndNoOther) {
    struct TCase {
        const char* Sql;
        TErrorCode Error;   // the refusal, if any
        TRows ByCode;       // id, code in code order
        TRows ByGroupAge;   // id, grp, age in (grp, age) order
        const char* Lookup;  // a search through one of the indexes (ByAge on age alone)
        TRows Found;
    } cases[] = {
        {"UPDATE z SET v = v + 1", 0, {"1|10", "2|20", "3|30", "4|40"}, {"3|1|NULL", "4|1|-3", "2|1|7", "1|2|5"},
         "SELECT id FROM z WHERE code = 30", {"3"}},
        {"UPDATE z SET code = 100 - code", 0, {"4|60", "3|70", "2|80", "1|90"},
         {"3|1|NULL", "4|1|-3", "2|1|7", "1|2|5"}, "SELECT id FROM z WHERE code = 30", {}},
        {"UPDATE z SET age = NULL WHERE id = 2", 0, {"1|10", "2|20", "3|30", "4|40"},
         {"2|1|NULL", "3|1|NULL", "4|1|-3", "1|2|5"}, "SELECT id FROM z WHERE grp = 1 AND age = 7", {}},
        {"UPDATE z SET age = 9 WHERE id = 3", 0, {"1|10", "2|20", "3|30", "4|40"},
         {"4|1|-3", "2|1|7", "3|1|9", "1|2|5"}, "SELECT id FROM z WHERE grp = 1 AND age = 9", {"3"}},
        // Only the null flag changes.
        {"UPDATE z SET age = 0 WHERE id = 3", 0, {"1|10", "2|20", "3|30", "4|40"},
         {"4|1|-3", "3|1|0", "2|1|7", "1|2|5"}, "SELECT id FROM z WHERE age = 0", {"3"}},
        {"UPDATE z SET grp = 4 WHERE code = 20", 0, {"1|10", "2|20", "3|30", "4|40"},
         {"3|1|NULL", "4|1|-3", "1|2|5", "2|4|7"}, "SELECT id FROM z WHERE grp = 4", {"2"}},
        {"UPDATE z SET v = 9, code = 10 WHERE id = 2", VDB_KEYVIOL, {"1|10", "2|20", "3|30", "4|40"},
         {"3|1|NULL", "4|1|-3", "2|1|7", "1|2|5"}, "SELECT id FROM z WHERE v = 9", {}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TSqlRig rig;
        rig.Table("z", {{"id"}, {"code"}, {"grp"}, {"age"}, {"v"}}, {1},
                  {IndexDef("ByCode", {2}, true), IndexDef("ByGroupAge", {3, 4}), IndexDef("ByAge", {4})});
        rig.Rows("z", {{1, 10, 2, 5, 0}, {2, 20, 1, 7, 0}, {3, 30, 1, std::nullopt, 0}, {4, 40, 1, -3, 0}});
        if (test.Error != 0) {
            TQueryStatement& statement = rig.Prepare(test.Sql);
            EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt({}, {}); }).Code, test.Error);
        } else {
            RunSql(rig, test.Sql);
        }
        EXPECT_EQ(RunSql(rig, "SELECT id, code FROM z ORDER BY code").Rows, test.ByCode);
        EXPECT_EQ(RunSql(rig, "SELECT id, grp, age FROM z ORDER BY grp, age").Rows, test.ByGroupAge);
        EXPECT_EQ(RunSql(rig, test.Lookup).Rows, test.Found);
    }
}

// A DELETE whose IN sub-query reads the target decides on the rows as they
// were when it began: a row deleted early still makes a later one qualify.
TEST(DataChangeRows, ADeleteReadingItsTargetSeesItAsItWas) {
    struct TCase {
        const char* Sql;
        int32_t RowsAffected;
        TRows Expected;  // id of w
    } cases[] = {
        {"DELETE FROM w WHERE id IN (SELECT a FROM w)", 7, {"6"}},
        {"DELETE FROM w WHERE id IN (SELECT a FROM w WHERE a < 6)", 5, {"6", "7", "8"}},
        {"DELETE FROM w WHERE id NOT IN (SELECT a FROM w)", 1, {"1", "2", "3", "4", "5", "7", "8"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TSqlRig rig;
        rig.Table("w", {{"id"}, {"a"}}, {1}, {IndexDef("ByA", {2})});
        rig.Rows("w", {{1, 5}, {2, 1}, {3, 9}, {4, 3}, {5, 7}, {6, 2}, {7, 8}, {8, 4}});
        EXPECT_EQ(RunSql(rig, test.Sql).Statement->RowsAffected(), test.RowsAffected);
        EXPECT_EQ(RunSql(rig, "SELECT id FROM w ORDER BY id").Rows, test.Expected);
    }
}

TEST_F(DataChange, ColumnListsAndValuesAreChecked) {
    struct TCase {
        const char* Sql;
        const char* Message;
        int Line;
        int Column;
    } cases[] = {
        {"INSERT INTO t (id, a) VALUES (1)", "The number of columns must match match the number of values", 1, 20},
        {"INSERT INTO t (id) VALUES (1, 2)", "The number of columns must match match the number of values", 1, 16},
        {"INSERT INTO t VALUES (1, 2)", "The number of columns must match match the number of values", 1, 13},
        {"INSERT INTO t (id, zz) VALUES (1, 2)", "Expected column name but instead found zz", 1, 20},
        {"UPDATE t SET v = 1 FROM t JOIN u ON u.t_id = t.id", "Only columns from the table being updated can be assigned a value", 1, 14},
        {"INSERT INTO t (id) VALUES (a)", "Expected column name but instead found a", 1, 28},
        {"UPDATE t SET a = 'x'", "Expected NULL, Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float, or BCD expression but instead found 'x'", 1, 18},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const TStatementError error = Rig.PrepareError(test.Sql);
        EXPECT_EQ(error.Code, VDB_SQLPARSE);
        EXPECT_NE(error.Message.find(test.Message), std::string::npos) << error.Message;
        EXPECT_EQ(error.Line, test.Line);
        EXPECT_EQ(error.Column, test.Column);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), TRows{"4"});
}

// A value the column cannot take is refused when it is stored, naming the
// column and the value: a number beyond an integer column's range is said to
// be so, whatever road it came by; nothing of the statement stays.
TEST_F(DataChange, AValueTheColumnCannotTakeIsAnExecutionError) {
    Rig.Table("d", {{"id"}, {"n", TYPE_SMALLINT}, {"w", TYPE_WORD}});
    Rig.Rows("d", {{1, 32767, 7}});
    struct TCase {
        const char* Sql;
        std::optional<int32_t> Parameter;  // an integer bound to the one parameter
        const char* Message;
    } cases[] = {
        {"INSERT INTO d VALUES (2, 1.5E20, 0)", {},
         "Value 1.5E20 is out of the range of column n in INSERT statement"},
        {"UPDATE d SET n = -2.5E19", {}, "Value -2.5E19 is out of the range of column n in UPDATE statement"},
        {"UPDATE d SET n = n + 1", {}, "Value 32768 is out of the range of column n in UPDATE statement"},
        {"UPDATE d SET w = w - 8", {}, "Value -1 is out of the range of column w in UPDATE statement"},
        {"UPDATE d SET n = CAST(n AS INTEGER) * 3", {},
         "Value 98301 is out of the range of column n in UPDATE statement"},
        {"INSERT INTO d VALUES (2, ?, 0)", 70000, "Value 70000 is out of the range of column n in INSERT statement"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        TParamBuilder params;
        if (test.Parameter) params.Integer(*test.Parameter);
        const TStatementError error =
            ErrorOf([&] { statement.ExecuteStmt(test.Parameter ? params.Block() : TParamBlock{}, {}); });
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_EQ(error.Message, test.Message);
    }
    EXPECT_EQ(Rows("SELECT id, n, w FROM d"), TRows{"1|32767|7"});
    // The rows of a set operation go into the columns of its first member.
    TQueryStatement& statement = Rig.Prepare("SELECT n FROM d UNION SELECT id + 99999 FROM d");
    const TStatementError error = ErrorOf([&] { statement.ExecuteStmt({}, {}); });
    EXPECT_EQ(error.Code, VDB_SQLEXEC);
    EXPECT_EQ(error.Message, "Value 100000 is out of the range of column n in UNION, INTERSECT, or EXCEPT operation");
}

TEST_F(DataChange, ParameterValuesStayData) {
    Rig.Table("n", {{"id"}, {"s", TYPE_STRING, 40}});
    TQueryStatement& statement = Rig.Prepare("INSERT INTO n VALUES (?, ?)");
    TParamBuilder params;
    params.Integer(1).Text("x'; DROP TABLE t --");
    statement.ExecuteStmt(params.Block(), {});
    EXPECT_EQ(statement.RowsAffected(), 1);
    EXPECT_EQ(Rows("SELECT s FROM n"), TRows{"x'; DROP TABLE t --"});
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), TRows{"4"});
}

TEST_F(DataChange, MoreThan1024ParametersAreRefusedBeforeAnythingRuns) {
    const auto text = [](int count) {
        std::string sql = "INSERT INTO t (id) SELECT id FROM u WHERE id IN (";
        for (int i = 0; i < count; ++i)
            sql += i == 0 ? "?" : ", ?";
        return sql + ")";
    };
    EXPECT_EQ(Rig.PrepareError(text(1025)).Code, VDB_INTERNALLIMIT);
    EXPECT_EQ(Rig.Prepare(text(1024)).ParamCount(), 1024);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), TRows{"4"});
}

TEST_F(DataChange, BlobValues) {
    Rig.Table("m", {{"id"}, {"memo", TYPE_BLOB, 0, SUBTYPE_MEMO}});
    // Every posted memo lets go of its BLOB: more posts than BLOBs may stay open.
    for (int i = 1; i <= 300; ++i)
        ASSERT_EQ(Run("INSERT INTO m VALUES (" + std::to_string(i) + ", 'text " + std::to_string(i) + "')"), 1);
    EXPECT_EQ(Run("UPDATE m SET memo = memo + '!' WHERE id <= 200"), 200);
    EXPECT_EQ(Rows("SELECT memo FROM m WHERE id IN (1, 300)"), (TRows{"text 1!", "text 300"}));
    // The BLOB is emptied, and the engine keeps an empty BLOB as no value.
    EXPECT_EQ(Run("UPDATE m SET memo = NULL WHERE id = 1"), 1);
    EXPECT_EQ(Rows("SELECT id FROM m WHERE memo IS NULL"), (TRows{"1"}));
    EXPECT_EQ(Run("INSERT INTO m SELECT id + 1000, memo FROM m WHERE id <= 3"), 3);
    EXPECT_EQ(Rows("SELECT id, memo FROM m WHERE id > 1000 ORDER BY id"),
              (TRows{"1001|NULL", "1002|text 2!", "1003|text 3!"}));
}

// Emptying a memo gives its blocks back: as many new memos of the same
// length take them again and the BLOB file does not grow. A memo merely
// marked NULL would keep its blocks for nobody.
TEST_F(DataChange, SettingAMemoToNullFreesItsBlocks) {
    Rig.Table("m", {{"id"}, {"memo", TYPE_BLOB, 0, SUBTYPE_MEMO}});
    const std::string text(5000, 'x');
    const auto insert = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            ASSERT_EQ(Run("INSERT INTO m VALUES (" + std::to_string(i) + ", '" + text + "')"), 1);
    };
    const std::string blobFile = Rig.Dir.File("m.blb");
    insert(1, 20);
    const auto filled = std::filesystem::file_size(blobFile);
    EXPECT_EQ(Run("UPDATE m SET memo = NULL"), 20);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM m WHERE memo IS NULL"), TRows{"20"});
    insert(21, 40);
    EXPECT_EQ(std::filesystem::file_size(blobFile), filled);
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM m WHERE memo IS NULL"), TRows{"20"});
}

// --- Transactions -------------------------------------------------------------------------------------------

// A table of n rows of about 100 bytes: id and a 95-byte text.
class IntervalCommits : public ::testing::Test {
protected:
    void Fill(int32_t count, const std::string& name = "big") {
        Rig.Table(name, {{"id"}, {"s", TYPE_STRING, 80}}, {1});
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName(name);
        cursor.OpenCursor();
        Rig.Directory->StartTrans(false);
        for (int32_t i = 1; i <= count; ++i) {
            TRow row(cursor);
            row.Int("id", i);
            row.Text("s", "row " + std::to_string(i));
            cursor.AppendRecord(row.Data());
        }
        Rig.Directory->CommitTrans(false, true, false);
        RecordSize = cursor.GetRecordSize();
    }

    // Another session of the engine; both wait only briefly for a lock held
    // by the other.
    TDataSession& ShortLockWaits() {
        Rig.Session.SetLockRetryCount(2);
        Rig.Session.SetLockWaitTime(5);
        TDataSession& other = QuickSession(*Rig.Engine);
        other.SetPrivateDir(Rig.PrivatePath());
        other.SetLockRetryCount(2);
        other.SetLockWaitTime(5);
        return other;
    }

    int32_t Count(const std::string& table = "big") {
        return std::stoi(RunSql(Rig, "SELECT COUNT(*) FROM " + table).Rows.at(0));
    }

    // Runs the statement, the progress handler stopping at the first report of at least stopAt percent.
    TQueryStatement& RunAborted(const std::string& sql, int32_t stopAt) { return RunAborted(Rig, sql, stopAt); }
    TQueryStatement& RunAborted(TSqlRig& rig, const std::string& sql, int32_t stopAt) {
        TQueryStatement& statement = rig.Prepare(sql);
        StopAt = stopAt;
        statement.SetQueryProgressHandler(this, [](void* context, int32_t percent, bool& abort) {
            auto& self = *static_cast<IntervalCommits*>(context);
            if (percent >= self.StopAt) abort = true;
        });
        EXPECT_TRUE(statement.ExecuteStmt({}, {}).Aborted);
        return statement;
    }

    TSqlRig Rig;
    int32_t RecordSize = 0;
    int32_t StopAt = 0;
};

TEST_F(IntervalCommits, AnAbortKeepsTheRowsOfTheCompletedIntervals) {
    Fill(2000);
    const int32_t interval = 65536 / RecordSize;
    ASSERT_GT(interval, 100);
    ASSERT_LT(interval, 1000);
    // Stopped within the second interval: the first stays.
    TQueryStatement& statement = RunAborted("DELETE FROM big", 40);
    EXPECT_EQ(statement.RowsAffected(), interval);
    EXPECT_EQ(Count(), 2000 - interval);

    TQueryStatement& update = RunAborted("UPDATE big SET s = 'changed' COMMIT INTERVAL 7", 50);
    EXPECT_EQ(update.RowsAffected() % 7, 0);
    EXPECT_GT(update.RowsAffected(), 0);
    EXPECT_EQ(std::stoi(RunSql(Rig, "SELECT COUNT(*) FROM big WHERE s = 'changed'").Rows.at(0)),
              update.RowsAffected());
}

TEST_F(IntervalCommits, ASecondSessionSeesTheCountFallInSteps) {
    // Records of about 100 bytes (records take whole multiples of 8): the
    // default interval is 65,536 div the record size, 682 rows for 96 bytes.
    Rig.Table("probe", {{"id"}, {"s", TYPE_STRING, 50}});
    int32_t probeSize = 0;
    {
        TDataCursor probe(*Rig.Directory);
        probe.SetTableName("probe");
        probe.OpenCursor();
        probeSize = probe.GetRecordSize();
    }
    constexpr int32_t Total = 100000;
    Rig.Table("big", {{"id"}, {"s", TYPE_STRING, static_cast<uint16_t>(50 + 100 - probeSize)}});
    {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("big");
        cursor.OpenCursor();
        RecordSize = cursor.GetRecordSize();
        ASSERT_GE(RecordSize, 96);
        ASSERT_LE(RecordSize, 104);
        Rig.Directory->StartTrans(false);
        for (int32_t i = 1; i <= Total; ++i) {
            TRow row(cursor);
            row.Int("id", i);
            row.Text("s", "row " + std::to_string(i));
            cursor.AppendRecord(row.Data());
        }
        Rig.Directory->CommitTrans(false, true, false);
    }

    // Another session counts the rows at each progress report.
    TDataSession& other = QuickSession(*Rig.Engine);
    other.SetPrivateDir(Rig.PrivatePath());
    struct TWatch {
        TDataDirectory* Directory;
        std::vector<int32_t> Counts;
    } watch{other.OpenDataDirectory("", Rig.Dir.Path), {}};
    TQueryStatement& statement = Rig.Prepare("DELETE FROM big");
    statement.SetQueryProgressHandler(&watch, [](void* context, int32_t, bool&) {
        auto& watch = *static_cast<TWatch*>(context);
        TQueryStatement count(*watch.Directory);
        count.PrepareStmt("SELECT COUNT(*) FROM big", 1, 1);
        const TExecuteResult result = count.ExecuteStmt({}, {});
        watch.Counts.push_back(std::stoi(ResultRows(*result.ResultCursor).at(0)));
    });
    EXPECT_FALSE(statement.ExecuteStmt({}, {}).Aborted);
    EXPECT_EQ(statement.RowsAffected(), Total);
    EXPECT_EQ(Count(), 0);

    ASSERT_FALSE(watch.Counts.empty());
    std::set<int32_t> steps;
    for (std::size_t i = 0; i < watch.Counts.size(); ++i) {
        const int32_t count = watch.Counts[i];
        EXPECT_EQ((Total - count) % (65536 / RecordSize), 0) << count << " is not the count after a whole interval";
        if (i > 0) {
            EXPECT_LE(count, watch.Counts[i - 1]);
        }
        steps.insert(count);
    }
    EXPECT_GE(steps.size(), 10u) << "the count falls in many steps, not at the end";
}

// The error code of locking a record of the table and letting it go, 0 when had.
uint16_t TryRecordLock(TDataTable& table, int32_t record) {
    try {
        table.LockRecord(record);
        table.ReadUnlock();
        table.UnlockRecord(record);
        return 0;
    } catch (const EVdbEngineError& error) {
        return error.ErrorCode;
    }
}

// Every row an UPDATE changed stays locked against other users until the
// statement ends, and a row another user holds stops it there: the users of
// one process share one descriptor, so their record locks are told apart by
// the file's own list of ranges alone (records in natural order lock
// falling bytes, each before all the others).
TEST_F(IntervalCommits, AnUpdateHoldsTheRowsItChangedAndStopsAtARowHeldElsewhere) {
    Fill(2000);
    Rig.Table("one", {{"k"}});
    Rig.Rows("one", {{1}});
    const int32_t interval = 65536 / RecordSize;
    TDataSession& other = ShortLockWaits();
    TDataTable* theirs = other.OpenDataDirectory("", Rig.Dir.Path)->OpenTable("big");
    constexpr int32_t Held = 1500;

    // Changing rows as the walk meets them, then marking them first (the sub-query).
    for (const std::string value : {"changed", "again"}) {
        const std::string sql = "UPDATE big SET s = '" + value + "'" +
                                (value == "again" ? " WHERE 1 IN (SELECT k FROM one)" : "");
        SCOPED_TRACE(sql);
        theirs->LockRecord(Held);
        theirs->ReadUnlock();
        struct TProbe {
            TDataTable* Table;
            std::vector<uint16_t> Codes;  // their tries on rows 1, 2 and 1999, once
        } probe{theirs, {}};
        TQueryStatement& statement = Rig.Prepare(sql);
        statement.SetQueryProgressHandler(&probe, [](void* context, int32_t percent, bool&) {
            auto& probe = *static_cast<TProbe*>(context);
            // The sub-query's own run reports 100 before the UPDATE walks.
            if (percent < 20 || percent >= 100 || !probe.Codes.empty()) return;
            for (const int32_t record : {1, 2, 1999}) {
                probe.Codes.push_back(TryRecordLock(*probe.Table, record));
            }
        });
        EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt({}, {}); }).Code, VDB_RECLOCKFAILED);
        // Rows already changed are refused; a row ahead of the walk is free.
        EXPECT_EQ(probe.Codes, (std::vector<uint16_t>{VDB_RECLOCKFAILED, VDB_RECLOCKFAILED, 0}));
        // The intervals before the held row stay changed, the rest as they were.
        EXPECT_EQ(Count(), 2000);
        EXPECT_EQ(std::stoi(RunSql(Rig, "SELECT COUNT(*) FROM big WHERE s = '" + value + "'").Rows.at(0)),
                  (Held - 1) / interval * interval);

        // Once the statement is over its rows are free, and once the held row
        // goes the UPDATE changes every row.
        EXPECT_EQ(TryRecordLock(*theirs, 1), 0);
        theirs->UnlockRecord(Held);
        EXPECT_EQ(RunSql(Rig, sql).Statement->RowsAffected(), 2000);
    }
}

// Which of the runs of records (first, last; at most seven runs) another
// process finds some lock byte of taken: it opens the data file itself and
// asks the system.
using TRecordRuns = std::vector<std::pair<int32_t, int32_t>>;
TRecordRuns RecordsLockedForOthers(TSqlRig& rig, const std::string& table, const TRecordRuns& runs) {
    const std::string path = rig.Dir.File(table + ".dat");
    const int64_t top = rig.Engine->Limits().MaxRecordLockOffset;
    const pid_t child = ::fork();
    if (child == 0) {
        const int descriptor = ::open(path.c_str(), O_RDWR);
        int found = descriptor >= 0 ? 0 : 255;
        for (std::size_t n = 0; descriptor >= 0 && n < runs.size(); ++n) {
            struct flock probe {};
            probe.l_type = F_WRLCK;
            probe.l_whence = SEEK_SET;
            probe.l_start = top - runs[n].second;  // higher records lock lower bytes
            probe.l_len = runs[n].second - runs[n].first + 1;
            if (::fcntl(descriptor, F_GETLK, &probe) != 0) found = 255;
            if (found != 255 && probe.l_type != F_UNLCK) found |= 1 << n;
        }
        ::_exit(found);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 255);
    TRecordRuns locked;
    for (std::size_t n = 0; n < runs.size(); ++n)
        if ((WEXITSTATUS(status) & (1 << n)) != 0) locked.push_back(runs[n]);
    return locked;
}

// A statement changing every row, or rows it marked first, locks the rows
// ahead of it in runs of neighbouring records with one call; yet a row
// another user holds stops it at that very row wherever it lies in a run
// (the runs start at row 1 and take 64 records: 449 starts one, 480 is
// inside it, 512 ends it). Another process finds, early in the first
// interval, the rows changed so far locked, a row ahead that the WHERE
// passes over and the rows past the run free; and nothing of the table
// locked once it returns but the row held.
TEST_F(IntervalCommits, ARowHeldElsewhereStopsAStatementLockingRowsInRunsAtThatRow) {
    Rig.Table("one", {{"k"}});
    Rig.Rows("one", {{1}});
    TDataSession& other = ShortLockWaits();
    TDataDirectory* theirs = other.OpenDataDirectory("", Rig.Dir.Path);
    constexpr int32_t Interval = 50;
    int32_t cases = 0;
    for (const int32_t held : {449, 480, 512}) {
        for (const std::string form : {"UPDATE %s SET s = 'changed'", "DELETE FROM %s",
                                       "UPDATE %s SET s = 'changed' WHERE id <> 64 AND 1 IN (SELECT k FROM one)"}) {
            const std::string table = "t" + std::to_string(++cases);
            Fill(600, table);
            std::string sql = form;
            sql.replace(sql.find("%s"), 2, table);
            sql += " COMMIT INTERVAL " + std::to_string(Interval);
            SCOPED_TRACE(sql);
            TDataTable* theirTable = theirs->OpenTable(table);
            theirTable->LockRecord(held);
            theirTable->ReadUnlock();
            const bool skips64 = sql.find("id <> 64") != std::string::npos;
            struct TProbe {
                TSqlRig& Rig;
                std::string Table;
                TRecordRuns Runs;
                TRecordRuns Locked;
                bool Done = false;
            } probe{Rig, table, {{1, 1}, {400, 400}, {599, 599}}};
            // Row 64, which the WHERE passes over, lies in the run the walk is in.
            if (skips64) probe.Runs.push_back({64, 64});
            TQueryStatement& statement = Rig.Prepare(sql);
            statement.SetQueryProgressHandler(&probe, [](void* context, int32_t percent, bool&) {
                auto& probe = *static_cast<TProbe*>(context);
                // The sub-query's own run reports 100 before the UPDATE walks.
                if (percent < 5 || percent >= 100 || probe.Done) return;
                probe.Done = true;
                probe.Locked = RecordsLockedForOthers(probe.Rig, probe.Table, probe.Runs);
            });
            EXPECT_EQ(ErrorOf([&] { statement.ExecuteStmt({}, {}); }).Code, VDB_RECLOCKFAILED);
            ASSERT_TRUE(probe.Done);
            EXPECT_EQ(probe.Locked, (TRecordRuns{{1, 1}}));
            // Every interval before the held row stays, the rest as it was.
            const int32_t kept = (held - 1 - (skips64 ? 1 : 0)) / Interval * Interval;
            if (sql.starts_with("DELETE")) {
                EXPECT_EQ(Count(table), 600 - kept);
            } else {
                EXPECT_EQ(std::stoi(RunSql(Rig, "SELECT COUNT(*) FROM " + table + " WHERE s = 'changed'").Rows.at(0)),
                          kept);
            }
            // Nothing of the table is locked but the row they hold.
            EXPECT_EQ(RecordsLockedForOthers(Rig, table, {{1, held - 1}, {held, held}, {held + 1, 600}}),
                      (TRecordRuns{{held, held}}));
            theirTable->UnlockRecord(held);
        }
    }
}

// Rows are locked ahead a run at a time, not the whole table: another
// process finds a quarter of the way the rows far ahead free. Stopped by
// its progress handler in the middle of a run, a statement leaves no
// record locked once it returns.
TEST_F(IntervalCommits, AnAbortedStatementLetsGoOfTheRowsItLockedAhead) {
    for (const std::string table : {"d", "u"}) {
        const std::string sql = (table == "d" ? "DELETE FROM d" : "UPDATE u SET s = 'changed'");
        SCOPED_TRACE(sql);
        Fill(2000, table);
        struct TProbe {
            TSqlRig& Rig;
            std::string Table;
            TRecordRuns Locked;
            bool Done = false;
        } probe{Rig, table};
        TQueryStatement& statement = Rig.Prepare(sql + " COMMIT INTERVAL 10");
        statement.SetQueryProgressHandler(&probe, [](void* context, int32_t percent, bool& abort) {
            auto& probe = *static_cast<TProbe*>(context);
            if (percent >= 25 && !probe.Done) {
                probe.Done = true;
                probe.Locked = RecordsLockedForOthers(probe.Rig, probe.Table, {{1, 1}, {1500, 2000}});
            }
            if (percent >= 50) abort = true;
        });
        EXPECT_TRUE(statement.ExecuteStmt({}, {}).Aborted);
        EXPECT_EQ(probe.Locked, (TRecordRuns{{1, 1}}));
        EXPECT_GT(statement.RowsAffected(), 0);
        EXPECT_LT(statement.RowsAffected(), 2000);
        EXPECT_EQ(RecordsLockedForOthers(Rig, table, {{1, 2000}}), TRecordRuns{});
    }
}

// INSERT ... SELECT appends to a table without free slots at the records
// after its last one: another process finds, a tenth of the way, the run
// ahead of the rows appended so far locked (at most the rows left), never
// a row already there, and once the statement returns nothing locked. Into
// a table with free slots, the rows go to those slots first, so no run
// ahead is locked from them: the live rows after them stay free.
TEST_F(IntervalCommits, AnInsertSelectLocksTheRecordsItAppendsInRunsPastTheLastRecord) {
    Fill(100, "src");
    struct TCase {
        std::string Table;
        int32_t FreedFrom;  // rows FreedFrom .. 40 deleted first; 0 none
        TRecordRuns Probed;
        TRecordRuns LockedMidway;
    };
    const std::vector<TCase> cases = {
        // 200 rows, 100 appended from 201: at the tenth row 201 .. 209 are in,
        // the run goes to 264 and stops short of 265.
        {"full", 0, {{1, 200}, {250, 264}, {265, 400}}, {{250, 264}}},
        // Slots 5 .. 40 free: the first 36 rows fill them, one at a time.
        {"holes", 5, {{41, 200}, {201, 400}}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        Fill(200, c.Table);
        if (c.FreedFrom > 0)
            RunSql(Rig, "DELETE FROM " + c.Table + " WHERE id >= " + std::to_string(c.FreedFrom) + " AND id <= 40");
        struct TProbe {
            TSqlRig& Rig;
            const TCase& Case;
            TRecordRuns Locked;
            bool Done = false;
        } probe{Rig, c};
        TQueryStatement& statement =
            Rig.Prepare("INSERT INTO " + c.Table + " SELECT id + 1000, s FROM src COMMIT INTERVAL 7");
        statement.SetQueryProgressHandler(&probe, [](void* context, int32_t percent, bool&) {
            auto& probe = *static_cast<TProbe*>(context);
            if (percent < 10 || probe.Done) return;
            probe.Done = true;
            probe.Locked = RecordsLockedForOthers(probe.Rig, probe.Case.Table, probe.Case.Probed);
        });
        statement.ExecuteStmt({}, {});
        ASSERT_TRUE(probe.Done);
        EXPECT_EQ(probe.Locked, c.LockedMidway);
        EXPECT_EQ(statement.RowsAffected(), 100);
        EXPECT_EQ(RecordsLockedForOthers(Rig, c.Table, {{1, 400}}), TRecordRuns{});
        EXPECT_EQ(RunSql(Rig, "SELECT COUNT(*), MIN(id), MAX(id) FROM " + c.Table + " WHERE id > 1000").Rows,
                  (TRows{"100|1001|1100"}));
    }
}

TEST_F(IntervalCommits, AnIntervalOfZeroCommitsEveryRow) {
    Fill(50);
    TQueryStatement& written = RunAborted("DELETE FROM big COMMIT INTERVAL 0", 10);
    EXPECT_GT(written.RowsAffected(), 0);
    EXPECT_EQ(Count(), 50 - written.RowsAffected());

    // Records larger than twice the data buffers: the computed interval is 0.
    TSqlRig small([](TDataEngine& engine) { engine.SetMaxTableDataBufferSize(MinTableDataBufferSize); });
    std::vector<TColumnDef> columns{{"id"}};
    for (int i = 0; i < 40; ++i)
        columns.push_back({"c" + std::to_string(i), TYPE_STRING, 500});
    small.Table("wide", columns);
    small.Rows("wide", {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}});
    TQueryStatement& wide = RunAborted(small, "DELETE FROM wide", 30);
    EXPECT_GT(wide.RowsAffected(), 0);
    EXPECT_EQ(RunSql(small, "SELECT COUNT(*) FROM wide").Rows, TRows{std::to_string(10 - wide.RowsAffected())});
}

TEST_F(IntervalCommits, AFailureInMidStatementKeepsTheCompletedIntervals) {
    Fill(10);
    Rig.Table("src", {{"id"}});
    Rig.Rows("src", {{101}, {102}, {103}, {104}, {105}, {106}, {107}, {5}, {108}});
    TQueryStatement& statement = Rig.Prepare("INSERT INTO big (id) SELECT id FROM src COMMIT INTERVAL 3");
    const TStatementError error = ErrorOf([&] { statement.ExecuteStmt({}, {}); });
    EXPECT_EQ(error.Code, VDB_KEYVIOL);
    EXPECT_EQ(statement.RowsAffected(), 6);
    EXPECT_EQ(Count(), 16);
    EXPECT_FALSE(Rig.Directory->InTransaction());
}

TEST_F(IntervalCommits, InsideTheCallersTransaction) {
    Fill(20);
    // Without COMMIT INTERVAL nothing is committed: a rollback undoes it all.
    Rig.Directory->StartTrans(false);
    EXPECT_EQ(RunSql(Rig, "DELETE FROM big WHERE id <= 10").Statement->RowsAffected(), 10);
    EXPECT_TRUE(Rig.Directory->InTransaction());
    Rig.Directory->RollbackTrans(false);
    EXPECT_EQ(Count(), 20);
    // With it, each interval is committed and the transaction goes on.
    Rig.Directory->StartTrans(false);
    EXPECT_EQ(RunSql(Rig, "DELETE FROM big WHERE id <= 10 COMMIT INTERVAL 4").Statement->RowsAffected(), 10);
    EXPECT_TRUE(Rig.Directory->InTransaction());
    Rig.Directory->RollbackTrans(false);
    EXPECT_EQ(Count(), 12);
}

}  // namespace
}  // namespace vesora::testing
