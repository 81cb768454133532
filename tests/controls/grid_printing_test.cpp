// Printing grids and record views, checked through the PDF the report
// writes (poppler's pdfinfo and pdftotext): paper, page count, the title
// once, the header and footer parts on every page; the large-report
// question; the record view's wider caption column while it prints; a data
// grid's shown columns and records, its dataset back where it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstdio>
#include <regex>

#include "controls/db_grid.h"
#include "controls/grid_printing.h"
#include "controls/info_cx_grid.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "platform/db/data_source.h"
#include "platform/grid/dataset_model.h"
#include "platform/grid/grid.h"
#include "platform/grid/record_view.h"
#include "platform/grid/table_view.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "platform/sheet/workbook.h"
#include "platform/ui/testing/ui_test.h"
#include "temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// Runs a shell command and returns what it writes to standard output. If the pipe cannot be opened
// the result is empty, and the searches for expected text then fail.
std::string Command(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // The buffer has no terminating zero, so the length read is passed along; a read of 0
        // bytes ends the loop.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// The text of one page of a PDF.
std::string PageText(const std::string& pdf, int page) {
    // The same number as first and last page limits the output to that page, and "-" sends it to
    // standard output. With -layout, cells of one printed row stay on one line, which the regular
    // expressions below rely on.
    return Command("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
}

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Shows a memory dataset in a grid with a companion and catches the preview, so that tests can
// examine the report without a window. Each test calls Build first.
class GridPrinting : public ui::testing::UiTest {
protected:
    void Build(int rows) {
        Data.Structure = {{"sNombre", ftString, 40}, {"sCiudad", ftString, 30}};
        Data.Open();
        // Records 0, 3, 6 and so on are in Paris and the others in Lyon: with 240 rows, 80 against
        // 160.
        for (int i = 0; i < rows; ++i)
            Data.AppendRecordValues({Variant("Contact " + std::to_string(i)), Variant(i % 3 ? "Lyon" : "Paris")});
        Data.First();
        Source.SetDataSet(&Data);
        Form.setObjectName("FormContactos");
        Grid = new grid::TGrid(&Form);
        Grid->setObjectName("cxGrid");
        View = Grid->CreateView("gvContactos");
        for (const char* field : {"sNombre", "sCiudad"}) {
            grid::TGridColumn* column = View->CreateColumn(std::string("col") + field);
            column->FieldName = field;
            // The second letter tells the two fields apart: "sNombre" has N there, "sCiudad" has
            // C.
            column->Caption = field[1] == 'N' ? "Nom" : "Ville";
        }
        Grid->AddLevel(View, "Tous les contacts");
        UtilDevExpress::TGridSetup setup;
        setup.Title = "Contacts";
        setup.Printer = &Printer;
        setup.HeaderTextFn = [] { return std::string("Société Exemple"); };
        setup.FooterTextFn = [] { return std::string("Document interne"); };
        UtilDevExpress::SetupGrid(*Grid, Form, setup);
        View->SetDataSource(&Source);
        // Stands in for the preview window. It prepares the report and keeps it, because the tests
        // then read its page count and write it as a PDF.
        UtilDevExpress::PrintSettings().ShowPreview = [this](std::shared_ptr<report::TQuickRep> rep) {
            ++Previews;
            rep->Prepare();
            Shown = rep;
        };
    }
    ~GridPrinting() override {
        // The settings outlive the fixture and the handler holds its address, so they go back to
        // their defaults before the fixture is gone.
        UtilDevExpress::PrintSettings() = {};
        // The grid goes while its dataset, data source and parent form still exist.
        delete Grid;
    }

    // Members are destroyed in reverse order, so the data source goes before the dataset it points
    // to.
    testing::TMemoryDataSet Data;
    TDataSource Source{nullptr};
    QWidget Form;
    UtilDevExpress::TComponentPrinter Printer;
    grid::TGrid* Grid = nullptr;
    grid::TGridTableView* View = nullptr;
    int Previews = 0;
    std::shared_ptr<report::TQuickRep> Shown;
};

TEST_F(GridPrinting, APdfOfAGroupedGridHasItsPartsOnEveryPage) {
    Build(240);
    // Column 1 is the town, which gives two groups, both collapsed before printing.
    View->GroupBy(View->Column(1), 0);
    View->FullCollapse();
    // The false at the end leads to the preview handler and not to the printer.
    UtilDevExpress::PrintGrid(*Grid, nullptr, "", false);
    ASSERT_EQ(Previews, 1);
    testing::TTempFolder folder;
    const std::string pdf = folder / "contacts.pdf";
    report::WritePdf(Shown->QRPrinter(), pdf);

    const std::string info = Command("pdfinfo '" + pdf + "'");
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const int pages = Shown->QRPrinter().PageCount();
    // Three pages give at least one that is neither first nor last.
    ASSERT_GE(pages, 3);
    EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;

    const std::regex dateTime(R"(\d\d/\d\d/\d{4} \d\d:\d\d)");
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const std::string text = PageText(pdf, p);
        // The title must be followed by a line end or a space. "Contact 12" does not match for
        // lack of the s, nor does "Tous les contacts", with its small c.
        EXPECT_EQ(Occurrences(text, "Contacts\n") + Occurrences(text, "Contacts "), p == 1 ? 1 : 0);
        EXPECT_EQ(Occurrences(text, "Tous les contacts"), 1);
        EXPECT_EQ(Occurrences(text, "Société Exemple"), 1);
        EXPECT_EQ(Occurrences(text, "Document interne"), 1);
        EXPECT_EQ(Occurrences(text, "Page " + std::to_string(p) + " de " + std::to_string(pages)), 1);
        EXPECT_TRUE(std::regex_search(text, dateTime));
        EXPECT_EQ(Occurrences(text, "Nom"), 1);  // the captions under every header
    }
    // Every record prints, those of collapsed groups too, under their group.
    const std::string all = Command("pdftotext -layout '" + pdf + "' -");
    // The trailing space keeps the title "Contacts" out of the count, so 240 hits mean one per
    // record.
    EXPECT_EQ(Occurrences(all, "Contact "), 240);
    // Record 1 is in Lyon, since 1 % 3 is not 0, so that group's heading has to come before it.
    // The space after the 1 rules out "Contact 10" and the like.
    EXPECT_LT(all.find("Lyon"), all.find("Contact 1 "));
}

TEST_F(GridPrinting, MoreThanFourThousandRecordsAskFirst) {
    struct Case {
        int Rows;
        bool Asked;
        Answer Reply;
        int Previews;
    };
    // Exactly 4000 records print without a question, and one more brings it up. The second answer
    // refuses, so no preview follows; the first accepts.
    const Case cases[] = {{4000, false, Answer::First, 1}, {4001, true, Answer::Second, 0}, {4001, true, Answer::First, 1}};
    // Built once for all cases: the loop adds the one record that the second case needs, and the
    // third finds it already there.
    Build(4000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rows);
        while (Data.StoredRowCount() < c.Rows) Data.AppendRecordValues({Variant("Autre"), Variant("Nice")});
        // The records were added behind the view, so it is refreshed before it prints.
        View->Refresh();
        if (c.Asked) Fakes().Dialogs.Expect("4001 enregistrements disponibles", c.Reply);
        // Replaces the fixture's handler with one that just counts, so thousands of records are
        // not laid out.
        UtilDevExpress::PrintSettings().ShowPreview = [this](std::shared_ptr<report::TQuickRep>) { ++Previews; };
        UtilDevExpress::PrintGrid(*Grid, nullptr, "", false);
        EXPECT_EQ(Previews, c.Previews);
        Fakes().Dialogs.Verify();
        // Each case states its own number of previews, so the count starts again from zero.
        Previews = 0;
    }
}

TEST_F(GridPrinting, WithoutAPrinterNothingPrints) {
    Build(3);
    // Taken away after setup, so everything else needed for printing is in place and the missing
    // printer alone stops it.
    FindCompanion(Grid)->Printer = nullptr;
    UtilDevExpress::PrintGrid(*Grid, nullptr, "", false);
    EXPECT_EQ(Previews, 0);
}

TEST_F(GridPrinting, ARecordViewPrintsCaptionsAndValuesWithAWiderCaptionColumn) {
    Build(2);
    grid::TRecordView view(&Form);
    view.setObjectName("vgContacto");
    // Widening by 15 % turns 150 into 172.5, a tie that shows which way the width is rounded.
    view.Options.RowHeaderWidth = 150;
    grid::TRecordViewRow* category = view.CreateRow(grid::TRecordRowKind::Category, "catGeneral");
    category->Caption = "Général";
    for (const char* field : {"sNombre", "sCiudad"}) {
        // Passing the category as parent puts the row beneath it.
        grid::TRecordViewRow* row = view.CreateRow(grid::TRecordRowKind::Editor, field, category);
        row->Editor.FieldName = field;
        row->Editor.Caption = field[1] == 'N' ? "Nom" : "Ville";
    }
    view.SetDataSource(&Source);
    int widthWhilePrinting = 0;
    // The wider column exists just while printing runs, so its width has to be read inside the
    // handler; after the call it is back at 150.
    UtilDevExpress::PrintSettings().ShowPreview = [&](std::shared_ptr<report::TQuickRep> rep) {
        widthWhilePrinting = view.Options.RowHeaderWidth;
        rep->Prepare();
        Shown = rep;
    };
    UtilDevExpress::PrintVerticalGrid(view, &Printer, "Fiche de Contact 0", false);
    EXPECT_EQ(widthWhilePrinting, 172);  // 172.5 to the even neighbour
    EXPECT_EQ(view.Options.RowHeaderWidth, 150);
    ASSERT_TRUE(Shown);
    testing::TTempFolder folder;
    report::WritePdf(Shown->QRPrinter(), folder / "fiche.pdf");
    const std::string text = Command("pdftotext -layout '" + (folder / "fiche.pdf") + "' -");
    EXPECT_NE(text.find("Fiche de Contact 0"), std::string::npos);
    EXPECT_NE(text.find("Général"), std::string::npos);
    // Caption and value must be on the same line. The dataset stands on its first record, Contact
    // 0, whose town is Paris because 0 % 3 is 0.
    EXPECT_TRUE(std::regex_search(text, std::regex("Nom +Contact 0")));
    EXPECT_TRUE(std::regex_search(text, std::regex("Ville +Paris")));
    EXPECT_NE(text.find("Page 1 de 1"), std::string::npos);
}

// A data grid prints its shown columns, titled and in proportion to their
// widths, and every record in order as the grid shows it; the dataset's
// scroll handler stays out meanwhile and its record is current again after.
TEST_F(GridPrinting, ADataGridPrintsItsShownColumnsAndEveryRecordInOrder) {
    // Build opens the dataset without rows, and the test adds its own numbered ones, whose order
    // can be checked in the PDF.
    Build(0);
    for (int i = 0; i < 150; ++i)
        Data.AppendRecordValues({Variant("Rendez-vous " + std::to_string(1000 + i)), Variant(i % 2 ? "Lyon" : "Paris")});
    TDBGrid grid(&Form);
    grid.SetColumns({{"sNombre", "Objet"}, {"sCiudad", "Lieu"}});
    grid.SetDataSource(&Source);
    // The reader puts "à " before the town on screen. Finding it in the PDF shows that printing
    // takes its text through the reader and not straight from the field.
    grid.DataModel()->SetCellReader([](const TField* field, int column, int) -> QVariant {
        if (field == nullptr) return {};
        return QString::fromStdString(column == 1 ? "à " + field->DisplayText() : field->DisplayText());
    });
    grid.resize(600, 200);
    grid.setColumnWidth(0, 300);
    grid.setColumnWidth(1, 100);
    // Rows count from 0, so row 57 holds "Rendez-vous 1057".
    grid.DataModel()->MoveToRow(57);
    int scrolls = 0;
    // Set after the move, so the count starts at zero and any scroll seen during printing comes
    // from the printing itself.
    Data.AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };

    UtilDevExpress::TReportParts parts{.Title = "Calendrier - Aujourd'hui", .HeaderLeft = "Calendrier",
                                       .HeaderRight = "Société Exemple", .FooterLeft = "Document interne"};
    UtilDevExpress::PrintDBGrid(grid, parts, false);
    ASSERT_EQ(Previews, 1);
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(grid.DataModel()->CurrentRow(), 57);
    EXPECT_EQ(Data.FieldByName("sNombre")->AsString(), "Rendez-vous 1057");
    ASSERT_TRUE(Data.AfterScroll);
    // A real move shows that the handler put back is the one set above, and not just some handler.
    Data.Next();
    EXPECT_EQ(scrolls, 1) << "the handler is back";

    // The captions share the page as the columns share the screen.
    std::vector<double> widths;
    // The page header also holds other parts, so the two column labels are picked out by their
    // captions.
    for (const auto& item : Shown->Band(report::TQRBandType::rbPageHeader)->Items())
        if (auto* label = dynamic_cast<report::TQRLabel*>(item.get());
            label != nullptr && (label->Caption == "Objet" || label->Caption == "Lieu"))
            widths.push_back(label->Width + 1);
    ASSERT_EQ(widths.size(), 2u);
    // The screen widths are 300 and 100, hence a ratio of 3.
    EXPECT_NEAR(widths[0] / widths[1], 3.0, 0.01);

    testing::TTempFolder folder;
    const std::string pdf = folder / "aujourdhui.pdf";
    report::WritePdf(Shown->QRPrinter(), pdf);
    const int pages = Shown->QRPrinter().PageCount();
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const std::string text = PageText(pdf, p);
        // "Calendrier" alone is also the left header, so the full title is searched for; it
        // belongs to the first page.
        EXPECT_EQ(Occurrences(text, "Calendrier - Aujourd'hui"), p == 1 ? 1 : 0);
        EXPECT_EQ(Occurrences(text, "Société Exemple"), 1);
        EXPECT_EQ(Occurrences(text, "Document interne"), 1);
        EXPECT_EQ(Occurrences(text, "Page " + std::to_string(p) + " de " + std::to_string(pages)), 1);
        EXPECT_TRUE(std::regex_search(text, std::regex("Objet +Lieu")));
    }
    const std::string all = Command("pdftotext -layout '" + pdf + "' -");
    // Each search starts where the last record was found, so a record printed too early is not
    // found and the test stops.
    std::size_t at = 0;
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE(i);
        const std::size_t found = all.find("Rendez-vous " + std::to_string(1000 + i), at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order";
        // Cuts the text from the name to the end of its line; the $ then requires the town to be
        // the last thing on that line.
        EXPECT_TRUE(std::regex_search(all.substr(found, all.find('\n', found) - found),
                                      std::regex(i % 2 ? " +à Lyon$" : " +à Paris$")));
        at = found;
    }

    // A hidden column stays out; an empty dataset prints its titles alone.
    grid.setColumnHidden(1, true);
    // Cleared first, so the check below cannot be satisfied by the report of the first print.
    Shown.reset();
    UtilDevExpress::PrintDBGrid(grid, parts, false);
    ASSERT_TRUE(Shown);
    report::WritePdf(Shown->QRPrinter(), pdf);
    const std::string hidden = Command("pdftotext -layout '" + pdf + "' -");
    EXPECT_EQ(hidden.find("Lieu"), std::string::npos);
    EXPECT_EQ(hidden.find("à Lyon"), std::string::npos);
    // The last record is still there, so hiding a column costs no rows.
    EXPECT_NE(hidden.find("Rendez-vous 1149"), std::string::npos);
}

// Above 4,000 records the data grid asks first; a refusal prints nothing
// and leaves the dataset where it was.
TEST_F(GridPrinting, ALargeDataGridAsksFirst) {
    Build(4001);
    TDBGrid grid(&Form);
    grid.SetColumns({{"sNombre", "Nom"}});
    grid.SetDataSource(&Source);
    // Away from the first record, so that a dataset left at the start or the end would be noticed.
    grid.DataModel()->MoveToRow(10);
    // Refused first, then accepted; the count runs over both rounds, so the 1 at the end belongs
    // to the accepted one.
    for (const Answer reply : {Answer::Second, Answer::First}) {
        Fakes().Dialogs.Expect("4001 enregistrements disponibles", reply);
        UtilDevExpress::PrintSettings().ShowPreview = [this](std::shared_ptr<report::TQuickRep>) { ++Previews; };
        UtilDevExpress::PrintDBGrid(grid, {.Title = "Liste"}, false);
        Fakes().Dialogs.Verify();
        // Checked in both rounds: neither a refusal nor a finished print may move the current
        // record.
        EXPECT_EQ(grid.DataModel()->CurrentRow(), 10);
    }
    EXPECT_EQ(Previews, 1);
}


// A sheet prints its cells as shown, with its title alone in the left header
// of every page and no report title.
TEST_F(GridPrinting, ASheetHasItsTitleInEveryPageHeaderAndNoReportTitle) {
    // The smallest book that can be printed: it has a name, a widget and one sheet, and its
    // loading and editing calls do nothing.
    class TBook final : public TSpreadsheetBook {
    public:
        explicit TBook(QWidget* parent) : widget_(parent) {}
        std::string Name() const override { return "cxSSBook"; }
        QWidget* Widget() override { return &widget_; }
        bool ReadOnly() const override { return false; }
        void SetReadOnly(bool) override {}
        int SheetCount() const override { return 1; }
        bool SheetReadOnly(int) const override { return false; }
        void SetSheetReadOnly(int, bool) override {}
        void LoadFromStream(TStream&) override {}
        void Clear(int) override {}
        void Repaint() override {}
        void SetRowAutoHeight(bool) override {}
        // Points into the workbook that this object owns, so the book has to outlive the printing.
        const sheet::TSheet* PrintedSheet() const override { return &Book.Sheet(0); }
        sheet::TWorkbook Book;

    private:
        QWidget widget_;
    };
    // The sheet does not use the record; Build is called for the preview handler that fills Shown.
    Build(1);
    TBook book(&Form);
    sheet::TSheet& cells = book.Book.Sheet(0);
    for (int r = 0; r < 150; ++r) {
        cells.At(r, 0).Value = sheet::TValue::Of("Poste " + std::to_string(r));
        // The values rise by 1.5 per row, so a printed number tells its row: 223.5 is row 149.
        cells.At(r, 1).Value = sheet::TValue::Of(r * 1.5);
    }
    UtilDevExpress::TCompanionSetup setup;
    setup.Title = "Budget";
    setup.Printer = &Printer;
    UtilDevExpress::SetupSpreadsheet(book, Form, setup);
    UtilDevExpress::PrintSpreadsheet(book, nullptr, "", false);
    ASSERT_TRUE(Shown);
    // The title is part of the page header here, so a title band would print it a second time on
    // the first page.
    EXPECT_TRUE(Shown->Band(report::TQRBandType::rbTitle) == nullptr);
    testing::TTempFolder folder;
    const std::string pdf = folder / "budget.pdf";
    report::WritePdf(Shown->QRPrinter(), pdf);
    const int pages = Shown->QRPrinter().PageCount();
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const std::string text = PageText(pdf, p);
        EXPECT_EQ(Occurrences(text, "Budget"), 1);
        EXPECT_EQ(Occurrences(text, "Page " + std::to_string(p) + " de " + std::to_string(pages)), 1);
    }
    const std::string all = Command("pdftotext -layout '" + pdf + "' -");
    EXPECT_TRUE(std::regex_search(all, std::regex("Poste 149 +223.5")));

    // A print area: its rows and, past the last used column, nothing more.
    Shown = nullptr;
    // The range gives first row, first column, last row, last column, all counted from 0 and
    // inclusive. Rows 10 to 12 of column 1 hold 15, 16.5 and 18.
    UtilDevExpress::PrintSpreadsheet(book, nullptr, "", false, {.Area = sheet::TRange{10, 1, 12, 200}});
    ASSERT_TRUE(Shown);
    const std::string area = folder / "zone.pdf";
    report::WritePdf(Shown->QRPrinter(), area);
    // Column 200 is far beyond the last used one, so a single page shows that the empty columns
    // are not printed.
    ASSERT_EQ(Shown->QRPrinter().PageCount(), 1);
    const std::string text = Command("pdftotext -layout '" + area + "' -");
    EXPECT_TRUE(std::regex_search(text, std::regex("15\\s+16.5\\s+18\\s")));
    // Column 0 with its "Poste" texts lies left of the area, and 19.5 belongs to row 13, just
    // below it.
    EXPECT_EQ(Occurrences(text, "Poste"), 0);
    EXPECT_EQ(Occurrences(text, "19.5"), 0);

    // Printing that asks for the printer prints nothing when refused.
    int printed = 0;
    // With true as the print argument the report goes to this handler instead of the preview.
    UtilDevExpress::PrintSettings().PrintNow = [&printed](report::TQuickRep&) { ++printed; };
    Fakes().Dialogs.ExpectDialog("PrinterSetup", [](QDialog& dialog) { dialog.reject(); });
    UtilDevExpress::PrintSpreadsheet(book, nullptr, "", true, {.AskPrinter = true});
    EXPECT_EQ(printed, 0);
    // The same call with the dialog accepted prints once, so it was the refusal that stopped the
    // call before.
    Fakes().Dialogs.ExpectDialog("PrinterSetup", [](QDialog& dialog) { dialog.accept(); });
    UtilDevExpress::PrintSpreadsheet(book, nullptr, "", true, {.AskPrinter = true});
    EXPECT_EQ(printed, 1);
    Fakes().Dialogs.Verify();
}

}  // namespace
}  // namespace vesora
