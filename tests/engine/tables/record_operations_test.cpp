// Record operations through the cursor: appends with auto-increment values,
// RecordIDs, defaults and constraints, reads at the edges of the view,
// updates and deletes with the free chain, unique keys, text rules of field
// values, and the locks of two editors in two processes.
#include <gtest/gtest.h>

#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkBackward;
using testing::WalkForward;

// Nombre (20), Edad, Numero (auto-increment), Nota (memo); a secondary
// index on Nombre.
TTableDefinition People() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Numero", TYPE_INTEGER, 0, SUBTYPE_AUTOINC)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

class Records : public ::testing::Test {
protected:
    Records() { Rig.Create("BdGente", People()); }
    TRecordRig Rig;
};

TEST_F(Records, AppendedRecordsAreReadBackInEveryIndexAndBothDirections) {
    auto cursor = Rig.Open("BdGente");
    const char* names[] = {"Marta", "Ana", "Zoe", "Luis"};
    for (const char* name : names) {
        TRow row(*cursor);
        row.Text("Nombre", name).Int("Edad", 30);
        cursor->AppendRecord(row.Data());
    }
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    auto primary = WalkForward(*cursor);
    ASSERT_EQ(primary.size(), 4u);
    for (std::size_t i = 0; i < primary.size(); ++i) {
        TRow row(*cursor);
        row.Bytes = primary[i];
        EXPECT_EQ(row.GetText("Nombre"), names[i]);
        EXPECT_EQ(row.RecordID(), static_cast<int32_t>(i + 1));
        EXPECT_EQ(row.GetInt("Numero"), static_cast<int32_t>(i + 1));
    }
    cursor->SetIndexName("indnombre");
    std::vector<std::string> sorted;
    for (const auto& record : WalkForward(*cursor)) {
        TRow row(*cursor);
        row.Bytes = record;
        sorted.push_back(row.GetText("Nombre"));
    }
    EXPECT_EQ(sorted, (std::vector<std::string>{"Ana", "Luis", "Marta", "Zoe"}));
    auto backward = WalkBackward(*cursor);
    ASSERT_EQ(backward.size(), 4u);
    TRow last(*cursor);
    last.Bytes = backward.front();
    EXPECT_EQ(last.GetText("Nombre"), "Zoe");
}

}  // namespace
}  // namespace vesora
