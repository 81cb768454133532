// The month grid in heights from a full window down to a low tile: the
// texts of two cells never overlap, each stays in its cell, and the grid
// keeps the widget's font and its weekday row wherever the rows have room
// for them.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "controls/calendario2000.h"
#include "controls/month_grid_layout.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

std::string Text(const ui::PixelRect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom);
}

bool Overlap(const ui::PixelRect& a, const ui::PixelRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool Inside(const ui::PixelRect& inner, const ui::PixelRect& outer) {
    return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
           inner.Bottom <= outer.Bottom;
}

// The heights a month grid meets: the calendar window's three months in a
// maximised window, in tiles of half, a third and a quarter of the screen's
// height, and the grid alone in odd sizes down to a sliver.
const std::vector<int> kHeights = {300, 200, 140, 120, 100, 91, 70, 63, 62, 55, 54, 47, 40, 31, 20, 8, 1};
// The widget's font and the weeks its month takes (a February from a
// Monday takes four).
const std::vector<std::pair<int, int>> kFontLinesAndWeeks = {{13, 6}, {15, 5}, {15, 6}, {17, 4}, {22, 6}};

TEST(MonthGridLayoutTest, NoTwoDayTextsOverlapAtAnyHeight) {
    for (int width : {175, 360}) {
        for (int height : kHeights) {
            for (const auto& [fontLine, weeks] : kFontLinesAndWeeks) {
                SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", line " +
                             std::to_string(fontLine) + ", " + std::to_string(weeks) + " weeks");
                const MonthGridLayout grid(width, height, fontLine, weeks);
                EXPECT_LE(grid.Line(), fontLine) << "never a larger font than the widget's";
                EXPECT_GE(grid.Line(), std::min(fontLine, MonthGridLayout::kMinimumLine)) << "the font's floor";
                std::vector<std::pair<std::string, ui::PixelRect>> texts;
                EXPECT_GE(grid.LastRow(), std::min(weeks, MonthGridLayout::kRows - 1)) << "every week of the month";
                for (int row = grid.FirstRow(); row <= grid.LastRow(); ++row)
                    for (int column = 0; column < MonthGridLayout::kColumns; ++column) {
                        const ui::PixelRect cell = grid.CellRect(column, row);
                        const ui::PixelRect text = grid.TextRect(column, row);
                        const std::string name = std::to_string(column) + "," + std::to_string(row);
                        EXPECT_EQ(text.Height(), grid.Line()) << name;
                        EXPECT_TRUE(Inside(text, cell)) << name << ": " << Text(text) << " in " << Text(cell);
                        for (const auto& [other, placed] : texts)
                            EXPECT_FALSE(Overlap(text, placed))
                                << name << " " << Text(text) << " over " << other << " " << Text(placed);
                        texts.emplace_back(name, text);
                        // A click on a text that shows reaches its cell.
                        const int x = (text.Left + text.Right) / 2, y = (text.Top + text.Bottom) / 2;
                        if (y < height && text.Width() > 0) {
                            const auto at = grid.CellAt(x, y);
                            ASSERT_TRUE(at.has_value()) << name;
                            EXPECT_EQ(*at, std::pair(column, row)) << name;
                        }
                    }
            }
        }
    }
}

// Where the rows have room for the font, the grid is as it always was:
// seven rows sharing the height, the texts in the widget's font.
TEST(MonthGridLayoutTest, RowsWithRoomKeepTheFontAndTheWeekdayRow) {
    for (int height : {120, 140, 200, 300}) {
        const MonthGridLayout grid(259, height, 15);
        EXPECT_TRUE(grid.DayNames());
        EXPECT_EQ(grid.Line(), 15);
        for (int row = 0; row < 7; ++row) {
            const ui::PixelRect cell = grid.CellRect(3, row);
            EXPECT_EQ(cell.Top, row * height / 7);
            EXPECT_EQ(cell.Bottom, (row + 1) * height / 7);
            EXPECT_EQ(cell.Left, 3 * 259 / 7);
        }
    }
    // Lower, a smaller font; lower still, the weeks alone, then the weeks
    // the month takes, then those cut off at the bottom.
    EXPECT_EQ(MonthGridLayout(259, 70, 15).Line(), 10);
    EXPECT_TRUE(MonthGridLayout(259, 70, 15).DayNames());
    EXPECT_FALSE(MonthGridLayout(259, 60, 15).DayNames());
    EXPECT_EQ(MonthGridLayout(259, 60, 15).Line(), 10);
    EXPECT_EQ(MonthGridLayout(259, 60, 15, 5).LastRow(), 6) << "room for six weeks";
    const MonthGridLayout five(259, 48, 15, 5);
    EXPECT_EQ(five.LastRow(), 5);
    EXPECT_EQ(five.Line(), MonthGridLayout::kMinimumLine);
    EXPECT_EQ(five.CellRect(0, 5).Bottom, 48);
    EXPECT_EQ(five.CellRect(0, 6), ui::PixelRect{});
    const MonthGridLayout low(259, 40, 15);
    EXPECT_EQ(low.Line(), MonthGridLayout::kMinimumLine);
    EXPECT_EQ(low.CellRect(0, 1).Top, 0);
    EXPECT_EQ(low.CellRect(0, 5).Top, 4 * MonthGridLayout::kMinimumLine);
    EXPECT_FALSE(low.CellAt(10, 40).has_value()) << "below the widget";
}

class MonthGridWidgetTest : public ui::testing::UiTest {};

// The calendar itself at the heights of the calendar window's months in
// low tiles: the font it draws in fits the rows it places, and the texts
// of two weeks never share a line. With VESORA_SCREENSHOT_DIR set each
// height is saved there as a picture.
TEST_F(MonthGridWidgetTest, TheCalendarDrawsEachRowInItsOwnCell) {
    tCalendario2000 calendar;
    calendar.SetCalendarDate(Date{std::chrono::year{2024}, std::chrono::March, std::chrono::day{14}});
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    for (int height : {200, 120, 90, 70, 55, 47, 31}) {
        SCOPED_TRACE(height);
        calendar.resize(259, height);
        const int line = QFontMetrics(calendar.TextFont()).height();
        std::vector<QRect> placed;
        for (int day = 1; day <= calendar.Model().DaysInMonth(); ++day) {
            int column = 0, row = 0;
            ASSERT_TRUE(calendar.Model().CellOfDay(day, column, row));
            const QRect text = calendar.DayTextRect(column, row);
            EXPECT_FALSE(text.isEmpty()) << "day " << day;
            EXPECT_LE(line, text.height()) << "day " << day;
            EXPECT_TRUE(calendar.CellRect(column, row).contains(text)) << "day " << day;
            for (const QRect& other : placed) EXPECT_FALSE(text.intersects(other)) << "day " << day;
            placed.push_back(text);
        }
        QImage image(calendar.size(), QImage::Format_RGB32);
        calendar.render(&image);
        if (folder != nullptr) image.save(QString(folder) + "/month_grid_" + QString::number(height) + ".png");
    }
}

}  // namespace
}  // namespace vesora
