// SELECT statements run by our engine and by SQLite 3.40 over the same
// random tables, row for row (query_generator.h says which statements and how
// they are translated). Each seed draws one data set and a number of
// statements of every shape that executes; our side runs each statement on
// the tables without indexes and on the tables with an index on every
// column, canned, and single-table ones live as well.
//
// A mismatch prints the seed, both texts and both row sets, then the case
// reduced (rows taken out while it still fails) in the fixture form of
// data/differential/: paste it there and it is replayed by every run.
//
// The run is bounded: DifferentialSeeds seeds; VESORA_SQL_DIFFERENTIAL_SEEDS=n
// runs n seeds instead, VESORA_SQL_DIFFERENTIAL_SEED=k only seed k.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "query_generator.h"
#include "tests/support/test_data_dir.h"

namespace vesora::testing {
namespace {

constexpr uint32_t DifferentialSeeds = 8;
constexpr int StatementsPerTier = 12;
constexpr uint32_t ValiditySeeds = 3;

std::vector<uint32_t> Seeds() {
    if (const char* one = std::getenv("VESORA_SQL_DIFFERENTIAL_SEED")) return {static_cast<uint32_t>(std::atoll(one))};
    uint32_t count = DifferentialSeeds;
    if (const char* many = std::getenv("VESORA_SQL_DIFFERENTIAL_SEEDS")) count = static_cast<uint32_t>(std::atoll(many));
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; seed <= count; ++seed) seeds.push_back(seed);
    return seeds;
}

// Empty when both sides agree; otherwise what differs.
std::string Compare(const std::optional<TResultRows>& ours, const std::string& ourError,
                    const std::optional<TResultRows>& theirs, bool ordered) {
    if (!ours) return "our engine failed: " + ourError;
    const TResultRows mine = ordered ? *ours : SortedRows(*ours);
    const TResultRows expected = ordered ? *theirs : SortedRows(*theirs);
    if (mine == expected) return {};
    return std::string(ordered ? "rows in order" : "rows as a multiset") + "\nexpected (SQLite):\n" +
           RowsText(expected) + "actual (ours):\n" + RowsText(mine);
}

// Whether the statement still differs on these tables.
bool StillDiffers(const std::vector<TTableRows>& tables, const TSql& sql, bool ordered, bool indexed,
                  const TRunOptions& options) {
    TSqliteSide sqlite;
    TEngineSide ours(indexed);
    for (const TTableRows& table : tables) {
        sqlite.Load(table);
        ours.Load(table);
    }
    std::string error;
    const auto expected = sqlite.Rows(sql.Theirs, error);
    if (!expected) return false;
    std::string ourError;
    const auto actual = ours.Rows(sql.Ours, ourError, options);
    return !Compare(actual, ourError, expected, ordered).empty();
}

// Runs one statement on every side of the data set; false at the first
// difference, reported with its reduced case.
bool CheckStatement(TDataSet& data, const TSql& sql, bool ordered, bool live, const std::string& where) {
    std::string error;
    const auto expected = data.Sqlite.Rows(sql.Theirs, error);
    if (!expected) {
        ADD_FAILURE() << where << ": SQLite refused its translation: " << error << "\n  " << sql.Theirs;
        return false;
    }
    struct TVariant {
        TEngineSide* Side;
        TRunOptions Options;
        const char* Name;
    };
    std::vector<TVariant> variants = {{&data.Plain, {}, "no index, canned"}, {&data.Indexed, {}, "indexed, canned"}};
    if (live) {
        variants.push_back({&data.Plain, {.Live = true}, "no index, live"});
        variants.push_back({&data.Indexed, {.Live = true}, "indexed, live"});
    }
    for (const TVariant& variant : variants) {
        std::string ourError;
        const auto actual = variant.Side->Rows(sql.Ours, ourError, variant.Options);
        const std::string difference = Compare(actual, ourError, expected, ordered);
        if (difference.empty()) continue;
        const auto reduced = ReduceTables(data.Tables, [&](const std::vector<TTableRows>& tables) {
            return StillDiffers(tables, sql, ordered, variant.Side->Indexed, variant.Options);
        });
        ADD_FAILURE() << where << " (" << variant.Name << ")\n  ours:   " << sql.Ours << "\n  SQLite: " << sql.Theirs
                      << "\n" << difference << "reduced case:\n"
                      << FixtureText(reduced, sql.Ours, sql.Theirs, ordered);
        return false;
    }
    return true;
}

TEST(SqliteDifferential, RandomStatementsGiveSqlitesRows) {
    int compared = 0;
    int failures = 0;
    for (const uint32_t seed : Seeds()) {
        TDataSet data(DrawTables(seed, {}));
        TQueryGenerator generator(seed, {});
        for (const TTierSwitch& tier : Tiers) {
            if (!tier.On) continue;
            for (int n = 0; n < StatementsPerTier; ++n) {
                const TGeneratedQuery query = generator.Make(tier.Tier);
                const std::string where = "seed " + std::to_string(seed) + ", " + TierName(tier.Tier) + " #" +
                                          std::to_string(n);
                if (!CheckStatement(data, query.Sql, query.Ordered, tier.Tier == TTier::Single, where)) ++failures;
                ++compared;
                if (failures >= 5) FAIL() << "stopped after five differences";
            }
        }
    }
    bool any = false;
    for (const TTierSwitch& tier : Tiers) any = any || tier.On;
    if (!any) GTEST_SKIP() << "no SELECT shape executes yet";
    EXPECT_GT(compared, 0);
}

// Every statement the generator writes is valid in both dialects: SQLite
// runs it and our engine prepares it (execution aside); those written for
// our engine alone (NULLs, the ALL forms SQLite lacks) prepare.
TEST(SqliteDifferential, GeneratedStatementsAreValidInBothDialects) {
    for (uint32_t seed = 1; seed <= ValiditySeeds; ++seed) {
        TDataSet data(DrawTables(seed, {}));
        TQueryGenerator generator(seed, {});
        TQueryGenerator oursAlone(seed, {.Nulls = true, .AllSetForms = true});
        for (const TTierSwitch& tier : Tiers)
            for (int n = 0; n < 2 * StatementsPerTier; ++n) {
                const bool both = n < StatementsPerTier;
                const TGeneratedQuery query = (both ? generator : oursAlone).Make(tier.Tier);
                SCOPED_TRACE("seed " + std::to_string(seed) + ": " + query.Sql.Ours);
                std::string error;
                if (both) {
                    EXPECT_TRUE(data.Sqlite.Rows(query.Sql.Theirs, error)) << error << "\n  " << query.Sql.Theirs;
                }
                try {
                    TQueryStatement statement(*data.Plain.Rig.Directory);
                    statement.PrepareStmt(query.OursWithTail(n % 2 == 0 ? "NOJOINOPTIMIZE" : "JOINOPTIMIZECOSTS"), 1, 1);
                } catch (const EVdbEngineError& failure) {
                    ADD_FAILURE() << "engine error " << failure.ErrorCode << ": " << failure.ErrorMessage << " at "
                                  << failure.ErrorLine << ":" << failure.ErrorColumn;
                }
            }
    }
}

// The reduced cases of earlier differences (data/differential/*.txt).
TEST(SqliteDifferential, KeptCasesGiveSqlitesRows) {
    if (!SelectExecutes) GTEST_SKIP() << "SELECT execution has not landed yet";
    const std::filesystem::path folder = std::filesystem::path(TestDataDir()) / "differential";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        for (const TFixtureCase& test : ParseFixtures(text.str(), entry.path().filename().string())) {
            if (!test.Open.empty()) {
                std::cout << test.Source << " not checked (" << test.Open << ")\n";
                continue;
            }
            TDataSet data(test.Tables);
            CheckStatement(data, {test.Ours, test.Theirs}, test.Ordered, false, test.Source);
            ++cases;
        }
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace vesora::testing
