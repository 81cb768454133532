// SELECT execution over small tables built here: row limits and TOP, live
// and canned results, DISTINCT, RecordIDs, @@IDENTITY, IN sub-queries,
// progress and its abort, re-execution, and the plan of an execution.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>

#include "engine/core/engine_errors.h"
#include "engine/sql/data_query.h"
#include "execution_rig.h"
#include "param_builder.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;

class SelectRows : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Table("t", {{"id"}, {"a"}, {"b"}}, {1});
        Rig.Rows("t", {{1, 10, 5}, {2, 20, 5}, {3, 30, 7}, {4, std::nullopt, 7}, {5, 50, 9}});
        Rig.Table("u", {{"id"}, {"t_id"}, {"v"}});
        Rig.Rows("u", {{1, 1, 100}, {2, 1, 200}, {3, 3, 300}, {4, 9, 400}});
        Rig.Table("empty", {{"id"}, {"x"}});
    }

    // A new table of `count` rows (id, a = 1) keyed on id: its name.
    std::string ManyRows(int32_t count) {
        const std::string table = "many" + std::to_string(++ManyTables);
        Rig.Table(table, {{"id"}, {"a"}}, {1});
        std::vector<std::vector<std::optional<int32_t>>> rows;
        for (int32_t id = 1; id <= count; ++id) rows.push_back({id, 1});
        Rig.Rows(table, rows);
        return table;
    }
    int32_t ManyTables = 0;

    TRows Rows(const std::string& sql, bool live = false, int32_t maxRows = -1) {
        return RunSql(Rig, sql, live, maxRows).Rows;
    }

    TSqlRig Rig;
};

TEST_F(SelectRows, LimitsAndTop) {
    struct TCase {
        const char* Sql;
        int32_t MaxRows;
        TRows Expected;
    } cases[] = {
        // Without ORDER BY the first rows come in the driver's order.
        {"SELECT id FROM t TOP 3", -1, {"1", "2", "3"}},
        // ORDER BY without an index: every candidate read, the first three of that order kept.
        {"SELECT id, a FROM t ORDER BY a DESC TOP 3", -1, {"5|50", "3|30", "2|20"}},
        {"SELECT id, b FROM t ORDER BY b, id DESC TOP 3", -1, {"2|5", "1|5", "4|7"}},
        {"SELECT id FROM t TOP 0", -1, {}},
        {"SELECT id FROM t", 0, {}},
        {"SELECT id FROM t WHERE b > 5", 2, {"3", "4"}},
        {"SELECT t.id, u.v FROM t JOIN u ON u.t_id = t.id ORDER BY u.v DESC TOP 2", -1, {"3|300", "1|200"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql, false, test.MaxRows), test.Expected);
    }
}

TEST_F(SelectRows, LiveAndCannedGiveTheSameRows) {
    for (const char* sql : {"SELECT id, a FROM t WHERE b = 7", "SELECT id FROM t WHERE a > 15 AND a < 45",
                            "SELECT id, a + b AS s FROM t WHERE NOT (b = 5)", "SELECT * FROM t WHERE a IS NULL"}) {
        SCOPED_TRACE(sql);
        const TRun live = RunSql(Rig, sql, true);
        EXPECT_TRUE(live.Statement->ResultIsLive());
        EXPECT_EQ(live.Rows, Rows(sql));
    }
}

// A text function's result column holds the function's result, live or
// canned: REPLACE with a longer replacement, REPEAT by a column's count, and
// case mappings that lengthen a character's bytes come whole. A result
// beyond the longest text a column can hold is refused, never cut; a
// statement that may give one is therefore never live.
TEST_F(SelectRows, TextFunctionsComeWhole) {
    Rig.Table("w", {{"id"}, {"s", TYPE_STRING, 10}, {"n"}, {"r", TYPE_STRING, 6}});
    {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("w");
        cursor.OpenCursor();
        TRow row(cursor);
        row.Int("id", 1).Text("s", "banana").Int("n", 3).Text("r", "xyz");
        cursor.AppendRecord(row.Data());
        TRow accented(cursor);
        accented.Int("id", 2).Text("s", "\u0149\u0149\u0149\u0149\u0149").Int("n", 60).Text("r", "\u023A\u023A\u023A");
        cursor.AppendRecord(accented.Data());
    }
    struct TCase {
        std::string Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT REPLACE('a' WITH 'xy' IN 'banana') FROM w WHERE id = 1", {"bxynxynxy"}},
        {"SELECT REPLACE('a' WITH 'xy' IN 'banana') = 'bxynxynxy' FROM w WHERE id = 1", {"true"}},
        {"SELECT REPLACE('a' WITH r IN s) FROM w WHERE id = 1", {"bxyznxyznxyz"}},
        {"SELECT REPLACE(LEFT(s, 1) WITH r IN s) FROM w WHERE id = 1", {"xyzanana"}},
        {"SELECT REPLACE('an' WITH '' IN s) FROM w WHERE id = 1", {"ba"}},
        {"SELECT REPEAT(s, n) FROM w WHERE id = 1", {"bananabananabanana"}},
        {"SELECT REPEAT('ab', 4) FROM w WHERE id = 1", {"abababab"}},
        {"SELECT UPPER(s), LOWER(r) FROM w WHERE id = 2",
         {"\u02BCN\u02BCN\u02BCN\u02BCN\u02BCN|\u2C65\u2C65\u2C65"}},
        {"SELECT CONCAT(s WITH r) FROM w WHERE id = 1", {"bananaxyz"}},
    };
    for (const TCase& test : cases) {
        for (const bool live : {false, true}) {
            SCOPED_TRACE(test.Sql + (live ? " (live)" : ""));
            EXPECT_EQ(Rows(test.Sql, live), test.Expected);
        }
    }
    // 60 times five two-byte characters: beyond any text column.
    for (const bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "canned");
        const TStatementError error = ErrorOf([&] { Rows("SELECT REPEAT(s, n) AS r FROM w WHERE id = 2", live); });
        EXPECT_EQ(error.Code, VDB_SQLEXEC);
        EXPECT_EQ(error.Message, "Text value too long for column r");
        EXPECT_EQ(Rows("SELECT REPEAT(s, n) AS r FROM w WHERE id = 1", live), TRows{"bananabananabanana"});
    }
}

// A column of the same type and width as its source field is copied into
// the result from the record's bytes; a text as storing its value leaves
// it. Each statement, ordered without an index, gives the rows of the same
// statement whose columns go through their values (an expression of each),
// in the same order: trailing spaces dropped except in a fixed column,
// bytes after a text's end ignored, an empty text NULL, a text filling its
// field with no end cut on a whole character, NULL numbers; French
// collation, equal keys in the order read, DESC, several columns, a
// condition, TOP and DISTINCT.
TEST_F(SelectRows, OrderedColumnsCopiedFromTheirBytesKeepTheirValues) {
    constexpr uint32_t French = 0x040C;
    Rig.Table("w", {{"id"}, {"s", TYPE_STRING, 8}, {"f", TYPE_STRING, 6, SUBTYPE_FIXED}, {"n"}}, {}, {}, French);
    // A row; `bytes`, when given, written into s as they stand.
    struct TWRow {
        int32_t Id;
        const char* Text;
        const char* Fixed;
        std::optional<int32_t> N;
        std::string Bytes;
    };
    const auto append = [&](const std::vector<TWRow>& rows) {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("w");
        cursor.OpenCursor();
        for (const TWRow& values : rows) {
            TRow row(cursor);
            row.Int("id", values.Id);
            if (values.Text != nullptr) row.Text("s", values.Text);
            if (!values.Bytes.empty()) {
                const TFieldDesc& desc = cursor.GetFieldDescByName("s");
                uint8_t* at = row.Data() + desc.Offset;
                std::memset(at + 1, 0, desc.DataSize);
                std::memcpy(at + 1, values.Bytes.data(), std::min<std::size_t>(values.Bytes.size(), desc.DataSize));
                at[0] = 1;
            }
            if (values.Fixed != nullptr) row.Text("f", values.Fixed);
            if (values.N) row.Int("n", *values.N);
            cursor.AppendRecord(row.Data());
        }
    };
    append({{1, "banane", "ab  ", 3, {}},
            {2, nullptr, nullptr, std::nullopt, std::string("pomme  \0xy", 10)},
            {3, "", "", 0, {}},
            {4, "\u00C9clair", " c", 3, {}},
            {5, "\u00E9clair", "c ", 3, {}},
            {6, "abcdefg", "ab  ", -2, {}},
            {7, "\u00E9t\u00E9s", nullptr, 3, {}},
            {9, nullptr, "", 5, "\u00E9\u00E9\u00E9"},
            {10, "Eclair", "ab", 3, {}}});
    struct TCase {
        std::string Plain;
        std::string ByValue;
    } cases[] = {
        {"SELECT id, s, n FROM w ORDER BY s", "SELECT id + 0 AS id, s || '' AS s, n + 0 AS n FROM w ORDER BY s"},
        {"SELECT id, s, n FROM w ORDER BY s NOCASE",
         "SELECT id + 0 AS id, s || '' AS s, n + 0 AS n FROM w ORDER BY s NOCASE"},
        {"SELECT id, s FROM w ORDER BY s DESC", "SELECT id + 0 AS id, s || '' AS s FROM w ORDER BY s DESC"},
        {"SELECT id, n, s FROM w ORDER BY n DESC, s", "SELECT id + 0 AS id, n + 0 AS n, s || '' AS s FROM w ORDER BY n DESC, s"},
        {"SELECT s, id FROM w WHERE n = 3 ORDER BY s NOCASE",
         "SELECT s || '' AS s, id + 0 AS id FROM w WHERE n = 3 ORDER BY s NOCASE"},
        {"SELECT id, s, n FROM w ORDER BY n, s TOP 4", "SELECT id + 0 AS id, s || '' AS s, n + 0 AS n FROM w ORDER BY n, s TOP 4"},
        {"SELECT DISTINCT n, s FROM w ORDER BY s", "SELECT DISTINCT n + 0 AS n, s || '' AS s FROM w ORDER BY s"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Plain);
        EXPECT_EQ(Rows(test.Plain), Rows(test.ByValue));
    }
    // A text filling its field with no end, which no expression takes: cut
    // on a whole character as storing its value cuts it.
    append({{8, nullptr, "x", 5, std::string(64, 'z')}, {11, nullptr, "y", 5, "\u00E9\u00E9\u00E9\u00E9\u00E9"}});
    // What the copies hold (\u00E9 sorts with e); a fixed column keeps its trailing spaces.
    EXPECT_EQ(Rows("SELECT id, s FROM w WHERE id IN (2, 8, 11) ORDER BY s"),
              (TRows{"11|\u00E9\u00E9\u00E9\u00E9", "2|pomme", "8|zzzzzzzz"}));
    EXPECT_EQ(Rows("SELECT id, f FROM w ORDER BY f, id"),
              (TRows{"2|NULL", "3|NULL", "7|NULL", "9|NULL", "4| c", "10|ab", "1|ab  ", "6|ab  ", "5|c ", "8|x", "11|y"}));
}

TEST_F(SelectRows, DistinctCountsTheRowsItKeeps) {
    // Rows differing only in a column not selected are one row.
    EXPECT_EQ(Rows("SELECT DISTINCT b FROM t"), (TRows{"5", "7", "9"}));
    // MaxRowCount counts distinct rows, never the duplicates read on the way.
    EXPECT_EQ(Rows("SELECT DISTINCT b FROM t", false, 2).size(), 2u);
    EXPECT_EQ(Rows("SELECT DISTINCT b FROM t", false, 3), (TRows{"5", "7", "9"}));
}

// A DISTINCT holds the record hashes of the rows it kept in memory up to a
// limit and then searches the result's Distinct index: a repeat is dropped
// whether its first copy came before the limit or after it.
TEST_F(SelectRows, DistinctDropsRepeatsOnEitherSideOfItsMemoryLimit) {
    Rig.Table("d", {{"id"}, {"v"}, {"w"}});
    Rig.Rows("d", {{1, 1, 0},  {2, 2, 0},  {3, std::nullopt, 0}, {4, 3, 0},  {5, 4, 1}, {6, 5, 0},
                   {7, 3, 0},  {8, 1, 0},  {9, std::nullopt, 0}, {10, 6, 0}, {11, 2, 0}, {12, 6, 0},
                   {13, 7, 0}, {14, 4, 1}, {15, 4, 0}});
    struct TRestore {
        int64_t Limit = TDataQuery::DistinctHashLimit;
        ~TRestore() { TDataQuery::DistinctHashLimit = Limit; }
    } restore;
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT DISTINCT v FROM d", {"1", "2", "NULL", "3", "4", "5", "6", "7"}},
        {"SELECT DISTINCT v, w FROM d", {"1|0", "2|0", "NULL|0", "3|0", "4|1", "5|0", "6|0", "7|0", "4|0"}},
        {"SELECT DISTINCT d.v FROM d JOIN t ON t.id = d.v", {"1", "2", "3", "4", "5"}},
    };
    for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{4}, restore.Limit}) {
        TDataQuery::DistinctHashLimit = limit;
        for (const TCase& test : cases) {
            SCOPED_TRACE(std::string(test.Sql) + " with a limit of " + std::to_string(limit));
            EXPECT_EQ(Rows(test.Sql), test.Expected);
            EXPECT_EQ(Rows(test.Sql, false, 4), TRows(test.Expected.begin(), test.Expected.begin() + 4));
        }
    }
}

// TOP counts distinct rows, whether the result is ordered through an index
// of the table (tb, read in that order and stopped early) or through its own
// (t, every candidate read).
TEST_F(SelectRows, TopCountsDistinctRows) {
    Rig.Table("tb", {{"id"}, {"a"}, {"b"}}, {1}, {IndexDef("ByB", {3})});
    Rig.Rows("tb", {{1, 10, 5}, {2, 20, 5}, {3, 30, 7}, {4, std::nullopt, 7}, {5, 50, 9}});
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT DISTINCT b FROM %s ORDER BY b TOP 2", {"5", "7"}},
        {"SELECT DISTINCT b FROM %s ORDER BY b DESC TOP 2", {"9", "7"}},
        {"SELECT DISTINCT b FROM %s ORDER BY 1 TOP 1", {"5"}},
        {"SELECT DISTINCT b FROM %s ORDER BY b TOP 0", {}},
        {"SELECT DISTINCT b FROM %s ORDER BY b TOP 9", {"5", "7", "9"}},
        {"SELECT DISTINCT x.b FROM %s x JOIN u ON u.t_id = x.id ORDER BY 1 TOP 1", {"5"}},
        // Without ORDER BY: the first distinct rows in the table's order.
        {"SELECT DISTINCT b FROM %s TOP 2", {"5", "7"}},
        // With GROUP BY the DISTINCT is dropped; TOP keeps the first groups.
        {"SELECT DISTINCT b, COUNT(*) FROM %s GROUP BY b ORDER BY b TOP 2", {"5|2", "7|2"}},
        // After UNION the TOP applies to the merged rows.
        {"SELECT DISTINCT b FROM %s UNION SELECT v FROM u ORDER BY 1 TOP 2", {"5", "7"}},
        // A member's own TOP (it has no ORDER BY of its own) keeps its first distinct rows.
        {"SELECT v FROM u WHERE v > 300 UNION SELECT DISTINCT b FROM %s TOP 2", {"400", "5", "7"}},
    };
    for (const TCase& test : cases)
        for (const char* table : {"t", "tb"}) {
            std::string sql = test.Sql;
            sql.replace(sql.find("%s"), 2, table);
            SCOPED_TRACE(sql);
            EXPECT_EQ(Rows(sql), test.Expected);
        }
}

// An ORDER BY no index serves, with TOP: among equal values the rows that
// came first stay, whether the last kept place is taken by a tie or a later
// row pushes one out; under DISTINCT a row pushed out may come back once.
TEST_F(SelectRows, TopKeepsTheFirstOfEqualRowsInTheOrderTheyCame) {
    Rig.Table("ties", {{"id"}, {"v"}, {"w"}});
    Rig.Rows("ties", {{1, 7, 1}, {2, 7, 2}, {3, 5, 1}, {4, 9, 1}, {5, 5, 2}, {6, 7, 1}, {7, 5, 1}, {8, 3, 2}});
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT id, v FROM ties ORDER BY v TOP 2", {"8|3", "3|5"}},
        {"SELECT id, v FROM ties ORDER BY v TOP 4", {"8|3", "3|5", "5|5", "7|5"}},
        {"SELECT id, v FROM ties ORDER BY v DESC TOP 3", {"4|9", "1|7", "2|7"}},
        {"SELECT id, v FROM ties WHERE id < 7 ORDER BY v TOP 1", {"3|5"}},
        {"SELECT id, v, w FROM ties ORDER BY v DESC, w DESC TOP 2", {"4|9|1", "2|7|2"}},
        {"SELECT id, w, v FROM ties ORDER BY w, v DESC TOP 3", {"4|1|9", "1|1|7", "6|1|7"}},
        {"SELECT id, v FROM ties ORDER BY v TOP 0", {}},
        // A TOP beyond the rows, and one too large to hold in memory: every row, ordered.
        {"SELECT v, id FROM ties ORDER BY v, id DESC TOP 20", {"3|8", "5|7", "5|5", "5|3", "7|6", "7|2", "7|1", "9|4"}},
        {"SELECT v, id FROM ties ORDER BY v, id DESC TOP 2000000",
         {"3|8", "5|7", "5|5", "5|3", "7|6", "7|2", "7|1", "9|4"}},
        {"SELECT DISTINCT v FROM ties ORDER BY v DESC TOP 2", {"9", "7"}},
        {"SELECT DISTINCT v FROM ties ORDER BY v TOP 3", {"3", "5", "7"}},
        {"SELECT DISTINCT v, w FROM ties ORDER BY v TOP 3", {"3|2", "5|1", "5|2"}},
        // The combinations of a product, every one sorting before the last kept.
        {"SELECT a.id, b.id, a.v, b.v FROM ties a, ties b ORDER BY a.v DESC, b.v DESC TOP 3",
         {"4|4|9|9", "4|1|9|7", "4|2|9|7"}},
        {"SELECT DISTINCT a.v, b.v FROM ties a, ties b ORDER BY 1, 2 TOP 3", {"3|3", "3|5", "3|7"}},
        // A row is judged by its ORDER BY values before the rest is filled in:
        // every ORDER BY column counts, whichever table or place it has.
        {"SELECT id, w, v FROM ties ORDER BY 3 DESC, 2 DESC TOP 3", {"4|1|9", "2|2|7", "1|1|7"}},
        {"SELECT a.id, b.w FROM ties a JOIN ties b ON b.id = a.id ORDER BY b.w DESC, a.id DESC TOP 3",
         {"8|2", "5|2", "2|2"}},
        {"SELECT id, v * 10 + w AS k FROM ties ORDER BY k DESC TOP 2", {"4|91", "2|72"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

TEST_F(SelectRows, CannedSingleTableResultKeepsSourceRecordIDs) {
    TDataCursor source(*Rig.Directory);
    source.SetTableName("t");
    source.OpenCursor();
    std::vector<int32_t> expected;
    std::vector<uint8_t> record(static_cast<std::size_t>(source.GetRecordSize()));
    source.SetToBegin();
    while (source.GetNextRecord(record.data()) == 0)
        if (record[0] == 0) expected.push_back(TDataCursor::GetRecordID(record.data()));
    // Deleting the first record makes the RecordIDs differ from row numbers.
    source.SetToBegin();
    ASSERT_EQ(source.GetNextRecord(record.data()), 0);
    source.DeleteRecord(record.data());
    expected.erase(expected.begin());

    const TRun run = RunSql(Rig, "SELECT a FROM t WHERE b > 0");
    TDataCursor& result = *run.Result.ResultCursor;
    std::vector<int32_t> ids;
    result.SetToBegin();
    std::vector<uint8_t> row(static_cast<std::size_t>(result.GetRecordSize()));
    while (result.GetNextRecord(row.data()) == 0) ids.push_back(TDataCursor::GetRecordID(row.data()));
    EXPECT_EQ(ids, expected);
}

TEST_F(SelectRows, IdentityAfterAnAppend) {
    Rig.Table("counted", {{"n", TYPE_INTEGER, 0, SUBTYPE_AUTOINC}, {"x"}});
    Rig.Rows("counted", {{std::nullopt, 1}, {std::nullopt, 2}});
    const TRun run = RunSql(Rig, "SELECT @@IDENTITY");
    EXPECT_EQ(run.Rows, (TRows{"2"}));
    EXPECT_EQ(run.Result.ResultCursor->GetFieldDesc(1).GetName(), "Identity");
}

TEST_F(SelectRows, InSubQueries) {
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT id FROM t WHERE id IN (SELECT t_id FROM u)", {"1", "3"}},
        {"SELECT id FROM t WHERE id NOT IN (SELECT t_id FROM u)", {"2", "4", "5"}},
        // An empty sub-query: IN is false, NOT IN true.
        {"SELECT id FROM t WHERE id IN (SELECT x FROM empty)", {}},
        {"SELECT id FROM t WHERE id NOT IN (SELECT x FROM empty)", {"1", "2", "3", "4", "5"}},
        // A canned sub-query (an expression column).
        {"SELECT id FROM t WHERE a IN (SELECT v / 10 FROM u)", {"1", "2", "3"}},
        // Correlated: the sub-query's rows depend on the outer row.
        {"SELECT id FROM t WHERE id IN (SELECT t_id FROM u WHERE u.v > t.a * 15)", {"1"}},
        {"SELECT id FROM t WHERE id NOT IN (SELECT t_id FROM u WHERE u.v > t.a * 10)", {"2", "3", "4", "5"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

// "<head> (<filler items>, <wanted>, <filler items>)": the wanted items
// stand in the middle and at the end of a long list, so that an item lost or
// cut in any copy of the list shows as a missing row.
std::string LongInList(const std::string& head, const std::string& filler, const std::string& wanted) {
    std::string sql = head + " (";
    for (int n = 0; n < 2000; ++n) sql += filler + std::to_string(n + 1000) + (filler.empty() ? ", " : "', ");
    sql += wanted + ", ";
    for (int n = 2000; n < 4000; ++n) sql += filler + std::to_string(n + 1000) + (filler.empty() ? ", " : "', ");
    return sql + wanted + ")";
}

// Lists of thousands of constants, through the table filter, through the
// evaluator (an expression on the left), in a join condition, converted to
// the column's type, and texts as long as the column holds.
TEST_F(SelectRows, LongInListsKeepEveryItem) {
    Rig.Table("s", {{"id"}, {"name", TYPE_STRING, 60}});
    {
        TDataCursor cursor(*Rig.Directory);
        cursor.SetTableName("s");
        cursor.OpenCursor();
        const char* const names[] = {"x", "a name of exactly forty characters, long", "Zoé"};
        for (int32_t id = 1; id <= 3; ++id) {
            TRow row(cursor);
            row.Int("id", id).Text("name", names[id - 1]);
            cursor.AppendRecord(row.Data());
        }
    }
    const std::string names = "'x', 'a name of exactly forty characters, long'";
    struct TCase {
        std::string Sql;
        TRows Expected;
    } cases[] = {
        {LongInList("SELECT id FROM t WHERE a IN", "", "30, 50"), {"3", "5"}},
        // Conditions are two-valued: a NULL is in no list.
        {LongInList("SELECT id FROM t WHERE a NOT IN", "", "30, 50"), {"1", "2", "4"}},
        {LongInList("SELECT id FROM t WHERE a + 0 IN", "", "10, 30"), {"1", "3"}},
        {LongInList("SELECT id FROM t WHERE a IN", "", "20.0, 2147483648"), {"2"}},
        {LongInList("SELECT t.id, u.v FROM t JOIN u ON u.t_id = t.id AND u.v IN", "", "200, 300"),
         {"1|200", "3|300"}},
        {LongInList("SELECT id FROM s WHERE name IN", "'", names), {"1", "2"}},
        {LongInList("SELECT id FROM s WHERE UPPER(name) IN", "'", "'ZOÉ'"), {"3"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql.substr(0, 60));
        EXPECT_EQ(Rows(test.Sql), test.Expected);
        EXPECT_EQ(RunSql(Rig, test.Sql, true).Rows, test.Expected);
    }
}

// The same IN list answered through an index and record by record.
TEST_F(SelectRows, InListsGiveTheSameRowsWithAndWithoutAnIndex) {
    Rig.Table("n", {{"id"}, {"name", TYPE_STRING, 20}, {"f", TYPE_FLOAT}}, {1}, {}, 1036);
    for (const char* sql :
         {"CREATE INDEX nom ON n (name)", "CREATE INDEX flottant ON n (f)",
         "INSERT INTO n VALUES (1, 'Zoé', 1)", "INSERT INTO n VALUES (2, 'zoe', 2)", "INSERT INTO n VALUES (3, '', 3)",
         "INSERT INTO n VALUES (4, 'ZOÉ', 4)", "INSERT INTO n VALUES (5, NULL, 2.5)",
         "INSERT INTO n VALUES (6, 'abc', 6)"})
        RunSql(Rig, sql);
    struct TCase {
        const char* Condition;  // written for the column "c"
        TRows Expected;
    } cases[] = {
        {"c IN (3, 1, 3, 99)", {"1", "3"}},
        {"c NOT IN (3, 1)", {"2", "4", "5", "6"}},
        {"c IN (NULL, 2)", {"2"}},
        {"c NOT IN (2, NULL)", {"1", "3", "4", "5", "6"}},
        {"c IN (2.0, 2.5, 4)", {"2", "4"}},
    };
    const struct {
        const char* Column;
        const char* Served;
        const char* Unserved;
    } columns[] = {{"id", "id", "id + 0"}};
    const auto replaced = [](std::string condition, const std::string& column) {
        condition.replace(condition.find('c'), 1, column);
        return condition;
    };
    for (const auto& column : columns)
        for (const TCase& test : cases) {
            const std::string served = replaced(test.Condition, column.Served);
            SCOPED_TRACE(served);
            EXPECT_EQ(Rows("SELECT id FROM n WHERE " + served + " ORDER BY id"), test.Expected);
            EXPECT_EQ(Rows("SELECT id FROM n WHERE " + replaced(test.Condition, column.Unserved) + " ORDER BY id"),
                      test.Expected);
        }
    const struct {
        const char* Served;
        const char* Unserved;
        TRows Expected;
    } texts[] = {
        // An empty text is stored as NULL, and the empty constant is NULL too.
        {"name IN ('zoe', '', 'zoe')", "name || '' IN ('zoe', '', 'zoe')", {"2", "3", "5"}},
        {"name NOT IN ('Zoé', NULL)", "name || '' NOT IN ('Zoé', NULL)", {"2", "4", "6"}},
        {"UPPER(name) IN (UPPER('zoé'), UPPER('ABC'))", "UPPER(name || '') IN (UPPER('zoé'), UPPER('ABC'))",
         {"1", "2", "4", "6"}},
        {"f IN (2.5, 1, 1)", "f + 0 IN (2.5, 1, 1)", {"1", "5"}},
        {"f NOT IN (2.5, NULL)", "f + 0 NOT IN (2.5, NULL)", {"1", "2", "3", "4", "6"}},
    };
    // The served lists are answered by their index, the others are not.
    const auto plan = [&](const std::string& condition) {
        TQueryStatement& statement = Rig.Prepare("SELECT id FROM n WHERE " + condition);
        return statement.ExecuteStmt({}, {.GeneratePlan = true}).PlanText;
    };
    EXPECT_NE(plan("id IN (3, 1, 3, 99)").find("is OPTIMIZED, covers 3 rows"), std::string::npos);
    EXPECT_NE(plan("f NOT IN (2.5, 1)").find("is OPTIMIZED"), std::string::npos);
    EXPECT_EQ(plan("id + 0 IN (3, 1)").find("is OPTIMIZED"), std::string::npos);
    for (const auto& test : texts) {
        SCOPED_TRACE(test.Served);
        EXPECT_EQ(Rows(std::string("SELECT id FROM n WHERE ") + test.Served + " ORDER BY id"), test.Expected);
        EXPECT_EQ(Rows(std::string("SELECT id FROM n WHERE ") + test.Unserved + " ORDER BY id"), test.Expected);
    }
}

TEST_F(SelectRows, ExecutingAgainSeesNewValuesAndRebuildsFilters) {
    TQueryStatement& statement = Rig.Prepare("SELECT id FROM t WHERE b = 7");
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), (TRows{"3", "4"}));
    Rig.Rows("t", {{6, 60, 7}});
    TDataCursor* cursor = statement.ExecuteStmt({}, {}).ResultCursor;
    EXPECT_EQ(ResultRows(*cursor), (TRows{"3", "4", "6"}));
    EXPECT_EQ(statement.RowsAffected(), 3);
    EXPECT_EQ(cursor->GetFilters().size(), 0u) << "a canned result carries no filter";
}

TEST_F(SelectRows, ParametersAndJoinsAreTakenAnewAtEachExecution) {
    TQueryStatement& statement =
        Rig.Prepare("SELECT t.id, u.v FROM t JOIN u ON u.t_id = t.id WHERE t.b = ? ORDER BY u.v");
    TParamBuilder five;
    five.Integer(5);
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt(five.Block(), {}).ResultCursor), (TRows{"1|100", "1|200"}));
    TParamBuilder seven;
    seven.Integer(7);
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt(seven.Block(), {}).ResultCursor), (TRows{"3|300"}));
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt(five.Block(), {}).ResultCursor), (TRows{"1|100", "1|200"}));
}

// A join no index serves: the inner table's rows come in the order its
// filtered cursor gives them (the order they were written, past a deleted
// one, whatever its primary index), texts are equal under the locale
// (accents never count, case does), and a NULL equals only a NULL.
class JoinWithoutIndex : public SelectRows {
protected:
    void SetUp() override {
        Rig.Table("o", {{"id"}, {"k", TYPE_STRING, 12}}, {}, {}, 1036);
        Rig.Table("i", {{"id"}, {"k", TYPE_STRING, 12}}, {1}, {}, 1036);
        Run(*Rig.Directory,
            {"INSERT INTO o VALUES (1, 'Zoe')", "INSERT INTO o VALUES (2, NULL)", "INSERT INTO o VALUES (3, 'nobody')",
             "INSERT INTO i VALUES (5, 'Zoé')", "INSERT INTO i VALUES (3, 'zoe')", "INSERT INTO i VALUES (1, 'Zoe')",
             "INSERT INTO i VALUES (4, NULL)", "INSERT INTO i VALUES (6, 'Zoe')", "INSERT INTO i VALUES (2, 'ZOE')",
             "DELETE FROM i WHERE id = 6"});
    }

    static void Run(TDataDirectory& directory, const std::vector<std::string>& statements) {
        for (const std::string& sql : statements) {
            TQueryStatement statement(directory);
            statement.PrepareStmt(sql, 1, 1);
            statement.ExecuteStmt({}, {});
        }
    }
};

TEST_F(JoinWithoutIndex, InnerRowsComeInTheirCursorsOrderAndNullEqualsOnlyNull) {
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT o.id, i.id FROM o LEFT OUTER JOIN i ON i.k = o.k", {"1|5", "1|1", "2|4", "3|NULL"}},
        {"SELECT o.id, i.id, i.k FROM o JOIN i ON i.k = o.k ORDER BY 2", {"1|1|Zoe", "2|4|NULL", "1|5|Zoé"}},
        {"SELECT o.id, i.id FROM o JOIN i ON i.k = o.k AND i.id > 1", {"1|5", "2|4"}},
        {"SELECT o.id, i.id FROM o JOIN i ON o.k = i.k WHERE o.id = 1 ORDER BY 2 DESC TOP 1", {"1|5"}},
        {"SELECT i.id FROM o RIGHT OUTER JOIN i ON i.k = o.k ORDER BY 1", {"1", "2", "3", "4", "5"}},
        // A condition of the inner table alone filters its cursor before the join's filter does.
        {"SELECT o.id, i.id FROM o JOIN i ON i.k = o.k WHERE i.id <> 1", {"1|5", "2|4"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

// Inner rows whose judged fields repeat: each outer row gets its own
// verdicts, and rows that agree on the join field but not on another field
// the condition reads are judged apart.
TEST_F(JoinWithoutIndex, RepeatedInnerValuesAreJudgedForEachOuterRow) {
    Rig.Table("p", {{"id"}, {"k", TYPE_STRING, 8}, {"lo"}}, {}, {}, 1036);
    Rig.Table("q", {{"id"}, {"k", TYPE_STRING, 8}, {"n"}}, {1}, {}, 1036);
    Run(*Rig.Directory, {"INSERT INTO p VALUES (1, 'a', 0)", "INSERT INTO p VALUES (2, 'b', 5)",
                         "INSERT INTO p VALUES (3, 'a', 2)", "INSERT INTO p VALUES (4, 'c', 0)",
                         "INSERT INTO q VALUES (1, 'a', 1)", "INSERT INTO q VALUES (2, 'b', 9)",
                         "INSERT INTO q VALUES (3, 'a', 3)", "INSERT INTO q VALUES (4, 'a', 1)",
                         "INSERT INTO q VALUES (5, 'b', 1)", "INSERT INTO q VALUES (6, 'A', 7)"});
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT p.id, q.id FROM p JOIN q ON q.k = p.k", {"1|1", "1|3", "1|4", "2|2", "2|5", "3|1", "3|3", "3|4"}},
        {"SELECT p.id, q.id FROM p JOIN q ON q.k = p.k AND q.n > p.lo", {"1|1", "1|3", "1|4", "2|2", "3|3"}},
        {"SELECT p.id, q.id FROM p LEFT OUTER JOIN q ON q.k = p.k AND q.n > p.lo",
         {"1|1", "1|3", "1|4", "2|2", "3|3", "4|NULL"}},
        {"SELECT p.id, q.id FROM p JOIN q ON UPPER(q.k) = UPPER(p.k) AND q.n > p.lo",
         {"1|1", "1|3", "1|4", "1|6", "2|2", "3|3", "3|6"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

// Another process changes the inner table between two executions of one
// prepared statement: the second sees the rows as they are then.
TEST_F(JoinWithoutIndex, EachExecutionReadsTheInnerTableAsItIsThen) {
    TQueryStatement& statement = Rig.Prepare("SELECT o.id, i.id FROM o LEFT OUTER JOIN i ON i.k = o.k");
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), (TRows{"1|5", "1|1", "2|4", "3|NULL"}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            auto engine = TableEngine();
            TDataSession& session = QuickSession(*engine);
            session.SetPrivateDir(Rig.PrivatePath());
            Run(*session.OpenDataDirectory("", Rig.Dir.Path),
                {"DELETE FROM i WHERE id = 1", "UPDATE i SET k = 'Zoe' WHERE id = 3",
                 "UPDATE i SET k = 'nobody' WHERE id = 4"});
            status = 0;
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), (TRows{"1|5", "1|3", "2|NULL", "3|4"}));
}

// The inner table is read into memory inside this session's transaction:
// its changed and deleted rows as the transaction left them, whether held
// in the cache or, past the held bound, waiting in the spill file, and the
// rows it added, which live in the cache alone past the end of the file;
// then as they were once it rolls back.
TEST_F(JoinWithoutIndex, TheInnerTableIsReadAsThisSessionsTransactionLeftIt) {
    constexpr int32_t Count = 2000;
    auto expected = [&](bool changed) {
        TRows ids;
        for (int32_t id = 1; id <= Count + (changed ? 100 : 0); ++id) {
            int32_t g = id > Count ? (id % 2 == 0 ? 3 : 4) : id % 5;
            if (changed && id <= Count && id % 7 == 0) g = 3;
            if (changed && id <= Count && id % 11 == 0) continue;
            if (g == 3) ids.push_back(std::to_string(id));
        }
        return ids;
    };
    for (const std::size_t heldBound : {DefaultHeldBlockBytes, std::size_t{1024}}) {
        SCOPED_TRACE(heldBound);
        Rig.Engine->SetHeldBlockBytes(heldBound);
        const std::string inner = "v" + std::to_string(heldBound);
        const std::string outer = "w" + std::to_string(heldBound);
        const std::string sql =
            "SELECT v.id FROM " + outer + " w JOIN " + inner + " v ON v.g = w.g ORDER BY 1";
        Rig.Table(inner, {{"id"}, {"g"}}, {1});
        Rig.Table(outer, {{"id"}, {"g"}});
        std::vector<std::vector<std::optional<int32_t>>> rows;
        for (int32_t id = 1; id <= Count; ++id) rows.push_back({id, id % 5});
        Rig.Rows(inner, rows);
        Rig.Rows(outer, {{1, 3}});
        ASSERT_EQ(Rows(sql), expected(false));
        Rig.Directory->StartTrans(false);
        std::vector<std::string> changes{"UPDATE " + inner + " SET g = 3 WHERE MOD(id, 7) = 0",
                                         "DELETE FROM " + inner + " WHERE MOD(id, 11) = 0"};
        for (int32_t id = Count + 1; id <= Count + 100; ++id)
            changes.push_back("INSERT INTO " + inner + " VALUES (" + std::to_string(id) + ", " +
                              (id % 2 == 0 ? "3" : "4") + ")");
        Run(*Rig.Directory, changes);
        EXPECT_EQ(Rows(sql), expected(true));
        Rig.Directory->RollbackTrans(false);
        EXPECT_EQ(Rows(sql), expected(false));
    }
}

struct TProgressLog {
    std::vector<int32_t> Percents;
    int32_t AbortAt = -1;
    std::function<void()> OnReport;
};

void LogProgress(void* context, int32_t percent, bool& abort) {
    auto& log = *static_cast<TProgressLog*>(context);
    log.Percents.push_back(percent);
    if (log.OnReport) log.OnReport();
    if (static_cast<int32_t>(log.Percents.size()) == log.AbortAt) abort = true;
}

// Tables named side by side without a join condition: a term on one of
// them keeps that table's rows before they are combined, so its other rows
// are read once, not once for every combination of the tables before it.
TEST_F(SelectRows, AConditionOnOneOfTablesSideBySideIsTestedWhereThatTableIsRead) {
    constexpr int32_t Count = 60;
    for (const char* name : {"a", "b", "c"}) {
        Rig.Table(name, {{"id"}, {"n"}});
        std::vector<std::vector<std::optional<int32_t>>> rows;
        for (int32_t id = 1; id <= Count; ++id) rows.push_back({id, id % 7});
        Rig.Rows(name, rows);
    }
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT COUNT(*) FROM a, b, c WHERE c.id < 10", {std::to_string(Count * Count * 9)}},
        {"SELECT COUNT(*) FROM a, b, c WHERE c.n = 3 AND b.id <= 2", {std::to_string(Count * 2 * 9)}},
        {"SELECT a.id, b.id, c.id FROM a, b, c WHERE c.id < 3 AND a.id = 1 AND b.id > 58",
         {"1|59|1", "1|59|2", "1|60|1", "1|60|2"}},
        // Terms over two tables still go to the combined rows.
        {"SELECT COUNT(*) FROM a, b, c WHERE c.id < 10 AND a.id + b.id = 3", {"18"}},
    };
    TDataCursor inner(*Rig.Directory);
    inner.SetTableName("c");
    inner.OpenCursor();
    const TCacheStatistics& reads = inner.Table()->GetDataFile().Statistics();
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const uint32_t before = reads.Requests;
        EXPECT_EQ(Rows(test.Sql), test.Expected);
        // Each combination before c reads c's kept rows (at most 9) and the
        // few reads that find the first of them, never all of c's rows.
        EXPECT_LE(reads.Requests - before, static_cast<uint32_t>(Count * Count * 16));
    }
}

TEST_F(SelectRows, AbortAtTheFirstReportKeepsTheRowsSoFar) {
    Rig.Session.SetProgressSteps(2);  // a report every 50 %
    // The report comes as the third row is reached: the first two made rows.
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT id FROM t", {"1", "2"}},
        {"SELECT id, a FROM t ORDER BY a DESC TOP 3", {"2|20", "1|10"}},
        {"SELECT b, COUNT(*) FROM t GROUP BY b", {"5|2"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        TQueryStatement& statement = Rig.Prepare(test.Sql);
        TProgressLog log{.AbortAt = 1};
        statement.SetQueryProgressHandler(&log, &LogProgress);
        const TExecuteResult result = statement.ExecuteStmt({}, {});
        EXPECT_TRUE(result.Aborted);
        EXPECT_EQ(log.Percents, (std::vector<int32_t>{60}));
        EXPECT_EQ(ResultRows(*result.ResultCursor), test.Expected);
    }
}

TEST_F(SelectRows, ProgressNeverPassesAHundred) {
    Rig.Session.SetProgressSteps(100);
    TQueryStatement& statement = Rig.Prepare("SELECT id FROM t");
    TProgressLog log;
    // Rows appended to the driver while it is read: more rows than counted.
    TDataCursor writer(*Rig.Directory);
    writer.SetTableName("t");
    writer.OpenCursor();
    int32_t next = 100;
    log.OnReport = [&] {
        if (next >= 110) return;
        std::vector<uint8_t> record(static_cast<std::size_t>(writer.GetRecordSize()), 0);
        writer.InitNewRecord(record.data());
        const int32_t id = next++;
        writer.SetFieldValue(1, record.data(), reinterpret_cast<const uint8_t*>(&id));
        writer.AppendRecord(record.data());
    };
    statement.SetQueryProgressHandler(&log, &LogProgress);
    const TExecuteResult result = statement.ExecuteStmt({}, {});
    EXPECT_FALSE(result.Aborted);
    ASSERT_FALSE(log.Percents.empty());
    for (const int32_t percent : log.Percents) EXPECT_LE(percent, 100);
    EXPECT_TRUE(std::is_sorted(log.Percents.begin(), log.Percents.end()));
    EXPECT_EQ(log.Percents.back(), 100);
}

// Records changed and deleted by another statement of the session while the
// rows are made (from the progress report), just ahead of the row reached
// and far ahead: the rows show them as they are when reached. The table
// starts with free slots, so that the report comes amid the slots the walk
// has read at once.
TEST_F(SelectRows, ChangesMadeWhileTheRowsAreMadeAreSeenWhenReached) {
    constexpr int32_t Count = 1000;
    const auto run = [&](const std::string& sql) {
        TQueryStatement statement(*Rig.Directory);
        statement.PrepareStmt(sql, 1, 1);
        statement.ExecuteStmt({}, {});
    };
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT id, a FROM many WHERE a <> 1", {"17|7", "19|7", "500|7"}},
        {"SELECT id, a FROM many WHERE a <> 1 OR id = 18", {"17|7", "19|7", "500|7"}},
        {"SELECT DISTINCT a FROM many", {"1", "7"}},
        {"SELECT id, a FROM many ORDER BY a DESC TOP 3", {"17|7", "19|7", "500|7"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const std::string table = ManyRows(Count);
        run("DELETE FROM " + table + " WHERE id <= 5");
        Rig.Session.SetProgressSteps(100);
        // The first report comes at the 10th row, in slot 15, amid the run of slots 11-20.
        TProgressLog log;
        log.OnReport = [&] {
            if (log.Percents.size() != 1) return;
            run("UPDATE " + table + " SET a = 7 WHERE id IN (17, 19, 500)");
            run("DELETE FROM " + table + " WHERE id = 18");
        };
        std::string sql = test.Sql;
        sql.replace(sql.find("many"), 4, table);
        TQueryStatement& statement = Rig.Prepare(sql);
        statement.SetQueryProgressHandler(&log, &LogProgress);
        EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), test.Expected);
        ASSERT_FALSE(log.Percents.empty());
    }
}

// A session that looks for changes at every step reads the rows under the
// table's read lock a stretch at a time instead of once per record. The
// lock is let go for a progress report, the statement's own or that of a
// sub-query run inside the walk: another session's change made there goes
// in at once and shows in the rows reached after it; and the table is free
// again once the rows are made.
TEST_F(SelectRows, AStrictSessionLetsOthersWriteBetweenItsStretches) {
    constexpr int32_t Count = 800;
    auto engine = TableEngine();
    TDataSession& other = QuickSession(*engine);
    other.SetPrivateDir(Rig.PrivatePath());
    TDataDirectory& elsewhere = *other.OpenDataDirectory("", Rig.Dir.Path);
    const auto runThere = [&](const std::string& sql) {
        TQueryStatement statement(elsewhere);
        statement.PrepareStmt(sql, 1, 1);
        statement.ExecuteStmt({}, {});
    };
    Rig.Session.SetStrictChangeDetection(true);
    Rig.Session.SetProgressSteps(100);
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT id, a FROM many WHERE a <> 1 ORDER BY a DESC, id", {"700|7", "750|7"}},
        {"SELECT id, a FROM many ORDER BY a DESC, id TOP 3", {"700|7", "750|7", "1|1"}},
        {"SELECT DISTINCT a FROM many", {"1", "7"}},
        // A sub-query run for each row reports its own progress inside the walk.
        {"SELECT id, a FROM many m WHERE a <> 1 AND id NOT IN (SELECT x FROM few WHERE x = m.id) ORDER BY a DESC, id",
         {"700|7", "750|7"}},
    };
    Rig.Table("few", {{"x"}});
    Rig.Rows("few", {{5}});
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        const std::string table = ManyRows(Count);
        TProgressLog log;
        // Well inside the walk, ahead of the rows changed.
        log.OnReport = [&] {
            if (log.Percents.size() != 40) return;
            runThere("UPDATE " + table + " SET a = 7 WHERE id IN (700, 750)");
            runThere("DELETE FROM " + table + " WHERE id = 790");
        };
        std::string sql = test.Sql;
        sql.replace(sql.find("many"), 4, table);
        TQueryStatement& statement = Rig.Prepare(sql);
        statement.SetQueryProgressHandler(&log, &LogProgress);
        EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), test.Expected);
        ASSERT_GE(log.Percents.size(), 40u);
        EXPECT_NO_THROW(runThere("UPDATE " + table + " SET a = 2 WHERE id = 1"));
    }
}

TEST_F(SelectRows, ThePlanTellsWhereEachConditionWent) {
    Rig.Table("named", {{"id"}, {"name", TYPE_STRING, 20}}, {1}, {IndexDef("ByName", {2})});
    TQueryStatement& statement =
        Rig.Prepare("SELECT t.id, u.v FROM t LEFT OUTER JOIN u ON u.t_id = t.id WHERE u.v = 100 AND t.b = 5");
    const std::string plan = statement.ExecuteStmt({}, {.GeneratePlan = true}).PlanText;
    EXPECT_NE(plan.find("SQL statement (Executed with"), std::string::npos);
    EXPECT_NE(plan.find("Result set will be canned"), std::string::npos);
    EXPECT_NE(plan.find("being the target of an OUTER join"), std::string::npos);
    EXPECT_NE(plan.find("rows affected in"), std::string::npos);
    EXPECT_EQ(ResultRows(*statement.GetResultCursor()), (TRows{"1|100"}));

    TQueryStatement& indexed = Rig.Prepare("SELECT id FROM named WHERE name = 'X'");
    const std::string indexedPlan = indexed.ExecuteStmt({}, {.GeneratePlan = true}).PlanText;
    EXPECT_NE(indexedPlan.find("is OPTIMIZED, covers 0 rows or index keys"), std::string::npos) << indexedPlan;
    EXPECT_NE(indexedPlan.find("before any joins"), std::string::npos);
}

// Under strict change detection a SELECT reads its tables in runs of steps
// under one read lock, each run as long as the table's records divided by
// TableMaxReadLockCount: with 1, one run reads a whole table. The rows are
// those of reading step by step (runs of one step, the fixture's tables
// being smaller than its setting), and a change another process makes
// between two executions shows: nothing stays locked after one.
TEST_F(SelectRows, StrictReadRunsGiveTheRowsOfReadingStepByStep) {
    TSqlRig runs([](TDataEngine& engine) { engine.SetTableMaxReadLockCount(1); });
    const auto execute = [](TDataDirectory& directory, const std::vector<std::string>& statements) {
        for (const std::string& sql : statements) {
            TQueryStatement statement(directory);
            statement.PrepareStmt(sql, 1, 1);
            statement.ExecuteStmt({}, {});
        }
    };
    runs.Table("t", {{"id"}, {"a"}, {"b"}}, {1});
    runs.Table("u", {{"id"}, {"t_id"}, {"v"}});
    execute(*runs.Directory, {"INSERT INTO t SELECT * FROM \"" + Rig.Dir.File("t") + "\"",
                              "INSERT INTO u SELECT * FROM \"" + Rig.Dir.File("u") + "\""});
    Rig.Session.SetStrictChangeDetection(true);
    runs.Session.SetStrictChangeDetection(true);
    for (const char* sql : {"SELECT id, a FROM t WHERE b = 7 UNION ALL SELECT id, v FROM u WHERE v > 150",
                            "SELECT id, b FROM t UNION SELECT t_id, v FROM u ORDER BY 2 DESC",
                            "SELECT t.id, u.v FROM t JOIN u ON u.t_id = t.id ORDER BY u.v",
                            "SELECT id, a + b AS s FROM t WHERE a > 15 ORDER BY s DESC"}) {
        SCOPED_TRACE(sql);
        const TRows rows = RunSql(runs, sql).Rows;
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows, Rows(sql));
    }

    TQueryStatement& statement = runs.Prepare("SELECT id FROM t WHERE b = 7 UNION ALL SELECT id FROM u WHERE v > 250");
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), (TRows{"3", "3", "4", "4"}));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        try {
            auto engine = TableEngine();
            TDataSession& session = QuickSession(*engine);
            session.SetPrivateDir(runs.PrivatePath());
            execute(*session.OpenDataDirectory("", runs.Dir.Path),
                    {"UPDATE t SET b = 7 WHERE id = 5", "INSERT INTO u VALUES (5, 1, 500)"});
            status = 0;
        } catch (...) {
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor), (TRows{"3", "3", "4", "4", "5", "5"}));
}

// COUNT(*) answers from its table's filter: each term is placed, and the
// table scanned for it, once (the shortcut used to place every term in both
// passes, so an unindexed condition read the whole table twice).
TEST_F(SelectRows, ACountPlacesEachTermOnce) {
    const struct {
        const char* Sql;
        const char* Count;
    } cases[] = {
        {"SELECT COUNT(*) FROM t WHERE b + 0 = 7", "2"},
        {"SELECT COUNT(*) FROM t WHERE id > 1", "4"},
        {"SELECT COUNT(*) FROM t WHERE a IS NULL OR b = 9", "2"},
    };
    const auto occurrences = [](const std::string& text, const std::string& part) {
        int count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        TQueryStatement& statement = Rig.Prepare(c.Sql);
        const std::string plan = statement.ExecuteStmt({}, {.GeneratePlan = true}).PlanText;
        EXPECT_EQ(occurrences(plan, "before any joins"), 1) << plan;
        EXPECT_EQ(ResultRows(*statement.GetResultCursor()), TRows{c.Count});
    }
}

}  // namespace
}  // namespace vesora::testing
