// The clock window's faces, size rule, dial, digital texts and placement.
#include "shell/clock_rules.h"

#include <algorithm>
#include <cmath>

#include "foundation/date_formats.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

// Rounding to the nearest integer, halves to even.
int Round(double value) {
    // nearbyint follows the current rounding mode, which is halves to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

// Indexed by face number, so the order of the rows matters.
constexpr TClockFaceLook kFaces[] = {
    {70, true, false, 0},
    {30, false, true, 1},
    {70, true, true, 2},
    {70, true, true, -1},
};
constexpr TClockFaceLook kUnknownFace = {70, false, false, 2};

}  // namespace

TClockFaceLook ClockFaceLook(int face) {
    return face >= 0 && face <= 3 ? kFaces[face] : kUnknownFace;
}

double SkinRatio(QSize skin) {
    if (skin.width() <= 0 || skin.height() <= 0) return 1;
    return static_cast<double>(skin.height()) / skin.width();
}

// The ratio is forced to a finite positive number because Resize divides by it. The pending
// request is dropped too, otherwise the first Resize for the new face could take its bounds for a
// refusal of the old face's size.
void TClockSizer::SetFace(int face, double ratio) {
    face_ = face;
    ratio_ = std::isfinite(ratio) && ratio > 0 ? ratio : 1;
    minimum_ = ClockFaceLook(face).MinimumSize;
    Forget();
    asked_.reset();
}

std::optional<QRect> TClockSizer::Resize(const QRect& bounds, int monitorHeight) {
    // A request is checked once, against the next bounds only. When the size was granted, both
    // sides equal the remembered ones and the call ends further down with nullopt.
    if (asked_) {
        const QSize asked = *asked_;
        asked_.reset();
        if (bounds.size() != asked) {
            // The window system gave another size than the one asked for:
            // keep it rather than ask again.
            lastWidth_ = bounds.width();
            lastHeight_ = bounds.height();
            return std::nullopt;
        }
    }
    const double r = ratio_;
    const int m = minimum_;
    int w, h;
    // Width is tested first, so it decides when both sides changed. The minimum applies to the
    // smaller side: with ratio 0.5 and minimum 70, a width of 100 would give height 50, so the
    // width becomes 140 and the height 70.
    if (bounds.width() != lastWidth_) {
        if (r >= 1) {
            w = std::max(bounds.width(), m);
        } else {
            w = bounds.width();
            if (Round(w * r) < m) w = Round(m / r);
        }
        h = Round(w * r);
    } else if (bounds.height() != lastHeight_) {
        // The mirror case, led by the height: with ratio 2 and minimum 70, a height of 100 would
        // give width 50, so the height becomes 140 and the width 70.
        if (r <= 1) {
            h = std::max(bounds.height(), m);
        } else {
            h = bounds.height();
            if (Round(h / r) < m) h = Round(m * r);
        }
        w = Round(h / r);
    } else {
        return std::nullopt;
    }
    int top = bounds.top();
    // Applied after the minimum, so the monitor's height wins over it.
    if (monitorHeight < h) {
        top = 0;
        h = monitorHeight;
        w = Round(h / r);
    }
    // Remembered even when nothing is to change, so that the next call can tell which side moved.
    lastWidth_ = w;
    lastHeight_ = h;
    const QRect next(bounds.left(), top, w, h);
    if (next == bounds) return std::nullopt;
    // Only a change of size awaits an answer; a mere move to the top does not.
    if (next.size() != bounds.size()) asked_ = next.size();
    return next;
}

TClockDial ClockDial(int face, int clientWidth, int clientHeight) {
    const double W = clientWidth, H = clientHeight;
    QPoint centre;
    switch (face) {
        case 0:
            centre = QPoint(Round(W / 2.02), Round(H / 2.04));
            break;
        case 1:
            centre = QPoint(clientWidth / 2, clientHeight / 2);
            break;
        // The skins are drawn for these: face 2 takes its height from the
        // width, face 3 its left from the height.
        case 2:
            centre = QPoint(Round(W / 2.05), Round(W / 1.97));
            break;
        case 3:
            centre = QPoint(Round(H / 1.95), Round(H / 2.01));
            break;
        default:
            centre = QPoint(Round(H / 2), Round(H / 2));
            break;
    }
    // The radius comes from the rounded centre: face 0 in a 202 x 204 area turns at (100, 100)
    // with radius 70.
    return {centre, 0.7 * centre.y()};
}

std::vector<TClockText> ClockTexts(int face, QSize client, const std::string& time,
                                   const std::string& dayName, const std::string& date,
                                   const TClockTextMeasure& measure) {
    std::vector<TClockText> texts;
    const int W = client.width(), H = client.height();
    if (face < 1 || face > 3) return texts;
    // The font is an eleventh of the base. Face 3 at height 220 has base 198 and size 18, so its
    // day name gets 16 and its date starts at 17.
    const int base = face == 3 ? Round(H * 0.9) : W;
    int size = std::max(1, Round(base / 11.0));
    // The height of an "X" stands for the line height when a time is centred vertically.
    const auto xHeight = [&](int fontSize) { return measure("X", fontSize).height(); };
    if (face == 1) {
        size = std::max(1, size - 1);
        texts.push_back(
            {time, size,
             QPoint((W - measure(time, size).width()) / 2, Round(H / 2.0 - xHeight(size) / 2.0))});
    } else if (face == 2) {
        texts.push_back(
            {time, size,
             QPoint((W - measure(time, size).width()) / 2, Round(H * 0.88 - xHeight(size) / 2.0))});
    } else {
        // All three texts of face 3 are centred on this line, at 72% of the width.
        const double x = 0.72 * W;
        const auto left = [&](const std::string& text, int fontSize) {
            return Round(x - measure(text, fontSize).width() / 2.0);
        };
        texts.push_back({time, size, QPoint(left(time, size), Round(H * 0.805 - xHeight(size) / 2.0))});
        size = std::max(1, size - 2);
        texts.push_back({dayName, size, QPoint(left(dayName, size), Round(H / 3.6))});
        size += 1;
        const int widest = Round(W / 2.6);
        // The date shrinks one size at a time until it fits or reaches size 1, where it is drawn
        // even if still too wide.
        while (size > 1 && measure(date, size).width() > widest)
            --size;
        texts.push_back({date, size, QPoint(left(date, size), Round(H / 2.05))});
    }
    return texts;
}

std::string ClockTimeText(TDateTime now, bool twelveHourClock) {
    return FormatDateTime(twelveHourClock ? "t" : "hh:nn:ss", now, UtilSistema::DateTimeSettings());
}

QRect ClockPlacementOnShow(bool rememberPositions, const QRect& stored, const QRect& current,
                           const QRect& monitor, const QRect& mainWindow) {
    // Only the size tells whether bounds were stored; a position with size 0 x 0 counts as none.
    if (rememberPositions && stored.width() + stored.height() != 0) return stored;
    const int width = monitor.width() / 7;
    // Left plus width is used because QRect::right() is one less. With a monitor 1400 wide and a
    // main window at left 100, 1000 wide, the clock is 200 wide at left 895.
    return QRect(mainWindow.left() + mainWindow.width() - width - 5, mainWindow.top() + 30, width,
                 current.height());
}

}  // namespace vesora
