// The analogue clock widget.
#include <QEvent>
#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include "controls/mi_reloj.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

// Keeps the time, draws an analogue clock into picture_ and shows that picture on the widget
// itself or on a host. Timer, own paint events and changes of the enabled state all lead to Tick,
// which reads the current time, draws, and then calls the handlers for whatever has changed.
// LayoutClockFace works out the shapes from centre, radius, hand looks and time, and DrawClock
// paints them. The THand setters write straight into the clock's own looks and ask for a repaint.
int THand::BackRadius() const { return look_->BackRadius; }
QColor THand::Color() const { return ui::ToQColor(look_->Color); }
int THand::Width() const { return look_->Width; }

void THand::SetBackRadius(int value) {
    look_->BackRadius = value;
    clock_->Changed();
}

void THand::SetColor(const QColor& value) {
    look_->Color = ui::FromQColor(value);
    clock_->Changed();
}

void THand::SetWidth(int value) {
    look_->Width = value;
    clock_->Changed();
}

tMiReloj::tMiReloj(QWidget* parent) : QWidget(parent), timer_(ui::CurrentClock().CreateTimer()) {
    // This promises Qt that paintEvent covers the whole widget, so both of its branches must keep
    // doing so.
    setAttribute(Qt::WA_OpaquePaintEvent);
    color_ = parent ? parent->palette().color(QPalette::Window) : palette().color(QPalette::Window);
    resize(100, 100);
    timer_->SetInterval(interval_);
    timer_->OnTimer = [this] { Tick(); };
    // As loaded: centred, and the present time counts as already reported.
    center_ = QPoint(width() / 2, height() / 2);
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    lastHour_ = hour_ = static_cast<uint16_t>(now.Hour);
    lastMinute_ = minute_ = static_cast<uint16_t>(now.Minute);
    lastSecond_ = second_ = static_cast<uint16_t>(now.Second);
}

tMiReloj::~tMiReloj() {
    // host_ is a plain pointer, so the host must still exist here and when another host is
    // attached.
    if (host_) host_->removeEventFilter(this);
}

void tMiReloj::Changed() {
    if (isEnabled()) update();
}

void tMiReloj::SetCenter(const QPoint& center) {
    center_ = center;
    Changed();
}

void tMiReloj::SetInterval(uint16_t milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    timer_->SetInterval(milliseconds);
    update();
}

void tMiReloj::SetColor(const QColor& color) {
    color_ = color;
    Changed();
}

void tMiReloj::AttachToHost(QWidget* host, double centreX, double centreY, double radius) {
    // Calling this again with the same host keeps the filter and only renews picture, centre and
    // radius. A null host detaches the clock.
    if (host_ != host) {
        if (host_) host_->removeEventFilter(this);
        host_ = host;
        if (host_) host_->installEventFilter(this);
    }
    if (host_) picture_ = QImage(host_->size(), QImage::Format_ARGB32_Premultiplied);
    center_ = QPoint(qRound(centreX), qRound(centreY));
    radius_ = radius;
    ComputeHandSizes(radius_, hands_);
}

void tMiReloj::Tick() {
    const ui::LocalDateTime now = ui::CurrentClock().Now();
    hour_ = static_cast<uint16_t>(now.Hour);
    minute_ = static_cast<uint16_t>(now.Minute);
    second_ = static_cast<uint16_t>(now.Second);
    DrawClock();
    if (second_ != lastSecond_) {
        // Stored before the handler runs, so a handler that causes another tick does not get the
        // same second twice. From 10:59:59 to 11:00:00 one tick reports second 0, minute 0 and
        // hour 11, in that order.
        lastSecond_ = second_;
        if (OnSecond) OnSecond(this, second_);
    }
    if (minute_ != lastMinute_) {
        lastMinute_ = minute_;
        if (OnMinute) OnMinute(this, minute_);
    }
    if (hour_ != lastHour_) {
        lastHour_ = hour_;
        if (OnHour) OnHour(this, hour_);
    }
    if (OnTimer) OnTimer(this);
}

void tMiReloj::DrawClock() {
    if (!isEnabled()) return;
    const QSize size = host_ ? host_->size() : this->size();
    if (size.isEmpty()) return;
    if (picture_.size() != size) picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);

    QPainter painter(&picture_);
    if (host_) {
        if (!Background.isNull()) painter.drawPixmap(QRect(QPoint(0, 0), size), Background);
        if (!FaceColoured) {
            color_ = Qt::white;
            // The flag is set along with the colour, so a colour given by SetColor afterwards
            // stays.
            FaceColoured = true;
        }
    } else {
        painter.fillRect(picture_.rect(), color_);
    }
    if (ShowAnalog) {
        QFont font(QStringLiteral("arial"));
        font.setPointSize(ScaleUnit() + 4);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        // The layout measures its numerals through this callback, so it uses the same font that
        // draws them.
        const ClockDrawing d = LayoutClockFace(
            {center_.x(), center_.y()}, radius_, hands_, hour_, minute_, second_, [&](const std::string& text) {
                return ui::PixelPoint{metrics.horizontalAdvance(ui::Q(text)), metrics.height()};
            });
        painter.setPen(color_);
        painter.setBrush(color_);
        painter.drawEllipse(ui::ToQRect(d.Face));
        painter.setPen(Qt::gray);
        for (const ClockNumeral& n : d.Numerals) {
            painter.drawText(QRect(ui::ToQPoint(n.TopLeft), metrics.size(0, ui::Q(n.Text))), Qt::AlignLeft | Qt::AlignTop,
                             ui::Q(n.Text));
        }
        for (const ClockSquare& s : d.Dots) painter.fillRect(ui::ToQRect(s.Rect), ui::ToQColor(s.Color));
        // The hands go over numerals and dots, and the centre disc comes last to cover where they
        // meet.
        for (const ClockHandShape& hand : d.Hands) {
            QPolygon polygon;
            for (const ui::PixelPoint& p : hand.Points) polygon << ui::ToQPoint(p);
            painter.setPen(QPen(ui::ToQColor(hand.Color), 1));
            painter.setBrush(ui::ToQColor(hand.Color));
            painter.drawPolygon(polygon);
        }
        painter.setPen(Qt::black);
        painter.setBrush(QColor(0, 255, 0));
        painter.drawEllipse(ui::ToQRect(d.Centre));
    }
    // Called while the painter is still open, so whatever the handler draws ends up in the
    // picture, on top of the clock.
    if (UseAfterDraw && OnAfterDraw) OnAfterDraw(painter);
    painter.end();
    if (host_) {
        host_->update();
    } else if (!inOwnPaint_) {
        // Skipped during the widget's own paint; otherwise each paint would ask for the next one
        // without end.
        update();
    }
}

void tMiReloj::paintEvent(QPaintEvent*) {
    inOwnPaint_ = true;
    Tick();
    inOwnPaint_ = false;
    QPainter painter(this);
    // With a host, or when the picture does not match the widget's size, the widget shows only its
    // plain colour.
    if (!host_ && picture_.size() == size()) {
        painter.drawImage(0, 0, picture_);
    } else {
        painter.fillRect(rect(), color_);
    }
}

void tMiReloj::resizeEvent(QResizeEvent* event) {
    if (resizing_) return;
    resizing_ = true;
    // changeEvent stops the timer here and starts it again at setEnabled(true), whose tick draws
    // with the new centre.
    setEnabled(false);
    QWidget::resizeEvent(event);
    if (width() != height()) {
        // The widget is kept square: 120 by 80 becomes 80 by 80, with the centre at 39, 39. The
        // inner resize can raise this event again, and resizing_ makes that call return at once.
        const int side = std::min(width(), height());
        resize(side, side);
    }
    center_ = QPoint(width() / 2 - 1, height() / 2 - 1);
    ComputeHandSizes(radius_, hands_);
    setEnabled(true);
    resizing_ = false;
}

void tMiReloj::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (isEnabled()) {
        timer_->Start();
    } else {
        timer_->Stop();
    }
    Tick();
}

bool tMiReloj::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Paint) {
        QPainter painter(host_);
        if (!picture_.isNull()) painter.drawImage(0, 0, picture_);
        // Returning true ends the event here, so the host's own paintEvent does not run and cannot
        // draw over the clock.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vesora
