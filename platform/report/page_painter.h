// Painting the pages of a page store, the one routine behind the preview,
// the printer and PDF files, and the font every text of a report is
// measured and drawn with.
#pragma once

#include <QFont>

#include "platform/report/page_store.h"

class QPainter;
class QPrinter;

namespace vesora::report {

// The Qt font for a report font, sized in page units (hundredths of a
// millimetre) so that measures taken with it are page units whatever the
// device.
QFont UnitFont(const TReportFont& font);

// Paints the page with the painter's origin at the paper's top-left corner
// and `scale` device pixels per page unit.
void PaintPage(QPainter& painter, const TReportPage& page, double scale);

// Prints pages from..to (1-based, clamped to the store) on the printer, one
// sheet each, the sheet taking the first page's paper size. Throws
// std::runtime_error when the printer cannot be started.
void PrintPages(QPrinter& printer, const TQRPrinter& store, int fromPage = 1, int toPage = INT32_MAX);

// Writes every page into a PDF file, each page on a sheet of its own paper
// size, with the store's title as the document's. Throws std::runtime_error
// when the file cannot be written.
void WritePdf(const TQRPrinter& store, const std::string& fileName);

}  // namespace vesora::report
