// The document in Qt's model: what an RTF document becomes in the three
// QTextDocuments, and that saving what Qt holds gives the same document.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <regex>

#include "platform/richtext/rich_document.h"
#include "tests/platform/richtext/model_blocks.h"

namespace vesora::richtext {
namespace {

// Encodes a plain blue w x h image as PNG in memory and gives the file as hex digits, the form a
// \pict group takes. The pixel size matters: kDocument asks for 20 x 10, and the load test looks
// for a decoded width of 20.
std::string PngHex(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toHex().toStdString();
}

// A PNG signature and header chunk that claim width x height, and nothing else.
std::string PngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    // A PNG chunk's checksum covers its type and its data but not its length, so this string
    // starts with the type and the length is put in front only after the checksum is taken.
    std::string chunk = "IHDR";
    // PNG numbers are big-endian, hence the shifts from 24 down to 0: 200000 is 0x00030D40 and
    // goes out as 00 03 0D 40.
    for (std::uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8) chunk += char((v >> s) & 0xFF);
    // The explicit count of 5 is needed because the literal holds zero bytes; built from the
    // pointer alone, the string would end at the first of them.
    chunk += std::string("\x08\x02\x00\x00\x00", 5);
    std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length field counts the data alone: 4 bytes of width, 4 of height and the 5 after them
    // make 13, or 0x0d. The four type letters are left out.
    png += std::string("\x00\x00\x00\x0d", 4) + chunk;
    // A right checksum keeps the header from being refused as corrupt, so the claimed size is what
    // a decoder would have to deal with.
    for (int s = 24; s >= 0; s -= 8) png += char((crc >> s) & 0xFF);
    return QByteArray::fromStdString(png).toHex().toStdString();
}

// One document with a bit of each construct, used as the reference for the load and save test. In
// the table, row 1 merges its first two columns and column 2 merges rows 2 and 3. The picture's
// goal of 300 x 150 twips is 20 x 10 pixels at 15 twips a pixel, the same as its PNG. The two
// closing paragraphs each carry their own bullet group, yet must end up in one list.
const std::string kDocument =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red0\\green128\\blue0;}"
    "{\\*\\docvar {Author}{Marie}}{\\*\\docvar {Category}{Notes}}{\\*\\docvar {DocComm}{c}}{\\*\\docvar {note}{n}}"
    "{\\header \\pard\\qr Haut de page\\par}{\\footer \\pard Bas\\par}"
    "\\pard\\outlinelevel0 {\\*\\bkmkstart Debut}Titre\\par"
    "\\pard {\\f1\\cf1\\b code} et {\\field{\\*\\fldinst HYPERLINK \"mailto:a@b.fr\"}{\\fldrslt courriel}}\\par"
    "\\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\cellx4500 "
    "\\pard\\intbl A\\cell\\pard\\intbl\\cell\\pard\\intbl C\\cell\\row "
    "\\trowd\\cellx1500\\clvmgf\\cellx3000\\cellx4500 "
    "\\pard\\intbl D\\cell\\pard\\intbl E\\cell\\pard\\intbl F\\cell\\row "
    "\\trowd\\cellx1500\\clvmrg\\cellx3000\\cellx4500 "
    "\\pard\\intbl G\\cell\\pard\\intbl\\cell\\pard\\intbl I\\cell\\row "
    "\\pard\\pagebb {\\pict\\pngblip\\picwgoal300\\pichgoal150 " +
    PngHex(20, 10) +
    "}\\par"
    "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}un\\par\\pard{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}deux\\par}";

// The numbers Qt shows before each paragraph ("" outside lists).
std::vector<QString> ShownNumbers(const QTextDocument& d) {
    // Gives one entry per block, with an empty string for a block outside a list, so that an index
    // here is also a paragraph's index. The text comes from Qt's own list, prefix and suffix
    // included, and so is what the reader sees.
    std::vector<QString> out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        out.push_back(b.textList() ? b.textList()->itemText(b) : QString());
    return out;
}

// Each outline is checked on loading and again after saving and reloading, since a joined prefix
// could be lost or doubled on the way back.
TEST(RichDocument, OutlineNumbersCountUnderEachHeadingAndJoinWhenAsked) {
    // Headings of levels 1, 2, 2, 3, body text, 1, 2; roman numbers at
    // level 2 when not joined.
    const auto outline = [](bool joined) {
        // The 0 stands for body text: it gets no \pn group, and its place in the expected numbers
        // is an empty string.
        const int levels[] = {1, 2, 2, 3, 0, 1, 2};
        std::string rtf = "{\\rtf1\\ansi ";
        for (int level : levels) {
            if (level == 0) {
                rtf += "\\pard texte\\par ";
                continue;
            }
            const std::string kind = !joined && level == 2 ? "\\pnlcrm" : "\\pndec";
            // \outlinelevel and \ilvl count from 0, so a level 2 heading is written with 1 in
            // both. The \pn group sets the kind of number, \pnprev asks for the numbers of the
            // levels above, and \pntxta gives the dot after it.
            rtf += "\\pard\\outlinelevel" + std::to_string(level - 1) + "\\ilvl" + std::to_string(level - 1) +
                   "{\\*\\pn\\pnlvlbody" + kind + (joined ? "\\pnprev" : "") + "{\\pntxta .}}titre\\par ";
        }
        return rtf + "}";
    };
    // Both rows use the same counters. The second level 2 heading is number 2, the level 3 under
    // it starts at 1, the body text interrupts nothing, and the next level 1 is number 2 with its
    // sub-level starting again. Joined, the fourth heading shows 1.2.1.; not joined, only its own
    // 1.
    struct Case {
        bool joined;
        std::vector<QString> shown;
    } cases[] = {
        {true, {"1.", "1.1.", "1.2.", "1.2.1.", "", "2.", "2.1."}},
        {false, {"1.", "i.", "ii.", "1.", "", "2.", "i."}},
    };
    for (const Case& k : cases) {
        TRichDocument d;
        ASSERT_TRUE(d.LoadRtf(outline(k.joined)));
        EXPECT_EQ(ShownNumbers(d.Body()), k.shown) << k.joined;
        TRichDocument again;
        ASSERT_TRUE(again.LoadRtf(d.SaveRtf()));
        EXPECT_EQ(ShownNumbers(again.Body()), k.shown) << "after saving, " << k.joined;
        // The content is kept in a local because the heading below is a reference into it. Index 3
        // is the level 3 heading, the one with the longest joined prefix.
        const auto content = again.ToContent();
        const auto& heading = std::get<TParagraph>(content.Body.at(3).Value);
        EXPECT_EQ(heading.NumberJoined, k.joined);
        EXPECT_EQ(heading.NumberBefore, "") << "the joined numbers are not stored as text";
    }

    // Number texts without prefix or suffix, chosen at the edges: 26 is still the single letter Z,
    // 27 would start the two-letter ones, so 28 is ab; 1994 is M, CM, XC, IV and 4 is iv, which
    // need the subtractive forms.
    struct Number {
        int style, number;
        const char* text;
    } numbers[] = {{lsDecimal, 4, "4"},          {lsLowerLetter, 28, "ab"}, {lsUpperLetter, 26, "Z"},
                   {lsUpperRoman, 1994, "MCMXCIV"}, {lsLowerRoman, 4, "iv"}};
    for (const Number& n : numbers) EXPECT_EQ(ListNumberText(n.style, n.number), n.text) << n.number;
}

// Looks first at what Qt holds, construct by construct, then compares whole models. Both are
// needed: equal models would not show whether Qt displays the table spans, the link or the picture
// as it should.
TEST(RichDocument, LoadsIntoQtAndSavesTheSameDocument) {
    TRichDocument doc;
    std::string error;
    ASSERT_TRUE(doc.LoadRtf(kDocument, &error)) << error;
    EXPECT_EQ(doc.Header().toPlainText(), "Haut de page");
    EXPECT_EQ(doc.Footer().toPlainText(), "Bas");
    EXPECT_EQ(doc.Variables.size(), 4u);
    EXPECT_EQ(BookmarkNames(doc.Body()), QStringList{"Debut"});

    QTextBlock title = doc.Body().begin();
    // \outlinelevel0 is the top level in RTF, while Qt's heading levels start at 1 and keep 0 for
    // body text.
    EXPECT_EQ(title.blockFormat().headingLevel(), 1);
    QTextBlock second = title.next();
    // A block's fragments are its stretches of equal format. The flags start false and are tested
    // after the loop, so a fragment that is missing altogether fails the test instead of being
    // passed over.
    bool sawLink = false, sawFont = false;
    for (auto it = second.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        if (it.fragment().text() == "courriel") sawLink = f.isAnchor() && f.anchorHref() == "mailto:a@b.fr";
        // The colour is entry 1 of the colour table: the empty entry before the first semicolon is
        // number 0, so \cf1 is the green of 128.
        if (it.fragment().text() == "code")
            sawFont = f.fontFamilies().toStringList() == QStringList{"Courier New"} && f.fontWeight() == QFont::Bold &&
                      f.foreground().color() == QColor(0, 128, 0);
    }
    EXPECT_TRUE(sawLink);
    EXPECT_TRUE(sawFont);

    // The cast result is assigned inside the condition, so the loop stops at the first child frame
    // that is a table and leaves the pointer null when there is none. The assertion after it must
    // come before any use of the pointer.
    QTextTable* table = nullptr;
    for (QTextFrame* child : doc.Body().rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(child))) break;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 3);
    // \clmgf starts a horizontal merge and \clmrg continues it, which makes A two columns wide.
    // Likewise \clvmgf and \clvmrg make E two rows high. The check on cell (2, 2) shows that
    // neither merge shifts the cells that follow.
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(table->cellAt(1, 1).rowSpan(), 2);
    EXPECT_EQ(table->cellAt(2, 2).firstCursorPosition().block().text(), "I");

    // The picture is decoded and shown at its size in the document.
    bool sawPicture = false;
    // Table cells are blocks of the document too, so the picture is searched for through the whole
    // body rather than at a fixed index.
    for (QTextBlock b = doc.Body().begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                QTextImageFormat img = it.fragment().charFormat().toImageFormat();
                // The text holds only the picture's name and display size; the pixels are a
                // resource of the document, looked up under that name.
                QImage image = doc.Body().resource(QTextDocument::ImageResource, QUrl(img.name())).value<QImage>();
                // Three things at once: the decoded image is 20 pixels wide, it is shown at 300 /
                // 15 = 20, and its paragraph carries the page break that \pagebb asked for.
                sawPicture = image.width() == 20 && img.width() == 20 &&
                             b.blockFormat().pageBreakPolicy() == QTextFormat::PageBreak_AlwaysBefore;
            }
    EXPECT_TRUE(sawPicture);
    QTextBlock last = doc.Body().lastBlock();
    ASSERT_NE(last.textList(), nullptr);
    // A count of 2 means that both bullet paragraphs joined one QTextList, although each has a \pn
    // group of its own in the source.
    EXPECT_EQ(last.textList()->count(), 2);
    EXPECT_EQ(last.textList()->format().style(), QTextListFormat::ListDisc);

    // The reader's result, which never went through Qt, is the yardstick. What Qt holds must equal
    // it, and so must a second document loaded from the saved RTF; comparing only those two with
    // each other would miss a loss that both share.
    TRtfContent first = ReadRtf(kDocument).Content;
    TRtfContent fromQt = doc.ToContent();
    EXPECT_TRUE(fromQt == first) << doc.SaveRtf();
    TRichDocument again;
    ASSERT_TRUE(again.LoadRtf(doc.SaveRtf()));
    EXPECT_TRUE(again.ToContent() == first);
}

// Starts from an empty document, so that saving has nothing to go on but what the cursor put into
// Qt.
TEST(RichDocument, EditsMadeInQtAreSaved) {
    TRichDocument doc;
    QTextCursor cursor(&doc.Body());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The é has a byte in the Western code page and the 中 has none, so the text tries both ways of
    // writing a character.
    cursor.insertText("Été ", bold);
    cursor.insertText("中 €");
    cursor.insertBlock();
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    // insertImage takes just a name, so the pixels are registered under the same name for saving
    // to find them.
    doc.Body().addResource(QTextDocument::ImageResource, QUrl("mine"), image);
    cursor.insertImage("mine");
    cursor.insertTable(2, 2);
    std::string rtf = doc.SaveRtf();
    TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(rtf)) << rtf;
    EXPECT_EQ(back.Body().begin().text(), "Été 中 €");
    TRtfContent content = back.ToContent();
    const TParagraph& p = std::get<TParagraph>(content.Body.at(1).Value);
    ASSERT_EQ(p.Runs.size(), 1u);
    EXPECT_EQ(p.Runs[0].Image.Format, "png");
    // No display size was given in Qt, so the width comes from the image itself: 8 pixels at 15
    // twips make 120.
    EXPECT_EQ(p.Runs[0].Image.WidthTwips, 8 * 15);
    EXPECT_TRUE(std::holds_alternative<TTable>(content.Body.at(2).Value));
}

// Protected and hidden runs keep their bounds through Qt and back, and
// \plain ends them.
TEST(RichDocument, ProtectedAndHiddenTextLiveThroughQt) {
    TRichDocument doc;
    // The first three marked runs end with their group, whereas Encore is protected outside a
    // group and ends only at \plain. The first space after \plain closes the control word; the
    // second is text, which is why the last run reads " Fin".
    ASSERT_TRUE(doc.LoadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Libre {\\protect Garde}{\\v Cache}"
                            "{\\protect\\v Les deux}\\protect Encore\\plain  Fin\\par}"));
    struct TCase {
        const char* text;
        bool hidden, locked;
    };
    const TCase cases[] = {{"Libre ", false, false}, {"Garde", false, true}, {"Cache", true, false},
                           {"Les deux", true, true}, {"Encore", false, true}, {" Fin", false, false}};
    // The first round checks the hand-written RTF and the second what SaveRtf made of it, because
    // the document is reloaded from its own output at the end of each round.
    for (int round = 0; round < 2; ++round) {
        std::vector<TRun> runs = std::get<TParagraph>(doc.ToContent().Body.at(0).Value).Runs;
        // An assertion, since the loop indexes the table of cases by run. It also fails if
        // neighbouring runs with different marks were merged.
        ASSERT_EQ(runs.size(), std::size(cases)) << doc.SaveRtf();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Text, cases[i].text);
            EXPECT_EQ(runs[i].Format.Hidden, cases[i].hidden) << cases[i].text;
            EXPECT_EQ(runs[i].Format.Protected, cases[i].locked) << cases[i].text;
        }
        const std::string rtf = doc.SaveRtf();
        EXPECT_NE(rtf.find("\\protect"), std::string::npos);
        ASSERT_TRUE(doc.LoadRtf(rtf)) << rtf;
    }
    QTextCursor at(&doc.Body());
    // "Libre " takes positions 0 to 5, so Garde starts at 6. A cursor reports the format of the
    // character before it: at 8 that is the a of Garde, well inside the protected run.
    at.setPosition(8);
    EXPECT_TRUE(at.charFormat().boolProperty(kProtectedText)) << "the characters carry it in Qt";
}

TEST(RichDocument, FieldsAndParagraphBordersLiveThroughQt) {
    const char* rtf =
        "{\\rtf1\\ansi{\\colortbl;\\red0\\green0\\blue255;}"
        "{\\footer \\pard\\brdrt\\brdrs\\brdrw15\\brdrcf1 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} sur "
        "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}"
        "\\pard\\box\\brdrdb\\brdrw30\\brsp60 Cher {\\field{\\*\\fldinst MERGEFIELD Nom}{\\fldrslt Nom}},\\par}";
    TRichDocument doc;
    ASSERT_TRUE(doc.LoadRtf(rtf));
    const QTextBlock footer = doc.Footer().begin();
    EXPECT_EQ(footer.text(), "Page 1 sur 1");
    // The border's four values are style, width, distance and colour. No \brsp is given, so the
    // distance is 0, and \brdrcf1 picks the blue of the colour table.
    EXPECT_EQ(BordersOf(footer.blockFormat()).Top, (TBorder{bsSingle, 15, 0, 0x0000FF}));
    QStringList fields;
    for (auto it = footer.begin(); !it.atEnd(); ++it)
        fields << it.fragment().charFormat().stringProperty(kFieldInstruction);
    // The instruction is a property of the characters showing the result, which is what tells the
    // two identical 1s apart. Plain text between them gives an empty string.
    EXPECT_EQ(fields, (QStringList{"", "PAGE", "", "NUMPAGES"}));

    // Typing after a field in Qt and saving keeps the field and the borders.
    QTextCursor c(&doc.Body());
    c.movePosition(QTextCursor::EndOfBlock);
    // The empty format is passed on purpose, so the typed text takes over nothing from the
    // characters before the cursor. It matches the comma's format once saved, so both come back as
    // one run, ", Dupont".
    c.insertText(" Dupont", QTextCharFormat());
    TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(doc.SaveRtf()));
    TRtfContent content = back.ToContent();
    EXPECT_TRUE(content.Footer == doc.ToContent().Footer);
    const TParagraph& body = std::get<TParagraph>(content.Body.at(0).Value);
    // \box sets the four sides at once; the left one stands for them here. Without \brdrcf the
    // border has no colour, which is not the same as black.
    EXPECT_EQ(body.Borders.Left, (TBorder{bsDouble, 30, 60, std::nullopt}));
    ASSERT_GE(body.Runs.size(), 3u);
    EXPECT_EQ(body.Runs[1].Format.Field, "MERGEFIELD Nom");
    EXPECT_EQ(body.Runs[1].Text, "Nom");
    EXPECT_EQ(body.Runs.back().Text, ", Dupont");
    EXPECT_EQ(body.Runs.back().Format.Field, "");
}

// A table inside a cell, first or after text, with text after it or not,
// is a table inside the cell in Qt and is saved as one.
TEST(RichDocument, ATableInsideACellLivesThroughQt) {
    // The same small table is placed three ways: after text, alone in its cell, and between two
    // paragraphs.
    TTable inner;
    inner.Columns = 2;
    inner.Rows = {{CellOf({ParagraphBlock("x")}, 0), CellOf({ParagraphBlock("y")}, 1)}};
    TTable outer;
    outer.Columns = 2;
    outer.Rows = {{CellOf({ParagraphBlock("A"), TBlock{inner}}, 0), CellOf({TBlock{inner}}, 1)},
                  {CellOf({ParagraphBlock("B")}, 0), CellOf({ParagraphBlock("C"), TBlock{inner}, ParagraphBlock("D")}, 1)}};
    TRtfContent content;
    content.Body = {TBlock{outer}, ParagraphBlock("fin")};
    // Brackets enclose a table, a bar parts cells, a slash parts rows and a space parts blocks.
    // The model is checked against this string before Qt is involved, so a later mismatch comes
    // from the conversion.
    const std::string shape = "[A [x|y]|[x|y]/B|C [x|y] D] fin";
    ASSERT_EQ(Shape(content.Body), shape);

    TRichDocument doc;
    doc.FromContent(content);
    // value(0) gives null for an empty list where an index would be out of range, and the cast
    // passes that null on to the assertion below.
    QTextTable* table = qobject_cast<QTextTable*>(doc.Body().rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    int inside = 0;
    // childFrames lists direct children only, so 3 means that each inner table hangs in the outer
    // one and not in the document's root.
    for (QTextFrame* child : table->childFrames()) inside += qobject_cast<QTextTable*>(child) ? 1 : 0;
    EXPECT_EQ(inside, 3);
    EXPECT_EQ(Shape(doc.ToContent().Body), shape);
    TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(doc.SaveRtf()));
    EXPECT_EQ(Shape(back.ToContent().Body), shape);

    // One put in a cell as the editor would, after the cell's text.
    QTextCursor c = table->cellAt(1, 0).lastCursorPosition();
    QTextTable* made = c.insertTable(1, 2);
    made->cellAt(0, 0).firstCursorPosition().insertText("u");
    made->cellAt(0, 1).firstCursorPosition().insertText("v");
    TRichDocument edited;
    ASSERT_TRUE(edited.LoadRtf(doc.SaveRtf()));
    EXPECT_EQ(Shape(edited.ToContent().Body), "[A [x|y]|[x|y]/B [u|v]|C [x|y] D] fin");
}

// Lists made as the editor makes them: a second level is a list of its own
// in Qt yet one list with its first level when saved; a list after a
// paragraph outside it is another.
TEST(RichDocument, ListsMadeInQtAreSavedByListAndLevel) {
    TRichDocument doc;
    QTextCursor c(&doc.Body());
    // The indent is what carries the level: 1 is saved as \ilvl0 and 2 as \ilvl1.
    auto format = [](QTextListFormat::Style style, int indent) {
        QTextListFormat f;
        f.setStyle(style);
        f.setIndent(indent);
        f.setNumberSuffix(".");
        return f;
    };
    c.insertText("a");
    // createList makes the current block the first item of a new list, and insertBlock then
    // continues it. So b joins the letters by itself, and c does too until it is moved to a list
    // of its own.
    QTextList* letters = c.createList(format(QTextListFormat::ListLowerAlpha, 1));
    c.insertBlock();
    c.insertText("b");
    c.insertBlock();
    c.insertText("c");
    c.createList(format(QTextListFormat::ListLowerRoman, 2));
    c.insertBlock();
    c.insertText("d");
    // The block of d was born in the roman list. It has to leave that one and be added to the
    // letters, which then hold a, b and d with c standing between them.
    c.currentList()->remove(c.block());
    letters->add(c.block());
    c.insertBlock();
    c.insertText("x");
    letters->remove(c.block());
    QTextBlockFormat plain;
    // Leaving a list does not make the paragraph plain by itself; the fresh block format clears
    // the layout it took from the list.
    c.setBlockFormat(plain);
    c.insertBlock();
    c.insertText("e");
    c.createList(format(QTextListFormat::ListDecimal, 1));
    const std::string rtf = doc.SaveRtf();
    std::vector<std::string> marks;
    // Captures the list number, the level and the first letter of the text. They are put together
    // as letter, list, level, so c1.1 is paragraph c in list 1 at the second level. The x has no
    // \ls and so leaves no mark.
    static const std::regex mark(R"(\\ls(\d+)\\ilvl(\d+) \{\\plain[^ ]* (\w))");
    for (std::sregex_iterator it(rtf.begin(), rtf.end(), mark), end; it != end; ++it)
        marks.push_back((*it)[3].str() + (*it)[1].str() + "." + (*it)[2].str());
    EXPECT_EQ(marks, (std::vector<std::string>{"a1.0", "b1.0", "c1.1", "d1.0", "e2.0"})) << rtf;
    TRichDocument back;
    ASSERT_TRUE(back.LoadRtf(rtf));
    std::vector<int> kinds;
    for (const TBlock& b : back.ToContent().Body) kinds.push_back(std::get<TParagraph>(b.Value).ListStyle);
    // Read back, c is roman while sharing its list number with the letters, and the paragraph
    // outside the lists still holds its place as lsNone.
    EXPECT_EQ(kinds, (std::vector<int>{lsLowerLetter, lsLowerLetter, lsLowerRoman, lsLowerLetter, lsNone, lsDecimal}));
}

TEST(RichDocument, ALinkShowsOnlyARegularLocalPicture) {
    // The process number in the name keeps two runs at the same time from using each other's
    // files.
    const std::string dir = std::filesystem::temp_directory_path() / ("vesora_links_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = dir + "/vert.png", fifo = dir + "/tube.png";
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(QString::fromStdString(png), "PNG"));
    // Opening a FIFO for reading waits for a writer, and here none ever comes. Its .png ending
    // means the name cannot give it away, so the kind of file has to be checked before opening; if
    // it were not, this test would hang rather than fail.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        QString link;
        bool shown;
    } cases[] = {
        {QString::fromStdString(png), true},
        {QUrl::fromLocalFile(QString::fromStdString(png)).toString(), true},
        {QString::fromStdString(fifo), false},  // would block a reader
        {"/dev/zero", false},
        {QString::fromStdString(dir), false},
        {"https://exemple.fr/vert.png", false},  // never fetched
        {"", false},
    };
    // A null image means not shown. EXPECT rather than ASSERT lets the other cases and the removal
    // of the directory go on after a failure.
    for (const Case& c : cases) EXPECT_EQ(!LinkedPicture(c.link).isNull(), c.shown) << c.link.toStdString();
    std::filesystem::remove_all(dir);
}

TEST(RichDocument, APictureClaimingAHugeSizeIsKeptButNotDecoded) {
    // The RTF claims 1 x 1 while the PNG header claims 200000 x 200000, so the size words of the
    // \pict group cannot be what stops the decoding. At 4 bytes a pixel the image would take 160
    // GB.
    std::string rtf = "{\\rtf1\\ansi x{\\pict\\pngblip\\picw1\\pich1 " + PngHeaderClaiming(200000, 200000) + "}\\par}";
    TRichDocument doc;
    ASSERT_TRUE(doc.LoadRtf(rtf));
    TRtfContent content = doc.ToContent();
    const TParagraph& p = std::get<TParagraph>(content.Body.at(0).Value);
    ASSERT_EQ(p.Runs.size(), 2u);
    EXPECT_EQ(p.Runs[1].kind, TRun::rkPicture);
    // The bytes must come back exactly as they were given: a picture that cannot be shown is still
    // the document's and is not to be dropped or encoded again.
    EXPECT_EQ(QByteArray::fromStdString(p.Runs[1].Image.Bytes).toHex().toStdString(), PngHeaderClaiming(200000, 200000));
}

}  // namespace
}  // namespace vesora::richtext

namespace vesora::richtext {
namespace {

// Each kind of line spacing survives reading, Qt's block format and writing,
// and changes the height the lines take.
TEST(RichDocument, LineSpacingOfEveryKindLivesThroughQtAndSetsTheLinesHeight) {
    struct Case {
        const char* words;
        int spacing;
        bool multiple;
    };
    // A multiple counts in 240ths of a line, so 360 is 1.5 lines. Otherwise the value is in twips,
    // 20 to a point, and the sign chooses: positive is a minimum, negative an exact height.
    const Case cases[] = {
        {"\\sl360\\slmult1", 360, true},   // one and a half lines
        {"\\sl480\\slmult1", 480, true},   // double
        {"\\sl600\\slmult0", 600, false},  // at least 30 pt
        {"\\sl-180\\slmult0", -180, false},  // exactly 9 pt
        {"\\sl-180", -180, false},         // no \slmult: not a multiple
    };
    const std::string text = "Un deux trois quatre cinq six sept huit neuf dix onze douze treize quatorze quinze";
    TRichDocument single;
    ASSERT_TRUE(single.LoadRtf("{\\rtf1\\ansi\\pard " + text + "\\par}"));
    // The same narrow width is set on each document, so the text wraps into several lines and the
    // heights can be compared. One short line would say little about spacing.
    single.Body().setTextWidth(120);
    const double singleHeight = single.Body().documentLayout()->blockBoundingRect(single.Body().begin()).height();
    for (const Case& c : cases) {
        TRichDocument doc;
        ASSERT_TRUE(doc.LoadRtf(std::string("{\\rtf1\\ansi\\pard") + c.words + " " + text + "\\par}")) << c.words;
        const TRtfContent content = doc.ToContent();
        const TParagraph& p = std::get<TParagraph>(content.Body.at(0).Value);
        EXPECT_EQ(p.LineSpacing, c.spacing) << c.words;
        EXPECT_EQ(p.LineMultiple, c.multiple) << c.words;
        const std::string saved = doc.SaveRtf();
        // The saved form always spells out \slmult, so the last case, read without it, must come
        // back with \slmult0.
        EXPECT_NE(saved.find("\\sl" + std::to_string(c.spacing) + "\\slmult" + (c.multiple ? "1" : "0")),
                  std::string::npos)
            << c.words;
        doc.Body().setTextWidth(120);
        const double height = doc.Body().documentLayout()->blockBoundingRect(doc.Body().begin()).height();
        // The factor 1.3 sits below the smallest multiple, 1.5, leaving room for rounding. A
        // minimum of 30 pt also exceeds it with ordinary text, while an exact 9 pt must squeeze
        // the lines below their natural height.
        if (c.spacing > 0) EXPECT_GT(height, singleHeight * 1.3) << c.words;
        else EXPECT_LT(height, singleHeight) << c.words;
    }
    // A new paragraph ends the spacing.
    TRichDocument doc;
    ASSERT_TRUE(doc.LoadRtf("{\\rtf1\\ansi\\pard\\sl480\\slmult1 Un\\par\\pard Deux\\par}"));
    // Zero is the value for a paragraph that sets no spacing, which is what \pard must bring back
    // after the double-spaced one.
    EXPECT_EQ(std::get<TParagraph>(doc.ToContent().Body.at(1).Value).LineSpacing, 0);
}

}  // namespace
}  // namespace vesora::richtext
