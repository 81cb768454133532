// Printing grids and record views: a report made from what the view shows,
// on A4 portrait paper, previewed or printed at once, and from the preview
// written to PDF.
//
// A grid's report holds its visible columns, each as wide as on screen in
// proportion to the page, the captions repeated under every page header,
// the group rows as the view groups them (grid mode: every record of the
// dataset), and the footer totals after the last record. A record view
// prints as caption and value rows, a plain data grid as its shown columns
// and its dataset's records. Every page has a header (left: the
// view's level caption or the companion's title; right: the report header
// text) and a footer (left: the report footer text; centre "Page 3 de 12";
// right: the date and time). The title stands once on the first page, or,
// when it is not kept, alone in the left header of every page.
//
// The form's component printer stands for the printing of a form's
// components: without one nothing is printed.
#pragma once

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/report/page_store.h"
#include "platform/report/quick_report.h"
#include "platform/sheet/workbook.h"

namespace vesora {
class TDBGrid;
class TSpreadsheetBook;
namespace grid {
class TGrid;
class TGridTableView;
class TRecordView;
}  // namespace grid
}  // namespace vesora

namespace vesora::UtilDevExpress {

class TComponentPrinter : public QObject {
    Q_OBJECT
public:
    explicit TComponentPrinter(QObject* owner = nullptr) : QObject(owner) { setObjectName("dxPrinter"); }
    // The paper its sheets print on when the caller names none; none: the
    // grids' A4 page.
    std::optional<report::TQRPage> Page;
};

struct TPrintSettings {
    // Shows a report's preview; the preview keeps the report until it closes.
    std::function<void(std::shared_ptr<report::TQuickRep> report)> ShowPreview;
    // Prints a report at once, without a dialog.
    std::function<void(report::TQuickRep& report)> PrintNow;
    // The font of printed reports (the title takes it at 12 points).
    report::TReportFont ReportFont;
};
TPrintSettings& PrintSettings();

// Reports with more records than this ask before they are made.
inline constexpr int kLargeReportThreshold = 4000;

// What a report's pages carry.
struct TReportParts {
    std::string Title;       // first page only; empty: none
    std::string HeaderLeft;  // every page
    std::string HeaderRight;
    std::string FooterLeft;
};

// The report of a view, ready to be generated.
std::unique_ptr<report::TQuickRep> BuildGridReport(grid::TGridTableView& view, const TReportParts& parts);
std::unique_ptr<report::TQuickRep> BuildRecordViewReport(grid::TRecordView& view, const TReportParts& parts);

// The page parts of a component from its companion: the header left is the
// active view's level caption for a grid, the companion's title otherwise.
// With keepTitle false and a title, the title goes alone into the left
// header and the report has none.
TReportParts ReportPartsOf(const QObject& component, const std::string& title, bool keepTitle);

// Prints or previews the grid's active view; asks first above 4,000 records.
void PrintGrid(grid::TGrid& grid, QObject* printer, const std::string& title, bool printNow);
// Prints or previews a table view under the page parts given; asks first
// above 4,000 records. The dataset's scroll handler stays out while the
// records are walked.
void PrintGridView(grid::TGridTableView& view, const TReportParts& parts, bool printNow);
// A data grid's report: its shown columns with their titles under every
// page header, each as wide as on screen in proportion to the page, and the
// records of its dataset in order, as the grid shows them. Making the pages
// moves the dataset.
std::unique_ptr<report::TQuickRep> BuildDBGridReport(TDBGrid& grid, const TReportParts& parts);
// Prints or previews a data grid; asks first above 4,000 records. The
// dataset's scroll handler stays out while the records are walked, and the
// record current before is current again afterwards.
void PrintDBGrid(TDBGrid& grid, const TReportParts& parts, bool printNow);
// How a book's sheet is printed: only a delimited area of it, and whether
// printing first asks for the printer (a refusal prints nothing).
struct TSheetPrintChoice {
    std::optional<sheet::TRange> Area;
    bool AskPrinter = false;
    // The paper, orientation and margins; none: the grids' A4 page.
    const report::TQRPage* Page = nullptr;
};
// A book's sheet: its used cells as shown (within the area, when one is
// given), the title alone in the left header of every page (no report title).
void PrintSpreadsheet(TSpreadsheetBook& book, QObject* printer, const std::string& title, bool printNow,
                      const TSheetPrintChoice& choice = {});
std::unique_ptr<report::TQuickRep> BuildSheetReport(const sheet::TSheet& sheet, const TReportParts& parts,
                                                    const std::optional<sheet::TRange>& area = std::nullopt,
                                                    const report::TQRPage* page = nullptr);
// The record view's caption column prints 15 % wider, and comes back.
void PrintVerticalGrid(grid::TRecordView& view, QObject* printer, const std::string& title, bool printNow);

// A row of a record view that its form lays out itself.
struct TRecordRow {
    // 0 a field; 1 a category heading; 2 a heading within a category.
    int Level = 0;
    std::string Caption;
    std::string Value;
    // A picture printed in place of the caption (PictureCell 0) or of the
    // value (1): the row is PictureHeight millimetres high and the picture
    // fills the cell's height or width, whichever it reaches first, keeping
    // its proportions, from the cell's top-left corner.
    QImage Picture;
    int PictureCell = 1;
    double PictureHeight = 0;
};
// The rows as caption and value, the caption column captionShare (0-1) of
// the page's width; a heading spans the row. page none: the grids' A4 page.
std::unique_ptr<report::TQuickRep> BuildRecordRowsReport(const std::vector<TRecordRow>& rows, double captionShare,
                                                         const TReportParts& parts,
                                                         const report::TQRPage* page = nullptr);
void PrintRecordRows(const std::vector<TRecordRow>& rows, double captionShare, const TReportParts& parts,
                     bool printNow, const report::TQRPage* page = nullptr);

}  // namespace vesora::UtilDevExpress
