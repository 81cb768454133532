// The same statement over the same rows must give the same rows however our
// engine is let to run it: without or with indexes on the filtered and
// joined columns, with or without NOJOINOPTIMIZE and JOINOPTIMIZECOSTS, live
// or canned. Compared with itself, our engine can be given what SQLite
// cannot judge: NULLs in every column, conditions on the tables an outer
// join extends with NULLs, INTERSECT ALL and EXCEPT ALL.
#include <gtest/gtest.h>

#include "query_generator.h"

namespace vesora::testing {
namespace {

constexpr uint32_t MetamorphicSeeds = 3;
constexpr int StatementsPerTier = 8;

struct TVariant {
    bool Indexed;
    const char* Tail;
    bool Live;
    bool JoinsOnly;  // only differs from the first run where tables are joined
};

constexpr TVariant Variants[] = {
    {true, "", false, false},
    {false, "", true, false},
    {true, "", true, false},
    {false, "NOJOINOPTIMIZE", false, true},
    {true, "NOJOINOPTIMIZE", false, true},
    {false, "JOINOPTIMIZECOSTS", false, true},
    {true, "JOINOPTIMIZECOSTS", false, true},
    {true, "NOJOINOPTIMIZE JOINOPTIMIZECOSTS", true, true},
};

std::string VariantName(const TVariant& variant) {
    return std::string(variant.Indexed ? "indexed" : "no index") + (variant.Live ? ", live" : ", canned") +
           (*variant.Tail != '\0' ? std::string(", ") + variant.Tail : "");
}

TEST(MetamorphicSelect, IndexesJoinOptionsAndLiveResultsChangeNoRow) {
    bool any = false;
    for (const TTierSwitch& tier : Tiers) any = any || tier.On;
    if (!any) GTEST_SKIP() << "no SELECT shape executes yet";
    int compared = 0;
    for (uint32_t seed = 1; seed <= MetamorphicSeeds; ++seed) {
        TDataSet data(DrawTables(seed, {.Nulls = true}));
        TQueryGenerator generator(seed, {.Nulls = true, .AllSetForms = true});
        for (const TTierSwitch& tier : Tiers) {
            if (!tier.On) continue;
            for (int n = 0; n < StatementsPerTier; ++n) {
                const TGeneratedQuery query = generator.Make(tier.Tier);
                SCOPED_TRACE("seed " + std::to_string(seed) + ": " + query.Sql.Ours);
                std::string error;
                const auto base = data.Plain.Rows(query.Sql.Ours, error);
                ASSERT_TRUE(base) << error;
                for (const TVariant& variant : Variants) {
                    if (variant.JoinsOnly && !query.HasJoins) continue;
                    const std::string sql = query.OursWithTail(variant.Tail);
                    TEngineSide& side = variant.Indexed ? data.Indexed : data.Plain;
                    const auto rows = side.Rows(sql, error, {.Live = variant.Live});
                    ASSERT_TRUE(rows) << VariantName(variant) << ": " << error;
                    auto differ = [&](const TResultRows& a, const TResultRows& b) {
                        return query.Ordered ? a != b : SortedRows(a) != SortedRows(b);
                    };
                    if (!differ(*rows, *base)) {
                        ++compared;
                        continue;
                    }
                    // The rows that still tell the two runs apart.
                    const auto reduced = ReduceTables(data.Tables, [&](const std::vector<TTableRows>& tables) {
                        TEngineSide plain(false);
                        TEngineSide other(variant.Indexed);
                        for (const TTableRows& table : tables) {
                            plain.Load(table);
                            other.Load(table);
                        }
                        std::string ignored;
                        const auto first = plain.Rows(query.Sql.Ours, ignored);
                        const auto second = other.Rows(sql, ignored, {.Live = variant.Live});
                        return first && second && differ(*first, *second);
                    });
                    ADD_FAILURE() << VariantName(variant) << ": " << sql << "\nfirst run:\n"
                                  << RowsText(query.Ordered ? *base : SortedRows(*base)) << "this run:\n"
                                  << RowsText(query.Ordered ? *rows : SortedRows(*rows)) << "reduced case:\n"
                                  << FixtureText(reduced, sql, "", query.Ordered);
                    break;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace vesora::testing
