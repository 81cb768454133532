// The planner's layout without a display: cells and item rectangles per
// mode, hit tests, moves and resizes at cell resolution, and the occupation.
#include <gtest/gtest.h>

#include "controls/planner/planner_layout.h"

namespace vesora::planner {
namespace {

// Feeds periods and items to the planner's layout and compares the rectangles, cells and times it
// works out, with no window involved. Fixed gives round sizes, so expected values can be worked
// out by hand: column c starts at 50 + 100c and row r at 24 + 20r, or at 44 + 20r below an all-day
// row of one line. Month periods have a column per month and a row per day; WorkingDays has a
// column per day and a row per half hour. A layout is built once from period, geometry and items,
// and the tests then only query it.
TMs At(int year, int month, int day, int hour = 0, int minute = 0) {
    return recurrence::ToMs(EncodeDate(year, month, day)) + (TMs(hour) * 60 + minute) * 60000;
}

TPlannerItem Item(TMs start, TMs end, bool header = false) {
    TPlannerItem item;
    item.Start = start;
    item.End = end;
    // An item in the header goes to the all-day row of the time grid and takes no cells below it.
    item.InHeader = header;
    return item;
}

TPlannerGeometry Fixed() {
    TPlannerGeometry geometry;
    geometry.SideBarWidth = 50;
    geometry.HeaderHeight = 24;
    geometry.AllDayLineHeight = 18;
    geometry.ColumnWidth = 100;
    geometry.RowHeight = 20;
    return geometry;
}

TPlannerPeriod Month(int year, int month, int months = 1) {
    TPlannerPeriod period;
    // One month and several months are separate modes. A single month has just its own days as
    // rows, while the side-by-side form tested below keeps 31.
    period.Mode = months == 1 ? TPlannerMode::Month : TPlannerMode::MultiMonth;
    period.Year = year;
    period.Month = month;
    period.Months = months;
    return period;
}

// Monday 2 March 2026 and two more days, 08:00 to 18:00 in half hours.
TPlannerPeriod WorkingDays() {
    TPlannerPeriod period;
    period.Mode = TPlannerMode::MultiDay;
    period.FirstDay = At(2026, 3, 2);
    period.Days = 3;
    period.Unit = 30;
    // Slots count in units from midnight: 16 * 30 minutes is 08:00. The end slot is itself shown,
    // so 35 covers 17:30 to 18:00 and the grid has 35 - 16 + 1 = 20 rows.
    period.DisplayStart = 16;
    period.DisplayEnd = 35;
    return period;
}

TEST(PlannerLayout, ItemsBecomeRectanglesPerMode) {
    // In the time grid the all-day row is one line (18) and a border (2)
    // high, so the grid starts at 44.
    const struct {
        const char* Name;
        TPlannerPeriod Period;
        TPlannerItem Item;
        // Left, top, width and height of each piece, in the layout's order. In a month an item
        // fills whole day cells whatever its hours: 3 March is row 2, so its top is 24 + 2 * 20 =
        // 64. An end at midnight doesn't touch the day it begins, and an item without length still
        // gets its cell.
        std::vector<TRect> Pieces;
    } cases[] = {
        {"an hour on 3 March", Month(2026, 3), Item(At(2026, 3, 3, 10), At(2026, 3, 3, 11)), {{50, 64, 100, 20}}},
        {"to midnight leaves the next day", Month(2026, 3), Item(At(2026, 3, 3, 10), At(2026, 3, 5)),
         {{50, 64, 100, 40}}},
        {"from February, clipped", Month(2026, 3), Item(At(2026, 2, 28), At(2026, 3, 2, 12)), {{50, 24, 100, 40}}},
        {"not in the month", Month(2026, 3), Item(At(2026, 4, 1), At(2026, 4, 2)), {}},
        {"December to January, two columns", Month(2026, 12, 2), Item(At(2026, 12, 30), At(2027, 1, 2, 12)),
         {{50, 24 + 29 * 20, 100, 40}, {150, 24, 100, 40}}},
        {"an alarm without length", Month(2026, 3), Item(At(2026, 3, 31, 9), At(2026, 3, 31, 9)),
         {{50, 24 + 30 * 20, 100, 20}}},
        {"09:00 to 10:00 on Monday", WorkingDays(), Item(At(2026, 3, 2, 9), At(2026, 3, 2, 10)), {{50, 84, 100, 40}}},
        {"from before the shown hours", WorkingDays(), Item(At(2026, 3, 3, 7), At(2026, 3, 3, 8, 30)),
         {{150, 44, 100, 20}}},
        {"past the shown hours", WorkingDays(), Item(At(2026, 3, 4, 17, 30), At(2026, 3, 4, 19)),
         {{250, 44 + 19 * 20, 100, 20}}},
        {"over midnight, a piece a day", WorkingDays(), Item(At(2026, 3, 2, 17), At(2026, 3, 3, 9)),
         {{50, 44 + 18 * 20, 100, 40}, {150, 44, 100, 40}}},
        {"two days in the all-day row", WorkingDays(), Item(At(2026, 3, 2), At(2026, 3, 3, 23, 59), true),
         {{50, 25, 200, 18}}},
        {"all-day row from the day before", WorkingDays(), Item(At(2026, 3, 1), At(2026, 3, 2, 12), true),
         {{50, 25, 100, 18}}},
    };
    for (const auto& c : cases) {
        // The layout gets one item at a time, so nothing shares a column and each piece keeps the
        // full width of 100.
        const TPlannerLayout layout(c.Period, Fixed(), {c.Item});
        std::vector<TRect> pieces;
        for (const TItemPiece& piece : layout.Pieces()) pieces.push_back(piece.Rect);
        EXPECT_EQ(pieces, c.Pieces) << c.Name;
    }
}

TEST(PlannerLayout, OverlappingItemsShareTheirColumnAndTheAllDayRowGrows) {
    const TPlannerLayout month(Month(2026, 3), Fixed(),
                               {Item(At(2026, 3, 3, 10), At(2026, 3, 4, 11)), Item(At(2026, 3, 4, 9), At(2026, 3, 4, 10)),
                                Item(At(2026, 3, 6), At(2026, 3, 6, 1))});
    ASSERT_EQ(month.Pieces().size(), 3u);
    // Both items are there on 4 March, so each gets half the column. The longer one keeps its half
    // on 3 March too, where it has no neighbour, so that it stays one rectangle.
    EXPECT_EQ(month.Pieces()[0].Rect, (TRect{50, 64, 50, 40}));
    EXPECT_EQ(month.Pieces()[1].Rect, (TRect{100, 84, 50, 20}));
    EXPECT_EQ(month.Pieces()[2].Rect, (TRect{50, 124, 100, 20})) << "alone, the whole column";
    // The answer is the item's index in the list given to the layout. The point lies in the right
    // half at the height of 4 March; twenty pixels higher, on 3 March, that half is empty.
    EXPECT_EQ(*month.ItemAt(120, 90), 1u);
    EXPECT_FALSE(month.ItemAt(120, 70).has_value());

    const TPlannerLayout week(WorkingDays(), Fixed(),
                              {Item(At(2026, 3, 2), At(2026, 3, 3), true), Item(At(2026, 3, 2), At(2026, 3, 4), true)});
    // Two items on the same day need two lines, which pushes the grid down from 44 to 62.
    EXPECT_EQ(week.GridTop(), 24 + 2 * 18 + 2);
    // The two-day item was given second but is placed on the first line, so pieces don't follow
    // the order of the input.
    EXPECT_EQ(week.Pieces()[0].Rect, (TRect{50, 25, 200, 18})) << "the longer first";
    EXPECT_EQ(week.Pieces()[1].Rect, (TRect{50, 43, 100, 18}));
}

TEST(PlannerLayout, ItemsOutsideTheShownHoursAreMarkedPerDay) {
    const TPlannerLayout week(WorkingDays(), Fixed(),
                              {Item(At(2026, 3, 2, 7), At(2026, 3, 2, 7, 30)), Item(At(2026, 3, 3, 9), At(2026, 3, 3, 10)),
                               Item(At(2026, 3, 4, 17), At(2026, 3, 4, 19)), Item(At(2026, 3, 3), At(2026, 3, 3, 23, 59), true)});
    // 07:00 to 07:30 lies wholly before 08:00, so the item has no piece and this mark is the only
    // sign of it.
    EXPECT_TRUE(week.HiddenBefore(0));
    EXPECT_FALSE(week.HiddenAfter(0));
    EXPECT_FALSE(week.HiddenBefore(1) || week.HiddenAfter(1)) << "the all-day row is always shown";
    EXPECT_FALSE(week.HiddenBefore(2));
    // An item only partly hidden is marked as well: it has a piece from 17:00 to 18:00, and its
    // last hour sets the mark.
    EXPECT_TRUE(week.HiddenAfter(2));
    EXPECT_EQ(week.Pieces().size(), 3u) << "the hidden hour has no piece";
    // An evening that runs into the next morning marks its own day only.
    const TPlannerLayout night(WorkingDays(), Fixed(), {Item(At(2026, 3, 2, 17), At(2026, 3, 3, 9))});
    // The item goes on after 18:00 on the first day and is already running before 08:00 on the
    // second, so each day is marked on the side where hours are hidden.
    EXPECT_TRUE(night.HiddenAfter(0));
    EXPECT_TRUE(night.HiddenBefore(1));
    EXPECT_FALSE(night.HiddenBefore(0) || night.HiddenAfter(1));
}

// With the side bar on top the days run across and the months down, each
// rectangle and point turned over.
TEST(PlannerLayout, TheSideBarOnTopTurnsTheLayoutOver) {
    TPlannerGeometry geometry = Fixed();
    geometry.SideBarOnTop = true;
    const TPlannerLayout layout(Month(2026, 12, 2), geometry,
                                {Item(At(2026, 12, 30), At(2027, 1, 2, 12)), Item(At(2027, 1, 3, 10), At(2027, 1, 5))});
    std::vector<TRect> pieces;
    for (const TItemPiece& piece : layout.Pieces()) pieces.push_back(piece.Rect);
    // Each rectangle has its x and y, and its width and height, swapped. The piece on 30 December,
    // {50, 604, 100, 40} with the side bar at the left, becomes {604, 50, 40, 100}.
    EXPECT_EQ(pieces, (std::vector<TRect>{{24 + 29 * 20, 50, 40, 100}, {24, 150, 40, 100}, {24 + 2 * 20, 150, 40, 100}}));
    // Only pixels are turned over; a cell is still column, then row. Here x = 69 gives row (69 -
    // 24) / 20 = 2 and y = 155 gives column 1, which is 3 January.
    EXPECT_EQ(layout.CellAt(24 + 2 * 20 + 5, 155), (TCell{1, 2}));
    EXPECT_EQ(layout.CellAt(30, 40), std::nullopt) << "the side bar on top";
    EXPECT_EQ(layout.SideBarRect(3), (TRect{24 + 3 * 20, 0, 20, 50}));
    EXPECT_EQ(layout.HeaderRect(1), (TRect{0, 150, 24, 100}));
    EXPECT_EQ(layout.ContentWidth(), 24 + 31 * 20);
    EXPECT_EQ(layout.ContentHeight(), 50 + 2 * 100);
    // The item has index 1 although its piece is the third, because the first item was split over
    // two months.
    EXPECT_EQ(*layout.ItemAt(24 + 2 * 20 + 5, 155), 1u);
}

TEST(PlannerLayout, FittedSizesShareTheView) {
    TPlannerGeometry geometry = Fixed();
    // A column width of 0 asks the layout to fit the view: (350 - 50) / 3 = 100. FitHeight does
    // the same for rows and overrides the fixed height of 20.
    geometry.ColumnWidth = 0;
    geometry.FitHeight = true;
    geometry.ViewWidth = 350;
    // The 5 spare pixels are too few for another pixel in each of the 31 rows, so the row height
    // rounds down to 10.
    geometry.ViewHeight = 24 + 31 * 10 + 5;
    const TPlannerLayout layout(Month(2026, 1, 3), geometry, {});
    EXPECT_EQ(layout.ColumnWidth(), 100);
    EXPECT_EQ(layout.RowHeight(), 10);
    // One month has only its days as rows.
    geometry.ViewHeight = 24 + 28 * 10;
    const TPlannerLayout february(Month(2026, 2), geometry, {});
    EXPECT_EQ(february.Rows(), 28);
    // Dividing the same 280 pixels by 31 rows would give 9, so this also shows that the count
    // follows the month.
    EXPECT_EQ(february.RowHeight(), 10);
}

TEST(PlannerLayout, PointsAndMomentsFindTheirCells) {
    const TPlannerLayout february(Month(2026, 2), Fixed(), {});
    const TPlannerLayout week(WorkingDays(), Fixed(), {});
    // The points sit on either side of the cell edges. A cell holds its left and top edge but not
    // its right and bottom one: x = 50 to 149 is the first column, 150 is past it.
    const struct {
        const TPlannerLayout* Layout;
        int X, Y;
        std::optional<TCell> Cell;
    } points[] = {
        {&february, 49, 30, std::nullopt},  // the side bar
        {&february, 50, 23, std::nullopt},  // the header
        {&february, 50, 24, TCell{0, 0}},
        {&february, 149, 24 + 27 * 20 + 19, TCell{0, 27}},
        {&february, 60, 24 + 28 * 20, std::nullopt},  // no 29 February
        {&february, 150, 30, std::nullopt},           // past the last column
        {&week, 60, 30, std::nullopt},                // the all-day row
        {&week, 260, 44 + 19 * 20, TCell{2, 19}},
    };
    for (const auto& p : points) EXPECT_EQ(p.Layout->CellAt(p.X, p.Y), p.Cell) << p.X << "," << p.Y;
    EXPECT_EQ(week.AllDayColumnAt(160, 30), 1);

    EXPECT_EQ(february.CellStart({0, 27}), At(2026, 2, 28));
    // The end of a cell is the start of the next, so the last day of February ends at midnight on
    // 1 March.
    EXPECT_EQ(february.CellEnd({0, 27}), At(2026, 3, 1));
    EXPECT_EQ(week.CellStart({1, 0}), At(2026, 3, 3, 8));
    EXPECT_EQ(week.CellEnd({1, 19}), At(2026, 3, 3, 18));
    // 09:45 is 105 minutes after 08:00, and 105 / 30 rounds down to row 3. A time before the shown
    // hours has no cell, while a month finds one for any hour of its days.
    EXPECT_EQ(week.CellOf(At(2026, 3, 4, 9, 45)), (TCell{2, 3}));
    EXPECT_FALSE(week.CellOf(At(2026, 3, 4, 7)).has_value());
    EXPECT_EQ(february.CellOf(At(2026, 2, 14, 23)), (TCell{0, 13}));
}

TEST(PlannerLayout, MovesAndResizesKeepToCellsAndFixedItems) {
    const TPlannerLayout march(Month(2026, 3), Fixed(), {});
    const TPlannerLayout week(WorkingDays(), Fixed(), {});
    TPlannerItem alarm = Item(At(2026, 3, 3, 10), At(2026, 3, 3, 11));
    TPlannerItem meeting = Item(At(2026, 3, 2, 9), At(2026, 3, 2, 10));
    TPlannerItem allDay = Item(At(2026, 3, 2), At(2026, 3, 2, 23, 59), true);
    TPlannerItem fixedPlace = alarm, fixedSize = alarm;
    fixedPlace.FixedPosition = true;
    fixedSize.FixedSize = true;
    // Wraps both times in the optional type that Move and Resize return, where an empty value
    // means that the change is refused.
    auto span = [](TMs a, TMs b) { return TSpan(std::make_pair(a, b)); };

    // The second argument is the cell where the item was grabbed, the third the one where it is
    // dropped; the item shifts by the difference, here four days, and keeps its hours and length.
    EXPECT_EQ(march.Move(alarm, {0, 2}, {0, 6}), span(At(2026, 3, 7, 10), At(2026, 3, 7, 11)));
    EXPECT_EQ(march.Move(alarm, {0, 2}, {0, 0}), span(At(2026, 3, 1, 10), At(2026, 3, 1, 11)));
    EXPECT_EQ(march.Move(fixedPlace, {0, 2}, {0, 6}), std::nullopt);
    EXPECT_EQ(march.Move(fixedSize, {0, 2}, {0, 6}), span(At(2026, 3, 7, 10), At(2026, 3, 7, 11)));
    // In a month, resizing moves the end to the day of the cell and keeps its time, so 11:00 on 3
    // March becomes 11:00 on 5 March. The two fixed flags are independent: one blocks only moves,
    // the other only resizes.
    EXPECT_EQ(march.Resize(alarm, {0, 4}), span(At(2026, 3, 3, 10), At(2026, 3, 5, 11)));
    EXPECT_EQ(march.Resize(alarm, {0, 1}), std::nullopt) << "an end before the start";
    EXPECT_EQ(march.Resize(fixedSize, {0, 4}), std::nullopt);
    EXPECT_EQ(march.Resize(fixedPlace, {0, 4}), span(At(2026, 3, 3, 10), At(2026, 3, 5, 11)));

    // One column is a day and two rows are an hour, so 09:00 on Monday becomes 10:00 on Tuesday.
    EXPECT_EQ(week.Move(meeting, {0, 2}, {1, 4}), span(At(2026, 3, 3, 10), At(2026, 3, 3, 11)));
    // In the time grid the new end is the end of the cell: row 5 runs from 10:30 to 11:00.
    EXPECT_EQ(week.Resize(meeting, {0, 5}), span(At(2026, 3, 2, 9), At(2026, 3, 2, 11)));
    // Row 1 ends at 09:00, exactly the meeting's start, so a resize down to no length is refused
    // too.
    EXPECT_EQ(week.Resize(meeting, {0, 1}), std::nullopt);
    EXPECT_EQ(week.Move(allDay, {0, 0}, {2, 7}), span(At(2026, 3, 4), At(2026, 3, 4, 23, 59)))
        << "the all-day row moves by days";
    EXPECT_EQ(week.Move(meeting, {0, 2}, {3, 2}), std::nullopt) << "outside the shown days";
}

TEST(PlannerLayout, OccupationCountsOverlapsOnceWithinTheBasis) {
    // The basis is ten hours, so one hour is 10 percent and 6 minutes are 1 percent. Shared time
    // counts once: 09:00 to 10:00 with 09:30 to 11:00 covers two hours, hence 20.
    const TMs from = At(2026, 3, 2, 8), to = At(2026, 3, 2, 18);
    const struct {
        const char* Name;
        std::vector<TPlannerItem> Items;
        int Percent;
    } cases[] = {
        {"nothing", {}, 0},
        {"one hour", {Item(At(2026, 3, 2, 9), At(2026, 3, 2, 10))}, 10},
        {"overlaps once", {Item(At(2026, 3, 2, 9), At(2026, 3, 2, 10)), Item(At(2026, 3, 2, 9, 30), At(2026, 3, 2, 11))},
         20},
        {"one inside another", {Item(At(2026, 3, 2, 9), At(2026, 3, 2, 12)), Item(At(2026, 3, 2, 10), At(2026, 3, 2, 11))},
         30},
        {"clipped to the basis", {Item(At(2026, 3, 2, 7), At(2026, 3, 2, 9))}, 10},
        {"more than the basis", {Item(At(2026, 3, 1), At(2026, 3, 3)), Item(At(2026, 3, 2, 9), At(2026, 3, 2, 10))},
         100},
        {"another day", {Item(At(2026, 3, 3, 9), At(2026, 3, 3, 10))}, 0},
        {"a minute rounds down", {Item(At(2026, 3, 2, 9), At(2026, 3, 2, 9, 1))}, 0},
        {"three minutes round up", {Item(At(2026, 3, 2, 9), At(2026, 3, 2, 9, 3))}, 1},
    };
    // Rounds to the nearest percent with a half going up: one minute is 0.17 and gives 0, three
    // minutes are 0.5 and give 1.
    for (const auto& c : cases) EXPECT_EQ(OccupationPercent(c.Items, from, to), c.Percent) << c.Name;
    // The bounds are swapped, so the basis has a negative length; the answer has to be 0 even
    // though the item covers the whole span.
    EXPECT_EQ(OccupationPercent({Item(from, to)}, to, from), 0) << "an empty basis";
}

}  // namespace
}  // namespace vesora::planner
