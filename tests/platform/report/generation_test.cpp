// Report generation: bands in their places on every page, a detail band per
// record, stretching memos carried over to as many pages as they need, and
// the events that skip a band or cancel the report.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <algorithm>
#include <map>

#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/report/page_painter.h"
#include "platform/ui/testing/ui_test.h"
#include "report_fixtures.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::report {
namespace {

using testing::AllLines;
using testing::NumberedLines;
using testing::PageText;
using testing::TMemoReport;

class ReportGeneration : public ui::testing::UiTest {};

// Items of one band id, over every page.
std::vector<std::pair<int, const TPageItem*>> ItemsOfBand(const TQRPrinter& store, std::int32_t band) {
    std::vector<std::pair<int, const TPageItem*>> out;
    for (int p = 1; p <= store.PageCount(); ++p)
        for (const auto& item : store.Page(p).Items)
            if (item.BandId == band) out.push_back({p, &item});
    return out;
}

const TPageItem* FindText(const TReportPage& page, const std::string& prefix) {
    for (const auto& item : page.Items)
        if (!item.Lines.empty() && item.Lines[0].rfind(prefix, 0) == 0) return &item;
    return nullptr;
}

TEST_F(ReportGeneration, ALongMemoRunsOverPagesWithEveryLineOnceInOrder) {
    const auto lines = NumberedLines(150);
    TMemoReport memo(lines);
    memo.Report.Prepare();
    const TQRPrinter& store = memo.Report.QRPrinter();
    ASSERT_GE(store.PageCount(), 3);
    EXPECT_EQ(store.Status(), TPageStoreStatus::mpFinished);

    // The memo's portions, in order, give back the memo.
    const TPageItem* firstMemo = nullptr;
    std::vector<std::string> printed;
    for (const auto& page : store.Pages())
        for (const auto& item : page.Items)
            if (!item.Lines.empty() && item.Lines[0].rfind("ligne numéro", 0) == 0) {
                if (!firstMemo) firstMemo = &item;
                EXPECT_EQ(item.BandId, firstMemo->BandId) << "a continued band keeps its id";
                printed.insert(printed.end(), item.Lines.begin(), item.Lines.end());
            }
    EXPECT_EQ(printed, lines);

    const TUnit footerTop = MMToUnits(297 - 10 - 8);
    for (int p = 1; p <= store.PageCount(); ++p) {
        const TReportPage& page = store.Page(p);
        EXPECT_EQ(page.Width, 21000);
        EXPECT_EQ(page.Height, 29700);
        // Header on top of every page, footer at the bottom with its number.
        const TPageItem* header = FindText(page, "Contenu du champ");
        ASSERT_NE(header, nullptr) << "page " << p;
        EXPECT_EQ(header->Box.Top, 1000);
        const TPageItem* number = FindText(page, "Page ");
        ASSERT_NE(number, nullptr) << "page " << p;
        EXPECT_EQ(number->Lines[0], "Page " + std::to_string(p));
        EXPECT_EQ(number->Box.Top, footerTop);
        // The title only on the first page.
        EXPECT_EQ(FindText(page, "Fiche de Dupont") != nullptr, p == 1);
        // Nothing of the body runs into the footer; continued portions start
        // under the header.
        for (const auto& item : page.Items) {
            if (item.BandId == firstMemo->BandId) {
                EXPECT_LE(item.Box.Top + item.LineHeight * TUnit(item.Lines.size()), footerTop) << "page " << p;
                if (p > 1) {
                    EXPECT_EQ(item.Box.Top, 1000 + 800);
                }
            }
        }
    }
    // The footer's date and time come from the clock.
    const TDateTime now = EncodeDate(2024, 3, 14) + EncodeTime(10, 0, 0, 0);
    EXPECT_NE(PageText(store.Page(1)).find(DateToStr(now) + " " + TimeToStr(now)), std::string::npos);
}

TEST_F(ReportGeneration, LongLinesWrapToTheMemoWidthWithoutLosingWords) {
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += (i ? " " : "") + std::string("mot") + std::to_string(i);
    TQRMemo memo;
    memo.Lines = {paragraph, "", "fin"};
    const TUnit width = MMToUnits(50);
    const auto lines = memo.WrappedLines(width);
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "fin");
    EXPECT_EQ(lines[lines.size() - 2], "");
    std::string joined;
    const QFontMetricsF metrics(UnitFont(memo.Font));
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(lines[i])), width + 1) << lines[i];
        joined += (i ? " " : "") + lines[i];
    }
    EXPECT_EQ(joined, paragraph);
    // A carriage return inside a line breaks it too.
    memo.Lines = {"un\rdeux\r\ntrois"};
    EXPECT_EQ(memo.WrappedLines(width), (std::vector<std::string>{"un", "deux", "trois"}));
}

TEST_F(ReportGeneration, ADetailBandPrintsOncePerRecordAndMovesWholeToTheNextPage) {
    vesora::testing::TMemoryDataSet people;
    people.Structure = {{"Name", ftString, 30}};
    people.Open();
    for (int i = 1; i <= 120; ++i) people.AppendRecordValues({Variant("Personne " + std::to_string(i))});

    TQuickRep report;
    report.ReportTitle = "Personnes";
    report.DataSet = &people;
    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 7);
    auto& name = detail.Add<TQRLabel>();
    name.OnPrint = [&](TQRLabel&, std::string& value) { value = people.FieldByName("Name")->AsString(); };
    auto& box = detail.Add<TQRShape>();
    box.Shape = TQRShapeType::qrsRectangle;
    box.Height = 7;
    int skipped = 0;
    detail.BeforePrint = [&](TQRBand&, bool& printBand) {
        // Every tenth record is left out.
        printBand = people.RecNo() % 10 != 0;
        if (!printBand) ++skipped;
    };
    report.AddBand(TQRBandType::rbPageFooter, 10).Add<TQRSysData>().Text = "Page ";
    report.Prepare();
    const TQRPrinter& store = report.QRPrinter();

    std::vector<std::string> expected;
    for (int i = 1; i <= 120; ++i)
        if (i % 10 != 0) expected.push_back("Personne " + std::to_string(i));
    std::vector<std::string> names;
    for (const auto& line : AllLines(store))
        if (line.rfind("Personne", 0) == 0) names.push_back(line);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(skipped, 12);
    // 297 - 20 margins - 10 footer = 267 mm: 38 bands of 7 mm a page.
    EXPECT_EQ(store.PageCount(), 3);
    for (const auto& page : store.Pages()) {
        for (const auto& item : page.Items)
            if (item.Kind == TItemKind::Rect) {
                EXPECT_LE(item.Box.Bottom(), MMToUnits(277)) << "a band was split";
            }
    }
    // Each printing of the band has its own id, shared by its label and box.
    const auto first = ItemsOfBand(store, store.Page(1).Items[0].BandId);
    EXPECT_EQ(first.size(), 2u);
}

TEST_F(ReportGeneration, ReportBeforePrintCancelsAndCancelStopsAtTheNextBand) {
    TMemoReport memo(NumberedLines(400));
    memo.Report.BeforePrint = [](TQuickRep&, bool& printReport) { printReport = false; };
    memo.Report.Prepare();
    EXPECT_EQ(memo.Report.QRPrinter().PageCount(), 0);
    EXPECT_EQ(memo.Report.QRPrinter().Status(), TPageStoreStatus::mpFinished);

    vesora::testing::TMemoryDataSet rows;
    rows.Structure = {{"N", ftInteger}};
    rows.Open();
    for (int i = 0; i < 500; ++i) rows.AppendRecordValues({Variant(i)});
    TQuickRep report;
    report.DataSet = &rows;
    report.AddBand(TQRBandType::rbDetail, 10).Add<TQRLabel>().Caption = "ligne";
    std::vector<TPageStoreStatus> seen;
    report.QRPrinter().OnPageAvailable = [&](int page) {
        seen.push_back(report.QRPrinter().Status());
        if (page == 2) report.QRPrinter().Cancel();
    };
    report.Prepare();
    EXPECT_EQ(report.QRPrinter().PageCount(), 3) << "the page being filled is still closed";
    EXPECT_EQ(seen, (std::vector<TPageStoreStatus>{TPageStoreStatus::mpBusy, TPageStoreStatus::mpBusy,
                                                   TPageStoreStatus::mpFinished}));
    report.Prepare();
    EXPECT_EQ(report.QRPrinter().PageCount(), 3) << "a new generation starts uncancelled";
}

TEST_F(ReportGeneration, LandscapeAndOtherPaperSizes) {
    struct TCase {
        TQRPaperSize size;
        TQROrientation orientation;
        TUnit width, height;
    } cases[] = {
        {TQRPaperSize::A4, TQROrientation::poPortrait, 21000, 29700},
        {TQRPaperSize::A4, TQROrientation::poLandscape, 29700, 21000},
        {TQRPaperSize::A5, TQROrientation::poPortrait, 14800, 21000},
        {TQRPaperSize::Letter, TQROrientation::poPortrait, 21590, 27940},
    };
    for (const auto& c : cases) {
        TQuickRep report;
        report.Page.PaperSize = c.size;
        report.Page.Orientation = c.orientation;
        report.AddBand(TQRBandType::rbDetail, 5).Add<TQRLabel>().Caption = "x";
        report.Prepare();
        ASSERT_EQ(report.QRPrinter().PageCount(), 1);
        EXPECT_EQ(report.QRPrinter().Page(1).Width, c.width);
        EXPECT_EQ(report.QRPrinter().Page(1).Height, c.height);
    }
}

}  // namespace
}  // namespace vesora::report

namespace vesora::report {
namespace {

// A detail band driven by its need-data event, each printing with the height
// its before-print gives it: rows fill a page exactly when they add up to it.
TEST(ReportNeedData, RowsAskedOneByOneWithTheirOwnHeights) {
    TQuickRep report;
    report.Page.TopMargin = report.Page.BottomMargin = 0;
    TQRBand& row = report.AddBand(TQRBandType::rbDetail, 10);
    auto& text = row.Add<TQRLabel>();
    int asked = 0, printed = 0;
    report.OnNeedData = [&asked](TQuickRep&) { return ++asked <= 7; };
    row.BeforePrint = [&printed, &text](TQRBand& band, bool&) {
        ++printed;
        // Rows of 100 mm, every third one 97 mm: three rows fill a page.
        band.Height = printed % 3 == 0 ? 97 : 100;
        text.Caption = "rangée " + std::to_string(printed);
    };
    report.Prepare();
    const TQRPrinter& store = report.QRPrinter();
    EXPECT_EQ(asked, 8);
    ASSERT_EQ(store.PageCount(), 3);
    std::vector<TUnit> tops;
    for (const auto& item : store.Page(2).Items) tops.push_back(item.Box.Top);
    EXPECT_EQ(tops, (std::vector<TUnit>{0, 10000, 20000}));
    EXPECT_EQ(store.Page(3).Items.size(), 1u);
}

}  // namespace
}  // namespace vesora::report

namespace vesora::report {
namespace {

// The texts of a page's items, top to bottom.
std::vector<std::string> PageTexts(const TReportPage& page) {
    std::vector<const TPageItem*> items;
    for (const auto& item : page.Items)
        if (!item.Lines.empty()) items.push_back(&item);
    std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->Box.Top < b->Box.Top; });
    std::vector<std::string> texts;
    for (const auto* item : items) texts.push_back(item->Lines.front());
    return texts;
}

// Group headers when the group changes, a page per group on demand, chains
// of child bands whose members skip themselves, the column header on every
// page, and no page at all for an empty dataset.
TEST(ReportBands, GroupsChildrenAndColumnHeaders) {
    vesora::testing::TMemoryDataSet people;
    people.Structure = {{"Name", ftString, 30}};
    people.Open();
    for (const char* name : {"Anne", "Alain", "Bruno", "Béa", "Claire"}) people.AppendRecordValues({Variant(name)});
    TQuickRep report;
    report.DataSet = &people;
    report.AddBand(TQRBandType::rbColumnHeader, 5).Add<TQRLabel>().Caption = "Nom";
    TQRBand& group = report.AddBand(TQRBandType::rbGroupHeader, 6);
    auto& heading = group.Add<TQRLabel>();
    group.GroupKey = [&people] { return people.FieldByName("Name")->AsString().substr(0, 1); };
    group.BeforePrint = [&](TQRBand&, bool&) { heading.Caption = "Lettre " + group.GroupKey(); };
    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 5);
    auto& name = detail.Add<TQRLabel>();
    detail.BeforePrint = [&](TQRBand&, bool&) { name.Caption = people.FieldByName("Name")->AsString(); };
    TQRBand& note = report.AddChild(detail, 5);
    auto& noteText = note.Add<TQRLabel>();
    note.BeforePrint = [&](TQRBand&, bool& print) {
        print = people.FieldByName("Name")->AsString().size() > 4;
        noteText.Caption = "long";
    };
    report.AddChild(detail, 5).Add<TQRLabel>().Caption = "fin";

    report.Prepare();
    ASSERT_EQ(report.QRPrinter().PageCount(), 1);
    EXPECT_EQ(PageTexts(report.QRPrinter().Page(1)),
              (std::vector<std::string>{"Nom", "Lettre A", "Anne", "fin", "Alain", "long", "fin", "Lettre B", "Bruno",
                                        "long", "fin", "Béa", "fin", "Lettre C", "Claire", "long", "fin"}));

    group.ForceNewPage = true;
    report.Prepare();
    ASSERT_EQ(report.QRPrinter().PageCount(), 3);
    EXPECT_EQ(PageTexts(report.QRPrinter().Page(3)),
              (std::vector<std::string>{"Nom", "Lettre C", "Claire", "long", "fin"}));

    report.PrintIfEmpty = false;
    people.First();
    while (!people.IsEmpty()) people.Delete();
    report.Prepare();
    EXPECT_EQ(report.QRPrinter().PageCount(), 0);
}

// Sub-details after the single detail: each its header, its records with
// their child chain, its footer; an empty one keeps its header and footer.
TEST(ReportBands, SubDetailsPrintTheirOwnRecordsBetweenHeaderAndFooter) {
    vesora::testing::TMemoryDataSet alarms, tasks;
    for (auto* set : {&alarms, &tasks}) {
        set->Structure = {{"Name", ftString, 30}};
        set->Open();
    }
    for (const char* name : {"Dentiste", "Vidange"}) alarms.AppendRecordValues({Variant(name)});
    TQuickRep report;
    report.AddBand(TQRBandType::rbDetail, 5).Add<TQRLabel>().Caption = "Calendrier";
    const auto section = [&report](TDataSet& data, const std::string& title) {
        TQRBand& sub = report.AddSubDetail(&data, 5);
        auto& name = sub.Add<TQRLabel>();
        sub.BeforePrint = [&data, &name](TQRBand&, bool&) { name.Caption = data.FieldByName("Name")->AsString(); };
        report.AddChild(sub, 5).Add<TQRLabel>().Caption = "note";
        report.AddSubDetailHeader(sub, 5).Add<TQRLabel>().Caption = title;
        report.AddSubDetailFooter(sub, 5).Add<TQRLabel>().Caption = "fin " + title;
    };
    section(alarms, "Avisos");
    section(tasks, "Tareas");
    EXPECT_EQ(report.Band(TQRBandType::rbGroupHeader), nullptr) << "no group of the detail";
    report.Prepare();
    ASSERT_EQ(report.QRPrinter().PageCount(), 1);
    EXPECT_EQ(PageTexts(report.QRPrinter().Page(1)),
              (std::vector<std::string>{"Calendrier", "Avisos", "Dentiste", "note", "Vidange", "note", "fin Avisos",
                                        "Tareas", "fin Tareas"}));
}

// The first page reads page header, title, column header; later pages page
// header, column header. With columns, each column has its header once.
TEST(ReportBands, TheTitleComesBeforeTheColumnHeader) {
    for (const int columns : {1, 2}) {
        SCOPED_TRACE(columns);
        TQuickRep report;
        report.Page.Columns = columns;
        report.AddBand(TQRBandType::rbPageHeader, 5).Add<TQRLabel>().Caption = "en-tête";
        report.AddBand(TQRBandType::rbTitle, 10).Add<TQRLabel>().Caption = "Titre";
        report.AddBand(TQRBandType::rbColumnHeader, 5).Add<TQRLabel>().Caption = "Nom";
        TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 100);
        auto& text = detail.Add<TQRLabel>();
        int row = 0;
        report.OnNeedData = [&row, columns](TQuickRep&) { return row < 2 * columns + 1; };
        detail.BeforePrint = [&](TQRBand&, bool&) { text.Caption = "rangée " + std::to_string(++row); };
        report.Prepare();
        ASSERT_EQ(report.QRPrinter().PageCount(), 2);
        std::vector<std::string> first{"en-tête", "Titre", "Nom", "rangée 1", "rangée 2"};
        // Side by side: the two columns' texts alternate from the top.
        if (columns == 2) first = {"en-tête", "Titre", "Nom", "Nom", "rangée 1", "rangée 3", "rangée 2", "rangée 4"};
        EXPECT_EQ(PageTexts(report.QRPrinter().Page(1)), first);
        EXPECT_EQ(PageTexts(report.QRPrinter().Page(2)),
                  (std::vector<std::string>{"en-tête", "Nom", "rangée " + std::to_string(2 * columns + 1)}));
    }
}

}  // namespace
}  // namespace vesora::report

namespace vesora::report {
namespace {

// Two columns: records fill the left column, then the right one, each under
// its column header, while the page footer spans the whole page.
TEST(ReportColumns, RecordsRunDownOneColumnThenTheNext) {
    TQuickRep report;
    report.Page.TopMargin = report.Page.BottomMargin = 10;
    report.Page.LeftMargin = report.Page.RightMargin = 10;
    report.Page.Columns = 2;
    report.Page.ColumnSpace = 10;
    report.AddBand(TQRBandType::rbColumnHeader, 7).Add<TQRLabel>().Caption = "Nom";
    TQRBand& detail = report.AddBand(TQRBandType::rbDetail, 10);
    auto& text = detail.Add<TQRLabel>();
    text.AlignToBand = true;
    int row = 0;
    report.OnNeedData = [&row](TQuickRep&) { return row < 60; };
    detail.BeforePrint = [&](TQRBand&, bool&) { text.Caption = "rangée " + std::to_string(++row); };
    TQRBand& footer = report.AddBand(TQRBandType::rbPageFooter, 5);
    auto& bottom = footer.Add<TQRLabel>();
    bottom.Caption = "pied";
    bottom.AlignToBand = true;
    report.Prepare();
    const TQRPrinter& store = report.QRPrinter();
    // 277 mm less 7 for the column header and 5 for the footer: 26 rows a column.
    ASSERT_EQ(store.PageCount(), 2);
    std::map<std::string, TUnitRect> boxes;
    std::vector<TUnit> headers;
    for (const auto& item : store.Page(1).Items) {
        if (item.Lines.empty()) continue;
        if (item.Lines[0] == "Nom") headers.push_back(item.Box.Left);
        boxes[item.Lines[0]] = item.Box;
    }
    EXPECT_EQ(headers, (std::vector<TUnit>{1000, 11000}));
    EXPECT_EQ(boxes["rangée 1"].Left, 1000);
    EXPECT_EQ(boxes["rangée 1"].Width, 9000);
    EXPECT_EQ(boxes["rangée 26"].Left, 1000);
    EXPECT_EQ(boxes["rangée 27"].Left, 11000);
    EXPECT_EQ(boxes["rangée 27"].Top, boxes["rangée 1"].Top);
    EXPECT_EQ(boxes["rangée 52"].Left, 11000);
    EXPECT_EQ(boxes.count("rangée 53"), 0u);
    EXPECT_EQ(boxes["pied"].Width, 19000);
}

}  // namespace
}  // namespace vesora::report
