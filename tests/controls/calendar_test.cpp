// The month calendar: the grid of a month from the locale's first weekday,
// stepping, the day texts and hints, the look of each cell, and the widget's
// clicks and hints.
#include <QLocale>
#include <QPainter>
#include <QTest>

#include "controls/calendario2000.h"
#include "controls/date_texts.h"
#include "controls/month_calendar_model.h"
#include "foundation/date_formats.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using namespace std::chrono;
using ui::testing::Fakes;

// The model is tested first on its own: days are placed in a grid whose row 0 holds the headings,
// and the notes and holidays kept by day number then feed the hint texts and the cell looks. The
// widget tests repeat the same rules through clicks, mouse moves and a drawn page, with 14 March
// 2024 as today on the test clock. Tests that address cells by number set the first weekday
// themselves, because the columns shift with it. The default locale and the date patterns are
// shared settings, so tests that change them put them back. D only shortens a date and does not
// check that it exists.
Date D(int y, unsigned m, unsigned d) { return Date{year{y}, month{m}, day{d}}; }

// Two numberings meet here. The locale counts from Monday as 0, the model from Sunday as 0, so
// Monday 0 becomes 1, Sunday 6 becomes 0 and Saturday 5 becomes 6. The Sunday column follows from
// the start: (7 - 1) % 7 = 6 for Monday, 1 for Saturday. The last row follows from the first
// column: with 1 March in column 4, the 31st is at 4 + 30 = 34, and 34 / 7 + 1 gives row 5.
TEST(MonthCalendarModelTest, FirstWeekdayPlacesTheDaysAndTheSundayColumn) {
    const struct {
        int localeFirstDay;  // 0 Monday .. 6 Sunday
        Date date;
        int start;
        int sunday;
        int firstColumn;   // where day 1 stands in row 1
        int lastRow;       // the row of the month's last day
        const char* heading;
    } cases[] = {
        {0, D(2024, 3, 14), 1, 6, 4, 5, "lun."},  // 1 March 2024 is a Friday
        {6, D(2024, 3, 14), 0, 0, 5, 6, "dim."},
        {0, D(2024, 9, 1), 1, 6, 6, 6, "lun."},   // 1 September 2024 is a Sunday
        {6, D(2024, 9, 1), 0, 0, 0, 5, "dim."},
        {0, D(2021, 2, 1), 1, 6, 0, 4, "lun."},   // February 2021: four full weeks
        {5, D(2024, 3, 14), 6, 1, 6, 6, "sam."},
    };
    for (const auto& c : cases) {
        MonthCalendarModel model(c.date);
        model.SetStartOfWeek(StartOfWeekFromLocale(c.localeFirstDay));
        EXPECT_EQ(model.StartOfWeek(), c.start);
        EXPECT_EQ(model.SundayColumn(), c.sunday);
        EXPECT_EQ(model.CellText(0, 0), c.heading);
        EXPECT_EQ(model.DayAt(c.firstColumn, 1), 1);
        // With day 1 in column 0 there is no cell to its left in the row, so the blank check
        // applies only to later columns.
        if (c.firstColumn > 0) {
            EXPECT_EQ(model.CellText(c.firstColumn - 1, 1), "");
        }
        int column = 0;
        int row = 0;
        // CellOfDay and DayAt have to be inverses: the cell found for the last day must give that
        // day back. The assertion stops the test here because column and row mean nothing if the
        // day was not found.
        ASSERT_TRUE(model.CellOfDay(model.DaysInMonth(), column, row));
        EXPECT_EQ(row, c.lastRow);
        EXPECT_EQ(model.DayAt(column, row), model.DaysInMonth());
        // Every Sunday of the month stands in the Sunday column.
        for (int d = 1; d <= model.DaysInMonth(); ++d) {
            const Date date{c.date.year(), c.date.month(), day{static_cast<unsigned>(d)}};
            ASSERT_TRUE(model.CellOfDay(d, column, row));
            // Compared as two truth values, so a weekday standing in the Sunday column fails just
            // as a Sunday outside it does.
            EXPECT_EQ(column == c.sunday, weekday{sys_days{date}} == Sunday) << d;
        }
    }
}

// A day the new month lacks is cut to that month's last day, and the cut day is what later steps
// start from. 31 January goes to 29 February in leap year 2024, and a year on to 28 February.
TEST(MonthCalendarModelTest, SteppingKeepsTheDayValid) {
    MonthCalendarModel model(D(2024, 1, 31));
    model.NextMonth();
    EXPECT_EQ(model.CalendarDate(), D(2024, 2, 29));
    model.NextYear();
    EXPECT_EQ(model.CalendarDate(), D(2025, 2, 28));
    model.SetCalendarDate(D(2024, 12, 31));
    model.NextMonth();
    EXPECT_EQ(model.CalendarDate(), D(2025, 1, 31));
    // Two steps back from 31 January 2025 pass 31 December, which has the day, and reach November,
    // which has only 30.
    model.PrevMonth();
    model.PrevMonth();
    EXPECT_EQ(model.CalendarDate(), D(2024, 11, 30));
    model.SetDay(31);  // no 31 November: ignored
    EXPECT_EQ(model.Day(), 30);
}

// Texts of one day are joined with a carriage return. Text the day already holds is not added
// again, and an empty text clears the day instead of adding a blank line.
TEST(MonthCalendarModelTest, DayTextsAppendOnceAndClear) {
    MonthCalendarModel model;
    model.AddDayHint(5, "A");
    model.AddDayHint(5, "A");
    EXPECT_EQ(model.GetDayHint(5), "A");
    model.AddDayHint(5, "B");
    EXPECT_EQ(model.GetDayHint(5), "A\rB");
    model.AddDayHint(5, "A\rB");
    EXPECT_EQ(model.GetDayHint(5), "A\rB");
    model.AddDayHint(5, "");
    EXPECT_EQ(model.GetDayHint(5), "");
    // Days outside 1 to 31 are ignored without an error, and reading one gives an empty text. Day
    // 31 is accepted whatever the month.
    model.AddDayHoliday(0, "x");
    model.AddDayHoliday(32, "x");
    model.AddDayHoliday(-7, "x");
    EXPECT_EQ(model.GetDayHoliday(32), "");
    model.AddDayHoliday(31, "Saint-Sylvestre");
    model.ClearDayHolidays();
    EXPECT_EQ(model.GetDayHoliday(31), "");
}

TEST(MonthCalendarModelTest, HintTexts) {
    MonthCalendarModel model(D(2024, 3, 14));
    model.AddDayHint(5, "X");
    model.AddDayHoliday(6, "H");
    model.AddDayHint(6, "X");
    model.AddDayHint(6, "Y");
    // The date comes first, a holiday on the very next line, and notes after a blank line. A day
    // with neither gives an empty text, not a bare date, so no hint appears for it.
    EXPECT_EQ(model.HintText(5), "Mardi, 5 mars 2024\r\rX");
    EXPECT_EQ(model.HintText(6), "Mercredi, 6 mars 2024\rH\r\rX\rY");
    EXPECT_EQ(model.HintText(7), "");
    model.AddDayHoliday(1, "H");
    EXPECT_EQ(model.HintText(1), "Vendredi, 1 mars 2024\rH");
    model.ShowWeekInHint = true;
    model.HintSuffix = "{<90>}";
    model.LongHintSuffix = "Rendez-vous";
    // The week number joins the date line. 5 March is day 65 of a year that began on a Monday, so
    // it falls in week 64 / 7 + 1 = 10. The short suffix follows the notes directly, the long one
    // after a bar.
    EXPECT_EQ(model.HintText(5), "Mardi, 5 mars 2024, semaine 10\r\rX{<90>}|Rendez-vous");
}

TEST(MonthCalendarModelTest, CellLooks) {
    CalendarPalette palette;
    // This colour is for the digits of Sundays. The holiday on the 19th is written in navy on
    // light blue and does not use it.
    palette.ColorFontFiesta = ui::colors::Red;
    const ui::Rgb lightBlue{0xAE, 0xD7, 0xFF};
    const ui::PixelRect cell{0, 0, 50, 20};
    const Date today = D(2024, 3, 14);
    MonthCalendarModel model(D(2024, 3, 14));  // Monday first: Sundays in column 6
    model.SetStartOfWeek(1);
    model.AddDayHoliday(14, "Fête");
    model.AddDayHoliday(19, "Saint-Joseph");
    model.AddDayHint(20, "Dentiste");
    model.AddDayHint(14, "Réunion");
    int c = 0, r = 0;
    // The cell found for the day goes straight into Look, and the return value of CellOfDay is
    // dropped, so only days of March may be passed.
    auto look = [&](int d, bool mark) {
        model.CellOfDay(d, c, r);
        return model.Look(c, r, cell, palette, today, mark);
    };

    const CellLook holiday = look(19, true);
    EXPECT_TRUE(holiday.HolidayFill);
    EXPECT_EQ(holiday.Brush, lightBlue);
    EXPECT_EQ(holiday.Font, ui::colors::Navy);

    // Several states meet on the 14th. The selection wins over the holiday for brush and font,
    // while today's ring and the note frame are drawn as well, the frame in silver instead of its
    // usual colour.
    const CellLook selected = look(14, true);  // selected, holiday, today, notes
    EXPECT_FALSE(selected.HolidayFill);
    EXPECT_EQ(selected.Brush, palette.Highlight);
    EXPECT_EQ(selected.Font, ui::colors::Lime);
    EXPECT_TRUE(selected.TodayRing);
    EXPECT_EQ(selected.NoteFrame, ui::colors::Silver);
    // The frame is centred across the cell: 9 pixels are left on the left and 50 - 41 = 9 on the
    // right.
    EXPECT_EQ(selected.NoteFrameRect, (ui::PixelRect{9, 0, 41, 19}));

    const CellLook unmarked = look(14, false);  // selection not marked: the holiday look
    EXPECT_TRUE(unmarked.HolidayFill);
    EXPECT_EQ(unmarked.NoteFrame, MonthCalendarModel::kNoteFrame);

    const CellLook sunday = look(17, true);
    EXPECT_EQ(sunday.Font, ui::colors::Red);
    EXPECT_EQ(sunday.Brush, palette.Color);
    EXPECT_FALSE(sunday.TodayRing);
    EXPECT_FALSE(sunday.NoteFrame.has_value());

    EXPECT_EQ(look(20, true).NoteFrame, MonthCalendarModel::kNoteFrame);

    model.SetDay(12);  // a plain selected day with marking off looks like any other
    const CellLook plain = look(12, false);
    EXPECT_EQ(plain.Brush, palette.Color);
    EXPECT_EQ(plain.Font, palette.FontColor);
    // The ring follows today's date, not the selection, which has moved to the 12th by now.
    EXPECT_TRUE(look(14, true).TodayRing);
    model.SetDay(10);  // a selected Sunday keeps its colour when marking is off
    EXPECT_EQ(look(10, false).Font, ui::colors::Red);

    const CellLook heading = model.Look(0, 0, cell, palette, today, true);
    EXPECT_EQ(heading.Brush, (ui::Rgb{0xE7, 0xE7, 0xE7}));
    EXPECT_EQ(heading.Text, "lun.");
    EXPECT_EQ(model.Look(0, 1, cell, palette, today, true).Text, "");
}

// A missing year comes from the second argument, and a two-digit one is completed, 24 to 2024.
// Empty masks, other separators, overlong parts and dates that do not exist give no value. 5/13 is
// refused too, not read with day and month swapped.
TEST(DateTextsTest, ShortDates) {
    EXPECT_EQ(date_texts::ShortDateText(D(2024, 3, 5)), "05/03/2024");
    const struct {
        const char* text;
        std::optional<Date> date;
    } cases[] = {
        {"05/03/2024", D(2024, 3, 5)}, {" 5/3/2024 ", D(2024, 3, 5)}, {"5/3/24", D(2024, 3, 5)},
        {"5/3", D(2024, 3, 5)},        {"31/12/2099", D(2099, 12, 31)}, {"29/02/2023", std::nullopt},
        {"__/__/____", std::nullopt},  {"  /  /    ", std::nullopt},   {"", std::nullopt},
        {"1/1/12345", std::nullopt},   {"123/1/2024", std::nullopt},    {"5-3-2024", std::nullopt},
        {"5/13/2024", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(date_texts::ParseShortDate(c.text, 2024), c.date) << c.text;
    EXPECT_EQ(date_texts::ParseShortDate("5/3", 1999), D(1999, 3, 5));

    // A locale that puts the month first reads and writes the month first.
    UtilSistema::SetupDateFormats("M/d/yyyy", "h:mm tt");
    // The month moves to the front but keeps its leading zero, although the pattern has single
    // letters.
    EXPECT_EQ(date_texts::ShortDateText(D(2024, 3, 5)), "03/05/2024");
    EXPECT_EQ(date_texts::ParseShortDate("3/5", 2024), D(2024, 3, 5));
    EXPECT_EQ(date_texts::ParseShortDate("13/5/2024", 2024), std::nullopt);
    // The pattern stays in force until it is set again. The checks above do not end the test when
    // they fail, so this line is still reached.
    UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
}

class CalendarWidgetTest : public ui::testing::UiTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        UiTest::TearDown();
    }
};

TEST_F(CalendarWidgetTest, FirstWeekdayComesFromTheLocale) {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    tCalendario2000 french;
    EXPECT_EQ(french.StartOfWeek(), 1);
    EXPECT_EQ(french.Model().SundayColumn(), 6);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The calendar reads the locale when it is loaded, so changing the default has no visible
    // effect until this call.
    french.Loaded();  // loading again overwrites any start stored before
    EXPECT_EQ(french.StartOfWeek(), 0);
    EXPECT_EQ(french.Model().SundayColumn(), 0);
}

TEST_F(CalendarWidgetTest, ClicksSelectDaysAndAlwaysReportAChange) {
    tCalendario2000 calendar;
    calendar.resize(350, 140);
    calendar.SetStartOfWeek(1);
    calendar.show();
    EXPECT_EQ(calendar.CalendarDate(), D(2024, 3, 14)) << "starts on today";
    int changes = 0;
    calendar.OnChange = [&](tCalendario2000*) { ++changes; };
    // 20 March 2024 is a Wednesday: column 2 of row 4.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(2, 4).center());
    EXPECT_EQ(calendar.Day(), 20);
    // Only a lower bound, since selecting a day may report more than once. The click on the blank
    // cell below is held to exactly one report, though the day stays the same.
    EXPECT_GE(changes, 1);
    const int before = changes;
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(0, 1).center());  // no day there
    EXPECT_EQ(calendar.Day(), 20);
    EXPECT_EQ(changes, before + 1);
    calendar.ReadOnly = true;
    // Column 4 of row 1 is 1 March, a real day, so only ReadOnly can keep the 20th selected.
    QTest::mouseClick(&calendar, Qt::LeftButton, {}, calendar.CellRect(4, 1).center());
    EXPECT_EQ(calendar.Day(), 20);
}

TEST_F(CalendarWidgetTest, MouseOverADayWithNotesSetsItsHint) {
    tCalendario2000 calendar;
    calendar.resize(350, 140);
    calendar.SetStartOfWeek(1);
    calendar.AddDayHint(5, "Dentiste");
    calendar.show();
    QTest::mouseMove(&calendar, calendar.CellRect(1, 2).center());  // Tuesday 5 March
    EXPECT_EQ(calendar.Hint(), "Mardi, 5 mars 2024\r\rDentiste");
    // The 6th has no notes, so moving onto it has to remove the hint left by the 5th.
    QTest::mouseMove(&calendar, calendar.CellRect(2, 2).center());
    EXPECT_EQ(calendar.Hint(), "");
    QTest::mouseMove(&calendar, calendar.CellRect(1, 0).center());  // the heading row
    EXPECT_EQ(calendar.Hint(), "");
}

TEST_F(CalendarWidgetTest, DrawMonthPrintsTitleHolidaysAndToday) {
    tCalendario2000 calendar;
    calendar.SetStartOfWeek(1);
    calendar.AddDayHoliday(19, "Saint-Joseph");
    QImage page(350, 240, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    calendar.DrawMonth(painter, QRect(0, 0, 350, 240), true);
    painter.end();
    // The drawing is measured again by hand: a title strip two text lines high, then seven equal
    // rows for the headings and six weeks. The sample points lie 3 pixels inside a cell, clear of
    // its edge.
    const int th = QFontMetrics(painter.font()).height();
    const int cw = 351 / 7;
    const int ch = (240 - 2 * th) / 7;
    // 19 March: Tuesday, row 4; its cell is filled silver.
    EXPECT_EQ(QColor(page.pixel(1 * cw + 3, 2 * th + 4 * ch + 3)), QColor(192, 192, 192));
    // 14 March (today): Thursday, row 3; a red ring on the cell's left edge.
    bool red = false;
    // The ring's exact column is left open, so five pixels from the cell's left edge are searched
    // at half its height.
    for (int x = 3 * cw; x < 3 * cw + 5; ++x) {
        if (QColor(page.pixel(x, 2 * th + 3 * ch + ch / 2)) == QColor(Qt::red)) red = true;
    }
    EXPECT_TRUE(red);
}

}  // namespace
}  // namespace vesora
