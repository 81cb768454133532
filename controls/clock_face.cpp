// Clock face geometry.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/clock_face.h"

namespace vesora {

namespace {

// Computes the geometry of an analogue clock as dots, numerals and polygons, without painting
// anything. ClockScaleUnit turns the radius into a whole-number unit from which widths, margins
// and the level of detail follow. ComputeHandSizes fills the hand sizes that LayoutClockFace later
// reads, so it belongs before it. Items are listed from back to front. Rounding goes through
// nearbyint, which by default takes halves to the even number: 2.5 becomes 2.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr ui::Rgb kShadowGray{128, 128, 128};

}  // namespace

// Integer division drops the remainder: a radius of 100 gives 4, and one that rounds below 21
// gives 0.
int ClockScaleUnit(double radius) { return RoundEven(radius) / 21; }

// Sets widths for hours and minutes but leaves Seconds.Width to the caller. Radius 100 has unit 4:
// minutes 9, hours 11, back radius 12.
void ComputeHandSizes(double radius, ClockHandLooks& hands) {
    const int unit = ClockScaleUnit(radius);
    hands.Minutes.Width = std::max(2 * unit + 1, 3);
    hands.Hours.Width = hands.Minutes.Width == 3 ? 4 : hands.Minutes.Width + 2;
    hands.Hours.BackRadius = hands.Minutes.BackRadius = hands.Seconds.BackRadius = 3 * unit;
}

double ClockInnerRadius(double radius) {
    const int unit = ClockScaleUnit(radius);
    // The margin is never under 3 pixels: radius 100 gives 100 - 4 - 1 = 95, while units up to 2
    // subtract 3.
    return unit > 2 ? radius - unit - 1 : radius - 3;
}

std::array<ui::PixelPoint, 7> HandPolygon(ui::PixelPoint centre, double angle, int width, int backRadius,
                                          int length) {
    const int cx = centre.X;
    const int cy = centre.Y;
    const int half = width / 2;
    const int shoulder = RoundEven(length * 0.5);
    // The hand is first laid out pointing to 12, with y growing downwards; the tip is repeated at
    // the end to close the outline.
    std::array<ui::PixelPoint, 7> points = {{{cx, cy - length},
                                             {cx + half, cy - shoulder},
                                             {cx + half, cy},
                                             {cx, cy + backRadius},
                                             {cx - half, cy},
                                             {cx - half, cy - shoulder},
                                             {cx, cy - length}}};
    for (ui::PixelPoint& p : points) {
        const double dx = p.X - cx;
        const double dy = p.Y - cy;
        const double r = std::sqrt(dx * dx + dy * dy);
        // With y pointing down, adding the angle turns clockwise: a quarter turn takes the tip
        // from -90 to 0 degrees, which is 3 o'clock.
        const double t = std::atan2(dy, dx) + angle;
        p = {cx + RoundEven(r * std::cos(t)), cy + RoundEven(r * std::sin(t))};
    }
    return points;
}

ClockDrawing LayoutClockFace(ui::PixelPoint centre, double radius, const ClockHandLooks& hands, int hour,
                             int minute, int second, const TextMeasure& measure) {
    ClockDrawing d;
    const int x = centre.X;
    const int y = centre.Y;
    const int r = RoundEven(radius);
    const int unit = ClockScaleUnit(radius);
    const double inner = ClockInnerRadius(radius);
    d.Face = {x - r + 1, y - r + 1, x + r, y + r};

    // Numerals need a rounded radius of at least 42; smaller faces show dots alone.
    if (unit > 1) {
        d.NumeralPointSize = unit + 4;
        const int xHeight = measure("x").Y;
        const double distance = inner - xHeight * 2 / 3;
        for (int n = 1; n <= 12; ++n) {
            // Angle 0 points right, so a quarter turn is taken off: 3 gives 0 and lands on the
            // right, 12 lands at the top.
            const double a = n * 30 * kDegree - kPi / 2;
            const std::string text = std::to_string(n);
            const ui::PixelPoint size = measure(text);
            d.Numerals.push_back({text,
                                  {x + RoundEven(std::cos(a) * distance) - size.X / 2,
                                   y + RoundEven(std::sin(a) * distance) - size.Y / 2}});
        }
    }

    // Here 0 degrees is the bottom and angles run counter-clockwise; full circles of even steps
    // still cover the same marks.
    auto at = [&](double degrees) {
        return ui::PixelPoint{x + RoundEven(std::sin(degrees * kDegree) * inner),
                              y + RoundEven(std::cos(degrees * kDegree) * inner)};
    };
    for (int i = 1; i <= 60; ++i) {
        const ui::PixelPoint p = at(i * 6);
        if (unit >= 3) {
            d.Dots.push_back({{p.X, p.Y, p.X + 2, p.Y + 2}, ui::colors::Gray});
            d.Dots.push_back({{p.X - 1, p.Y - 1, p.X + 1, p.Y + 1}, ui::colors::White});
        } else {
            d.Dots.push_back({{p.X, p.Y, p.X + 1, p.Y + 1}, ui::colors::White});
        }
    }
    // Added after the minute dots, because each hour mark falls on every fifth of them and has to
    // lie on top.
    for (int i = 1; i <= 12; ++i) {
        const ui::PixelPoint p = at(i * 30);
        if (unit >= 3) {
            d.Dots.push_back({{p.X - 1, p.Y - 1, p.X + 2, p.Y + 2}, ui::colors::Aqua});
            d.Dots.push_back({{p.X, p.Y, p.X + 2, p.Y + 2}, ui::colors::Blue});
        } else {
            d.Dots.push_back({{p.X, p.Y, p.X + 1, p.Y + 1}, ui::colors::Blue});
        }
    }

    const ui::PixelPoint shadowAt{x + 1, y + 1};
    // Each hand goes in after its shadow, which is the same shape moved one pixel right and down,
    // so the hand covers it.
    auto add = [&](const HandLook& look, double angle, int length, ui::Rgb shadow, int handWidth) {
        d.Hands.push_back({HandPolygon(shadowAt, angle, look.Width, look.BackRadius, length), shadow});
        d.Hands.push_back({HandPolygon(centre, angle, handWidth, look.BackRadius, length), look.Color});
    };
    // The minutes move the hour hand on: 3:30 gives 3.5 twelfths of a turn, 105 degrees. Hours
    // from 12 up just add a full turn.
    const double hoursAngle = (hour + minute / 60.0) * 2 * kPi / 12;
    add(hands.Hours, hoursAngle, RoundEven(inner / 1.6), ui::colors::Black, hands.Hours.Width - 1);
    add(hands.Minutes, minute * 2 * kPi / 60, RoundEven(inner / 1.2), ui::colors::Black, hands.Minutes.Width - 1);
    // Added last, so the second hand lies over the other two.
    add(hands.Seconds, second * 2 * kPi / 60, RoundEven(inner / 1.2), kShadowGray, hands.Seconds.Width);

    d.Centre = {x - 1, y - 1, x + 3, y + 3};
    return d;
}

}  // namespace vesora
