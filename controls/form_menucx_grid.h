// The grid context menu: one per grid, owned by the grid's form. A
// right-click on a column header, the indicator, the group-by box or the
// filter box, or the form's drop-down button, shows the view commands
// (grouping, sorting, alignment and width of the clicked column, the parts
// of the view shown, row height, grid lines, selection, the preview, the
// column chooser and the filter builder, groups, saved layouts) and the
// exports; a right-click on the data itself shows the form's own record
// menu. The states of the items come from the rules of grid_menu_rules.h,
// computed again at every showing; every command acts on the grid's active
// view at once.
#pragma once

#include <QPointer>
#include <array>
#include <string>

#include "controls/grid_menu_rules.h"
#include "foundation/forms/base_form.h"
#include "platform/grid/table_view.h"

class QAbstractButton;
class QAction;
class QMenu;

namespace vesora::os {
class TShell;
}

namespace vesora {

class TFormMenucxGrid : public tFormBase {
    Q_OBJECT
public:
    explicit TFormMenucxGrid(QWidget* owner);

    // The grid served and what the host form gave.
    QPointer<grid::TGrid> Grid;
    QPointer<QMenu> HostPopup;
    std::string PreviewField;
    int UserId = 0;

    QMenu* MenucxGrid;
    // The item of each entry of the rules, by its place in TMenuItem.
    QAction* Item(MenucxGrid::TMenuItem item) const { return items_[std::size_t(item)]; }

    // The last hit of a right-click: its view and column (none off a header).
    QPointer<grid::TGridTableView> HitView;
    grid::TGridColumn* HitColumn = nullptr;

    // A right-click on a part of a view: the host's record menu or this one
    // (true), or nothing for the parts the view keeps for itself.
    bool ShowMenuForHit(grid::TGridTableView& view, const grid::TViewHit& hit, const QPoint& globalPos);
    // Sets the items' states for the active view and the last hit.
    void MenucxGridPopup();
    // Asks for a file and exports the active view to it (0 text, 1 HTML,
    // 2 XML, 3 Excel); the written file is opened by the shell.
    void ExportGrid(int kind);
    // The view commands, as the items run them.
    void RunCommand(MenucxGrid::TMenuItem item);
    // The hit column's text alignment (0 left, 1 right, 2 centre).
    void AlignHitColumn(int tag);

private:
    grid::TGridTableView* ActiveView() const;
    grid::TGridColumn* GetHitColumn() const;
    void GroupByHitColumn();

    std::array<QAction*, MenucxGrid::kMenuItemCount> items_{};
    std::array<QAction*, 3> alignItems_{};
};

namespace MenucxGrid {

// What the program hands to the menus: the shell that opens an exported file
// (none: the file is only written).
struct TGridMenuSettings {
    os::TShell* Shell = nullptr;
};
TGridMenuSettings& Settings();

// Makes the menu of a grid and attaches it: the grid's views send their
// right-clicks to it, and a drop-down button (when given) drops it down.
TFormMenucxGrid* CreateGridMenu(QWidget& owner, grid::TGrid& grid, QAbstractButton* button,
                                const std::string& previewField, int userId, QMenu* hostPopup, int imageIndex);
// The menu made for a grid, if any.
TFormMenucxGrid* GridMenuOf(const grid::TGrid& grid);
// Every grid a companion is given from now on gets its menu.
void InstallGridMenuHook();

}  // namespace MenucxGrid
}  // namespace vesora
