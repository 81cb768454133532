// The RTF reader and writer on documents written by hand: what each
// construct reads as, that writing and reading again gives the same
// document, and that damaged input loads what it can without crashing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/richtext/rtf_content.h"
#include "tests/platform/richtext/model_blocks.h"
#include "tests/support/test_data_dir.h"

namespace vesora::richtext {
namespace {

// Throws when the index is out of range or the block is a table, so a wrong structure fails the
// test at once. The reference points into the given blocks, which must outlive it.
const TParagraph& Para(const std::vector<TBlock>& blocks, std::size_t i) {
    return std::get<TParagraph>(blocks.at(i).Value);
}

// Only text runs count. Bookmarks and opaque pieces also use Text, for a name or for raw RTF, and
// would otherwise mix with what the reader sees.
std::string TextOf(const TParagraph& p) {
    std::string s;
    for (const TRun& r : p.Runs)
        if (r.kind == TRun::rkText) s += r.Text;
    return s;
}

// A table leaves a placeholder, so the paragraphs after it keep their positions in the result.
std::vector<std::string> Texts(const std::vector<TBlock>& blocks) {
    std::vector<std::string> out;
    for (const TBlock& b : blocks)
        if (auto* p = std::get_if<TParagraph>(&b.Value)) out.push_back(TextOf(*p));
        else out.push_back("<table>");
    return out;
}

// Reads, writes and reads again: the second reading must equal the first.
TRtfContent RoundTrip(std::string_view rtf) {
    // Models are compared and not the RTF itself, since the writer may spell the same document
    // differently. The checks are EXPECT because ASSERT cannot be used in a function that returns
    // a value.
    TReadResult first = ReadRtf(rtf);
    EXPECT_EQ(first.Error, "") << rtf;
    std::string written = WriteRtf(first.Content);
    // The unsigned type matters: as a signed char, a byte of 0x80 or more would be negative and
    // pass the comparison.
    for (unsigned char c : written) EXPECT_LT(c, 0x80) << "the written RTF is 7-bit text";
    TReadResult second = ReadRtf(written);
    EXPECT_EQ(second.Error, "") << written;
    EXPECT_TRUE(second.Content == first.Content) << written;
    // Callers get the first reading, so their own checks are about the reader; the comparison
    // above extends them to the written form.
    return first.Content;
}

std::string Hex(const QByteArray& bytes) { return bytes.toHex().toStdString(); }

// A real image of 4 x 3 pixels in the given format. The width is used later, where a picture
// without a stated size gets its width from its pixels.
QByteArray Encoded(const char* format) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(RtfReader, CharactersAndParagraphs) {
    // Where two spaces follow a control word, the first only ends the word and the second is text.
    // That is how " italique" and " grand" bring the blanks that part the words in the expected
    // line.
    TRtfContent c = RoundTrip(
        R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}})"
        R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})"
        "\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\tx1440\\tx2880 "
        R"({\b gras}{\i  italique}{\ul  soulign\'e9 \'e9}{\f1\fs32\cf1\highlight2  grand}\par)"
        R"(\pard\qj{\strike barr\'e9}{\sub 2}{\super e}{\v cach\'e9}\tab fin\line suite\par)"
        R"(\pard\outlinelevel1 Titre\par})");
    ASSERT_EQ(c.Body.size(), 3u);
    const TParagraph& p = Para(c.Body, 0);
    EXPECT_EQ(p.Align, TAlign::Center);
    EXPECT_EQ(p.LeftIndent, 720);
    EXPECT_EQ(p.RightIndent, 360);
    EXPECT_EQ(p.FirstIndent, -360);
    EXPECT_EQ(p.SpaceBefore, 120);
    EXPECT_EQ(p.SpaceAfter, 240);
    // Each \tx adds a tab stop, kept in the order read.
    EXPECT_EQ(p.Tabs, (std::vector<int>{1440, 2880}));
    EXPECT_EQ(TextOf(p), "gras italique souligné é grand");
    EXPECT_TRUE(p.Runs[0].Format.Bold);
    EXPECT_TRUE(p.Runs[1].Format.Italic);
    EXPECT_TRUE(p.Runs[2].Format.Underline);
    const TCharFormat& big = p.Runs[3].Format;
    EXPECT_EQ(big.Font, "Times New Roman");
    EXPECT_EQ(big.HalfPoints, 32);
    // Colours are looked up by position in the colour table, where the empty first entry is number
    // 0: \cf1 is therefore red and \highlight2 blue.
    EXPECT_EQ(big.Color, TRgb(0xFF0000));
    EXPECT_EQ(big.Background, TRgb(0x0000FF));
    EXPECT_EQ(p.Runs[0].Format.Font, "") << "the default font reads as no font";

    const TParagraph& q = Para(c.Body, 1);
    EXPECT_EQ(q.Align, TAlign::Justify);
    EXPECT_TRUE(q.Runs[0].Format.Strike);
    // VerticalAlign is 1 for \sub and 2 for \super.
    EXPECT_EQ(q.Runs[1].Format.VerticalAlign, 1);
    EXPECT_EQ(q.Runs[2].Format.VerticalAlign, 2);
    EXPECT_TRUE(q.Runs[3].Format.Hidden);
    // \line becomes the character U+2028 inside the same paragraph, which is also how Qt marks a
    // line break, and \tab becomes a plain tab. Hidden text still counts as text.
    EXPECT_EQ(TextOf(q), "barré2ecaché\tfin\xE2\x80\xA8suite");
    // \outlinelevel counts from 0 and HeadingLevel from 1, so 1 reads as 2.
    EXPECT_EQ(Para(c.Body, 2).HeadingLevel, 2);
}

TEST(RtfReader, UnicodeAndCodePages) {
    struct Case {
        const char* rtf;
        const char* text;
    } cases[] = {
        {R"({\rtf1\ansi\uc1 \u233?t\u233? \u8364? \u20013?\par})", "été € 中"},
        {R"({\rtf1\ansi\uc1 \u-10179?\u-8704?\par})", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {R"({\rtf1\ansi\uc2 \u233\'e9\'e9x\par})", "éx"},                    // \uc2 skips two bytes
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\par})", "При"},
        {R"({\rtf1\ansi\ansicpg99999 \'80\'e9\par})", "€é"},  // an unknown page reads as 1252
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}{\f1\fcharset238 Arial CE;}}\f1 \'b9\f0 \'b9\par})", "ą¹"},
    };
    for (const Case& c : cases) {
        TRtfContent content = RoundTrip(c.rtf);
        ASSERT_EQ(content.Body.size(), 1u) << c.rtf;
        EXPECT_EQ(TextOf(Para(content.Body, 0)), c.text) << c.rtf;
    }
    std::string written = WriteRtf(ReadRtf(R"({\rtf1\ansi \u233?t\u233? \u8364?\u20013?\par})").Content);
    EXPECT_NE(written.find("\\u233\\'e9t\\u233\\'e9 \\u8364\\'80\\u20013?"), std::string::npos) << written;
}

TEST(RtfReader, TableWithMergedCells) {
    // 3 x 3: the first row's first two cells merged, the last column's two
    // lower cells merged vertically.
    const char* rtf =
        "{\\rtf1\\ansi "
        "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000 "
        "\\pard\\intbl A\\cell\\pard\\intbl\\cell\\pard\\intbl C\\cell\\row "
        "\\trowd\\cellx1000\\cellx2000\\clvmgf\\cellx3000 "
        "\\pard\\intbl D\\cell\\pard\\intbl E\\par E2\\cell\\pard\\intbl F\\cell\\row "
        "\\trowd\\cellx1000\\cellx2000\\clvmrg\\cellx3000 "
        "\\pard\\intbl G\\cell\\pard\\intbl H\\cell\\pard\\intbl\\cell\\row "
        "\\pard apr\\'e8s\\par}";
    TRtfContent c = RoundTrip(rtf);
    ASSERT_EQ(c.Body.size(), 2u);
    const TTable& t = std::get<TTable>(c.Body[0].Value);
    EXPECT_EQ(t.Columns, 3);
    ASSERT_EQ(t.Rows.size(), 3u);
    // The continuation of a merge is not stored as a cell, so the first row holds two. A cell's
    // index in its row is then not its column: C is at index 1 but stands in column 2.
    ASSERT_EQ(t.Rows[0].size(), 2u);
    EXPECT_EQ(t.Rows[0][0].ColSpan, 2);
    // The width runs over both merged cells, from 0 to the edge at 2000.
    EXPECT_EQ(t.Rows[0][0].WidthTwips, 2000);
    EXPECT_EQ(t.Rows[0][1].Column, 2);
    ASSERT_EQ(t.Rows[1].size(), 3u);
    // \par inside a cell begins another paragraph of that cell; only \cell closes it.
    EXPECT_EQ(Texts(t.Rows[1][1].Blocks), (std::vector<std::string>{"E", "E2"}));
    // F starts the vertical merge and spans two rows. The cell under it is covered, so the last
    // row lists just G and H.
    EXPECT_EQ(t.Rows[1][2].RowSpan, 2);
    EXPECT_EQ(t.Rows[2].size(), 2u);
    EXPECT_EQ(Texts(t.Rows[2][1].Blocks), (std::vector<std::string>{"H"}));
    EXPECT_EQ(TextOf(Para(c.Body, 1)), "après");
}

// A merged cell written as one wide cell, before or after a row of three
// uneven columns: the cell after it stands under the third column, where
// its edge puts it, and it is written back split where the columns are.
TEST(RtfReader, CellsStandWhereTheirEdgesPutThem) {
    // The two rows share the edges 500, 2000 and 3000, which make three columns. The wide cell
    // ends at 2000 and so covers two of them, and D runs from 2000 to 3000 in the third.
    const std::string three = "\\trowd\\cellx500\\cellx2000\\cellx3000 "
                              "\\pard\\intbl A\\cell\\pard\\intbl B\\cell\\pard\\intbl C\\cell\\row ";
    const std::string wide = "\\trowd\\cellx2000\\cellx3000 \\pard\\intbl AB\\cell\\pard\\intbl D\\cell\\row ";
    // Both orders are tried because with the wide row first, the edge at 500 is met only in the
    // next row. The first row's cells have to be placed with edges that come after them.
    for (bool wideFirst : {false, true}) {
        TRtfContent c = RoundTrip("{\\rtf1\\ansi " + (wideFirst ? wide + three : three + wide) + "\\pard\\par}");
        const TTable& t = std::get<TTable>(c.Body.at(0).Value);
        EXPECT_EQ(t.Columns, 3);
        const auto& row = t.Rows.at(wideFirst ? 0 : 1);
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[0].Column, 0);
        EXPECT_EQ(row[0].ColSpan, 2);
        EXPECT_EQ(row[1].Column, 2) << "wide first: " << wideFirst;
        EXPECT_EQ(Texts(row[1].Blocks), (std::vector<std::string>{"D"}));
    }
}

TEST(RtfReader, PicturesHeaderFooterBookmarksAndLinks) {
    std::string png = Hex(Encoded("PNG")), jpeg = Hex(Encoded("JPEG"));
    // The field's \l switch is written with a doubled backslash, because in RTF a single one would
    // start a control word.
    std::string rtf = "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1000\\margr1100\\margt900\\margb800\\landscape"
                      "{\\*\\docvar {Author}{Jean}}{\\*\\docvar {note}{Created by}}"
                      "{\\header \\pard En-t\\'eate\\par}{\\footer \\pard Pied\\par}"
                      "\\pard {\\*\\bkmkstart Intro}{\\*\\bkmkend Intro}Début "
                      "{\\field{\\*\\fldinst HYPERLINK \"https://exemple.fr/\"}{\\fldrslt lien}} "
                      "{\\field{\\*\\fldinst HYPERLINK \\\\l \"Intro\"}{\\fldrslt retour}}\\par"
                      "\\pard {\\pict\\pngblip\\picw4\\pich3\\picwgoal600\\pichgoal450 " + png + "}"
                      "{\\pict\\jpegblip\\picw4\\pich3 " + jpeg + "}\\par}";
    TRtfContent c = RoundTrip(rtf);
    EXPECT_EQ(c.Page.PaperWidth, 12240);
    EXPECT_EQ(c.Page.MarginRight, 1100);
    // Paper width and height stay as written, with landscape as a separate flag; the two are not
    // swapped to suit it.
    EXPECT_TRUE(c.Page.Landscape);
    EXPECT_EQ(c.Variables.at("Author"), "Jean");
    EXPECT_EQ(c.Variables.at("note"), "Created by");
    EXPECT_EQ(Texts(c.Header), (std::vector<std::string>{"En-tête"}));
    EXPECT_EQ(Texts(c.Footer), (std::vector<std::string>{"Pied"}));
    const TParagraph& p = Para(c.Body, 0);
    // The bookmark's start is a run of its own with the name as its text, and its end leaves no
    // run. The paragraph is thus the bookmark, "Début ", the first link, a space and the second
    // link, hence the indexes 2 and 4.
    EXPECT_EQ(p.Runs[0].kind, TRun::rkBookmark);
    EXPECT_EQ(p.Runs[0].Text, "Intro");
    EXPECT_EQ(p.Runs[2].Text, "lien");
    EXPECT_EQ(p.Runs[2].Format.Href, "https://exemple.fr/");
    // A link to a bookmark in the same document is told apart from an address by the # put before
    // the name.
    EXPECT_EQ(p.Runs[4].Format.Href, "#Intro");
    const TParagraph& pics = Para(c.Body, 1);
    ASSERT_EQ(pics.Runs.size(), 2u);
    EXPECT_EQ(pics.Runs[0].Image.Format, "png");
    EXPECT_EQ(Hex(QByteArray::fromStdString(pics.Runs[0].Image.Bytes)), png);
    // The stated goal size wins where there is one. The JPEG gives none, and its width is worked
    // out from its pixels.
    EXPECT_EQ(pics.Runs[0].Image.WidthTwips, 600);
    EXPECT_EQ(pics.Runs[1].Image.Format, "jpeg");
    EXPECT_EQ(pics.Runs[1].Image.WidthTwips, 60) << "4 pixels at 15 twips";
}

TEST(RtfReader, WhatTheModelDoesNotShowIsKeptInPlace) {
    // The literal is split after \xa9 because the e that follows is a hex digit and would be taken
    // into the escape. The two raw bytes stand for 8-bit data inside a group the reader does not
    // know.
    const char* rtf =
        "{\\rtf1\\ansi{\\stylesheet{\\s1 Titre;}}{\\*\\generator Quelqu'un}"
        "\\pard Avant {\\*\\inconnu {des} donn\xc3\xa9" "es}{\\field{\\*\\fldinst SEQ Figure}{\\fldrslt 1}}"
        "{\\pict\\wmetafile8\\picw10\\pich10 0102}{\\object\\objemb{\\*\\objdata \\bin2 \x01\xff}} apr\\'e8s\\par}";
    TRtfContent c = RoundTrip(rtf);
    // Unknown groups from before the text go to the preamble and are written back there; the
    // stylesheet has its own place in the model and must not be in both.
    EXPECT_EQ(c.Preamble, (std::vector<std::string>{"{\\*\\generator Quelqu'un}"}));
    ASSERT_EQ(c.Styles.size(), 1u);
    EXPECT_EQ(c.Styles[0].Raw, "{\\s1 Titre;}") << "a style is written back as it was read";
    const TParagraph& p = Para(c.Body, 0);
    std::vector<std::string> opaque;
    for (const TRun& r : p.Runs)
        if (r.kind == TRun::rkOpaque) opaque.push_back(r.Text);
    // Pieces are kept as written save for what 7-bit text cannot hold. Raw bytes become \'c3\'a9,
    // and the two bytes after \bin2 become the hex digits 01ff with the \bin word gone.
    EXPECT_EQ(opaque, (std::vector<std::string>{"{\\*\\inconnu {des} donn\\'c3\\'a9es}", "{\\field{\\*\\fldinst SEQ Figure}{\\fldrslt 1}}",
                                                "{\\pict\\wmetafile8\\picw10\\pich10 0102}",
                                                "{\\object\\objemb{\\*\\objdata 01ff}}"}));
    // The opaque pieces add nothing to the text, so the blanks before and after them meet, which
    // explains the two spaces.
    EXPECT_EQ(TextOf(p), "Avant  après");
}

TEST(RtfReader, PlainPageDateAndMergeFieldsAreShownOthersKeptWhole) {
    // The first four fields are simple enough for the model: a bare instruction, with the blanks
    // around it trimmed, and a result with text in it. Formatting inside the result is allowed, as
    // in the bold 12, but not inside the instruction. A MERGEFIELD without a name is kept as it
    // stands.
    struct Case {
        const char* field;
        const char* instruction;  // empty: kept as an opaque piece
        const char* shown;
    } cases[] = {
        {"{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}", "PAGE", "3"},
        {"{\\field{\\*\\fldinst  NUMPAGES }{\\fldrslt {\\b 12}}}", "NUMPAGES", "12"},
        {"{\\field{\\*\\fldinst DATE}{\\fldrslt 15/12/2026}}", "DATE", "15/12/2026"},
        {"{\\field{\\*\\fldinst MERGEFIELD Nom}{\\fldrslt \\u171\\'abNom\\u187\\'bb}}", "MERGEFIELD Nom",
         "\xC2\xABNom\xC2\xBB"},
        // Switches, nested groups, an empty result or another kind stay as written.
        {"{\\field{\\*\\fldinst PAGE \\\\* MERGEFORMAT}{\\fldrslt 1}}", "", ""},
        {"{\\field{\\*\\fldinst {\\b PAGE}}{\\fldrslt 1}}", "", ""},
        {"{\\field{\\*\\fldinst PAGE}{\\fldrslt {\\b }}}", "", ""},
        {"{\\field{\\*\\fldinst MERGEFIELD}{\\fldrslt x}}", "", ""},
        {"{\\field{\\*\\fldinst SEQ Table}{\\fldrslt 2}}", "", ""},
    };
    for (const Case& c : cases) {
        const std::string rtf = std::string("{\\rtf1\\ansi\\pard Page ") + c.field + " fin\\par}";
        TRtfContent content = RoundTrip(rtf);
        const TParagraph& p = Para(content.Body, 0);
        std::string instruction, shown, opaque;
        for (const TRun& r : p.Runs) {
            if (r.kind == TRun::rkOpaque) opaque += r.Text;
            // The comma puts both steps under the one condition. The shown text is added up run by
            // run, so a result split into several runs still compares as one.
            if (!r.Format.Field.empty()) instruction = r.Format.Field, shown += r.Text;
        }
        EXPECT_EQ(instruction, c.instruction) << c.field;
        EXPECT_EQ(shown, c.shown) << c.field;
        // A field is either shown or opaque, never both: the opaque text is empty for a shown
        // field and otherwise equals the source exactly.
        EXPECT_EQ(opaque, *c.instruction ? "" : c.field) << c.field;
        EXPECT_EQ(p.Runs.back().Text, " fin") << "the text after a field is no longer the field's" << c.field;
    }
}

TEST(RtfReader, ParagraphBordersAreReadApartFromCellBorders) {
    // A word such as \brdrt chooses the side, and the style, width, distance and colour words
    // after it go to that side until another is chosen.
    const char* rtf =
        "{\\rtf1\\ansi{\\colortbl;\\red255\\green0\\blue0;}"
        "\\pard\\brdrt\\brdrs\\brdrw15\\brsp40\\brdrcf1\\brdrb\\brdrdb\\brdrw30 Encadr\\'e9\\par"
        "\\pard\\box\\brdrdot\\brdrw10 Bo\\'eete\\par"
        "\\pard Sans\\par"
        "\\trowd\\clbrdrt\\brdrs\\brdrw10\\cellx2000\\pard\\intbl Cellule\\cell\\row"
        "\\pard\\brdrl\\brdrs\\brdrr\\brdrs\\brdrnone Fin\\par}";
    TRtfContent c = RoundTrip(rtf);
    const TParagraphBorders& framed = Para(c.Body, 0).Borders;
    EXPECT_EQ(framed.Top, (TBorder{bsSingle, 15, 40, 0xFF0000}));
    // The bottom border takes over nothing from the top one before it: its distance is 0 and it
    // has no colour, although the top has 40 and red.
    EXPECT_EQ(framed.Bottom, (TBorder{bsDouble, 30, 0, std::nullopt}));
    EXPECT_EQ(framed.Left.Style, bsNone);
    const TParagraphBorders& box = Para(c.Body, 1).Borders;
    // \box chooses the four sides together, so the words after it must reach each of them.
    for (const TBorder* side : {&box.Top, &box.Bottom, &box.Left, &box.Right})
        EXPECT_EQ(*side, (TBorder{bsDotted, 10, 0, std::nullopt}));
    EXPECT_FALSE(Para(c.Body, 2).Borders.Any()) << "\\pard ends the borders";
    // \clbrdrt is followed by the same \brdrs and \brdrw words as a paragraph's border. They must
    // go to the cell, or the paragraph in it would gain a frame.
    const TTable& table = std::get<TTable>(c.Body.at(3).Value);
    EXPECT_FALSE(std::get<TParagraph>(table.Rows.at(0).at(0).Blocks.at(0).Value).Borders.Any())
        << "a cell's border is not its paragraph's";
    const TParagraphBorders& last = Para(c.Body, 4).Borders;
    EXPECT_EQ(last.Left.Style, bsSingle);
    EXPECT_EQ(last.Right.Style, bsNone) << "\\brdrnone takes the side's border away";
}

TEST(RtfReader, LinkedPicturesKeepTheirFileAndAnchor) {
    const std::string png = Hex(Encoded("PNG"));
    // A link is read as a picture whether or not the field's result holds one; the bytes flag
    // tells which. Backslashes in the path are doubled twice, once for RTF and once for the field,
    // so four in the RTF make one in the file name. A result in a format that is not shown, or an
    // instruction inside a group, leaves the field opaque.
    struct Case {
        std::string field;
        const char* link;  // empty: kept as an opaque piece
        bool bytes;
        int anchor;
    } cases[] = {
        {"{\\field{\\*\\fldinst INCLUDEPICTURE \"/images/plan.png\" \\\\d}{\\fldrslt }}", "/images/plan.png", false, 0},
        {"{\\field{\\*\\fldinst INCLUDEPICTURE \"/images/plan.png\" \\\\d}{\\fldrslt {\\*\\vesoraanchor}}}",
         "/images/plan.png", false, 1},
        {"{\\field{\\*\\fldinst INCLUDEPICTURE \"C:\\\\\\\\Images\\\\\\\\\\u233?t\\u233?.png\"}{\\fldrslt {\\pict{\\*\\vesoraanchor}"
         "\\pngblip\\picwgoal60\\pichgoal45 " + png + "}}}",
         "C:\\Images\\\xC3\xA9t\xC3\xA9.png", true, 1},
        {"{\\field{\\*\\fldinst INCLUDEPICTURE plan.jpg}{\\fldrslt {\\pict\\wmetafile8 0102}}}", "", false, 0},
        {"{\\field{\\*\\fldinst {INCLUDEPICTURE plan.jpg}}{\\fldrslt }}", "", false, 0},
    };
    for (const Case& c : cases) {
        TRtfContent content = RoundTrip("{\\rtf1\\ansi\\pard Plan " + c.field + "\\par}");
        const TParagraph& p = Para(content.Body, 0);
        const TRun& last = p.Runs.back();
        // An opaque run holds the whole field as text and has no picture data to look at, so the
        // checks end here for it.
        if (!*c.link) {
            EXPECT_EQ(last.kind, TRun::rkOpaque) << c.field;
            EXPECT_EQ(last.Text, c.field);
            continue;
        }
        ASSERT_EQ(last.kind, TRun::rkPicture) << c.field;
        EXPECT_EQ(last.Image.Link, c.link);
        EXPECT_EQ(!last.Image.Bytes.empty(), c.bytes) << c.field;
        // The anchor is 0 unless the \vesoraanchor group is present. It may stand alone in the
        // field's result or inside the \pict group.
        EXPECT_EQ(last.Image.Anchor, c.anchor) << c.field;
    }
    // A picture of the document's own keeps its anchor too.
    TRtfContent own = RoundTrip("{\\rtf1\\ansi\\pard {\\pict{\\*\\vesoraanchor}\\pngblip " + png + "}\\par}");
    // The same mark works without a link, in a picture embedded in the document.
    EXPECT_EQ(Para(own.Body, 0).Runs.at(0).Image.Anchor, 1);
}

TEST(RtfReader, TheStylesheetsParagraphStylesAreReadAndTheRestKept) {
    // The first style has no \s word and so gets number 0. The entry with \cs10 is a character
    // style, which the model does not split into fields, and the \keycode group inside the third
    // must not get into its name.
    const char* rtf =
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
        "{\\stylesheet{\\ql\\sa120 \\fs22 Normal;}{\\s1\\qc\\li360\\sb240\\b\\fs32\\sbasedon0 \\snext0 Titre 1;}"
        "{\\*\\cs10\\additive Default Paragraph Font;}{\\s2{\\*\\keycode \\shift F2}\\i\\f1 Code;}}"
        "\\pard\\s1\\qc\\li360\\sb240 {\\b\\fs32 Titre}\\par\\pard Texte\\par}";
    TRtfContent c = RoundTrip(rtf);
    ASSERT_EQ(c.Styles.size(), 3u);
    struct Case {
        int number;
        const char* name;
        TAlign align;
        int left, before, halfPoints;
        bool bold, italic;
        const char* font;
    } cases[] = {
        {0, "Normal", TAlign::Left, 0, 0, 22, false, false, ""},
        {1, "Titre 1", TAlign::Center, 360, 240, 32, true, false, ""},
        {2, "Code", TAlign::Left, 0, 0, 0, false, true, "Courier New"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TStyle& s = c.Styles[i];
        const Case& k = cases[i];
        EXPECT_EQ(s.Number, k.number);
        EXPECT_EQ(s.Name, k.name);
        EXPECT_EQ(s.Para.Align, k.align) << k.name;
        EXPECT_EQ(s.Para.LeftIndent, k.left) << k.name;
        EXPECT_EQ(s.Para.SpaceBefore, k.before) << k.name;
        // A size of 0 means that none is given. Both sides turn 0 into 22, so a style that leaves
        // its size out and one that says 22 compare equal here.
        EXPECT_EQ(s.Char.HalfPoints == 0 ? 22 : s.Char.HalfPoints, k.halfPoints ? k.halfPoints : 22) << k.name;
        EXPECT_EQ(s.Char.Bold, k.bold) << k.name;
        EXPECT_EQ(s.Char.Italic, k.italic) << k.name;
        EXPECT_EQ(s.Char.Font, k.font) << k.name;
    }
    EXPECT_NE(c.Styles[1].Raw.find("\\sbasedon0"), std::string::npos) << "what the model does not show stays";
    // Entries that are not paragraph styles are kept as raw text apart from the others, so they
    // can be written back without being understood.
    EXPECT_EQ(c.OtherStyles, (std::vector<std::string>{"{\\*\\cs10\\additive Default Paragraph Font;}"}));
    EXPECT_EQ(Para(c.Body, 0).Style, 1);
    // A paragraph without \s has style -1, which differs from 0, the number of Normal.
    EXPECT_EQ(Para(c.Body, 1).Style, -1);
    EXPECT_EQ(TextOf(Para(c.Body, 0)), "Titre") << "no style's name reaches the text";

    // A changed style is written from the model.
    c.Styles[1].Raw.clear();
    c.Styles[1].Name = "Titre principal";
    c.Styles[1].Char.Italic = true;
    TRtfContent back = ReadRtf(WriteRtf(c)).Content;
    ASSERT_EQ(back.Styles.size(), 3u);
    EXPECT_EQ(back.Styles[1].Name, "Titre principal");
    EXPECT_TRUE(back.Styles[1].Char.Italic);
    // The indent was not touched, so finding it again shows that the new text comes from the
    // fields as a whole and not just from the changed ones.
    EXPECT_EQ(back.Styles[1].Para.LeftIndent, 360);
    // A stylesheet of bare entries is kept whole.
    TRtfContent old = RoundTrip("{\\rtf1\\ansi{\\stylesheet \\s0 Normal;}\\pard x\\par}");
    EXPECT_TRUE(old.Styles.empty());
    EXPECT_EQ(old.Preamble, (std::vector<std::string>{"{\\stylesheet \\s0 Normal;}"}));
}

TEST(RtfReader, AStyleCarriesEveryFormatAndUnderlinesKeepTheirKind) {
    // The last word has no kind of its own in the model and falls back to a single underline, so
    // the text stays underlined even if its pattern is lost.
    struct Case {
        const char* word;
        int kind;
    } kinds[] = {{"ul", ukSingle},          {"uldb", ukDouble},    {"uld", ukDotted},
                 {"uldash", ukDashed},      {"uldashd", ukDashDot}, {"uldashdd", ukDashDotDot},
                 {"ulwave", ukWave},        {"ulth", ukThick},     {"ulw", ukWords},
                 {"ulthdashdd", ukSingle}};
    for (const Case& k : kinds) {
        TRtfContent c = RoundTrip(std::string("{\\rtf1\\ansi\\pard{\\") + k.word + " x}\\ulnone y\\par}");
        const TParagraph& p = Para(c.Body, 0);
        ASSERT_EQ(p.Runs.size(), 2u) << k.word;
        EXPECT_TRUE(p.Runs[0].Format.Underline) << k.word;
        EXPECT_EQ(p.Runs[0].Format.UnderlineKind, k.kind) << k.word;
        EXPECT_FALSE(p.Runs[1].Format.Underline) << k.word;
        // Ending the underline also puts the kind back to ukSingle, its default. Otherwise two
        // runs without underline could differ by a kind that nobody sees.
        EXPECT_EQ(p.Runs[1].Format.UnderlineKind, ukSingle) << k.word;
    }

    // A style changed in the model is written with all its formats; words
    // naming dashes are formats inside a style, not text.
    TStyle style;
    style.Number = 3;
    style.Name = "Encadré";
    style.Char.Font = "Courier New";
    style.Char.HalfPoints = 28;
    style.Char.Bold = true;
    style.Char.Underline = true;
    style.Char.UnderlineKind = ukDashed;
    style.Char.Strike = true;
    style.Char.VerticalAlign = 2;
    style.Char.Color = 0x112233;
    style.Char.Background = 0xFFFF00;
    style.Para.Align = TAlign::Justify;
    style.Para.LeftIndent = 567;
    style.Para.RightIndent = 283;
    style.Para.FirstIndent = -283;
    style.Para.SpaceBefore = 120;
    style.Para.SpaceAfter = 240;
    style.Para.Tabs = {1134, 2268};
    style.Para.PageBreakBefore = true;
    style.Para.Borders.Top = {bsSingle, 15, 40, 0xFF0000};
    style.Para.Borders.Bottom = {bsDashed, 30, 0, std::nullopt};
    style.Para.Shading = 0xEEEEEE;
    TRtfContent c;
    c.Styles.push_back(style);
    TParagraph text;
    text.Style = 3;
    // The values are the kind, the text, the character format and the picture, the last two left
    // at their defaults.
    text.Runs.push_back(TRun{TRun::rkText, "texte", {}, {}});
    c.Body.push_back(TBlock{text});
    const TReadResult back = ReadRtf(WriteRtf(c));
    EXPECT_EQ(back.Error, "");
    ASSERT_EQ(back.Content.Styles.size(), 1u);
    TStyle read = back.Content.Styles[0];
    EXPECT_FALSE(read.Raw.empty());
    // Reading fills Raw with the style's source, which the hand-made style does not have. It is
    // checked, then cleared, so that the comparison covers the formats alone.
    read.Raw.clear();
    EXPECT_TRUE(read == style) << WriteRtf(c);
    // If a word of the style were taken for text, it would show up in the body here.
    EXPECT_EQ(Texts(back.Content.Body), (std::vector<std::string>{"texte"}));
}

TEST(RtfReader, NumberTextsAndJoinedOutlineNumbersAreKept) {
    TRtfContent c = RoundTrip(
        "{\\rtf1\\ansi "
        "\\pard\\outlinelevel1\\ilvl1{\\*\\pn\\pnlvlbody\\pnlcrm\\pnprev{\\pntxtb (}{\\pntxta )}}un\\par"
        "\\pard{\\*\\pn\\pnlvlbody\\pndec}deux\\par"
        "\\pard{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}trois\\par}");
    // The first paragraph gives both texts and \pnprev. The second gives neither and gets the
    // usual dot after the number. In the third the \pntxtb group holds the bullet itself, which
    // sets the kind of list and is not stored as a text before the number.
    struct Case {
        int list;
        const char *before, *after;
        bool joined;
    } cases[] = {{lsLowerRoman, "(", ")", true}, {lsDecimal, "", ".", false}, {lsBullet, "", ".", false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TParagraph& p = Para(c.Body, i);
        EXPECT_EQ(p.ListStyle, cases[i].list) << i;
        EXPECT_EQ(p.NumberBefore, cases[i].before) << i;
        EXPECT_EQ(p.NumberAfter, cases[i].after) << i;
        EXPECT_EQ(p.NumberJoined, cases[i].joined) << i;
    }
    EXPECT_EQ(Texts(c.Body), (std::vector<std::string>{"un", "deux", "trois"})) << "number texts are not text";
}

TEST(RtfReader, HeaderFooterPrintingChoice) {
    // The header's text must come back for each choice, hfNever included: not printing it is no
    // reason to lose it.
    for (int choice : {hfNever, hfAllPages, hfNotFirstPage, hfOnlyFirstPage}) {
        TRtfContent c;
        c.HeaderFooterPrint = choice;
        TParagraph h;
        h.Runs.push_back(TRun{TRun::rkText, "haut", {}, {}});
        c.Header.push_back(TBlock{h});
        c.Body.push_back(TBlock{TParagraph{}});
        TReadResult back = ReadRtf(WriteRtf(c));
        EXPECT_EQ(back.Error, "");
        EXPECT_EQ(back.Content.HeaderFooterPrint, choice);
        EXPECT_EQ(Texts(back.Content.Header), (std::vector<std::string>{"haut"})) << choice;
    }
    // Without our marker, a first-page header alone means "only on the first page".
    TReadResult other = ReadRtf("{\\rtf1\\ansi\\titlepg{\\headerf \\pard Un\\par}\\pard x\\par}");
    EXPECT_EQ(other.Content.HeaderFooterPrint, hfOnlyFirstPage);
    EXPECT_EQ(Texts(other.Content.Header), (std::vector<std::string>{"Un"}));
}

TEST(RtfReader, ListsKeepTheirKindAndLevel) {
    // Three ways to mark a list. \pntext and \listtext hold the number for readers without lists,
    // and must not show up as text. The third paragraph has no \pn group and no list table, so its
    // kind can come only from the bullet character in \listtext.
    TRtfContent c = RoundTrip(
        "{\\rtf1\\ansi "
        "\\pard{\\pntext \\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}un\\par"
        "\\pard\\ilvl1{\\*\\pn\\pnlvlbody\\pndec}deux\\par"
        "\\pard\\ls2{\\listtext \\u8226?\\tab}trois\\par}");
    EXPECT_EQ(Texts(c.Body), (std::vector<std::string>{"un", "deux", "trois"}));
    EXPECT_EQ(Para(c.Body, 0).ListStyle, lsBullet);
    EXPECT_EQ(Para(c.Body, 1).ListStyle, lsDecimal);
    EXPECT_EQ(Para(c.Body, 1).ListLevel, 1);
    EXPECT_EQ(Para(c.Body, 2).ListStyle, lsBullet);
}

// Lists numbered through the list table, as other writers give them: each
// level's kind comes from its list, not from the number text before it.
TEST(RtfReader, ListTableKindsByListAndLevel) {
    // The kind is found in two steps: \ls1 leads through the override table to list 7, and \ilvl
    // picks the level there. This matters for "i.", which by itself could be a letter or a roman
    // number. \ls5 has no override, so its text "1." decides and it reads as decimal. Plain
    // ReadRtf is used here, so writing is not part of this test.
    TReadResult r = ReadRtf(
        "{\\rtf1\\ansi{\\*\\listtable"
        "{\\list\\listtemplateid1{\\listlevel\\levelnfc2{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc4{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}\\listid7}"
        "{\\list\\listtemplateid2{\\listlevel\\levelnfc3{\\leveltext\\'02\\'00.;}}\\listid9}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid9\\listoverridecount0\\ls2}}"
        "\\pard\\ls1\\ilvl0{\\listtext i.\\tab}un\\par"
        "\\pard\\ls1\\ilvl1{\\listtext a.\\tab}sous\\par"
        "\\pard\\ls2\\ilvl0{\\listtext A.\\tab}autre\\par"
        "\\pard\\ls5\\ilvl0{\\listtext 1.\\tab}inconnue\\par}");
    ASSERT_EQ(r.Error, "");
    std::vector<std::pair<int, int>> kinds;
    for (const TBlock& b : r.Content.Body) {
        const auto& p = std::get<TParagraph>(b.Value);
        kinds.push_back({p.ListStyle, p.ListLevel});
    }
    EXPECT_EQ(kinds, (std::vector<std::pair<int, int>>{
                         {lsLowerRoman, 0}, {lsLowerLetter, 1}, {lsUpperLetter, 0}, {lsDecimal, 0}}));
}

// Damaged input: never a crash, never a hang, what was read before the
// damage is kept.
TEST(RtfReader, DamagedInputLoadsWhatCanBeRead) {
    // The flag says whether an error must be reported, which is apart from what is kept: a
    // document can fail and still give its first paragraph.
    struct Case {
        std::string rtf;
        bool error;
        const char* firstText;  // the first paragraph that must survive, or null
    };
    // The two long rows of braces try the nesting depth, where a reader that calls itself for each
    // group could run out of stack. The \bin cases claim more data than there is, or a negative
    // amount. Numbers too large for an int must not stop the reading, so "abc" still comes out
    // whole. Groups left open at the end are errors, while extra closing braces are not.
    std::vector<Case> cases = {
        {std::string(100000, '{'), true, nullptr},
        {"{\\rtf1 " + std::string(100000, '{') + "x", true, nullptr},
        {"{\\rtf1\\ansi lu\\par\\bin999999999 abc}", true, "lu"},
        {"{\\rtf1\\ansi lu\\par\\bin-5 abc}", true, "lu"},
        {"{\\rtf1\\ansi lu\\par{\\pict\\pngblip\\picw999999999\\pich999999999 89504e47}}", false, "lu"},
        {"{\\rtf1\\ansi a\\fs99999999999999999999 b\\li-99999999999999 c\\par}", false, "abc"},
        {"{\\rtf1\\ansi\\uc999999999 \\u233abcdefghijklmnopqrstuvwxyz\\par}", false, nullptr},
        {"{\\rtf1\\ansi lu\\par{\\header pas fini", true, "lu"},
        {"{\\rtf1\\ansi lu\\par}}}}", false, "lu"},  // what follows the document's end is ignored
        {"{\\rtf1\\ansi \\'zz\\'4", true, nullptr},
        {"{\\rtf1\\ansi \\u-99999999? \\u99999999?\\par}", false, nullptr},
        {"{\\rtf1\\ansi lu\\par{\\*\\docvar {a}", true, "lu"},
        {"{\\rtf1\\ansi \\trowd" + std::string(5000, 'x') + "\\cellx100\\cell\\cell\\row}", false, nullptr},
        {"{\\rtf1\\ansi \\trowd\\clvmrg\\cellx100\\clmrg\\cellx200 \\pard\\intbl a\\cell b\\cell\\row}", false, nullptr},
        {"{\\rtf1\\ansi " + std::string(200, '\\') + "}", false, nullptr},
        {"{\\rtf1\\ansi lu\\par{\\field{\\*\\fldinst HYPERLINK \"x", true, "lu"},
        {"not rtf", true, nullptr},
        {"", true, nullptr},
    };
    // One row defining and filling 1000 cells, to reach the limit on columns that is checked at
    // the end of the loop.
    std::string manyCells = "{\\rtf1\\ansi \\trowd";
    for (int i = 0; i < 1000; ++i) manyCells += "\\cellx" + std::to_string(i * 10 + 10);
    for (int i = 0; i < 1000; ++i) manyCells += "\\pard\\intbl x\\cell";
    cases.push_back({manyCells + "\\row}", false, nullptr});
    for (const Case& c : cases) {
        TReadResult r = ReadRtf(c.rtf);
        // The input is cut to 80 characters in the message, since some of the cases are 100000
        // long.
        EXPECT_EQ(!r.Error.empty(), c.error) << c.rtf.substr(0, 80) << " -> " << r.Error;
        if (c.firstText) {
            // Stops before the first paragraph is taken, which would throw on an empty body.
            ASSERT_FALSE(r.Content.Body.empty()) << c.rtf.substr(0, 80);
            EXPECT_EQ(TextOf(Para(r.Content.Body, 0)), c.firstText) << c.rtf.substr(0, 80);
        }
        // Whatever was read can be written and read again.
        EXPECT_EQ(ReadRtf(WriteRtf(r.Content)).Error, "") << c.rtf.substr(0, 80);
        for (const TBlock& b : r.Content.Body) {
            if (auto* t = std::get_if<TTable>(&b.Value)) {
                // The number of columns is bounded however many edges a row defines, so a small
                // input cannot ask for a table of any width.
                EXPECT_LE(t->Columns, kMaxTableColumns);
            }
        }
    }
}

// A document may hold so many paragraphs and cells: past that, reading
// stops with a French reason and keeps what came before; up to it, all is
// read. A few bytes per empty paragraph must not turn into gigabytes.
TEST(RtfReader, ADocumentPastTheBoundStopsWithItsReason) {
    // Gives n paragraphs: the first one with text, then n - 1 empty ones at four bytes each.
    auto paragraphs = [](std::size_t n) {
        std::string rtf = "{\\rtf1\\ansi premier\\par";
        for (std::size_t i = 1; i < n; ++i) rtf += "\\par";
        return rtf + "}";
    };
    // Exactly at the bound there must be no error, which fixes the limit as the last number
    // allowed and not the first one refused.
    TReadResult within = ReadRtf(paragraphs(kMaxBlocks));
    EXPECT_EQ(within.Error, "");
    EXPECT_EQ(within.Content.Body.size(), kMaxBlocks);

    TReadResult past = ReadRtf(paragraphs(4 * kMaxBlocks));
    EXPECT_NE(past.Error.find("trop volumineux"), std::string::npos) << past.Error;
    // One block over the bound is accepted here. What matters is that the size stays near the
    // bound and does not follow the fourfold input.
    EXPECT_LE(past.Content.Body.size(), kMaxBlocks + 1);
    EXPECT_EQ(TextOf(Para(past.Content.Body, 0)), "premier");

    // Cells count as paragraphs do.
    std::string cells = "{\\rtf1\\ansi ";
    // Two cells a row in half the bound plus one rows give more cells than the bound, whether it
    // is even or odd, while the number of rows alone stays below it.
    for (std::size_t i = 0; i < kMaxBlocks / 2 + 1; ++i)
        cells += "\\trowd\\cellx1000\\cellx2000 \\pard\\intbl\\cell\\pard\\intbl\\cell\\row ";
    EXPECT_NE(ReadRtf(cells + "}").Error.find("trop volumineux"), std::string::npos);
}

// Vertically merged runs one after another in a column: each continuation
// extends the run above it, and a plain cell ends the run.
TEST(RtfReader, VerticallyMergedRunsFollowingEachOther) {
    // One entry per row for the second column: a run of three, a plain cell, then another run of
    // three. The first column is never merged, so each row keeps at least one cell.
    const char* kinds[] = {"\\clvmgf", "\\clvmrg", "\\clvmrg", "", "\\clvmgf", "\\clvmrg", "\\clvmrg"};
    std::string rtf = "{\\rtf1\\ansi ";
    for (const char* kind : kinds)
        rtf += std::string("\\trowd\\cellx2000") + kind + "\\cellx4000 \\pard\\intbl a\\cell\\pard\\intbl b\\cell\\row ";
    TReadResult r = ReadRtf(rtf + "}");
    ASSERT_EQ(r.Error, "");
    const TTable& t = std::get<TTable>(r.Content.Body.at(0).Value);
    std::vector<std::size_t> cellsPerRow;
    for (const auto& row : t.Rows) cellsPerRow.push_back(row.size());
    // A row that continues a merge has just its first cell. The plain cell and the two starting
    // ones make the rows of two, at 0, 3 and 4.
    EXPECT_EQ(cellsPerRow, (std::vector<std::size_t>{2, 1, 1, 2, 2, 1, 1}));
    EXPECT_EQ(t.Rows[0][1].RowSpan, 3);
    EXPECT_EQ(t.Rows[3][1].RowSpan, 1);
    // The second run must start afresh: its continuations belong to row 4, not to the plain cell
    // in row 3 or to the run that ended above it.
    EXPECT_EQ(t.Rows[4][1].RowSpan, 3);
}

// A table inside a cell (and one inside that) stays in its cell, as other
// writers give it: its paragraphs at "\itap2", cells ended by "\nestcell",
// rows defined after their cells in "\*\nesttableprops", a paragraph mark
// for readers without such tables, the outer row defined again or not.
TEST(RtfReader, ATableInsideACellStaysInIt) {
    // The pieces shared by both cases. The inner row's edges come after its cells, inside the
    // \nesttableprops group, so the reader has to hold the cells until it knows where they stand.
    // The \par in \nonesttables is for other readers and must add no paragraph here.
    const std::string outer = "\\trowd\\cellx2000\\cellx4000 ";
    const std::string nestRow = "{\\*\\nesttableprops\\trowd\\cellx900\\cellx1800\\nestrow}{\\nonesttables\\par}";
    // Ends inside the cell of A2, with no \cell yet, so the inner table that follows has to become
    // part of that cell.
    const std::string first = outer + "\\pard\\intbl A1\\cell\\pard\\intbl B1\\cell\\row " + outer + "\\pard\\intbl A2\\par ";
    const std::string last = outer + "\\pard\\intbl A3\\cell\\pard\\intbl B3\\cell\\row \\pard Fin\\par}";
    struct Case {
        std::string body, shape;
    } cases[] = {
        // The outer row defined again after the inner table, and an empty
        // cell more than it defines.
        {first + "\\pard\\intbl\\itap2 x1\\nestcell\\pard\\intbl\\itap2 y1\\nestcell" + nestRow +
             "\\pard\\intbl\\itap2 x2\\nestcell\\pard\\intbl\\itap2 y2\\nestcell" + nestRow + "\\pard\\intbl\\cell" +
             outer + "\\pard\\intbl B2\\cell\\cell\\row " + last,
         "[A1|B1/A2 [x1|y1/x2|y2]|B2/A3|B3] Fin"},
        // Three deep, and text after the inner table in its cell.
        {first + "\\pard\\intbl\\itap2 x1\\par\\pard\\intbl\\itap3 z\\nestcell"
                 "{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}{\\nonesttables\\par}"
                 "\\pard\\intbl\\itap2\\nestcell\\pard\\intbl\\itap2 y1\\nestcell" + nestRow +
             "\\pard\\intbl\\itap2 x2\\nestcell\\pard\\intbl\\itap2 y2\\nestcell" + nestRow +
             "\\pard\\intbl apr\\'e8s\\cell\\pard\\intbl B2\\cell\\row " + last,
         "[A1|B1/A2 [x1 [z]|y1/x2|y2] après|B2/A3|B3] Fin"},
    };
    for (const Case& c : cases) {
        TRtfContent content = RoundTrip("{\\rtf1\\ansi " + c.body);
        EXPECT_EQ(Shape(content.Body), c.shape);
        const TTable& t = std::get<TTable>(content.Body.at(0).Value);
        EXPECT_EQ(t.Columns, 2);
        // Block 0 of the cell is the paragraph A2 and block 1 the inner table.
        const TTable& inner = std::get<TTable>(t.Rows.at(1).at(0).Blocks.at(1).Value);
        EXPECT_EQ(inner.Columns, 2);
        // The second inner cell runs from 900 to 1800, so its width is the difference of the two
        // edges and not the edge itself.
        EXPECT_EQ(inner.Rows.at(1).at(1).WidthTwips, 900);
    }
}

// The fuzzer's seeds and what it kept: each reads, and what it read writes
// and reads again cleanly.
TEST(RtfReader, FuzzInputsReplay) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(TestDataDir() + "/fuzz")) {
        // Opened as binary so that the bytes reach the reader unchanged.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        TReadResult r = ReadRtf(bytes.str());
        // The first reading may report an error, as the inputs can be damaged, and so it is not
        // checked. What it kept must still give RTF that reads without one.
        EXPECT_EQ(ReadRtf(WriteRtf(r.Content)).Error, "") << e.path();
        ++count;
    }
    // Without a minimum, an empty directory would let the test pass with nothing read.
    EXPECT_GE(count, 3);
}

}  // namespace
}  // namespace vesora::richtext
