// Where the month grid puts its rows and texts in the widget's height,
// without a display. The seven rows (the weekday names, then six weeks)
// share the height. A row lower than the font's line takes a smaller font,
// down to kMinimumLine; lower still, the weekday names give way to the
// weeks, then the empty weeks after the month's last day give way too, and
// then each week keeps the floor's height and those past the bottom are
// cut off by the widget's edge. Rows never overlap, and a text is never
// higher than its row.
#pragma once

#include <optional>
#include <utility>

#include "platform/ui/paint_types.h"

namespace vesora {

class MonthGridLayout {
public:
    // The least line a day's number is drawn in, in pixels.
    static constexpr int kMinimumLine = 9;
    static constexpr int kColumns = 7;
    static constexpr int kRows = 7;

    // fontLine: the height of a line of the widget's own font; weeks: the
    // rows the month's days take (4 to 6).
    MonthGridLayout(int width, int height, int fontLine, int weeks = kRows - 1);

    // The rows shown: the weekday names' row 0 or not, down to the last
    // week shown.
    int FirstRow() const { return firstRow_; }
    int LastRow() const { return lastRow_; }
    bool DayNames() const { return firstRow_ == 0; }
    // The height of the texts' line: the font's, or the smaller one the
    // rows leave room for.
    int Line() const { return line_; }
    // A cell of the grid; empty for a row not shown.
    ui::PixelRect CellRect(int column, int row) const;
    // Where a cell's text goes: its line, centred in the cell.
    ui::PixelRect TextRect(int column, int row) const;
    // The cell at a point of the widget; none outside the drawn rows.
    std::optional<std::pair<int, int>> CellAt(int x, int y) const;

private:
    int RowTop(int row) const;

    int width_;
    int height_;
    int firstRow_ = 0;
    int lastRow_ = kRows - 1;
    // Every row this high, the last ones past the bottom; 0: the rows
    // share the height.
    int fixedRow_ = 0;
    int line_ = 0;
};

}  // namespace vesora
