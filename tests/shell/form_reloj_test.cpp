// The clock window on the offscreen platform: its menu, where it opens, what
// hiding it stores, and a clock that ticks only while it is shown.
#include <QAction>

#include "controls/mi_reloj.h"
#include "shell/form_reloj.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

using testing::ShellFormTest;
using ui::testing::Fakes;

// Drives the clock window through the shared options and a fake clock, on an offscreen platform.
// StorePlace fills the placement record that the window reads when it is shown and that closing it
// writes again, so a test stores a place first, then calls show() and compares the geometry. The
// other tests cover the menu's check marks, the ticking and the drawn picture.
class FormRelojTest : public ShellFormTest {
protected:
    // The clock's place as an earlier hide left it.
    static void StorePlace(const QRect& place) {
        TClockPlacement& stored = Comun::Options().ClockPlacement;
        stored.Left = place.left();
        stored.Top = place.top();
        stored.Width = place.width();
        stored.Height = place.height();
    }
};

TEST_F(FormRelojTest, TheMenuChecksTheFaceShown) {
    TFormReloj clock;
    const struct {
        int face;
        bool analog, digital, both;
    } cases[] = {
        {0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {3, false, false, false}};
    // One window passes through the faces in turn, so a pass after the first also shows that the
    // previous face's check was cleared. Face 3 matches none of these three items and leaves them
    // all unchecked.
    for (const auto& c : cases) {
        clock.SetClockStyle(c.face);
        EXPECT_EQ(clock.OpcRelojAnalogico->isChecked(), c.analog) << c.face;
        EXPECT_EQ(clock.OpcRelojDigital->isChecked(), c.digital) << c.face;
        EXPECT_EQ(clock.OpcRelojAnalogDigit->isChecked(), c.both) << c.face;
        EXPECT_EQ(clock.Clock->UseAfterDraw, c.face != 0) << c.face;
        EXPECT_EQ(clock.Clock->ShowAnalog, c.face != 1) << c.face;
    }
    clock.OpcRelojDigital->trigger();
    EXPECT_EQ(clock.Face(), 1);
    EXPECT_TRUE(clock.OpcRelojDigital->isChecked());
}

TEST_F(FormRelojTest, OpensBesideTheMainWindowAtASeventhOfTheMonitor) {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 50, 1200, 800);
    TFormReloj clock(&mainWindow);
    clock.show();
    // 274 wide, its height from the analogue-and-digital face (1.25), 5
    // pixels left of the main window's right edge and 30 below its top.
    const QRect main = mainWindow.frameGeometry();
    // left() + width() is one more than QRect::right(), which Qt defines as left + width - 1. The
    // height is 274 * 1.25 = 342.5, cut to 342.
    const QRect beside(main.left() + main.width() - 274 - 5, main.top() + 30, 274, 342);
    EXPECT_EQ(clock.geometry(), beside);
    clock.hide();

    StorePlace(QRect(300, 200, 160, 200));
    clock.show();
    EXPECT_EQ(clock.geometry(), QRect(300, 200, 160, 200));
    clock.hide();

    // Remembered off: beside the main window again.
    Comun::Options().chbPosicionVentanas = false;
    clock.show();
    EXPECT_EQ(clock.geometry(), beside);
}

TEST_F(FormRelojTest, AStoredPlaceOffItsMonitorComesBack) {
    StorePlace(QRect(3100, 900, 160, 200));
    TFormReloj clock;
    clock.show();
    // The size stays and only the place moves, 60 left and 76 up, until the window ends at 3040 +
    // 160 = 3200 and 824 + 200 = 1024.
    EXPECT_EQ(clock.geometry(), QRect(3040, 824, 160, 200));
}

TEST_F(FormRelojTest, HidingStoresThePlaceTheFaceAndTheMonitorInTheFile) {
    TFormReloj clock;
    clock.SetClockStyle(1);
    StorePlace(QRect(2500, 100, 200, 70));
    clock.show();
    clock.move(2600, 120);
    clock.Cerrar1->trigger();
    EXPECT_FALSE(clock.isVisible());

    const auto stored = ReadBack();
    const TClockPlacement& placement = stored->ClockPlacement;
    EXPECT_EQ(placement.State, 2);
    EXPECT_EQ(placement.Left, 2600);
    EXPECT_EQ(placement.Top, 120);
    EXPECT_EQ(placement.Width, 200);
    EXPECT_EQ(placement.Height, 70);
    EXPECT_EQ(placement.Face, 1);
    EXPECT_EQ(placement.Monitor, 1);
    // The raw bytes pin positions in the record. The fields alone would still agree if writing and
    // reading shifted together.
    EXPECT_EQ(stored->Bytes()[5246 + 17], 1);
    EXPECT_EQ(stored->Bytes()[5246 + 18], 1);
}

TEST_F(FormRelojTest, TheClockTicksOnlyWhileShown) {
    TFormReloj clock;
    int ticks = 0;
    clock.Clock->OnTimer = [&ticks](tMiReloj*) { ++ticks; };
    Fakes().Clock.Advance(5000);
    EXPECT_EQ(ticks, 0);
    clock.show();
    // Counting starts after show(), so a tick made by showing itself does not matter: 3000 ms must
    // then add exactly three.
    const int atShow = ticks;
    Fakes().Clock.Advance(3000);
    EXPECT_EQ(ticks - atShow, 3);
    clock.hide();
    const int atHide = ticks;
    Fakes().Clock.Advance(5000);
    EXPECT_EQ(ticks, atHide);
}

TEST_F(FormRelojTest, TheCompleteFaceDrawsItsTexts) {
    TFormReloj clock;
    clock.SetClockStyle(3);
    StorePlace(QRect(100, 100, 440, 200));
    clock.show();
    clock.Clock->DrawClock();
    // Some white text right of the dial.
    const QImage& picture = clock.Clock->Picture();
    ASSERT_EQ(picture.size(), QSize(440, 200));
    int white = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 230; x < 440; ++x)
            white += picture.pixelColor(x, y) == Qt::white;
    }
    // The scan covers 210 * 200 = 42000 pixels, so the bound asks for visible text without
    // depending on exact glyph shapes.
    EXPECT_GT(white, 50);
}

}  // namespace
}  // namespace vesora
