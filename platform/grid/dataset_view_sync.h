// Keeps a Qt item view over a TDataSetTableModel in step with the dataset:
// the view's rows are the dataset's window, its current row the dataset's
// record. Moving the scroll bar, the wheel, the arrow and page keys, Home and
// End, and clicks move the dataset (one scroll event each); the view then
// follows the window: its top row is the window's first record, moved down
// only as far as needed to show the current record whole. The window holds
// as many records as the viewport shows rows, so painting never reads past
// it. Row heights are one line (uniform), which is what lets a viewport's
// rows be counted without reading them.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractItemView;
class QWidget;

namespace vesora::grid {

class TDataSetTableModel;

class TDataSetViewSync : public QObject {
    Q_OBJECT
public:
    // The view must show the model (flat, one row per record); the sync is
    // owned by the view.
    TDataSetViewSync(QAbstractItemView* view, TDataSetTableModel* model);
    // Leaves the view's event filters; a view deletes its sync before it goes.
    ~TDataSetViewSync() override;

    // The height of one row in pixels (the view's uniform row height).
    std::function<int()> RowHeight;
    // Rows the dataset moves for one wheel step.
    int WheelRows = 3;

    // Puts the view's top row and current row where the dataset stands.
    void Align();
    // Sizes the window to the viewport.
    void FitWindow();
    // Moves the dataset by a distance in rows, or to its first or last record.
    void MoveBy(int distance);
    void First();
    void Last();
    // Rows fully visible in the viewport (at least 1).
    int VisibleRows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScrollBarMoved(int value);
    bool Handle(QObject* watched, QEvent* event);

    // The view while it lives (watched as a plain object: a view being
    // destroyed is no longer an item view), and its viewport.
    QPointer<QObject> alive_;
    QAbstractItemView* view_;
    QPointer<QWidget> viewport_;
    TDataSetTableModel* model_;
    bool aligning_ = false;
};

}  // namespace vesora::grid
