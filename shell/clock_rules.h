// The rules of the clock window, without any widget: what each face shows,
// the size rule that keeps a face's proportions, where the hands turn, where
// the digital texts go, and where the window opens.
//
// Faces: 0 analogue, 1 digital, 2 analogue and digital, 3 complete (time, day
// name and date beside the dial). A face's proportions are those of its skin
// picture, height / width. Rounding is to the nearest integer, halves to even.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {

struct TClockFaceLook {
    int MinimumSize;    // pixels, for the smaller side the rule keeps
    bool ShowAnalog;    // the dial and hands
    bool UseAfterDraw;  // the digital texts
    int MenuItem;       // the menu item checked: the face itself, or -1 for none
};

// The look of a face; any value but 0..3 draws neither dial nor texts and
// checks the analogue-and-digital item.
TClockFaceLook ClockFaceLook(int face);

// Height / width of a picture; 1 for a picture without a size.
double SkinRatio(QSize skin);

// The resize rule. It remembers the size it last applied; a new face (or a
// forced recomputation) forgets it.
class TClockSizer {
public:
    // Takes the face's minimum size and proportions; the next Resize
    // recomputes whatever the size.
    void SetFace(int face, double ratio);
    void Forget() { lastWidth_ = lastHeight_ = -1; }

    // The bounds the window takes when it has `bounds` on a monitor
    // `monitorHeight` high: the changed dimension decides the other one, never
    // below the face's minimum; a window higher than the monitor takes the
    // monitor's height, at the top of the desktop (0). nullopt when nothing is
    // to change.
    //
    // A size the window system answers instead of the one asked for is kept:
    // the rule does not ask again for the size it was refused, so a window
    // system that insists never makes the rule loop.
    std::optional<QRect> Resize(const QRect& bounds, int monitorHeight);

    int Face() const { return face_; }
    double Ratio() const { return ratio_; }

private:
    int face_ = 2;
    double ratio_ = 1;
    int minimum_ = 70;
    int lastWidth_ = -1, lastHeight_ = -1;
    std::optional<QSize> asked_;
};

// Where the hands turn and how long they are, for a client area W x H.
struct TClockDial {
    QPoint Centre;
    double Radius;
};
TClockDial ClockDial(int face, int clientWidth, int clientHeight);

// One text of a digital face: drawn with its top-left corner at Position.
struct TClockText {
    std::string Text;
    int FontSize;
    QPoint Position;
};
// How a text would measure in the face's bold font of a given size:
// {width, height}.
using TClockTextMeasure = std::function<QSize(const std::string& text, int fontSize)>;
// The digital texts of a face for a client area; the time, the capitalised
// day name and the short date in words come ready made. Face 0 has none.
std::vector<TClockText> ClockTexts(int face, QSize client, const std::string& time,
                                   const std::string& dayName, const std::string& date,
                                   const TClockTextMeasure& measure);

// The time as a digital face shows it: the system's short time format on a
// 12-hour clock, else hours, minutes and seconds.
std::string ClockTimeText(TDateTime now, bool twelveHourClock);

// Where the window opens: its stored bounds when positions are remembered and
// a size is stored; otherwise a seventh of the monitor's width wide (its
// height as it is), 5 pixels left of the main window's right edge and 30
// below its top.
QRect ClockPlacementOnShow(bool rememberPositions, const QRect& stored, const QRect& current,
                           const QRect& monitor, const QRect& mainWindow);

}  // namespace vesora
