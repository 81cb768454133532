// Plain colour and geometry values for the rules that decide what a control
// paints. They carry no Qt type, so the rules are tested without a display;
// qt_paint.h turns them into Qt values where a widget paints.
//
// Rectangles follow the drawing convention the controls are specified in:
// Right and Bottom are exclusive, so a rectangle (0, 0, 10, 5) is 10 pixels
// wide and 5 high.
#pragma once

#include <cstdint>

namespace vesora::ui {

struct Rgb {
    int R = 0;
    int G = 0;
    int B = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour written as a stored colour value: red in the low byte, blue in the
// high byte (0x00BBGGRR). Option records and layouts keep colours this way.
constexpr Rgb FromColorValue(uint32_t value) {
    return {static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
            static_cast<int>((value >> 16) & 0xFF)};
}

constexpr uint32_t ToColorValue(Rgb c) {
    return static_cast<uint32_t>(c.R) | (static_cast<uint32_t>(c.G) << 8) |
           (static_cast<uint32_t>(c.B) << 16);
}

namespace colors {
inline constexpr Rgb Black{0, 0, 0};
inline constexpr Rgb White{255, 255, 255};
inline constexpr Rgb Navy{0, 0, 128};
inline constexpr Rgb Red{255, 0, 0};
inline constexpr Rgb Lime{0, 255, 0};
inline constexpr Rgb Green{0, 128, 0};
inline constexpr Rgb Blue{0, 0, 255};
inline constexpr Rgb Aqua{0, 255, 255};
inline constexpr Rgb Silver{192, 192, 192};
inline constexpr Rgb Gray{128, 128, 128};
inline constexpr Rgb Purple{128, 0, 128};
inline constexpr Rgb Yellow{255, 255, 0};
}  // namespace colors

struct PixelPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

struct PixelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace vesora::ui
