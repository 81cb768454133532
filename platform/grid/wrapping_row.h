// A row of widgets that takes as many lines as its width needs. Each item
// keeps its own size and its place in the order; an item that would pass the
// right edge starts the next line. The row's least width is its widest item,
// and its height follows its width, so a box layout above it gives it the
// lines it needs. The navigator of a table view lays out its buttons and its
// record count with it: in a narrow grid (a tiled window) the count moves
// under the buttons instead of being cut.
#pragma once

#include <QLayout>
#include <vector>

namespace vesora::grid {

class TWrappingRow final : public QLayout {
public:
    // spacing: between two items of a line and between two lines.
    TWrappingRow(QWidget* parent, int spacing);
    ~TWrappingRow() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Every item on one line.
    QSize sizeHint() const override;
    // The widest item, on one line.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in rect (places them when place is set) and gives
    // the height they take.
    int Arrange(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int gap_;
};

}  // namespace vesora::grid
