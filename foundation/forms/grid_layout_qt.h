// Column layouts of plain grids (table views) and the grid's "Configuration
// de table" menu, the column chooser it opens, and copies of menu items.
//
// A grid's columns are its header's sections in display order; a column's
// identifier is its logical index (its place in the design).
#pragma once

#include <cstdint>

#include "foundation/grid_layout.h"
#include "foundation/options/option_record.h"

class QAction;
class QMenu;
class QTableView;

namespace vesora::ui {
class ImageList;
}

namespace vesora::UtilSistema {

// The grid's columns for the layout rules.
class TTableViewColumns final : public TGridColumns {
public:
    explicit TTableViewColumns(QTableView* grid) : grid_(grid) {}
    int ColumnCount() const override;
    int Width(int position) const override;
    void SetWidth(int position, int width) override;
    bool Visible(int position) const override;
    void SetVisible(int position, bool visible) override;
    std::uint8_t Identifier(int position) const override;
    // Moves without telling the grid's column-moved handler.
    void MoveColumn(int from, int to) override;
    bool HasColumnMovedHandler() const override;

private:
    int Logical(int position) const;
    QTableView* grid_;
};

// The bytes of a grid layout of the option record.
inline TGridLayoutRecord LayoutOf(TGridColumnsLayout& layout) {
    return TGridLayoutRecord(std::span<std::uint8_t, kGridLayoutSize>(reinterpret_cast<std::uint8_t*>(&layout),
                                                                      kGridLayoutSize));
}

void SaveGridLayout(QTableView* grid, TGridLayoutRecord record);
void RestoreGridLayout(TGridLayoutRecord record, QTableView* grid);

// Adds the configuration entries to the grid's popup menu (once), captures
// the default layout and keeps the record with the grid, which must outlive
// it. Nothing when the grid has no popup menu.
void AddGridConfigMenu(QTableView* grid, const ui::ImageList* images, int imageIndex, int restoreImageIndex,
                       std::uint8_t* record);
inline void AddGridConfigMenu(QTableView* grid, const ui::ImageList* images, int imageIndex, int restoreImageIndex,
                              TGridColumnsLayout& layout) {
    AddGridConfigMenu(grid, images, imageIndex, restoreImageIndex, reinterpret_cast<std::uint8_t*>(&layout));
}
// The layout record kept with a grid; nullptr without one.
std::uint8_t* GridLayoutRecordOf(const QTableView* grid);
// "Restaurer les champs de table": after the user's consent the columns
// return to their design order, visibility and widths.
void RestoreDefaultColumns(QTableView* grid);

// The target's sub-items become copies of the source's: an item that serves
// a shared action (one the menu does not own) shows that action itself;
// another item is copied with its caption, state, hint, icon, shortcut and
// click. Sub-menus are copied the same way.
void CopyMenuItems(const QMenu* source, QMenu* target);
void CopyMenuItemProperties(QAction* target, const QAction* source);

}  // namespace vesora::UtilSistema

namespace vesora::ConfigDbGrid {

// The column chooser of a plain grid: the user ticks the visible columns
// ("Visibilité du champ"); at least one stays visible.
void ChooseVisibleColumns(QTableView* grid);

}  // namespace vesora::ConfigDbGrid
