// The month calendar widget.
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "controls/calendario2000.h"
#include "controls/date_texts.h"
#include "foundation/date_texts.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

// Shows one month as a grid of days and turns clicks and arrow keys into a selected day. The model
// holds the date, holidays and notes, while the layout is rebuilt from the widget's size and font
// whenever it is needed, so painting and hit testing agree. Date changes go to the model first and
// then through Change(), which repaints and calls OnChange; changes of look just repaint.
// DrawMonth shares the model but works out its own cell sizes.
tCalendario2000::tCalendario2000(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to fill each cell it
    // draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_.SetCalendarDate(ui::CurrentClock().Today());
    resize(320, 120);
    Loaded();
}

void tCalendario2000::Loaded() {
    const int qtDay = static_cast<int>(QLocale().firstDayOfWeek());  // 1 = Monday .. 7 = Sunday
    // Qt's 1 to 7 becomes 0 = Monday to 6 = Sunday: a locale whose week starts on Sunday passes 6.
    model_.SetStartOfWeek(StartOfWeekFromLocale(qtDay - 1));
    update();
}

// update() merely schedules the repaint, so OnChange runs before the new state is drawn and may
// still alter it.
void tCalendario2000::Change() {
    update();
    if (OnChange) OnChange(this);
}

// The old date is not compared, so setting the same date also calls OnChange. A handler that sets
// the date again without a condition would re-enter itself.
void tCalendario2000::SetCalendarDate(Date date) {
    model_.SetCalendarDate(date);
    Change();
}

void tCalendario2000::NextMonth() {
    model_.NextMonth();
    Change();
}

void tCalendario2000::PrevMonth() {
    model_.PrevMonth();
    Change();
}

void tCalendario2000::NextYear() {
    model_.NextYear();
    Change();
}

void tCalendario2000::PrevYear() {
    model_.PrevYear();
    Change();
}

// The date stays the same and just the columns move, so OnChange is not called.
void tCalendario2000::SetStartOfWeek(int day) {
    model_.SetStartOfWeek(day);
    update();
}

void tCalendario2000::SetColor(const QColor& color) {
    color_ = color;
    update();
}

void tCalendario2000::SetColorFontFiesta(const QColor& color) {
    colorFontFiesta_ = color;
    update();
}

// The flag reaches the model in paintEvent; DrawMonth does not consult it.
void tCalendario2000::SetfMarcarDiaSelec(bool on) {
    markSelected_ = on;
    update();
}

// Built anew for each paint, so a change of the widget's palette shows at the next repaint.
CalendarPalette tCalendario2000::Palette() const {
    CalendarPalette p;
    p.Color = ui::FromQColor(color_);
    p.FontColor = ui::FromQColor(palette().color(QPalette::WindowText));
    p.Highlight = ui::FromQColor(palette().color(QPalette::Highlight));
    p.HighlightText = ui::FromQColor(palette().color(QPalette::HighlightedText));
    p.ColorFontFiesta = ui::FromQColor(colorFontFiesta_);
    return p;
}

MonthGridLayout tCalendario2000::Grid() const {
    // The weeks the month's days take: the row of its last day.
    int column = 0;
    int weeks = 6;
    // Row 0 holds the day names, so the row of the last day is also the number of weeks: 30 days
    // starting in the first column end in row 5. The column is needed just for the call.
    model_.CellOfDay(model_.DaysInMonth(), column, weeks);
    return MonthGridLayout(width(), height(), QFontMetrics(font()).height(), weeks);
}

QRect tCalendario2000::CellRect(int column, int row) const { return ui::ToQRect(Grid().CellRect(column, row)); }

QRect tCalendario2000::DayTextRect(int column, int row) const { return ui::ToQRect(Grid().TextRect(column, row)); }

QFont tCalendario2000::TextFont() const { return TextFont(Grid().Line()); }

QFont tCalendario2000::TextFont(int line) const {
    QFont font = this->font();
    // The widget's own font is kept when it fits, and is never enlarged to fill a taller row.
    if (QFontMetrics(font).height() <= line) return font;
    // The largest size whose line fits.
    for (int pixels = line; pixels > 1; --pixels) {
        // Tries sizes downwards and stops at the first that fits: for a line of 12 it tests 12,
        // 11, 10 and so on, down to 2 at the least.
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= line) break;
    }
    return font;
}

// On false, column and row keep the caller's values, so they must not be read as a cell.
bool tCalendario2000::MouseToCell(const QPoint& point, int& column, int& row) const {
    const auto cell = Grid().CellAt(point.x(), point.y());
    if (!cell) return false;
    column = cell->first;
    row = cell->second;
    return true;
}

void tCalendario2000::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const CalendarPalette pal = Palette();
    const Date today = ui::CurrentClock().Today();
    const QColor gridLine(0xD0, 0xD0, 0xD0);
    const MonthGridLayout grid = Grid();
    const QFont textFont = TextFont(grid.Line());
    for (int row = grid.FirstRow(); row <= grid.LastRow(); ++row) {
        for (int column = 0; column < 7; ++column) {
            const QRect cell = ui::ToQRect(grid.CellRect(column, row));
            if (cell.top() >= height()) continue;  // a week cut off by the bottom
            const CellLook look = model_.Look(column, row, ui::FromQRect(cell), pal, today, markSelected_);
            QFont font = textFont;
            // The day names stay in normal weight even when the widget's font is bold.
            if (row == MonthCalendarModel::kDayNameRow) font.setBold(false);
            painter.setFont(font);
            painter.fillRect(cell, ui::ToQColor(look.Brush));
            painter.setPen(ui::ToQColor(look.Font));
            // Centred in the cell, the text takes its line (DayTextRect).
            painter.drawText(cell, Qt::AlignCenter, ui::Q(look.Text));
            if (look.TodayRing) {
                painter.setPen(QPen(Qt::red, 2));
                painter.setBrush(Qt::NoBrush);
                // Inset by one pixel so that the two-pixel pen stays inside the cell, where the
                // fill of the next cell cannot cut it.
                painter.drawEllipse(cell.adjusted(1, 1, -1, -1));
            }
            if (look.NoteFrame) {
                painter.setPen(QPen(ui::ToQColor(*look.NoteFrame), 1));
                painter.setBrush(Qt::NoBrush);
                // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's width and
                // height; the adjustment keeps the frame within NoteFrameRect.
                painter.drawRect(ui::ToQRect(look.NoteFrameRect).adjusted(0, 0, -1, -1));
            }
            // The lines come last, on the cell's own bottom and right edges, so the fill does not
            // cover them. The lines above and to the left belong to the neighbouring cells.
            painter.setPen(gridLine);
            painter.drawLine(cell.bottomLeft(), cell.bottomRight());
            painter.drawLine(cell.topRight(), cell.bottomRight());
        }
    }
}

void tCalendario2000::mousePressEvent(QMouseEvent* event) {
    // Stored before the button is checked, so LastMousePos is also right after a press of another
    // button.
    lastMouse_ = event->position().toPoint();
    if (event->button() != Qt::LeftButton) return;
    int column = 0;
    int row = 0;
    if (ReadOnly || !MouseToCell(lastMouse_, column, row)) return;
    // Day 0 means a cell without a day; the selection then stays as it is.
    if (const int day = model_.DayAt(column, row)) {
        model_.SetDay(day);
        Change();
    }
}

// Reports a change whatever the press did, also when ReadOnly or on an empty cell. A click on a
// day thus calls OnChange twice, at press and at release; a release outside the widget adds
// nothing.
void tCalendario2000::mouseReleaseEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(lastMouse_)) Change();
}

// Replaces Qt's default, which would handle the second press like a first one. The day was already
// selected by the first press when OnDblClick runs.
void tCalendario2000::mouseDoubleClickEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    if (OnDblClick) OnDblClick(this);
}

void tCalendario2000::mouseMoveEvent(QMouseEvent* event) {
    lastMouse_ = event->position().toPoint();
    DayHint(lastMouse_);
}

void tCalendario2000::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hint_.clear();
    // Forgetting the day lets the hint pop up again when the mouse returns to the same cell.
    lastHintedDay_ = 0;
    QToolTip::hideText();
}

void tCalendario2000::DayHint(const QPoint& point) {
    int column = -1;
    int row = 0;
    const int day = MouseToCell(point, column, row) ? model_.DayAt(column, row) : 0;
    if (!day) {
        hint_.clear();
        lastHintedDay_ = 0;
        QToolTip::hideText();
        return;
    }
    // Moves within one day stop here, so the tooltip is not shown again at every pixel.
    if (day == lastHintedDay_) return;
    hint_ = model_.HintText(day);
    lastHintedDay_ = day;
    // Just the part before '|' pops up, while hint_ keeps the whole text. Without a '|', find
    // returns npos and substr takes everything.
    const std::string shortHint = hint_.substr(0, hint_.find('|'));
    if (shortHint.empty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(mapToGlobal(point), ui::ToDisplayText(shortHint), this);
    }
}

void tCalendario2000::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    switch (event->key()) {
        case Qt::Key_Left: step = -1; break;
        case Qt::Key_Right: step = 1; break;
        case Qt::Key_Up: step = -7; break;
        case Qt::Key_Down: step = 7; break;
        default: QWidget::keyPressEvent(event); return;
    }
    // A step that would leave the month is ignored, not carried into the next one: Down on day 28
    // gives 35 and the day stays 28.
    const int day = model_.Day() + step;
    if (!ReadOnly && day >= 1 && day <= model_.DaysInMonth()) {
        model_.SetDay(day);
        Change();
    }
}

void tCalendario2000::DrawMonth(QPainter& painter, const QRect& rect, bool showMarks) const {
    painter.save();
    const int left = rect.left();
    const int top = rect.top();
    // right and bottom lie one past the last pixel, unlike QRect::right() and QRect::bottom().
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();
    const QString title = ui::Q(UtilSistema::GetMonthName(model_.Month(), true) + " " + std::to_string(model_.Year()));
    const int th = painter.fontMetrics().height();

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(left, top - 1), QPoint(right - 1, bottom - 2)));
    painter.drawLine(left, top + 2 * th, right - 1, top + 2 * th);

    QFont titleFont = painter.font();
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(QColor(0, 0, 128));
    const int titleWidth = painter.fontMetrics().horizontalAdvance(title);
    // Drawing at a point places the baseline, hence the ascent. The title starts half a line down
    // in a band two lines high.
    painter.drawText(QPoint(left + (right - left - titleWidth + 1) / 2, top + th / 2 + painter.fontMetrics().ascent()),
                     title);

    const int cw = (right - left + 1) / 7;
    // Seven rows, the day names and six weeks, share the height below the title: 238 high with
    // 14-pixel lines gives (238 - 28) / 7 = 30. Shorter months leave rows blank.
    const int ch = (bottom - 2 * th - top) / 7;
    const Date today = ui::CurrentClock().Today();
    const bool bold = font().bold();
    const QColor fiesta = colorFontFiesta_;
    for (int i = 0; i < 7; ++i) {
        QFont rowFont = painter.font();
        // Also undoes the bold of the title, which is still set on the painter.
        rowFont.setBold(i > 0 && bold);
        painter.setFont(rowFont);
        for (int j = 0; j < 7; ++j) {
            const std::string text = model_.CellText(j, i);
            if (text.empty()) continue;
            const int x = left + j * cw;
            const int y = top + 2 * th + i * ch;
            QColor fontColor = Qt::black;
            if (i > 0) {
                const int day = model_.DayAt(j, i);
                // A holiday comes before the Sunday colour, so a holiday on a Sunday is drawn as a
                // holiday.
                if (!model_.GetDayHoliday(day).empty()) {
                    painter.setPen(QColor(0, 0, 128));
                    painter.setBrush(QColor(192, 192, 192));
                    painter.drawRect(x, y, cw - 1, ch - 1);
                    painter.setBrush(Qt::NoBrush);
                    fontColor = QColor(0, 0, 128);
                } else if (j == model_.SundayColumn()) {
                    fontColor = fiesta;
                }
                const Date date{std::chrono::year{model_.Year()},
                                std::chrono::month{static_cast<unsigned>(model_.Month())},
                                std::chrono::day{static_cast<unsigned>(day)}};
                if (date == today) {
                    painter.setPen(QPen(Qt::red, 3));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawEllipse(x, y, cw - 1, ch - 1);
                }
                if (showMarks && !model_.GetDayHint(day).empty()) {
                    painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
                    painter.setBrush(Qt::NoBrush);
                    // The frame is narrowed by a fifth of the cell on each side: with cw 30 the
                    // rectangle runs from x + 5 to x + 24.
                    painter.drawRect(QRect(QPoint(x + cw / 5 - 1, y), QPoint(x + cw - cw / 5, y + ch - 2)));
                }
            }
            // The box, ring and frame above may have changed the pen, so the text colour is set
            // after them.
            painter.setPen(fontColor);
            const QString q = ui::Q(text);
            const int tw = painter.fontMetrics().horizontalAdvance(q);
            painter.drawText(QPoint(x + (cw - tw) / 2, y + (ch - th) / 2 + painter.fontMetrics().ascent()), q);
        }
    }
    painter.restore();
}

}  // namespace vesora
