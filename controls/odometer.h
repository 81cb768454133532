// TOdometer: an unsigned number shown as a row of digit wheels cut from the
// digit strip picture. Setting Value one above or below the current value
// rolls the changed digits: at once and blocking the caller
// (atSynchronous, about digit height + 1 frames of FrameInterval ms), on the
// widget's own timer (atAsynchronous), or not at all (atNone). Any other
// value is drawn at once. Its size follows the strip and the digit count.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "controls/odometer_model.h"
#include "platform/ui/clock.h"

namespace vesora {

// The digit strip "DIGITS": 15 x 340 pixels, 17 cells of 20 rows, light
// digits on a dark ground, drawn by the program.
const QImage& DigitStrip();

class TOdometer : public QWidget {
    Q_OBJECT
public:
    explicit TOdometer(QWidget* parent = nullptr);
    ~TOdometer() override;

    TAnimationType AnimationType = TAnimationType::atSynchronous;
    uint8_t FrameInterval() const { return frameInterval_; }
    // 0 is taken as 1.
    void SetFrameInterval(uint8_t milliseconds);
    TBaseType BaseType() const { return model_.BaseType(); }
    void SetBaseType(TBaseType base);
    uint8_t DigitCount() const { return static_cast<uint8_t>(model_.DigitCount()); }
    // 0 and counts above 32 are ignored.
    void SetDigitCount(int count);
    uint32_t Limit() const { return model_.Limit(); }
    bool IncTopToBottom() const { return model_.IncTopToBottom; }
    void SetIncTopToBottom(bool on) { model_.IncTopToBottom = on; }
    uint32_t Value() const { return model_.Value(); }
    void SetValue(uint32_t value);

    int GetWidth() const { return digitWidth_ * model_.DigitCount(); }
    int GetHeight() const { return model_.DigitHeight(); }
    // All digits side by side, as last drawn.
    const QImage& DisplayPicture() const { return display_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Resize();
    void Redraw();
    void DrawFrame(const std::vector<std::vector<DigitBlit>>& frame);
    void FrameTick();

    OdometerModel model_;
    int digitWidth_;
    QImage display_;
    std::unique_ptr<ui::Timer> timer_;
    uint8_t frameInterval_ = 30;
    int counter_ = 0;
};

}  // namespace vesora
