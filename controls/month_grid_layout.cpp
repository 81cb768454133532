// The month grid's rows in a height.
#include "controls/month_grid_layout.h"

#include <algorithm>

namespace vesora {

MonthGridLayout::MonthGridLayout(int width, int height, int fontLine, int weeks)
    : width_(std::max(0, width)), height_(std::max(0, height)) {
    // Reads the row fields at each call, so every test below sees the rows already given up by the
    // one before. At height 50 with 5 weeks the shares are 7, then 8 without the names, then 10
    // with 5 rows, and no fixed height is needed.
    const auto shared = [this] { return height_ / (lastRow_ - firstRow_ + 1); };
    if (shared() < kMinimumLine) firstRow_ = 1;
    if (shared() < kMinimumLine) lastRow_ = std::clamp(weeks, 1, kRows - 1);
    if (shared() < kMinimumLine) fixedRow_ = kMinimumLine;
    // The upper bound is never below kMinimumLine, which keeps the clamp's limits in order even at
    // height 0.
    line_ = std::clamp(fontLine, 1, std::max(kMinimumLine, shared()));
}

int MonthGridLayout::RowTop(int row) const {
    const int index = row - firstRow_;
    if (fixedRow_ > 0) return index * fixedRow_;
    // Multiplying before dividing spreads the leftover pixels over the rows: height 100 over 7
    // rows gives tops 0, 14, 28, 42, 57, and the last bottom is exactly 100.
    return index * height_ / (lastRow_ - firstRow_ + 1);
}

ui::PixelRect MonthGridLayout::CellRect(int column, int row) const {
    if (column < 0 || column >= kColumns || row < firstRow_ || row > lastRow_) return {};
    return {column * width_ / kColumns, RowTop(row), (column + 1) * width_ / kColumns, RowTop(row + 1)};
}

ui::PixelRect MonthGridLayout::TextRect(int column, int row) const {
    const ui::PixelRect cell = CellRect(column, row);
    if (cell == ui::PixelRect{}) return cell;
    const int top = cell.Top + (cell.Height() - line_) / 2;
    return {cell.Left, top, cell.Right, top + line_};
}

std::optional<std::pair<int, int>> MonthGridLayout::CellAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || width_ < kColumns) return std::nullopt;
    const int column = std::min(kColumns - 1, x * kColumns / width_);
    // Searches with the same RowTop that CellRect uses, so a hit agrees with the drawn rows even
    // when their heights differ by a pixel.
    for (int row = firstRow_; row <= lastRow_; ++row)
        if (y < RowTop(row + 1)) return std::pair{column, row};
    return std::nullopt;
}

}  // namespace vesora
