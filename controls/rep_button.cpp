// The auto-repeating button.
#include <QMouseEvent>

#include "controls/rep_button.h"
#include "platform/ui/ui_services.h"

namespace vesora {

tRepButton::tRepButton(QWidget* parent) : QToolButton(parent) {}

tRepButton::~tRepButton() = default;

void tRepButton::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    held_ = true;
    if (!fRepeticion) return;
    savedHint_ = toolTip();
    // An empty tip keeps the hint from popping up; the release puts it back.
    setToolTip(QString());
    if (!timer_) timer_ = ui::CurrentClock().CreateTimer();
    timer_->OnTimer = [this] { RepeatTick(); };
    timer_->SetInterval(InitRepeatPause);
    timer_->Start();
}

void tRepButton::RepeatTick() {
    // With the default pauses the ticks come at 400, 450, 500 ms and so on.
    timer_->SetInterval(RepeatPause);
    // The timer keeps running while the pointer is off the button, so repeating resumes when it
    // returns.
    if (!isDown() || !held_) return;
    try {
        emit clicked(isChecked());
    } catch (...) {
        // A failing handler must not be called again at every tick.
        timer_->Stop();
        throw;
    }
}

void tRepButton::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before the base class emits the final click, so a tick arriving during that handler
    // does nothing.
    if (event->button() == Qt::LeftButton) held_ = false;
    QToolButton::mouseReleaseEvent(event);
    if (timer_) timer_->Stop();
    if (fRepeticion) setToolTip(savedHint_);
}

}  // namespace vesora
