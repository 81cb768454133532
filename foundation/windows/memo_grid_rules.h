// The memo grid's rules that are more than wiring: fitting the column widths
// to the grid from their percentages, the percentages back from widths the
// user dragged, and the mask of a protected cell.
#pragma once

#include <string>
#include <vector>

namespace vesora::GridMemo {

// The widths of columns 1..N for a grid whose client area is clientWidth
// pixels wide with a numbering column of numberWidth pixels and rowCount
// rows: D := client - number, C := -18 below 2 rows else 0, U := D + C - 16;
// each column takes its percentage of U while the running total stays below
// U - 1, the last one that reaches it what is left (D + C - total - 18).
// No width is below 0.
std::vector<int> FitColumnWidths(const std::vector<int>& percents, int clientWidth, int numberWidth, int rowCount);

// Each width's share of their sum, rounded; the percentages stay as they
// were when the widths sum to 0 or less.
std::vector<int> PercentsFromWidths(const std::vector<int>& widths, const std::vector<int>& percents);

// One "*" per character (not per byte) of the value.
std::string MaskedText(const std::string& value);

}  // namespace vesora::GridMemo
