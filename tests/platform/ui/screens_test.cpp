// Placing a window on its monitor, and finding the monitor of a window.
#include "platform/ui/screens.h"
#include "platform/ui/testing/ui_test.h"

#include <QWidget>

namespace vesora::ui::testing {
namespace {

// Checks the arithmetic that places windows on a monitor, then the same rules applied to a real
// widget. Most tests pass plain rectangles in desktop coordinates, where a second monitor starts
// at x 1920. The last sets fake monitors first, since KeepFormOnMonitor and IsFormInsideMonitor
// are given only the form.
TEST(PlaceOnMonitorTest, SharesOfTheMonitor) {
    const QRect monitor(0, 0, 1920, 1080);
    const struct {
        QRect window;
        int percent;
        QRect expected;
    } cases[] = {
        {QRect(10, 10, 300, 200), 50, QRect(480, 270, 960, 540)},
        {QRect(10, 10, 300, 200), 100, monitor},
        {QRect(10, 10, 300, 200), 150, monitor},
        {QRect(10, 10, 301, 201), 0, QRect(809, 439, 301, 201)},
        {QRect(500, 50, 2000, 500), 0, QRect(0, 290, 1920, 500)},
        {QRect(0, 0, 100, 100), 95, QRect(48, 27, 1824, 1026)},
    };
    // A positive share sizes and centres the window: 95 gives 1824 by 1026, leaving 48 and 27 on
    // each side, and more than 100 is held at the whole monitor. At 0 the window keeps its size,
    // cut to the monitor: 301 leaves 1619, halved and rounded down to 809.
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceOnMonitor(c.window, monitor, c.percent), c.expected) << c.percent;
    }
    // The monitor's origin is added to the centring: 1920 + (1280 - 100) / 2 = 2510.
    EXPECT_EQ(PlaceOnMonitor(QRect(0, 0, 100, 50), QRect(1920, 0, 1280, 1024), 0),
              QRect(2510, 487, 100, 50));
}

TEST(PlaceOnMonitorTest, MonitorOfAWindowByOverlapThenByNearness) {
    FakeScreens screens;
    screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    // The larger overlap wins: this window has 120 pixels of width on the first monitor and 280 on
    // the second; the next has 220 and 180.
    EXPECT_EQ(screens.MonitorOf(QRect(1800, 100, 400, 300)), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(screens.MonitorOf(QRect(1700, 100, 400, 300)), QRect(0, 0, 1920, 1080));
    // With no overlap at all, the nearest monitor is taken.
    EXPECT_EQ(screens.MonitorOf(QRect(4000, 100, 100, 100)), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(screens.MonitorOf(QRect(-900, -900, 100, 100)), QRect(0, 0, 1920, 1080));
}

TEST(KeepOnMonitorTest, WindowsComeBackInsideTheirMonitor) {
    const QRect monitor(1920, 0, 1280, 1024);
    const struct {
        QRect window;
        bool inside;
        QRect kept;
    } cases[] = {
        {QRect(2000, 100, 300, 200), true, QRect(2000, 100, 300, 200)},
        {QRect(2901, 825, 300, 200), true, QRect(2901, 825, 300, 200)},   // one pixel over: tolerated
        {QRect(2902, 100, 300, 200), false, QRect(2900, 100, 300, 200)},  // right edge meets the monitor's
        {QRect(1900, -30, 300, 200), false, QRect(1920, 0, 300, 200)},    // top and left raised
        {QRect(3100, 1000, 300, 200), false, QRect(2900, 824, 300, 200)},
        {QRect(1800, 900, 300, 200), false, QRect(1920, 824, 300, 200)},
        {QRect(1900, 10, 1300, 200), false, QRect(1920, 412, 1280, 200)},  // too wide: placed at 0
        {QRect(2000, 10, 300, 1100), false, QRect(2410, 0, 300, 1024)},    // too high
    };
    // The monitor's right edge is at 3200. A window ending at 3201 stays put, but one ending at
    // 3202 comes back flush to 2900, not to the tolerated 2901. One too large in either direction
    // is centred in both, hence y (1024 - 200) / 2 = 412.
    for (const auto& c : cases) {
        EXPECT_EQ(IsInsideMonitor(c.window, monitor), c.inside) << c.window.x() << "," << c.window.y();
        EXPECT_EQ(KeepOnMonitor(c.window, monitor), c.kept) << c.window.x() << "," << c.window.y();
    }
}

class KeepFormOnMonitorTest : public UiTest {};

TEST_F(KeepFormOnMonitorTest, OnlyVisibleWindowsInNormalStateMove) {
    Fakes().Screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    QWidget form;
    form.setGeometry(3100, 100, 300, 200);
    KeepFormOnMonitor(form);  // hidden: left alone
    EXPECT_EQ(form.pos(), QPoint(3100, 100));
    form.show();
    EXPECT_FALSE(IsFormInsideMonitor(form));
    KeepFormOnMonitor(form);
    // The frame, decorations included, is what comes inside.
    const QSize frame = form.frameGeometry().size();
    // Only x may change. The frame's size is read from the widget because decorations depend on
    // the platform.
    EXPECT_EQ(form.frameGeometry(), QRect(QPoint(3200 - frame.width(), form.frameGeometry().top()), frame));
    EXPECT_TRUE(IsFormInsideMonitor(form));
    // This sets the width inside the frame; afterwards the whole frame must measure 1280.
    form.resize(1500, 200);
    KeepFormOnMonitor(form);  // too wide: cut to the monitor and centred
    EXPECT_EQ(form.frameGeometry(), QRect(1920, (1024 - frame.height()) / 2, 1280, frame.height()));
}

}  // namespace
}  // namespace vesora::ui::testing
