// The description of a grid table view that the context menu's rules read:
// its options, its grouping, the column a right-click hit and its record
// count (0 when the dataset cannot give one).
#pragma once

#include <string>

#include "controls/grid_menu_rules.h"

namespace vesora::grid {
class TGridColumn;
class TGridTableView;
}  // namespace vesora::grid

namespace vesora::MenucxGrid {

// A null view describes a grid without an active view.
TMenuViewState DescribeTableView(const grid::TGridTableView* view, const grid::TGridColumn* hitColumn,
                                 const std::string& ownerName, const std::string& previewField);

}  // namespace vesora::MenucxGrid
