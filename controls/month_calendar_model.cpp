// The month grid, its day texts and cell looks.
#include <algorithm>

#include "controls/date_texts.h"
#include "controls/month_calendar_model.h"
#include "foundation/date_texts.h"

namespace vesora {

namespace {

using namespace std::chrono;

// The last day comes from the calendar itself, so February gives 29 in leap years and 28
// otherwise. The month has to be 1 to 12 already; callers check or wrap it first.
unsigned DaysIn(int year, int month) {
    return static_cast<unsigned>(
        year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}}
            .day());
}

// Builds a date whose day is pulled into the month's range instead of being refused: day 31 in
// April becomes 30, day 0 becomes 1. The setters and the month and year steps go through here to
// keep date_ a real date.
Date Make(int year, int month, int day) {
    const unsigned last = DaysIn(year, month);
    const unsigned d = std::min(static_cast<unsigned>(std::max(day, 1)), last);
    return Date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{d}};
}

}  // namespace

// Monday moves from 0 to 1 and Sunday wraps from 6 to 0.
int StartOfWeekFromLocale(int firstDayMondayBased) { return (firstDayMondayBased + 1) % 7; }

MonthCalendarModel::MonthCalendarModel(Date date) : date_(date) {}

void MonthCalendarModel::SetCalendarDate(Date date) {
    // An impossible date leaves the old one in place, since the grid arithmetic relies on a valid
    // date_.
    if (date.ok()) date_ = date;
}

int MonthCalendarModel::Year() const { return static_cast<int>(date_.year()); }
int MonthCalendarModel::Month() const { return static_cast<int>(static_cast<unsigned>(date_.month())); }
int MonthCalendarModel::Day() const { return static_cast<int>(static_cast<unsigned>(date_.day())); }
int MonthCalendarModel::DaysInMonth() const { return static_cast<int>(DaysIn(Year(), Month())); }

// 29 February moved to a common year becomes 28 February.
void MonthCalendarModel::SetYear(int year) { date_ = Make(year, Month(), Day()); }

void MonthCalendarModel::SetMonth(int month) {
    // Checked here because Make limits the day but takes the month as it is.
    if (month >= 1 && month <= 12) date_ = Make(Year(), month, Day());
}

void MonthCalendarModel::SetDay(int day) {
    if (day >= 1 && day <= DaysInMonth()) date_ = Make(Year(), Month(), day);
}

void MonthCalendarModel::NextMonth() {
    // December rolls into January of the next year. A day shortened on the way is not remembered:
    // 31 January goes to 28 or 29 February, and the next step keeps that 28 or 29 in March.
    date_ = Month() == 12 ? Make(Year() + 1, 1, Day()) : Make(Year(), Month() + 1, Day());
}

void MonthCalendarModel::PrevMonth() {
    date_ = Month() == 1 ? Make(Year() - 1, 12, Day()) : Make(Year(), Month() - 1, Day());
}

void MonthCalendarModel::NextYear() { date_ = Make(Year() + 1, Month(), Day()); }
void MonthCalendarModel::PrevYear() { date_ = Make(Year() - 1, Month(), Day()); }

// The double remainder brings negative input into 0..6 as well: -1 gives 6, 8 gives 1.
void MonthCalendarModel::SetStartOfWeek(int day) { startOfWeek_ = ((day % 7) + 7) % 7; }

// The day number shown in column 0 of row 1, from -5 to 1.
int MonthCalendarModel::MonthOffset() const {
    // Takes the weekday of the month's first day, counted from Sunday as 0, the same numbering as
    // startOfWeek_.
    const weekday first{sys_days{date_.year() / date_.month() / 1}};
    // Adding 7 keeps the difference from going negative. A month starting on Wednesday (3) with
    // weeks starting on Monday (1) has its first day in column 2, so the offset is -1.
    const int column = (static_cast<int>(first.c_encoding()) - startOfWeek_ + 7) % 7;
    return 1 - column;
}

int MonthCalendarModel::DayAt(int column, int row) const {
    if (column < 0 || column > 6 || row < 1 || row > 6) return 0;
    // With offset -1, column 2 of row 1 gives -1 + 2 + 0 = 1. Results before day 1 or past the
    // month's end are the blank cells, reported as 0.
    const int day = MonthOffset() + column + (row - 1) * 7;
    return day >= 1 && day <= DaysInMonth() ? day : 0;
}

// The inverse of DayAt. On false, column and row are left untouched, so callers must test the
// result before using them.
bool MonthCalendarModel::CellOfDay(int day, int& column, int& row) const {
    if (day < 1 || day > DaysInMonth()) return false;
    // With offset -1, day 31 has index 32, which is column 4 of row 5. The largest index, 31 + 5 =
    // 36, still falls in row 6.
    const int index = day - MonthOffset();
    column = index % 7;
    row = index / 7 + 1;
    return true;
}

std::string MonthCalendarModel::CellText(int column, int row) const {
    if (column < 0 || column > 6 || row < 0 || row > 6) return {};
    if (row == kDayNameRow) return date_texts::ShortDayName(startOfWeek_ + column);
    const int day = DayAt(column, row);
    return day ? std::to_string(day) : std::string();
}

void MonthCalendarModel::AddText(std::array<std::string, 32>& texts, int day, const std::string& text) {
    // Slot 0 of the 32 is unused, so that a day number is its own index.
    if (day < 1 || day > 31) return;
    std::string& slot = texts[static_cast<size_t>(day)];
    // The comparison is with the whole slot, not its lines: adding A twice keeps one A, but A, B,
    // A gives three lines.
    if (text == slot) return;
    if (text.empty()) {
        slot.clear();
    } else if (slot.empty()) {
        slot = text;
    } else {
        slot += "\r" + text;
    }
}

void MonthCalendarModel::AddDayHint(int day, const std::string& text) { AddText(hints_, day, text); }
void MonthCalendarModel::AddDayHoliday(int day, const std::string& text) { AddText(holidays_, day, text); }
void MonthCalendarModel::ClearDayHints() { hints_.fill({}); }
void MonthCalendarModel::ClearDayHolidays() { holidays_.fill({}); }

std::string MonthCalendarModel::GetDayHint(int day) const {
    return day >= 1 && day <= 31 ? hints_[static_cast<size_t>(day)] : std::string();
}

std::string MonthCalendarModel::GetDayHoliday(int day) const {
    return day >= 1 && day <= 31 ? holidays_[static_cast<size_t>(day)] : std::string();
}

std::string MonthCalendarModel::HintText(int day) const {
    if (day < 1 || day > DaysInMonth()) return {};
    std::string hint = GetDayHoliday(day);
    const std::string notes = GetDayHint(day);
    if (!notes.empty()) {
        // This break plus the one put before the notes leaves an empty line between holiday and
        // notes.
        if (!hint.empty()) hint += "\r";
        hint += "\r" + notes;
    }
    // Tested before the date is added, so a day without texts gets no hint at all, not even its
    // date or the suffixes.
    if (hint.empty()) return hint;
    const TDateTime date = date_texts::ToDateTime(Make(Year(), Month(), day));
    hint = UtilSistema::FormatDateWithWeekday(ShowWeekInHint, date) + "\r" + hint;
    if (!HintSuffix.empty()) hint += HintSuffix;
    if (!LongHintSuffix.empty()) hint += "|" + LongHintSuffix;
    return hint;
}

// Later steps override earlier ones: palette colours, then selection, then holiday or Sunday, then
// the removal of an unwanted selection mark. Reordering them changes which colour wins.
CellLook MonthCalendarModel::Look(int column, int row, const ui::PixelRect& cell, const CalendarPalette& palette,
                                  Date today, bool markSelectedDay) const {
    CellLook look;
    look.Text = CellText(column, row);
    look.Brush = palette.Color;
    look.Font = palette.FontColor;
    if (row == kDayNameRow) {
        look.Brush = kDayNameFill;
        return look;
    }
    // Blank cells leave here, so they get text-free default colours and no ring or note frame.
    const int day = DayAt(column, row);
    if (!day) return look;

    const bool selected = day == Day();
    if (selected) {
        look.Brush = palette.Highlight;
        look.Font = palette.HighlightText;
    }
    const bool holiday = !GetDayHoliday(day).empty();
    bool coloured = false;
    if (holiday) {
        // A holiday's own colours replace the selection unless the selection is to be marked; then
        // the highlight stays as background and the font alone tells of the holiday.
        if (!selected || !markSelectedDay) {
            look.Font = ui::colors::Navy;
            look.Brush = kHolidayFill;
            look.HolidayFill = true;
        } else {
            look.Font = ui::colors::Lime;
        }
        // Records that the font already carries a meaning, so the step that removes the selection
        // does not reset it.
        coloured = true;
    } else if (column == SundayColumn()) {
        look.Font = palette.ColorFontFiesta;
        coloured = true;
    }
    // Takes the highlight back off the selected day. A selected Sunday keeps its Sunday font and
    // loses just the background; a holiday has already replaced both.
    if (!markSelectedDay && selected && !holiday) {
        look.Brush = palette.Color;
        if (!coloured) look.Font = palette.FontColor;
    }
    // Compares full dates, so the same day number in another month or year gets no ring.
    look.TodayRing = Make(Year(), Month(), day) == today;
    if (!GetDayHint(day).empty()) {
        look.NoteFrame = selected && markSelectedDay ? ui::colors::Silver : kNoteFrame;
        // Insets the frame by a fifth of the width less one pixel on each side: a cell 40 wide
        // gives 7, leaving a frame 26 wide.
        const int f = cell.Width() / 5 - 1;
        look.NoteFrameRect = {cell.Left + f, cell.Top, cell.Right - f, cell.Bottom - 1};
    }
    return look;
}

}  // namespace vesora
