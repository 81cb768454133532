// The view following the dataset's window, and user input moving the dataset.
#include "platform/grid/dataset_view_sync.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "platform/db/dataset.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/grid_errors.h"

namespace vesora::grid {

// Keeps a scrolling item view and a dataset's moving window in step, in both directions. User
// input is caught in eventFilter or ScrollBarMoved, turned into a move of the model, and followed
// by Align, which writes the resulting position back into scroll bar and selection. Align also
// runs whenever the model signals WindowChanged. The flag aligning_ breaks the loop between the
// two directions, because setting the scroll bar would otherwise come back as a new scroll
// request.
TDataSetViewSync::TDataSetViewSync(QAbstractItemView* view, TDataSetTableModel* model)
    : QObject(view), alive_(view), view_(view), viewport_(view->viewport()), model_(model) {
    view->setAutoScroll(false);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    connect(model, &TDataSetTableModel::WindowChanged, this, &TDataSetViewSync::Align);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TDataSetViewSync::ScrollBarMoved);
}

int TDataSetViewSync::VisibleRows() const {
    // A row height that is unset counts as 20 pixels, and a height of 0 or less as 1, so the
    // division below is defined.
    const int height = std::max(1, RowHeight ? RowHeight() : 20);
    return std::max(1, view_->viewport()->height() / height);
}

void TDataSetViewSync::FitWindow() {
    // The division rounds up here, while VisibleRows rounds down: a viewport of 105 pixels with
    // rows of 20 gives a window of 6 rows, of which 5 are fully visible.
    const int height = std::max(1, RowHeight ? RowHeight() : 20);
    // The last row may show in part: the window covers it too.
    model_->SetWindowRows(std::max(1, (view_->viewport()->height() + height - 1) / height));
}

void TDataSetViewSync::Align() {
    if (!alive_ || aligning_) return;
    aligning_ = true;
    // The destructor clears the flag on each way out, the early return and exceptions included; a
    // flag left set would turn later calls of Align and ScrollBarMoved into no-ops.
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{aligning_};
    const int current = model_->CurrentRow();
    int top = model_->WindowTop();
    // With no window position the bar goes to the start and the selection is left as it is.
    if (top < 0) {
        view_->verticalScrollBar()->setValue(0);
        view_->viewport()->update();
        return;
    }
    const int full = VisibleRows();
    QScrollBar* bar = view_->verticalScrollBar();
    // The view stays where it is while the window still covers it and the
    // current record shows there; otherwise it starts at the window.
    const int shown = bar->value();
    // With the window at 10 holding 6 rows and 5 rows fully visible, a bar at 11 is covered, since
    // 11 + 5 = 16 does not pass 10 + 6. The row count caps the sum near the end of the data.
    const bool covered = shown >= top && std::min(shown + full, model_->rowCount()) <= top + model_->WindowCount();
    if (covered && current >= shown && current < shown + full) top = shown;
    // Moves down just far enough: top 10, 5 full rows and current row 17 give top 13, which shows
    // rows 13 to 17.
    if (current >= top + full) top = current - full + 1;
    // The scroll bar's range follows the rows at once, so the value is not cut.
    const int maximum = std::max(0, model_->rowCount() - full);
    if (bar->maximum() < maximum) bar->setRange(0, maximum);
    bar->setValue(top);
    if (current >= 0) {
        // The user's column is kept; an invalid current index has column -1, which becomes 0.
        const QModelIndex at = model_->index(current, std::max(0, view_->currentIndex().column()));
        view_->selectionModel()->setCurrentIndex(
            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        view_->selectionModel()->clearSelection();
    }
    view_->viewport()->update();
}

void TDataSetViewSync::ScrollBarMoved(int value) {
    if (aligning_ || !alive_) return;
    Guarded([&] { model_->ScrollWindowTo(value, VisibleRows()); });
    Align();
}

void TDataSetViewSync::MoveBy(int distance) {
    TDataSet* data = model_->DataSet();
    if (data == nullptr || distance == 0) return;
    const int current = model_->CurrentRow();
    // The target is held inside the rows, so a page key near either end stops at the first or last
    // row.
    model_->MoveToRow(std::clamp(current + distance, 0, std::max(0, model_->rowCount() - 1)));
    Align();
}

void TDataSetViewSync::First() {
    if (TDataSet* data = model_->DataSet()) data->First();
    Align();
}

void TDataSetViewSync::Last() {
    if (TDataSet* data = model_->DataSet()) data->Last();
    Align();
}

bool TDataSetViewSync::eventFilter(QObject* watched, QEvent* event) {
    // Only the events the sync handles reach the view: a view being
    // destroyed still sends others (focus, hiding) through its filters.
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Resize: break;
        default: return false;
    }
    bool handled = false;
    // If Handle does not finish, handled stays false and the event goes on to the view.
    Guarded([&] { handled = Handle(watched, event); });
    return handled;
}

TDataSetViewSync::~TDataSetViewSync() {
    // Both pointers are guarded, as the view or its viewport may already be gone by now.
    if (alive_) alive_->removeEventFilter(this);
    if (viewport_) viewport_->removeEventFilter(this);
}

bool TDataSetViewSync::Handle(QObject* watched, QEvent* event) {
    if (!alive_) return false;
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A page is one row less than is visible, so one row stays in sight: 10 visible rows move
        // by 9.
        const int page = std::max(1, VisibleRows() - 1);
        switch (key->key()) {
            case Qt::Key_Down: MoveBy(1); return true;
            case Qt::Key_Up: MoveBy(-1); return true;
            case Qt::Key_PageDown: MoveBy(page); return true;
            case Qt::Key_PageUp: MoveBy(-page); return true;
            case Qt::Key_Home: First(); return true;
            case Qt::Key_End: Last(); return true;
            default: return false;
        }
    }
    if (watched != view_->viewport()) return false;
    switch (event->type()) {
        case QEvent::Wheel: {
            // One wheel notch is 120 units. Turning it away from the user is positive and lowers
            // the top row: 240 units with WheelRows 3 scroll up by 6 rows.
            const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            if (steps != 0) {
                model_->ScrollWindowTo(view_->verticalScrollBar()->value() - steps * WheelRows, VisibleRows());
                Align();
            }
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const QModelIndex at = view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (at.isValid()) {
                model_->MoveToRow(at.row());
                Align();
            }
            // The click is not consumed, so the view still does its own handling, after the
            // dataset has moved to the clicked row.
            return false;
        }
        case QEvent::Resize:
            // The window has to get its new size first, because Align checks its coverage against
            // WindowCount.
            FitWindow();
            Align();
            return false;
        default: return false;
    }
}

}  // namespace vesora::grid
