// Page files: a store saved and loaded back is the same store, and damaged
// files are refused whole without reading past their end.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>

#include "platform/report/page_file.h"
#include "report_fixtures.h"
#include "temp_folder.h"

namespace vesora::report {
namespace {

using testing::Text;

// Builds page stores in memory, turns them into page file bytes and checks that they load back
// equal or are refused with EPageFileError. SampleStore, with a picture from SmallPng, feeds the
// round trip, the cuts and the failed loads and saves; the damaged fields use a smaller page whose
// byte offsets can be counted by hand. Throughout, a failure must leave the caller's title, pages,
// store or earlier file as they were.
std::string SmallPng() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the whole PNG once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Two pages with an item of every kind.
TQRPrinter SampleStore() {
    TQRPrinter store;
    TReportPage first{21000, 29700, {}};
    TPageItem title = Text(1, 1000, 1000, {"Rapport « été »", "deuxième ligne"});
    title.Font = {"DejaVu Serif", 140, fsBold | fsItalic, 0x336699};
    title.Align = TTextAlign::Center;
    first.Items.push_back(title);
    TPageItem line;
    line.Kind = TItemKind::Line;
    line.BandId = 1;
    // The height is negative: the line rises by 5 from its starting point. A line's box may do
    // this, while a text with a negative width is refused in DamagedFieldsAreRefused.
    line.Box = {1000, 2200, 19000, -5};
    line.PenWidth = 20;
    line.PenColor = 0xFF0000;
    first.Items.push_back(line);
    TPageItem rect;
    rect.Kind = TItemKind::Rect;
    rect.BandId = 2;
    rect.Box = {1000, 3000, 4000, 2000};
    rect.Filled = true;
    rect.BrushColor = 0xEEEEEE;
    first.Items.push_back(rect);
    TPageItem picture;
    picture.Kind = TItemKind::Picture;
    picture.BandId = 2;
    picture.Box = {6000, 3000, 400, 300};
    picture.Data = SmallPng();
    first.Items.push_back(picture);
    // A landscape page, so that width and height can't be swapped unnoticed. Its last item has no
    // lines at all, which gives a box of height 0 and a line count of 0 to carry over.
    TReportPage second{29700, 21000, {Text(3, 1000, 1000, {""}), Text(3, 1000, 1500, {})}};
    store.Assign("Liste des contacts", {first, second});
    return store;
}

TEST(PageFile, SavedPagesLoadBackEqual) {
    vesora::testing::TTempFolder folder;
    const TQRPrinter saved = SampleStore();
    SavePageFile(saved, folder / "report.qrp");
    TQRPrinter loaded;
    // A title of its own beforehand shows that loading replaces it with the one in the file.
    loaded.SetTitle("autre");
    LoadPageFile(loaded, folder / "report.qrp");
    EXPECT_EQ(loaded.Title(), "Liste des contacts");
    EXPECT_EQ(loaded.Status(), TPageStoreStatus::mpFinished);
    EXPECT_EQ(loaded.Pages(), saved.Pages());
}

TEST(PageFile, EveryCutOfAFileIsRefused) {
    const TQRPrinter store = SampleStore();
    const std::string bytes = EncodePageFile(store.Title(), store.Pages());
    // Runs from no bytes at all to one byte short of the whole, so the end falls once inside or
    // between any two fields.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::string title = "kept";
        std::vector<TReportPage> pages;
        EXPECT_THROW(DecodePageFile(bytes.substr(0, size), title, pages), EPageFileError) << "cut at " << size;
        // The outputs are filled only by a decode that succeeds; one that got through some pages
        // before the cut must not hand them over.
        EXPECT_EQ(title, "kept");
        EXPECT_TRUE(pages.empty());
    }
    std::string title;
    std::vector<TReportPage> pages;
    // A file with one byte too many is refused as well. The byte is added as a char because a
    // string literal holding just a zero would add nothing.
    EXPECT_THROW(DecodePageFile(bytes + '\0', title, pages), EPageFileError);
}

// One page with one text item of one line: the fields sit at fixed offsets.
TEST(PageFile, DamagedFieldsAreRefused) {
    TReportPage page{21000, 29700, {Text(1, 0, 0, {"abc"})}};
    // A name of one letter fixes what follows: its length is at 47, the letter at 51 and the font
    // size at 52. A longer name, another title or more items would shift the offsets in the table
    // below.
    page.Items[0].Font.Name = "A";
    const std::string good = EncodePageFile("", {page});
    {
        std::string title;
        std::vector<TReportPage> pages;
        // The untouched bytes must decode, or the refusals below would prove nothing about the
        // changed fields.
        ASSERT_NO_THROW(DecodePageFile(good, title, pages));
    }
    // Numbers are stored lowest byte first: {2, 0, 0, 0} is a page count of 2 where one page
    // follows, and {0x00, 0x00, 0x00, 0x10} is 0x10000000, or 268435456, as a position.
    struct TCase {
        const char* what;
        std::size_t offset;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"magic", 0, {'X'}},
        {"version", 4, {2, 0}},
        {"title length beyond the file", 6, {0xFF, 0xFF, 0, 0}},
        {"page count of four thousand million", 10, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"page count one too many", 10, {2, 0, 0, 0}},
        {"page width zero", 14, {0, 0, 0, 0}},
        {"negative page height", 18, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"item count of four thousand million", 22, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown item kind", 26, {9}},
        {"item kind zero", 26, {0}},
        {"negative band", 27, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"position beyond ten metres", 31, {0x00, 0x00, 0x00, 0x10}},
        {"negative text width", 39, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"font name length beyond the file", 47, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"font size zero", 52, {0, 0, 0, 0}},
        {"unknown font style", 56, {0x10}},
        {"colour beyond 24 bits", 57, {0, 0, 0, 1}},
        {"unknown alignment", 61, {3}},
        {"line count of four thousand million", 66, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"line length one too long", 70, {4, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one field at a time is damaged.
        std::string bad = good;
        // Keeps the memcpy inside the string if the layout or the table changes.
        ASSERT_LE(c.offset + c.bytes.size(), bad.size()) << c.what;
        std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
        std::string title;
        std::vector<TReportPage> pages;
        EXPECT_THROW(DecodePageFile(bad, title, pages), EPageFileError) << c.what;
    }
}

TEST(PageFile, AFailedLoadLeavesTheStoreAsItWas) {
    vesora::testing::TTempFolder folder;
    TQRPrinter store = SampleStore();
    // A copy, not a reference, or the comparison at the end would hold the store against itself.
    const auto before = store.Pages();
    EXPECT_THROW(LoadPageFile(store, folder / "missing.qrp"), EPageFileError);
    // Five bytes, so the file ends inside the two-byte version at offset 4. Unlike the missing
    // file above, this one opens and fails while being decoded.
    EXPECT_THROW(LoadPageFile(store, folder.Write("bad.qrp", "VQRP\x01")), EPageFileError);
    EXPECT_EQ(store.Pages(), before);
    EXPECT_EQ(store.Title(), "Liste des contacts");
}

TEST(PageFile, AFailedSaveLeavesThePreviousFile) {
    vesora::testing::TTempFolder folder;
    const std::string previous = folder.Write("report.qrp", "previous");
    // The target's folder is missing and isn't created for the save.
    EXPECT_THROW(SavePageFile(SampleStore(), folder / "no-such-folder/report.qrp"), EPageFileError);
    // The temporary name is taken beside the target: a folder in its way
    // makes the write fail before the target is touched.
    std::filesystem::create_directory(previous + ".tmp~");
    EXPECT_THROW(SavePageFile(SampleStore(), previous), EPageFileError);
    // The earlier contents are still there, so the target isn't emptied before its replacement has
    // been written.
    EXPECT_EQ(vesora::testing::ReadFile(previous), "previous");
}

}  // namespace
}  // namespace vesora::report
