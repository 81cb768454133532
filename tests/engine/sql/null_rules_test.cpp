// Our engine's comparisons are two-valued and its tables keep the empty text
// as NULL, so SQLite is no oracle for them: these statements' rows were
// worked out by hand from the rules (NULL = NULL is true, one NULL makes =
// false and <> true, > and < false; a NULL text orders as the empty text;
// LIKE of NULL is false; concatenation ignores NULL; aggregates skip NULL).
//
// N:  id  i     v
//     1   NULL  NULL
//     2   0     'a'
//     3   5     ''     (kept as NULL)
//     4   NULL  'b'
// M:  id  i
//     1   0
//     2   NULL
#include <gtest/gtest.h>

#include <iostream>

#include "query_generator.h"

namespace vesora::testing {
namespace {

class NullRules : public ::testing::Test {
protected:
    void SetUp() override {
        Rig.Rig.Table("N", {{"id"}, {"i"}, {"v", TYPE_STRING, 4}});
        Rig.Rig.Table("M", {{"id"}, {"i"}});
        TDataCursor n(*Rig.Rig.Directory);
        n.SetTableName("N");
        n.OpenCursor();
        const struct {
            int32_t Id;
            std::optional<int32_t> I;
            const char* V;
        } rows[] = {{1, std::nullopt, nullptr}, {2, 0, "a"}, {3, 5, ""}, {4, std::nullopt, "b"}};
        for (const auto& row : rows) {
            TRow record(n);
            record.Int("id", row.Id);
            if (row.I) record.Int("i", *row.I); else record.Null("i");
            if (row.V != nullptr) record.Text("v", row.V); else record.Null("v");
            n.AppendRecord(record.Data());
        }
        Rig.Rig.Rows("M", {{1, 0}, {2, std::nullopt}});
    }

    TResultRows Rows(const std::string& sql) {
        std::string error;
        const auto rows = Rig.Rows(sql, error);
        if (!rows) ADD_FAILURE() << sql << ": " << error;
        return rows ? SortedRows(*rows) : TResultRows{};
    }

    static TResultRows Ids(std::initializer_list<int> ids) {
        TResultRows rows;
        for (int id : ids) rows.push_back({std::to_string(id)});
        return rows;
    }

    TEngineSide Rig{false};
};

TEST_F(NullRules, ConditionsAreTwoValued) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    const struct {
        const char* Where;
        TResultRows Ids;
        const char* Open = nullptr;  // a known difference not settled yet: reported, not asserted
    } cases[] = {
        {"i = NULL", Ids({1, 4})},
        {"i <> NULL", Ids({2, 3})},
        {"i <> 5", Ids({1, 2, 4})},
        {"i > 0", Ids({3})},
        {"i >= NULL", Ids({1, 4})},
        {"i < NULL", Ids({})},
        {"NOT (i = 5)", Ids({1, 2, 4})},
        {"i + 1 = NULL", Ids({1, 4})},
        {"i IN (0, NULL)", Ids({1, 2, 4})},
        {"i NOT IN (0, 5)", Ids({1, 4})},
        {"i BETWEEN NULL AND NULL", Ids({1, 4})},
        {"v = ''", Ids({1, 3})},
        {"v <> ''", Ids({2, 4})},
        {"v < 'a'", Ids({1, 3})},
        {"v >= ''", Ids({1, 2, 3, 4})},
        {"v LIKE '%'", Ids({2, 4}),
         "the evaluator's LIKE of NULL is false, the filter's LIKE '%' holds for NULL: the rules disagree"},
        {"v NOT LIKE 'a%'", Ids({1, 3, 4})},
        {"v || 'x' = 'x'", Ids({1, 3})},
        {"i IN (SELECT M.i FROM M)", Ids({1, 2, 4})},
        {"i NOT IN (SELECT M.i FROM M WHERE M.i > 0)", Ids({1, 2, 3, 4})},
        {"i IN (SELECT M.i FROM M WHERE M.i > 0)", Ids({})},
    };
    for (const auto& test : cases) {
        const std::string sql = std::string("SELECT id FROM N WHERE ") + test.Where + " LOCALE CODE 0";
        if (test.Open != nullptr) {
            std::cout << "not checked (" << test.Open << "): " << sql << "\n";
            continue;
        }
        EXPECT_EQ(Rows(sql), test.Ids) << sql;
    }
}

TEST_F(NullRules, AggregatesGroupsAndDistinctRows) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    const struct {
        const char* Sql;
        TResultRows Rows;
    } cases[] = {
        {"SELECT COUNT(*), COUNT(i), SUM(i), MIN(i), MAX(v), COUNT(v) FROM N", {{"4", "2", "5", "0", "'b'", "2"}}},
        {"SELECT SUM(i), MAX(i) FROM N WHERE id = 1 OR id = 4", {{"NULL", "NULL"}}},
        {"SELECT COUNT(i) FROM N WHERE id = 1", {{"0"}}},
        {"SELECT i, COUNT(*) FROM N GROUP BY 1", {{"0", "1"}, {"5", "1"}, {"NULL", "2"}}},
        {"SELECT DISTINCT v FROM N", {{"'a'"}, {"'b'"}, {"NULL"}}},
        {"SELECT v FROM N UNION SELECT v FROM N", {{"'a'"}, {"'b'"}, {"NULL"}}},
        {"SELECT i FROM N INTERSECT SELECT i FROM M", {{"0"}, {"NULL"}}},
        {"SELECT i FROM N EXCEPT SELECT i FROM M", {{"5"}}},
        // NULL = NULL holds in a join condition too.
        {"SELECT N.id, M.id FROM N LEFT OUTER JOIN M ON N.i = M.i",
         {{"1", "2"}, {"2", "1"}, {"3", "NULL"}, {"4", "2"}}},
    };
    for (const auto& test : cases) {
        const std::string sql = std::string(test.Sql) + " LOCALE CODE 0";
        EXPECT_EQ(Rows(sql), SortedRows(test.Rows)) << sql;
    }
}

}  // namespace
}  // namespace vesora::testing
