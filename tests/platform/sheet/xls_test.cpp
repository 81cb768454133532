// ".xls" files: our own round trip, files read by another reader (xlrd) and
// written by another writer (xlwt), damaged streams refused without a crash,
// and files replaced whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/sheet/evaluator.h"
#include "platform/sheet/xls_file.h"
#include "tests/support/test_data_dir.h"

namespace vesora::sheet {
namespace {

namespace fs = std::filesystem;

class TScratch {
public:
    TScratch() {
        char name[] = "/tmp/vesora_sheet_XXXXXX";
        dir_ = mkdtemp(name);
    }
    ~TScratch() { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    EXPECT_EQ(pclose(p), 0) << command << "\n" << out;
    return out;
}

std::shared_ptr<TFormula> F(const std::string& text) { return std::make_shared<TFormula>(ParseFormula(text)); }

// Two sheets with every kind of value, styles, sizes and merges.
TWorkbook SampleBook() {
    TWorkbook book;
    book.Sheets.push_back(std::make_unique<TSheet>("Résumé"));
    TSheet& s = book.Sheet(0);
    TFont bold;
    bold.Bold = true;
    bold.Colour = 10;  // red
    bold.Name = "Arial";
    TCellStyle title;
    title.Font = book.FontIndex(bold);
    title.HAlign = THAlign::Centre;
    title.Bottom = {1, 8};
    title.Format = 164;
    book.Formats[164] = "0.000";
    uint16_t titleStyle = book.StyleIndex(title);
    s.At(0, 0).Value = TValue::Of(std::string("Dépenses"));
    s.At(0, 0).Style = titleStyle;
    s.At(1, 0).Value = TValue::Of(1.5);
    s.At(2, 0).Value = TValue::Of(-2.0);
    s.At(3, 0).Value = TValue::Of(1e300);
    s.At(4, 0).Formula = F("=SUM(A2:A3)*2");
    s.At(5, 0).Formula = F("=A1&\" €\"");
    s.At(6, 0).Formula = F("=1/0");
    s.At(7, 0).Formula = F("=A2>1");
    s.At(0, 1).Value = TValue::Bool(true);
    s.At(1, 1).Value = TValue::Error(TErrorCode::NA);
    s.At(2, 1).Style = titleStyle;  // styled, empty
    s.Merges.push_back({9, 0, 10, 2});
    s.ColumnWidths[0] = 5000;
    s.HiddenColumns[3] = true;
    s.RowHeights[1] = 600;
    s.SetRowHidden(2, true);
    // Enough distinct texts to spill the shared strings over several records.
    for (int i = 0; i < 3000; ++i) s.At(20 + i, 4).Value = TValue::Of("texte n° " + std::to_string(i));
    s.At(19, 4).Value = TValue::Of(std::string(20000, 'z'));
    book.Sheet(1).At(0, 0).Value = TValue::Of(std::string("deuxième"));
    Recalculate(book);
    return book;
}

void ExpectSameCells(const TWorkbook& a, const TWorkbook& b) {
    ASSERT_EQ(a.SheetCount(), b.SheetCount());
    for (int i = 0; i < a.SheetCount(); ++i) {
        const TSheet &x = a.Sheet(i), &y = b.Sheet(i);
        EXPECT_EQ(x.Name, y.Name);
        x.ForEach([&](int r, int c, const TCell& cell) {
            const TCell* other = y.Find(r, c);
            ASSERT_TRUE(other) << x.Name << " " << CellName(r, c);
            EXPECT_EQ(cell.Value, other->Value) << CellName(r, c);
            EXPECT_EQ(bool(cell.Formula), bool(other->Formula)) << CellName(r, c);
            if (cell.Formula) {
                EXPECT_EQ(FormulaText(*cell.Formula), FormulaText(*other->Formula));
            }
            EXPECT_EQ(a.Styles.at(cell.Style), b.Styles.at(other->Style)) << CellName(r, c);
        });
        EXPECT_EQ(x.Merges, y.Merges);
        for (auto [col, width] : x.ColumnWidths) EXPECT_EQ(y.ColumnWidths.at(col), width) << col;
        EXPECT_EQ(x.HiddenColumns, y.HiddenColumns);
        EXPECT_EQ(x.RowHeights, y.RowHeights);
        EXPECT_EQ(x.HiddenRows, y.HiddenRows);
    }
}

TEST(XlsFiles, OurFilesReadBackWithTheSameCells) {
    TWorkbook book = SampleBook();
    TWorkbook back = ReadXls(WriteXls(book));
    ExpectSameCells(book, back);
    EXPECT_EQ(back.Fonts.at(back.Styles.at(back.Sheet(0).Find(0, 0)->Style).Font).Name, "Arial");
    EXPECT_EQ(back.Formats.at(164), "0.000");
    EXPECT_FALSE(back.Incomplete);
}

TEST(XlsFiles, AnotherReaderSeesOurValuesAndFormatting) {
    TScratch scratch;
    TWorkbook book = SampleBook();
    SaveXlsFile(book, scratch.Path("ours.xls"));
    std::string dump = Shell("/usr/bin/python3 " + TestDataDir() + "/xlrd_dump.py " + scratch.Path("ours.xls"));
    for (const char* line : {
             "sheet Résumé\n", "sheet Feuille 1\n",
             "cell 0 0 text Dépenses\n", "cell 1 0 number 1.5\n", "cell 3 0 number 1e+300\n",
             "cell 4 0 number -1.0\n", "cell 5 0 text Dépenses €\n", "cell 6 0 error #DIV/0!\n",
             "cell 7 0 bool 1\n", "cell 0 1 bool 1\n", "cell 1 1 error #N/A\n",
             "font 0 0 Arial 200 1 0 (255, 0, 0) 2\n",
             "merge 9 10 0 2\n", "column 0 5000 0\n", "column 3 2048 1\n",
             "row 1 600 0\n", "row 2 255 1\n",
             "cell 3019 4 text texte n° 2999\n", "cell 0 0 text deuxième\n"}) {
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    }
    EXPECT_NE(dump.find("cell 19 4 text " + std::string(20000, 'z') + "\n"), std::string::npos);
}

TEST(XlsFiles, FilesOfAnotherWriterReadWithTheirCells) {
    TScratch scratch;
    Shell("/usr/bin/python3 " + TestDataDir() + "/xlwt_make.py " + scratch.Path("theirs.xls"));
    TWorkbook book = LoadXlsFile(scratch.Path("theirs.xls"));
    ASSERT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.Sheet(0).Name, "Données");
    EXPECT_EQ(book.Sheet(1).Name, "Deux");
    Recalculate(book);
    const TSheet& s = book.Sheet(0);
    struct { int Row, Col; const char* Shown; const char* Formula; } cells[] = {
        {0, 0, "Libellé", nullptr},  {1, 0, "1,5", nullptr}, {2, 0, "2", nullptr},
        {4, 0, "6,75", "=SUM(A2:A4)"}, {5, 0, "5", "=A2*2+$A$3"},
        {6, 0, "grand", "=IF(A2>1,\"grand\",\"petit\")"}, {7, 0, "0,75", "=AVERAGE(A2:A4)-MIN(A2:A4)"},
        {0, 1, "VRAI", nullptr}, {1, 1, "123456", nullptr}, {9, 0, "fusion", nullptr},
    };
    for (const auto& c : cells) {
        const TCell* cell = s.Find(c.Row, c.Col);
        ASSERT_TRUE(cell) << CellName(c.Row, c.Col);
        EXPECT_EQ(DisplayText(cell->Value), c.Shown) << CellName(c.Row, c.Col);
        if (c.Formula) {
            ASSERT_TRUE(cell->Formula);
            EXPECT_EQ(FormulaText(*cell->Formula), c.Formula);
        }
    }
    const TCellStyle& title = book.Styles.at(s.Find(0, 0)->Style);
    EXPECT_TRUE(book.Fonts.at(title.Font).Bold);
    EXPECT_EQ(book.ColourRgb(book.Fonts.at(title.Font).Colour), 0xFF0000u);
    EXPECT_EQ(title.HAlign, THAlign::Centre);
    EXPECT_EQ(s.Merges, (std::vector<TRange>{{9, 0, 10, 2}}));
    EXPECT_EQ(s.ColumnWidths.at(0), 5000);
    EXPECT_EQ(DisplayText(book.Sheet(1).Find(0, 0)->Value), "été");
    EXPECT_EQ(DisplayText(book.Sheet(1).Find(1, 0)->Value), "2,35");

    // And what we write from it reads again the same.
    ExpectSameCells(book, ReadXls(WriteXls(book)));
}

// Little-endian record helpers for hand-made damaged streams.
struct TStream {
    std::vector<uint8_t> Bytes;
    TStream& Rec(uint16_t type, std::vector<uint8_t> data) {
        Bytes.push_back(uint8_t(type)), Bytes.push_back(uint8_t(type >> 8));
        Bytes.push_back(uint8_t(data.size())), Bytes.push_back(uint8_t(data.size() >> 8));
        Bytes.insert(Bytes.end(), data.begin(), data.end());
        return *this;
    }
};

std::vector<uint8_t> Le(std::initializer_list<uint32_t> words16) {
    std::vector<uint8_t> out;
    for (uint32_t w : words16) out.push_back(uint8_t(w)), out.push_back(uint8_t(w >> 8));
    return out;
}

// Globals with one sheet whose records are `cells`; the sheet offset patched.
std::vector<uint8_t> OneSheet(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& cells,
                              std::vector<uint8_t> sst = {}, int32_t offsetShift = 0) {
    TStream s;
    s.Rec(0x0809, Le({0x0600, 0x0005, 0, 0, 0, 0, 0, 0}));
    s.Rec(0x0031, {0xC8, 0, 0, 0, 0xFF, 0x7F, 0x90, 1, 0, 0, 0, 0, 0, 0, 1, 0, 'A'});
    std::vector<uint8_t> xf(20, 0);
    s.Rec(0x00E0, xf);
    size_t patch = s.Bytes.size() + 4;
    s.Rec(0x0085, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
    if (!sst.empty()) s.Rec(0x00FC, sst);
    s.Rec(0x000A, {});
    uint32_t at = uint32_t(int32_t(s.Bytes.size()) + offsetShift);
    std::memcpy(s.Bytes.data() + patch, &at, 4);
    s.Rec(0x0809, Le({0x0600, 0x0010, 0, 0, 0, 0, 0, 0}));
    for (auto& [type, data] : cells) s.Rec(type, data);
    s.Rec(0x000A, {});
    return s.Bytes;
}

TEST(XlsFiles, DamagedStreamsAreRefusedNotCrashed) {
    std::vector<uint8_t> number = Le({0, 0, 0, 0, 0, 0, 0x3FF0});  // A1 = 1
    ASSERT_NO_THROW(ReadXlsStream(OneSheet({{0x0203, number}})));
    EXPECT_EQ(ReadXlsStream(OneSheet({{0x0203, number}})).Sheet(0).Find(0, 0)->Value, TValue::Of(1.0));

    std::vector<uint8_t> longRecord = OneSheet({{0x0203, number}});
    longRecord[longRecord.size() - 4 - 18 + 2] = 0xFF;  // the NUMBER's length runs past the end

    struct { const char* What; std::vector<uint8_t> Stream; } cases[] = {
        {"empty", {}},
        {"length past the end", longRecord},
        {"BIFF5 version", [] { auto s = OneSheet({}); s[4] = 0x00; s[5] = 0x05; return s; }()},
        {"column 300", OneSheet({{0x0203, Le({0, 300, 0, 0, 0, 0, 0x3FF0})}})},
        {"truncated cell", OneSheet({{0x0203, Le({0, 0, 0})}})},
        {"shared string missing", OneSheet({{0x00FD, Le({0, 0, 0, 5, 0})}}, Le({1, 0, 1, 0, 1, 0, 'a'}))},
        {"shared string count beyond the data", OneSheet({}, Le({1, 0, 0xFFFF, 0x7FFF}))},
        {"shared string longer than its record", OneSheet({}, Le({1, 0, 1, 0, 900, 0}))},
        {"sheet offset inside a record", OneSheet({{0x0203, number}}, {}, 2)},
        {"sheet offset past the end", OneSheet({}, {}, 100000)},
        {"multiple values with a wrong last column", OneSheet({{0x00BD, Le({0, 0, 0, 2, 0x3FF0, 7})}})},
        {"merge upside down", OneSheet({{0x00E5, Le({1, 5, 2, 0, 0})}})},
        {"columns upside down", OneSheet({{0x007D, Le({9, 3, 100, 0, 0, 0})}})},
        {"formula tokens past the record", OneSheet({{0x0006, Le({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0x1E, 1})}})},
        {"no end of sheet", [] { auto s = OneSheet({}); s.resize(s.size() - 4); return s; }()},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ReadXlsStream(c.Stream), TXlsError) << c.What;
    }
}

TEST(XlsFiles, DoubtfulIndexesAndTokensAreReadSafely) {
    // An XF naming font 99 falls back to the first font; a cell naming XF 40 to the default style.
    auto book = ReadXlsStream(OneSheet({{0x0203, Le({0, 0, 40, 0, 0, 0, 0x3FF0})}}));
    EXPECT_EQ(book.Sheet(0).Find(0, 0)->Style, 0);

    // A formula whose function takes more operands than were pushed is kept
    // as stored, with its cached value, and written back byte for byte.
    // B2, cached 5.0, 7 bytes of tokens: the integer 1, then SUM of three.
    std::vector<uint8_t> formula = Le({1, 1, 0, 0, 0, 0, 0x4014, 0, 0, 0, 7});
    for (uint8_t b : {0x1E, 0x01, 0x00, 0x42, 0x03, 0x04, 0x00}) formula.push_back(b);
    auto kept = ReadXlsStream(OneSheet({{0x0006, formula}}));
    const TCell* cell = kept.Sheet(0).Find(1, 1);
    ASSERT_TRUE(cell && cell->Formula);
    EXPECT_FALSE(cell->Formula->Evaluable());
    Recalculate(kept);
    EXPECT_EQ(cell->Value, TValue::Of(5.0));
    auto again = ReadXlsStream(WriteXlsStream(kept));
    EXPECT_EQ(again.Sheet(0).Find(1, 1)->Formula->Raw, cell->Formula->Raw);
    EXPECT_EQ(again.Sheet(0).Find(1, 1)->Value, TValue::Of(5.0));
}

TEST(XlsFiles, EveryCutAndFlipOfAGoodStreamEndsCleanly) {
    TWorkbook sample = SampleBook();
    sample.Sheet(0).ShiftRows(20, -3000);  // keep the stream small
    std::vector<uint8_t> good = WriteXlsStream(sample);
    for (size_t cut = 0; cut < good.size(); cut += 3) {
        try {
            ReadXlsStream(std::vector<uint8_t>(good.begin(), good.begin() + cut));
        } catch (const TXlsError&) {
        }
    }
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 4; ++k) bad[random() % bad.size()] = uint8_t(random());
        try {
            TWorkbook book = ReadXlsStream(bad);
            Recalculate(book);
            ReadXlsStream(WriteXlsStream(book));  // whatever we read, we write readably
        } catch (const TXlsError&) {
        }
    }
}

// Long texts and formulas against the record limit of 8,224 bytes. Texts go
// on in CONTINUE records, never with the two halves of a character beyond
// U+FFFF in two records (the first shared string and a formula's cached text
// each put one exactly across the limit); a formula has no continuation, so
// the editor refuses what would not fit and the writer never lies about a
// record's length.
TEST(XlsFiles, LongTextsAndFormulasKeepToTheRecordLimit) {
    TScratch scratch;
    const std::string smile = "😀";
    const std::string shared = std::string(4105, 'a') + smile + "c";
    // xlrd counts a formula's cached text in characters against a count of
    // UTF-16 units, so its text stays in the BMP; the splitting of ours is
    // checked on the records below.
    const std::string cached = std::string(4109, 'b') + "é" + std::string(6000, 'd');
    TWorkbook book;
    TSheet& s = book.Sheet(0);
    s.At(0, 0).Value = TValue::Of(shared);
    s.At(1, 0).Value = TValue::Of(cached);
    s.At(1, 1).Formula = F("=A2");
    std::string longest = "=";
    for (int i = 0; i < 3; ++i) longest += (i ? "&\"" : "\"") + std::string(250, char('p' + i)) + "\"";
    s.At(2, 1).Formula = F(longest);
    Recalculate(book);
    ASSERT_EQ(s.Find(1, 1)->Value, TValue::Of(cached));
    SaveXlsFile(book, scratch.Path("long.xls"));

    TWorkbook back = LoadXlsFile(scratch.Path("long.xls"));
    ExpectSameCells(book, back);
    std::string dump = Shell("/usr/bin/python3 " + TestDataDir() + "/xlrd_dump.py " + scratch.Path("long.xls"));
    for (const std::string& line : {"cell 0 0 text " + shared + "\n", "cell 1 1 text " + cached + "\n",
                                    "cell 2 1 text " + std::string(250, 'p') + std::string(250, 'q') +
                                        std::string(250, 'r') + "\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line.substr(0, 40);

    // A cached text with the two halves of a character at the limit: no
    // record ends between them.
    TWorkbook wide;
    const std::string straddling = std::string(4109, 'b') + smile + "e";
    wide.Sheet(0).At(0, 0).Value = TValue::Of(straddling);
    wide.Sheet(0).At(0, 1).Formula = F("=A1");
    Recalculate(wide);
    const std::vector<uint8_t> stream = WriteXlsStream(wide);
    for (size_t at = 0; at + 4 <= stream.size();) {
        const size_t length = stream[at + 2] | stream[at + 3] << 8;
        const size_t end = at + 4 + length;
        EXPECT_FALSE(length >= 2 && stream[end - 1] == 0xD8 && stream[end - 2] == 0x3D) << "record at " << at;
        at = end;
    }
    EXPECT_EQ(ReadXlsStream(stream).Sheet(0).Find(0, 1)->Value, TValue::Of(straddling));

    // A formula read from an older save, its record past the limit (20
    // constants of 250 characters beyond U+00FF, two bytes each), still
    // opens; it cannot be written back as it is, and saying so beats a
    // record whose length lies.
    std::vector<uint8_t> tokens;
    for (int i = 0; i < 20; ++i) {
        tokens.insert(tokens.end(), {0x17, 250, 1});
        for (int k = 0; k < 250; ++k) tokens.insert(tokens.end(), {uint8_t(i), 0x01});
        if (i) tokens.push_back(0x08);
    }
    std::vector<uint8_t> record = Le({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint32_t(tokens.size())});
    record.insert(record.end(), tokens.begin(), tokens.end());
    TWorkbook old = ReadXlsStream(OneSheet({{0x0006, record}}));
    const TCell* cell = old.Sheet(0).Find(0, 0);
    ASSERT_TRUE(cell && cell->Formula);
    EXPECT_EQ(FormulaText(*cell->Formula).size(), 1 + 20 * (2 + 250 * 2) + 19u);
    try {
        WriteXlsStream(old);
        ADD_FAILURE() << "written";
    } catch (const TXlsError& e) {
        EXPECT_EQ(std::string(e.what()), "la formule de la cellule A1 est trop longue pour un classeur .xls");
    }
}

// The date system: a book counting from 1904 keeps its day numbers and says
// so again when saved, so another reader finds the same dates.
TEST(XlsFiles, BooksCountingFrom1904KeepTheirDates) {
    TScratch scratch;
    Shell("/usr/bin/python3 - '" + scratch.Path("theirs.xls") + "' <<'EOF'\n"
          "import datetime, sys, xlwt\n"
          "book = xlwt.Workbook()\n"
          "book.dates_1904 = True\n"
          "sheet = book.add_sheet('Dates')\n"
          "sheet.write(0, 0, datetime.date(2023, 3, 15), xlwt.easyxf(num_format_str='M/D/YY'))\n"
          "book.save(sys.argv[1])\n"
          "EOF\n");
    TWorkbook book = LoadXlsFile(scratch.Path("theirs.xls"));
    EXPECT_TRUE(book.Date1904);
    EXPECT_EQ(book.Sheet(0).Find(0, 0)->Value, TValue::Of(45000.0 - kDays1904));
    SaveXlsFile(book, scratch.Path("ours.xls"));
    EXPECT_TRUE(LoadXlsFile(scratch.Path("ours.xls")).Date1904);
    std::string read = Shell("/usr/bin/python3 -c \"import sys, xlrd\n"
                             "book = xlrd.open_workbook(sys.argv[1])\n"
                             "print(book.datemode, xlrd.xldate_as_tuple(book.sheet_by_index(0).cell_value(0, 0), book.datemode))\" '" +
                             scratch.Path("ours.xls") + "'");
    EXPECT_EQ(read, "1 (2023, 3, 15, 0, 0, 0)\n");

    // TODAY counts from the book's origin.
    TWorkbook today;
    today.Sheet(0).At(0, 0).Formula = F("=TODAY()");
    Recalculate(today);
    const double from1900 = today.Sheet(0).Find(0, 0)->Value.Number;
    today.Date1904 = true;
    Recalculate(today);
    EXPECT_EQ(today.Sheet(0).Find(0, 0)->Value.Number, from1900 - kDays1904);
}

// LibreOffice as another writer: a formula we show but do not evaluate
// (CHOOSE, stored with a jump table), and the 1904 origin; and as another
// reader of our long texts and formulas.
TEST(XlsFiles, LibreOfficesBooksReadAsWrittenAndOursByIt) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice absent";
    const fs::path dir = fs::temp_directory_path() / ("vesora_lo_xls_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = "Dépenses";
    std::ofstream(dir / "theirs.fods")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
           "office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
           "<office:body><office:spreadsheet>"
           "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>"
           "<table:table table:name=\"Feuille1\"><table:table-row>"
           "<table:table-cell office:value-type=\"string\"><text:p>" << text << "</text:p></table:table-cell>"
           "<table:table-cell table:formula=\"of:=[.A1]\"/>"
           "<table:table-cell table:formula=\"of:=CHOOSE(2;10;20;30)\"/>"
           "<table:table-cell office:value-type=\"float\" office:value=\"43538\"/>"
           "</table:table-row></table:table></office:spreadsheet></office:body></office:document>\n";
    const std::string command = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                                "' soffice -env:UserInstallation=file://" + dir.string() +
                                "/profile --headless --convert-to 'xls:MS Excel 97' theirs.fods >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    TWorkbook book = LoadXlsFile((dir / "theirs.xls").string());
    fs::remove_all(dir);
    const TSheet& s = book.Sheet(0);
    EXPECT_TRUE(book.Date1904);
    EXPECT_EQ(s.Find(0, 3)->Value, TValue::Of(43538.0));
    ASSERT_TRUE(s.Find(0, 1) && s.Find(0, 1)->Formula);
    EXPECT_EQ(FormulaText(*s.Find(0, 1)->Formula), "=A1");
    const TCell* choose = s.Find(0, 2);
    ASSERT_TRUE(choose && choose->Formula);
    EXPECT_FALSE(choose->Formula->Evaluable());
    EXPECT_EQ(FormulaText(*choose->Formula), "=CHOOSE(2,10,20,30)");
    EXPECT_EQ(choose->Value, TValue::Of(20.0));
    // Kept as stored, it is written back byte for byte.
    TWorkbook again = ReadXls(WriteXls(book));
    EXPECT_EQ(again.Sheet(0).Find(0, 2)->Formula->Raw, choose->Formula->Raw);
    EXPECT_EQ(FormulaText(*again.Sheet(0).Find(0, 2)->Formula), "=CHOOSE(2,10,20,30)");

    // And it reads ours: a shared text with a character beyond U+FFFF at the
    // record limit, a cached text past one record, the longest formula.
    fs::create_directories(dir);
    TWorkbook ours;
    const std::string shared = std::string(4105, 'a') + "😀" + "c";
    const std::string cached = std::string(4109, 'b') + "😀" + std::string(6000, 'd');
    ours.Sheet(0).At(0, 0).Value = TValue::Of(shared);
    ours.Sheet(0).At(1, 0).Value = TValue::Of(cached);
    ours.Sheet(0).At(1, 1).Formula = F("=A2");
    // Texts below U+0100 take their one-byte form, so four constants of 250
    // characters fit beside one of 250 "é" and one of 200 "€".
    std::string euros;
    for (int i = 0; i < 200; ++i) euros += "€";
    std::string eacute;
    for (int i = 0; i < 250; ++i) eacute += "é";
    std::string longest = "=";
    for (int i = 0; i < 4; ++i) longest += (i ? "&\"" : "\"") + std::string(250, char('p' + i)) + "\"";
    longest += "&\"" + eacute + "\"&\"" + euros + "\"";
    ours.Sheet(0).At(2, 1).Formula = F(longest);
    Recalculate(ours);
    SaveXlsFile(ours, (dir / "ours.xls").string());
    const std::string toCsv = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                              "' soffice -env:UserInstallation=file://" + dir.string() +
                              "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76' "
                              "ours.xls >/dev/null 2>&1";
    ASSERT_EQ(std::system(toCsv.c_str()), 0);
    std::ifstream in(dir / "ours.csv");
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    EXPECT_NE(csv.find(shared + ";"), std::string::npos);
    EXPECT_NE(csv.find(cached + ";" + cached), std::string::npos);
    EXPECT_NE(csv.find(std::string(250, 'p') + std::string(250, 'q') + std::string(250, 'r') + std::string(250, 's') +
                       eacute + euros),
              std::string::npos);
}

// A sheet name we accept LibreOffice keeps when it opens our file, and its
// xlsx copy gives it back to openpyxl byte for byte. One it renames (an
// apostrophe first or last) we refuse as it is typed, and so a control
// character, which reaches that reader otherwise than written ("\x01" as
// "_x0001_", "\x0B" lost).
TEST(XlsFiles, SheetNamesWeAcceptLibreOfficeKeeps) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice absent";
    const std::vector<std::string> names = {
        "Budget", "mi'lieu", "Été 2026", "'début", "fin'", "'", "l'an'", "a\tb", "a\x01z", "z\x7F",
        "a\nb", "a\rb", "\x1F", "\x08x", "a\x0B" "b", "a b",
    };
    TWorkbook book;
    for (const std::string& name : names) book.Sheets.push_back(std::make_unique<TSheet>(name));
    TScratch scratch;
    SaveXlsFile(book, scratch.Path("names.xls"));
    const fs::path dir = scratch.Path("");
    Shell("cd '" + dir.string() + "' && HOME='" + dir.string() + "' soffice -env:UserInstallation=file://" +
          dir.string() + "/profile --headless --convert-to xlsx names.xls >/dev/null 2>&1");
    const std::string kept = Shell("/usr/bin/python3 -c \"import openpyxl, sys\n"
                                   "for name in openpyxl.load_workbook(sys.argv[1]).sheetnames[1:]: "
                                   "print(name.encode('utf-8').hex())\" '" +
                                   scratch.Path("names.xlsx") + "'");
    std::istringstream lines(kept);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        std::string hex, ours;
        ASSERT_TRUE(std::getline(lines, hex)) << kept;
        for (unsigned char c : name) ours += "0123456789abcdef"[c >> 4], ours += "0123456789abcdef"[c & 15];
        const std::string error = book.SheetNameError(name, int(i) + 1);
        if (error.empty()) EXPECT_EQ(hex, ours) << "accepted, but not kept";
        // "Sheet" followed by its number: renamed, and refused here.
        if (hex.rfind("5368656574", 0) == 0) EXPECT_FALSE(error.empty()) << hex << " renamed, but accepted";
    }
}

// A column typed the French way ("30,5", "=SOMME(A1:A3)") is stored as
// numbers and as the format's own formula: xlrd reads the numbers and the
// computed sum, LibreOffice reads the formula as SUM and computes the same.
TEST(XlsFiles, FrenchTypedNumbersAndFunctionsAreStoredAsOtherReadersExpect) {
    TWorkbook book;
    TSheet& s = book.Sheet(0);
    int row = 0;
    for (const char* typed : {"12", "30,5", "7"}) {
        double value = 0;
        ASSERT_TRUE(ReadTypedNumber(typed, value)) << typed;
        s.At(row++, 0).Value = TValue::Of(value);
    }
    s.At(3, 0).Formula = F("=SOMME(A1:A3)");
    s.At(4, 0).Formula = F("=ARRONDI(MOYENNE(A1:A3)*1,5;2)");
    Recalculate(book);
    EXPECT_EQ(DisplayText(s.Find(3, 0)->Value), "49,5");
    EXPECT_EQ(DisplayText(s.Find(4, 0)->Value), "24,75");

    TScratch scratch;
    SaveXlsFile(book, scratch.Path("francais.xls"));
    const std::string dump = Shell("/usr/bin/python3 " + TestDataDir() + "/xlrd_dump.py " + scratch.Path("francais.xls"));
    for (const char* line : {"cell 0 0 number 12.0\n", "cell 1 0 number 30.5\n", "cell 2 0 number 7.0\n",
                             "cell 3 0 number 49.5\n", "cell 4 0 number 24.75\n"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << dump;

    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice absent";
    const std::string dir = scratch.Path("");
    const std::string toXlsx = "cd '" + dir + "' && HOME='" + dir + "' soffice -env:UserInstallation=file://" + dir +
                               "/profile --headless --convert-to xlsx francais.xls >/dev/null 2>&1";
    ASSERT_EQ(std::system(toXlsx.c_str()), 0);
    const std::string read = Shell("/usr/bin/python3 -c \"import openpyxl,sys\n"
                                   "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                   "print(ws['A4'].value, ws['A5'].value)\" '" + scratch.Path("francais.xlsx") + "'");
    EXPECT_EQ(read, "=SUM(A1:A3) =ROUND(AVERAGE(A1:A3)*1.5,2)\n");
}

TEST(XlsFiles, SavingReplacesTheFileWhole) {
    TScratch scratch;
    std::string path = scratch.Path("book.xls");
    SaveXlsFile(SampleBook(), path);
    chmod(path.c_str(), 0640);
    TWorkbook small;
    small.Sheet(0).At(0, 0).Value = TValue::Of(42.0);
    SaveXlsFile(small, path);
    EXPECT_EQ(LoadXlsFile(path).Sheet(0).Find(0, 0)->Value, TValue::Of(42.0));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(scratch.Path(""))) (void)e, ++files;
    EXPECT_EQ(files, 1u);

    // A save that cannot happen leaves the former file as it was.
    EXPECT_THROW(SaveXlsFile(small, scratch.Path("missing/book.xls")), TXlsError);
    EXPECT_THROW(LoadXlsFile(scratch.Path("missing.xls")), TXlsError);
    std::ofstream(scratch.Path("text.xls")) << "pas un classeur";
    EXPECT_THROW(LoadXlsFile(scratch.Path("text.xls")), TXlsError);
}

}  // namespace
}  // namespace vesora::sheet
