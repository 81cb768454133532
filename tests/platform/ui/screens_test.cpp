// Placing a window on its monitor, and finding the monitor of a window.
#include "platform/ui/screens.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::ui::testing {
namespace {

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
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceOnMonitor(c.window, monitor, c.percent), c.expected) << c.percent;
    }
    EXPECT_EQ(PlaceOnMonitor(QRect(0, 0, 100, 50), QRect(1920, 0, 1280, 1024), 0),
              QRect(2510, 487, 100, 50));
}

TEST(PlaceOnMonitorTest, MonitorOfAWindowByOverlapThenByNearness) {
    FakeScreens screens;
    screens.SetMonitors({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
    EXPECT_EQ(screens.MonitorOf(QRect(1800, 100, 400, 300)), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(screens.MonitorOf(QRect(1700, 100, 400, 300)), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(screens.MonitorOf(QRect(4000, 100, 100, 100)), QRect(1920, 0, 1280, 1024));
    EXPECT_EQ(screens.MonitorOf(QRect(-900, -900, 100, 100)), QRect(0, 0, 1920, 1080));
}

}  // namespace
}  // namespace vesora::ui::testing
