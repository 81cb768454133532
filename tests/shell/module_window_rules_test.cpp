// The module-window base's rules: the state and bounds a window opens with,
// what is stored of its placement, restored bounds on unplugged monitors,
// the information panel, the caption and the title toolbars' colours.
#include <gtest/gtest.h>

#include "option_fixture.h"
#include "foundation/options/comun.h"
#include "shell/module_window_rules.h"

namespace vesora {
namespace {

// Calls the placement, look, tiling and caption rules as plain functions with literal rectangles,
// states and colours, and compares what they return; no window is created. Several tests walk a
// table of cases, and SCOPED_TRACE puts the case's name on a failure, since the rows share the
// same expectation lines. The caption test is the one that needs set-up: its fixture starts Comun
// over the option fixture before the test and finalises it afterwards.
TEST(ModuleWindowPlacement, TheStateAWindowOpensIn) {
    // State 2 stands for maximised and 0 for normal, the same numbers StateStoredAtClose is
    // expected to give below.
    const TPlacementValues normal{.State = 0, .Width = 500, .Height = 400};
    const TPlacementValues maximised{.State = 2, .Width = 500, .Height = 400};
    const struct {
        const char* name;
        bool openMaximised, remember;
        TPlacementValues stored;
        bool otherMaximised, expected;
    } cases[] = {
        {"option open maximised", true, false, normal, false, true},
        {"stored maximised, remembered", false, true, maximised, false, true},
        {"stored maximised, not remembered", false, false, maximised, false, false},
        {"another module window maximised", false, true, normal, true, true},
        {"none of them", false, true, normal, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpensMaximised(c.openMaximised, c.remember, c.stored, c.otherMaximised), c.expected);
    }
}

TEST(ModuleWindowPlacement, StoredOrDefaultBounds) {
    // Serves as the window's position whenever the stored placement is not taken.
    const QPoint own(30, 40);
    // No stored size: the default size for a 1280-pixel monitor.
    EXPECT_EQ(StoredOrDefaultBounds(true, {}, own, 1280), QRect(30, 40, 900, 568));
    // With the first argument false even a complete stored placement is ignored: position from
    // own, and the default size, which on a 640-pixel monitor is 600 x 440 instead of 900 x 568.
    EXPECT_EQ(StoredOrDefaultBounds(false, {.Left = 5, .Top = 6, .Width = 300, .Height = 200}, own, 640),
              QRect(30, 40, 600, 440));
    EXPECT_EQ(StoredOrDefaultBounds(true, {.Left = 5, .Top = 6, .Width = 300, .Height = 200}, own, 1280),
              QRect(5, 6, 300, 200));
}

TEST(ModuleWindowPlacement, WhatIsStored) {
    using S = TWindowState;
    // A corner at exactly 0, 0 still counts as on screen; one pixel less on either axis is enough
    // to refuse the bounds.
    EXPECT_TRUE(StoresBounds(S::Normal, QRect(0, 0, 500, 400)));
    EXPECT_FALSE(StoresBounds(S::Normal, QRect(-10, 20, 500, 400)));  // dragged off the left edge
    EXPECT_FALSE(StoresBounds(S::Normal, QRect(10, -1, 500, 400)));
    EXPECT_FALSE(StoresBounds(S::Maximised, QRect(0, 0, 500, 400)));
    EXPECT_FALSE(StoresBounds(S::Minimised, QRect(0, 0, 500, 400)));

    EXPECT_TRUE(ResizeStoresPlacement(true, S::Normal, true));
    EXPECT_FALSE(ResizeStoresPlacement(false, S::Normal, true));  // still being built
    EXPECT_FALSE(ResizeStoresPlacement(true, S::Minimised, false));
    EXPECT_FALSE(ResizeStoresPlacement(true, S::Maximised, false));

    EXPECT_EQ(StateStoredAtClose(S::Maximised), 2);
    EXPECT_EQ(StateStoredAtClose(S::Minimised), 0);  // minimised is stored as normal
    EXPECT_EQ(StateStoredAtClose(S::Normal), 0);
}

TEST(ModuleWindowPlacement, RestoredBoundsArePulledOntoAPresentMonitor) {
    const QRect left(0, 0, 1280, 1024), right(1280, 0, 1920, 1080);
    // The table's rows refer to these two lists by reference, so the lists have to outlive it.
    const std::vector<QRect> both{left, right}, leftOnly{left};
    const struct {
        const char* name;
        QRect bounds;
        const std::vector<QRect>& monitors;
        QRect expected;
    } cases[] = {
        {"on its monitor", QRect(100, 100, 400, 300), leftOnly, QRect(100, 100, 400, 300)},
        {"partly off the edge but grabbable", QRect(1100, 100, 400, 300), leftOnly, QRect(1100, 100, 400, 300)},
        {"on an unplugged monitor", QRect(2000, 200, 400, 300), leftOnly, QRect(880, 200, 400, 300)},
        {"on the second monitor still there", QRect(2000, 200, 400, 300), both, QRect(2000, 200, 400, 300)},
        {"above every monitor", QRect(100, -900, 400, 300), leftOnly, QRect(100, 0, 400, 300)},
        {"larger than the monitor left", QRect(3000, 0, 2000, 1500), leftOnly, QRect(0, 0, 1280, 1024)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A 400-wide window at x 2000 with just the 1280-wide monitor left moves to 1280 - 400 =
        // 880 and keeps its y of 200. One at x 1100 still shows 180 pixels and is not moved. A
        // 2000 x 1500 window is cut down to the monitor's 1280 x 1024.
        EXPECT_EQ(PullOntoMonitors(c.bounds, c.monitors), c.expected);
    }
}

TEST(ModuleWindowLook, InfoPanelAndToolbars) {
    // The flag chooses which of the two numbers is halved; the odd values pin the rounding down,
    // 701 to 350 and 301 to 150.
    EXPECT_EQ(InfoPanelHeight(true, 701, 300), 350);
    EXPECT_EQ(InfoPanelHeight(false, 701, 301), 150);

    const UtilSistema::TColorValue colour = 0x00C8A064;
    auto paint = ToolBarPaint("tbTitulo", true, colour, false, QSize(300, 28));
    EXPECT_TRUE(paint.Gradient);
    EXPECT_EQ(paint.From, colour);
    EXPECT_EQ(paint.To, UtilSistema::DarkenColor(colour, 15));
    EXPECT_FALSE(paint.LeftToRight);
    // Bands run across the gradient's direction, one per pixel: the height, 28, when it runs top
    // to bottom, and the width, 40, for the left-to-right bar below.
    EXPECT_EQ(paint.Bands, 28);

    paint = ToolBarPaint("tbFiltros1", true, colour, true, QSize(40, 300));
    EXPECT_EQ(paint.From, 0xF4F4F4u);
    EXPECT_TRUE(paint.LeftToRight);
    EXPECT_EQ(paint.Bands, 40);

    EXPECT_FALSE(ToolBarPaint("tbTitulo", true, 0, false, QSize(300, 28)).Paint);  // no module colour
    // Without the gradient flag the title bar is still painted, but flat, while tbPrincipal with
    // the same arguments is not painted at all.
    paint = ToolBarPaint("tbTitulo", false, colour, false, QSize(300, 28));
    EXPECT_TRUE(paint.Paint);
    EXPECT_FALSE(paint.Gradient);
    EXPECT_FALSE(ToolBarPaint("tbPrincipal", false, colour, false, QSize(300, 28)).Paint);
}

// The tiles cover the area without overlap, horizontal ones wider than
// high, vertical ones the other way round, and the two differ.
TEST(ModuleWindowRules, TilesCoverTheAreaInTheirOwnDirection) {
    const QRect area(0, 0, 1200, 900);
    struct Case {
        int Count;
        bool Horizontal;
        QRect First;
    };
    // Five horizontal tiles start with one of 600 x 300, a grid of two columns by three rows. Five
    // such tiles would fill 900,000 of the 1,080,000 square pixels, so the tiles cannot all be the
    // same size.
    for (const Case& c : {Case{1, true, {0, 0, 1200, 900}}, Case{2, true, {0, 0, 1200, 450}},
                          Case{3, true, {0, 0, 1200, 300}}, Case{2, false, {0, 0, 600, 900}},
                          Case{3, false, {0, 0, 400, 900}}, Case{4, true, {0, 0, 600, 450}},
                          Case{5, true, {0, 0, 600, 300}}, Case{5, false, {0, 0, 400, 450}}}) {
        SCOPED_TRACE(std::to_string(c.Count) + (c.Horizontal ? " horizontal" : " vertical"));
        const std::vector<QRect> tiles = TileRects(area, c.Count, c.Horizontal);
        // Has to stop the test on a wrong count, because front() on an empty vector is undefined.
        ASSERT_EQ(tiles.size(), std::size_t(c.Count));
        EXPECT_EQ(tiles.front(), c.First);
        // Tiles that lie inside the area, do not overlap pairwise and add up to its surface must
        // cover it without a gap; none of the three checks proves that alone.
        long covered = 0;
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_TRUE(area.contains(tiles[i]));
            covered += long(tiles[i].width()) * tiles[i].height();
            for (std::size_t j = i + 1; j < tiles.size(); ++j) EXPECT_FALSE(tiles[i].intersects(tiles[j]));
        }
        EXPECT_EQ(covered, long(area.width()) * area.height());
    }
    EXPECT_TRUE(TileRects(area, 0, true).empty());
}

TEST(ModuleWindowRules, IconsLineTheBottomAndWrapUpwards) {
    // Three icons of 160 fit in 500 pixels. The bottom row starts at 400 - 30 = 370, and the
    // fourth icon wraps to the row above, at 340.
    const std::vector<QPoint> places = IconPlaces(QRect(0, 0, 500, 400), QSize(160, 30), 4);
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ(places[0], QPoint(0, 370));
    EXPECT_EQ(places[2], QPoint(320, 370));
    EXPECT_EQ(places[3], QPoint(0, 340));
}

class ModuleCaptionTest : public testing::OptionStoreTest {
protected:
    // The base fixture is already constructed here and is destroyed after Finalize has run, so
    // Comun is never active without it.
    ModuleCaptionTest() { Comun::Initialize(Environment, Boxes); }
    ~ModuleCaptionTest() override { Comun::Finalize(); }
};

TEST_F(ModuleCaptionTest, NeedsSortingSuffix) {
    EXPECT_EQ(ModuleCaption(2, false), "Adresses");
    EXPECT_EQ(ModuleCaption(5, true), "Fiches (doit être trié)");
    // A number without a module name gives an empty caption rather than an error.
    EXPECT_EQ(ModuleCaption(9, false), "");
}

}  // namespace
}  // namespace vesora
