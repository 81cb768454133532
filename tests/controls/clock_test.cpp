// The analogue clock: face geometry from the radius, where the hands point,
// and the events of its ticks on the test clock.
#include <QPainter>
#include <cmath>
#include <numbers>

#include "controls/clock_face.h"
#include "controls/mi_reloj.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// The face is first tested as plain geometry: hand sizes are computed from the radius, then the
// layout turns them and a time into rectangles and polygons, so the sizes have to be filled in
// before the layout is asked for. The widget tests then move the test clock to follow events and
// timers, and read pixels from a drawn host. Measure gives each character 6 pixels of width and a
// height of 10, which keeps the layout independent of installed fonts.
ui::PixelPoint Measure(const std::string& text) { return {6 * static_cast<int>(text.size()), 10}; }

// The unit is a whole number that the other sizes build on. The part of a hand behind the centre
// is three units, so 45 gives 2 and 6, and 70 gives 3 and 9. The numerals need at least unit 2,
// which is why radius 30 has none.
TEST(ClockFaceTest, RadiusGivesUnitAndHandSizes) {
    const struct {
        double radius;
        int unit;
        int minutes;
        int hours;
        int back;
        size_t dots;       // minute dots and hour marks
        int numeralSize;   // 0: no numerals
    } cases[] = {
        {45, 2, 5, 7, 6, 72, 6},    // 1-pixel dots and marks
        {20, 0, 3, 4, 0, 72, 0},    // unit 0: no numerals, widths at their minimum
        {30, 1, 3, 4, 3, 72, 0},
        {70, 3, 7, 9, 9, 144, 7},   // 2 x 2 dots and marks, each in two colours
    };
    for (const auto& c : cases) {
        ClockHandLooks hands;
        ComputeHandSizes(c.radius, hands);
        EXPECT_EQ(ClockScaleUnit(c.radius), c.unit) << c.radius;
        EXPECT_EQ(hands.Minutes.Width, c.minutes) << c.radius;
        EXPECT_EQ(hands.Hours.Width, c.hours) << c.radius;
        EXPECT_EQ(hands.Seconds.Width, 1) << c.radius;
        EXPECT_EQ(hands.Hours.BackRadius, c.back);
        EXPECT_EQ(hands.Seconds.BackRadius, c.back);
        const ClockDrawing d = LayoutClockFace({50, 50}, c.radius, hands, 10, 10, 30, Measure);
        EXPECT_EQ(d.Dots.size(), c.dots) << c.radius;
        EXPECT_EQ(d.NumeralPointSize, c.numeralSize) << c.radius;
        EXPECT_EQ(d.Numerals.size(), c.numeralSize ? 12u : 0u);
    }
    ClockHandLooks hands;
    ComputeHandSizes(45, hands);
    const ClockDrawing d = LayoutClockFace({50, 50}, 45, hands, 0, 0, 0, Measure);
    EXPECT_EQ(d.Face, (ui::PixelRect{6, 6, 95, 95}));
    EXPECT_EQ(d.Dots.front().Rect.Width(), 1);
    EXPECT_EQ(d.Centre, (ui::PixelRect{49, 49, 53, 53}));
}

TEST(ClockFaceTest, RotatingAHandTurnsItClockwise) {
    // Arguments are centre, angle, width, back length and length. At angle 0 the tip is 100 - 30 =
    // 70, since y grows downwards; the widest point is half the width out at half the length, 103,
    // 85; the tail is 4 behind the centre. The last point repeats the first to close the outline.
    const auto up = HandPolygon({100, 100}, 0, 6, 4, 30);
    EXPECT_EQ(up[0], (ui::PixelPoint{100, 70}));
    EXPECT_EQ(up[1], (ui::PixelPoint{103, 85}));
    EXPECT_EQ(up[3], (ui::PixelPoint{100, 104}));
    EXPECT_EQ(up[6], up[0]);
    const auto right = HandPolygon({100, 100}, std::numbers::pi / 2, 6, 4, 30);
    EXPECT_EQ(right[0], (ui::PixelPoint{130, 100}));
    EXPECT_EQ(right[3], (ui::PixelPoint{96, 100}));
    const auto down = HandPolygon({100, 100}, std::numbers::pi, 6, 4, 30);
    EXPECT_EQ(down[0], (ui::PixelPoint{100, 130}));
}

TEST(ClockFaceTest, HandsPointAtTheTime) {
    ClockHandLooks hands;
    ComputeHandSizes(45, hands);
    const double inner = ClockInnerRadius(45);  // 42
    // Lengths are rounded, not cut: 42 / 1.6 = 26.25 gives 26 for the hour hand, and 42 / 1.2
    // gives 35 for the minute hand.
    const int hourLength = static_cast<int>(std::nearbyint(inner / 1.6));
    const int minuteLength = static_cast<int>(std::nearbyint(inner / 1.2));
    // Hands come as shadow and hand for hours, minutes, seconds; the tip is point 0.
    const ClockDrawing three = LayoutClockFace({50, 50}, 45, hands, 3, 0, 0, Measure);
    EXPECT_EQ(three.Hands[1].Points[0], (ui::PixelPoint{50 + hourLength, 50}));
    // The shadow is the same hand moved one pixel right and down.
    EXPECT_EQ(three.Hands[0].Points[0], (ui::PixelPoint{51 + hourLength, 51}));
    EXPECT_EQ(three.Hands[3].Points[0], (ui::PixelPoint{50, 50 - minuteLength}));
    EXPECT_EQ(three.Hands[1].Color, ui::colors::Black);
    EXPECT_EQ(three.Hands[4].Color, (ui::Rgb{128, 128, 128}));

    // 6:30: the hour hand half way between 6 (180 degrees) and 7 (210 degrees).
    const ClockDrawing halfPast = LayoutClockFace({50, 50}, 45, hands, 18, 30, 0, Measure);
    // Hour 18 counts as 6, and the 30 minutes add half of an hour's 30 degrees: 180 + 15 = 195.
    // With length 26 the tip lands at 43, 75, left of the centre and below it.
    const double a = 195 * std::numbers::pi / 180;
    EXPECT_EQ(halfPast.Hands[1].Points[0],
              (ui::PixelPoint{50 + static_cast<int>(std::nearbyint(std::sin(a) * hourLength)),
                              50 - static_cast<int>(std::nearbyint(std::cos(a) * hourLength))}));
    EXPECT_EQ(halfPast.Hands[3].Points[0], (ui::PixelPoint{50, 50 + minuteLength}));
}

class ClockWidgetTest : public ui::testing::UiTest {};

TEST_F(ClockWidgetTest, ASecondsRolloverReportsTheMinuteAndHourOnTheSameTick) {
    Fakes().Clock.Set({2024, 3, 14, 10, 59, 59, 900});
    QWidget form;
    tMiReloj clock(&form);
    std::vector<std::string> log;
    int tick = 0;
    clock.OnSecond = [&](tMiReloj*, uint16_t s) { log.push_back(std::to_string(tick) + " s" + std::to_string(s)); };
    clock.OnMinute = [&](tMiReloj*, uint16_t m) { log.push_back(std::to_string(tick) + " m" + std::to_string(m)); };
    clock.OnHour = [&](tMiReloj*, uint16_t h) { log.push_back(std::to_string(tick) + " h" + std::to_string(h)); };
    clock.OnTimer = [&](tMiReloj*) { ++tick; };
    EXPECT_EQ(Fakes().Clock.ActiveTimerCount(), 0);  // no timer until the enabled state changes
    // Qt reports only a real change of the enabled state, so the clock has to be switched off
    // before switching it on can start the timer.
    clock.setEnabled(false);
    clock.setEnabled(true);
    EXPECT_EQ(Fakes().Clock.ActiveTimerCount(), 1);
    EXPECT_TRUE(log.empty()) << "the present time counts as reported";
    tick = 0;
    Fakes().Clock.Advance(250);
    // The first tick, at 250 ms, moves 59.900 to 00.150 and reports second, minute and hour
    // together. They carry tick 0, so OnTimer, which counts, runs after them.
    EXPECT_EQ(log, (std::vector<std::string>{"0 s0", "0 m0", "0 h11"}));
    Fakes().Clock.Advance(1000);
    // Ticks come every 250 ms. The next four reach 0.400, 0.650, 0.900 and 1.150 seconds, and the
    // last one, logged with count 4, is the first to see second 1.
    EXPECT_EQ(log.back(), "4 s1");
    clock.setEnabled(false);
    EXPECT_EQ(Fakes().Clock.ActiveTimerCount(), 0);
}

TEST_F(ClockWidgetTest, AResizedClockBecomesSquareAndRecentres) {
    QWidget form;
    form.resize(300, 300);
    tMiReloj clock(&form);
    // Shown before resizing, because Qt holds back the resize event of a hidden widget.
    form.show();
    clock.resize(120, 80);
    // The shorter side wins. The centre is that of pixels 0 to 79, so (80 - 1) / 2 = 39.
    EXPECT_EQ(clock.size(), QSize(80, 80));
    EXPECT_EQ(clock.Center(), QPoint(39, 39));
    EXPECT_TRUE(clock.isEnabled());
    EXPECT_EQ(clock.Hands().Minutes.Width, 5);  // radius stays 45
}

TEST_F(ClockWidgetTest, AttachedToAHostItPaintsTheHost) {
    Fakes().Clock.Set({2024, 3, 14, 3, 0, 0, 0});
    QWidget host;
    host.resize(200, 160);
    tMiReloj clock(&host);
    // The clock's own widget takes no space, so what the grab shows has been painted on the host.
    clock.resize(0, 0);
    QPixmap background(10, 10);
    background.fill(QColor(10, 20, 30));
    clock.Background = background;
    bool afterDraw = false;
    clock.UseAfterDraw = true;
    clock.OnAfterDraw = [&](QPainter& canvas) {
        afterDraw = true;
        canvas.fillRect(0, 150, 10, 10, Qt::yellow);
    };
    host.show();  // the host attaches its clock once shown, on every resize
    clock.AttachToHost(&host, 100, 80, 70);
    EXPECT_EQ(clock.ScaleUnit(), 3);
    EXPECT_EQ(clock.Hands().Hours.Width, 9);
    clock.setEnabled(false);
    clock.setEnabled(true);
    EXPECT_TRUE(afterDraw);
    EXPECT_TRUE(clock.FaceColoured);
    const QImage shown = host.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(10, 20, 30));        // background
    // This point is 40 pixels below the centre, inside the radius of 70. At three o'clock no hand
    // covers it: the tails reach only 9 pixels back.
    EXPECT_EQ(QColor(shown.pixel(100, 120)), QColor(Qt::white));     // face (turned white)
    EXPECT_EQ(QColor(shown.pixel(101, 81)), QColor(0, 255, 0));      // centre
    EXPECT_EQ(QColor(shown.pixel(5, 155)), QColor(Qt::yellow));      // the host's own drawing
    const int hourTip = 100 + static_cast<int>(std::nearbyint(ClockInnerRadius(70) / 1.6));
    // Three pixels short of the tip, on the hand's axis, so the sample stays on the hand where it
    // narrows.
    EXPECT_EQ(QColor(shown.pixel(hourTip - 3, 80)), QColor(Qt::black));  // the hour hand points right
}

}  // namespace
}  // namespace vesora
