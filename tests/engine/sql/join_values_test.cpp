// Joins whose filter constants take the other table's values row by row:
// values that are no key of the indexed column (a fraction against an
// integer, a large integer beyond a small one, NULL) are judged by the
// engine's comparison rules, the same with and without the index.
#include <gtest/gtest.h>

#include <cstring>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

using TRows = std::vector<std::string>;

void Put(TDataCursor& cursor, uint8_t* record, int32_t field, const void* value) {
    cursor.SetFieldValue(field, record, static_cast<const uint8_t*>(value));
}

class JoinValues : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const bool indexed = GetParam();
        Rig.Table("a", {{"id"}, {"f", TYPE_FLOAT}, {"l", TYPE_LARGEINT}}, {1},
                  indexed ? std::vector<TIndexDesc>{IndexDef("ByF", {2}), IndexDef("ByL", {3})}
                          : std::vector<TIndexDesc>{});
        Rig.Table("b", {{"id"}, {"i"}, {"s", TYPE_SMALLINT}}, {1},
                  indexed ? std::vector<TIndexDesc>{IndexDef("ByI", {2}), IndexDef("ByS", {3})}
                          : std::vector<TIndexDesc>{});
        TDataCursor a(*Rig.Directory);
        a.SetTableName("a");
        a.OpenCursor();
        struct TA {
            int32_t Id;
            std::optional<double> F;
            int64_t L;
        };
        for (const TA& row : {TA{1, -0.25, 8589934593}, TA{2, 3.0, 2}, TA{3, std::nullopt, -1}}) {
            std::vector<uint8_t> record(static_cast<std::size_t>(a.GetRecordSize()), 0);
            a.InitNewRecord(record.data());
            Put(a, record.data(), 1, &row.Id);
            if (row.F)
                Put(a, record.data(), 2, &*row.F);
            else
                a.SetFieldValue(2, record.data(), nullptr);
            Put(a, record.data(), 3, &row.L);
            a.AppendRecord(record.data());
        }
        TDataCursor b(*Rig.Directory);
        b.SetTableName("b");
        b.OpenCursor();
        struct TB {
            int32_t Id;
            std::optional<int32_t> I;
            int16_t S;
        };
        for (const TB& row : {TB{1, 0, 1}, TB{2, 3, 2}, TB{3, std::nullopt, 3}}) {
            std::vector<uint8_t> record(static_cast<std::size_t>(b.GetRecordSize()), 0);
            b.InitNewRecord(record.data());
            Put(b, record.data(), 1, &row.Id);
            if (row.I)
                Put(b, record.data(), 2, &*row.I);
            else
                b.SetFieldValue(2, record.data(), nullptr);
            Put(b, record.data(), 3, &row.S);
            b.AppendRecord(record.data());
        }
    }
    TRows Rows(const std::string& sql) {
        TRows rows = RunSql(Rig, sql).Rows;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    TSqlRig Rig;
};

TEST_P(JoinValues, OtherTablesValuesAreComparedNotCut) {
    // -0.25 is no integer (never 0); NULL equals only NULL.
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM a JOIN b ON a.f = b.i"), (TRows{"2|2", "3|3"}));
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM a LEFT OUTER JOIN b ON a.f = b.i"), (TRows{"1|NULL", "2|2", "3|3"}));
    // 8589934593 is no small integer (never 1); NULL orders before nothing.
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM a JOIN b ON a.l >= b.s"), (TRows{"1|1", "1|2", "1|3", "2|1", "2|2"}));
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM a JOIN b ON a.f < b.s"), (TRows{"1|1", "1|2", "1|3"}));
    // The same with the other table driving.
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM b JOIN a ON a.f = b.i NOJOINOPTIMIZE"), (TRows{"2|2", "3|3"}));
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM b LEFT OUTER JOIN a ON a.f = b.i NOJOINOPTIMIZE"),
              (TRows{"2|2", "3|3", "NULL|1"}));
    EXPECT_EQ(Rows("SELECT a.id, b.id FROM b JOIN a ON b.s > a.f NOJOINOPTIMIZE"), (TRows{"1|1", "1|2", "1|3"}));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIndexes, JoinValues, ::testing::Bool());

}  // namespace
}  // namespace vesora::testing
