// INSERT, UPDATE and DELETE against SQLite: random sequences of statements
// applied to the same NULL-free tables on both sides (ours once without and
// once with an index on every column); after each statement the rows
// affected and the changed table's rows, as multisets, must be equal.
//
// Keys stay unique on the indexed side: INSERT VALUES takes ids from 500 on,
// INSERT ... SELECT copies only the first rows (id below 100) under ids of
// its own thousand, and no statement changes id. Joined UPDATEs join on id,
// so that every target row meets at most one source row, as SQLite counts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "differential_rig.h"

namespace vesora::testing {
namespace {

// VESORA_SQL_DIFFERENTIAL_SEEDS=n runs more.
constexpr uint32_t DmlSeeds = 6;
constexpr int StatementsPerSeed = 24;

// Seeds that once showed a fault, run every time: 79190 updated rows through
// the index of a column the UPDATE set, and skipped one.
constexpr uint32_t KeptSeeds[] = {79190};

std::vector<uint32_t> Seeds() {
    std::vector<uint32_t> seeds(std::begin(KeptSeeds), std::end(KeptSeeds));
    uint32_t count = DmlSeeds;
    if (const char* many = std::getenv("VESORA_SQL_DIFFERENTIAL_SEEDS")) count = static_cast<uint32_t>(std::atoll(many));
    for (uint32_t seed = 1; seed <= count; ++seed) seeds.push_back(seed * 7919u);
    return seeds;
}

// One statement in both dialects.
struct TChange {
    std::string Ours;
    std::string Sqlite;
    std::string Table;  // the table it changes
};

// The date of a day number (day 1 is 0001-01-01) as yyyy-mm-dd.
std::string DateText(int32_t day) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{day - 719163}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

class TChangeGenerator {
public:
    explicit TChangeGenerator(uint32_t seed) : Random(seed) {}

    TChange Next() {
        const std::string target = Table();
        std::string other = Table();
        if (other == target) other = target == "A" ? "B" : "A";
        switch (Pick(8)) {
            case 0:
            case 1: {
                const std::string values = std::to_string(NextId++) + ", " + std::to_string(Pick(7) - 2) + ", " +
                                           std::to_string(Pick(6) - 2) + ", " + std::to_string(Pick(7) - 2) + ", " +
                                           Quarter() + ", " + Text() + ", ";
                // Our dialect writes a date as a date; SQLite keeps its day number.
                const int32_t day = 738000 + Pick(6);
                TChange change;
                change.Table = target;
                change.Ours = "INSERT INTO " + target + " VALUES (" + values + "CAST('" + DateText(day) + "' AS DATE))";
                change.Sqlite = "INSERT INTO " + target + " VALUES (" + values + std::to_string(day) + ")";
                return change;
            }
            case 2: {
                const std::string base = std::to_string(1000 * NextThousand++);
                const std::string sql = "INSERT INTO " + target + " SELECT id + " + base + ", i * 2, s, l - i, f + 0.5, v, d FROM " +
                                        other + " WHERE id < 100 AND " + Condition(other);
                return Same(sql, target);
            }
            // The WHERE may name the columns the UPDATE sets: on the indexed
            // side the walk then follows an index whose keys the UPDATE changes.
            case 3:
                return Same("UPDATE " + target + " SET i = i + " + std::to_string(Pick(3) + 1) + ", f = f * 2 WHERE " +
                                Condition(target),
                            target);
            case 4:
                return Same("UPDATE " + target + " SET v = " + Text() + ", d = d + 1 WHERE i IN (SELECT i FROM " +
                                other + " WHERE " + Condition(other) + ")",
                            target);
            // A joined UPDATE; its WHERE may name the target's columns it
            // sets, so that the indexed side walks the target along the index
            // of a column the UPDATE changes.
            case 5: {
                const std::string t = target + ".";
                const std::string o = other + ".";
                std::string set;
                switch (Pick(3)) {
                    case 0: set = " SET i = " + o + "i - " + t + "s, l = " + o + "l"; break;
                    case 1: set = " SET i = " + t + "i + " + o + "s + 1, f = " + t + "f * 2"; break;
                    default: set = " SET i = 3 - " + t + "i, l = " + t + "l + " + o + "i"; break;
                }
                std::string condition;
                switch (Pick(3)) {
                    case 0: condition = Condition(other); break;
                    case 1: condition = Condition(target); break;
                    default: condition = Condition(target) + " AND " + Condition(other); break;
                }
                TChange change;
                change.Table = target;
                change.Ours = "UPDATE " + target + set + " FROM " + target + " JOIN " + other + " ON " + o +
                              "id = " + t + "id WHERE " + condition;
                change.Sqlite = "UPDATE " + target + set + " FROM " + other + " WHERE " + o + "id = " + t +
                                "id AND " + condition;
                return change;
            }
            case 6:
                return Same("DELETE FROM " + target + " WHERE " + Condition(target), target);
            default:
                return Same("DELETE FROM " + target + " WHERE id IN (SELECT id FROM " + other + " WHERE " +
                                Condition(other) + ")",
                            target);
        }
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }
    std::string Table() { return std::string(1, static_cast<char>('A' + Pick(3))); }
    std::string Quarter() { return NumberText((Pick(21) - 8) / 4.0); }
    std::string Text() {
        static const char* const Texts[] = {"'a'", "'b'", "'ab'", "'Ab'", "'x'", "'ba'"};
        return Texts[Pick(static_cast<int>(std::size(Texts)))];
    }
    // A condition on the table's own columns, qualified.
    std::string Condition(const std::string& table) {
        const std::string c = table + ".";
        switch (Pick(6)) {
            case 0: return c + "i > " + std::to_string(Pick(5) - 2);
            case 1: return c + "s = " + std::to_string(Pick(5) - 2);
            case 2: return c + "v = " + Text();
            case 3: return c + "f <= " + Quarter();
            case 4: return c + "d - " + c + "s < " + c + "d";
            default: return "(" + c + "i + " + c + "s) * 2 < " + c + "l";
        }
    }
    static TChange Same(const std::string& sql, const std::string& table) { return {sql, sql, table}; }

    std::mt19937 Random;
    int NextId = 500;
    int NextThousand = 1;
};

TResultRows TableRows(TEngineSide& side, const std::string& table, std::string& error) {
    return SortedRows(side.Rows("SELECT id, i, s, l, f, v, d FROM " + table, error).value_or(TResultRows{}));
}

TEST(DmlDifferential, RowsAffectedAndContentsMatchSqlite) {
    for (const uint32_t seed : Seeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TDataSet data(DrawTables(seed, {.Tables = 3, .MaxRows = 12, .Nulls = false}));
        TChangeGenerator generator(seed);
        for (int n = 0; n < StatementsPerSeed; ++n) {
            const TChange change = generator.Next();
            SCOPED_TRACE(change.Ours);
            std::string error;
            const std::optional<int> expected = data.Sqlite.Changes(change.Sqlite, error);
            ASSERT_TRUE(expected) << "SQLite: " << error;
            std::string sqliteError;
            const TResultRows rows =
                SortedRows(data.Sqlite.Rows("SELECT id, i, s, l, f, v, d FROM " + change.Table, sqliteError).value());
            for (TEngineSide* side : {&data.Plain, &data.Indexed}) {
                SCOPED_TRACE(side->Indexed ? "indexed" : "plain");
                std::string ourError;
                const std::optional<int> affected = side->Changes(change.Ours, ourError);
                ASSERT_TRUE(affected) << ourError;
                EXPECT_EQ(*affected, *expected);
                const TResultRows ours = TableRows(*side, change.Table, ourError);
                ASSERT_TRUE(ourError.empty()) << ourError;
                ASSERT_EQ(ours, rows) << "ours:\n" << RowsText(ours) << "SQLite:\n" << RowsText(rows);
            }
        }
    }
}

}  // namespace
}  // namespace vesora::testing
