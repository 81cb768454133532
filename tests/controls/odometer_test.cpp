// The odometer: digits and limits by base, what a new value does, the
// rolling frames of a step, and the animation on the test clock.
#include <QPainter>

#include "controls/odometer.h"
#include "controls/odometer_model.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// Tests the odometer as a plain model and then as a widget. The model turns a value into digits,
// classes each change as a step or a redraw, and describes each frame as strips copied from a
// picture of digits. In the widget tests a second model, the oracle, is given the values the
// widget should show, and Compose paints its frames for comparison with the widget's picture. A
// frame depends on the old value as well as the new, so the oracle has to go through the same
// step. Time comes from the fake clock, so no test really waits.
TEST(OdometerModelTest, LimitsAndDigitsByBase) {
    // The limit is the highest number the digits can hold, capped at 2147483647. Three hexadecimal
    // digits give 16 * 16 * 16 - 1 = 4095; ten decimal digits could hold more than the cap, so
    // they stop at it.
    const struct {
        TBaseType base;
        int count;
        uint32_t limit;
        uint32_t value;
        const char* digits;
    } cases[] = {
        {TBaseType::btDecimal, 8, 99999999, 1234, "00001234"},
        {TBaseType::btDecimal, 2, 99, 7, "07"},
        {TBaseType::btDecimal, 9, 999999999, 5, "000000005"},
        {TBaseType::btDecimal, 10, 2147483647, 2147483647, "2147483647"},
        {TBaseType::btDecimal, 12, 2147483647, 42, "000000000042"},
        {TBaseType::btHexadecimal, 3, 4095, 255, "0FF"},
        {TBaseType::btHexadecimal, 7, 268435455, 0xABCDE, "00ABCDE"},
        {TBaseType::btHexadecimal, 8, 2147483647, 0x7FFFFFFF, "7FFFFFFF"},
        {TBaseType::btBinary, 4, 15, 5, "0101"},
        {TBaseType::btBinary, 31, 2147483647, 1, "0000000000000000000000000000001"},
        {TBaseType::btBinary, 32, 2147483647, 2, "00000000000000000000000000000010"},
    };
    for (const auto& c : cases) {
        OdometerModel model;
        model.SetBaseType(c.base);
        model.SetDigitCount(c.count);
        EXPECT_EQ(model.Limit(), c.limit) << c.digits;
        model.SetValue(c.value);
        EXPECT_EQ(model.Digits(model.Value()), c.digits);
    }
}

// A value above the limit is taken modulo limit + 1: with two decimal digits 250 becomes 50 and
// 100 becomes 0. The change is judged after the wrap, so 99 to 100 is really 99 to 0 and redraws
// instead of rolling.
TEST(OdometerModelTest, ValuesAboveTheLimitWrapAndOnlyStepsOfOneRoll) {
    OdometerModel model;
    model.SetDigitCount(2);
    const struct {
        uint32_t from;
        uint32_t to;
        OdometerModel::Change change;
        const char* shown;
    } cases[] = {
        {10, 9, OdometerModel::Change::StepDown, "09"}, {10, 11, OdometerModel::Change::StepUp, "11"},
        {10, 5, OdometerModel::Change::Redraw, "05"},   {0, 100, OdometerModel::Change::Redraw, "00"},
        {0, 250, OdometerModel::Change::Redraw, "50"},  {99, 100, OdometerModel::Change::Redraw, "00"},
        {0, 99, OdometerModel::Change::Redraw, "99"},   {1, 0, OdometerModel::Change::StepDown, "00"},
    };
    for (const auto& c : cases) {
        model.SetValue(c.from);
        EXPECT_EQ(model.SetValue(c.to), c.change) << c.from << " -> " << c.to;
        EXPECT_EQ(model.NewText(), c.shown);
    }
    model.SetBaseType(TBaseType::btBinary);
    model.SetDigitCount(4);
    model.SetValue(15);
    EXPECT_EQ(model.SetValue(16), OdometerModel::Change::Redraw);
    EXPECT_EQ(model.Value(), 0u);
    // A refused count returns false and leaves the old one in place; 1 to 32 is the range the
    // neighbours 0 and 33 mark off.
    EXPECT_FALSE(model.SetDigitCount(0));
    EXPECT_FALSE(model.SetDigitCount(33));
    EXPECT_EQ(model.DigitCount(), 4);
}

TEST(OdometerModelTest, TenToNineRollsBothDigitsDownwards) {
    OdometerModel model(20);
    model.SetDigitCount(2);
    model.SetValue(10);
    model.SetValue(9);
    // Frame 10: progress 127, shift 9. Counting down moves the picture down:
    // the old digit's top 11 rows slide 9 rows down, the new digit's last 9
    // rows enter from the top.
    const auto frame = model.Frame(10);
    // One list of strips per digit, leftmost digit first. A strip reads as cell, first row in the
    // cell, height, and row where it lands; the heights in one digit add up to 20.
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0], (std::vector<DigitBlit>{{1, 0, 11, 9}, {0, 11, 9, 0}}));  // tens 1 -> 0
    EXPECT_EQ(frame[1], (std::vector<DigitBlit>{{0, 0, 11, 9}, {9, 11, 9, 0}}));  // units 0 -> 9, a wrap
    // The first frame is still the old digit and the last one is the new digit, each as a single
    // full strip.
    EXPECT_EQ(model.Frame(0)[1], (std::vector<DigitBlit>{{0, 0, 20, 0}}));
    EXPECT_EQ(model.Frame(20)[1], (std::vector<DigitBlit>{{9, 0, 20, 0}}));

    model.IncTopToBottom = true;  // counting down now moves the picture up
    // Moving up, the old digit loses its top 9 rows and its remaining 11 land at row 0, while the
    // new digit's first 9 rows follow at row 11.
    EXPECT_EQ(model.Frame(10)[0], (std::vector<DigitBlit>{{1, 9, 11, 0}, {0, 0, 9, 11}}));

    model.IncTopToBottom = false;
    model.SetValue(10);  // 09 -> 10 counts up: tens roll up, units wrap up
    EXPECT_EQ(model.Frame(10)[0], (std::vector<DigitBlit>{{0, 9, 11, 0}, {1, 0, 9, 11}}));
    EXPECT_EQ(model.Frame(10)[1], (std::vector<DigitBlit>{{9, 9, 11, 0}, {0, 0, 9, 11}}));

    model.SetDigitCount(3);  // 010 -> 011: unchanged digits are drawn whole
    model.SetValue(11);
    EXPECT_EQ(model.Frame(10)[0], (std::vector<DigitBlit>{{0, 0, 20, 0}}));
}

// The picture of digits composed straight from the strip.
QImage Compose(const std::vector<std::vector<DigitBlit>>& frame) {
    const QImage& strip = DigitStrip();
    // QImage leaves its pixels uninitialised. That does no harm here because the strips of each
    // digit cover all of its 20 rows.
    QImage out(15 * static_cast<int>(frame.size()), 20, QImage::Format_RGB32);
    QPainter p(&out);
    for (size_t i = 0; i < frame.size(); ++i) {
        for (const DigitBlit& b : frame[i]) {
            // Cells lie below one another in the strip, 20 rows each, so cell 1 from row 9 is read
            // at strip row 29.
            p.drawImage(QPoint(static_cast<int>(i) * 15, b.DestY), strip.copy(0, b.Cell * 20 + b.SourceY, 15, b.Height));
        }
    }
    return out;
}

class OdometerWidgetTest : public ui::testing::UiTest {};

TEST_F(OdometerWidgetTest, SizeFollowsStripAndDigitCount) {
    TOdometer odometer;
    EXPECT_EQ(DigitStrip().size(), QSize(15, 340));
    // Eight digits of 15 pixels: the count a new odometer starts with.
    EXPECT_EQ(odometer.size(), QSize(120, 20));
    odometer.SetDigitCount(3);
    EXPECT_EQ(odometer.size(), QSize(45, 20));
    odometer.SetDigitCount(40);
    // Like the model, the widget ignores a count out of range, whereas an interval of 0 is raised
    // to 1.
    EXPECT_EQ(odometer.DigitCount(), 3);
    odometer.SetFrameInterval(0);
    EXPECT_EQ(odometer.FrameInterval(), 1);
}

TEST_F(OdometerWidgetTest, AsynchronousStepRunsOneFramePerTick) {
    TOdometer odometer;
    odometer.AnimationType = TAnimationType::atAsynchronous;
    odometer.SetFrameInterval(15);
    odometer.SetDigitCount(2);
    odometer.SetValue(10);
    OdometerModel oracle(20);
    oracle.SetDigitCount(2);
    oracle.SetValue(10);
    EXPECT_EQ(odometer.DisplayPicture(), Compose(oracle.Whole()));

    const QImage before = odometer.DisplayPicture();
    odometer.SetValue(9);
    oracle.SetValue(9);
    EXPECT_EQ(odometer.DisplayPicture(), before) << "nothing drawn before the first tick";
    Fakes().Clock.Advance(15 * 11);  // frames 0 .. 10
    EXPECT_EQ(odometer.DisplayPicture(), Compose(oracle.Frame(10)));
    Fakes().Clock.Advance(15 * 10);
    // Frames 0 to 20 are 21 ticks, 11 above and 10 here. The timer must be gone after the last
    // one.
    EXPECT_EQ(odometer.DisplayPicture(), Compose(oracle.Frame(20)));
    EXPECT_EQ(Fakes().Clock.ActiveTimerCount(), 0);
    EXPECT_EQ(Fakes().Clock.SleptMilliseconds(), 0);

    odometer.SetValue(8);  // a new value stops a running step where it is
    Fakes().Clock.Advance(15 * 3);
    odometer.SetValue(50);
    // Far longer than the 18 ticks the stopped step had left (270 ms), so a timer still running
    // would have painted over the 50.
    Fakes().Clock.Advance(1000);
    oracle.SetValue(50);
    EXPECT_EQ(odometer.DisplayPicture(), Compose(oracle.Whole()));
}

TEST_F(OdometerWidgetTest, SynchronousStepBlocksForItsFrames) {
    TOdometer odometer;
    odometer.SetDigitCount(2);
    odometer.SetValue(10);
    odometer.SetValue(9);
    // No animation type or interval is set, so this also pins the defaults: synchronous, 30 ms.
    // The jump to 10 must not have slept, or the total would exceed 600.
    EXPECT_EQ(Fakes().Clock.SleptMilliseconds(), 20 * 30);  // 21 frames, 30 ms between them
    OdometerModel oracle(20);
    oracle.SetDigitCount(2);
    oracle.SetValue(9);
    EXPECT_EQ(odometer.DisplayPicture(), Compose(oracle.Whole()));

    odometer.SetValue(5);  // not a step: drawn at once
    // The clock's total adds up over the test, so an unchanged 600 means that this change slept
    // for nothing.
    EXPECT_EQ(Fakes().Clock.SleptMilliseconds(), 20 * 30);
    odometer.SetBaseType(TBaseType::btHexadecimal);
    odometer.SetDigitCount(3);
    odometer.SetValue(255);
    EXPECT_EQ(odometer.Limit(), 4095u);
    OdometerModel hex(20);
    hex.SetBaseType(TBaseType::btHexadecimal);
    hex.SetDigitCount(3);
    hex.SetValue(255);
    EXPECT_EQ(hex.NewText(), "0FF");
    EXPECT_EQ(odometer.DisplayPicture(), Compose(hex.Whole()));
}

}  // namespace
}  // namespace vesora
