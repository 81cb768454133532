// What leaves a report: text, CSV and HTML exports read back by Python's own
// readers, and PDF files (written directly or through a PDF printer) read by
// poppler's pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QPrinter>

#include "platform/report/export_filters.h"
#include "platform/report/page_painter.h"
#include "platform/ui/testing/ui_test.h"
#include "python_oracle.h"
#include "report_fixtures.h"
#include "temp_folder.h"

namespace vesora::report {
namespace {

using testing::NumberedLines;
using testing::Text;
using testing::TMemoReport;
using vesora::testing::ReadFile;
using vesora::testing::RunPython;
using vesora::testing::TTempFolder;

// Exports a small page store or a prepared memo report and checks what comes out, for CSV, HTML
// and PDF through an outside reader. Store() feeds the CSV, HTML and text tests, which together
// fix the reading order: a band becomes a row, its items go by top and then by left, and a band
// that runs over a page break stays one row. The PDF tests go from TMemoReport through ReadPdf to
// ExpectMemoPdf, calling Prepare() before pages are counted, written or printed.
class ReportOutput : public ui::testing::UiTest {};

// Band 1: two items; band 2: a text with a comma, quotes and two lines, and
// a text read after it although drawn further left on a lower line; band 3
// continues from page 1 onto page 2.
TQRPrinter Store() {
    TQRPrinter store;
    TReportPage first{21000, 29700, {}};
    // Added before "Ville" but drawn to its right at the same height, so an export that kept the
    // order of insertion would give the two the wrong way round.
    first.Items.push_back(Text(1, 8000, 1000, {"Nom"}));
    first.Items.push_back(Text(1, 1000, 1000, {"Ville"}));
    first.Items.push_back(Text(2, 1000, 2000, {"Dupont, \"Jean\"", "deuxième ligne"}));
    first.Items.push_back(Text(2, 500, 3000, {"<b>&</b> l'été"}));
    first.Items.push_back(Text(3, 1000, 28000, {"début"}));
    TReportPage second{21000, 29700, {Text(3, 1000, 1000, {"suite", "fin"})}};
    // The title needs escaping in HTML as well, and its quotation marks lie outside ASCII.
    store.Assign("Carnet & « adresses »", {first, second});
    return store;
}

TEST_F(ReportOutput, CsvIsReadBackByPythonsReader) {
    TTempFolder folder;
    TQRCSVFilter().Export(Store(), folder / "r.csv");
    // The script takes the file's path from standard input. newline='' hands the line ends to
    // csv.reader untouched, so a line break inside a quoted field is told apart from the end of a
    // row.
    const std::string rows = RunPython(
        "import csv, sys, json\n"
        "with open(sys.stdin.read().strip(), newline='', encoding='utf-8') as f:\n"
        "    print(json.dumps(list(csv.reader(f)), ensure_ascii=False))\n",
        folder / "r.csv");
    // Lines of one item are joined by a line feed inside the field. "début" from page 1 and
    // "suite", "fin" from page 2 share band 3 and column, hence a single field.
    EXPECT_EQ(rows,
              "[[\"Ville\", \"Nom\"], [\"Dupont, \\\"Jean\\\"\\ndeuxième ligne\", \"<b>&</b> l'été\"], "
              "[\"début\\nsuite\\nfin\"]]\n");
    // Another separator quotes on that one instead.
    EXPECT_EQ(TQRCSVFilter(';').Render(Store()).substr(0, 11), "Ville;Nom\r\n");
}

TEST_F(ReportOutput, HtmlEscapesTextsAndIsReadBackByPythonsParser) {
    TTempFolder folder;
    TQRHTMLFilter().Export(Store(), folder / "r.htm");
    const std::string html = ReadFile(folder / "r.htm");
    // The raw markup must be gone from the file itself; the parser below only shows that the
    // escaped text decodes to the same characters.
    EXPECT_EQ(html.find("<b>&"), std::string::npos);
    // Gathers the title and one list per table row. Each br inside a cell becomes "|", so that the
    // expected value shows where the lines of an item were split.
    const std::string cells = RunPython(
        "import sys, json\n"
        "from html.parser import HTMLParser\n"
        "class P(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(convert_charrefs=True); self.rows=[]; self.cell=None; self.title=''; self.t=False\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag=='tr': self.rows.append([])\n"
        "        if tag=='td': self.cell=''\n"
        "        if tag=='br': self.cell+='|'\n"
        "        if tag=='title': self.t=True\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag=='td': self.rows[-1].append(self.cell); self.cell=None\n"
        "        if tag=='title': self.t=False\n"
        "    def handle_data(self, d):\n"
        "        if self.t: self.title+=d\n"
        "        elif self.cell is not None: self.cell+=d\n"
        "p=P(); p.feed(open(sys.stdin.read().strip(), encoding='utf-8').read())\n"
        "print(json.dumps([p.title]+p.rows, ensure_ascii=False))\n",
        folder / "r.htm");
    EXPECT_EQ(cells,
              "[\"Carnet & « adresses »\", [\"Ville\", \"Nom\"], [\"Dupont, \\\"Jean\\\"|deuxième ligne\", "
              "\"<b>&</b> l'été\"], [\"début|suite|fin\"]]\n");
}

TEST_F(ReportOutput, TextTakesBandsInReadingOrder) {
    // Items of a band are parted by a space and lines by CR LF, so the second line of the Dupont
    // item runs on into the text drawn below it.
    EXPECT_EQ(TQRTextFilter().Render(Store()),
              "Ville Nom\r\nDupont, \"Jean\"\r\ndeuxième ligne <b>&</b> l'été\r\ndébut\r\nsuite\r\nfin\r\n");
}

// pdfinfo's page count, page size and title ("3|595 x 842 pts (A4)|title"),
// and pdftotext's text, of a PDF file.
struct TPdfFacts {
    std::string Info;
    std::string Text;
};

TPdfFacts ReadPdf(const std::string& file) {
    const std::string script =
        "import subprocess, sys\n"
        "f = sys.stdin.read().strip()\n"
        "info = subprocess.run(['pdfinfo', f], capture_output=True, text=True, check=True).stdout\n"
        "fields = dict(l.split(':', 1) for l in info.splitlines() if ':' in l)\n"
        "print('|'.join(fields.get(k, '').strip() for k in ('Pages', 'Page size', 'Title')))\n"
        "print('@@@')\n"
        "print(subprocess.run(['pdftotext', '-layout', f, '-'], capture_output=True, text=True, check=True).stdout)\n";
    // With check=True Python raises when a poppler tool exits with an error, rather than printing
    // half a result.
    const std::string out = RunPython(script, file);
    const auto split = out.find("@@@");
    // Info keeps the line feed that print adds, and Text begins with the marker itself, which does
    // no harm to searches. Without a marker, Info takes the whole output and Text stays empty.
    return {out.substr(0, split), split == std::string::npos ? "" : out.substr(split)};
}

void ExpectMemoPdf(const TPdfFacts& pdf, int pages, const std::vector<std::string>& lines) {
    // Cuts the title off at the last bar, leaving for example "3|595 x 842 pts (A4)". The title is
    // compared only in the test that writes the PDF directly.
    EXPECT_EQ(pdf.Info.substr(0, pdf.Info.rfind('|')), std::to_string(pages) + "|595 x 842 pts (A4)");
    EXPECT_NE(pdf.Text.find("Fiche de Dupont"), std::string::npos);
    EXPECT_NE(pdf.Text.find("Contenu du champ \"Notes\""), std::string::npos);
    // Each search starts where the line before was found, so the lines must come in order. A line
    // not found leaves the position alone, and the ones after it are still looked for.
    std::size_t at = 0;
    for (const auto& line : lines) {
        const std::size_t found = pdf.Text.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(pdf.Text.find("Page " + std::to_string(pages)), std::string::npos);
}

TEST_F(ReportOutput, PdfOfALongMemoHasEveryPageAndLine) {
    TTempFolder folder;
    // Numbers padded to three digits, "001" to "150", keep one line from being found inside
    // another, as "1" would be in "10".
    const auto lines = NumberedLines(150, "Ligne été");
    TMemoReport memo(lines);
    memo.Report.Prepare();
    const int pages = memo.Report.QRPrinter().PageCount();
    // Three pages at least, so that one page has the memo running both in from the page before and
    // on to the next.
    ASSERT_GE(pages, 3);
    WritePdf(memo.Report.QRPrinter(), folder / "memo.pdf");
    ExpectMemoPdf(ReadPdf(folder / "memo.pdf"), pages, lines);
    // The full line with the title, whose quotes must survive, and the line feed from the script's
    // print.
    EXPECT_EQ(ReadPdf(folder / "memo.pdf").Info, std::to_string(pages) + "|595 x 842 pts (A4)|Contenu du champ \"Notes\"\n");

    // The folder is not created on the way: a path that can't be opened ends in an exception.
    EXPECT_THROW(WritePdf(memo.Report.QRPrinter(), folder / "no-such-folder/memo.pdf"), std::runtime_error);
}

TEST_F(ReportOutput, APdfPrinterGivesTheSamePages) {
    TTempFolder folder;
    const auto lines = NumberedLines(150, "Ligne été");
    TMemoReport memo(lines);
    memo.Report.Prepare();
    QPrinter& printer = memo.Report.Printer();
    // Format and file name are set on the report's own printer before Print(), which then draws to
    // the file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(folder / "printed.pdf"));
    memo.Report.Print();
    ExpectMemoPdf(ReadPdf(folder / "printed.pdf"), memo.Report.QRPrinter().PageCount(), lines);
}

}  // namespace
}  // namespace vesora::report
