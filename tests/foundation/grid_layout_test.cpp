// Grid column layouts: the bytes of the record, when a layout applies, the
// order a grid keeps itself, the default layout, and grids wider than the
// record describes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/grid_layout.h"

namespace vesora {
namespace {

using namespace UtilSistema;

// A grid of columns named by their identifier.
class TFakeGrid : public TGridColumns {
public:
    struct TColumn {
        // Set from the starting position and carried along when the column moves, so the list of
        // ids shows the order.
        std::uint8_t id;
        int width;
        bool visible;
    };
    explicit TFakeGrid(int count) {
        // Widths start at 50 plus the position, so a width left unchanged can be recognised: 53
        // belongs to column 3.
        for (int i = 0; i < count; ++i) columns.push_back({std::uint8_t(i), 50 + i, true});
    }
    int ColumnCount() const override { return int(columns.size()); }
    int Width(int p) const override { return columns.at(p).width; }
    void SetWidth(int p, int w) override { columns.at(p).width = w; }
    bool Visible(int p) const override { return columns.at(p).visible; }
    void SetVisible(int p, bool v) override { columns.at(p).visible = v; }
    std::uint8_t Identifier(int p) const override { return columns.at(p).id; }
    void MoveColumn(int from, int to) override {
        // Copied before the erase, which would leave a reference pointing at another column. The
        // target index counts after the removal: moving 2 to 0 turns 0, 1, 2 into 2, 0, 1.
        const TColumn c = columns.at(from);
        columns.erase(columns.begin() + from);
        columns.insert(columns.begin() + to, c);
    }
    // RestoreGridLayout takes a handler here as the sign that the grid keeps its own order.
    bool HasColumnMovedHandler() const override { return lockedOrder; }

    std::vector<int> Order() const {
        std::vector<int> ids;
        for (const auto& c : columns) ids.push_back(c.id);
        return ids;
    }

    std::vector<TColumn> columns;
    bool lockedOrder = false;
};

class GridLayout : public ::testing::Test {
protected:
    // A fill that is neither 0 nor 1 shows which bytes a call has left untouched.
    GridLayout() { bytes.fill(0xAB); }
    // A view over the fixture's bytes: what is set through one call is seen by the next.
    TGridLayoutRecord Record() { return TGridLayoutRecord(bytes); }
    std::array<std::uint8_t, kGridLayoutSize> bytes{};
};

TEST_F(GridLayout, ASavedLayoutSitsAtItsOffsets) {
    TFakeGrid grid(3);
    grid.MoveColumn(2, 0);  // ids 2, 0, 1
    grid.columns[1].visible = false;
    grid.columns[2].width = -1;
    grid.columns[0].width = 300;
    SaveGridLayout(grid, Record());
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 0);
    // Widths take two bytes each from byte 3, low byte first: 300 is stored as 44 and 1, since 256
    // + 44 = 300. The last pair holds 100 in place of the -1.
    EXPECT_EQ((std::vector<int>{bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8]}),
              (std::vector<int>{300 & 0xFF, 300 >> 8, 50, 0, 100, 0}))
        << "a width of -1 is stored as the default column width";
    // Room for 40 widths ends at 3 + 2 × 40 = 83, where visibility starts with one byte a column;
    // the identifiers follow at 83 + 40 = 123.
    EXPECT_EQ((std::vector<int>{bytes[83], bytes[84], bytes[85]}), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ((std::vector<int>{bytes[123], bytes[124], bytes[125]}), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(bytes[9], 0xAB) << "positions beyond the grid are left as they were";
    EXPECT_EQ(bytes[163], 0xAB);
    EXPECT_EQ(bytes[483], 0xAB);
}

TEST_F(GridLayout, ALayoutAppliesOnlyToAGridWithItsColumnCount) {
    TFakeGrid saved(12);
    saved.MoveColumn(11, 0);
    saved.columns[3].width = 222;
    SaveGridLayout(saved, Record());

    TFakeGrid wider(13);
    RestoreGridLayout(Record(), wider);
    EXPECT_EQ(wider.Order()[0], 0);
    // Still 50 + 3: with 13 columns against the 12 saved, nothing is applied, not even to the
    // columns both have.
    EXPECT_EQ(wider.columns[3].width, 53);

    TFakeGrid same(12);
    RestoreGridLayout(Record(), same);
    EXPECT_EQ(same.Order(), saved.Order());
    EXPECT_EQ(same.columns[3].width, 222);
}

TEST_F(GridLayout, AGridThatLocksItsOrderStillTakesWidthsAndVisibility) {
    TFakeGrid saved(4);
    saved.MoveColumn(3, 0);
    saved.columns[0].width = 90;
    saved.columns[1].visible = false;
    SaveGridLayout(saved, Record());

    TFakeGrid locked(4);
    locked.lockedOrder = true;
    RestoreGridLayout(Record(), locked);
    EXPECT_EQ(locked.Order(), (std::vector<int>{0, 1, 2, 3}));
    // The 90 was saved for column 3 at position 0; the locked grid gives it to the column that
    // stands there, its own column 0.
    EXPECT_EQ(locked.columns[0].width, 90);
    EXPECT_FALSE(locked.columns[1].visible);
}

TEST_F(GridLayout, ARecordWithEveryColumnHiddenLeavesVisibilityAlone) {
    TFakeGrid saved(3);
    // Applying this record as it stands would leave the grid with no column to see.
    for (auto& c : saved.columns) c.visible = false;
    SaveGridLayout(saved, Record());
    TFakeGrid grid(3);
    RestoreGridLayout(Record(), grid);
    for (const auto& c : grid.columns) EXPECT_TRUE(c.visible);
}

TEST_F(GridLayout, GridsWiderThanTheRecordKeepTheirColumnsPastTheFortieth) {
    TFakeGrid saved(45);
    std::reverse(saved.columns.begin(), saved.columns.end());
    SaveGridLayout(saved, Record());
    // The count is the grid's real 45, though only 40 columns are described; it has to match for
    // the layout to apply.
    EXPECT_EQ(Record().ColumnCount(), 45);
    EXPECT_EQ(bytes[163], 0xAB) << "the default layout after the 40 entries is untouched";

    TFakeGrid grid(45);
    grid.columns[44].width = 7;
    RestoreGridLayout(Record(), grid);
    // The 40 stored positions take ids 44..5 in order; the rest follow.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(grid.columns[i].id, 44 - i);
    // Ids 0 to 4 were saved past the fortieth position, so they are not in the record and follow
    // in the grid's own order.
    EXPECT_EQ(grid.columns[40].id, 0);

    // A damaged record: an identifier the grid lacks is skipped.
    Record().SetOrder(0, 200);
    TFakeGrid again(45);
    RestoreGridLayout(Record(), again);
    EXPECT_EQ(again.columns[0].id, 0);
    // The skipped entry does not shift the later ones: position 1 still takes id 43.
    EXPECT_EQ(again.columns[1].id, 43);

    // The default layout describes 40 columns too and leaves the record's
    // unused tail alone; going back to it orders all 45.
    CaptureDefaultGridLayout(saved, Record());
    EXPECT_EQ(Record().DefaultVisible(39), 1);
    for (std::size_t b = 284; b < kGridLayoutSize; ++b) ASSERT_EQ(bytes[b], 0xAB) << "byte " << b;
    ASSERT_TRUE(ApplyDefaultGridLayout(Record(), again));
    // The captured grid was reversed, yet the default goes back to the order of the identifiers,
    // including the five columns past the record's 40.
    for (int i = 0; i < 45; ++i) EXPECT_EQ(again.columns[i].id, i);
    EXPECT_EQ(again.columns[39].width, Record().DefaultWidth(39));
}

TEST_F(GridLayout, TheDefaultLayoutIsCapturedOnceAndRestoresTheDesign) {
    // A zeroed record holds no default layout, so the first capture has to write one.
    bytes.fill(0);
    TFakeGrid grid(4);
    grid.columns[2].visible = false;
    grid.columns[2].width = 999;
    CaptureDefaultGridLayout(grid, Record());
    EXPECT_EQ(Record().DefaultWidth(2), 100) << "a hidden column's default width";
    EXPECT_EQ(Record().DefaultVisible(2), 0);
    // SaveGridLayout would write this count; it is set by hand here so that it matches the grid's
    // four columns.
    Record().SetColumnCount(4);

    // Later captures keep the design's default while the count matches.
    grid.columns[0].width = 5;
    CaptureDefaultGridLayout(grid, Record());
    // The grid's column is now 5 wide, but the record keeps the 50 of the first capture.
    EXPECT_EQ(Record().DefaultWidth(0), 50);

    grid.MoveColumn(3, 0);
    // After the move the order is 3, 0, 1, 2, so position 3 holds column 2, the one the design
    // hides. Restoring has to hide it again.
    grid.columns[3].visible = true;
    ASSERT_TRUE(ApplyDefaultGridLayout(Record(), grid));
    EXPECT_EQ(grid.Order(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(grid.columns[0].width, 50);
    EXPECT_FALSE(grid.columns[2].visible);

    std::array<std::uint8_t, kGridLayoutSize> empty{};
    // With no default in the record the call reports false, so a caller can tell that nothing was
    // restored.
    EXPECT_FALSE(ApplyDefaultGridLayout(TGridLayoutRecord(empty), grid));
}

}  // namespace
}  // namespace vesora
