// The one page painter of rich-text documents, shared by the preview, the
// printer and the PDF export: the body laid out on the page setup's paper
// and margins, with the header and footer drawn on the pages the printing
// choice names (the last page included).
//
// Lengths here are pixels at 96 dpi, the unit of the document's layout; a
// device of another resolution is drawn through a scaled painter.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QTextDocument>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/notes/page_selection.h"
#include "platform/richtext/rich_document.h"

namespace vesora::notes {

// The instructions of the insert-number commands: page, next page, previous
// page, page count, date.
inline constexpr const char* kNumberFields[5] = {"PAGE", "NEXTPAGE", "PRIORPAGE", "NUMPAGES", "DATE"};
// What a page-number field shows on page (0-based) of count pages; nullopt
// for a field that keeps the text it was written with (a date, a merge
// field). The page before the first shows nothing.
std::optional<QString> PageFieldText(const QString& instruction, int page, int count);

// Draws the borders of the document's paragraphs that meet clip, in the
// document's coordinates.
void PaintParagraphBorders(QPainter& painter, const QTextDocument& document, const QRectF& clip);

// The paper of a page setup in pixels, turned for landscape.
QSizeF PaperSizeOf(const richtext::TPageSetup& page);

// Where the page view puts its pages: sheets one under the other on a grey
// ground, Gap pixels apart and from the left edge, in document pixels before
// the zoom. The text area of each sheet lies inside its margins.
struct TPageViewGeometry {
    explicit TPageViewGeometry(const richtext::TPageSetup& page, double gap = 16);
    QSizeF Paper;
    QMarginsF Margins;  // the page setup's left, top, right, bottom margins
    double Gap;

    double Width() const { return Paper.width() + 2 * Gap; }
    double SlotHeight() const { return Paper.height() + Gap; }
    QRectF Sheet(int page) const { return {Gap, page * SlotHeight() + Gap, Paper.width(), Paper.height()}; }
    // The text area of a sheet, as the printer lays the body out.
    QSizeF TextArea() const;
    // The zoom in percent that fits the page width, or a whole page, in a
    // view of that size; never below 10.
    int ZoomForWidth(double viewWidth) const;
    int ZoomForPage(QSizeF view) const;
};

class TDocumentPages {
public:
    // Lays out a copy of the document; the document itself is not touched.
    explicit TDocumentPages(const richtext::TRichDocument& document);
    ~TDocumentPages();

    int PageCount() const;
    QSizeF PaperSize() const;  // pixels
    // Whether these are the pages of body (the document's own body), and
    // whether layer is the document's header or footer.
    bool Lays(const QTextDocument& body) const { return &source_.Body() == &body; }
    bool Frames(const QTextDocument& layer) const { return &source_.Header() == &layer || &source_.Footer() == &layer; }
    // Paints page (0-based) at the painter's origin, on paper of PaperSize.
    // mirrored swaps the left and right margins (even pages of a binding).
    void PaintPage(QPainter& painter, int page, bool mirrored = false) const;
    // Paints only the header and footer of page, when the printing choice
    // shows them there.
    void PaintHeaderFooter(QPainter& painter, int page, bool mirrored = false) const;
    // The page (0-based) a body position falls on.
    int PageOfPosition(int position) const;
    // The page (0-based) a body paragraph (by its number) starts on.
    int PageOfBlock(int blockNumber) const;
    // Bookmarks and headings in document order with their pages: the outline
    // of a PDF.
    struct TOutlineEntry {
        QString Title;
        int Page = 0;
        int Level = 0;  // 0 for a bookmark, else the heading level
    };
    std::vector<TOutlineEntry> Outline() const;

private:
    bool HeaderFooterOn(int page) const;
    // Header or footer as page shows it: its page fields filled in.
    void PaintLayer(QPainter& painter, QTextDocument& layer, int page) const;
    const richtext::TRichDocument& source_;
    std::unique_ptr<QTextDocument> body_, header_, footer_;
    richtext::TPageSetup page_;
    int choice_;
};

// A print as the page-selection dialog asks for it.
struct TPrintRequest {
    std::vector<int> Pages;  // 1-based; empty: every page
    int Copies = 1;
    int Sides = psAll;
    bool Mirrored = false;
};

// Prints on a paged device (a printer, a PDF writer); the number of pages
// printed. Copies below 1 print one.
int PrintDocument(const richtext::TRichDocument& document, QPagedPaintDevice& device, const TPrintRequest& request);

// A small picture of each page, its longer side kThumbnailSide pixels.
inline constexpr int kThumbnailSide = 128;
std::vector<QImage> PageThumbnails(const TDocumentPages& pages);

// Writes the document to a PDF file (Flate-compressed streams, outlines from
// the bookmarks and headings, a thumbnail of each page). The file appears whole or not at all; throws
// std::runtime_error with a French message on failure.
void ExportPdf(const richtext::TRichDocument& document, const std::string& path, const QString& title,
               const QString& producer);

}  // namespace vesora::notes
