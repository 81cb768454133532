// The combined rows of joins, stepped over the prepared join graph, against
// SQLite's rows of the same FROM and WHERE on the same data: random small
// tables of integers without NULLs, inner, left and right joins of two and
// three tables with equality and range conditions, terms of one table and
// terms mixing both in ON. The rows are compared as multisets, before and
// after the join order is optimized, with and without NOJOINOPTIMIZE and
// with and without indexes on the joined columns; stepping backwards gives
// the same rows in reverse.
//
// The WHERE terms that preparation leaves (terms of one table, which
// execution places as filters) and the scan condition are tested here on
// each combination, as the row producer does.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/expression/expression_evaluator.h"
#include "engine/expression/expression_values.h"
#include "sql_rig.h"

namespace vesora::testing {
namespace {

using TCell = std::optional<int32_t>;
using TTuple = std::vector<TCell>;

std::string TupleText(const TTuple& tuple) {
    std::string text;
    for (const TCell& cell : tuple) text += (text.empty() ? "" : ",") + (cell ? std::to_string(*cell) : "-");
    return text;
}

std::vector<std::string> Sorted(const std::vector<TTuple>& rows) {
    std::vector<std::string> texts;
    for (const TTuple& row : rows) texts.push_back(TupleText(row));
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The rows SQLite gives for the columns a, b of each table in order.
class TSqliteTables {
public:
    TSqliteTables() { sqlite3_open(":memory:", &Db); }
    ~TSqliteTables() { sqlite3_close(Db); }
    TSqliteTables(const TSqliteTables&) = delete;
    TSqliteTables& operator=(const TSqliteTables&) = delete;

    void Table(const std::string& name, const std::vector<std::vector<int32_t>>& rows) {
        Exec("CREATE TABLE " + name + " (a INTEGER, b INTEGER)");
        for (const auto& row : rows)
            Exec("INSERT INTO " + name + " VALUES (" + std::to_string(row[0]) + ", " + std::to_string(row[1]) + ")");
    }

    std::vector<TTuple> Rows(const std::string& sql) {
        std::vector<TTuple> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "SQLite refused " << sql << ": " << sqlite3_errmsg(Db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            TTuple row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row.push_back(sqlite3_column_type(statement, i) == SQLITE_NULL
                                  ? TCell()
                                  : TCell(sqlite3_column_int(statement, i)));
            rows.push_back(row);
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    void Exec(const std::string& sql) { sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr); }

    sqlite3* Db = nullptr;
};

// The FROM and WHERE of a random statement over A, B and (with three) C.
class TQueryMaker {
public:
    explicit TQueryMaker(uint32_t seed) : Random(seed) {}

    // Joins nest along their conditions: a table is positioned for the rows
    // of the table its condition joins it to. Where SQL reads the joins left
    // to right and the nesting differs (an inner join to a table an outer
    // join may leave without row), the statement is not made: a join to
    // such a table is a left join, and a right join follows inner joins only.
    std::string Make(int tables) {
        if (Pick(4) == 0) return MakeWhereJoin(tables);
        std::string text = "A";
        std::vector<bool> nullable(static_cast<std::size_t>(tables), false);
        for (int t = 1; t < tables; ++t) {
            const std::string joined(1, static_cast<char>('A' + t));
            const int partner = Pick(t);
            const bool anyNullable = std::find(nullable.begin(), nullable.end(), true) != nullable.end();
            int kind = Pick(3);
            if (kind == 2 && anyNullable) kind = 1;
            if (nullable[static_cast<std::size_t>(partner)]) kind = 1;
            static const char* const Kinds[] = {"JOIN", "LEFT OUTER JOIN", "RIGHT OUTER JOIN"};
            text += std::string(" ") + Kinds[kind] + " " + joined + " ON " +
                    Condition(std::string(1, static_cast<char>('A' + partner)), joined);
            if (kind == 1) nullable[static_cast<std::size_t>(t)] = true;
            if (kind == 2)
                for (int earlier = 0; earlier < t; ++earlier) nullable[static_cast<std::size_t>(earlier)] = true;
        }
        return text;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }

    std::string Column(const std::string& table) { return table + (Pick(2) == 0 ? ".a" : ".b"); }

    std::string Operator() {
        static const char* const Operators[] = {"=", "=", "<", ">", "<=", ">="};
        return Operators[Pick(6)];
    }

    std::string Condition(const std::string& partner, const std::string& joined) {
        std::string text = Column(partner) + " " + Operator() + " " + Column(joined);
        switch (Pick(5)) {
            case 0:
                text += " AND " + Column(joined) + " " + Operator() + " " + std::to_string(Pick(5));
                break;
            case 1:
                text += " AND " + Column(partner) + " " + Operator() + " " + std::to_string(Pick(5));
                break;
            case 2:
                text += " AND " + Column(partner) + " + " + Column(joined) + " > " + std::to_string(Pick(7));
                break;
            default:
                break;
        }
        return text;
    }

    std::string MakeWhereJoin(int tables) {
        std::string text = "A";
        for (int t = 1; t < tables; ++t) text += std::string(", ") + static_cast<char>('A' + t);
        text += " WHERE " + Column("A") + " " + Operator() + " " + Column("B");
        if (tables == 3) text += " AND " + Column(Pick(2) == 0 ? "A" : "B") + " = " + Column("C");
        if (Pick(2) == 0) text += " AND " + Column("B") + " " + Operator() + " " + std::to_string(Pick(5));
        return text;
    }

    std::mt19937 Random;
};

// One data set, in a database folder of ours and in SQLite.
struct TDataSet {
    // Tables A, B and C with the same random rows in both.
    TDataSet(uint32_t seed, bool indexed) {
        std::mt19937 random(seed);
        for (const char* name : {"A", "B", "C"}) {
            std::vector<TIndexDesc> indexes;
            if (indexed) indexes = {IndexDef("ByA", {1}), IndexDef("ByB", {2})};
            Rig.Table(name, {{"a"}, {"b"}}, {}, indexes);
            std::vector<std::vector<int32_t>> rows(std::uniform_int_distribution<std::size_t>(0, 6)(random));
            std::vector<std::vector<TCell>> cells;
            for (auto& row : rows) {
                row = {std::uniform_int_distribution<int32_t>(0, 4)(random),
                       std::uniform_int_distribution<int32_t>(0, 4)(random)};
                cells.push_back({row[0], row[1]});
            }
            Rig.Rows(name, cells);
            Sqlite.Table(name, rows);
        }
    }

    // Whether a condition holds on the current combination.
    bool Holds(TDataQuery& query, const TExpTree& condition) {
        if (!condition) return true;
        vdblb::EvaluateExpression(*Rig.Engine, *condition, nullptr, &query, &TDataQuery::ReadSourceColumn,
                                  query.LocaleID.Value);
        return !condition->IsNull && expression_values::Load<int16_t>(*condition) != 0;
    }

    // The current combination: a and b of each table in FROM order, NULLs
    // for a table without row.
    static TTuple Combination(const TDataQuery& query) {
        std::vector<const TSourceTable*> tables;
        for (const auto& table : query.SourceTables) tables.push_back(table.get());
        std::sort(tables.begin(), tables.end(), [](auto* x, auto* y) { return x->Ordinal < y->Ordinal; });
        TTuple tuple;
        for (const TSourceTable* table : tables)
            for (int32_t field = 1; field <= 2; ++field) {
                int32_t value = 0;
                if (!table->HasRow() ||
                    !table->Cursor->GetTableFieldValue(field, table->RecordBuffer.data(),
                                                       reinterpret_cast<uint8_t*>(&value)))
                    tuple.push_back(TCell());
                else
                    tuple.push_back(value);
            }
        return tuple;
    }

    std::vector<TTuple> Walk(TDataQuery& query, bool backward) {
        std::vector<TTuple> rows;
        TSourceTable& driver = *query.DriverTable();
        for (bool found = backward ? driver.LastRow() : driver.FirstRow(); found;
             found = backward ? driver.PriorRow() : driver.NextRow())
            if (Holds(query, query.WhereExpression) && Holds(query, query.ScanCondition))
                rows.push_back(Combination(query));
        if (backward) std::reverse(rows.begin(), rows.end());
        return rows;
    }

    TSqlRig Rig;
    TSqliteTables Sqlite;
};

TEST(JoinNavigation, CombinationsMatchSqlite) {
    int compared = 0;
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        TDataSet data(seed, seed % 2 == 0);
        TQueryMaker maker(seed);
        for (int n = 0; n < 16; ++n) {
            const int tables = 2 + n % 2;
            const std::string from = maker.Make(tables);
            std::string columns = "A.a, A.b, B.a, B.b";
            if (tables == 3) columns += ", C.a, C.b";
            const std::vector<std::string> expected = Sorted(data.Sqlite.Rows("SELECT " + columns + " FROM " + from));
            for (const char* tail : {"", " NOJOINOPTIMIZE"}) {
                const std::string sql = "SELECT * FROM " + from + tail;
                SCOPED_TRACE("seed " + std::to_string(seed) + ": " + sql);
                auto statement = std::make_unique<TQueryStatement>(*data.Rig.Directory);
                statement->PrepareStmt(sql, 1, 1);
                TDataQuery& query = statement->GetQuery();
                const std::vector<TTuple> forward = data.Walk(query, false);
                EXPECT_EQ(Sorted(forward), expected);
                EXPECT_EQ(data.Walk(query, true), forward) << "backwards, the same rows in reverse";
                query.OptimizeJoins();
                EXPECT_EQ(Sorted(data.Walk(query, false)), expected)
                    << "after the join order was optimized:\n" << query.DescribeJoins();
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 16 * 16 * 2);
}

}  // namespace
}  // namespace vesora::testing
