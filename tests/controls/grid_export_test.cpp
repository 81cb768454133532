// The grid exports read back by independent readers: Python's csv module,
// html.parser and xml.etree must find, cell for cell, the display texts.
#include "controls/grid_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "python_oracle.h"
#include "temp_folder.h"

namespace vesora::MenucxGrid {
namespace {

using vesora::testing::RunPython;
using vesora::testing::TTempFolder;
using vesora::testing::ToHex;

// Serves rows from memory, one per call, in vector order. It makes a single pass: next_ is never
// set back, so an export that runs again needs a new object, and the format loop below builds one
// for every case.
class TVectorRows final : public TExportRows {
public:
    // The reference is kept, not copied, so the vector must outlive this object. That is why the
    // tests name their rows in a variable first: a temporary passed here would be gone before the
    // first Next.
    explicit TVectorRows(const std::vector<std::vector<std::string>>& rows) : rows_(rows) {}
    bool Next(std::vector<std::string>& cells) override {
        // With an empty vector this is already true on the first call, so the export sees no
        // records at all.
        if (next_ == rows_.size()) return false;
        cells = rows_[next_++];
        return true;
    }

private:
    const std::vector<std::vector<std::string>>& rows_;
    std::size_t next_ = 0;
};

// A row source that fails half way, as a dataset read can.
class TFailingRows final : public TExportRows {
public:
    bool Next(std::vector<std::string>& cells) override {
        // The count is compared before it grows: calls one to five deliver a row and the sixth
        // throws. The error therefore reaches an export that has already taken rows.
        if (count_++ == 5) throw std::runtime_error("lecture impossible");
        cells = {"a", "b"};
        return true;
    }

private:
    int count_ = 0;
};

// Each pair is a caption and a field name. The semicolon in the second caption is also the
// delimiter the csv readers use, so it only comes back whole if captions are quoted like cells.
// The XML reader looks for the field names as element names.
const std::vector<TExportColumn> kColumns = {
    {"Nom", "sNombre"}, {"Société; filiale", "sEmpresa"}, {"Notes", "mNotas"}, {"Mots de passe", "mPasswords"}};

// 200 rows holding the characters each format must carry; the passwords
// column holds what the grid displays for a confidential memo.
std::vector<std::vector<std::string>> SampleRows() {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 200; ++i) {
        // The number makes each row unlike the others, so a lost, repeated or swapped row shows in
        // the comparison. The other cells hold the delimiter, quotes, markup characters and both
        // kinds of line break; even rows have empty notes.
        rows.push_back({"Élodie Müller n°" + std::to_string(i), "Dupont; \"Frères\" & <Cie>",
                        i % 2 ? "ligne 1\nligne 2\r\nligne 3 <script>alert(1)</script>" : "",
                        "********"});
    }
    return rows;
}

// The path, then the expected rows (captions first), cells in hex.
std::string OracleInput(const std::string& path, bool withCaptions) {
    // The readers take the first line of standard input as the path and the rest as expected rows,
    // so this order is fixed.
    std::string in = path + "\n";
    auto add = [&](const std::vector<std::string>& cells) {
        // Hex keeps the line breaks, commas and semicolons inside a cell from being taken for the
        // framing of this input, where a comma parts cells and a line break parts rows.
        for (std::size_t i = 0; i < cells.size(); ++i) in += (i ? "," : "") + ToHex(cells[i]);
        in += "\n";
    };
    // The XML reader compares records only, since the names travel as element tags; the other
    // formats carry the captions as their first row.
    if (withCaptions) {
        std::vector<std::string> captions;
        for (const TExportColumn& c : kColumns) captions.push_back(c.Caption);
        add(captions);
    }
    for (const auto& row : SampleRows()) add(row);
    return in;
}

// Put in front of a reader script, which then calls compare. Blank lines are dropped, which
// removes the end of the input but no row, as four cells always leave three commas. zip stops at
// the shorter list, so the loop's else reports a length difference: a file cut after 100 rows
// gives "rows 100 != 201".
const char* kCompare = R"(
def compare(got, lines):
    want = [[bytes.fromhex(c).decode('utf-8') for c in l.split(',')] for l in lines if l]
    if got == want:
        print('OK')
    else:
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                print('row', i, repr(g), '!=', repr(w)); break
        else:
            print('rows', len(got), '!=', len(want))
)";

TEST(GridExport, ReadersFindTheDisplayTexts) {
    // Captions must agree with what the format writes, because it decides whether OracleInput
    // expects a caption row.
    struct Case {
        TExportKind Kind;
        const char* File;
        bool Captions;
        const char* Reader;
    };
    // The files are opened with newline='' where text is read, so Python leaves CR LF as it is and
    // the mixed line breaks of the notes can be compared exactly.
    const Case cases[] = {
        {TExportKind::Text, "export.txt", true, R"(
import csv, sys
lines = sys.stdin.read().split('\n')
with open(lines[0], encoding='utf-8', newline='') as f:
    got = [r for r in csv.reader(f, delimiter=';')]
compare(got, lines[1:])
)"},
        {TExportKind::Html, "export.html", true, R"(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True); self.rows = []; self.cell = None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
        elif data.strip() and 'script' in data: print('text outside cells', repr(data))
lines = sys.stdin.read().split('\n')
p = P(); p.feed(open(lines[0], encoding='utf-8', newline='').read())
compare(p.rows, lines[1:])
)"},
        {TExportKind::Xml, "export.xml", false, R"(
import sys
import xml.etree.ElementTree as ET
lines = sys.stdin.read().split('\n')
root = ET.parse(lines[0]).getroot()
names = ['sNombre', 'sEmpresa', 'mNotas', 'mPasswords']
got = []
for rec in root:
    assert rec.tag == 'record', rec.tag
    assert [c.tag for c in rec] == names, [c.tag for c in rec]
    got.append([c.text or '' for c in rec])
compare(got, lines[1:])
)"},
        {TExportKind::Excel, "export.xls", true, R"(
import sys, xlrd
lines = sys.stdin.read().split('\n')
sheet = xlrd.open_workbook(lines[0]).sheet_by_index(0)
got = [[str(v) for v in sheet.row_values(r)] for r in range(sheet.nrows)]
compare(got, lines[1:])
)"},
    };
    TTempFolder folder;
    const auto rows = SampleRows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TVectorRows source(rows);
        const std::string path = folder / c.File;
        ExportRows(c.Kind, kColumns, source, path);
        // The whole output must be "OK" and a line break. Anything else printed fails the case
        // too, such as the HTML reader's report of script text outside the cells.
        EXPECT_EQ(RunPython(std::string(kCompare) + c.Reader, OracleInput(path, c.Captions)), "OK\n");
    }
    // Only the four exports remain: no temporary file left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 4);
}

// The office suite opens the workbook and finds the same cells (it writes
// line breaks inside a cell as LF alone).
TEST(GridExport, TheOfficeSuiteReadsTheWorkbook) {
    TTempFolder folder;
    const auto rows = SampleRows();
    TVectorRows source(rows);
    ExportRows(TExportKind::Excel, kColumns, source, folder / "book.xls");
    const std::string dir = folder.Path();
    // The cd makes book.xls and the out folder relative to the temporary folder. HOME and the
    // profile point there as well, so the run does not use the user's own office settings.
    const std::string command = "cd '" + dir + "' && HOME='" + dir + "' soffice -env:UserInstallation=file://" + dir +
                                "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76' "
                                "--outdir out book.xls >/dev/null 2>&1";
    // Without a successful conversion there is no csv to compare, so the test stops here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // This script compares for itself instead of calling compare: both sides first have CR LF
    // turned into LF, or "ligne 2\r\nligne 3" would differ on every odd row.
    EXPECT_EQ(RunPython(std::string(kCompare) + R"(
import csv, sys
lines = sys.stdin.read().split('\n')
with open(lines[0], encoding='utf-8', newline='') as f:
    got = [r for r in csv.reader(f, delimiter=';')]
norm = lambda rows: [[c.replace('\r\n', '\n') for c in r] for r in rows]
want = norm([[bytes.fromhex(c).decode('utf-8') for c in l.split(',')] for l in lines[1:] if l])
print('OK' if norm(got) == want else 'differs: %r' % (norm(got)[:2],))
)", OracleInput(dir + "/out/book.csv", true)),
              "OK\n");
}

// A workbook holds 65,535 records under its captions; one more is refused
// and leaves no file.
TEST(GridExport, AWorkbookRefusesMoreRecordsThanASheetHolds) {
    class TCountRows final : public TExportRows {
    public:
        explicit TCountRows(int count) : left_(count) {}
        bool Next(std::vector<std::string>& cells) override {
            // The test comes before the decrement, so a count of 1 gives one row and then the end.
            // The exporter must stop at the first false, as left_ is then below zero.
            if (left_-- == 0) return false;
            cells = {"x"};
            return true;
        }

    private:
        int left_;
    };
    TTempFolder folder;
    // 65,535 records and the caption row make 65,536 rows, the most an .xls sheet can hold.
    TCountRows fits(65535);
    EXPECT_NO_THROW(ExportRows(TExportKind::Excel, {{"A", "a"}}, fits, folder / "full.xls"));
    TCountRows tooMany(65536);
    EXPECT_THROW(ExportRows(TExportKind::Excel, {{"A", "a"}}, tooMany, folder / "over.xls"), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(folder / "over.xls"));
}

TEST(GridExport, HtmlNeverHoldsALiveScriptTag) {
    TTempFolder folder;
    const auto rows = SampleRows();
    TVectorRows source(rows);
    ExportRows(TExportKind::Html, kColumns, source, folder / "x.html");
    std::ifstream in(folder / "x.html");
    std::stringstream text;
    text << in.rdbuf();
    // This check alone would also pass if the notes were left out; the next one proves the text is
    // there in escaped form.
    EXPECT_EQ(text.str().find("<script"), std::string::npos);
    EXPECT_NE(text.str().find("&lt;script&gt;"), std::string::npos);
}

TEST(GridExport, AFailedExportLeavesThePreviousFile) {
    TTempFolder folder;
    const std::string path = folder.Write("old.txt", "previous");
    TFailingRows failing;
    // The source gives five rows before it throws, so the old file must survive an export that has
    // started, and the count below shows that no partial file stays beside it.
    EXPECT_THROW(ExportRows(TExportKind::Text, {{"A", "a"}, {"B", "b"}}, failing, path), std::runtime_error);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "previous");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    // A folder that does not exist is an error, not a silent success.
    const std::vector<std::vector<std::string>> none;
    TVectorRows empty(none);
    EXPECT_THROW(ExportRows(TExportKind::Xml, kColumns, empty, folder / "missing/x.xml"), std::runtime_error);
}

TEST(GridExport, XmlNamesAndFileTypes) {
    // An XML name cannot start with a digit, so "2dos" gains an underscore. A blank or "<" turns
    // into one, an empty name becomes "_", and an accented letter is kept.
    const std::pair<const char*, const char*> names[] = {
        {"sNombre", "sNombre"}, {"2dos", "_2dos"}, {"a b<c", "a_b_c"}, {"", "_"}, {"Año", "Año"}};
    for (const auto& [field, element] : names) EXPECT_EQ(XmlElementName(field), element) << field;
    EXPECT_EQ(ExportFileType(0).Extension, ".txt");
    EXPECT_EQ(ExportFileType(1).Filter, "Fichiers HTML (*.htm;*.html)|*.htm;*.html");
    EXPECT_EQ(ExportFileType(3).Extension, ".xls");
    // An index such as 7 gives the catch-all filter instead of an error.
    EXPECT_EQ(ExportFileType(7).Filter, "Tous les fichiers (*)|*");
}

}  // namespace
}  // namespace vesora::MenucxGrid
