// The monitors and the mouse cursor, as windows that place themselves see
// them. Monitors are given in virtual-desktop pixels; the first one is the
// primary monitor. Tests replace the screens with monitors of their choosing.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

class QWidget;

namespace vesora::ui {

class Screens {
public:
    virtual ~Screens() = default;
    // Never empty: without any monitor the implementation reports one 1024 x 768.
    virtual std::vector<QRect> Monitors() const = 0;
    virtual QPoint CursorPos() const = 0;

    QRect Primary() const { return Monitors().front(); }
    // The monitor that holds most of the window; for a window on no monitor,
    // the monitor nearest to its centre.
    QRect MonitorOf(const QRect& window) const;
};

class QtScreens final : public Screens {
public:
    std::vector<QRect> Monitors() const override;
    QPoint CursorPos() const override;
};

// Where a window goes when it is placed on its monitor at a share of the
// monitor's size: 100 or more fills the monitor; 1 to 99 takes that share of
// width and height, centred; 0 keeps the window's size, cut to the monitor's,
// and centres it.
QRect PlaceOnMonitor(const QRect& window, const QRect& monitor, int percent);

// Whether the window lies wholly within the monitor, with one pixel of
// tolerance at the right and bottom edges.
bool IsInsideMonitor(const QRect& window, const QRect& monitor);
// Where a window that is not wholly inside its monitor goes: when it fits,
// moved inside (its top and left raised to the monitor's, then moved up or
// left until its bottom and right edges meet the monitor's); otherwise
// placed with PlaceOnMonitor at 0. A window inside stays where it is.
QRect KeepOnMonitor(const QRect& window, const QRect& monitor);

// The two rules for a top-level window (its frame) on its monitor of
// CurrentScreens(). KeepFormOnMonitor moves only a visible window in normal
// state, and resizes it only when it is larger than the monitor.
bool IsFormInsideMonitor(const QWidget& form);
void KeepFormOnMonitor(QWidget& form);

}  // namespace vesora::ui
