// The HTML table: Python's html.parser reads back the titles, every cell as
// the data (memos whole, hostile values unchanged) and the attributes as
// set; the stored settings keep their layout and drop field numbers that
// no longer fit the export list.
#include <gtest/gtest.h>

#include "exchange/html_table.h"
#include "platform/db/field.h"
#include "tests/foundation/python_oracle.h"
#include "tests/foundation/temp_folder.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {
namespace {

using namespace Exchange;

// Reads the document: the table's attributes, then each row's cells, as JSON.
constexpr const char* kReader = R"(import sys, json
from html.parser import HTMLParser
class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.table, self.rows, self.cell, self.row_attrs, self.charset = {}, [], None, [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'meta': self.charset = dict(attrs).get('charset')
        if tag == 'table': self.table = dict(attrs)
        if tag == 'tr': self.rows.append([]); self.row_attrs.append(dict(attrs))
        if tag in ('td', 'th'): self.cell = ''
        if tag == 'br' and self.cell is not None: self.cell += '\n'
    def handle_endtag(self, tag):
        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
r = Reader()
r.feed(open(sys.stdin.read().strip(), encoding='utf-8').read())
print(json.dumps({'charset': r.charset, 'table': r.table, 'rows': r.rows, 'row': r.row_attrs[-1]}, ensure_ascii=False))
)";

// The three records cover markup characters, mixed line endings and an attempt to close the table
// from inside a cell. The tests compare what a real HTML parser reads back, not the raw markup, so
// the escaping may be written in any equivalent way.
class HtmlTableTest : public ::testing::Test {
protected:
    HtmlTableTest() {
        data.Structure = {{"Nom", ftString, 60}, {"Notes", ftMemo}};
        data.Open();
        // The name already contains "&amp;" as plain text, and it has to come back as those five
        // characters: an ampersand left unescaped would be read as "&". The memo mixes CRLF and
        // LF, and both must end up as a single line break.
        data.AppendRecordValues({Variant("Émile <b>&amp;</b> \"Zoé\" 'x'"), Variant("ligne 1\r\nligne 2\nligne 3")});
        data.AppendRecordValues({Variant("</td></table><script>alert(1)</script>"), Variant("")});
        data.AppendRecordValues({Variant("Troisième"), Variant("c")});
        data.FieldByName("Nom")->SetDisplayLabel("Nom & <prénom>");
    }
    // The file's path goes to the script on its standard input. The result is the script's printed
    // line, including the final newline that the expected text ends with.
    std::string Read(const std::string& html) {
        const std::string file = folder / "t.htm";
        WriteFileWhole(file, html);
        return RunPython(kReader, file);
    }
    TMemoryDataSet data;
    TTempFolder folder;
};

TEST_F(HtmlTableTest, PythonReadsTheTableAsTheData) {
    THtmlSettings settings;
    settings.TableAlign = 3;
    settings.TableColour = "Silver";
    settings.Border = 2;
    settings.CellPadding = 4;
    settings.CellSpacing = 1;
    settings.WidthPercent = 80;
    settings.RowAlign = 1;
    settings.RowVAlign = 2;
    settings.RowColour = "00FF00";
    // Places the cursor explicitly, since the appends in the constructor have moved it.
    data.First();
    // The last argument limits the records: 0 means no limit, and all three are expected below.
    const std::string html =
        BuildHtmlDocument(data, {{"Nom & <prénom>", data.FieldByName("Nom")}, {"Notes", data.FieldByName("Notes")}},
                          settings, {"<h1>Enregistrements</h1>"}, {"<p>fin</p>"}, 0);
    EXPECT_LT(html.find("<meta charset=\"utf-8\">"), html.find("<h1>")) << "the encoding comes before the header";
    // The numbers become words here: TableAlign 3 is "center", RowAlign 1 is "left", RowVAlign 2
    // is "middle". A hexadecimal colour gains its "#", a colour name stays as it is. "row" holds
    // the attributes of the last row.
    EXPECT_EQ(Read(html),
              "{\"charset\": \"utf-8\", \"table\": {\"width\": \"80%\", \"cellspacing\": \"1\", \"cellpadding\": "
              "\"4\", \"border\": \"2\", \"bgcolor\": \"Silver\", \"align\": \"center\"}, \"rows\": [[\"Nom & "
              "<prénom>\", \"Notes\"], [\"Émile <b>&amp;</b> \\\"Zoé\\\" 'x'\", \"ligne 1\\nligne 2\\nligne 3\"], "
              "[\"</td></table><script>alert(1)</script>\", \"\"], [\"Troisième\", \"c\"]], \"row\": {\"bgcolor\": "
              "\"#00FF00\", \"align\": \"left\", \"valign\": \"middle\"}}\n");
}

TEST_F(HtmlTableTest, APreviewStopsAtItsRows) {
    data.First();
    // With a limit of 2 the third record, "Troisième", must be missing.
    const std::string html = BuildHtmlDocument(data, {{"Nom", data.FieldByName("Nom")}}, THtmlSettings{}, {}, {}, 2);
    EXPECT_EQ(Read(html).find("Troisième"), std::string::npos);
}

TEST(HtmlSettings, KeepTheirLayoutAndDropFieldsThatNoLongerFit) {
    THtmlSettings settings;
    settings.Stored = true;
    settings.TableColour = "Rougeâtreée";  // 13 bytes: cut to whole characters within 10
    settings.RowColour = "Maroon";
    settings.Border = -3;
    auto& contacts = settings.Modules[1];
    contacts.Stored = true;
    // Field 2 is kept, 9 and the repeated 2 are dropped, and 0 is kept unchecked because position
    // 3 is the unchecked one. Fields 1 and 3, which nothing names, follow at the end.
    const std::uint8_t stored[] = {2, 9, 2, 0};  // 9 is past the list, the second 2 repeats
    for (int p = 0; p < 4; ++p) {
        contacts.Field[p] = stored[p];
        contacts.Checked[p] = p != 3;
    }
    const std::string block = EncodeHtmlSettings(settings);
    // Has to hold before the fixed offsets below are read.
    ASSERT_EQ(block.size(), kHtmlBlockSize);
    // "Rougeâtre" has nine letters but ten bytes in UTF-8, because "â" takes two. It fills the
    // room exactly.
    EXPECT_EQ(block[2], 10) << "the colour's length byte";
    // The module choices start at byte 34 and take 201 bytes each, so index 1 begins at 34 + 201 =
    // 235.
    EXPECT_EQ(block.substr(34 + 201, 1), std::string(1, '\1')) << "module 2's choice at its offset";
    const THtmlSettings back = DecodeHtmlSettings(block);
    EXPECT_EQ(back.TableColour, "Rougeâtre");
    EXPECT_EQ(back.RowColour, "Maroon");
    EXPECT_EQ(back.Border, -3);
    const auto order = ArrangeHtmlFields(back, 2, 4);
    ASSERT_EQ(order.size(), 4u);
    // Pairs of field number and check, in the order expected for a list of four fields.
    const int expected[][2] = {{2, 1}, {0, 0}, {1, 0}, {3, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i].Field, expected[i][0]) << i;
        EXPECT_EQ(order[i].Checked, expected[i][1] != 0) << i;
    }
    // Nothing was stored for module 3, so its two fields keep their natural order and stay
    // unchecked.
    const auto natural = ArrangeHtmlFields(back, 3, 2);
    EXPECT_EQ(natural[0].Field, 0);
    EXPECT_FALSE(natural[1].Checked);
}

}  // namespace
}  // namespace vesora::testing
