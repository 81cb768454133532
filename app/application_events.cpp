// Mouse wheel over grids and the hints' display time.
#include "app/application_events.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QWheelEvent>

#include "platform/ui/qt_paint.h"

namespace vesora {

namespace {

// Turns wheel and tooltip events into other actions before the widgets see them. eventFilter takes
// effect once the object is installed as an event filter, and it calls HintDisplay to split a
// tooltip into the text shown and its time. Other events, and wheel turns without a focused item
// view, pass on to QObject.
constexpr std::string_view kLongMarker = "{<90>}";
constexpr int kShortHint = 3000;
constexpr int kLongHint = 90000;

}  // namespace

// The marker counts only before the first '|': "Saved{<90>}|more" gives "Saved" for 90000 ms,
// while "a{<90>}b" keeps the marker in its text and also stays 90000 ms.
THintDisplay HintDisplay(const std::string& hint) {
    std::string text = hint.substr(0, hint.find('|'));
    const std::size_t marker = text.find(kLongMarker);
    if (marker == std::string::npos) return {text, kShortHint};
    if (marker + kLongMarker.size() == text.size()) text.erase(marker);
    return {text, kLongHint};
}

bool TApplicationEvents::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        // The focused widget decides, not the one under the pointer, so watched plays no part
        // here.
        QWidget* focused = QApplication::focusWidget();
        auto* grid = qobject_cast<QAbstractItemView*>(focused);
        if (grid != nullptr) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            const int key = delta <= 0 ? Qt::Key_Down : Qt::Key_Up;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(grid, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(grid, &release);
            // Consumed, so the grid does not scroll as well.
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && !widget->toolTip().isEmpty()) {
            const THintDisplay shown = HintDisplay(ui::S(widget->toolTip()));
            const auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), ui::Q(shown.Text), widget, QRect(), shown.Milliseconds);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vesora
