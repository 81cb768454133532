// The image viewer's and the image print dialog's geometry without widgets:
// zoom levels and steps, fitting a picture into a panel or a page band,
// clamping a panned picture, the stored settings records, and telling a
// JPEG by its bytes. Sizes are 64-bit: 10,000 % of a large photograph runs
// past 32 bits of pixels, and the window paints through a transform rather
// than building a scaled copy.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/report/paper_sizes.h"

namespace vesora::notes {

struct TRect64 {
    int64_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TRect64&) const = default;
};

inline constexpr int kZoomLevelCount = 18;
// Percent by zoom index 1..18; index 0 means "not zoomed, follow the fit mode".
int ZoomLevel(int index);
// The next index: from a zoomed index one step, clamped to 1..18; from
// "not zoomed" the first level above (below) the current scale in percent.
int ZoomIn(int index, int currentScale);
int ZoomOut(int index, int currentScale);

// Fit modes of the viewer and of printing.
enum class TFitMode : uint8_t { RealSize = 0, Stretched = 1, Proportional = 2 };

// The proportional fit of a picture in a client area, centred. A picture
// with no width or height gives an empty rectangle.
TRect64 ProportionalFit(int64_t pictureWidth, int64_t pictureHeight, int64_t clientWidth, int64_t clientHeight);
// A zoomed picture: its size times the level, centred in the panel.
TRect64 ZoomedRect(int64_t pictureWidth, int64_t pictureHeight, int index, int64_t panelWidth, int64_t panelHeight);
// Keeps a picture larger than the panel covering it: position in
// [panel - picture, 0]; a smaller picture keeps its position.
int64_t ClampPan(int64_t position, int64_t pictureSize, int64_t panelSize);

// Where the printed picture goes in a band of width W and printable height H.
TRect64 PrintPlacement(TFitMode mode, int64_t bandWidth, int64_t printableHeight, int64_t pictureWidth,
                       int64_t pictureHeight);
// The page length less margins and, unless only the picture is printed, the
// header and footer bands and 5 more.
int64_t PrintableHeight(int64_t pageLength, int64_t topMargin, int64_t bottomMargin, int64_t headerBand,
                        int64_t footerBand, bool onlyPicture);

// Paper sizes in the order the print dialog lists them; A4 is the default.
using report::PaperNames;
inline constexpr int kDefaultPaper = report::kPaperA4;

// The 12-byte print settings record: byte 0 valid, int32 printer at 1,
// byte orientation at 5, int32 paper at 6, byte size mode at 10, byte
// only-picture at 11.
struct TImagePrintSettings {
    int Printer = -1;  // -1: the current printer
    bool Landscape = false;
    int Paper = kDefaultPaper;
    TFitMode Mode = TFitMode::Proportional;
    bool OnlyPicture = false;

    std::array<uint8_t, 12> Encode() const;
    // False for a record never written. An index outside today's printers
    // or papers, or an unknown mode, falls back to the default.
    bool Decode(const std::array<uint8_t, 12>& record, int printerCount);
};

// A JPEG starts with FF D8 FF, whatever the file is called.
bool IsJpeg(const std::vector<uint8_t>& bytes);

}  // namespace vesora::notes
