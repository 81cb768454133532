// Saving and applying grid column layouts.
#include "foundation/grid_layout.h"

#include <algorithm>

#include "foundation/appearance.h"

namespace vesora::UtilSistema {
namespace {

// Keeps the position loops within the 40 slots of the record: a grid of 55 columns gives 40, and
// the rest are neither saved nor changed.
int DescribedColumns(int count) { return std::clamp(count, 0, kGridLayoutColumns); }

// A width of -1 has no unsigned form, so the default column width is stored instead; others are
// clamped to 16 bits, 70000 becoming 65535.
std::uint16_t StoredWidth(int width) {
    if (width == -1) width = AppearanceSettings().DefaultColumnWidth;
    return std::uint16_t(std::clamp(width, 0, 0xFFFF));
}

// The position of the column with the identifier at or after position from; -1 when none.
int FindIdentifier(const TGridColumns& grid, std::uint8_t identifier, int from) {
    for (int p = from; p < grid.ColumnCount(); ++p)
        if (grid.Identifier(p) == identifier) return p;
    return -1;
}

}  // namespace

void SaveGridLayout(const TGridColumns& grid, TGridLayoutRecord record) {
    // The full count is stored, not the one limited to 40, because RestoreGridLayout compares it
    // with the grid's full count.
    record.SetColumnCount(std::uint16_t(std::clamp(grid.ColumnCount(), 0, 0xFFFF)));
    for (int i = 0; i < DescribedColumns(grid.ColumnCount()); ++i) {
        record.SetWidth(i, StoredWidth(grid.Width(i)));
        record.SetVisible(i, grid.Visible(i));
        record.SetOrder(i, grid.Identifier(i));
    }
    record.SetCurrentValid(true);
}

void RestoreGridLayout(TGridLayoutRecord record, TGridColumns& grid) {
    if (!record.CurrentValid() || record.ColumnCount() != grid.ColumnCount()) return;
    const int n = DescribedColumns(grid.ColumnCount());
    // Arrays that are all zero count as not stored: the order then stays as it is, and the grid is
    // not left with every column hidden.
    bool anyOrder = false, anyVisible = false;
    for (int i = 0; i < n; ++i) {
        anyOrder = anyOrder || record.Order(i) != 0;
        anyVisible = anyVisible || record.Visible(i) != 0;
    }
    // Moving comes before widths and visibility, which are stored by final position and would
    // otherwise land on the wrong columns.
    if (anyOrder && !grid.HasColumnMovedHandler()) {
        for (int i = 0; i < n; ++i) {
            // Positions before i already hold their columns; an identifier
            // the grid no longer has is skipped.
            const int at = FindIdentifier(grid, record.Order(i), i);
            if (at > i) grid.MoveColumn(at, i);
        }
    }
    for (int i = 0; i < n; ++i)
        if (record.Width(i) != 0) grid.SetWidth(i, record.Width(i));
    if (anyVisible)
        for (int i = 0; i < n; ++i) grid.SetVisible(i, record.Visible(i) != 0);
}

void CaptureDefaultGridLayout(const TGridColumns& grid, TGridLayoutRecord record) {
    if (record.DefaultValid() && record.ColumnCount() == grid.ColumnCount()) return;
    for (int i = 0; i < DescribedColumns(grid.ColumnCount()); ++i) {
        const bool visible = grid.Visible(i);
        // A hidden column gets the general default width, not its own.
        record.SetDefaultWidth(i, visible ? StoredWidth(grid.Width(i))
                                          : std::uint16_t(AppearanceSettings().DefaultColumnWidth));
        record.SetDefaultVisible(i, visible);
    }
    record.SetDefaultValid(true);
}

bool ApplyDefaultGridLayout(TGridLayoutRecord record, TGridColumns& grid) {
    if (!record.DefaultValid()) return false;
    // Selection sort by identifier: each move brings the smallest remaining one forward.
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        // The strict comparison leaves equal identifiers where they are, without a needless move.
        int smallest = i;
        for (int p = i + 1; p < grid.ColumnCount(); ++p)
            if (grid.Identifier(p) < grid.Identifier(smallest)) smallest = p;
        if (smallest != i) grid.MoveColumn(smallest, i);
    }
    // Runs after the sort, so slot i applies to the i-th column by identifier.
    for (int i = 0; i < DescribedColumns(grid.ColumnCount()); ++i) {
        grid.SetVisible(i, record.DefaultVisible(i) != 0);
        grid.SetWidth(i, record.DefaultWidth(i));
    }
    return true;
}

}  // namespace vesora::UtilSistema
