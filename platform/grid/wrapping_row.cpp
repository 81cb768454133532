// A row of widgets that takes as many lines as its width needs.
#include "platform/grid/wrapping_row.h"

#include <QWidget>
#include <algorithm>

namespace vesora::grid {

// Breaks a row of layout items into lines that fit a given width. Arrange does the line breaking
// for both its uses: heightForWidth runs it only to measure, setGeometry runs it to move the
// items, so the height asked for follows the same breaks as the placing. The layout owns its items
// from addItem until takeAt hands them back, and deletes those left when it is destroyed.
TWrappingRow::TWrappingRow(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {}

TWrappingRow::~TWrappingRow() {
    for (QLayoutItem* item : items_) delete item;
}

void TWrappingRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

int TWrappingRow::count() const { return int(items_.size()); }

QLayoutItem* TWrappingRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

QLayoutItem* TWrappingRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

int TWrappingRow::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize TWrappingRow::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The gap is added before each shown item except the first, so empty items widen nothing.
        width += size.width() + (shown++ > 0 ? gap_ : 0);
        height = std::max(height, size.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width, height).grownBy(margins);
}

QSize TWrappingRow::minimumSize() const {
    QSize least;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) least = least.expandedTo(item->sizeHint());
    return least.grownBy(contentsMargins());
}

void TWrappingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

int TWrappingRow::Arrange(const QRect& rect, bool place) const {
    const QRect inside = rect.marginsRemoved(contentsMargins());
    // The items of each line, placed once the line's height is known.
    std::vector<std::pair<QLayoutItem*, QSize>> line;
    int top = inside.top(), x = inside.left(), lineHeight = 0;
    const auto endLine = [&] {
        if (line.empty()) return;
        int at = inside.left();
        for (const auto& [item, size] : line) {
            // Centres the item in its line: 20 high in a line of 30, it sits 5 below the line's
            // top.
            if (place) item->setGeometry(QRect(QPoint(at, top + (lineHeight - size.height()) / 2), size));
            at += size.width() + gap_;
        }
        top += lineHeight + gap_;
        line.clear();
        x = inside.left();
        lineHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // x already includes the gap after the previous item. With a gap of 6 and 100 to fill,
        // widths 50 and 40 reach 96 and share a line; a third item would start at 102, so it
        // wraps.
        if (!line.empty() && x + size.width() > inside.left() + inside.width()) endLine();
        line.emplace_back(item, size);
        x += size.width() + gap_;
        lineHeight = std::max(lineHeight, size.height());
    }
    endLine();
    // Each ended line leaves a gap below it, so the last one is taken off: lines of 20 and 30 with
    // a gap of 6 move top by 62 and use 56.
    const int used = top == inside.top() ? 0 : top - gap_ - inside.top();
    return used + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace vesora::grid
