// Our RTF as other programs read it (unrtf, the office suite headless), and
// RTF the office suite writes as we read it. One office run per batch.
#include <gtest/gtest.h>

#include "tests/support/command_output.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "platform/richtext/rtf_content.h"
#include "tests/platform/richtext/model_blocks.h"

namespace vesora::richtext {
namespace {

namespace fs = std::filesystem;


// Passes RTF between this code and other programs in both directions. WriteRtf output goes to a
// file in the fixture's folder, unrtf or Office() converts it, and Read fetches the result for a
// search; the other way, the office suite turns HTML or OpenDocument into RTF, which ReadRtf makes
// into a model again. Lists and tables are compared in a reduced form, by ListItems, OfficeNumbers
// and Shape, because list numbers and details of layout differ between writers.
std::string Read(const fs::path& path) {
    // A file that isn't there gives an empty string and no error, so a conversion that failed
    // shows up as text not found in the checks after it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Our document with every construct the model has.
std::string OurDocument() {
    TRtfContent c;
    auto text = [](const char* s, TCharFormat f = {}) {
        TRun r;
        r.Text = s;
        r.Format = f;
        return r;
    };
    TCharFormat bold;
    bold.Bold = true;
    TCharFormat link;
    link.Href = "https://exemple.fr/";
    TParagraph first;
    // Three runs with the format changing inside the paragraph, and characters from Latin-1, from
    // beyond it and from Chinese, which take different ways through RTF's escapes.
    first.Runs = {text("Premier "), text("gras", bold), text(" été € 中")};
    TParagraph second;
    second.Runs = {text("Voir "), text("le site", link)};
    TTable table;
    table.Columns = 3;
    for (int r = 0; r < 3; ++r) {
        std::vector<TCell> row;
        for (int col = 0; col < 3; ++col) {
            // The first row has two cells for three columns: C00 covers columns 0 and 1, and C02
            // keeps Column 2. No cell stands in for the covered place.
            if (r == 0 && col == 1) continue;  // merged into the first cell
            TCell cell;
            cell.Column = col;
            cell.ColSpan = r == 0 && col == 0 ? 2 : 1;
            TParagraph p;
            // Text names row and column, so "C21" is the middle cell of the last row. The run
            // copies it before the temporary string is gone.
            p.Runs = {text(("C" + std::to_string(r) + std::to_string(col)).c_str())};
            cell.Blocks.push_back(TBlock{p});
            row.push_back(std::move(cell));
        }
        table.Rows.push_back(std::move(row));
    }
    TParagraph last;
    last.Runs = {text("Fin")};
    c.Body = {TBlock{first}, TBlock{second}, TBlock{table}, TBlock{last}};
    TParagraph head;
    head.Runs = {text("Entête")};
    c.Header = {TBlock{head}};
    return WriteRtf(c);
}

// Gives a test a folder of its own and a way to run the office suite in it. Without soffice the
// test is skipped, the unrtf part included.
class OtherReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so dir_ is still empty when TearDown runs.
        if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice absent";
        // The process number keeps test programs running at the same time apart. Tests within one
        // process share the name, so whatever is left there is removed first.
        dir_ = fs::temp_directory_path() / ("vesora_rtf_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Converts files lying in dir_ and leaves the results in dir_/out under the same base name.
    // Both arguments go into the shell command as they are: a filter name with spaces or brackets
    // needs its own quotes, and files may hold several names or further options.
    std::string Office(const std::string& to, const std::string& files) {
        // A home and a profile inside the folder keep the run away from the user's settings and
        // from an office already open, and they vanish with the folder.
        return CommandOutput("cd '" + dir_.string() + "' && HOME='" + dir_.string() +
                   "' soffice -env:UserInstallation=file://" + dir_.string() +
                   "/profile --headless --convert-to " + to + " --outdir out " + files + " 2>&1");
    }
    fs::path dir_;
};

TEST_F(OtherReaders, UnrtfAndTheOfficeSuiteReadOurRtf) {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a program reads it.
    std::ofstream(dir_ / "ours.rtf") << OurDocument();
    std::string html = CommandOutput("unrtf --html '" + (dir_ / "ours.rtf").string() + "' 2>/dev/null");
    // unrtf writes characters beyond ASCII as entities: 中 is U+4E2D, decimal 20013.
    for (const char* expected : {"Premier ", "gras", " &eacute;t&eacute; &euro; &#20013;", "Voir ", "le site", "C00",
                                 "C22", "Fin", "<b>"})
        EXPECT_NE(html.find(expected), std::string::npos) << expected << " in\n" << html;

    // The encoding is named so that the text can be compared byte for byte with the UTF-8 literals
    // below. The inner quotes shield the brackets from the shell.
    Office("'txt:Text (encoded):UTF8'", "ours.rtf");
    std::string office = Read(dir_ / "out/ours.txt");
    // The first paragraph is looked for in one piece, which shows that its three runs join without
    // lost or added spaces.
    for (const char* expected : {"Premier gras été € 中", "Voir le site", "C00", "C21", "Fin"})
        EXPECT_NE(office.find(expected), std::string::npos) << expected << " in\n" << office;
    Office("html", "ours.rtf");
    std::string officeHtml = Read(dir_ / "out/ours.html");
    EXPECT_NE(officeHtml.find("https://exemple.fr/"), std::string::npos);
    // Comes from C00, the one cell of the document with a ColSpan of 2.
    EXPECT_NE(officeHtml.find("colspan=\"2\""), std::string::npos) << "the merged cell";
    EXPECT_NE(officeHtml.find("<b>gras</b>"), std::string::npos);
}

TEST_F(OtherReaders, WeReadTheOfficeSuitesRtf) {
    std::ofstream(dir_ / "theirs.html")
        << "<html><body><p>Un <b>gras</b> et <i>italique</i> été</p>"
           "<table border=1><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></table>"
           "<p><a href=\"https://exemple.fr/\">lien</a></p></body></html>";
    // The import filter is named so that the HTML opens as a Writer document, which can be saved
    // as RTF.
    Office("rtf", "--infilter='HTML (StarWriter)' theirs.html");
    TReadResult r = ReadRtf(Read(dir_ / "out/theirs.rtf"));
    EXPECT_EQ(r.Error, "");
    std::string all;
    bool bold = false, italic = false, link = false, table = false;
    // A std::function, since the lambda calls itself for the blocks of a cell. It gathers the text
    // into all and sets the flags through its captures.
    std::function<void(const std::vector<TBlock>&)> walk = [&](const std::vector<TBlock>& blocks) {
        for (const TBlock& b : blocks) {
            if (auto* p = std::get_if<TParagraph>(&b.Value)) {
                for (const TRun& run : p->Runs) {
                    if (run.kind != TRun::rkText) continue;
                    all += run.Text;
                    // The flag counts only on the run that holds the word, so bold set elsewhere
                    // doesn't pass, and once set it stays set.
                    bold = bold || (run.Format.Bold && run.Text.find("gras") != std::string::npos);
                    italic = italic || (run.Format.Italic && run.Text.find("italique") != std::string::npos);
                    link = link || run.Format.Href == "https://exemple.fr/";
                }
                // The line feed keeps the end of one paragraph and the start of the next from
                // forming a phrase that neither contains.
                all += "\n";
            } else {
                const TTable& t = std::get<TTable>(b.Value);
                // The table must have its true size, 2 by 2; its cells are walked as well, so
                // their text lands in all.
                table = table || (t.Rows.size() == 2 && t.Columns == 2);
                for (const auto& row : t.Rows)
                    for (const TCell& cell : row) walk(cell.Blocks);
            }
        }
    };
    walk(r.Content.Body);
    EXPECT_NE(all.find("Un gras et italique été"), std::string::npos) << all;
    EXPECT_TRUE(bold);
    EXPECT_TRUE(italic);
    EXPECT_TRUE(link);
    EXPECT_TRUE(table);
}

// The list paragraphs of a document in order: their text, kind, level and
// list, the lists numbered 1, 2... as they first come.
struct TListItem {
    std::string Text;
    int Style, Level, List;
    bool operator==(const TListItem&) const = default;
};
// Lets a failed comparison print the items in readable form.
std::ostream& operator<<(std::ostream& out, const TListItem& i) {
    return out << "{" << i.Text << " " << i.Style << " " << i.Level << " " << i.List << "}";
}
// Paragraphs with a ListId belong together wherever they stand. Those without one form a list
// until a plain paragraph or a table comes between. Lists inside table cells aren't entered. The
// ids are renumbered at the end, so two documents compare equal if their paragraphs are grouped
// alike, whatever numbers their writers chose.
std::vector<TListItem> ListItems(const std::vector<TBlock>& blocks) {
    std::vector<TListItem> items;
    std::map<int, int> lists;
    int unnamed = 0;
    for (const TBlock& b : blocks) {
        const auto* p = std::get_if<TParagraph>(&b.Value);
        if (!p || p->ListStyle == lsNone) {
            unnamed = 0;
            continue;
        }
        // A reference into the map or to unnamed, so the number given below is remembered for the
        // paragraphs that follow. An id met for the first time starts at 0.
        int& list = p->ListId ? lists[p->ListId] : unnamed;
        // Unique, because an item is added after each number given, which makes the next sum
        // larger. In the test below the first list gets 100 and the second, after five items, 105.
        if (!list) list = int(lists.size()) + 100 + int(items.size());
        std::string text;
        for (const TRun& r : p->Runs) text += r.Text;
        items.push_back({text, p->ListStyle, p->ListLevel, list});
    }
    std::map<int, int> order;
    // The size is taken before the insertion, so a new list gets the next number, while a known
    // one keeps its first: 100, 100, 105 become 1, 1, 2.
    for (TListItem& i : items) i.List = order.try_emplace(i.List, int(order.size()) + 1).first->second;
    return items;
}

// The numbers the office suite gives list paragraphs, read from the
// "\listtext" of each in the RTF it writes, with their "\ilvl" and "\ls".
std::vector<std::string> OfficeNumbers(const std::string& rtf) {
    // Gives one string per list paragraph, such as "ii. 1 1": label, level and list number.
    std::vector<std::string> out;
    static const std::regex item(R"(\{\\listtext\\pard\\plain ([^}]*)\\tab\}\\ilvl(\d+)\\ls(\d+))");
    for (std::sregex_iterator it(rtf.begin(), rtf.end(), item), end; it != end; ++it) {
        std::string label = (*it)[1];
        // The bullet is U+2022, decimal 8226, and becomes "*". Otherwise the label is what follows
        // the last space, past any control words; with no space, npos + 1 is 0 and the whole text
        // is kept.
        label = label.find("\\u8226") != std::string::npos ? "*" : label.substr(label.find_last_of(' ') + 1);
        out.push_back(label + " " + (*it)[2].str() + " " + (*it)[3].str());
    }
    return out;
}

// Lists of every kind on two levels, lists apart from each other, and a
// table inside a table's cell beside one with merged cells: the office
// suite reads ours as written, and we read what it writes of them and of
// its own document. One run of the office suite for all.
TEST_F(OtherReaders, ListsAndTablesInCellsBothWays) {
    TRtfContent lists;
    // The paragraphs "entre" end the lists without an id, which makes six lists of 14 items: alpha
    // to gamma with two roman items inside, Premier and Second, puce, un to A, encore, and the
    // pair with id 7.
    lists.Body = {ParagraphBlock("alpha", lsLowerLetter), ParagraphBlock("beta", lsLowerLetter), ParagraphBlock("un", lsLowerRoman, 1),
                  ParagraphBlock("deux", lsLowerRoman, 1), ParagraphBlock("gamma", lsLowerLetter), ParagraphBlock("entre"),
                  ParagraphBlock("Premier", lsUpperRoman), ParagraphBlock("Second", lsUpperRoman), ParagraphBlock("entre"),
                  ParagraphBlock("puce", lsBullet), ParagraphBlock("entre"), ParagraphBlock("un", lsDecimal), ParagraphBlock("deux", lsDecimal),
                  ParagraphBlock("A", lsUpperLetter, 1), ParagraphBlock("entre"), ParagraphBlock("encore", lsDecimal),
                  // A list of the source goes on past a paragraph outside it.
                  ParagraphBlock("suite", lsDecimal, 0, 7), ParagraphBlock("entre"), ParagraphBlock("fin", lsDecimal, 0, 7)};
    TTable inner;
    inner.Columns = 2;
    inner.Rows = {{CellOf({ParagraphBlock("x1")}, 0), CellOf({ParagraphBlock("y1")}, 1)}, {CellOf({ParagraphBlock("x2")}, 0), CellOf({ParagraphBlock("y2")}, 1)}};
    TTable nested;
    nested.Columns = 2;
    // The inner table stands in the middle row after a paragraph, so text before it, a cell beside
    // it and a row below must all keep their places.
    nested.Rows = {{CellOf({ParagraphBlock("A1")}, 0), CellOf({ParagraphBlock("B1")}, 1)},
                   {CellOf({ParagraphBlock("A2"), TBlock{inner}}, 0), CellOf({ParagraphBlock("B2")}, 1)},
                   {CellOf({ParagraphBlock("A3")}, 0), CellOf({ParagraphBlock("B3")}, 1)}};
    // Uneven columns, merged cells over two of them.
    TTable merged;
    merged.Columns = 4;
    merged.Rows = {{CellOf({ParagraphBlock("a")}, 0), CellOf({ParagraphBlock("b")}, 1), CellOf({ParagraphBlock("c")}, 2),
                    CellOf({ParagraphBlock("d")}, 3)},
                   {CellOf({ParagraphBlock("e")}, 0, 2), CellOf({ParagraphBlock("f")}, 2), CellOf({ParagraphBlock("g")}, 3)},
                   {CellOf({ParagraphBlock("h")}, 0), CellOf({ParagraphBlock("i")}, 1, 2), CellOf({ParagraphBlock("j")}, 3)}};
    const int columnWidths[] = {600, 2400, 1200, 1800};
    // A merged cell gets the widths of all the columns it covers: 600 + 2400 for "e", 2400 + 1200
    // for "i". With unequal columns, a cell set under the wrong one has the wrong edges.
    for (auto& row : merged.Rows)
        for (TCell& c : row)
            for (int k = c.Column; k < c.Column + c.ColSpan; ++k) c.WidthTwips += columnWidths[k];
    TRtfContent tables;
    tables.Body = {TBlock{nested}, ParagraphBlock("entre"), TBlock{merged}, ParagraphBlock("fin")};
    const std::string ourTables = "[A1|B1/A2 [x1|y1/x2|y2]|B2/A3|B3] entre [a|b|c|d/e@0+2|f|g/h|i@1+2|j] fin";
    // Our own writer and reader must agree first. Otherwise a difference further down couldn't be
    // laid to the way through the office suite.
    ASSERT_EQ(Shape(ReadRtf(WriteRtf(tables)).Content.Body), ourTables);
    std::ofstream(dir_ / "lists.rtf") << WriteRtf(lists);
    std::ofstream(dir_ / "tables.rtf") << WriteRtf(tables);

    // Theirs: the same lists and a table in a cell, in their own format.
    const char* style = "<text:list-level-style-number text:level=\"%d\" style:num-format=\"%s\" style:num-suffix=\".\"/>";
    // Fills the template above; levels count from 1 here, while ListLevel counts from 0.
    auto level = [&](int n, const char* format) {
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, style, n, format);
        return std::string(buffer);
    };
    // A list one level down goes in through more, since OpenDocument nests it inside the item it
    // follows.
    auto item = [](const std::string& text, const std::string& more = "") {
        return "<text:list-item><text:p>" + text + "</text:p>" + more + "</text:list-item>";
    };
    auto list = [](const char* name, const std::string& items) {
        return std::string("<text:list text:style-name=\"") + name + "\">" + items + "</text:list>";
    };
    auto cell = [](const std::string& inside) { return "<table:table-cell>" + inside + "</table:table-cell>"; };
    // The column count is fixed, so every row passed in must have two cells.
    auto table = [&](const std::vector<std::vector<std::string>>& rows) {
        std::string out = "<table:table><table:table-column table:number-columns-repeated=\"2\"/>";
        for (const auto& row : rows) {
            out += "<table:table-row>";
            for (const std::string& c : row) out += cell(c);
            out += "</table:table-row>";
        }
        return out + "</table:table>";
    };
    auto p = [](const std::string& text) { return "<text:p>" + text + "</text:p>"; };
    // A flat OpenDocument file, the whole document in one XML text. L4 and L5 are both decimal but
    // separate styles, so that "encore" starts a new list as it does in ours.
    std::ofstream(dir_ / "theirs.fodt")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:automatic-styles>"
           "<text:list-style style:name=\"L1\">" << level(1, "a") << level(2, "i") << "</text:list-style>"
           "<text:list-style style:name=\"L2\">" << level(1, "I") << "</text:list-style>"
           "<text:list-style style:name=\"L3\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"•\"/>"
           "</text:list-style>"
           "<text:list-style style:name=\"L4\">" << level(1, "1") << level(2, "A") << "</text:list-style>"
           "<text:list-style style:name=\"L5\">" << level(1, "1") << "</text:list-style>"
           "</office:automatic-styles><office:body><office:text>"
        << list("L1", item("alpha") + item("beta", list("L1", item("un") + item("deux"))) + item("gamma")) << p("entre")
        << list("L2", item("Premier") + item("Second")) << p("entre") << list("L3", item("puce")) << p("entre")
        << list("L4", item("un") + item("deux", list("L4", item("A")))) << p("entre") << list("L5", item("encore"))
        << table({{p("A1"), p("B1")},
                  {p("A2") + table({{p("x1"), p("y1")}, {p("x2"), p("y2")}}) + p("après"), p("B2")},
                  {p("A3"), p("B3")}})
        << p("fin") << "</office:text></office:body></office:document>\n";

    // Starting the office suite is slow, so the three files go through one run and are read back
    // separately.
    Office("rtf", "lists.rtf tables.rtf theirs.fodt");
    const std::string officeLists = Read(dir_ / "out/lists.rtf");
    const std::string officeTables = Read(dir_ / "out/tables.rtf");
    const std::string theirs = Read(dir_ / "out/theirs.rtf");

    // What the office suite numbers: letters and roman numbers, the second
    // level, a list apart from the one before starting again at 1, the
    // source's list going on.
    std::vector<std::string> numbers = OfficeNumbers(officeLists);
    // "c." after "ii." shows the outer list going on past its inner one. The last three are
    // "encore" starting anew, then "suite" and "fin" counting 1 and 2 across the paragraph between
    // them.
    std::vector<std::string> expected = {"a.", "b.", "i.", "ii.", "c.", "I.", "II.", "*", "1.", "2.",
                                         "A.", "1.", "1.", "2."};
    // Stops here when an item is missing, since the three lists compared below match by position.
    ASSERT_EQ(numbers.size(), expected.size()) << officeLists;
    std::vector<std::string> labels, levels;
    std::map<std::string, int> listOf;
    std::vector<int> lists_;
    for (const std::string& n : numbers) {
        // Splitting at white space works because a label never holds a space: OfficeNumbers cut it
        // after the last one.
        std::istringstream in(n);
        std::string label, lvl, ls;
        in >> label >> lvl >> ls;
        labels.push_back(label);
        levels.push_back(lvl);
        // Renumbers by first appearance, as ListItems does, because the office suite chooses its
        // own list numbers.
        lists_.push_back(listOf.try_emplace(ls, int(listOf.size()) + 1).first->second);
    }
    EXPECT_EQ(labels, expected) << officeLists;
    EXPECT_EQ(levels, (std::vector<std::string>{"0", "0", "1", "1", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0"}));
    // Level 1 items share the number of the list around them, and the two items of id 7 share 6
    // although a plain paragraph parts them.
    EXPECT_EQ(lists_, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6}));

    // We read what it wrote of ours as we wrote it, and its own document
    // alike.
    const std::vector<TListItem> ourItems = ListItems(lists.Body);
    TReadResult back = ReadRtf(officeLists);
    EXPECT_EQ(back.Error, "");
    // The comparison covers text, kind, level and grouping; the raw list ids are free to differ.
    EXPECT_EQ(ListItems(back.Content.Body), ourItems);
    TReadResult their = ReadRtf(theirs);
    EXPECT_EQ(their.Error, "");
    std::vector<TListItem> theirItems = ourItems;
    // Leaves out "suite" and "fin", the two items with id 7, and keeps the twelve before them.
    theirItems.resize(theirItems.size() - 2);  // their document has no list going on
    EXPECT_EQ(ListItems(their.Content.Body), theirItems);

    // Tables: the inner table stays in its cell, the cells after a merged
    // one stand under their own columns.
    EXPECT_NE(officeTables.find("\\nestcell"), std::string::npos) << officeTables;
    TReadResult tablesBack = ReadRtf(officeTables);
    EXPECT_EQ(tablesBack.Error, "");
    // The merged cells must come back with their columns too: "e@0+2" and "i@1+2" fail if a span
    // or a starting column is lost.
    EXPECT_EQ(Shape(tablesBack.Content.Body), ourTables) << officeTables;
    // (A cell ending in a table it writes without the cell's end, and
    // reads back with the next cell inside: a paragraph follows the table.)
    std::string theirShape = Shape(their.Content.Body);
    // A search and not a full comparison, since the list paragraphs stand before the table in the
    // same body.
    EXPECT_NE(theirShape.find("[A1|B1/A2 [x1|y1/x2|y2] après|B2/A3|B3] fin"), std::string::npos) << theirShape;
}

}  // namespace
}  // namespace vesora::richtext
