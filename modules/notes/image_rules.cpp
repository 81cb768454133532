// Zoom, fit, pan and print placement of pictures.
#include "modules/notes/image_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesora::notes {

namespace {

constexpr int kZoomLevels[kZoomLevelCount] = {5, 7, 10, 15, 20, 30, 50, 70, 100,
                                              150, 200, 300, 500, 700, 1000, 2000, 5000, 10000};

// Halves round to the even neighbour.
int64_t Round(double v) { return int64_t(std::nearbyint(v)); }

}  // namespace

// An index outside 1..18 reads as 100, so index 0 counts as full size. Indexes start at 1 and the
// table at 0, so index 1 gives 5.
int ZoomLevel(int index) { return index >= 1 && index <= kZoomLevelCount ? kZoomLevels[index - 1] : 100; }

int ZoomIn(int index, int scale) {
    if (index > 0) return std::min(index + 1, kZoomLevelCount);
    // From an unzoomed scale of 100 the search passes 100 itself and stops at index 10, which is
    // 150 %. A scale of 5000 or more ends at index 18.
    int i = 1;
    while (ZoomLevel(i) <= scale && i <= kZoomLevelCount - 1) ++i;
    return i;
}

int ZoomOut(int index, int scale) {
    if (index > 0) return std::max(index - 1, 1);
    // The same search downwards: scale 100 gives index 8, which is 70 %, and the search goes no
    // lower than index 1.
    int i = kZoomLevelCount;
    while (ZoomLevel(i) >= scale && i > 1) --i;
    return i;
}

TRect64 ProportionalFit(int64_t pw, int64_t ph, int64_t cw, int64_t ch) {
    if (pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) return {};
    // For a 400 x 200 picture in a 300 x 300 area, r is 2 and the height at full width, a, is 150.
    // That fits, so the width stays 300, the height becomes 149, and Top is 151 / 2 = 75.5,
    // rounded to 76.
    double r = double(pw) / double(ph);
    int64_t a = Round(double(cw) / r);
    int64_t width = ch < a ? Round(r * double(ch)) : cw;
    int64_t height = std::max<int64_t>(std::min(ch, a) - 1, 0);
    return {Round((cw - width) / 2.0), Round((ch - height) / 2.0), width, height};
}

TRect64 ZoomedRect(int64_t pw, int64_t ph, int index, int64_t panelW, int64_t panelH) {
    int level = ZoomLevel(index);
    int64_t w = Round(double(pw) * level / 100), h = Round(double(ph) * level / 100);
    return {Round((panelW - w) / 2.0), Round((panelH - h) / 2.0), w, h};
}

int64_t ClampPan(int64_t position, int64_t picture, int64_t panel) {
    if (picture <= panel) return position;
    // std::clamp needs its lower bound not above the upper one, which the return above ensures. A
    // picture of 500 in a panel of 300 may stand from -200 to 0.
    return std::clamp(position, panel - picture, int64_t(0));
}

TRect64 PrintPlacement(TFitMode mode, int64_t W, int64_t H, int64_t pw, int64_t ph) {
    TRect64 r;
    switch (mode) {
    case TFitMode::RealSize:
        r = {(W - pw) / 2, (H - ph) / 2, pw, ph};
        break;
    case TFitMode::Stretched:
        r = {0, 3, W, H};
        break;
    case TFitMode::Proportional: {
        if (pw <= 0 || ph <= 0) return {0, 3, 0, 0};
        double ratio = double(pw) / double(ph);
        int64_t t = Round(double(W) / ratio);
        int64_t width = W;
        if (H < t) width = Round(ratio * double(H)), t = H;
        int64_t height = t - 1;
        r = {Round((W - width) / 2.0), Round((H - height) / 2.0) + 3, width, height};
        break;
    }
    }
    // A real-size picture 900 wide in a band of 700 starts at -100; here Left becomes 0 and Width
    // 700.
    r.Left = std::max<int64_t>(r.Left, 0);
    r.Width = std::min(r.Width, W);
    r.Height = std::min(r.Height, H);
    return r;
}

int64_t PrintableHeight(int64_t page, int64_t top, int64_t bottom, int64_t header, int64_t footer, bool only) {
    int64_t h = page - top - bottom;
    if (!only) h -= header + footer + 5;
    return h;
}

std::array<uint8_t, 12> TImagePrintSettings::Encode() const {
    std::array<uint8_t, 12> r{};
    r[0] = 1;
    int32_t printer = Printer, paper = Paper;
    std::memcpy(&r[1], &printer, 4);
    r[5] = Landscape;
    std::memcpy(&r[6], &paper, 4);
    r[10] = uint8_t(Mode);
    r[11] = OnlyPicture;
    return r;
}

bool TImagePrintSettings::Decode(const std::array<uint8_t, 12>& r, int printerCount) {
    // Returns before any field is assigned, so the settings keep the values they had.
    if (r[0] == 0) return false;
    int32_t printer, paper;
    std::memcpy(&printer, &r[1], 4);
    std::memcpy(&paper, &r[6], 4);
    Printer = printer >= 0 && printer < printerCount ? printer : -1;
    Landscape = r[5] == 1;
    Paper = paper >= 0 && paper < int(PaperNames().size()) ? paper : kDefaultPaper;
    Mode = r[10] <= 2 ? TFitMode(r[10]) : TFitMode::Proportional;
    OnlyPicture = r[11] != 0;
    return true;
}

bool IsJpeg(const std::vector<uint8_t>& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

}  // namespace vesora::notes
