// The geometry of the analogue clock face, without any widget: the scale
// unit and hand sizes that follow from the face radius, and everything a
// face at a given time is drawn with (face disc, numerals, minute dots, hour
// marks, shadowed hands, centre) in drawing order.
//
// Angles are clockwise on the screen from 12 o'clock; y grows downwards.
// Rounding is to the nearest integer, halves to even.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/paint_types.h"

namespace vesora {

struct HandLook {
    int BackRadius = 10;  // length of the tail behind the centre
    ui::Rgb Color = ui::colors::Red;
    int Width = 2;
};

struct ClockHandLooks {
    HandLook Hours{10, ui::colors::Black, 5};
    HandLook Minutes{10, ui::colors::Black, 3};
    HandLook Seconds{10, ui::colors::Red, 1};
};

// Round(radius) div 21.
int ClockScaleUnit(double radius);
// Minutes width 2 x unit + 1 (at least 3); hours width 4 when the minutes
// width is 3, else minutes width + 2; seconds width kept; every back radius 3
// x unit.
void ComputeHandSizes(double radius, ClockHandLooks& hands);
// The radius the numerals, dots and marks stand on.
double ClockInnerRadius(double radius);

// A hand pointing at `angle`: the closed polygon tip, shoulder, side, tail,
// side, shoulder, tip.
std::array<ui::PixelPoint, 7> HandPolygon(ui::PixelPoint centre, double angle, int width, int backRadius,
                                          int length);

struct ClockSquare {
    ui::PixelRect Rect;
    ui::Rgb Color;
};

struct ClockNumeral {
    std::string Text;
    ui::PixelPoint TopLeft;
};

struct ClockHandShape {
    std::array<ui::PixelPoint, 7> Points;
    ui::Rgb Color;
};

struct ClockDrawing {
    ui::PixelRect Face;   // ellipse in the clock's colour
    int NumeralPointSize = 0;  // 0: no numerals
    std::vector<ClockNumeral> Numerals;
    std::vector<ClockSquare> Dots;  // minute dots, then hour marks
    std::vector<ClockHandShape> Hands;  // shadow and hand: hours, minutes, seconds
    ui::PixelRect Centre;  // black outline, lime fill
};

// Measures a numeral in the numeral font: {width, height}.
using TextMeasure = std::function<ui::PixelPoint(const std::string& text)>;

ClockDrawing LayoutClockFace(ui::PixelPoint centre, double radius, const ClockHandLooks& hands, int hour,
                             int minute, int second, const TextMeasure& measure);

}  // namespace vesora
