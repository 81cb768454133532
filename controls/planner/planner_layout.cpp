// Planner layout: cells from the period and the geometry, then the items'
// pieces, lanes given greedily in start order within a column.
#include "controls/planner/planner_layout.h"

#include <algorithm>
#include <cmath>

namespace vesora::planner {

using recurrence::DayOf;
using recurrence::FromMs;
using recurrence::MsPerDay;
using recurrence::ToMs;

namespace {

// The last day an item touches: an end at midnight belongs to the day before.
std::int64_t LastDayOf(TMs start, TMs end) { return end > start ? DayOf(end - 1) : DayOf(start); }

// Lanes for intervals [from, to) given in start order: each interval's lane,
// and how many lanes its cluster (the run of intervals that overlap one
// another, directly or through others) needs.
void GiveLanes(const std::vector<std::pair<std::int64_t, std::int64_t>>& spans, std::vector<int>& lanes,
               std::vector<int>& widths) {
    std::vector<std::int64_t> laneEnds;
    lanes.assign(spans.size(), 0);
    widths.assign(spans.size(), 1);
    std::size_t clusterStart = 0;
    std::int64_t clusterEnd = 0;
    // The highest lane in use plus one becomes the width of every member, even of those that
    // overlap fewer neighbours. Clearing the lane ends lets the next cluster start again at lane
    // 0.
    auto closeCluster = [&](std::size_t end) {
        int count = 1;
        for (std::size_t k = clusterStart; k < end; ++k) count = std::max(count, lanes[k] + 1);
        for (std::size_t k = clusterStart; k < end; ++k) widths[k] = count;
        laneEnds.clear();
        clusterStart = end;
    };
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Intervals are half-open, so one that starts exactly where the cluster ends opens a new
        // one. For [0,10), [5,15), [10,20), [20,30) the first three get lanes 0, 1, 0 and width 2;
        // the last closes that cluster and gets lane 0 and width 1.
        if (i > clusterStart && spans[i].first >= clusterEnd) closeCluster(i);
        if (i == clusterStart) clusterEnd = spans[i].second;
        clusterEnd = std::max(clusterEnd, spans[i].second);
        std::size_t lane = 0;
        while (lane < laneEnds.size() && laneEnds[lane] > spans[i].first) ++lane;
        if (lane == laneEnds.size()) laneEnds.push_back(0);
        laneEnds[lane] = spans[i].second;
        lanes[i] = int(lane);
    }
    // No later interval closes the last cluster, so it is closed here; without this its widths
    // would stay 1.
    closeCluster(spans.size());
}

// Indices of items in start order (then longer first), stable.
std::vector<std::size_t> InStartOrder(const std::vector<TPlannerItem>& items) {
    // Sorts indices instead of items, so that a piece can name its item by its place in the
    // caller's vector. GiveLanes relies on the ascending starts.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (items[a].Start != items[b].Start) return items[a].Start < items[b].Start;
        return items[a].End > items[b].End;
    });
    return order;
}

}  // namespace

TMs MonthStart(int year, int month) {
    // Counting in months lets the month run outside 1 to 12, as callers do when they add a column
    // number: month 14 of 2000 gives index 24013, which is February 2001.
    const int index = year * 12 + (month - 1);
    return ToMs(EncodeDate(index / 12, index % 12 + 1, 1));
}

int DaysOfMonth(int year, int month) {
    const int index = year * 12 + (month - 1);
    return DaysInAMonth(index / 12, index % 12 + 1);
}

int MonthNumber(TMs moment) {
    int y, m, d;
    // The time of day is dropped before decoding. The result counts months just as MonthStart
    // does, so two of them can be subtracted to get a column.
    DecodeDate(FromMs(DayOf(moment) * MsPerDay), y, m, d);
    return y * 12 + m - 1;
}

TMs TPlannerPeriod::From() const {
    if (Mode == TPlannerMode::MultiDay) return FirstDay;
    return MonthStart(Year, Month);
}

TMs TPlannerPeriod::To() const {
    // The day count is raised to 1 here as well, because a period can be asked for its span
    // without having passed through the layout's constructor, which corrects only its own copy.
    if (Mode == TPlannerMode::MultiDay) return FirstDay + TMs(std::max(1, Days)) * MsPerDay;
    return MonthStart(Year, Month + (Mode == TPlannerMode::Month ? 1 : std::max(1, Months)));
}

// The steps depend on one another: the axes are swapped before any size is taken, the period is
// brought into range before rows and columns are counted, and the items are placed once the column
// width is known.
TPlannerLayout::TPlannerLayout(const TPlannerPeriod& period, const TPlannerGeometry& geometry,
                               const std::vector<TPlannerItem>& items)
    : FPeriod(period), FGeometry(geometry) {
    FTransposed = FGeometry.SideBarOnTop && FPeriod.Mode != TPlannerMode::MultiDay;
    if (FTransposed) std::swap(FGeometry.ViewWidth, FGeometry.ViewHeight);
    if (FPeriod.Mode == TPlannerMode::Month) FPeriod.Months = 1;
    FPeriod.Months = std::max(1, FPeriod.Months);
    FPeriod.Days = std::max(1, FPeriod.Days);
    FPeriod.Unit = std::clamp(FPeriod.Unit, 1, 1440);
    // Rounds up so that a unit that does not divide the day still reaches midnight: 50 minutes
    // give 28 full slots and a short 29th.
    const int slots = 1440 / FPeriod.Unit + (1440 % FPeriod.Unit != 0);
    FPeriod.DisplayStart = std::clamp(FPeriod.DisplayStart, 0, slots - 1);
    // Uses the start already clamped above, so the lower bound cannot pass the upper one and at
    // least one row is shown.
    FPeriod.DisplayEnd = std::clamp(FPeriod.DisplayEnd, FPeriod.DisplayStart, slots - 1);

    const bool timeGrid = FPeriod.Mode == TPlannerMode::MultiDay;
    FColumns = timeGrid ? FPeriod.Days : FPeriod.Months;
    FRows = timeGrid                                 ? FPeriod.DisplayEnd - FPeriod.DisplayStart + 1
            : FPeriod.Mode == TPlannerMode::Month ? DaysOfMonth(FPeriod.Year, FPeriod.Month)
                                                   : 31;
    const int width = std::max(1, FGeometry.ViewWidth - FGeometry.SideBarWidth);
    // The division drops the remainder, so a few pixels may stay free at the right: 750 over 7
    // columns gives 107 each. The minimum of 1 also keeps the divisions in CellAt and
    // AllDayColumnAt from dividing by 0.
    FColumnWidth = FGeometry.ColumnWidth > 0 ? FGeometry.ColumnWidth : std::max(1, width / FColumns);

    // The all-day row's height depends on its lanes, so the time grid
    // places its header items first.
    if (timeGrid) {
        PlaceTimeGrid(items);
    } else {
        FGridTop = FGeometry.HeaderHeight;
        FRowHeight = FGeometry.FitHeight
                         ? std::max(1, (FGeometry.ViewHeight - FGridTop - FGeometry.FooterHeight) / FRows)
                         : std::max(1, FGeometry.RowHeight);
        PlaceDayRows(items);
    }
    // Pieces are placed in logical coordinates and turned once here, so Pieces() and ItemAt work
    // directly in the caller's coordinates.
    for (TItemPiece& piece : FPieces) piece.Rect = Out(piece.Rect);
}

bool TPlannerLayout::IsCell(TCell cell) const {
    if (cell.Column < 0 || cell.Column >= FColumns || cell.Row < 0 || cell.Row >= FRows) return false;
    if (FPeriod.Mode == TPlannerMode::MultiDay) return true;
    // Multi-month grids have 31 rows in every column, so the month's own length decides which of
    // them are cells.
    return cell.Row < DaysOfMonth(FPeriod.Year, FPeriod.Month + cell.Column);
}

// Pure arithmetic in untransposed coordinates, with no check that the cell exists. Placement uses
// this form because the constructor turns the pieces afterwards.
TRect TPlannerLayout::LogicalCellRect(TCell cell) const {
    return {FGeometry.SideBarWidth + cell.Column * FColumnWidth, FGridTop + cell.Row * FRowHeight, FColumnWidth,
            FRowHeight};
}

TRect TPlannerLayout::CellRect(TCell cell) const { return Out(LogicalCellRect(cell)); }

TRect TPlannerLayout::HeaderRect(int column) const {
    return Out({FGeometry.SideBarWidth + column * FColumnWidth, 0, FColumnWidth, FGeometry.HeaderHeight});
}

TRect TPlannerLayout::AllDayRect(int column) const {
    return Out({FGeometry.SideBarWidth + column * FColumnWidth, FGeometry.HeaderHeight, FColumnWidth, FAllDayHeight});
}

TRect TPlannerLayout::FooterRect(int column) const {
    return Out({FGeometry.SideBarWidth + column * FColumnWidth, FGridTop + FRows * FRowHeight, FColumnWidth,
                FGeometry.FooterHeight});
}

TRect TPlannerLayout::SideBarRect(int row) const {
    return Out({0, FGridTop + row * FRowHeight, FGeometry.SideBarWidth, FRowHeight});
}

std::optional<TCell> TPlannerLayout::CellAt(int x, int y) const {
    if (FTransposed) std::swap(x, y);
    // Must come before the division, which rounds towards zero: a point just left of the grid
    // would otherwise fall into column 0.
    if (x < FGeometry.SideBarWidth || y < FGridTop) return std::nullopt;
    const TCell cell{(x - FGeometry.SideBarWidth) / FColumnWidth, (y - FGridTop) / FRowHeight};
    if (!IsCell(cell)) return std::nullopt;
    return cell;
}

std::optional<int> TPlannerLayout::AllDayColumnAt(int x, int y) const {
    // The point needs no swapping here, since a multi-day layout is never transposed.
    if (FPeriod.Mode != TPlannerMode::MultiDay || x < FGeometry.SideBarWidth) return std::nullopt;
    if (y < FGeometry.HeaderHeight || y >= FGridTop) return std::nullopt;
    const int column = (x - FGeometry.SideBarWidth) / FColumnWidth;
    if (column >= FColumns) return std::nullopt;
    return column;
}

TMs TPlannerLayout::ColumnDay(int column) const {
    if (FPeriod.Mode == TPlannerMode::MultiDay) return FPeriod.FirstDay + TMs(column) * MsPerDay;
    return MonthStart(FPeriod.Year, FPeriod.Month + column);
}

TMs TPlannerLayout::CellStart(TCell cell) const {
    // Rows count from the display start while slots count from midnight: with 30-minute slots and
    // a display start of 16, row 2 is slot 18, which begins at 09:00.
    if (FPeriod.Mode == TPlannerMode::MultiDay)
        return ColumnDay(cell.Column) + TMs(FPeriod.DisplayStart + cell.Row) * SlotMs();
    return ColumnDay(cell.Column) + TMs(cell.Row) * MsPerDay;
}

TMs TPlannerLayout::CellEnd(TCell cell) const {
    // A short last slot stops at midnight: with 50-minute slots, slot 28 begins at 23:20 and would
    // otherwise run ten minutes into the next day.
    if (FPeriod.Mode == TPlannerMode::MultiDay)
        return std::min(CellStart(cell) + SlotMs(), ColumnDay(cell.Column) + MsPerDay);
    return CellStart(cell) + MsPerDay;
}

std::optional<TCell> TPlannerLayout::CellOf(TMs moment) const {
    if (FPeriod.Mode == TPlannerMode::MultiDay) {
        const std::int64_t column = DayOf(moment) - DayOf(FPeriod.FirstDay);
        const std::int64_t slot = (moment - DayOf(moment) * MsPerDay) / SlotMs();
        const TCell cell{int(column), int(slot - FPeriod.DisplayStart)};
        // The column is tested in its 64-bit form too, so a moment very far away cannot pass after
        // being narrowed to int. IsCell then rejects the slots outside the shown hours.
        if (column < 0 || column >= FColumns || !IsCell(cell)) return std::nullopt;
        return cell;
    }
    const int column = MonthNumber(moment) - (FPeriod.Year * 12 + FPeriod.Month - 1);
    if (column < 0 || column >= FColumns) return std::nullopt;
    return TCell{column, int(DayOf(moment) - DayOf(ColumnDay(column)))};
}

// Handles each month on its own, so an item crossing a month end gets one piece per month and may
// have a different lane and width in each.
void TPlannerLayout::PlaceDayRows(const std::vector<TPlannerItem>& items) {
    const std::vector<std::size_t> order = InStartOrder(items);
    for (int column = 0; column < FColumns; ++column) {
        const TMs from = ColumnDay(column);
        const TMs to = from + TMs(DaysOfMonth(FPeriod.Year, FPeriod.Month + column)) * MsPerDay;
        std::vector<std::size_t> shown;
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;
        for (std::size_t i : order) {
            const TPlannerItem& item = items[i];
            const std::int64_t first = DayOf(std::max(item.Start, from));
            const std::int64_t last = LastDayOf(item.Start, item.End);
            if (item.Start >= to || last < DayOf(from) || first > last) continue;
            shown.push_back(i);
            // Rows are half-open and count from the month's first day. An item from 30 January
            // 10:00 to 2 February 00:00 gives [29, 31) in January and [0, 1) in February.
            rows.emplace_back(first - DayOf(from), std::min(last, DayOf(to - 1)) - DayOf(from) + 1);
        }
        std::vector<int> lanes, widths;
        GiveLanes(rows, lanes, widths);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const int laneWidth = std::max(1, FColumnWidth / widths[k]);
            const TRect cell = LogicalCellRect({column, int(rows[k].first)});
            FPieces.push_back({shown[k],
                               {cell.X + lanes[k] * laneWidth, cell.Y, laneWidth,
                                int(rows[k].second - rows[k].first) * FRowHeight},
                               false});
        }
    }
}

// The order matters: the all-day lanes fix that row's height, which fixes the grid's top, which in
// turn fixes the row height when the rows fit the view. Only then can times become pixels.
void TPlannerLayout::PlaceTimeGrid(const std::vector<TPlannerItem>& items) {
    const std::vector<std::size_t> order = InStartOrder(items);
    const std::int64_t firstDay = DayOf(FPeriod.FirstDay);
    const std::int64_t lastDay = firstDay + FColumns - 1;

    // The all-day row: one line per lane across the shown days.
    std::vector<std::size_t> header;
    std::vector<std::pair<std::int64_t, std::int64_t>> days;
    for (std::size_t i : order) {
        const TPlannerItem& item = items[i];
        if (!item.InHeader) continue;
        const std::int64_t first = std::max(DayOf(item.Start), firstDay);
        const std::int64_t last = std::min(LastDayOf(item.Start, item.End), lastDay);
        if (first > last) continue;
        header.push_back(i);
        // The end is one past the last day, so items on neighbouring days can share a lane while
        // items that share a day cannot.
        days.emplace_back(first, last + 1);
    }
    std::vector<int> headerLanes, headerWidths;
    GiveLanes(days, headerLanes, headerWidths);
    // Starting at 1 keeps the all-day row one line high when no item is in it.
    int headerLaneCount = 1;
    for (int lane : headerLanes) headerLaneCount = std::max(headerLaneCount, lane + 1);
    const int line = std::max(1, FGeometry.AllDayLineHeight);
    // The two extra pixels leave one above the first line and one below the last: two lanes of 18
    // make 38, with lines from 1 to 19 and from 19 to 37.
    FAllDayHeight = headerLaneCount * line + 2;
    FGridTop = FGeometry.HeaderHeight + FAllDayHeight;
    FRowHeight = FGeometry.FitHeight
                     ? std::max(1, (FGeometry.ViewHeight - FGridTop - FGeometry.FooterHeight) / FRows)
                     : std::max(1, FGeometry.RowHeight);
    for (std::size_t k = 0; k < header.size(); ++k) {
        const int column = int(days[k].first - firstDay);
        FPieces.push_back({header[k],
                           {FGeometry.SideBarWidth + column * FColumnWidth, FGeometry.HeaderHeight + 1 +
                                                                                headerLanes[k] * line,
                            int(days[k].second - days[k].first) * FColumnWidth, line},
                           true});
    }

    // The grid: each day's piece of each item, clipped to the shown slots.
    const double pixelsPerMs = double(FRowHeight) / double(SlotMs());
    // Sized only in this mode; in the month modes both stay empty, and HiddenBefore and
    // HiddenAfter answer false through their size test.
    FHiddenBefore.assign(std::size_t(FColumns), false);
    FHiddenAfter.assign(std::size_t(FColumns), false);
    for (int column = 0; column < FColumns; ++column) {
        const TMs day = ColumnDay(column);
        const TMs from = day + TMs(FPeriod.DisplayStart) * SlotMs();
        // Capped at midnight because a short last slot would reach past the day's end.
        const TMs to = std::min(day + TMs(FPeriod.DisplayEnd + 1) * SlotMs(), day + MsPerDay);
        std::vector<std::size_t> shown;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (std::size_t i : order) {
            const TPlannerItem& item = items[i];
            if (item.InHeader) continue;
            // Only this day's hidden hours count, not the days around it.
            const TMs dayStart = std::max(item.Start, day);
            const TMs dayEnd = std::min(std::max(item.End, item.Start + 1), day + MsPerDay);
            if (dayStart < dayEnd) {
                // Set independently of whether a piece is drawn: with 08:00 to 18:00 shown, an
                // item from 07:00 to 09:00 marks the column and still gets a piece from 08:00.
                if (dayStart < from) FHiddenBefore[std::size_t(column)] = true;
                if (dayEnd > to) FHiddenAfter[std::size_t(column)] = true;
            }
            const TMs a = std::max(item.Start, from);
            // An item without length still takes a sliver of its slot.
            const TMs b = std::min(std::max(item.End, item.Start + 1), to);
            if (a >= b) continue;
            shown.push_back(i);
            spans.emplace_back(a, b);
        }
        std::vector<int> lanes, widths;
        // Lanes are worked out from the clipped spans, so items that overlap only in hidden hours
        // do not narrow each other.
        GiveLanes(spans, lanes, widths);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            const int laneWidth = std::max(1, FColumnWidth / widths[k]);
            // The top rounds down and the bottom up, so a piece never covers less than its time.
            // With 20-pixel rows of 30 minutes from 08:00, an item from 09:10 to 09:40 spans 46.7
            // to 66.7 and is drawn from 46 to 67. The minimum height of 3 keeps very short items
            // visible.
            const int top = FGridTop + int(std::floor(double(spans[k].first - from) * pixelsPerMs));
            const int bottom = FGridTop + int(std::ceil(double(spans[k].second - from) * pixelsPerMs));
            FPieces.push_back({shown[k],
                               {FGeometry.SideBarWidth + column * FColumnWidth + lanes[k] * laneWidth, top,
                                laneWidth, std::max(3, bottom - top)},
                               false});
        }
    }
}

std::optional<std::size_t> TPlannerLayout::ItemAt(int x, int y) const {
    // Searched from the back because a later piece wins where two share pixels, which can happen
    // through the minimum lane width and piece height. The result is an index into the items given
    // to the constructor.
    for (auto piece = FPieces.rbegin(); piece != FPieces.rend(); ++piece)
        if (piece->Rect.Contains(x, y)) return piece->Item;
    return std::nullopt;
}

TSpan TPlannerLayout::Move(const TPlannerItem& item, TCell from, TCell to) const {
    if (item.FixedPosition || !IsCell(from) || !IsCell(to)) return std::nullopt;
    // The distance is added to both ends, so the length is kept and the start does not snap to the
    // slot: an item at 09:10 dragged from the 09:00 cell to the 10:30 cell starts at 10:40.
    TMs delta = CellStart(to) - CellStart(from);
    if (item.InHeader) delta = (DayOf(CellStart(to)) - DayOf(CellStart(from))) * MsPerDay;
    return std::make_pair(item.Start + delta, item.End + delta);
}

TSpan TPlannerLayout::Resize(const TPlannerItem& item, TCell to) const {
    if (item.FixedSize || !IsCell(to)) return std::nullopt;
    TMs end;
    if (FPeriod.Mode == TPlannerMode::MultiDay && !item.InHeader) {
        end = CellEnd(to);
    } else {
        // Counts from the last day touched, not from the day of the end. An item ending on 5 March
        // at 00:00 last touches 4 March; dropped on 6 March it moves two days and ends on 7 March
        // at 00:00, so 6 March is covered.
        const std::int64_t days = DayOf(CellStart(to)) - LastDayOf(item.Start, item.End);
        end = item.End + days * MsPerDay;
    }
    // Shrinking to or before the start is refused rather than clamped, so the caller keeps the old
    // span.
    if (end <= item.Start) return std::nullopt;
    return std::make_pair(item.Start, end);
}

int OccupationPercent(const std::vector<TPlannerItem>& items, TMs basisFrom, TMs basisTo) {
    if (basisTo <= basisFrom) return 0;
    std::vector<std::pair<TMs, TMs>> spans;
    for (const TPlannerItem& item : items) {
        const TMs a = std::max(item.Start, basisFrom);
        const TMs b = std::min(item.End, basisTo);
        if (a < b) spans.emplace_back(a, b);
    }
    // Sorting by start lets one pass count overlaps once, since everything before reach is already
    // settled.
    std::sort(spans.begin(), spans.end());
    TMs covered = 0, reach = basisFrom;
    for (const auto& [a, b] : spans) {
        if (b <= reach) continue;
        // Adds only the part beyond reach: over a basis of 0 to 100, spans 10 to 40 and 30 to 60
        // add 30 and then 20, giving 50 percent. A span lying wholly inside earlier ones was
        // skipped above, so reach never moves back.
        covered += b - std::max(a, reach);
        reach = b;
    }
    const double share = double(covered) * 100.0 / double(basisTo - basisFrom);
    return std::min(100, int(std::lround(share)));
}

}  // namespace vesora::planner
