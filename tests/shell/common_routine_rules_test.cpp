// The common routines' rules: page marks, the page shown, info-page
// captions, the user-fields page, stretching, planner values and month
// headers, stored record pictures and message files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <fstream>
#include <map>
#include <set>

#include "shell/common_routine_rules.h"
#include "temp_folder.h"

namespace vesora {
namespace {

TEST(PageMarks, FilledByTheirFields) {
    // One entry for each kind of answer: a count of 0, a count above 0, a text that has a value
    // and a field that is null.
    const std::map<std::string, TMarkField> record{
        {"NumHistoriales", {.Null = false, .Numeric = true, .Number = 0}},
        {"NumDocs", {.Null = false, .Numeric = true, .Number = 2}},
        {"mNotas", {.Null = false}},
        {"mVacio", {.Null = true}},
    };
    // An unknown name gives no value, which differs from a field that exists and is null.
    // PageFilled has to cope with both.
    const TMarkFieldReader read = [&](const std::string& name) -> std::optional<TMarkField> {
        const auto found = record.find(name);
        if (found == record.end()) return std::nullopt;
        return found->second;
    };
    // The fields form a list separated by semicolons, and one filled field is enough: mVacio is
    // null and sAbsent does not exist, but mNotas still fills the page. The sheet page ignores its
    // fields, and its name is recognised without regard to case.
    const struct {
        const char* page;
        const char* fields;
        bool hasSheet, filled;
    } cases[] = {
        {"tsHistorial", "NumHistoriales", false, false},  // a count of 0 is empty
        {"tsDocumento", "NumDocs", false, true},
        {"tsNotas", "mNotas", false, true},
        {"tsNotas", "mVacio;sAbsent;mNotas", false, true},
        {"tsNotas", "mVacio", false, false},
        {"tsHojaCalc", "mNotas", false, false},  // the sheet page looks at the stored sheet only
        {"TSHOJACALC", "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.fields);
        EXPECT_EQ(PageFilled(c.page, c.fields, read, c.hasSheet), c.filled);
    }
}

// The active page stays, shown by an empty answer, when it is itself filled, when no page is
// filled or when it is outside the group that may be replaced.
TEST(PageMarks, TheFilledPageShownInstead) {
    const struct {
        const char* active;
        std::set<std::string_view> marked;
        const char* shown;
    } cases[] = {
        {"tsNotas", {"tsHistorial", "tsImagen"}, "tsHistorial"},
        {"tsImagen", {"tsDocRtf", "tsImagen"}, ""},   // the active page is filled
        {"TSDOCRTF", {"tsNotas"}, "tsNotas"},          // names without case
        {"tsHojaCalc", {"tsNotas"}, ""},               // not one of the five
        {"tsNotas", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.active);
        // The rule sees the marks through this question alone, so which filled page wins comes
        // from its own order and not from the sorting of the set.
        EXPECT_EQ(FilledPageToShow(c.active, [&](std::string_view page) { return c.marked.count(page) > 0; }),
                  c.shown);
    }
}

// Captions are taken from the menu by position. A single ampersand marks the shortcut letter and
// is dropped, a doubled one stands for a real ampersand.
TEST(InfoPanel, PagesBeyondTheMenuKeepTheirCaptions) {
    const std::vector<std::string> pages{"p1", "p2", "p3"};
    const std::vector<std::string> menu{"&Notes", "AT&&T"};
    EXPECT_EQ(InfoPageCaptions(pages, menu), (std::vector<std::string>{"Notes", "AT&T", "p3"}));
}

// A user-fields page of two columns and five rows: labels 20 high above
// memos 40 high, rows 70 apart; the right column at 210.
std::vector<TUserFieldControl> UserFieldPage() {
    std::vector<TUserFieldControl> controls;
    for (int n = 1; n <= 10; ++n) {
        // Odd numbers go left and even ones right: 1 and 2 are in row 0, 9 and 10 in row 4.
        const int row = (n + 1) / 2 - 1;
        const int x = n % 2 ? 10 : 210;
        // The tenth field ends in 0, so names keep a single digit; UserFieldNumber turns that 0
        // back into 10.
        const std::string digit = std::to_string(n % 10);
        // Label and memo are added in pairs, so field n sits at 2n - 2 and 2n - 1. The fixed
        // indexes below rely on it: 1, 17 and 19 are the memos of fields 1, 9 and 10.
        controls.push_back({"Label" + digit, true, QRect(x, 10 + row * 70, 80, 20)});
        controls.push_back({"Memo" + digit, false, QRect(x, 30 + row * 70, 180, 40)});
    }
    controls.push_back({"Panel", false, QRect(0, 0, 5, 5)});
    return controls;
}

TEST(UserFields, SpareRoomSharedByRowsAndColumns) {
    EXPECT_EQ(UserFieldNumber("Label1"), 1);
    EXPECT_EQ(UserFieldNumber("Memo0"), 10);
    EXPECT_EQ(UserFieldNumber("Panel"), -1);

    auto controls = UserFieldPage();
    const auto layout = CaptureUserFieldLayout(controls);
    ASSERT_TRUE(layout.Valid);
    // The last memo starts at 30 + 4 * 70 = 310 and ends at 350, plus 2 to spare; the width is the
    // right column's end plus 10.
    EXPECT_EQ(layout.NeededHeight, 30 + 4 * 70 + 40 + 2);
    EXPECT_EQ(layout.NeededWidth, 210 + 180 + 10);

    // Arranging changes the controls in place, so the design is copied first.
    const auto design = controls;
    // The extra 100 of height is shared by five rows, 20 each, and the extra 60 of width by two
    // columns, 30 each.
    ArrangeUserFields(controls, layout, QSize(layout.NeededWidth + 60, layout.NeededHeight + 100));
    for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
        const int n = UserFieldNumber(controls[i].Name);
        SCOPED_TRACE(controls[i].Name);
        // A row moves by the growth of all rows above it: field 7 is in row 3 and goes down 3 * 20
        // = 60.
        const int down = ((n + 1) / 2 - 1) * 20;
        EXPECT_EQ(controls[i].Bounds.top(), design[i].Bounds.top() + down);
        EXPECT_EQ(controls[i].Bounds.left(), design[i].Bounds.left() + (n % 2 ? 0 : 30));
        if (!controls[i].IsLabel) {
            EXPECT_EQ(controls[i].Bounds.height(), 60);  // +20
            EXPECT_EQ(controls[i].Bounds.width(), 210);  // +30
        }
    }
    EXPECT_EQ(controls.back().Bounds, design.back().Bounds);  // not a user field
    // Fields 9 and 10 move down by 80.
    EXPECT_EQ(controls[17].Bounds.top() - design[17].Bounds.top(), 80);

    // A smaller page than the design gives no negative room.
    auto small = UserFieldPage();
    ArrangeUserFields(small, layout, QSize(50, 50));
    EXPECT_EQ(small[1].Bounds, design[1].Bounds);
    // Without a captured layout nothing moves.
    ArrangeUserFields(small, TUserFieldLayout{}, QSize(900, 900));
    EXPECT_EQ(small[19].Bounds, design[19].Bounds);
}

TEST(Stretching, WidthAndHeightCases) {
    // A plain control leaves 10 free at the right: 400 - 20 - 10 = 370. At 380 there are 10 left
    // and the minimum of 50 wins; at 395 the room is negative, and the answer is to leave the
    // width alone.
    const struct {
        const char* name;
        TStretchControl control;
        std::optional<int> width;
    } cases[] = {
        {"plain", {.Left = 20}, 370},
        {"capped by its tag", {.Left = 20, .Tag = 200}, 200},
        {"a memo ignores its tag", {.Left = 20, .IsMemo = true, .Tag = 200}, 370},
        {"maximum width", {.Left = 20, .MaxWidth = 300}, 300},
        {"minimum width", {.Left = 380, .MinWidth = 50}, 50},
        {"no room", {.Left = 395}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StretchToParentWidth(400, c.control), c.width);
    }
    // Height has no margin, 300 - 100 = 200, and here the tag works the other way round: it is a
    // least height, so 150 allows stretching and 250 does not. A memo again ignores it, and a room
    // of 0 gives no answer.
    EXPECT_EQ(StretchToParentHeight(300, {.Top = 100, .IsMemo = true, .Tag = 500}), 200);
    EXPECT_EQ(StretchToParentHeight(300, {.Top = 100, .Tag = 150}), 200);
    EXPECT_EQ(StretchToParentHeight(300, {.Top = 100, .Tag = 250}), std::nullopt);
    EXPECT_EQ(StretchToParentHeight(300, {.Top = 300, .IsMemo = true}), std::nullopt);
}

TEST(Planners, ItemColoursStyleAndMonthHeaders) {
    for (int priority : {0, 1, 2, 3}) EXPECT_EQ(PlannerItemColour(false, priority), 0x87F2F8u);
    EXPECT_EQ(PlannerItemColour(true, 0), 0xDDDDFFu);
    EXPECT_EQ(PlannerItemColour(true, 1), 0xFFFFD5u);
    EXPECT_EQ(PlannerItemColour(true, 2), 0xD0FFD0u);
    EXPECT_EQ(PlannerItemColour(true, 3), std::nullopt);  // keeps its colour

    EXPECT_EQ(PlannerStyle(true, true).SideBarWidth, 55);
    EXPECT_EQ(PlannerStyle(true, false).SideBarWidth, 50);
    EXPECT_FALSE(PlannerStyle(false, true).AmPm);

    // The first entry is empty, so the months start at index 1 and the list is one longer than the
    // count asked for. The year changes with January.
    EXPECT_EQ(PlannerMonthHeaders(11, 2026, 3),
              (std::vector<std::string>{"", "nov\r2026", "déc\r2026", "jan\r2027"}));
    EXPECT_EQ(PlannerMonthHeaders(12, 2026, 14).back(), "jan\r2028");

    // Months are numbered in one run, year * 12 + month - 1, so a span across New Year compares as
    // plain numbers. Both ends of the shown span count as visible.
    const int november = 2026 * 12 + 10;
    EXPECT_FALSE(PlannerMustMove(november, november, november + 2));  // shown already
    EXPECT_TRUE(PlannerMustMove(november, november + 1, november + 2));
    EXPECT_TRUE(PlannerMustMove(november, november - 3, november - 1));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The unnamed stream closes at the end of the statement, so the bytes are on disk before the next
// line reads them. An existing file is replaced.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class RecordPictures : public ::testing::Test {
protected:
    testing::TTempFolder Folder;
};

TEST_F(RecordPictures, APngIsStoredAsJpegOfQuality25AtItsOwnSize) {
    QImage picture(640, 480, QImage::Format_ARGB32);
    // The lower half stays transparent. JPEG has no transparency, so this shows what the
    // conversion puts behind it.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 640; ++x) picture.setPixelColor(x, y, QColor(200, 30, 30));
    const auto png = Folder / "photo.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));

    const auto stored = StoredImageBytes(png);
    ASSERT_TRUE(stored);
    const auto jpeg = Folder / "stored.jpg";
    WriteAll(jpeg, *stored);
    QImage back;
    ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(stored->data()), static_cast<int>(stored->size()),
                                  "JPEG"));
    EXPECT_EQ(back.size(), QSize(640, 480));
    // Transparent pixels lie on white.
    EXPECT_GT(qGray(back.pixel(320, 400)), 240);
    // JPEG changes colours a little, so the checks use wide limits: green was 30 in the red half,
    // where white would give 255.
    EXPECT_LT(qGreen(back.pixel(320, 100)), 80);

    // The quality is read back by an outside program, identify, which must be installed; if it
    // cannot start, the wait below returns false.
    QProcess identify;
    identify.start(QStringLiteral("identify"), QStringList{"-format", "%Q", QString::fromStdString(jpeg)});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), "25");
}

TEST_F(RecordPictures, AJpegIsStoredByteForByte) {
    QImage picture(33, 17, QImage::Format_RGB32);
    picture.fill(QColor(10, 120, 200));
    const auto jpeg = Folder / "photo.jpeg";
    // Saved at 90, so a second encoding at 25 could not give the same bytes.
    ASSERT_TRUE(picture.save(QString::fromStdString(jpeg), "JPEG", 90));
    const auto stored = StoredImageBytes(jpeg);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, ReadAll(jpeg));
}

TEST_F(RecordPictures, FilesTheReaderRefusesStoreNothing) {
    const auto damaged = Folder / "damaged.png";
    // A correct PNG signature followed by rubbish: looking at the first bytes would accept it,
    // decoding does not. The cut JPEG below works the same way.
    WriteAll(damaged, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\x7f'));
    const auto text = Folder / "note.txt";
    WriteAll(text, "pas une image");
    const auto truncatedJpeg = Folder / "cut.jpg";
    WriteAll(truncatedJpeg, std::string("\xff\xd8\xff\xe0", 4));
    for (const std::string& path : {damaged, text, truncatedJpeg, Folder / "missing.png"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(StoredImageBytes(path));
    }
}

TEST(MessageFiles, ReadUpToAMessagesLength) {
    testing::TTempFolder folder;
    const auto path = folder / "message.txt";
    // Accents and a CR LF must both survive the round trip unchanged.
    const std::string accented = "Réunion à 10 h\r\nSalle B";
    ASSERT_TRUE(WriteMessageFile(path, accented));
    EXPECT_EQ(ReadMessageFile(path), accented);

    // Characters are counted, not bytes.
    std::string full;
    // This letter takes two bytes in UTF-8, so the file has twice as many bytes as the limit has
    // characters and must still be read.
    for (int i = 0; i < kMaxCaracteresMensaje; ++i) full += "é";
    WriteAll(path, full);
    EXPECT_EQ(ReadMessageFile(path), full);
    WriteAll(path, full + "x");
    // One character too many refuses the file outright; it is not read in part.
    EXPECT_FALSE(ReadMessageFile(path));
    WriteAll(path, std::string(kMaxCaracteresMensaje + 1, 'a'));
    EXPECT_FALSE(ReadMessageFile(path));

    // Messages written by older versions in the Western code page.
    WriteAll(path, "Caf\xe9");
    // The single byte e9 at the end is not valid UTF-8, which is how the older encoding is told
    // apart.
    EXPECT_EQ(ReadMessageFile(path), "Café");

    EXPECT_FALSE(ReadMessageFile(folder / "missing.txt"));
    EXPECT_FALSE(WriteMessageFile(folder / "no/such/folder/m.txt", "x"));
}

}  // namespace
}  // namespace vesora
