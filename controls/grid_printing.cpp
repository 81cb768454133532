/*
 * Turns on-screen grids, dataset grids, record views, spreadsheets and caption/value rows into
 * paged reports, then prints or previews them. Each builder gets its page header, title and footer
 * from NewReport, adds one detail band whose cells are reused, and installs an OnNeedData callback
 * that refills those cells for the next row and returns false at the end. The Print functions
 * collect the texts, set aside any state the walk would disturb, and hand the report to Deliver.
 * Views, models and sheets are not copied, so they must stay alive until Deliver clears the
 * callback.
 */
#include "controls/grid_printing.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

#include "controls/db_grid.h"
#include "controls/grid_export.h"
#include "controls/info_cx_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "foundation/message_boxes.h"
#include "platform/db/dataset.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/report/quick_report.h"
#include "platform/sheet/workbook.h"

namespace vesora::UtilDevExpress {

namespace {

using report::TQRBand;
using report::TQRBandType;
using report::TQRImage;
using report::TQRLabel;
using report::TQRMemo;
using report::TQRShape;
using report::TQRSysData;
using report::TQRSysDataType;

constexpr double kRowHeight = 5;       // millimetres
// Captions start at kRowHeight + 2 = 7 mm and are 5 mm high, so they end at 12 mm, inside this
// height.
constexpr double kHeaderHeight = 14;   // header texts, rule and captions
constexpr double kFooterHeight = 7;
constexpr double kPrintableWidth = 190;  // A4 portrait within 10 mm margins

// Size and style always come from the arguments; whatever PrintSettings().ReportFont holds for
// those two is overwritten in the copy.
report::TReportFont FontOf(int size = 90, std::uint8_t style = 0) {
    report::TReportFont font = PrintSettings().ReportFont;
    font.Size = size;
    font.Style = style;
    return font;
}

// The default font is evaluated at each call, so a changed ReportFont reaches the next label. The
// returned reference lets a caller adjust the label afterwards, as the title does with its height.
TQRLabel& AddLabel(TQRBand& band, const std::string& text, double left, double top, double width,
                   report::TTextAlign align = report::TTextAlign::Left, report::TReportFont font = FontOf()) {
    TQRLabel& label = band.Add<TQRLabel>();
    label.Caption = text;
    label.Left = left;
    label.Top = top;
    label.Width = width;
    label.Height = kRowHeight;
    label.Alignment = align;
    label.Font = font;
    return label;
}

void AddRule(TQRBand& band, double top) {
    TQRShape& rule = band.Add<TQRShape>();
    rule.Shape = report::TQRShapeType::qrsHorLine;
    rule.Left = 0;
    rule.Top = top;
    rule.Width = kPrintableWidth;
    rule.Height = 0;
    rule.PenWidth = 20;
}

// The page header, title and footer every report of this unit has; the
// header keeps room for a row of captions under its rule.
// width: the printable width of the page in millimetres.
std::unique_ptr<report::TQuickRep> NewReport(const TReportParts& parts, bool captions,
                                             double width = kPrintableWidth) {
    auto rep = std::make_unique<report::TQuickRep>();
    // These are only defaults: builders that receive a page of their own overwrite rep->Page after
    // this function returns, and pass the matching width in so that the texts fit it.
    rep->Page.PaperSize = report::TQRPaperSize::A4;
    rep->Page.Orientation = report::TQROrientation::poPortrait;
    // Without a title the report is named after the left header text, and no title band is added
    // below.
    rep->ReportTitle = parts.Title.empty() ? parts.HeaderLeft : parts.Title;
    TQRBand& header = rep->AddBand(TQRBandType::rbPageHeader, captions ? kHeaderHeight : kRowHeight + 2);
    AddLabel(header, parts.HeaderLeft, 0, 0, width / 2);
    AddLabel(header, parts.HeaderRight, width / 2, 0, width / 2, report::TTextAlign::Right);
    AddRule(header, kRowHeight + 0.5);
    if (!parts.Title.empty()) {
        TQRBand& title = rep->AddBand(TQRBandType::rbTitle, 9);
        AddLabel(title, parts.Title, 0, 1, width, report::TTextAlign::Left, FontOf(120)).Height = 7;
    }
    TQRBand& footer = rep->AddBand(TQRBandType::rbPageFooter, kFooterHeight);
    AddRule(footer, 0.5);
    // The footer is cut in three equal parts: at a width of 190 the left text starts at 0, the
    // page count at about 63.3 and the date at about 126.7.
    AddLabel(footer, parts.FooterLeft, 0, 1.5, width / 3);
    TQRSysData& pages = footer.Add<TQRSysData>();
    pages.Data = TQRSysDataType::qrsPageOfPages;
    pages.Text = "Page ";
    pages.PagesSeparator = " de ";
    pages.Left = width / 3;
    pages.Top = 1.5;
    pages.Width = width / 3;
    pages.Height = kRowHeight;
    pages.Alignment = report::TTextAlign::Center;
    pages.Font = FontOf();
    TQRSysData& when = footer.Add<TQRSysData>();
    when.Data = TQRSysDataType::qrsDateTime;
    when.Left = 2 * width / 3;
    when.Top = 1.5;
    when.Width = width / 3;
    when.Height = kRowHeight;
    when.Alignment = report::TTextAlign::Right;
    when.Font = FontOf();
    return rep;
}

// Builders keep the address of the returned memo and rewrite its Lines for each row. The width
// loses 1 mm as a gap to the next column but stays at 1 mm or more, so a share of 0.5 mm still
// gives a positive width.
TQRMemo& AddCell(TQRBand& band, double left, double width, report::TReportFont font) {
    TQRMemo& memo = band.Add<TQRMemo>();
    memo.Left = left;
    memo.Top = 0.5;
    memo.Width = std::max(1.0, width - 1);
    memo.Height = kRowHeight - 1;
    memo.Font = font;
    memo.Stretch = true;
    return memo;
}

// The columns' captions under the page header's rule, each column as wide as
// on screen in proportion to the page; gives each column's left and width.
struct TColumnLayout {
    // Parallel lists in the order of the columns passed in. Widths hold the full share; the 1 mm
    // gap is taken off later, by the label here and by AddCell for the detail cells.
    std::vector<double> Lefts, Widths;
};
// Screen widths of 100 and 300 give 47.5 and 142.5 mm of the 190. A width below 1 counts as 1, so
// the total cannot be zero once there is a column; with no columns the loop never divides and the
// layout is empty.
TColumnLayout LayColumns(TQRBand& header, const std::vector<std::pair<std::string, int>>& columns) {
    double total = 0;
    for (const auto& column : columns) total += std::max(column.second, 1);
    TColumnLayout layout;
    double left = 0;
    for (const auto& [caption, screenWidth] : columns) {
        const double width = kPrintableWidth * std::max(screenWidth, 1) / total;
        layout.Lefts.push_back(left);
        layout.Widths.push_back(width);
        AddLabel(header, caption, left, kRowHeight + 2, width - 1, report::TTextAlign::Left,
                 FontOf(90, report::fsBold));
        left += width;
    }
    return layout;
}

// Asks before a report of more than the threshold's records is made.
bool LargeReportAccepted(int count) {
    // The question is only put when the count exceeds the threshold; a count equal to it passes
    // silently.
    return count <= kLargeReportThreshold ||
           Avisos::AskQuestion("",
                               "Cette base de données contient actuellement " + std::to_string(count) +
                                   " enregistrements disponibles\r\rVoulez-vous générer le rapport maintenant ?",
                               true, Avisos::mkConfirmation, 0);
}

// Walks the view's rows into the detail band; the footer totals come last.
class TGridRows {
public:
    // The widths must come from the same visible columns, in the same order, as columns_ collects
    // below, because Next pairs cells_[c] with columns_[c] by index for the footer.
    TGridRows(grid::TGridTableView& view, TQRBand& detail, const std::vector<double>& lefts,
              const std::vector<double>& widths)
        : view_(view), source_(MenucxGrid::OpenViewRows(view)) {
        for (std::size_t c = 0; c < widths.size(); ++c) cells_.push_back(&AddCell(detail, lefts[c], widths[c], FontOf()));
        // The group memo lies over the column cells in the same band. Next enables either it or
        // them, so a group row and a data row can share one band.
        group_ = &AddCell(detail, 0, kPrintableWidth, FontOf(90, report::fsBold));
        for (int i = 0; i < view.ColumnCount(); ++i)
            if (view.Column(i)->Visible) columns_.push_back(view.Column(i));
    }
    // Loads the band with the next row and returns true, or returns false when nothing is left to
    // print. It yields the source's rows first, then at most one footer row.
    bool Next() {
        MenucxGrid::TViewRow row;
        if (source_ && source_->Next(row)) {
            group_->Enabled = row.Group;
            // Each group level is indented by 4 mm: level 0 starts at 0, level 2 at 8 mm.
            group_->Left = 4.0 * row.Level;
            for (std::size_t c = 0; c < cells_.size(); ++c) {
                cells_[c]->Enabled = !row.Group;
                // Every cell is rewritten on each row, blank where the row has fewer cells than
                // there are columns, so no text of the previous row remains.
                cells_[c]->Lines = {c < row.Cells.size() && !row.Group ? row.Cells[c] : std::string()};
            }
            if (row.Group) group_->Lines = {row.Cells.empty() ? std::string() : row.Cells.front()};
            return true;
        }
        // Once the source is exhausted it is released, and later calls fall straight through to
        // the footer check. A view that opened without a source gets here on the first call.
        source_.reset();
        if (footerDone_ || !view_.Options.Footer) return false;
        // Set before the footer is filled, so the call after the footer row returns false and ends
        // the report.
        footerDone_ = true;
        group_->Enabled = false;
        bool any = false;
        for (std::size_t c = 0; c < cells_.size(); ++c) {
            cells_[c]->Enabled = true;
            cells_[c]->Lines = {view_.FooterText(columns_[c])};
            // The bold font is not set back, which is fine only because the footer is the last row
            // these cells show.
            cells_[c]->Font = FontOf(90, report::fsBold);
            any = any || !cells_[c]->Lines.front().empty();
        }
        // A footer with no text in any column is not printed; the report then ends here.
        return any;
    }

private:
    grid::TGridTableView& view_;
    // Null if no rows could be opened, and after the last row has been read.
    std::unique_ptr<MenucxGrid::TViewRowSource> source_;
    std::vector<TQRMemo*> cells_;
    std::vector<grid::TGridColumn*> columns_;
    TQRMemo* group_ = nullptr;
    bool footerDone_ = false;
};

// Takes over the report and prints it or passes it to the preview handler; without such a handler
// a preview request shows nothing. Both handlers must read all the rows before they return,
// because OnNeedData is cleared right after them.
void Deliver(std::unique_ptr<report::TQuickRep> rep, bool printNow) {
    // Shared ownership lets the preview handler keep the report after this function has returned.
    std::shared_ptr<report::TQuickRep> shared = std::move(rep);
    if (printNow) {
        if (PrintSettings().PrintNow)
            PrintSettings().PrintNow(*shared);
        else
            shared->Print();
    } else if (PrintSettings().ShowPreview) {
        PrintSettings().ShowPreview(shared);
    }
    // The pages are made; the rows came from views that may go before the
    // preview does.
    shared->OnNeedData = nullptr;
}

// Gives null when there is no companion, which PrintGrid takes as a reason not to print.
QObject* CompanionPrinter(const QObject& component, const char* prefix) {
    tInfocxGrid* companion = FindCompanion(&component, prefix);
    return companion ? companion->Printer : nullptr;
}

}  // namespace

// One settings object for the whole program, created on the first call. The reference is writable,
// so a change applies to reports made afterwards.
TPrintSettings& PrintSettings() {
    static TPrintSettings settings;
    return settings;
}

// The captions are laid out first because the detail cells take their positions from that layout.
// The view is held by reference in the row walker.
std::unique_ptr<report::TQuickRep> BuildGridReport(grid::TGridTableView& view, const TReportParts& parts) {
    std::unique_ptr<report::TQuickRep> rep = NewReport(parts, true);
    std::vector<std::pair<std::string, int>> shown;
    for (int i = 0; i < view.ColumnCount(); ++i)
        if (view.Column(i)->Visible) shown.emplace_back(view.Column(i)->DisplayCaption(), view.Column(i)->Width);
    const TColumnLayout layout = LayColumns(*rep->Band(TQRBandType::rbPageHeader), shown);
    TQRBand& detail = rep->AddBand(TQRBandType::rbDetail, kRowHeight);
    // The walker owns its row source through a unique_ptr and cannot be copied, so it is shared to
    // let the callback be copied.
    auto rows = std::make_shared<TGridRows>(view, detail, layout.Lefts, layout.Widths);
    rep->OnNeedData = [rows](report::TQuickRep&) { return rows->Next(); };
    return rep;
}

std::unique_ptr<report::TQuickRep> BuildDBGridReport(TDBGrid& grid, const TReportParts& parts) {
    std::unique_ptr<report::TQuickRep> rep = NewReport(parts, true);
    std::vector<std::pair<std::string, int>> shown;
    // Model column of each printed cell. With column 1 of 0 to 2 hidden this holds 0 and 2, so the
    // second cell reads model column 2.
    std::vector<int> columns;
    grid::TDataSetTableModel* model = grid.DataModel();
    for (int c = 0; c < model->columnCount(); ++c)
        if (!grid.isColumnHidden(c)) {
            shown.emplace_back(model->headerData(c, Qt::Horizontal).toString().toStdString(), grid.columnWidth(c));
            columns.push_back(c);
        }
    const TColumnLayout layout = LayColumns(*rep->Band(TQRBandType::rbPageHeader), shown);
    TQRBand& detail = rep->AddBand(TQRBandType::rbDetail, kRowHeight);
    std::vector<TQRMemo*> cells;
    for (std::size_t i = 0; i < columns.size(); ++i)
        cells.push_back(&AddCell(detail, layout.Lefts[i], layout.Widths[i], FontOf()));
    // Each record in turn becomes current, and its cells read as the grid
    // shows them.
    auto next = std::make_shared<int>(0);
    // Running this moves the dataset's current record and does not move it back; PrintDBGrid saves
    // and restores the position around it.
    rep->OnNeedData = [model, columns, cells, next](report::TQuickRep&) {
        if (*next >= model->rowCount()) return false;
        const int row = (*next)++;
        model->MoveToRow(row);
        for (std::size_t i = 0; i < columns.size(); ++i)
            cells[i]->Lines = {model->data(model->index(row, columns[i])).toString().toStdString()};
        return true;
    };
    return rep;
}

// A row header of 100 in a view 400 wide gives a caption column of 47.5 mm. The result is kept
// between 30 and 95 mm, and a view of zero width is counted as 1 to avoid dividing by zero.
std::unique_ptr<report::TQuickRep> BuildRecordViewReport(grid::TRecordView& view, const TReportParts& parts) {
    std::unique_ptr<report::TQuickRep> rep = NewReport(parts, false);
    TQRBand& detail = rep->AddBand(TQRBandType::rbDetail, kRowHeight);
    // The caption column takes the share of the row header on screen.
    const double captionWidth =
        std::clamp(kPrintableWidth * view.Options.RowHeaderWidth / std::max(1, view.width()), 30.0, kPrintableWidth / 2);
    TQRMemo& caption = AddCell(detail, 0, captionWidth, FontOf(90, report::fsBold));
    TQRMemo& value = AddCell(detail, captionWidth, kPrintableWidth - captionWidth, FontOf());
    // The visible rows are picked once, here; a row shown or hidden later does not change the
    // report, but the row objects must still exist when the callback runs.
    auto rows = std::make_shared<std::vector<grid::TRecordViewRow*>>();
    for (grid::TRecordViewRow* row : view.Rows())
        if (row->Visible) rows->push_back(row);
    auto next = std::make_shared<std::size_t>(0);
    rep->OnNeedData = [rows, next, captionWidth, &view, &caption, &value](report::TQuickRep&) {
        if (*next >= rows->size()) return false;
        grid::TRecordViewRow* row = (*rows)[(*next)++];
        const bool category = row->Kind() == grid::TRecordRowKind::Category;
        caption.Lines = {row->DisplayCaption()};
        // A category heading runs across the whole page with the value cell off. The width is set
        // on every row because the same memo serves the ordinary row that follows.
        caption.Width = category ? kPrintableWidth : captionWidth - 1;
        value.Enabled = !category;
        value.Lines = {category ? std::string() : view.RowText(row)};
        return true;
    };
    return rep;
}

namespace {

// A null levelCaption means the companion's title heads the page; an empty but non-null one leaves
// the header blank. With level caption "Orders" and title "March", keepTitle gives "Orders" in the
// header and "March" as title.
TReportParts PartsOf(const tInfocxGrid* companion, const std::string* levelCaption, const std::string& title,
                     bool keepTitle) {
    TReportParts parts;
    const std::string companionTitle = companion ? companion->Title : std::string();
    parts.HeaderLeft = levelCaption ? *levelCaption : companionTitle;
    if (companion && companion->HeaderTextFn) parts.HeaderRight = companion->HeaderTextFn();
    if (companion && companion->FooterTextFn) parts.FooterLeft = companion->FooterTextFn();
    parts.Title = title.empty() ? companionTitle : title;
    // Here the title replaces the left header text and is cleared, so NewReport adds no title
    // band: in the example above the header reads "March".
    if (!keepTitle && !parts.Title.empty()) {
        parts.HeaderLeft = parts.Title;
        parts.Title.clear();
    }
    return parts;
}

// Climbs from the book's widget through its parents and looks only at the direct children of each,
// so the nearest match wins and one nested in a sibling form is not taken.
tInfocxGrid* BookCompanion(TSpreadsheetBook& book) {
    const QString name = QString::fromStdString("InfoSpreadSheet" + book.Name());
    for (QWidget* form = book.Widget(); form != nullptr; form = form->parentWidget())
        if (auto* companion = form->findChild<tInfocxGrid*>(name, Qt::FindDirectChildrenOnly)) return companion;
    return nullptr;
}

}  // namespace

// Anything that is not a TGrid is looked up as a vertical grid. Only a grid with an active level
// supplies a level caption; otherwise the companion's title is used.
TReportParts ReportPartsOf(const QObject& component, const std::string& title, bool keepTitle) {
    const auto* gridComponent = qobject_cast<const grid::TGrid*>(&component);
    const char* prefix = gridComponent ? "InfocxGrid" : "InfoVerticalGrid";
    const tInfocxGrid* companion = FindCompanion(&component, prefix);
    std::string caption;
    const bool byLevel = gridComponent && gridComponent->ActiveLevel();
    if (byLevel) caption = gridComponent->ActiveLevel()->Caption;
    return PartsOf(companion, byLevel ? &caption : nullptr, title, keepTitle);
}

std::unique_ptr<report::TQuickRep> BuildSheetReport(const sheet::TSheet& sheet, const TReportParts& parts,
                                                    const std::optional<sheet::TRange>& area,
                                                    const report::TQRPage* page) {
    // Paper 210 mm wide with margins of 10 mm on each side leaves 190. The floor of 20 mm keeps
    // column widths positive when the margins use up the paper.
    const double printable =
        page != nullptr ? std::max(20.0, page->PaperWidth() - page->LeftMargin - page->RightMargin) : kPrintableWidth;
    std::unique_ptr<report::TQuickRep> rep = NewReport(parts, false, printable);
    // Must follow NewReport, which sets A4 portrait on the page.
    if (page != nullptr) rep->Page = *page;
    sheet::TRange used = sheet.UsedRange();
    // An area keeps its blank leading rows and columns; past the last used
    // cell there is nothing to print.
    if (area) {
        // An area of rows 0 to 99 on a sheet used in rows 3 to 20 prints rows 0 to 20. An area
        // that starts past the used cells ends up with its end before its start, and the loops
        // below then do nothing.
        used.Top = std::clamp(area->Top, 0, sheet::kMaxRows - 1);
        used.Left = std::clamp(area->Left, 0, sheet::kMaxColumns - 1);
        used.Bottom = std::min(area->Bottom, used.Bottom);
        used.Right = std::min(area->Right, used.Right);
    }
    TQRBand& detail = rep->AddBand(TQRBandType::rbDetail, kRowHeight);
    std::vector<TQRMemo*> cells;
    double total = 0;
    std::vector<double> widths;
    for (int c = used.Left; c <= used.Right; ++c) {
        // A hidden column still gets an entry, so that the index c - used.Left stays in step with
        // widths and cells.
        if (sheet.HiddenColumns[std::size_t(c)]) {
            widths.push_back(0);
            continue;
        }
        const auto width = sheet.ColumnWidths.find(c);
        // A stored width of 2048 gives 8, the same as a column with no stored width. Only the
        // proportions matter: 8 and 24 become 47.5 and 142.5 mm of 190.
        widths.push_back(width != sheet.ColumnWidths.end() ? width->second / 256.0 : 8.0);
        total += widths.back();
    }
    double left = 0;
    for (double width : widths) {
        // The total is zero when every column is hidden; no cell is made then, and the division is
        // avoided.
        const double mm = total > 0 ? printable * width / total : 0;
        cells.push_back(mm > 0 ? &AddCell(detail, left, mm, FontOf()) : nullptr);
        left += mm;
    }
    auto row = std::make_shared<int>(used.Top);
    // The sheet is captured by reference and read as the pages are made. Hidden rows are skipped
    // before the end test, so hidden rows at the bottom produce no blank lines.
    rep->OnNeedData = [&sheet, used, cells, row](report::TQuickRep&) {
        while (*row <= used.Bottom && sheet.RowHidden(*row)) ++*row;
        if (*row > used.Bottom) return false;
        for (int c = used.Left; c <= used.Right; ++c) {
            TQRMemo* memo = cells[std::size_t(c - used.Left)];
            if (memo == nullptr) continue;
            const sheet::TCell* cell = sheet.Find(*row, c);
            memo->Lines = {cell ? sheet::DisplayText(cell->Value) : std::string()};
        }
        ++*row;
        return true;
    };
    return rep;
}

// Uses the given printer or else the companion's, and does nothing without a printer or a sheet to
// print.
void PrintSpreadsheet(TSpreadsheetBook& book, QObject* printer, const std::string& title, bool printNow,
                      const TSheetPrintChoice& choice) {
    tInfocxGrid* companion = BookCompanion(book);
    if (printer == nullptr && companion != nullptr) printer = companion->Printer;
    const sheet::TSheet* sheet = book.PrintedSheet();
    if (printer == nullptr || sheet == nullptr) return;
    // The caller's page comes first, then the printer component's own page; if both are missing
    // the pointer stays null and the report is A4 portrait.
    const report::TQRPage* page = choice.Page;
    if (auto* own = qobject_cast<TComponentPrinter*>(printer); page == nullptr && own != nullptr && own->Page)
        page = &*own->Page;
    std::unique_ptr<report::TQuickRep> rep =
        BuildSheetReport(*sheet, PartsOf(companion, nullptr, title, false), choice.Area, page);
    // The printer dialog is for direct printing only, never for a preview, and refusing it drops
    // the report.
    if (printNow && choice.AskPrinter && !rep->PrinterSetup()) return;
    Deliver(std::move(rep), printNow);
}

// The printer is only tested for presence: without one, given or from the companion, nothing is
// printed.
void PrintGrid(grid::TGrid& grid, QObject* printer, const std::string& title, bool printNow) {
    if (printer == nullptr) printer = CompanionPrinter(grid, "InfocxGrid");
    grid::TGridTableView* view = grid.ActiveView();
    if (printer == nullptr || view == nullptr) return;
    PrintGridView(*view, ReportPartsOf(grid, title, true), printNow);
}

void PrintGridView(grid::TGridTableView& view, const TReportParts& parts, bool printNow) {
    if (!LargeReportAccepted(view.GridMode() ? CountViewRecords(view) : view.RecordCount())) return;
    // The host's scroll handler stays out while the report walks the records.
    TDataSet* data = view.DataSet();
    TDataSetNotifyEvent scroll;
    // After the swap the dataset has an empty handler and the host's waits in scroll. It is put
    // back on both the normal path and the exception path.
    if (data) std::swap(scroll, data->AfterScroll);
    try {
        Deliver(BuildGridReport(view, parts), printNow);
    } catch (...) {
        if (data) data->AfterScroll = std::move(scroll);
        throw;
    }
    if (data) data->AfterScroll = std::move(scroll);
}

void PrintDBGrid(TDBGrid& grid, const TReportParts& parts, bool printNow) {
    grid::TDataSetTableModel* model = grid.DataModel();
    TDataSet* data = model->DataSet();
    if (!LargeReportAccepted(model->rowCount())) return;
    // Read before the report is built, because building and delivering it moves the current
    // record.
    const int current = model->CurrentRow();
    TDataSetNotifyEvent scroll;
    if (data) std::swap(scroll, data->AfterScroll);
    const auto restore = [&] {
        // The position is restored while AfterScroll is still empty, so the host's handler does
        // not fire for the move back. A negative row means there was no current record to return
        // to.
        if (current >= 0) model->MoveToRow(current);
        if (data) data->AfterScroll = std::move(scroll);
    };
    try {
        Deliver(BuildDBGridReport(grid, parts), printNow);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void PrintVerticalGrid(grid::TRecordView& view, QObject* printer, const std::string& title, bool printNow) {
    if (printer == nullptr) return;
    const int width = view.Options.RowHeaderWidth;
    // BuildRecordViewReport sizes its caption column from this option, so raising it by 15
    // percent, 100 to 115 say, widens the printed captions. The original value is put back even if
    // the report throws.
    view.Options.RowHeaderWidth = int(std::nearbyint(width * 1.15));
    try {
        Deliver(BuildRecordViewReport(view, ReportPartsOf(view, title, true)), printNow);
    } catch (...) {
        view.Options.RowHeaderWidth = width;
        throw;
    }
    view.Options.RowHeaderWidth = width;
}

// The rows are copied into the callback, so the caller's vector need not outlive this call.
std::unique_ptr<report::TQuickRep> BuildRecordRowsReport(const std::vector<TRecordRow>& rows, double captionShare,
                                                         const TReportParts& parts, const report::TQRPage* page) {
    const double printable =
        page != nullptr ? std::max(20.0, page->PaperWidth() - page->LeftMargin - page->RightMargin) : kPrintableWidth;
    std::unique_ptr<report::TQuickRep> rep = NewReport(parts, false, printable);
    if (page != nullptr) rep->Page = *page;
    TQRBand& detail = rep->AddBand(TQRBandType::rbDetail, kRowHeight);
    // The share is held between 0.1 and 0.9 so that both cells keep some width; 0.3 of 190 mm
    // gives 57 mm.
    const double captionWidth = printable * std::clamp(captionShare, 0.1, 0.9);
    TQRMemo& caption = AddCell(detail, 0, captionWidth, FontOf(90, report::fsBold));
    TQRMemo& value = AddCell(detail, captionWidth, printable - captionWidth, FontOf());
    TQRImage& picture = detail.Add<TQRImage>();
    auto next = std::make_shared<std::size_t>(0);
    rep->OnNeedData = [rows, next, printable, captionWidth, &detail, &caption, &value,
                       &picture](report::TQuickRep&) {
        if (*next >= rows.size()) return false;
        const TRecordRow& row = rows[(*next)++];
        // Level 0 is a caption with its value; higher levels are headings across the page,
        // indented 4 mm per level from the second on, so level 3 starts at 8 mm.
        const bool heading = row.Level > 0;
        // Undoes the height a picture row may have left on the band.
        detail.Height = kRowHeight;
        caption.Left = heading ? 4.0 * (row.Level - 1) : 0;
        caption.Width = heading ? printable - caption.Left : captionWidth - 1;
        caption.Lines = {row.Caption};
        caption.Enabled = true;
        value.Lines = {heading ? std::string() : row.Value};
        value.Enabled = !heading;
        // The test for a positive height also protects the ratio below from a division by zero.
        picture.Enabled = !heading && !row.Picture.isNull() && row.Picture.height() > 0 && row.PictureHeight > 0;
        if (!picture.Enabled) return true;
        // The cell the picture takes, its text left out.
        const bool inCaption = row.PictureCell == 0;
        const double cellLeft = inCaption ? 0 : captionWidth;
        const double cellWidth = inCaption ? captionWidth - 1 : printable - captionWidth - 1;
        const double cellHeight = row.PictureHeight;
        (inCaption ? caption : value).Enabled = false;
        detail.Height = cellHeight + 1;
        const double ratio = double(row.Picture.width()) / row.Picture.height();
        picture.Left = cellLeft;
        picture.Top = 0.5;
        // Fits the picture inside its cell without distortion. A 400 by 200 image has ratio 2: in
        // a cell 40 high and 132 wide the height limits it, giving 80 by 40; in one 56 wide the
        // width does, giving 56 by 28.
        if (cellHeight < cellWidth / ratio) {
            picture.Height = cellHeight;
            picture.Width = ratio * cellHeight;
        } else {
            picture.Width = cellWidth;
            picture.Height = cellWidth / ratio;
        }
        // The image is encoded to PNG in memory, since the report picture takes the encoded bytes.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        row.Picture.save(&buffer, "PNG");
        picture.Png = png.toStdString();
        return true;
    };
    return rep;
}

// Nothing has to be saved or restored here: the report works on its own copy of the rows, and no
// record count is asked about.
void PrintRecordRows(const std::vector<TRecordRow>& rows, double captionShare, const TReportParts& parts,
                     bool printNow, const report::TQRPage* page) {
    Deliver(BuildRecordRowsReport(rows, captionShare, parts, page), printNow);
}

}  // namespace vesora::UtilDevExpress
