/*
 * Copies the state of a live table view into the plain TMenuViewState that ComputeMenuStates works
 * from, so the rules need no grid or dataset. Fields not assigned here keep the defaults of the
 * struct, such as ColumnSorting being true.
 */
#include "controls/grid_menu_view.h"

#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/grid/grid_column.h"
#include "platform/grid/table_view.h"

namespace vesora::MenucxGrid {

TMenuViewState DescribeTableView(const grid::TGridTableView* view, const grid::TGridColumn* hitColumn,
                                 const std::string& ownerName, const std::string& previewField) {
    TMenuViewState s;
    s.OwnerName = ownerName;
    if (!view) {
        // Returns before the view is read; the owner name is already set.
        s.HasActiveView = false;
        return s;
    }
    s.Kind = TMenuViewKind::Table;
    TDataSet* data = view->DataSet();
    try {
        // A negative count becomes 0 and a failing one is caught below; either way the export item
        // ends up disabled.
        s.RecordCount = data ? std::max(0, data->RecordCount()) : 0;
    } catch (...) {
        s.RecordCount = 0;
    }
    s.HasPreviewField = data && !previewField.empty() && data->FindField(previewField) != nullptr;
    if (hitColumn) {
        s.HasHitColumn = true;
        s.HitColumn.Caption = hitColumn->DisplayCaption();
        s.HitColumn.Sorting = hitColumn->Sorting;
        s.HitColumn.Grouping = hitColumn->Grouping;
        // Index 0 is the first grouping level, so it counts as grouped.
        s.HitColumn.Grouped = hitColumn->GroupIndex >= 0;
    }
    s.GroupedCount = int(view->GroupedColumns().size());
    const grid::TTableViewOptions& o = view->Options;
    s.GroupByBox = o.GroupByBox;
    s.ColumnHidingOnGrouping = o.ColumnHidingOnGrouping;
    s.ColumnFiltering = o.ColumnFiltering;
    s.CellAutoHeight = o.CellAutoHeight;
    s.CellTextMaxLineCount = o.CellTextMaxLineCount;
    s.ColumnAutoWidth = o.ColumnAutoWidth;
    s.HeaderAutoHeight = o.HeaderAutoHeight;
    s.CellSelect = o.CellSelect;
    // Converted by number: both enumerations must keep the same numbering, as must those of the
    // filter box below.
    s.GridLines = TMenuGridLines(int(o.GridLines));
    s.Navigator = o.Navigator;
    s.Header = o.Header;
    s.Footer = o.Footer;
    // The view has only an on/off option, so Always is not reported.
    s.GroupFooters = o.GroupFooters ? TMenuShowWhen::WhenSet : TMenuShowWhen::Never;
    s.FilterBox = TMenuShowWhen(int(o.FilterBoxVisible));
    s.CellEndEllipsis = o.CellEndEllipsis;
    s.CellHints = o.CellHints;
    s.Indicator = o.Indicator;
    s.InvertSelect = o.InvertSelect;
    // A preview switched on without a column counts as not visible.
    s.PreviewVisible = view->Preview.Visible && view->Preview.Column;
    s.PreviewMaxLineCount = view->Preview.MaxLineCount;
    s.GroupsAlwaysExpanded = view->DataOptions.GroupsAlwaysExpanded;
    s.SummaryNullIgnore = view->Summary.NullIgnore;
    return s;
}

}  // namespace vesora::MenucxGrid
