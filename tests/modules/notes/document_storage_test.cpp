// Documents in memos and files: the format found, files replaced whole, the
// recovery copy private, and the pages, print and PDF of the page painter.
#include <gtest/gtest.h>

#include "tests/support/command_output.h"
#include <sys/stat.h>

#include <QPdfWriter>
#include <QTextCursor>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modules/notes/document_pages.h"
#include "modules/notes/document_storage.h"
#include "modules/notes/rtf_codec.h"

namespace vesora::notes {
namespace {

namespace fs = std::filesystem;
using richtext::TRichDocument;

// Scratch directory that lives as long as the object. Its path depends on the process id alone, so
// parallel test processes keep apart, but two Folder objects alive at once in one process would
// share and wipe the same directory. Leftovers under a reused id are removed first.
class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("vesora_notes_" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Reads raw bytes, so encodings and line ends compare exactly. A file that cannot be opened gives
// an empty string, not an error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}


TEST(DocumentStorage, TheStoredFormatIsDetected) {
    // Blanks and line ends before "{\rtf" are skipped, but the mark counts only at the start:
    // "Bonjour {\rtf" stays plain text and is kept character for character. The closing \par of
    // the RTF cases must not add an empty line to the text.
    struct Case {
        const char* stored;
        TDocumentFormat format;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi Bonjour\\par}", TDocumentFormat::Rtf, "Bonjour"},
        {"  \r\n{\\rtf1 Bonjour\\par}", TDocumentFormat::Rtf, "Bonjour"},
        {"<html><body><p>Bonjour</p></body></html>", TDocumentFormat::Html, "Bonjour"},
        {"Bonjour {\\rtf", TDocumentFormat::Text, "Bonjour {\\rtf"},
        {"été", TDocumentFormat::Text, "été"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectFormat(c.stored), c.format) << c.stored;
        TRichDocument doc;
        EXPECT_TRUE(LoadStoredDocument(doc, c.stored));
        EXPECT_EQ(doc.Body().toPlainText().toStdString(), c.text);
    }
    // The extension is compared without regard to case and taken from the last path component
    // only. In "/a.htm/b" the dot belongs to the directory, so the file has no extension and falls
    // back to RTF.
    EXPECT_EQ(FormatOfFileName("/a/b.HTM"), TDocumentFormat::Html);
    EXPECT_EQ(FormatOfFileName("/a/b.txt"), TDocumentFormat::Text);
    EXPECT_EQ(FormatOfFileName("/a.htm/b"), TDocumentFormat::Rtf);
}

TEST(DocumentStorage, FilesAreWrittenWholeOrNotAtAll) {
    Folder folder;
    TRichDocument doc;
    QTextCursor(&doc.Body()).insertText("Texte été");
    // The extension alone picks the format here, and the accented text shows that each format's
    // encoding survives writing and reading.
    for (const char* name : {"d.rtf", "d.htm", "d.txt"}) {
        SaveDocumentFile(doc, folder / name);
        TRichDocument back;
        LoadDocumentFile(back, folder / name);
        EXPECT_EQ(back.Body().toPlainText(), "Texte été") << name;
    }
    // The text file holds just the UTF-8 text: no byte order mark and no line end added.
    EXPECT_EQ(Read(folder / "d.txt"), "Texte été");

    // A failing save leaves the previous file as it was.
    fs::create_directories(folder / "locked");
    std::string target = folder / "locked/old.rtf";
    std::ofstream(target) << "ancien";
    // Write permission is taken from the directory, not from the file. Overwriting old.rtf in
    // place would therefore still succeed; the expected failure shows that a save needs to create
    // something beside it first.
    fs::permissions(folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // Root passes over permission bits, so the save would succeed and the check would mean
    // nothing.
    if (::geteuid() != 0) {
        EXPECT_THROW(SaveDocumentFile(doc, target), std::runtime_error);
        EXPECT_EQ(Read(target), "ancien");
    }
    // Must come before Folder is destroyed: remove_all could not empty the locked directory, and
    // an exception leaving the destructor would end the program.
    fs::permissions(folder / "locked", fs::perms::owner_all);
    EXPECT_THROW(LoadDocumentFile(doc, folder / "missing.rtf"), std::runtime_error);

    // The recovery copy is readable by its owner only.
    std::string recovery = folder / "DocRtf.tmp";
    SaveDocumentFile(doc, recovery, true);
    struct stat st{};
    ASSERT_EQ(::stat(recovery.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TRichDocument back;
    // Loaded by its content, since the name "DocRtf.tmp" says nothing about the format.
    ASSERT_TRUE(LoadStoredDocument(back, Read(recovery)));
    EXPECT_EQ(back.Body().toPlainText(), "Texte été");
}

TEST(DocumentStorage, TheToolbarsCodecWritesRtf) {
    InstallRtfCodec();
    QTextDocument doc;
    // An empty document encodes to an empty string, not to an RTF frame without text.
    EXPECT_EQ(CurrentRichTextCodec().Encode(doc), "");
    QTextCursor(&doc).insertText("€");
    std::string rtf = CurrentRichTextCodec().Encode(doc);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\u8364\\'80"), std::string::npos);
    // The codec is set for the whole process, so it is taken off again before other tests run.
    SetRichTextCodec(nullptr);
}

// A document of three pages: a heading and a bookmark on page 1, a page
// break before page 2 and one before page 3.
TRichDocument ThreePages(int choice) {
    TRichDocument doc;
    std::string rtf =
        "{\\rtf1\\ansi{\\header \\pard ENTETE\\par}{\\footer \\pard PIEDDEPAGE\\par}"
        "\\pard\\outlinelevel0 Chapitre un\\par\\pard {\\*\\bkmkstart Marque}Texte un\\par"
        "\\pard\\pagebb\\outlinelevel0 Chapitre deux\\par"
        "\\pard\\pagebb Texte trois\\par}";
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(doc.LoadRtf(rtf));
    doc.HeaderFooterPrint = choice;
    return doc;
}

// Runs pdftotext once per page with the same first and last page, so a text found is tied to its
// page. pdftotext counts from 1; the result is indexed from 0.
std::vector<std::string> PdfPages(const std::string& pdf, int count) {
    std::vector<std::string> pages;
    for (int p = 1; p <= count; ++p)
        pages.push_back(CommandOutput("pdftotext -layout -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -"));
    return pages;
}

TEST(DocumentPages, HeaderAndFooterFollowThePrintingChoice) {
    Folder folder;
    // onPage[p] tells whether page p + 1 carries both the header and the footer.
    struct Case {
        int choice;
        std::vector<bool> onPage;
    } cases[] = {
        {richtext::hfAllPages, {true, true, true}},
        {richtext::hfOnlyFirstPage, {true, false, false}},
        {richtext::hfNotFirstPage, {false, true, true}},
        {richtext::hfNever, {false, false, false}},
    };
    for (const Case& c : cases) {
        TRichDocument doc = ThreePages(c.choice);
        TDocumentPages pages(doc);
        ASSERT_EQ(pages.PageCount(), 3);
        std::string pdf = folder / "p.pdf";
        ExportPdf(doc, pdf, "Document", "vesora");
        std::string info = CommandOutput("pdfinfo '" + pdf + "'");
        // The line ends on both sides make the count exact; 13 or 30 pages would not match.
        EXPECT_NE(info.find("\nPages:           3\n"), std::string::npos) << info;
        EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
        std::vector<std::string> text = PdfPages(pdf, 3);
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(text[p].find("ENTETE") != std::string::npos, c.onPage[p]) << c.choice << " page " << p + 1;
            EXPECT_EQ(text[p].find("PIEDDEPAGE") != std::string::npos, c.onPage[p]) << c.choice << " page " << p + 1;
        }
        EXPECT_NE(text[2].find("Texte trois"), std::string::npos);
    }
}

TEST(DocumentPages, ThePdfHasAnOutlineAndReplacesAFileWhole) {
    Folder folder;
    TRichDocument doc = ThreePages(richtext::hfOnlyFirstPage);
    std::string pdf = folder / "outline.pdf";
    std::vector<int> outlinePages;
    for (const auto& e : TDocumentPages(doc).Outline()) outlinePages.push_back(e.Page);
    // Pages count from 0. The entries are the first heading, the bookmark and the second heading;
    // "Texte trois" has no outline level and gives none.
    EXPECT_EQ(outlinePages, (std::vector<int>{0, 0, 1}));
    std::ofstream(pdf) << "ancien";
    ExportPdf(doc, pdf, "Document", "vesora");
    // pypdf gives the children of an entry as a nested list after it, so walk prints the nesting
    // depth, the title and the page counted from 0.
    std::string outline = CommandOutput(
        "/usr/bin/python3 -c \"import pypdf,sys\n"
        "r=pypdf.PdfReader(sys.argv[1])\n"
        "def walk(items,depth):\n"
        "  for i in items:\n"
        "    if isinstance(i,list): walk(i,depth+1)\n"
        "    else: print(depth, i.title, r.get_destination_page_number(i))\n"
        "walk(r.outline,0)\" '" + pdf + "'");
    EXPECT_EQ(outline, "0 Chapitre un 0\n1 Marque 0\n0 Chapitre deux 1\n");
    // Has to run before the "ro" directory is made below, whose name would fail the check.
    for (const auto& entry : fs::directory_iterator(fs::path(pdf).parent_path()))
        EXPECT_EQ(entry.path().filename(), "outline.pdf") << "no temporary file is left";

    // A PDF that cannot be written leaves the old file.
    fs::create_directories(folder / "ro");
    std::string locked = folder / "ro/old.pdf";
    std::ofstream(locked) << "ancien";
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) {
        EXPECT_THROW(ExportPdf(doc, locked, "Document", "vesora"), std::runtime_error);
        EXPECT_EQ(Read(locked), "ancien");
    }
    fs::permissions(folder / "ro", fs::perms::owner_all);
}

TEST(DocumentPages, EveryPageOfThePdfHasAThumbnailOfItsOwnLook) {
    Folder folder;
    // With header and footer off, only the body text can darken a thumbnail.
    TRichDocument doc = ThreePages(richtext::hfNever);
    std::string pdf = folder / "vignettes.pdf";
    ExportPdf(doc, pdf, "Document", "vesora");
    // Per page: the thumbnail's size, and how many of its samples are not
    // white (a page of text is not blank).
    std::string thumbs = CommandOutput(
        "/usr/bin/python3 -c \"import pypdf,sys\n"
        "r=pypdf.PdfReader(sys.argv[1])\n"
        "for p in r.pages:\n"
        "  t=p['/Thumb'].get_object()\n"
        "  d=t.get_data()\n"
        "  print(t['/Width'], t['/Height'], t['/ColorSpace'], len(d)==t['/Width']*t['/Height']*3, sum(1 for b in d if b<200)>0)\" '" +
        pdf + "'");
    // The thumbnail keeps the proportions of A4: for a height of 128 the width is 128 x 210 / 297,
    // about 90.5, stored as 91. Three bytes per pixel make 91 x 128 x 3 = 34944 bytes.
    EXPECT_EQ(thumbs, "91 128 /DeviceRGB True True\n91 128 /DeviceRGB True True\n91 128 /DeviceRGB True True\n");
    EXPECT_NE(CommandOutput("pdftotext '" + pdf + "' -").find("Texte trois"), std::string::npos);
}

TEST(DocumentPages, PrintingChosenPagesSidesAndCopies) {
    Folder folder;
    TRichDocument doc = ThreePages(richtext::hfAllPages);
    // An empty page list means all pages, and 0 copies still prints one. Odd and even go by the
    // document's page number, not the place in the selection: {1, 3} with psOdd prints both, {2}
    // with psOdd prints nothing, and psEven with two copies prints page 2 twice.
    struct Case {
        TPrintRequest request;
        int printed;
        std::vector<const char*> firstTexts;  // a text of each printed page
    } cases[] = {
        {{{3}, 1, psAll, false}, 1, {"Texte trois"}},
        {{{}, 2, psEven, false}, 2, {"Chapitre deux", "Chapitre deux"}},
        {{{}, 1, psAll, true}, 3, {"Chapitre un", "Chapitre deux", "Texte trois"}},
        {{{1, 3}, 0, psOdd, false}, 2, {"Chapitre un", "Texte trois"}},
        {{{2}, 1, psOdd, false}, 0, {}},
    };
    for (const Case& c : cases) {
        std::string pdf = folder / "print.pdf";
        // Removes the previous case's output so that it cannot pass for this one's.
        fs::remove(pdf);
        int printed = 0;
        {
            // The inner scope destroys the writer before pdftotext opens the file, so the PDF is
            // complete when read.
            QPdfWriter writer(QString::fromStdString(pdf));
            printed = PrintDocument(doc, writer, c.request);
        }
        EXPECT_EQ(printed, c.printed);
        if (printed == 0) continue;
        std::vector<std::string> text = PdfPages(pdf, printed);
        for (int p = 0; p < printed; ++p)
            EXPECT_NE(text[p].find(c.firstTexts[p]), std::string::npos) << "page " << p + 1 << ": " << text[p];
    }
}

}  // namespace
}  // namespace vesora::notes
