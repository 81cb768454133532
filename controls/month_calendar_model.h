// The month calendar's rules, without any widget: the 7 x 7 grid of a month
// (row 0 the weekday names from StartOfWeek, rows 1 to 6 the days), the
// selected date and its stepping by month and year, the notes and holiday
// names of the days, the hint text of a day and the look of each cell.
//
// Day texts are kept for days 1 to 31 whatever month is shown; the window
// that fills them clears and refills them when the month changes. Several
// lines of a day's text are separated by "\r".
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/ui/clock.h"
#include "platform/ui/paint_types.h"

namespace vesora {

using ui::Date;

// The first weekday of the user's locale given as 0 = Monday .. 6 = Sunday
// becomes a StartOfWeek (0 = Sunday .. 6 = Saturday).
int StartOfWeekFromLocale(int firstDayMondayBased);

struct CalendarPalette {
    ui::Rgb Color = ui::colors::White;         // the control's background
    ui::Rgb FontColor = ui::colors::Black;
    ui::Rgb Highlight{0, 120, 215};            // the selected cell
    ui::Rgb HighlightText = ui::colors::White;
    ui::Rgb ColorFontFiesta = ui::colors::Black;  // Sunday dates
};

struct CellLook {
    std::string Text;
    ui::Rgb Brush;                      // background the text is drawn on
    ui::Rgb Font;
    bool HolidayFill = false;           // the brush fills the whole cell first
    bool TodayRing = false;             // red ellipse of pen width 2 inscribed in the cell
    std::optional<ui::Rgb> NoteFrame;   // frame of pen width 1 around the number
    ui::PixelRect NoteFrameRect;
};

class MonthCalendarModel {
public:
    static constexpr int kDayNameRow = 0;
    // Holiday cells: navy text on this light blue (stored colour 0xFFD7AE).
    static constexpr ui::Rgb kHolidayFill = ui::FromColorValue(0xFFD7AE);
    static constexpr ui::Rgb kDayNameFill = ui::FromColorValue(0xE7E7E7);
    static constexpr ui::Rgb kNoteFrame = ui::FromColorValue(0x707070);

    explicit MonthCalendarModel(Date date = Date{std::chrono::year{2000}, std::chrono::January, std::chrono::day{1}});

    Date CalendarDate() const { return date_; }
    void SetCalendarDate(Date date);
    int Year() const;
    int Month() const;
    int Day() const;
    void SetYear(int year);    // the day is kept valid in the new month
    void SetMonth(int month);
    void SetDay(int day);      // ignored when the day does not exist
    void NextMonth();
    void PrevMonth();
    void NextYear();
    void PrevYear();
    int DaysInMonth() const;

    int StartOfWeek() const { return startOfWeek_; }
    void SetStartOfWeek(int day);  // 0 = Sunday
    int SundayColumn() const { return (7 - startOfWeek_) % 7; }

    // The day shown at a cell, 0 for the heading row and empty cells.
    int DayAt(int column, int row) const;
    bool CellOfDay(int day, int& column, int& row) const;
    std::string CellText(int column, int row) const;

    // If the text differs from the day's whole text: an empty text clears the
    // day, another is appended after a "\r". Days outside 1..31 are ignored.
    void AddDayHint(int day, const std::string& text);
    void AddDayHoliday(int day, const std::string& text);
    void ClearDayHints();
    void ClearDayHolidays();
    std::string GetDayHint(int day) const;
    std::string GetDayHoliday(int day) const;

    bool ShowWeekInHint = false;
    std::string LongHintSuffix;  // appended after a "|" (the long part of the hint)
    std::string HintSuffix;      // appended to the short part

    // The hint of a day of the shown month: empty for a day with neither
    // holiday nor notes; else the date in words with its weekday, the
    // holiday names, an empty line and the notes.
    std::string HintText(int day) const;

    CellLook Look(int column, int row, const ui::PixelRect& cell, const CalendarPalette& palette, Date today,
                  bool markSelectedDay) const;

private:
    static void AddText(std::array<std::string, 32>& texts, int day, const std::string& text);
    int MonthOffset() const;

    Date date_;
    int startOfWeek_ = 0;
    std::array<std::string, 32> hints_;
    std::array<std::string, 32> holidays_;
};

}  // namespace vesora
