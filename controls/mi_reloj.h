// tMiReloj: an analogue clock that ticks on a timer of the current clock,
// draws its face and hands and reports each new second, minute and hour.
//
// It draws into an off-screen picture. On its own it shows that picture;
// attached to a host window (AttachToHost) the picture covers the host's
// client area, with the Background picture stretched under the face, and the
// clock paints the host from it: the host needs no painting of its own and
// must not call DrawClock from its paint.
//
// Every paint is also a tick. The timer does not run until the clock's
// enabled state first changes; every change switches the timer with it and
// ticks once. A disabled clock draws nothing but still reports the time.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "controls/clock_face.h"
#include "platform/ui/clock.h"

namespace vesora {

class tMiReloj;

// One hand's look; a change repaints its clock when the clock is enabled.
class THand {
public:
    int BackRadius() const;
    QColor Color() const;
    int Width() const;
    void SetBackRadius(int value);
    void SetColor(const QColor& value);
    void SetWidth(int value);

private:
    friend class tMiReloj;
    THand(tMiReloj* clock, HandLook* look) : clock_(clock), look_(look) {}
    tMiReloj* clock_;
    HandLook* look_;
};

class tMiReloj : public QWidget {
    Q_OBJECT
public:
    explicit tMiReloj(QWidget* parent = nullptr);
    ~tMiReloj() override;

    QPoint Center() const { return center_; }
    void SetCenter(const QPoint& center);
    THand& HoursHand() { return hoursHand_; }
    THand& MinutesHand() { return minutesHand_; }
    THand& SecondsHand() { return secondsHand_; }
    uint16_t Interval() const { return interval_; }
    void SetInterval(uint16_t milliseconds);

    QColor Color() const { return color_; }
    void SetColor(const QColor& color);
    double Radius() const { return radius_; }
    int ScaleUnit() const { return ClockScaleUnit(radius_); }
    const ClockHandLooks& Hands() const { return hands_; }

    QWidget* Host() const { return host_; }
    // Draws on the host from now on, centred at (centreX, centreY) with the
    // given face radius; the picture takes the host's client size.
    void AttachToHost(QWidget* host, double centreX, double centreY, double radius);
    // Stretched over the host before the face is drawn.
    QPixmap Background;
    // Cleared by the host to have the face turn white on the next drawing.
    bool FaceColoured = false;
    bool ShowAnalog = true;
    bool UseAfterDraw = false;
    std::function<void(QPainter& canvas)> OnAfterDraw;

    std::function<void(tMiReloj* sender, uint16_t hour)> OnHour;
    std::function<void(tMiReloj* sender, uint16_t minute)> OnMinute;
    std::function<void(tMiReloj* sender, uint16_t second)> OnSecond;
    std::function<void(tMiReloj* sender)> OnTimer;

    // Draws the face at the time of the last tick (nothing while disabled).
    void DrawClock();
    // The picture the clock draws into.
    const QImage& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class THand;
    void Tick();
    void Changed();

    QPoint center_{50, 50};
    ClockHandLooks hands_;
    THand hoursHand_{this, &hands_.Hours};
    THand minutesHand_{this, &hands_.Minutes};
    THand secondsHand_{this, &hands_.Seconds};
    uint16_t interval_ = 250;
    QColor color_;
    QWidget* host_ = nullptr;
    QImage picture_;
    double radius_ = 45;
    std::unique_ptr<ui::Timer> timer_;
    uint16_t hour_ = 0, minute_ = 0, second_ = 0;
    uint16_t lastHour_ = 0, lastMinute_ = 0, lastSecond_ = 0;
    bool inOwnPaint_ = false;
    bool resizing_ = false;
};

}  // namespace vesora
