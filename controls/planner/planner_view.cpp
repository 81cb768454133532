// Planner widget: painting the layout, scrolling it, and the mouse.
#include "controls/planner/planner_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cstdio>

namespace vesora::planner {

using recurrence::DayOf;
using recurrence::FromMs;
using recurrence::MsPerDay;

namespace {

// The lowest byte is red and the third is blue, so 0x0000FF gives pure red; bits above the third
// byte are ignored.
QColor Colour(TColour c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

QRect Q(const TRect& r) { return QRect(r.X, r.Y, r.W, r.H); }

std::string Two(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// A hint may end with "{<N>}": keep it shown N seconds.
QString HintText(const std::string& hint, int& seconds) {
    seconds = 0;
    const std::size_t open = hint.rfind("{<");
    // With "Call{<5>}" the marker opens at 4, atoi reads "5" and stops at ">", and the text
    // becomes "Call". An empty "{<>}" is cut off too and leaves seconds at 0, which viewportEvent
    // turns into the default display time.
    if (open != std::string::npos && hint.size() > open + 3 && hint.compare(hint.size() - 2, 2, ">}") == 0) {
        seconds = std::atoi(hint.c_str() + open + 2);
        return QString::fromStdString(hint.substr(0, open));
    }
    return QString::fromStdString(hint);
}

}  // namespace

// Qt does not erase the background of an opaque viewport, so PaintPlanner has to fill the whole
// clip itself. Relayout runs here because the other methods use FLayout without testing it for
// null.
TPlannerView::TPlannerView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    Relayout();
}

// The cell selection is dropped because its column and rows count within the old period. The items
// stay as they are until the owner calls SetItems.
void TPlannerView::SetPeriod(const TPlannerPeriod& period) {
    FPeriod = period;
    FSelection = {};
    Relayout();
}

// The selection is an index into FItems and means nothing in a new list, so it is carried over by
// key. If the key is gone, nothing is selected.
void TPlannerView::SetItems(std::vector<TPlannerItem> items) {
    std::optional<std::int32_t> key;
    if (FSelected && *FSelected < FItems.size()) key = FItems[*FSelected].Key;
    FItems = std::move(items);
    FSelected.reset();
    FDrag = TDrag::None;
    Relayout();
    if (key) SelectByKey(*key);
}

// The occurrences of one series share a key, so the first pass looks for the current one and the
// second takes the first later one. An unknown key clears the selection.
bool TPlannerView::SelectByKey(std::int32_t key) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < FItems.size() && !found; ++i)
        if (FItems[i].Key == key && FItems[i].Current) found = i;
    for (std::size_t i = 0; i < FItems.size() && !found; ++i)
        if (FItems[i].Key == key) found = i;
    SelectItem(found);
    return found.has_value();
}

// An index past the end counts as no selection. OnItemSelect is not called from here, so selecting
// from code does not notify the owner.
void TPlannerView::SelectItem(std::optional<std::size_t> index) {
    if (index && *index >= FItems.size()) index.reset();
    FSelected = index;
    viewport()->update();
}

void TPlannerView::SetSelection(const TCellSelection& selection) {
    FSelection = selection;
    // Painting tests Begin <= row <= End, so a selection dragged upwards, say from row 7 to row 3,
    // has to be stored as 3 to 7.
    if (FSelection.Valid() && FSelection.Begin > FSelection.End) std::swap(FSelection.Begin, FSelection.End);
    viewport()->update();
}

// Rounds down, so a row scrolled partly out of view still counts as the top one.
int TPlannerView::TopRow() const { return verticalScrollBar()->value() / std::max(1, FLayout->RowHeight()); }

void TPlannerView::SetTopRow(int row) { verticalScrollBar()->setValue(std::max(0, row) * FLayout->RowHeight()); }

// Builds the layout anew from the period, the items and the viewport size, so it has to run after
// a change to any of them. The footer takes no height unless the occupation is shown in the
// multi-day mode. The scroll bars come after the layout because they read its content size.
void TPlannerView::Relayout() {
    TPlannerGeometry geometry = Geometry;
    geometry.ViewWidth = viewport()->width();
    geometry.ViewHeight = viewport()->height();
    if (!ShowOccupation || FPeriod.Mode != TPlannerMode::MultiDay) geometry.FooterHeight = 0;
    FLayout = std::make_unique<TPlannerLayout>(FPeriod, geometry, FItems);
    UpdateScrollBars();
    viewport()->update();
}

void TPlannerView::UpdateScrollBars() {
    const QSize view = viewport()->size();
    // The range is the part that does not fit: content 1000 wide in a view of 400 scrolls from 0
    // to 600. Content smaller than the view gives 0 instead of a negative range.
    horizontalScrollBar()->setRange(0, std::max(0, FLayout->ContentWidth() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, FLayout->ContentHeight() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    verticalScrollBar()->setSingleStep(FLayout->RowHeight());
}

void TPlannerView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

// The layout works in content coordinates, so each mouse position passes through here before
// ItemAt or CellAt. It is the inverse of the shift paintEvent gives the painter.
QPoint TPlannerView::ContentPoint(QPoint viewportPoint) const {
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TPlannerView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect clip(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                     viewport()->height());
    PaintPlanner(painter, *FLayout, clip);
    // The span a drag would give, over the item.
    if (FDragItem && FDragSpan && *FDragSpan) {
        // A copy carries the new span; the item in FItems keeps its own, so a dropped drag has
        // nothing to undo.
        TPlannerItem ghost = FItems[*FDragItem];
        ghost.Start = (*FDragSpan)->first;
        ghost.End = (*FDragSpan)->second;
        TPlannerGeometry geometry = Geometry;
        geometry.ViewWidth = viewport()->width();
        geometry.ViewHeight = viewport()->height();
        const TPlannerLayout preview(FPeriod, geometry, {ghost});
        painter.setOpacity(0.6);
        for (const TItemPiece& piece : preview.Pieces()) PaintItem(painter, ghost, Q(piece.Rect), true);
    }
}

// Draws in content coordinates for both the screen and the printer; the caller has already shifted
// or scaled the painter. The pieces index FItems, so the layout must have been built from that
// same list. The order matters: items go over the cells, and the marks for hidden items over the
// items.
void TPlannerView::PaintPlanner(QPainter& painter, const TPlannerLayout& layout, QRect clip) const {
    const TPlannerPeriod& period = layout.Period();
    const bool timeGrid = period.Mode == TPlannerMode::MultiDay;
    painter.fillRect(clip, Colour(InactiveColour));
    const QColor line(0xC8, 0xC8, 0xC8);
    const QFontMetrics metrics(painter.font());

    // Cells.
    for (int column = 0; column < layout.Columns(); ++column) {
        for (int row = 0; row < layout.Rows(); ++row) {
            const QRect rect = Q(layout.CellRect({column, row}));
            if (!rect.intersects(clip)) continue;
            // Positions the layout does not count as cells keep the inactive background filled
            // above.
            if (!layout.IsCell({column, row})) continue;
            bool active = true;
            if (timeGrid) {
                // Rows count from the first shown slot, while the active hours count from
                // midnight: with DisplayStart 16, row 2 is slot 18. ActiveEnd itself is no longer
                // active.
                const int slot = period.DisplayStart + row;
                active = slot >= ActiveStart && slot < ActiveEnd;
            }
            const bool selected =
                FSelection.Valid() && FSelection.Column == column && row >= FSelection.Begin && row <= FSelection.End;
            painter.fillRect(rect, selected ? Colour(SelectionColour) : Colour(active ? ActiveColour : InactiveColour));
            painter.setPen(line);
            // Qt's one-pixel outline reaches one pixel beyond the rectangle's width and height, so
            // it is shrunk to stay inside the cell.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }

    // Side bar: days of the first month, or the hours of the grid.
    const int side = Geometry.SideBarWidth;
    for (int row = 0; row < layout.Rows(); ++row) {
        const QRect rect = Q(layout.SideBarRect(row));
        if (!rect.intersects(clip) || side <= 0) continue;
        std::string text;
        bool today = false;
        if (timeGrid) {
            // With a unit of 30 minutes and DisplayStart 16, row 1 is slot 17, minute 510, shown
            // as 08:30. When rows are lower than the text, only the full hours are labelled.
            const int minutes = (period.DisplayStart + row) * period.Unit;
            if (minutes % 60 == 0 || period.Unit >= 60 || rect.height() >= metrics.height())
                text = Two(minutes / 60) + ":" + Two(minutes % 60);
        } else {
            const TMs day = layout.ColumnDay(0) + TMs(row) * MsPerDay;
            // Only a single month can mark today here, since with several columns a row stands for
            // a different day in each. The month's length is tested because the day count runs on:
            // in a February of 28 days, row 28 would be 1 March.
            today = layout.Columns() == 1 && row < DaysOfMonth(period.Year, period.Month) && DayOf(day) == DayOf(Today);
            text = SideBarText ? SideBarText(day) : std::to_string(row + 1);
        }
        QLinearGradient gradient(rect.topLeft(), rect.topRight());
        gradient.setColorAt(0, QColor(0xD6, 0xD6, 0xD6));
        gradient.setColorAt(1, Qt::white);
        if (today)
            painter.fillRect(rect, Colour(CurrentTimeColour));
        else
            painter.fillRect(rect, gradient);
        painter.setPen(line);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
        const int minutes = timeGrid ? (period.DisplayStart + row) * period.Unit : -1;
        // Only rows on a full hour get the large figure with small minutes; the others fall
        // through to the plain label.
        if (timeGrid && HourFontRatio > 1.0 && minutes % 60 == 0) {
            const QString hour = QString::fromStdString(Two(minutes / 60));
            QFont small = painter.font();
            small.setPointSizeF(small.pointSizeF() * 0.7);
            const int minutesWidth = QFontMetrics(small).horizontalAdvance("00") + 5;
            // As large as asked, as long as the hour and its minutes fit.
            QFont large = painter.font();
            double size = large.pointSizeF() * HourFontRatio;
            large.setPointSizeF(size);
            // Shrinks in steps of half a point: a 9 point font with ratio 2 starts at 18 and stops
            // as soon as the hour and its "00" fit, or when it is back at 9.
            while (size > painter.font().pointSizeF() &&
                   QFontMetrics(large).horizontalAdvance(hour) + minutesWidth > rect.width()) {
                size -= 0.5;
                large.setPointSizeF(size);
            }
            painter.save();
            painter.setFont(large);
            const QRect hourRect = rect.adjusted(3, 0, -3, 0);
            painter.drawText(hourRect, Qt::AlignTop | Qt::AlignLeft, hour);
            const int advance = QFontMetrics(large).horizontalAdvance(hour);
            painter.setFont(small);
            painter.drawText(QRect(hourRect.left() + advance + 1, hourRect.top() + 1, rect.right() - hourRect.left() - advance,
                                   hourRect.height()),
                             Qt::AlignTop | Qt::AlignLeft | Qt::TextDontClip, "00");
            painter.restore();
        } else {
            painter.drawText(rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdString(text));
        }
    }

    // Header and the all-day row.
    for (int column = 0; column < layout.Columns(); ++column) {
        const QRect rect = Q(layout.HeaderRect(column));
        painter.fillRect(rect, QColor(0xEC, 0xEC, 0xEC));
        painter.setPen(line);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        std::string text;
        if (HeaderText) {
            text = HeaderText(column);
        } else {
            int y, m, d;
            DecodeDate(FromMs(layout.ColumnDay(column)), y, m, d);
            // Without HeaderText a day column shows day and month, as 07/03 for 7 March, and a
            // month column shows month and year.
            text = timeGrid ? Two(d) + "/" + Two(m) : Two(m) + "/" + std::to_string(y);
        }
        QFont font = painter.font();
        font.setBold(HeaderBold && HeaderBold(column));
        painter.save();
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Owners may separate header lines with a carriage return; drawText breaks lines at a
        // newline.
        painter.drawText(rect, Qt::AlignCenter, QString::fromStdString(text).replace('\r', '\n'));
        painter.restore();
        if (timeGrid) {
            const QRect allDay = Q(layout.AllDayRect(column));
            painter.fillRect(allDay, Colour(ActiveColour));
            painter.setPen(line);
            painter.drawRect(allDay.adjusted(0, 0, -1, -1));
        }
    }

    // Items.
    for (const TItemPiece& piece : layout.Pieces()) {
        const QRect rect = Q(piece.Rect);
        if (!rect.intersects(clip)) continue;
        // The piece is drawn one pixel smaller on each side so that the grid lines stay visible
        // around it. An item split into several pieces is marked in all of them, as they share its
        // index.
        PaintItem(painter, FItems[piece.Item], rect.adjusted(1, 1, -1, -1), FSelected == piece.Item);
    }

    // Marks for items before or after the shown hours.
    if (timeGrid) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x40, 0x40, 0x40));
        for (int column = 0; column < layout.Columns(); ++column) {
            const QRect top = Q(layout.CellRect({column, 0}));
            const QRect bottom = Q(layout.CellRect({column, layout.Rows() - 1}));
            // The triangles sit at the right end of the first and last rows, in content
            // coordinates, so they scroll with the grid.
            const int x = top.right() - 10;
            if (layout.HiddenBefore(column))
                painter.drawPolygon(QPolygon({QPoint(x, top.top() + 8), QPoint(x + 8, top.top() + 8), QPoint(x + 4, top.top() + 2)}));
            if (layout.HiddenAfter(column))
                painter.drawPolygon(QPolygon({QPoint(x, bottom.bottom() - 8), QPoint(x + 8, bottom.bottom() - 8),
                                              QPoint(x + 4, bottom.bottom() - 2)}));
        }
        painter.restore();
    }

    // Footer: each day's occupation.
    if (timeGrid && ShowOccupation && Geometry.FooterHeight > 0) {
        // The unit is in minutes: 30 gives 1,800,000 ms a slot.
        const TMs slot = TMs(period.Unit) * 60000;
        for (int column = 0; column < layout.Columns(); ++column) {
            const QRect rect = Q(layout.FooterRect(column));
            const TMs day = layout.ColumnDay(column);
            const bool active = OccupationBasis == TOccupationBasis::Active;
            const TMs from = day + TMs(active ? ActiveStart : period.DisplayStart) * slot;
            // DisplayEnd is the last shown slot and needs the + 1, while ActiveEnd is already the
            // slot after the last. The minimum keeps a unit that does not divide the day evenly
            // from counting time after midnight.
            const TMs to = std::min(day + MsPerDay, day + TMs(active ? ActiveEnd : period.DisplayEnd + 1) * slot);
            const int percent = OccupationPercent(FItems, from, to);
            painter.fillRect(rect, Qt::white);
            // The bar is proportional to the day's occupation: 35 percent of a 200 pixel column
            // fills 70 pixels.
            painter.fillRect(QRect(rect.left(), rect.top(), rect.width() * percent / 100, rect.height()),
                             QColor(0xB0, 0xD0, 0xF0));
            painter.setPen(line);
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::black);
            painter.drawText(rect, Qt::AlignCenter, QString::number(percent) + " %");
        }
    }
}

// Draws one piece inside the given rectangle, for the items and for the drag preview alike. Clip,
// pen and brush changes lie between save and restore, so the next piece starts with the caller's
// state.
void TPlannerView::PaintItem(QPainter& painter, const TPlannerItem& item, QRect rect, bool selected) const {
    if (rect.width() < 2 || rect.height() < 2) return;
    // Too narrow for a letter: the colours alone, which is what a crowded
    // day shows anyway and spares laying out text nobody can read.
    if (rect.width() < 12) {
        painter.fillRect(rect, Colour(item.TrackColour));
        if (selected) painter.fillRect(rect, Colour(ItemSelectionColour));
        return;
    }
    painter.save();
    QPainterPath shape;
    // A smaller piece falls back to a rectangle, because the slanted ends would leave no straight
    // edge between them.
    if (item.Shape == TItemShape::Hexagon && rect.height() >= 8 && rect.width() >= 16) {
        // Each end is cut by half the height, at most 6 pixels: 4 for a height of 8, 6 for a
        // height of 20.
        const int cut = std::min(rect.height() / 2, 6);
        shape.moveTo(rect.left() + cut, rect.top());
        shape.lineTo(rect.right() - cut, rect.top());
        shape.lineTo(rect.right(), rect.center().y());
        shape.lineTo(rect.right() - cut, rect.bottom());
        shape.lineTo(rect.left() + cut, rect.bottom());
        shape.lineTo(rect.left(), rect.center().y());
        shape.closeSubpath();
    } else {
        shape.addRect(rect);
    }
    // The fills below are plain rectangles; this clip is what gives them the hexagon's outline.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (item.GradientEnd != kNoColour) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, Colour(item.CaptionColour));
        gradient.setColorAt(1, Colour(item.GradientEnd));
        painter.fillRect(rect, gradient);
    } else {
        painter.fillRect(rect, Colour(item.CaptionColour));
    }
    // The track on the left: the completion rises from the bottom.
    const int track = std::min(6, rect.width() / 3);
    const QRect trackRect(rect.left(), rect.top(), track, rect.height());
    if (item.Completion == TCompletionDisplay::Vertical) {
        painter.fillRect(trackRect, Qt::white);
        // A height of 50 at 40 percent fills 20 pixels. The clamp keeps percentages outside 0 to
        // 100 from drawing beyond the track. Qt's bottom() is the last row inside the rectangle,
        // hence the + 1 in the next line.
        const int filled = trackRect.height() * std::clamp(item.Percent, 0, 100) / 100;
        painter.fillRect(QRect(trackRect.left(), trackRect.bottom() - filled + 1, track, filled), Colour(item.TrackColour));
    } else {
        painter.fillRect(trackRect, Colour(item.TrackColour));
    }
    int left = trackRect.right() + 3;
    if (item.Image >= 0 && ImageOf) {
        const QPixmap image = ImageOf(item.Image);
        // The text moves right only when there is a picture, so a missing image leaves no gap.
        if (!image.isNull()) {
            painter.drawPixmap(QRect(left, rect.top() + 1, 16, 16), image);
            left += 18;
        }
    }
    QRect textRect(left, rect.top(), rect.right() - left - 1, rect.height());
    if (!item.Attachment.empty()) {
        painter.setPen(Qt::black);
        const QString mark = QString::fromStdString(item.Attachment);
        const int width = painter.fontMetrics().horizontalAdvance(mark) + 2;
        painter.drawText(QRect(rect.right() - width, rect.top(), width, painter.fontMetrics().height()),
                         Qt::AlignRight | Qt::AlignTop, mark);
        // The caption gives up the mark's width on all its lines, so the two never overlap.
        textRect.setRight(textRect.right() - width);
    }
    painter.setPen(Qt::black);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(item.Caption));
    // With the clip still on, the half of the pen that lies outside the shape would be cut off the
    // outline.
    painter.setClipping(false);
    painter.setPen(QPen(selected ? Colour(ItemSelectionColour).darker(150) : QColor(0x80, 0x80, 0x80), selected ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

// Decides what the following moves will do: a press on an item prepares a move or a resize, a
// press on an empty cell starts a cell selection, and another button starts nothing. No span
// exists yet, so a press and release without movement changes no item.
void TPlannerView::mousePressEvent(QMouseEvent* event) {
    const QPoint p = ContentPoint(event->position().toPoint());
    FPressPoint = p;
    FDrag = TDrag::None;
    FDragItem.reset();
    FDragSpan.reset();
    if (event->button() != Qt::LeftButton) {
        // A right click on an item selects it first.
        if (const auto item = FLayout->ItemAt(p.x(), p.y())) SelectItem(item);
        return;
    }
    if (const auto item = FLayout->ItemAt(p.x(), p.y())) {
        SelectItem(item);
        // The owner may call SetItems from this handler, so the reference to the item is taken
        // only afterwards and the index is tested again first.
        if (OnItemSelect) OnItemSelect(*item);
        if (*item >= FItems.size()) return;  // the owner replaced the items
        const TPlannerItem& chosen = FItems[*item];
        // The all-day row lies outside the grid's cells, so a press there is taken as row 0 of its
        // column.
        std::optional<TCell> cell = FLayout->CellAt(p.x(), p.y());
        if (!cell)
            if (const auto column = FLayout->AllDayColumnAt(p.x(), p.y())) cell = TCell{*column, 0};
        // The item stays selected, but without a cell to count from it cannot be dragged.
        if (!cell) return;
        // An item can have several pieces, and the resize edge belongs to the one under the
        // pointer.
        QRect bottom;
        for (const TItemPiece& piece : FLayout->Pieces())
            if (piece.Item == *item && Q(piece.Rect).contains(p)) bottom = Q(piece.Rect);
        // The lowest pixels of the piece resize it: with its bottom at 99, a press from 95 down.
        // Items in the header have no such edge, and one of fixed size moves instead.
        const bool onEdge = !chosen.InHeader && p.y() >= bottom.bottom() - 4;
        FDragItem = item;
        FDragFrom = *cell;
        FDrag = onEdge && !chosen.FixedSize ? TDrag::Resize : TDrag::Move;
        return;
    }
    if (const auto cell = FLayout->CellAt(p.x(), p.y())) {
        FDrag = TDrag::Cells;
        FDragFrom = *cell;
        SetSelection({cell->Column, cell->Row, cell->Row});
    }
    // Reached for presses outside any item, whether or not they hit a cell; a new cell selection
    // is already set by then.
    if (OnLeftClick) OnLeftClick();
}

void TPlannerView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = ContentPoint(event->position().toPoint());
    if (FDrag == TDrag::Cells) {
        // The selection stays in the column where it began; moving over another column leaves it
        // as it was. The row pressed first is the anchor, so the drag may turn upwards and back.
        if (const auto cell = FLayout->CellAt(p.x(), p.y()); cell && cell->Column == FDragFrom.Column)
            SetSelection({cell->Column, FDragFrom.Row, cell->Row});
        return;
    }
    if ((FDrag != TDrag::Move && FDrag != TDrag::Resize) || !FDragItem) return;
    // The threshold holds only until the first span exists; after that small moves count too, so
    // the item can be brought back to where it was.
    if (!FDragSpan && (p - FPressPoint).manhattanLength() < QApplication::startDragDistance()) return;
    std::optional<TCell> cell = FLayout->CellAt(p.x(), p.y());
    if (!cell)
        if (const auto column = FLayout->AllDayColumnAt(p.x(), p.y())) cell = TCell{*column, 0};
    if (!cell) return;
    const TPlannerItem& item = FItems[*FDragItem];
    // Called once per drag, before the first span is stored, with 1 for a move and 2 for a resize.
    if (!FDragSpan && OnItemChanging) OnItemChanging(*FDragItem, FDrag == TDrag::Move ? 1 : 2);
    // FDragSpan is set even when the layout finds no span for this cell. An unset value means the
    // drag has not begun; a set but empty one means there is nothing to preview or report.
    FDragSpan = FDrag == TDrag::Move ? FLayout->Move(item, FDragFrom, *cell) : FLayout->Resize(item, *cell);
    viewport()->update();
}

// The drag state is copied and cleared before the owner is called, so a handler that replaces the
// items or repaints finds no drag under way.
void TPlannerView::mouseReleaseEvent(QMouseEvent*) {
    const TDrag drag = FDrag;
    const std::optional<std::size_t> index = FDragItem;
    const std::optional<TSpan> span = FDragSpan;
    FDrag = TDrag::None;
    FDragItem.reset();
    FDragSpan.reset();
    viewport()->update();
    if ((drag != TDrag::Move && drag != TDrag::Resize) || !index || !span || !*span) return;
    const TPlannerItem& item = FItems[*index];
    // An item dropped back on its own span is not reported.
    if ((*span)->first == item.Start && (*span)->second == item.End) return;
    // The view does not change the item itself. It returns to its old place unless the owner
    // stores the span and supplies new items.
    if (OnItemChanged) OnItemChanged(*index, (*span)->first, (*span)->second, drag == TDrag::Move ? 1 : 2);
}

// Qt sends the second press as this event instead of a press, so OnItemSelect has run for the
// first click only.
void TPlannerView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = ContentPoint(event->position().toPoint());
    if (const auto item = FLayout->ItemAt(p.x(), p.y())) {
        SelectItem(item);
        if (OnItemDblClick) OnItemDblClick(*item);
    }
}

void TPlannerView::contextMenuEvent(QContextMenuEvent* event) {
    const QPoint p = ContentPoint(event->pos());
    const std::optional<std::size_t> item = FLayout->ItemAt(p.x(), p.y());
    if (item) SelectItem(item);
    // Also called over empty space, with no index, so the owner can offer a menu that belongs to
    // no item.
    if (OnPopup) OnPopup(item, event->globalPos());
}

// Qt delivers the viewport's tooltip requests here. Without an item or a hint handler, the old
// hint is hidden so that it does not linger from the item left behind.
bool TPlannerView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPoint p = ContentPoint(help->pos());
        const auto item = FLayout->ItemAt(p.x(), p.y());
        if (!item || !OnItemHint) {
            QToolTip::hideText();
            return true;
        }
        int seconds = 0;
        const QString text = HintText(OnItemHint(*item), seconds);
        // The marker's seconds become milliseconds, 5 giving 5000; -1 lets Qt choose the time from
        // the text's length.
        QToolTip::showText(help->globalPos(), text, viewport(), {}, seconds > 0 ? seconds * 1000 : -1);
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Lays out the page from the outside in: header lines push the top down, footer lines reserve
// their height at the bottom, and the planner gets what remains between them. It uses a layout of
// its own, so the one on screen and its scroll position stay untouched.
void TPlannerView::Print(QPagedPaintDevice& device, const TPlannerPrint& print) const {
    QPainter painter(&device);
    // Letters kept apart: a ligature ("fi") would not read back as its letters.
    QFont font = painter.font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    const QRect page = painter.viewport();
    QFont linesFont = print.LinesFont.value_or(font);
    linesFont.setStyleStrategy(QFont::PreferNoShaping);
    painter.setFont(linesFont);
    // An inch has 25.4 mm: at 300 dots an inch that is about 11.8 dots per mm, so a margin of 10
    // mm takes 118 dots.
    const double dotsPerMm = device.logicalDpiX() / 25.4;
    // Measured for the device, because the same font has far more dots per line on a printer than
    // on the screen.
    const QFontMetrics metrics(linesFont, &device);
    const int lineHeight = metrics.height();
    const int left = int(print.LeftMargin * dotsPerMm);
    const int right = page.width() - int(print.RightMargin * dotsPerMm);
    int top = int(print.TopMargin * dotsPerMm);
    painter.setPen(Qt::black);
    for (const std::string& line : print.HeaderLines) {
        painter.drawText(QRect(left, top, right - left, lineHeight), Qt::AlignLeft, QString::fromStdString(line));
        top += lineHeight;
    }
    const int bottom =
        page.height() - int(print.BottomMargin * dotsPerMm) - int(print.FooterLines.size()) * lineHeight;
    int footerTop = bottom;
    for (const std::string& line : print.FooterLines) {
        painter.drawText(QRect(left, footerTop, right - left, lineHeight), Qt::AlignLeft,
                         QString::fromStdString(line));
        footerTop += lineHeight;
    }

    painter.setFont(font);
    // The whole planner fitted to the page: laid out at a screen-like size
    // of the page's proportions, then scaled.
    const int width = std::max(1, right - left);
    // Half a line is kept free between the planner and the footer lines. The minimum of 1 avoids a
    // division by zero when margins leave no room.
    const int height = std::max(1, bottom - top - lineHeight / 2);
    TPlannerGeometry geometry = Geometry;
    geometry.ViewWidth = 1400;
    // An area of 2000 by 2800 dots gives a layout 1400 by 1960. Very flat areas still get a height
    // of 200.
    geometry.ViewHeight = std::max(200, 1400 * height / width);
    geometry.ColumnWidth = 0;
    geometry.FitHeight = true;
    if (!ShowOccupation || FPeriod.Mode != TPlannerMode::MultiDay) geometry.FooterHeight = 0;
    const TPlannerLayout layout(FPeriod, geometry, FItems);
    // The smaller of the two ratios is used for both directions, so the planner keeps its
    // proportions and neither side runs over the area.
    const double scale = std::min(double(width) / layout.ContentWidth(), double(height) / layout.ContentHeight());
    // The shift comes before the scale, so left and top count in page dots and are not scaled
    // themselves.
    painter.translate(left, top);
    painter.scale(scale, scale);
    PaintPlanner(painter, layout, QRect(0, 0, layout.ContentWidth(), layout.ContentHeight()));
}

}  // namespace vesora::planner
