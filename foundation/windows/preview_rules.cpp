// Zoom, scroll and page-box rules of the report preview.
#include "foundation/windows/preview_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/os/formatting.h"

namespace vesora::QRepPreview {

// Works out the preview's zoom steps, scroll position, page box, captions and file names as pure
// functions of their arguments, with no state kept between calls.
int ZoomedOut(int zoom) { return zoom > kMinZoom ? std::max(zoom - kZoomStep, kMinZoom) : zoom; }

int ZoomedIn(int zoom) { return zoom < kMaxZoom ? std::min(zoom + kZoomStep, kMaxZoom) : zoom; }

int RescaledScrollPosition(int oldPosition, int oldExtent, int newExtent) {
    if (oldExtent <= 0) return 0;
    // Position 100 of 400 becomes 150 when the extent grows to 600; the double keeps the product
    // from overflowing an int.
    const long scaled = std::lround(double(newExtent) * oldPosition / oldExtent);
    return int(std::min<long>(newExtent, scaled));
}

TPageBox PageBoxChanged(const std::string& text, int currentPage, int pageCount) {
    if (text.empty()) return {text, currentPage};
    std::int32_t value = 0;
    // Text that is no number is replaced by the current page's number, and the page shown does not
    // change.
    if (!TryStrToInt(text, value)) return {std::to_string(currentPage), currentPage};
    if (value == 0 || value > pageCount) return {std::to_string(currentPage), currentPage};
    return {text, value};
}

std::string TitleText(const std::string& title) {
    const std::string blanks(15, ' ');
    return title.empty() ? " Rapport sans titre" + blanks : " " + title + blanks;
}

std::string PagePanelText(int page, int pageCount) {
    return " Page " + std::to_string(page) + " de " + std::to_string(pageCount);
}

std::string LoadedCaption(const std::string& title, int pageCount) {
    return title + " - " + std::to_string(pageCount) + (pageCount == 1 ? " page" : " pages");
}

std::string SaveExtension(int filterIndex) {
    switch (filterIndex) {
        case 2: return ".txt";
        case 3: return ".csv";
        case 4: return ".htm";
        default: return ".qrp";
    }
}

std::string SavedFileName(const std::string& fileName, int filterIndex) {
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: "/a.b/report" has no extension and becomes
    // "/a.b/report.txt" for filter 2, while "/a.b/report.qrp" loses its ".qrp" first.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? fileName.substr(0, dot) : fileName) + SaveExtension(filterIndex);
}

}  // namespace vesora::QRepPreview
