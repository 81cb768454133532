// The clock window's rules without a window: the size rule of each face, the
// dial, the digital texts, the time text and where the window opens.
#include <gtest/gtest.h>

#include "foundation/date_formats.h"
#include "shell/clock_rules.h"

namespace vesora {
namespace {

// The ratio is height over width: 250 / 200 = 1.25 for a tall face, 200 / 440 for a wide one. A
// width of 0 must not reach the division, so 0 x 50 answers the neutral ratio 1, as does a default
// QSize, whose width and height are both -1.
TEST(ClockRules, SkinRatios) {
    EXPECT_DOUBLE_EQ(SkinRatio(QSize(200, 250)), 1.25);
    EXPECT_DOUBLE_EQ(SkinRatio(QSize(440, 200)), 200.0 / 440);
    EXPECT_DOUBLE_EQ(SkinRatio(QSize()), 1);  // a picture without a size
    EXPECT_DOUBLE_EQ(SkinRatio(QSize(0, 50)), 1);
}

TEST(ClockRules, TheSizeRuleKeepsEachFacesProportions) {
    // The side that changed since the last applied size leads and the other is computed from the
    // ratio: a new width of 160 gives 160 * 1.25 = 200. Minimums come next: 70 wide needs 87.5,
    // rounded to 88 high, and the digital face stops at 30 high, 30 / 0.35 = 86 wide. A height of
    // 1250 on a 768 monitor is cut to 768, the width becomes 768 / 1.25 = 614 and the top moves to
    // 0.
    const struct {
        const char* name;
        int face;
        double ratio;
        QRect from;    // the last size applied
        QRect bounds;  // what the window has now
        int monitorHeight;
        // An empty result means the window may keep the bounds it has. A move alone gives that
        // too: the "nothing changed" case goes from 10, 20 to 50, 60 at the same size.
        std::optional<QRect> result;
    } cases[] = {
        {"wider: the height follows", 2, 1.25, QRect(10, 20, 100, 125), QRect(10, 20, 160, 125), 1080,
         QRect(10, 20, 160, 200)},
        {"higher: the width follows", 2, 1.25, QRect(10, 20, 100, 125), QRect(10, 20, 100, 250), 1080,
         QRect(10, 20, 200, 250)},
        {"a tall face keeps its minimum width", 2, 1.25, QRect(10, 20, 100, 125), QRect(10, 20, 40, 125),
         1080, QRect(10, 20, 70, 88)},
        {"a wide face keeps its minimum height", 3, 0.5, QRect(0, 0, 200, 100), QRect(0, 0, 100, 100), 1080,
         QRect(0, 0, 140, 70)},
        {"the wide face from its height", 3, 0.5, QRect(0, 0, 200, 100), QRect(0, 0, 200, 20), 1080,
         QRect(0, 0, 140, 70)},
        {"the digital face goes down to 30", 1, 0.35, QRect(0, 0, 200, 70), QRect(0, 0, 86, 70), 1080,
         QRect(0, 0, 86, 30)},
        {"the digital face below 30", 1, 0.35, QRect(0, 0, 200, 70), QRect(0, 0, 50, 70), 1080,
         QRect(0, 0, 86, 30)},
        {"taller than the monitor", 2, 1.25, QRect(10, 300, 100, 125), QRect(10, 300, 1000, 125), 768,
         QRect(10, 0, 614, 768)},
        {"nothing changed", 2, 1.25, QRect(10, 20, 100, 125), QRect(50, 60, 100, 125), 1080, std::nullopt},
        {"halves round to even", 0, 0.5, QRect(0, 0, 300, 150), QRect(0, 0, 141, 150), 1080,
         QRect(0, 0, 141, 70)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TClockSizer sizer;
        sizer.SetFace(c.face, c.ratio);
        // The sizer judges a change against what it saw last, so it needs a starting size before
        // the real step. The monitor height of 10000 keeps the height limit out of this
        // preparation.
        sizer.Resize(c.from, 10000);  // remembers c.from (or the size it asked for)
        // A second call with the same bounds must ask for nothing. Otherwise the case would
        // measure the fixture and not the rule; FAIL leaves the whole test, so later cases do not
        // run either.
        if (sizer.Resize(c.from, 10000)) FAIL() << "the fixture did not settle";
        EXPECT_EQ(sizer.Resize(c.bounds, c.monitorHeight), c.result);
    }
}

TEST(ClockRules, ANewFaceForcesARecomputation) {
    TClockSizer sizer;
    sizer.SetFace(2, 1.25);
    ASSERT_EQ(sizer.Resize(QRect(0, 0, 100, 125), 1080), std::nullopt);
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 100, 125), 1080), std::nullopt);
    // The bounds stay at 100 x 125, which was settled for the old face. Setting another face must
    // drop that memory, or the window would keep the old proportions: now 100 * 204 / 202 = 100.99
    // gives a height of 101.
    sizer.SetFace(0, 204.0 / 202);
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 100, 125), 1080), QRect(0, 0, 100, 101));
}

TEST(ClockRules, AWindowSystemThatAnswersAnotherSizeDoesNotMakeItLoop) {
    TClockSizer sizer;
    sizer.SetFace(2, 1.25);
    // The width went to 160, so the sizer asks for 160 * 1.25 = 200 as the height.
    const auto asked = sizer.Resize(QRect(0, 0, 160, 125), 1080);
    ASSERT_EQ(asked, QRect(0, 0, 160, 200));
    // The window system gives 160 x 180 instead: kept, nothing asked again.
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 160, 180), 1080), std::nullopt);
    // Repeating the refused size must stay quiet as well; asking for 200 again at each resize
    // event would go on without end.
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 160, 180), 1080), std::nullopt);
    // The user's next change is ruled again.
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 120, 180), 1080), QRect(0, 0, 120, 150));
    EXPECT_EQ(sizer.Resize(QRect(0, 0, 120, 150), 1080), std::nullopt);  // the answer asked for
}

// In these rows the radius is 0.7 of the centre's y: 102 * 0.7 = 71.4 for face 2 and 35 * 0.7 =
// 24.5 for face 1. Face 7 shows the fallback for other numbers: both coordinates are half the
// height, 50, even though the picture is 300 wide.
TEST(ClockRules, EachFacesDial) {
    const struct {
        int face, width, height;
        QPoint centre;
        double radius;
    } cases[] = {
        {0, 202, 204, QPoint(100, 100), 70},  {1, 200, 70, QPoint(100, 35), 24.5},
        {2, 200, 250, QPoint(98, 102), 71.4},  // y from the width
        {3, 440, 200, QPoint(103, 100), 70},   // x from the height
        {7, 300, 100, QPoint(50, 50), 35},
    };
    for (const auto& c : cases) {
        const TClockDial dial = ClockDial(c.face, c.width, c.height);
        EXPECT_EQ(dial.Centre, c.centre) << c.face;
        EXPECT_DOUBLE_EQ(dial.Radius, c.radius) << c.face;
    }
}

// Face 3 has the item -1, so it checks no menu entry. The unknown face 9 draws neither hands nor
// texts, yet still gets the minimum 70 and item 2.
TEST(ClockRules, FaceLooks) {
    const struct {
        int face, minimum;
        bool analog, texts;
        int item;
    } cases[] = {{0, 70, true, false, 0},
                 {1, 30, false, true, 1},
                 {2, 70, true, true, 2},
                 {3, 70, true, true, -1},
                 {9, 70, false, false, 2}};
    for (const auto& c : cases) {
        const TClockFaceLook look = ClockFaceLook(c.face);
        EXPECT_EQ(look.MinimumSize, c.minimum) << c.face;
        EXPECT_EQ(look.ShowAnalog, c.analog) << c.face;
        EXPECT_EQ(look.UseAfterDraw, c.texts) << c.face;
        EXPECT_EQ(look.MenuItem, c.item) << c.face;
    }
}

TEST(ClockRules, DigitalTextsOfEachFace) {
    // Every character 6 pixels wide per 10 points, 2 pixels high per point.
    const auto measure = [](const std::string& text, int size) {
        // The integer division cuts the width down: the 8 characters of the time at 19 points give
        // 8 * 6 * 19 / 10 = 91, and the height is 38. The positions expected below depend on this
        // cut.
        return QSize(static_cast<int>(text.size()) * 6 * size / 10, 2 * size);
    };
    EXPECT_TRUE(ClockTexts(0, QSize(200, 200), "10:30:00", "Lundi", "5-mars-2012", measure).empty());

    const auto digital = ClockTexts(1, QSize(220, 70), "10:30:00", "", "", measure);
    ASSERT_EQ(digital.size(), 1u);
    EXPECT_EQ(digital[0].FontSize, 19);  // round(220 / 11) - 1
    // A position is the text's top left corner: the centre less half the measured size, here 35
    // less half of 38.
    EXPECT_EQ(digital[0].Position, QPoint((220 - 91) / 2, 35 - 19));

    const auto combined = ClockTexts(2, QSize(200, 250), "10:30:00", "", "", measure);
    ASSERT_EQ(combined.size(), 1u);
    EXPECT_EQ(combined[0].FontSize, 18);
    EXPECT_EQ(combined[0].Position, QPoint((200 - 86) / 2, 202));  // round(220 - 18)

    // Twenty characters make the date too wide at 15 points and just narrow enough at 14, so the
    // shrinking is really exercised.
    const std::string longDate(20, 'x');
    const auto complete = ClockTexts(3, QSize(440, 200), "10:30:00", "Lundi", longDate, measure);
    // The texts come in a fixed order: time, day, date. The indexes below rely on it.
    ASSERT_EQ(complete.size(), 3u);
    EXPECT_EQ(complete[0].FontSize, 16);  // round(180 / 11)
    EXPECT_EQ(complete[0].Position, QPoint(317 - 38, 161 - 16));
    EXPECT_EQ(complete[1].FontSize, 14);
    EXPECT_EQ(complete[1].Position.y(), 56);  // round(200 / 3.6)
    // The date shrinks until it is no wider than round(440 / 2.6) = 169.
    EXPECT_EQ(complete[2].FontSize, 14);      // 180 pixels at 15 points, 168 at 14
    EXPECT_EQ(complete[2].Position.y(), 98);  // round(200 / 2.05)
}

TEST(ClockRules, TheTimeFollowsATwelveHourSystem) {
    const TDateTime afternoon = EncodeTime(15, 4, 9, 0);
    // The date formats are shared by the whole program, so each expectation belongs to the setup
    // just before it. The hour is written with two digits, 03, although the pattern has a single
    // h.
    UtilSistema::SetupDateFormats("MM/dd/yyyy", "h:mm tt", "AM", "PM");
    EXPECT_EQ(ClockTimeText(afternoon, true), "03:04 PM");
    UtilSistema::SetupDateFormats("dd/MM/yyyy", "HH:mm");
    EXPECT_EQ(ClockTimeText(afternoon, false), "15:04:09");
}

// The fallback width is 1920 / 7 = 274 and the left edge 100 + 1200 - 274 - 5 = 1021. The top is
// 30 below the main window's, and the height of 125 is the one the window already has.
TEST(ClockRules, WhereTheWindowOpens) {
    const QRect monitor(0, 0, 1920, 1080);
    const QRect main(100, 50, 1200, 800);
    const QRect stored(1500, 40, 180, 225);
    EXPECT_EQ(ClockPlacementOnShow(true, stored, QRect(0, 0, 100, 125), monitor, main), stored);
    // Not remembered, or no size stored: a seventh of the monitor wide beside
    // the main window's right edge.
    EXPECT_EQ(ClockPlacementOnShow(false, stored, QRect(0, 0, 100, 125), monitor, main),
              QRect(100 + 1200 - 274 - 5, 80, 274, 125));
    // Remembering is on, but a stored rectangle of width and height 0 would open an invisible
    // window, so its position 7, 7 is ignored too.
    EXPECT_EQ(ClockPlacementOnShow(true, QRect(7, 7, 0, 0), QRect(0, 0, 100, 125), monitor, main),
              QRect(1021, 80, 274, 125));
}

}  // namespace
}  // namespace vesora
