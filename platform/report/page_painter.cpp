// Painting display lists with QPainter.
#include "platform/report/page_painter.h"

#include <QImage>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <stdexcept>

namespace vesora::report {

namespace {

// Takes 0xRRGGBB apart from the top: 0xFF8000 gives red 255, green 128, blue 0.
QColor ToColor(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

QRectF ToRect(const TUnitRect& r) { return QRectF(r.Left, r.Top, r.Width, r.Height); }

Qt::Alignment ToAlignment(TTextAlign align) {
    switch (align) {
        case TTextAlign::Center: return Qt::AlignHCenter;
        case TTextAlign::Right: return Qt::AlignRight;
        case TTextAlign::Left: break;
    }
    return Qt::AlignLeft;
}

QPen Pen(TUnit width, std::uint32_t color) {
    QPen pen(ToColor(color));
    // A width of 0 is the thinnest line the device draws.
    pen.setWidthF(std::max<TUnit>(width, 0));
    // A cosmetic pen ignores the painter's scale, so a zero width stays thin at any zoom or
    // resolution, while other widths are page units and grow with the scale.
    pen.setCosmetic(width == 0);
    return pen;
}

// Coordinates are passed on in page units; the scale PaintPage has set turns them into device
// pixels.
void PaintItem(QPainter& painter, const TPageItem& item) {
    switch (item.Kind) {
        case TItemKind::Text: {
            painter.setFont(UnitFont(item.Font));
            painter.setPen(ToColor(item.Font.Color));
            const int flags = int(ToAlignment(item.Align) | Qt::AlignTop) | Qt::TextSingleLine;
            // Each line gets a rectangle of its own: with Top 1000 and LineHeight 400, three lines
            // start at 1000, 1400 and 1800.
            double top = item.Box.Top;
            for (const auto& line : item.Lines) {
                painter.drawText(QRectF(item.Box.Left, top, item.Box.Width, std::max<TUnit>(item.LineHeight, 1)),
                                 flags, QString::fromStdString(line));
                top += item.LineHeight;
            }
            break;
        }
        case TItemKind::Line:
            painter.setPen(Pen(item.PenWidth, item.PenColor));
            // Width and Height may be negative here, which puts the end point left of or above the
            // start.
            painter.drawLine(QPointF(item.Box.Left, item.Box.Top), QPointF(item.Box.Right(), item.Box.Bottom()));
            break;
        case TItemKind::Rect:
            painter.setPen(Pen(item.PenWidth, item.PenColor));
            painter.setBrush(item.Filled ? QBrush(ToColor(item.BrushColor)) : QBrush(Qt::NoBrush));
            painter.drawRect(ToRect(item.Box));
            // The painter is shared by the page's items, so the fill is taken off again before the
            // next one.
            painter.setBrush(Qt::NoBrush);
            break;
        case TItemKind::Picture: {
            QImage image;
            // Data that Qt cannot decode as an image draws nothing, and the rest of the page is
            // still painted.
            if (image.loadFromData(reinterpret_cast<const uchar*>(item.Data.data()), int(item.Data.size())))
                painter.drawImage(ToRect(item.Box), image);
            break;
        }
    }
}

// Page units to millimetres: 21000 by 29700 becomes 210 by 297, an A4 sheet.
QPageSize PageSizeOf(const TReportPage& page) {
    return QPageSize(QSizeF(page.Width / double(kUnitsPerMM), page.Height / double(kUnitsPerMM)),
                     QPageSize::Millimeter);
}

}  // namespace

// One font pixel stands for one page unit. A 10-point font has Size 100: 100 * 2540 / 720 = 352.8,
// rounded to 353 units, or 3.53 mm. The lower bound of 1 is there because Qt takes only pixel
// sizes above zero.
QFont UnitFont(const TReportFont& font) {
    QFont f(QString::fromStdString(font.Name));
    // Tenths of a point to hundredths of a millimetre: 1 pt = 2540 / 72 units.
    f.setPixelSize(std::max(1, int(font.Size * double(kUnitsPerInch) / 720.0 + 0.5)));
    f.setBold((font.Style & fsBold) != 0);
    f.setItalic((font.Style & fsItalic) != 0);
    f.setUnderline((font.Style & fsUnderline) != 0);
    f.setStrikeOut((font.Style & fsStrikeOut) != 0);
    // No ligatures where the script does not need them: the text of a PDF
    // file must read back as it was written ("fi", not one glyph).
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// Items are painted in list order, so later ones cover earlier ones. Save and restore keep the
// scale, pen and font from leaking into the caller's painter or adding up from page to page.
void PaintPage(QPainter& painter, const TReportPage& page, double scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);
    for (const auto& item : page.Items) PaintItem(painter, item);
    painter.restore();
}

void PrintPages(QPrinter& printer, const TQRPrinter& store, int fromPage, int toPage) {
    fromPage = std::max(fromPage, 1);
    toPage = std::min(toPage, store.PageCount());
    // An empty store ends here too, as toPage is then 0, before the printer is touched.
    if (fromPage > toPage) return;
    // Puts the origin at the paper's corner instead of the printable area's, as PaintPage expects.
    // This and the paper size are set before the painter begins.
    printer.setFullPage(true);
    printer.setPageSize(PageSizeOf(store.Page(fromPage)));
    if (printer.docName().isEmpty()) printer.setDocName(QString::fromStdString(store.Title()));
    QPainter painter;
    if (!painter.begin(&printer)) throw std::runtime_error("L'imprimante ne peut pas être utilisée");
    // Dots per inch over units per inch: at 600 dpi about 0.236, so an A4 width of 21000 units
    // covers about 4961 pixels.
    const double scale = printer.resolution() / double(kUnitsPerInch);
    for (int p = fromPage; p <= toPage; ++p) {
        // Starting the painter already opens the first sheet, so a new one is asked for only from
        // the second page on.
        if (p > fromPage && !printer.newPage()) throw std::runtime_error("the printer refused a new page");
        PaintPage(painter, store.Page(p), scale);
    }
    painter.end();
}

void WritePdf(const TQRPrinter& store, const std::string& fileName) {
    QPdfWriter writer(QString::fromStdString(fileName));
    writer.setTitle(QString::fromStdString(store.Title()));
    writer.setCreator(QStringLiteral("Vesora"));
    writer.setResolution(1200);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (store.PageCount() > 0) writer.setPageSize(PageSizeOf(store.Page(1)));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("Impossible d'écrire le fichier PDF \"" + fileName + "\"");
    const double scale = writer.resolution() / double(kUnitsPerInch);
    for (int p = 1; p <= store.PageCount(); ++p) {
        if (p > 1) {
            // The size has to be set before newPage, since it applies to the page opened next.
            writer.setPageSize(PageSizeOf(store.Page(p)));
            writer.newPage();
        }
        PaintPage(painter, store.Page(p), scale);
    }
    if (!painter.end()) throw std::runtime_error("Impossible d'écrire le fichier PDF \"" + fileName + "\"");
}

}  // namespace vesora::report
