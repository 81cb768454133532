// The preview control: one page of a page store on a grey desk, at a zoom
// given in percent of the paper's real size (100: a millimetre on the page
// is a millimetre on the screen), with scroll bars when the page is larger
// than the view. The store is borrowed; the control repaints when told a
// page arrived or the store changed.
#pragma once

#include <QAbstractScrollArea>

#include "platform/report/page_store.h"

namespace vesora::report {

class TQRPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TQRPreview(QWidget* parent = nullptr);

    // The store shown (nullptr: none); page 1, scroll bars updated.
    void SetQRPrinter(TQRPrinter* store);
    TQRPrinter* QRPrinter() const { return store_; }

    int PageNumber() const { return pageNumber_; }
    // Clamped to the store's pages.
    void SetPageNumber(int pageNumber);

    int Zoom() const { return zoom_; }
    // At least 1 percent.
    void SetZoom(int percent);
    // The whole page in the view.
    void ZoomToFit();
    // The page's width in the view.
    void ZoomToWidth();

    // Call when pages arrived or the store was replaced.
    void PagesChanged();

    // The blank around the page, in pixels.
    static constexpr int kDeskMargin = 10;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The current page's size in pixels at a zoom, or a sheet of A4.
    QSizeF PagePixels(int zoom) const;
    void UpdateScrollBars();

    TQRPrinter* store_ = nullptr;
    int pageNumber_ = 1;
    int zoom_ = 100;
};

}  // namespace vesora::report
