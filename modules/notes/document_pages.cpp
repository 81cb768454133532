/*
 * Lays a document out in pages and draws them, for viewing, printing, thumbnails and PDF files
 * alike. TDocumentPages keeps its own copies of the body, header and footer. The copied body is
 * one tall strip in which page p starts at p times the text area's height, and both painting and
 * page look-up rely on that. Page fields are filled into copies, not into the caller's document.
 * PrintDocument scales PaintPage to the device, and ExportPdf chains printing, outline and
 * thumbnails before it puts the finished file in place.
 */
#include "modules/notes/document_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextFrame>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "modules/notes/pdf_outline.h"

namespace vesora::notes {

using richtext::kTwipsPerPixel;

namespace {

double Px(int twips) { return twips / kTwipsPerPixel; }

// The document margin is zero because the page margins are added as an offset when painting; Qt's
// default margin would shift the text and narrow its lines.
std::unique_ptr<QTextDocument> Copy(const QTextDocument& doc, double width) {
    std::unique_ptr<QTextDocument> copy(doc.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(width);
    return copy;
}

// True for a field of any kind, a date included; FillPageFields then leaves alone those that
// PageFieldText does not know.
bool HasPageFields(const QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(richtext::kFieldInstruction)) return true;
    return false;
}

// Replaces the text of each page field of doc by what it shows; pageOf
// gives the page (0-based) of a position.
void FillPageFields(QTextDocument& doc, const std::function<int(int position)>& pageOf, int count) {
    // Each field's run is replaced whole, from the end so that earlier
    // positions stay valid.
    std::vector<std::pair<QTextCursor, QString>> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const auto text = PageFieldText(fragment.charFormat().stringProperty(richtext::kFieldInstruction),
                                            pageOf(fragment.position()), count);
            if (!text) continue;
            // The cursors are only collected in this loop, so pageOf answers from the unchanged
            // layout for every field.
            QTextCursor c(&doc);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            runs.emplace_back(c, *text);
        }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) it->first.insertText(it->second);
}

}  // namespace

// With page = 4 and count = 9, PAGE gives "5", NEXTPAGE "6", PRIORPAGE "4" and NUMPAGES "9". An
// empty text still replaces the field's text, while nullopt leaves it as it is.
std::optional<QString> PageFieldText(const QString& instruction, int page, int count) {
    if (instruction == "PAGE") return QString::number(page + 1);
    if (instruction == "NEXTPAGE") return QString::number(page + 2);
    if (instruction == "PRIORPAGE") return page > 0 ? QString::number(page) : QString();
    if (instruction == "NUMPAGES") return QString::number(count);
    return std::nullopt;
}

void PaintParagraphBorders(QPainter& painter, const QTextDocument& document, const QRectF& clip) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        const richtext::TParagraphBorders borders = richtext::BordersOf(b.blockFormat());
        if (!borders.Any()) continue;
        const QTextBlockFormat f = b.blockFormat();
        QRectF r = layout->blockBoundingRect(b);
        r.adjust(f.leftMargin(), f.topMargin(), -f.rightMargin(), -f.bottomMargin());
        if (!r.intersects(clip)) continue;
        const auto line = [&](const richtext::TBorder& side, QPointF from, QPointF to, QPointF outward) {
            if (side.Style == richtext::bsNone) return;
            // At least one pixel, and doubled for a thick side: 15 twips give 1 pixel, or 2 when
            // thick.
            const double width = std::max(1.0, side.Width / kTwipsPerPixel) * (side.Style == richtext::bsThick ? 2 : 1);
            QPen pen(side.Color ? QColor(QRgb(*side.Color)) : QColor(Qt::black), width);
            pen.setStyle(side.Style == richtext::bsDotted   ? Qt::DotLine
                         : side.Style == richtext::bsDashed ? Qt::DashLine
                                                            : Qt::SolidLine);
            painter.setPen(pen);
            const QPointF away = outward * (side.Space / kTwipsPerPixel);
            painter.drawLine(from + away, to + away);
            // The second line lies two widths further out, which leaves one clear width between
            // the two.
            if (side.Style == richtext::bsDouble) painter.drawLine(from + away + outward * 2 * width, to + away + outward * 2 * width);
        };
        painter.save();
        line(borders.Top, r.topLeft(), r.topRight(), {0, -1});
        line(borders.Bottom, r.bottomLeft(), r.bottomRight(), {0, 1});
        line(borders.Left, r.topLeft(), r.bottomLeft(), {-1, 0});
        line(borders.Right, r.topRight(), r.bottomRight(), {1, 0});
        painter.restore();
    }
}

QSizeF PaperSizeOf(const richtext::TPageSetup& page) {
    double w = Px(std::max(1440, page.PaperWidth)), h = Px(std::max(1440, page.PaperHeight));
    // Swapped only when the width is the shorter side, so a setup whose paper is already wide
    // keeps its sizes.
    if (page.Landscape && w < h) std::swap(w, h);
    return {w, h};
}

TPageViewGeometry::TPageViewGeometry(const richtext::TPageSetup& page, double gap)
    : Paper(PaperSizeOf(page)),
      Margins(Px(page.MarginLeft), Px(page.MarginTop), Px(page.MarginRight), Px(page.MarginBottom)),
      Gap(gap) {}

QSizeF TPageViewGeometry::TextArea() const {
    // Margins that use up the sheet would give a zero or negative size, and PageOfPosition divides
    // by this height; 48 pixels is the floor.
    return {std::max(48.0, Paper.width() - Margins.left() - Margins.right()),
            std::max(48.0, Paper.height() - Margins.top() - Margins.bottom())};
}

// Rounded down so that the sheet stays inside the view: a Width() of 832 in a view of 1000 pixels
// gives 120. When the floor of 10 applies, the sheet may be wider than the view.
int TPageViewGeometry::ZoomForWidth(double viewWidth) const { return std::max(10, int(viewWidth * 100 / Width())); }

int TPageViewGeometry::ZoomForPage(QSizeF view) const {
    return std::max(10, int(std::min(view.width() / Width(), view.height() / SlotHeight()) * 100));
}

// The document must outlive this object, since Lays and Frames compare addresses inside it. The
// page setup and the header and footer choice are copied, so a later change to them needs a new
// object.
TDocumentPages::TDocumentPages(const richtext::TRichDocument& document)
    : source_(document), page_(document.Page), choice_(document.HeaderFooterPrint) {
    const QSizeF area = TPageViewGeometry(page_).TextArea();
    const double width = area.width(), height = area.height();
    body_ = Copy(document.Body(), width);
    // The layout's page is the text area, not the paper; the paper's margins come in only when
    // painting.
    body_->setPageSize(QSizeF(width, height));
    body_->pageCount();  // lays the whole body out: positions are read from the layout
    if (HasPageFields(*body_)) {
        // The body's page fields show their own pages, then the body is laid
        // out again with them.
        FillPageFields(*body_, [this](int position) { return PageOfPosition(position); }, PageCount());
        body_->pageCount();
    }
    header_ = Copy(document.Header(), width);
    footer_ = Copy(document.Footer(), width);
}

TDocumentPages::~TDocumentPages() = default;

QSizeF TDocumentPages::PaperSize() const { return PaperSizeOf(page_); }

int TDocumentPages::PageCount() const { return std::max(1, body_->pageCount()); }

bool TDocumentPages::HeaderFooterOn(int page) const {
    switch (choice_) {
        case richtext::hfNever: return false;
        case richtext::hfNotFirstPage: return page > 0;
        case richtext::hfOnlyFirstPage: return page == 0;
        default: return true;
    }
}

void TDocumentPages::PaintPage(QPainter& painter, int page, bool mirrored) const {
    double left = Px(mirrored ? page_.MarginRight : page_.MarginLeft);
    double top = Px(page_.MarginTop);
    QSizeF area = body_->pageSize();
    painter.save();
    // Moves the page's strip up to the top margin: with a text height of 900, page 2 begins at
    // 1800 in the layout and is shifted by top - 1800.
    painter.translate(left, top - page * area.height());
    QRectF clip(0, page * area.height(), area.width(), area.height());
    body_->drawContents(&painter, clip);
    PaintParagraphBorders(painter, *body_, clip);
    painter.restore();
    // Comes after the restore because header and footer are placed from the paper's corner, not
    // from the body's strip.
    PaintHeaderFooter(painter, page, mirrored);
}

void TDocumentPages::PaintHeaderFooter(QPainter& painter, int page, bool mirrored) const {
    if (!HeaderFooterOn(page)) return;
    const QSizeF paper = PaperSize();
    const double left = Px(mirrored ? page_.MarginRight : page_.MarginLeft);
    if (!header_->isEmpty()) {
        painter.save();
        painter.translate(left, Px(page_.HeaderY));
        PaintLayer(painter, *header_, page);
        painter.restore();
    }
    if (!footer_->isEmpty()) {
        painter.save();
        // FooterY runs from the paper's lower edge to the footer's, so a taller footer grows
        // upwards: on paper 1123 pixels high, with a distance of 48 and a footer of 20, it starts
        // at 1055.
        painter.translate(left, paper.height() - Px(page_.FooterY) - footer_->size().height());
        PaintLayer(painter, *footer_, page);
        painter.restore();
    }
}

void TDocumentPages::PaintLayer(QPainter& painter, QTextDocument& layer, int page) const {
    std::unique_ptr<QTextDocument> filled;
    if (HasPageFields(layer)) {
        // Each page fills a fresh copy, as a filled layer would carry this page's number on to the
        // next. The whole layer sits on one page, so the position is ignored below.
        filled.reset(layer.clone());
        filled->setDocumentMargin(0);
        filled->setTextWidth(layer.textWidth());
        FillPageFields(*filled, [page](int) { return page; }, PageCount());
    }
    QTextDocument& shown = filled ? *filled : layer;
    const QRectF all(QPointF(0, 0), shown.size());
    shown.drawContents(&painter, all);
    PaintParagraphBorders(painter, shown, all);
}

// Answers with the page of the paragraph's first line, whatever the position inside it. A position
// outside the body gives page 0.
int TDocumentPages::PageOfPosition(int position) const {
    QTextBlock block = body_->findBlock(position);
    if (!block.isValid()) return 0;
    // A page break before the block moves its lines, not its rectangle.
    double top = body_->documentLayout()->blockBoundingRect(block).top();
    if (QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
        top = layout->position().y() + layout->lineAt(0).y();
    // With h = 900, a block that opens page 2 may have its top at 1799.8: plain division gives
    // page 1, the added half pixel gives 2. The clamp keeps the result an existing page.
    double h = body_->pageSize().height();
    // The layout rounds a page's top to a fraction of a pixel below it.
    return std::clamp(int((top + 0.5) / h), 0, PageCount() - 1);
}

int TDocumentPages::PageOfBlock(int blockNumber) const {
    const QTextBlock block = body_->findBlockByNumber(blockNumber);
    return block.isValid() ? PageOfPosition(block.position()) : 0;
}

std::vector<TDocumentPages::TOutlineEntry> TDocumentPages::Outline() const {
    std::vector<TOutlineEntry> out;
    for (QTextBlock b = body_->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextCharFormat f = it.fragment().charFormat();
            if (f.objectType() == richtext::kBookmarkObject)
                out.push_back({f.stringProperty(richtext::kBookmarkName), PageOfPosition(b.position()), 0});
        }
        int level = b.blockFormat().headingLevel();
        if (level > 0 && !b.text().trimmed().isEmpty()) {
            QString title = b.text();
            title.remove(QChar::ObjectReplacementCharacter);
            out.push_back({title.trimmed(), PageOfPosition(b.position()), level});
        }
    }
    return out;
}

int PrintDocument(const richtext::TRichDocument& document, QPagedPaintDevice& device, const TPrintRequest& request) {
    TDocumentPages pages(document);
    int count = pages.PageCount();
    std::vector<int> chosen = request.Pages;
    if (chosen.empty())
        for (int p = 1; p <= count; ++p) chosen.push_back(p);
    // An empty request became all pages before this filter, so one that holds no existing page
    // stays empty and is not mistaken for "every page".
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [&](int p) { return p < 1 || p > count; }),
                 chosen.end());
    std::vector<int> toPrint = PagesToPrint(chosen, request.Sides);
    if (toPrint.empty()) return 0;
    QSizeF paper = pages.PaperSize();
    // Converts pixels at 96 to the inch into millimetres. Size and margins are set before
    // painter.begin, which opens the first page; the margins are zero because PaintPage adds the
    // document's own.
    device.setPageSize(QPageSize(QSizeF(paper.width() * 25.4 / 96, paper.height() * 25.4 / 96), QPageSize::Millimeter));
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&device)) throw std::runtime_error("Impossible d'imprimer le document");
    // The layout is at 96 dpi, so a device of 1200 dpi is drawn at 12.5 times the size.
    double scale = device.logicalDpiX() / 96.0;
    int printed = 0;
    int copies = std::max(1, request.Copies);
    // The whole set is repeated for each copy: pages 1 and 2 in two copies come out as 1, 2, 1, 2.
    for (int copy = 0; copy < copies; ++copy)
        for (int p : toPrint) {
            // The first page is already open after begin, so a new one is asked for only before
            // each later page, which leaves no blank sheet at the end.
            if (printed > 0) device.newPage();
            painter.save();
            painter.scale(scale, scale);
            pages.PaintPage(painter, p - 1, request.Mirrored && p % 2 == 0);
            painter.restore();
            ++printed;
        }
    painter.end();
    return printed;
}

std::vector<QImage> PageThumbnails(const TDocumentPages& pages) {
    const QSizeF paper = pages.PaperSize();
    if (paper.isEmpty()) return {};
    // The longer side becomes 128 pixels: a sheet of 816 by 1056 gives a picture of 99 by 128.
    const double scale = kThumbnailSide / std::max(paper.width(), paper.height());
    const QSize size(std::max(1, int(paper.width() * scale + 0.5)), std::max(1, int(paper.height() * scale + 0.5)));
    std::vector<QImage> out;
    for (int p = 0; p < pages.PageCount(); ++p) {
        QImage image(size, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        pages.PaintPage(painter, p);
        // The painter must let go of the image before it is moved into the list.
        painter.end();
        out.push_back(std::move(image));
    }
    return out;
}

void ExportPdf(const richtext::TRichDocument& document, const std::string& path, const QString& title,
               const QString& producer) {
    // Qt's writer and then the outline go to temporary names beside the
    // target; only the finished file is renamed over it.
    std::string drawn = path + ".~draw", finished = path + ".~pdf";
    // Runs after success as well as failure. The results of std::remove are ignored because either
    // file may be absent: finished, for one, is gone once it has been renamed.
    auto cleanUp = [&] {
        std::remove(drawn.c_str());
        std::remove(finished.c_str());
    };
    try {
        std::vector<TPdfOutlineEntry> outline;
        std::vector<QImage> thumbnails;
        {
            // The writer lives in a block of its own so that it is destroyed, and its file closed,
            // before WritePdfWithOutline reads it. Its resolution is set before PrintDocument,
            // which derives the drawing scale from it.
            QPdfWriter writer(QString::fromStdString(drawn));
            writer.setResolution(1200);
            writer.setTitle(title);
            writer.setCreator(producer);
            PrintDocument(document, writer, {});
            const TDocumentPages pages(document);
            for (const auto& e : pages.Outline()) outline.push_back({e.Title, e.Page, e.Level});
            thumbnails = PageThumbnails(pages);
        }
        WritePdfWithOutline(drawn, finished, outline, thumbnails);
        if (std::rename(finished.c_str(), path.c_str()) != 0)
            throw std::runtime_error("Impossible de remplacer le fichier " + path);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
}

}  // namespace vesora::notes
