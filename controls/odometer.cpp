// The odometer widget and its digit strip.
#include <QPainter>
#include <QPaintEvent>

#include "controls/odometer.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

constexpr int kStripWidth = 15;
constexpr int kCellHeight = 20;

// Seven-segment pictures of 0..9 and A..F: bits a b c d e f g from bit 0.
constexpr unsigned kSegments[16] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,
                                    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71};

QImage DrawStrip() {
    QImage strip(kStripWidth, kCellHeight * OdometerModel::kCellCount, QImage::Format_RGB32);
    strip.fill(QColor(36, 36, 40));
    QPainter p(&strip);
    const QColor light(235, 235, 225);
    for (int cell = 0; cell < 16; ++cell) {
        const int y = cell * kCellHeight;
        const unsigned s = kSegments[cell];
        const QRect segments[7] = {
            QRect(4, y + 2, 7, 2),   QRect(10, y + 3, 2, 7), QRect(10, y + 10, 2, 7), QRect(4, y + 16, 7, 2),
            QRect(3, y + 10, 2, 7), QRect(3, y + 3, 2, 7),  QRect(4, y + 9, 7, 2)};
        for (int i = 0; i < 7; ++i) {
            // Bit i switches on segments[i], so the rectangles must stay in the bit order of
            // kSegments.
            if (s & (1u << i)) p.fillRect(segments[i], light);
        }
        p.fillRect(QRect(0, y + kCellHeight - 1, kStripWidth, 1), QColor(20, 20, 22));
    }
    return strip;
}

}  // namespace

const QImage& DigitStrip() {
    // Drawn at the first call and kept until the program ends, so the returned reference stays
    // valid and all odometers share one picture.
    static const QImage strip = DrawStrip();
    return strip;
}

TOdometer::TOdometer(QWidget* parent)
    : QWidget(parent),
      model_(DigitStrip().height() / OdometerModel::kCellCount),
      digitWidth_(DigitStrip().width()),
      timer_(ui::CurrentClock().CreateTimer()) {
    timer_->SetInterval(frameInterval_);
    timer_->OnTimer = [this] { FrameTick(); };
    // Resize has to come first, as it creates the picture Redraw draws into.
    Resize();
    Redraw();
}

TOdometer::~TOdometer() = default;

void TOdometer::Resize() {
    setFixedSize(GetWidth(), GetHeight());
    // The new picture's pixels are uninitialized, so each Resize must be followed by a full
    // Redraw.
    display_ = QImage(GetWidth(), GetHeight(), QImage::Format_RGB32);
}

void TOdometer::SetFrameInterval(uint8_t milliseconds) {
    if (milliseconds == 0) milliseconds = 1;
    if (milliseconds == frameInterval_) return;
    frameInterval_ = milliseconds;
    timer_->SetInterval(milliseconds);
}

void TOdometer::SetDigitCount(int count) {
    if (count <= 0 || count > 32 || count == model_.DigitCount()) return;
    // A pending roll is stopped before the model changes; otherwise its next tick would go on
    // drawing frames over the new layout.
    timer_->Stop();
    model_.SetDigitCount(count);
    Resize();
    Redraw();
}

void TOdometer::SetBaseType(TBaseType base) {
    if (base == model_.BaseType()) return;
    timer_->Stop();
    model_.SetBaseType(base);
    Redraw();
}

void TOdometer::SetValue(uint32_t value) {
    // Gives up a roll still under way, so a new value starts from its own first frame.
    timer_->Stop();
    const OdometerModel::Change change = model_.SetValue(value);
    if (change == OdometerModel::Change::Redraw || AnimationType == TAnimationType::atNone) {
        Redraw();
        return;
    }
    const int frames = model_.DigitHeight();
    if (AnimationType == TAnimationType::atSynchronous) {
        // Both ends are included: a digit height of 20 gives 21 frames with 20 pauses between
        // them, about 600 ms at the default interval.
        for (int c = 0; c <= frames; ++c) {
            DrawFrame(model_.Frame(c));
            // repaint draws immediately, whereas update would wait for the event loop, which this
            // loop is holding up.
            repaint();
            if (c < frames) ui::CurrentClock().Sleep(frameInterval_);
        }
        return;
    }
    // The first frame is drawn by the first tick, one interval from now, not here.
    counter_ = 0;
    timer_->Start();
}

void TOdometer::FrameTick() {
    DrawFrame(model_.Frame(counter_));
    repaint();
    // The frame at DigitHeight is the last and is drawn before the timer stops, giving the same 0
    // to DigitHeight range as the blocking roll.
    if (counter_ < model_.DigitHeight()) {
        ++counter_;
    } else {
        timer_->Stop();
    }
}

void TOdometer::Redraw() {
    DrawFrame(model_.Whole());
    update();
}

// Each element of frame holds the pieces of one digit, left to right. Pieces are copied over the
// old picture without clearing it, so what they do not cover keeps its previous pixels.
void TOdometer::DrawFrame(const std::vector<std::vector<DigitBlit>>& frame) {
    QPainter painter(&display_);
    const QImage& strip = DigitStrip();
    const int h = model_.DigitHeight();
    for (size_t i = 0; i < frame.size(); ++i) {
        const int x = static_cast<int>(i) * digitWidth_;
        for (const DigitBlit& b : frame[i]) {
            // With cells 20 rows high, cell 3 and SourceY 5 start at row 65 of the strip.
            painter.drawImage(QRect(x, b.DestY, digitWidth_, b.Height), strip,
                              QRect(0, b.Cell * h + b.SourceY, digitWidth_, b.Height));
        }
    }
}

void TOdometer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Copies just the exposed part of the finished picture, so repainting does not involve the
    // model or the roll.
    painter.drawImage(event->rect(), display_, event->rect());
}

}  // namespace vesora
