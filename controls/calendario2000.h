// tCalendario2000: the month calendar grid. It marks today with a red ring,
// the selected day, Sundays (in ColorFontFiesta) and holidays, frames the
// days that carry notes, and pops up a hint for a day with a holiday or
// notes as soon as the mouse moves onto it. It can also draw the shown month
// on any painter (DrawMonth), as the printed calendar does.
//
// Its first day of the week comes from the user's locale. A click on the
// grid selects the day under the mouse (unless ReadOnly) and always reports
// a change through OnChange, as does every change of the date.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "controls/month_calendar_model.h"
#include "controls/month_grid_layout.h"

namespace vesora {

class tCalendario2000 : public QWidget {
    Q_OBJECT
public:
    explicit tCalendario2000(QWidget* parent = nullptr);

    MonthCalendarModel& Model() { return model_; }
    const MonthCalendarModel& Model() const { return model_; }

    Date CalendarDate() const { return model_.CalendarDate(); }
    void SetCalendarDate(Date date);
    int Day() const { return model_.Day(); }
    int Month() const { return model_.Month(); }
    int Year() const { return model_.Year(); }
    void NextMonth();
    void PrevMonth();
    void NextYear();
    void PrevYear();
    int StartOfWeek() const { return model_.StartOfWeek(); }
    void SetStartOfWeek(int day);
    // Takes the first day of the week from the default locale.
    void Loaded();

    bool ReadOnly = false;
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    QColor ColorFontFiesta() const { return colorFontFiesta_; }
    void SetColorFontFiesta(const QColor& color);
    bool fMarcarDiaSelec() const { return markSelected_; }
    void SetfMarcarDiaSelec(bool on);

    void AddDayHint(int day, const std::string& text) { model_.AddDayHint(day, text); update(); }
    void AddDayHoliday(int day, const std::string& text) { model_.AddDayHoliday(day, text); update(); }
    void ClearDayHints() { model_.ClearDayHints(); update(); }
    void ClearDayHolidays() { model_.ClearDayHolidays(); update(); }
    std::string GetDayHint(int day) const { return model_.GetDayHint(day); }
    std::string GetDayHoliday(int day) const { return model_.GetDayHoliday(day); }

    std::function<void(tCalendario2000* sender)> OnChange;
    std::function<void(tCalendario2000* sender)> OnDblClick;

    // The cell at a point of the widget; false outside the grid.
    bool MouseToCell(const QPoint& point, int& column, int& row) const;
    // Where the grid draws a cell and its text at the widget's size, and
    // the font of the texts: the widget's own, or a smaller one when the
    // rows are lower than its line (MonthGridLayout).
    QRect CellRect(int column, int row) const;
    QRect DayTextRect(int column, int row) const;
    QFont TextFont() const;
    // Where the mouse was last seen over the grid.
    QPoint LastMousePos() const { return lastMouse_; }
    // The hint of the day under the mouse, as the last mouse move set it.
    const std::string& Hint() const { return hint_; }

    // Draws the shown month with its title into the rectangle of any painter;
    // with showMarks the days with notes are framed.
    void DrawMonth(QPainter& painter, const QRect& rect, bool showMarks) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Change();
    void DayHint(const QPoint& point);
    CalendarPalette Palette() const;
    MonthGridLayout Grid() const;
    QFont TextFont(int line) const;

    MonthCalendarModel model_;
    QColor color_{Qt::white};
    QColor colorFontFiesta_{Qt::black};
    bool markSelected_ = true;
    QPoint lastMouse_;
    int lastHintedDay_ = 0;
    std::string hint_;
};

}  // namespace vesora
