// Grouped SELECTs and set operations over small typed tables: aggregates
// of each kind over NULLs, negative numbers and floats, groups with HAVING,
// running sums and TOP, limits that count groups; UNION, INTERSECT and
// EXCEPT with their ALL forms, member conversion and chains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <variant>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;
using TValue = std::variant<std::nullptr_t, int16_t, int32_t, int64_t, double, std::string>;

// Appends one row, values in field order.
void Insert(TSqlRig& rig, const std::string& table, const std::vector<TValue>& values) {
    // Each call opens its own cursor on the table. The values go in as raw bytes, so the C++ type
    // of each must match its column: int16_t for SMALLINT, int32_t for INTEGER, double for FLOAT.
    TDataCursor cursor(*rig.Directory);
    cursor.SetTableName(table);
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    cursor.InitNewRecord(record.data());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Field numbers start at 1, so values[0] goes to field 1.
        const auto number = static_cast<int32_t>(i) + 1;
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // A null pointer in place of the value's address sets the field to NULL.
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    cursor.SetFieldValue(number, record.data(), nullptr);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    cursor.SetFieldValue(number, record.data(), reinterpret_cast<const uint8_t*>(value.c_str()));
                } else {
                    cursor.SetFieldValue(number, record.data(), reinterpret_cast<const uint8_t*>(&value));
                }
            },
            values[i]);
    }
    cursor.AppendRecord(record.data());
}

// Rows here keeps the order of the result, so these tests check the order of groups as well as
// their content.
class Grouping : public ::testing::Test {
protected:
    TRows Rows(const std::string& sql, int32_t maxRows = -1) { return RunSql(Rig, sql, false, maxRows).Rows; }
    TSqlRig Rig;
};

// Without GROUP BY the whole input is one group, and it gives a row even when no record qualifies:
// counts are then 0 and the other aggregates NULL.
TEST_F(Grouping, AggregatesOfOneGroup) {
    Rig.Table("n", {{"i"}, {"f", TYPE_FLOAT}, {"s", TYPE_SMALLINT}});
    Rig.Table("empty", {{"i"}});
    Rig.Table("nulls", {{"i"}});
    Rig.Rows("nulls", {{std::nullopt}, {std::nullopt}});
    // Both values of i are negative, so a maximum that began at 0 would show. 0.1 has no exact
    // binary form, so rounding in the deviation of three equal values could leave a tiny nonzero
    // or negative variance.
    Insert(Rig, "n", {nullptr, 0.1, int16_t{-5}});
    Insert(Rig, "n", {int32_t{-5}, 0.1, int16_t{2}});
    Insert(Rig, "n", {int32_t{-3}, 0.1, nullptr});
    // For f the mean is 3 and the squared deviations add up to 2; divided by n - 1 = 1 that is 2,
    // whose root is the expected 1.4142135623731. For i, 3 / 2 truncates to 1.
    Rig.Table("pair", {{"i"}, {"f", TYPE_FLOAT}});
    Insert(Rig, "pair", {int32_t{1}, 2.0});
    Insert(Rig, "pair", {int32_t{2}, 4.0});

    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT COUNT(*) FROM empty", {"0"}},
        {"SELECT COUNT(*), COUNT(i), SUM(i), MIN(i) FROM empty", {"0|0|NULL|NULL"}},
        {"SELECT COUNT(*) FROM n WHERE i > 100", {"0"}},
        {"SELECT SUM(i) FROM nulls", {"NULL"}},
        {"SELECT MAX(i), MIN(i), COUNT(i), COUNT(*) FROM n", {"-3|-5|2|3"}},
        {"SELECT SUM(s), MIN(s), AVG(s) FROM n", {"-3|-5|-1"}},
        // AVG of integers divides the 64-bit sum with truncation; of floats exactly.
        {"SELECT AVG(i), AVG(f) FROM pair", {"1|3"}},
        // The sample standard deviation; equal non-integer values give 0, never a failure.
        {"SELECT STDDEV(f) FROM pair", {"1.4142135623731"}},
        {"SELECT STDDEV(f) FROM n", {"0"}},
        {"SELECT STDDEV(i) FROM n WHERE i = -5", {"0"}},
        {"SELECT SUM(i) + 1, COUNT(*) * 2 FROM pair", {"4|4"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

// The same kinds of aggregate with an index on x, where a NULL in the column must be passed over
// and not given as the minimum.
TEST_F(Grouping, ShortcutsAnswerLikeTheRows) {
    Rig.Table("k", {{"id"}, {"x"}}, {1}, {IndexDef("ByX", {2})});
    Rig.Rows("k", {{1, std::nullopt}, {2, 7}, {3, -2}, {4, 5}});
    Rig.Table("allnull", {{"id"}, {"x"}}, {1}, {IndexDef("ByX", {2})});
    Rig.Rows("allnull", {{1, std::nullopt}, {2, std::nullopt}});
    EXPECT_EQ(Rows("SELECT MIN(x) FROM k"), (TRows{"-2"}));
    EXPECT_EQ(Rows("SELECT MAX(x) FROM k"), (TRows{"7"}));
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM k WHERE x > 0"), (TRows{"2"}));
    // With nothing but NULLs in the column there is no value to find, and the answer is NULL.
    EXPECT_EQ(Rows("SELECT MIN(x) FROM allnull"), (TRows{"NULL"}));
    // The condition is on id, not on the indexed x: ids 1 to 3 leave NULL, 7 and -2.
    EXPECT_EQ(Rows("SELECT MAX(x) FROM k WHERE id < 4"), (TRows{"7"}));
}

TEST_F(Grouping, GroupsHavingRunningSumsAndTop) {
    Rig.Table("g", {{"k"}, {"v"}});
    // The rows of a group are not adjacent, and group 3 holds a NULL: COUNT(*) gives 2 there and
    // COUNT(v) 1, so SUM(v) / COUNT(*) is 0.5. Group 2 sums to 11, which AVG truncates to 5 while
    // the division operator gives 5.5. In descending order the running sum goes 8, 8 + 1 = 9, 9 +
    // 11 = 20, 20 + 30 = 50.
    Rig.Rows("g", {{3, 1}, {1, 10}, {2, 5}, {1, 20}, {3, std::nullopt}, {2, 6}, {4, 8}});
    struct TCase {
        const char* Sql;
        TRows Expected;
    } cases[] = {
        {"SELECT k, COUNT(*), COUNT(v), SUM(v) FROM g GROUP BY k", {"1|2|2|30", "2|2|2|11", "3|2|1|1", "4|1|1|8"}},
        {"SELECT k, COUNT(*) FROM g GROUP BY k HAVING COUNT(*) > 1", {"1|2", "2|2", "3|2"}},
        {"SELECT k, SUM(v) FROM g GROUP BY k HAVING SUM(v) >= 8 ORDER BY 2 DESC", {"1|30", "2|11", "4|8"}},
        // The running sum follows the result's order.
        {"SELECT k, RUNSUM(v) FROM g GROUP BY k ORDER BY k DESC", {"4|8", "3|9", "2|20", "1|50"}},
        {"SELECT k, RUNSUM(v) FROM g GROUP BY k", {"1|30", "2|41", "3|42", "4|50"}},
        {"SELECT k, AVG(v) FROM g GROUP BY k", {"1|15", "2|5", "3|1", "4|8"}},
        // Expressions over the aggregates of each group.
        {"SELECT k, SUM(v) / COUNT(*), MAX(v) - MIN(v) FROM g GROUP BY k", {"1|15|10", "2|5.5|1", "3|0.5|0", "4|8|0"}},
        // TOP keeps the first groups of the result order.
        {"SELECT k, SUM(v) FROM g GROUP BY k ORDER BY 2 DESC TOP 2", {"1|30", "2|11"}},
        {"SELECT k, MAX(v) FROM g GROUP BY k TOP 2", {"1|20", "2|6"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

TEST_F(Grouping, RowLimitsCountGroupsNeverTheirRows) {
    Rig.Table("g", {{"k"}, {"v"}});
    // Group 1 has its third row in fifth place, so a limit of 2 applied to the rows read would
    // give sums of 1 and 1 where 3 and 2 are expected.
    Rig.Rows("g", {{1, 1}, {2, 1}, {1, 1}, {2, 1}, {1, 1}, {3, 1}});
    // Every row of a kept group counts, whatever the limit.
    EXPECT_EQ(Rows("SELECT k, SUM(v) FROM g GROUP BY k", 2), (TRows{"1|3", "2|2"}));
    EXPECT_EQ(Rows("SELECT COUNT(*), SUM(v) FROM g", 1), (TRows{"6|6"}));
    // A limit of 0 drops even the single row that an aggregate without GROUP BY gives.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM g", 0), (TRows{}));
}

// A row joins the group whose key the result's GroupBy index holds equal:
// texts compare under the table's locale (accents never count, case does),
// so a group keeps the text of its first row.
TEST_F(Grouping, RowsJoinTheGroupTheirLocaleKeyEquals) {
    Rig.Table("words", {{"w", TYPE_STRING, 12}, {"v"}}, {}, {}, 1036);
    // The values are powers of two, so each sum tells exactly which rows joined: 5 is 1 + 4 (Été,
    // Ete), 18 is 2 + 16 (ete, été), and 72 is 8 + 64, the two NULLs, which form one group.
    for (const auto& [word, value] : std::vector<std::pair<std::optional<std::string>, int32_t>>{
             {"Été", 1}, {"ete", 2}, {"Ete", 4}, {std::nullopt, 8}, {"été", 16}, {"ÉTÉ", 32}, {std::nullopt, 64}})
        Insert(Rig, "words", {word ? TValue{*word} : TValue{nullptr}, value});
    EXPECT_EQ(Rows("SELECT w, COUNT(*), SUM(v) FROM words GROUP BY w"),
              (TRows{"NULL|2|72", "ete|2|18", "Été|2|5", "ÉTÉ|1|32"}));
}

// More groups than the statement holds in memory: the rows after them still
// find their groups, whichever side of that point each group began on.
TEST_F(Grouping, ManyWideGroupsEachGatherAllTheirRows) {
    // Each group has about 1,930 bytes of key text, so 6000 of them come to more than 11 MB.
    constexpr int32_t Groups = 6000;
    Rig.Table("wide", {{"k1", TYPE_STRING, 500}, {"k2", TYPE_STRING, 500}, {"k3", TYPE_STRING, 500},
                       {"k4", TYPE_STRING, 500}, {"v"}});
    // One cursor serves all 12,000 appends, where Insert would open a new one for each row.
    TDataCursor cursor(*Rig.Directory);
    cursor.SetTableName("wide");
    cursor.OpenCursor();
    std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    // The second pass begins only after every group has had its first row, so each group's two
    // rows lie 6000 rows apart.
    for (int32_t pass = 0; pass < 2; ++pass)
        for (int32_t n = 0; n < Groups; ++n) {
            const int32_t value = pass + 1;
            cursor.InitNewRecord(record.data());
            for (int32_t field = 1; field <= 4; ++field) {
                // The number comes last, so keys of one column differ only after 480 equal
                // characters; with at most four digits the text stays within the field's 500.
                const std::string key = std::string(480, static_cast<char>('a' + field)) + std::to_string(n);
                cursor.SetFieldValue(field, record.data(), reinterpret_cast<const uint8_t*>(key.c_str()));
            }
            cursor.SetFieldValue(5, record.data(), reinterpret_cast<const uint8_t*>(&value));
            cursor.AppendRecord(record.data());
        }
    const TRows rows = Rows("SELECT k1, k2, k3, k4, COUNT(*), SUM(v) FROM wide GROUP BY k1, k2, k3, k4");
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Groups));
    // Each group gathers two rows with the values 1 and 2, hence a count of 2 and a sum of 3.
    // ASSERT stops at the first wrong row, which keeps thousands of very long texts out of the
    // output.
    for (const std::string& row : rows) ASSERT_EQ(row.substr(row.size() - 4), "|2|3");
}

// The 64-bit sum passes its upper end and continues from the lower one: INT64_MAX + 1 gives
// INT64_MIN, with no error and no change to a wider type.
TEST_F(Grouping, IntegerSumsWrap) {
    Rig.Table("big", {{"l", TYPE_LARGEINT}});
    Insert(Rig, "big", {int64_t{INT64_MAX}});
    Insert(Rig, "big", {int64_t{1}});
    EXPECT_EQ(Rows("SELECT SUM(l) FROM big"), (TRows{std::to_string(INT64_MIN)}));
}

// SetUp fills the tables anew for each test. Table a holds 2 and 4 twice, which is what tells the
// ALL forms from the plain ones.
class SetOperations : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Table("a", {{"x"}});
        Rig.Rows("a", {{1}, {2}, {2}, {3}, {4}, {4}});
        Rig.Table("b", {{"x"}});
        Rig.Rows("b", {{2}, {3}, {4}, {9}});
        Rig.Table("c", {{"x"}});
        Rig.Rows("c", {{3}, {4}, {7}});
        Rig.Table("small", {{"s", TYPE_SMALLINT}});
        Insert(Rig, "small", {int16_t{2}});
        Insert(Rig, "small", {int16_t{-300}});
    }
    TRows Rows(const std::string& sql) {
        TRows rows = RunSql(Rig, sql).Rows;
        // Sorts as text, so "-300" comes before "1". This hides the order of the result: a case
        // with ORDER BY and TOP checks only which rows are kept.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    TSqlRig Rig;
};

// For EXCEPT ALL, b takes one 2, the 3 and one 4 out of a, which leaves 1, 2 and 4. Chains work
// from left to right: a EXCEPT c leaves 1 and 2, and UNION c then adds 3, 4 and 7; taking the
// UNION first would leave only 1 and 2.
TEST_F(SetOperations, MergeRules) {
    struct TCase {
        const char* Sql;
        TRows Expected;  // sorted
    } cases[] = {
        // The duplicates A holds itself go too.
        {"SELECT x FROM a UNION SELECT x FROM b", {"1", "2", "3", "4", "9"}},
        {"SELECT x FROM a UNION ALL SELECT x FROM b", {"1", "2", "2", "2", "3", "3", "4", "4", "4", "9"}},
        {"SELECT x FROM a INTERSECT SELECT x FROM b", {"2", "3", "4"}},
        {"SELECT x FROM a INTERSECT ALL SELECT x FROM b", {"2", "3", "4"}},
        {"SELECT x FROM a EXCEPT SELECT x FROM b", {"1"}},
        // One record goes per member row.
        {"SELECT x FROM a EXCEPT ALL SELECT x FROM b", {"1", "2", "4"}},
        // Every INTERSECT of a chain counts.
        {"SELECT x FROM a INTERSECT SELECT x FROM b INTERSECT SELECT x FROM c", {"3", "4"}},
        {"SELECT x FROM a INTERSECT SELECT x FROM c INTERSECT SELECT x FROM b", {"3", "4"}},
        {"SELECT x FROM a INTERSECT SELECT x FROM b EXCEPT SELECT x FROM c", {"2"}},
        {"SELECT x FROM a EXCEPT SELECT x FROM c UNION SELECT x FROM c", {"1", "2", "3", "4", "7"}},
        // A SMALLINT member into an INTEGER column.
        {"SELECT x FROM a UNION SELECT s FROM small", {"-300", "1", "2", "3", "4"}},
        {"SELECT x FROM c UNION SELECT x FROM a ORDER BY 1 TOP 3", {"1", "2", "3"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Sql);
        EXPECT_EQ(Rows(test.Sql), test.Expected);
    }
}

TEST_F(SetOperations, EqualValuesAreOneRowWhateverTheirStoredBytes) {
    // A text with stray bytes after its end, a NULL with stale value bytes,
    // and a negative zero: each written straight into the record.
    Rig.Table("raw", {{"s", TYPE_STRING, 8}, {"i"}, {"f", TYPE_FLOAT}});
    TDataCursor cursor(*Rig.Directory);
    cursor.SetTableName("raw");
    cursor.OpenCursor();
    const TFieldDesc s = cursor.GetFieldDesc(1);
    const TFieldDesc i = cursor.GetFieldDesc(2);
    const TFieldDesc f = cursor.GetFieldDesc(3);
    // Two rows that are equal as SQL values but differ in the bytes of all three fields.
    for (const auto& [junk, zero] : {std::pair<uint8_t, double>{0x00, 0.0}, {0x5A, -0.0}}) {
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
        cursor.InitNewRecord(record.data());
        // In the record a flag byte at the field's offset (1 for a value, 0 for NULL) comes before
        // the value. The fill must come first: "ab" and its end byte then cover three bytes, and
        // the junk stays behind them.
        std::memset(record.data() + s.Offset + 1, junk, s.DataSize);
        std::memcpy(record.data() + s.Offset + 1, "ab", 3);
        record[s.Offset] = 1;
        std::memset(record.data() + i.Offset + 1, junk, i.DataSize);
        record[i.Offset] = 0;
        std::memcpy(record.data() + f.Offset + 1, &zero, sizeof zero);
        record[f.Offset] = 1;
        cursor.AppendRecord(record.data());
    }
    // A stream prints a negative zero as "-0", so the expected text also requires the remaining
    // row to show the positive one.
    EXPECT_EQ(RunSql(Rig, "SELECT DISTINCT s, i, f FROM raw").Rows, (TRows{"ab|NULL|0"}));
    EXPECT_EQ(Rows("SELECT s, i, f FROM raw UNION SELECT s, i, f FROM raw"), (TRows{"ab|NULL|0"}));
}

// A prepared statement must start afresh on each execution, with no matches left over from the run
// before. The first rows are already texts when the second run starts, and both lists are
// unsorted, so their order must agree too.
TEST_F(SetOperations, ExecutingAgainGivesTheSameRows) {
    TQueryStatement& statement = Rig.Prepare("SELECT x FROM a INTERSECT ALL SELECT x FROM b");
    const TRows first = ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor);
    const TRows second = ResultRows(*statement.ExecuteStmt({}, {}).ResultCursor);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 3u);
}

}  // namespace
}  // namespace vesora::testing
