// Where a planner puts its cells and items, and what a point, a drag or a
// resize means, without a display. Three modes:
//
// - Month and multi-month: a column per month, a row per day of the month
//   (the month mode is one month). An item covers the rows of the days it
//   touches in each month column; an item that ends exactly at midnight
//   does not touch the day that begins there.
// - Multi-day: a column per day, a row per display unit (minutes) from the
//   display start to the display end slot; an all-day row under the header
//   holds the items marked InHeader, spanning the columns of their days.
//
// Items that overlap in one column share it side by side (in the all-day
// row, one above the other); the lanes are given greedily in time order,
// and a run of items that overlap one another shares the column's width.
// Coordinates are the content's, before scrolling: the side bar on the left
// from x 0, the header on top from y 0, the footer under the last row.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "controls/planner/planner_item.h"

namespace vesora::planner {

enum class TPlannerMode : std::uint8_t { MultiMonth, Month, MultiDay };

// The shown period.
struct TPlannerPeriod {
    TPlannerMode Mode = TPlannerMode::Month;
    // Month modes: the first month and how many.
    int Year = 2000;
    int Month = 1;
    int Months = 1;
    // Multi-day: the first day (its midnight) and how many days.
    TMs FirstDay = 0;
    int Days = 1;
    // Multi-day: the slot length in minutes and the shown slots (inclusive).
    int Unit = 30;
    int DisplayStart = 0;
    int DisplayEnd = 47;

    // The span of time the period shows: [From, To).
    TMs From() const;
    TMs To() const;
};

// The midnight that starts the month, and the month's days.
TMs MonthStart(int year, int month);
int DaysOfMonth(int year, int month);
// Month numbers counted with their years (year * 12 + month - 1).
int MonthNumber(TMs moment);

struct TPlannerGeometry {
    int SideBarWidth = 50;
    int HeaderHeight = 24;
    // Multi-day: the height of one item line in the all-day row (the row
    // is at least one line high).
    int AllDayLineHeight = 18;
    int FooterHeight = 0;
    // 0: the columns share the view's width.
    int ColumnWidth = 0;
    int RowHeight = 20;
    // The rows share the view's height.
    bool FitHeight = false;
    // Month modes: the side bar (the days) on top and the months as rows,
    // their headers on the left. The other fields keep their meaning along
    // the axes they name for the days and the months: RowHeight and
    // FitHeight size the day columns, ColumnWidth the month rows.
    bool SideBarOnTop = false;
    int ViewWidth = 800;
    int ViewHeight = 600;
};

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Contains(int x, int y) const { return x >= X && x < X + W && y >= Y && y < Y + H; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TCell {
    int Column = 0;
    int Row = 0;
    friend bool operator==(const TCell&, const TCell&) = default;
};

// One drawn piece of an item (an item over two months has two).
struct TItemPiece {
    std::size_t Item = 0;
    TRect Rect;
    bool InHeader = false;
};

// A new span for an item, or none when the change is refused.
using TSpan = std::optional<std::pair<TMs, TMs>>;

class TPlannerLayout {
public:
    // Borrows nothing: the items are read once.
    TPlannerLayout(const TPlannerPeriod& period, const TPlannerGeometry& geometry,
                   const std::vector<TPlannerItem>& items);

    const TPlannerPeriod& Period() const { return FPeriod; }
    int Columns() const { return FColumns; }
    // Rows of the grid (the month's days; multi-month: 31, only each
    // month's days being cells).
    int Rows() const { return FRows; }
    int ColumnWidth() const { return FColumnWidth; }
    int RowHeight() const { return FRowHeight; }
    // Top of the grid's first row (under the header and the all-day row).
    int GridTop() const { return FGridTop; }
    int ContentWidth() const { return FTransposed ? LogicalHeight() : LogicalWidth(); }
    int ContentHeight() const { return FTransposed ? LogicalWidth() : LogicalHeight(); }
    bool Transposed() const { return FTransposed; }

    // A cell exists where its column has that row (a 30 February does not).
    bool IsCell(TCell cell) const;
    TRect CellRect(TCell cell) const;
    TRect HeaderRect(int column) const;
    // Multi-day: the all-day row of a column.
    TRect AllDayRect(int column) const;
    TRect FooterRect(int column) const;
    // The side bar's cell of a row (a day, or a slot of the time grid).
    TRect SideBarRect(int row) const;
    std::optional<TCell> CellAt(int x, int y) const;
    // Multi-day: the column whose all-day row holds the point.
    std::optional<int> AllDayColumnAt(int x, int y) const;
    // The span of a cell: a day, or one display slot of a day.
    TMs CellStart(TCell cell) const;
    TMs CellEnd(TCell cell) const;
    // The day a column shows (multi-day), or the first day of its month.
    TMs ColumnDay(int column) const;
    // The cell where a moment lies; none outside the grid.
    std::optional<TCell> CellOf(TMs moment) const;

    const std::vector<TItemPiece>& Pieces() const { return FPieces; }
    // Multi-day: whether a column has items (or parts of them) before or
    // after the shown hours.
    bool HiddenBefore(int column) const { return column < int(FHiddenBefore.size()) && FHiddenBefore[std::size_t(column)]; }
    bool HiddenAfter(int column) const { return column < int(FHiddenAfter.size()) && FHiddenAfter[std::size_t(column)]; }
    // The item drawn topmost at the point.
    std::optional<std::size_t> ItemAt(int x, int y) const;

    // The item moved by the distance between two cells (in the all-day row,
    // by whole days); none when its position is fixed.
    TSpan Move(const TPlannerItem& item, TCell from, TCell to) const;
    // The item's end brought to the end of a cell (day modes: to that day,
    // its time of day kept); none when its size is fixed or the end would
    // not follow the start.
    TSpan Resize(const TPlannerItem& item, TCell to) const;

private:
    int LogicalWidth() const { return FGeometry.SideBarWidth + FColumns * FColumnWidth; }
    int LogicalHeight() const { return FGridTop + FRows * FRowHeight + FGeometry.FooterHeight; }
    // Layouts are made with the days down the page; a transposed one turns
    // every rectangle and point over at the edge of the calls.
    TRect Out(TRect r) const { return FTransposed ? TRect{r.Y, r.X, r.H, r.W} : r; }
    TRect LogicalCellRect(TCell cell) const;
    void PlaceDayRows(const std::vector<TPlannerItem>& items);
    void PlaceTimeGrid(const std::vector<TPlannerItem>& items);
    TMs SlotMs() const { return TMs(FPeriod.Unit) * 60000; }

    TPlannerPeriod FPeriod;
    TPlannerGeometry FGeometry;
    bool FTransposed = false;
    int FColumns = 1;
    int FRows = 1;
    int FColumnWidth = 1;
    int FRowHeight = 1;
    int FAllDayHeight = 0;
    int FGridTop = 0;
    std::vector<TItemPiece> FPieces;
    std::vector<bool> FHiddenBefore, FHiddenAfter;
};

// The share of [basisFrom, basisTo) that the items cover, overlaps counted
// once, in whole percent rounded to the nearest (0 to 100); 0 for an empty
// basis.
int OccupationPercent(const std::vector<TPlannerItem>& items, TMs basisFrom, TMs basisTo);

}  // namespace vesora::planner
