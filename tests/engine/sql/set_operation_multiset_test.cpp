// Set operations as multisets. SQLite has no INTERSECT ALL or EXCEPT ALL, so
// the expected rows of a chain are computed here from its members' rows
// (each member run alone by SQLite), left to right: UNION ALL adds the
// counts, INTERSECT ALL keeps min(m, n) of a row, EXCEPT ALL max(m - n, 0);
// the distinct forms first reduce what came before to one of each row.
// Then a small table of chains worked out by hand.
#include <gtest/gtest.h>

#include <map>

#include "engine/sql/data_query.h"

#include "query_generator.h"

namespace vesora::testing {
namespace {

using TMultiset = std::map<TResultRow, int>;

TMultiset Count(const TResultRows& rows) {
    TMultiset counts;
    for (const TResultRow& row : rows) ++counts[row];
    return counts;
}

TMultiset Distinct(TMultiset rows) {
    for (auto& [row, count] : rows) count = 1;
    return rows;
}

// The accumulated rows after one more member.
TMultiset Merge(const TMultiset& left, const std::string& form, const TMultiset& member) {
    TMultiset result;
    if (form == "UNION ALL") {
        result = left;
        for (const auto& [row, count] : member) result[row] += count;
    } else if (form == "UNION") {
        result = Distinct(left);
        for (const auto& [row, count] : member) result[row] = 1;
    } else if (form == "INTERSECT" || form == "INTERSECT ALL") {
        const TMultiset base = form == "INTERSECT" ? Distinct(left) : left;
        for (const auto& [row, count] : base) {
            const auto found = member.find(row);
            if (found != member.end()) result[row] = std::min(count, found->second);
        }
    } else {  // EXCEPT, EXCEPT ALL
        const TMultiset base = form == "EXCEPT" ? Distinct(left) : left;
        for (const auto& [row, count] : base) {
            const auto found = member.find(row);
            const int left = count - (found != member.end() ? found->second : 0);
            if (left > 0) result[row] = left;
        }
    }
    return result;
}

TResultRows Expand(const TMultiset& rows) {
    TResultRows expanded;
    for (const auto& [row, count] : rows)
        for (int n = 0; n < count; ++n) expanded.push_back(row);
    return expanded;
}

TEST(SetOperationMultisets, AllFormsKeepTheCountsOfTheirMembers) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    static const char* const Forms[] = {"UNION", "UNION ALL", "INTERSECT", "INTERSECT ALL", "EXCEPT", "EXCEPT ALL"};
    int compared = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        TDataSet data(DrawTables(seed, {.MaxRows = 14}));
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        for (int n = 0; n < 12; ++n) {
            // Members over few distinct values, so that rows repeat.
            static const char* const Lists[] = {"s", "i", "v", "s, d", "i, v"};
            const std::string list = Lists[pick(5)];
            auto member = [&] {
                const std::string table(1, static_cast<char>('A' + pick(3)));
                std::string columns;
                for (char c : list) columns += c == ' ' || c == ',' ? std::string(1, c) : table + "." + c;
                std::string sql = "SELECT " + columns + " FROM " + table;
                if (pick(3) == 0) sql += " WHERE " + table + ".i > " + std::to_string(pick(4) - 2);
                return sql;
            };
            std::string chain = member();
            std::string error;
            auto first = data.Sqlite.Rows(chain, error);
            ASSERT_TRUE(first) << error;
            TMultiset expected = Count(*first);
            // Four ALL forms out of six members, so most chains hold one.
            for (int m = 1 + pick(2); m > 0; --m) {
                const std::string form = Forms[pick(2) == 0 ? pick(6) : 1 + 2 * pick(3)];
                const std::string next = member();
                auto rows = data.Sqlite.Rows(next, error);
                ASSERT_TRUE(rows) << error;
                expected = Merge(expected, form, Count(*rows));
                chain += " LOCALE CODE 0 " + form + " " + next;
            }
            chain += " LOCALE CODE 0";
            for (TEngineSide* side : {&data.Plain, &data.Indexed}) {
                std::string ourError;
                const auto actual = side->Rows(chain, ourError);
                ASSERT_TRUE(actual) << "seed " << seed << ": " << chain << "\n" << ourError;
                EXPECT_EQ(SortedRows(*actual), Expand(expected))
                    << "seed " << seed << (side->Indexed ? " (indexed)" : "") << ": " << chain;
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 6 * 12 * 2);
}

// P.x: 1 1 2 3   Q.x: 1 3 3 4 (Q.y the same values as SMALLINT)   R.x: 3 4
class SetOperationTable : public ::testing::Test {
protected:
    void SetUp() override {
        Side.Rig.Table("P", {{"x"}});
        Side.Rig.Table("Q", {{"x"}, {"y", TYPE_SMALLINT}});
        Side.Rig.Table("R", {{"x"}});
        Side.Rig.Rows("P", {{1}, {1}, {2}, {3}});
        TDataCursor q(*Side.Rig.Directory);
        q.SetTableName("Q");
        q.OpenCursor();
        for (int16_t value : {1, 3, 3, 4}) {
            TRow row(q);
            row.Int("x", value);
            q.SetFieldValue(2, row.Data(), reinterpret_cast<const uint8_t*>(&value));
            q.AppendRecord(row.Data());
        }
        Side.Rig.Rows("R", {{3}, {4}});
    }

    TEngineSide Side{false};
};

TEST_F(SetOperationTable, ChainsWorkedOutByHand) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    const struct {
        const char* Sql;
        std::vector<int> Values;  // in order when the statement orders them
        bool Ordered;
    } cases[] = {
        // The distinct forms also remove the first member's own duplicates.
        {"SELECT x FROM P UNION SELECT x FROM Q", {1, 2, 3, 4}, false},
        {"SELECT x FROM P UNION ALL SELECT x FROM Q", {1, 1, 1, 2, 3, 3, 3, 4}, false},
        {"SELECT x FROM P EXCEPT SELECT x FROM Q", {2}, false},
        // One result row goes per member row.
        {"SELECT x FROM P EXCEPT ALL SELECT x FROM Q", {1, 2}, false},
        {"SELECT x FROM P INTERSECT SELECT x FROM Q", {1, 3}, false},
        {"SELECT x FROM P INTERSECT ALL SELECT x FROM Q", {1, 3}, false},
        {"SELECT x FROM Q INTERSECT ALL SELECT x FROM P UNION ALL SELECT x FROM P", {1, 1, 1, 2, 3, 3}, false},
        // Every INTERSECT of a chain counts, not only the first.
        {"SELECT x FROM P INTERSECT SELECT x FROM Q INTERSECT SELECT x FROM R", {3}, false},
        {"SELECT x FROM P INTERSECT ALL SELECT x FROM Q INTERSECT ALL SELECT x FROM R", {3}, false},
        {"SELECT x FROM P EXCEPT ALL SELECT x FROM Q EXCEPT ALL SELECT x FROM P", {}, false},
        // A SMALLINT member merged into an INTEGER column.
        {"SELECT x FROM P UNION SELECT y FROM Q", {1, 2, 3, 4}, false},
        {"SELECT x FROM P UNION ALL SELECT x FROM Q ORDER BY 1 DESC TOP 3", {4, 3, 3}, true},
    };
    for (const auto& test : cases) {
        TResultRows expected;
        for (int value : test.Values) expected.push_back({std::to_string(value)});
        std::string error;
        const auto rows = Side.Rows(test.Sql, error);
        ASSERT_TRUE(rows) << test.Sql << ": " << error;
        EXPECT_EQ(test.Ordered ? *rows : SortedRows(*rows), test.Ordered ? expected : SortedRows(expected)) << test.Sql;
    }
    // The result column keeps the first member's type.
    auto statement = std::make_unique<TQueryStatement>(*Side.Rig.Directory);
    statement->PrepareStmt("SELECT x FROM P UNION SELECT y FROM Q", 1, 1);
    const TExecuteResult result = statement->ExecuteStmt({}, {});
    ASSERT_NE(result.ResultCursor, nullptr);
    EXPECT_EQ(result.ResultCursor->FieldDescs()[0].DataType, TYPE_INTEGER);
}

// A UNION keeps the first copy of each row, in the order the rows came: the
// first member's rows, then each later member's new rows. Texts that differ
// only in case are different rows; NULL meets NULL.
TEST(SetOperationOrder, UnionKeepsTheFirstCopyOfEachRowWhereItCame) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    auto row = [](int64_t id, TValue i, TValue v) {
        return std::vector<TValue>{id, std::move(i), std::monostate{}, std::monostate{}, std::monostate{}, std::move(v),
                                   std::monostate{}};
    };
    const TValue null;
    struct TRestore {
        int64_t Limit = TDataQuery::UnionHashLimit;
        ~TRestore() { TDataQuery::UnionHashLimit = Limit; }
    } restore;
    // A: (1 a) (1 a) (2 NULL) (3 A)   B: (2 NULL) (1 A) (4 b) (4 b) (1 a)
    for (const bool indexed : {false, true}) {
        TEngineSide side(indexed);
        side.Load({"A", {row(1, 1, "a"), row(2, 1, "a"), row(3, 2, null), row(4, 3, "A")}});
        side.Load({"B", {row(1, 2, null), row(2, 1, "A"), row(3, 4, "b"), row(4, 4, "b"), row(5, 1, "a")}});
        const struct {
            const char* Sql;
            TResultRows Expected;
        } cases[] = {
            {"SELECT i, v FROM A UNION SELECT i, v FROM B",
             {{"1", "'a'"}, {"2", "NULL"}, {"3", "'A'"}, {"1", "'A'"}, {"4", "'b'"}}},
            {"SELECT i, v FROM B UNION SELECT i, v FROM A",
             {{"2", "NULL"}, {"1", "'A'"}, {"4", "'b'"}, {"1", "'a'"}, {"3", "'A'"}}},
            // The rows of the UNION ALL repeat among themselves.
            {"SELECT i, v FROM A UNION ALL SELECT i, v FROM B UNION SELECT i, v FROM A",
             {{"1", "'a'"}, {"2", "NULL"}, {"3", "'A'"}, {"1", "'A'"}, {"4", "'b'"}}},
            // After EXCEPT took rows out.
            {"SELECT i, v FROM A EXCEPT SELECT i, v FROM B UNION SELECT i, v FROM B",
             {{"3", "'A'"}, {"2", "NULL"}, {"1", "'A'"}, {"4", "'b'"}, {"1", "'a'"}}},
            {"SELECT i, v FROM A WHERE i > 9 UNION SELECT i, v FROM B",
             {{"2", "NULL"}, {"1", "'A'"}, {"4", "'b'"}, {"1", "'a'"}}},
            {"SELECT i, v FROM A UNION SELECT i, v FROM B WHERE i > 9", {{"1", "'a'"}, {"2", "NULL"}, {"3", "'A'"}}},
        };
        // Within the bound of rows merged through hashes in memory, and past it (the Merge index).
        for (const int64_t limit : {restore.Limit, int64_t{0}, int64_t{5}}) {
            TDataQuery::UnionHashLimit = limit;
            for (const auto& test : cases) {
                std::string error;
                const auto rows = side.Rows(test.Sql, error);
                ASSERT_TRUE(rows) << test.Sql << ": " << error;
                EXPECT_EQ(*rows, test.Expected) << (indexed ? "(indexed) " : "") << "limit " << limit << ": "
                                                << test.Sql << "\n" << RowsText(*rows);
            }
        }
    }
}

}  // namespace
}  // namespace vesora::testing
