// The appearance settings and colour arithmetic.
#include "foundation/appearance.h"

#include <algorithm>
#include <cmath>

namespace vesora::UtilSistema {

// Holds the one set of appearance settings and derives colours from it. The settings are created
// with their starting values at the first call, and callers get a reference, so a change is seen
// by the next DarkenColor or GetEditColor.
TAppearanceSettings& AppearanceSettings() {
    static TAppearanceSettings settings;
    return settings;
}

TColorValue DarkenColor(TColorValue color, int percent) {
    int p = percent == 0 ? AppearanceSettings().DarkenPercent : percent;
    // The limits keep the factor between 0.99 and 0.01: a percent of 100 counts as 99, so white
    // becomes 0x030303, not black.
    p = std::clamp(p, 1, 99);
    TColorValue result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double c = double((color >> shift) & 0xFF) * (100 - p) / 100.0;
        // nearbyint does the rounding, by default with halves going to the even number: 5 at 50
        // percent gives 2.5 and then 2. For 0xEE at 20 percent, 190.4 becomes 190, or 0xBE.
        const long byte = std::clamp(std::lround(std::nearbyint(c)), 0L, 255L);
        result |= TColorValue(byte) << shift;
    }
    return result;
}

TColorValue GetEditColor(int mode) {
    const TAppearanceSettings& s = AppearanceSettings();
    if (mode == 0) return s.ReadOnlyColor;
    if (mode == 2) return s.AlternateColor;
    return s.EditableColor;
}

}  // namespace vesora::UtilSistema
