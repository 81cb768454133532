// The gradient of the shading panel: always 128 bands, whatever the panel's
// Steps says, blending from one colour to another left to right or top to
// bottom; a mirrored gradient paints its two halves with two gradients.
//
// Band K of 128 takes the colour From + Round(K x (To - From) / 128) per
// channel and starts at Round(K x S) along the gradient, S being the length
// / 128, over Trunc(S) + 1 pixels cut to the rectangle; later bands overlap
// the last pixel of earlier ones. Rounding takes halves to even.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/paint_types.h"

namespace vesora {

inline constexpr int kGradientBandCount = 128;

struct GradientBand {
    ui::Rgb Color;
    ui::PixelRect Rect;
};

std::vector<GradientBand> GradientBands(ui::Rgb from, ui::Rgb to, bool leftToRight, const ui::PixelRect& rect);

// The colours of a shading panel; a colour left empty is "none".
struct ShaderColors {
    std::optional<ui::Rgb> FromColor;
    std::optional<ui::Rgb> ToColor;
    std::optional<ui::Rgb> FromColorMirror;
    std::optional<ui::Rgb> ToColorMirror;
    bool Direction = false;  // true: left to right; false: top to bottom
};

// The bands that paint the panel's client rectangle; none when FromColor is
// none. A none end colour blends to white.
std::vector<GradientBand> ShaderBands(const ShaderColors& colors, const ui::PixelRect& client);

}  // namespace vesora
