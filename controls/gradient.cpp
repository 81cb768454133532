// Gradient bands of the shading panel.
#include <algorithm>
#include <cmath>

#include "controls/gradient.h"

namespace vesora {

namespace {
// Under the default rounding mode nearbyint gives 2 for 2.5 and 4 for 3.5.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }
}  // namespace

std::vector<GradientBand> GradientBands(ui::Rgb from, ui::Rgb to, bool leftToRight, const ui::PixelRect& rect) {
    // The steps are signed fractions. The last band has K = 127, so the end colour itself is not
    // reached: from 0 to 255 the step is 1.9921875 and the last value is 253.
    const double dR = (to.R - from.R) / static_cast<double>(kGradientBandCount);
    const double dG = (to.G - from.G) / static_cast<double>(kGradientBandCount);
    const double dB = (to.B - from.B) / static_cast<double>(kGradientBandCount);
    const double size = (leftToRight ? rect.Width() : rect.Height()) / static_cast<double>(kGradientBandCount);
    // For 300 pixels the size is 2.34375 and the extent 3: band 1 covers 2 to 4 and band 2 starts
    // at 5. The extra pixel closes the gaps that rounding the starts would leave.
    const int extent = static_cast<int>(std::trunc(size)) + 1;
    std::vector<GradientBand> bands;
    bands.reserve(kGradientBandCount);
    for (int k = 0; k < kGradientBandCount; ++k) {
        GradientBand band;
        band.Color = {from.R + RoundEven(k * dR), from.G + RoundEven(k * dG), from.B + RoundEven(k * dB)};
        const int offset = RoundEven(k * size);
        if (leftToRight) {
            // For 300 pixels, band 127 starts at 298 and would end at 301; the minimum cuts it to
            // 300.
            band.Rect = {rect.Left + offset, rect.Top, std::min(rect.Right, rect.Left + offset + extent), rect.Bottom};
        } else {
            band.Rect = {rect.Left, rect.Top + offset, rect.Right, std::min(rect.Bottom, rect.Top + offset + extent)};
        }
        bands.push_back(band);
    }
    return bands;
}

std::vector<GradientBand> ShaderBands(const ShaderColors& colors, const ui::PixelRect& client) {
    if (!colors.FromColor) return {};
    const ui::Rgb to = colors.ToColor.value_or(ui::colors::White);
    if (!colors.FromColorMirror) return GradientBands(*colors.FromColor, to, colors.Direction, client);

    const ui::Rgb mirrorTo = colors.ToColorMirror.value_or(ui::colors::White);
    ui::PixelRect first = client;
    ui::PixelRect second = client;
    if (colors.Direction) {
        // The halves share this edge, so no pixel is left between them; of 301 pixels the first
        // half gets 150 and the second 151.
        first.Right = client.Left + client.Width() / 2;
        second.Left = first.Right;
    } else {
        first.Bottom = client.Top + client.Height() / 2;
        second.Top = first.Bottom;
    }
    std::vector<GradientBand> bands = GradientBands(*colors.FromColor, to, colors.Direction, first);
    std::vector<GradientBand> mirror = GradientBands(*colors.FromColorMirror, mirrorTo, colors.Direction, second);
    // A mirrored panel gives 256 bands. Each half keeps its own order, which the overlapping bands
    // need when they are painted.
    bands.insert(bands.end(), mirror.begin(), mirror.end());
    return bands;
}

}  // namespace vesora
