// Monitors and cursor from Qt, and the placement of a window on its monitor.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"

namespace vesora::ui {

// Finds the monitor a window belongs to and works out where the window should lie on it. MonitorOf
// chooses from the list Monitors gives; the rectangle functions are plain arithmetic on one window
// and one monitor. The form functions join the two: they take a widget's frame, get its monitor
// from CurrentScreens() and, in KeepFormOnMonitor, carry the result back to the widget.
QRect Screens::MonitorOf(const QRect& window) const {
    const std::vector<QRect> monitors = Monitors();
    QRect best = monitors.front();
    long long bestArea = 0;
    for (const QRect& m : monitors) {
        const QRect overlap = m.intersected(window);
        // 1LL makes the product 64-bit, so large rectangles cannot overflow int. Only a strictly
        // larger area wins below, so a tie goes to the earlier monitor.
        const long long area = overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = m;
        }
    }
    if (bestArea > 0) return best;
    const QPoint centre = window.center();
    long long bestDistance = std::numeric_limits<long long>::max();
    for (const QRect& m : monitors) {
        // The gap from the centre to the monitor's nearer edge, or 0 within its span. With left 0
        // and right 1919, a centre at 2000 gives max(-2000, 0, 81) = 81.
        const int dx = std::max({m.left() - centre.x(), 0, centre.x() - m.right()});
        const int dy = std::max({m.top() - centre.y(), 0, centre.y() - m.bottom()});
        const long long distance = 1LL * dx * dx + 1LL * dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m;
        }
    }
    return best;
}

std::vector<QRect> QtScreens::Monitors() const {
    std::vector<QRect> monitors;
    if (QScreen* primary = QGuiApplication::primaryScreen()) monitors.push_back(primary->geometry());
    for (QScreen* screen : QGuiApplication::screens()) {
        // The primary is already in front, where Primary() looks for it; without this test it
        // would be listed twice.
        if (screen != QGuiApplication::primaryScreen()) monitors.push_back(screen->geometry());
    }
    if (monitors.empty()) monitors.emplace_back(0, 0, 1024, 768);
    return monitors;
}

QPoint QtScreens::CursorPos() const { return QCursor::pos(); }

QRect PlaceOnMonitor(const QRect& window, const QRect& monitor, int percent) {
    if (percent >= 100) return monitor;
    int width = window.width();
    int height = window.height();
    if (percent > 0) {
        // 80 percent of 1920 x 1080 gives 1536 x 864, centred 192 from the left and 108 from the
        // top.
        width = percent * monitor.width() / 100;
        height = percent * monitor.height() / 100;
    } else {
        width = std::min(width, monitor.width());
        height = std::min(height, monitor.height());
    }
    return QRect(monitor.left() + (monitor.width() - width) / 2,
                 monitor.top() + (monitor.height() - height) / 2, width, height);
}

bool IsInsideMonitor(const QRect& window, const QRect& monitor) {
    // Right and bottom as left + width and top + height.
    const int right = window.left() + window.width();
    const int bottom = window.top() + window.height();
    // On a monitor 1920 wide at 0, a window at left 0 and 1921 wide passes (1920 <= 1920); one
    // 1922 wide fails.
    return window.top() >= monitor.top() && bottom - 1 <= monitor.top() + monitor.height() &&
           window.left() >= monitor.left() && right - 1 <= monitor.left() + monitor.width();
}

QRect KeepOnMonitor(const QRect& window, const QRect& monitor) {
    if (IsInsideMonitor(window, monitor)) return window;
    if (window.width() > monitor.width() || window.height() > monitor.height())
        return PlaceOnMonitor(window, monitor, 0);
    QRect moved = window;
    // The window fits by now, so pulling in its bottom and right edges below cannot push its top
    // or left out again. At left 1800 and 400 wide on a 1920 monitor, left becomes 1520.
    if (moved.top() < monitor.top()) moved.moveTop(monitor.top());
    if (moved.left() < monitor.left()) moved.moveLeft(monitor.left());
    const int monitorBottom = monitor.top() + monitor.height();
    const int monitorRight = monitor.left() + monitor.width();
    if (moved.top() + moved.height() > monitorBottom) moved.moveTop(monitorBottom - moved.height());
    if (moved.left() + moved.width() > monitorRight) moved.moveLeft(monitorRight - moved.width());
    return moved;
}

bool IsFormInsideMonitor(const QWidget& form) {
    const QRect frame = form.frameGeometry();
    return IsInsideMonitor(frame, CurrentScreens().MonitorOf(frame));
}

void KeepFormOnMonitor(QWidget& form) {
    if (!form.isVisible() || (form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect frame = form.frameGeometry();
    const QRect kept = KeepOnMonitor(frame, CurrentScreens().MonitorOf(frame));
    if (kept == frame) return;
    if (kept.size() != frame.size()) {
        // The frame may be larger than the client area by the decorations.
        form.resize(form.size() - (frame.size() - kept.size()));
    }
    form.move(kept.topLeft());
}

}  // namespace vesora::ui
