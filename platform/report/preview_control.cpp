// Drawing one page of a page store in a scrolling view.
#include "platform/report/preview_control.h"

#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/report/page_painter.h"

namespace vesora::report {

// Paints one page of a page store as a sheet on a desk and scrolls over it. PagePixels turns the
// page's size into pixels; UpdateScrollBars derives the scroll ranges from it and paintEvent the
// paper rectangle, so both must use the same zoom and margin to agree. Changes of store, page,
// zoom or page count end by recomputing the bars and asking for a repaint. The store pointer is
// read again at every paint, so the store must stay alive while it is set here.
TQRPreview::TQRPreview(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("QRPreview"));
    setFrameShape(QFrame::NoFrame);
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);
    viewport()->setAutoFillBackground(false);
}

void TQRPreview::SetQRPrinter(TQRPrinter* store) {
    store_ = store;
    pageNumber_ = 1;
    PagesChanged();
}

// The upper bound is kept at 1 or more because std::clamp needs low <= high; an empty or absent
// store therefore gives page 1.
void TQRPreview::SetPageNumber(int pageNumber) {
    const int count = store_ ? store_->PageCount() : 0;
    pageNumber_ = std::clamp(pageNumber, 1, std::max(count, 1));
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::SetZoom(int percent) {
    zoom_ = std::max(percent, 1);
    UpdateScrollBars();
    viewport()->update();
}

QSizeF TQRPreview::PagePixels(int zoom) const {
    TUnit width = 21000, height = 29700;
    if (store_ && pageNumber_ <= store_->PageCount()) {
        width = store_->Page(pageNumber_).Width;
        height = store_->Page(pageNumber_).Height;
    }
    const double x = logicalDpiX() / double(kUnitsPerInch) * zoom / 100.0;
    const double y = logicalDpiY() / double(kUnitsPerInch) * zoom / 100.0;
    return QSizeF(width * x, height * y);
}

void TQRPreview::ZoomToFit() {
    const QSizeF page = PagePixels(100);
    const double across = (viewport()->width() - 2.0 * kDeskMargin) / page.width();
    const double down = (viewport()->height() - 2.0 * kDeskMargin) / page.height();
    // Rounding down keeps the page inside the view. A page of 800 by 1100 pixels in a 620 by 570
    // view gives 600/800 = 0.75 and 550/1100 = 0.5, so zoom 50.
    SetZoom(std::max(1, int(std::floor(std::min(across, down) * 100))));
}

void TQRPreview::ZoomToWidth() {
    const QSizeF page = PagePixels(100);
    // Leave room for a vertical scroll bar, which a page shown at its width
    // nearly always needs.
    const int width = viewport()->width() - (verticalScrollBar()->isVisible() ? 0 : verticalScrollBar()->sizeHint().width());
    SetZoom(std::max(1, int(std::floor((width - 2.0 * kDeskMargin) / page.width() * 100))));
}

void TQRPreview::PagesChanged() {
    if (store_) pageNumber_ = std::clamp(pageNumber_, 1, std::max(store_->PageCount(), 1));
    UpdateScrollBars();
    viewport()->update();
}

void TQRPreview::UpdateScrollBars() {
    const QSizeF page = PagePixels(zoom_);
    const int contentWidth = int(std::ceil(page.width())) + 2 * kDeskMargin;
    const int contentHeight = int(std::ceil(page.height())) + 2 * kDeskMargin;
    const QSize view = viewport()->size();
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
    verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
    // Content 820 wide in a view of 600 scrolls from 0 to 220; at 220 the right margin is just in
    // view. Content that fits gives an empty range.
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - view.height()));
}

void TQRPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TQRPreview::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    const QSizeF size = PagePixels(zoom_);
    // Centred when narrower than the view.
    double left = kDeskMargin - horizontalScrollBar()->value();
    // The horizontal range is 0 in this case, so no scroll offset is lost by replacing left.
    if (size.width() + 2 * kDeskMargin < viewport()->width()) left = (viewport()->width() - size.width()) / 2;
    const double top = kDeskMargin - verticalScrollBar()->value();
    const QRectF paper(left, top, size.width(), size.height());
    painter.fillRect(paper.translated(3, 3), Qt::black);
    painter.fillRect(paper, Qt::white);
    // Without a page to show, the blank sheet drawn above remains.
    if (!store_ || pageNumber_ > store_->PageCount()) return;
    painter.translate(paper.topLeft());
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    PaintPage(painter, store_->Page(pageNumber_), size.width() / store_->Page(pageNumber_).Width);
}

}  // namespace vesora::report
