// The rules of the report preview window that are more than wiring: zoom
// steps, keeping the same part of the page in view across a zoom, the page
// box, and the texts of the caption, the page panel and saved file names.
#pragma once

#include <string>

namespace vesora::QRepPreview {

inline constexpr int kMinZoom = 50;
inline constexpr int kMaxZoom = 300;
inline constexpr int kZoomStep = 20;

// 20 lower, not below 50; a zoom of 50 or less stays.
int ZoomedOut(int zoom);
// 20 higher, not above 300; a zoom of 300 or more stays.
int ZoomedIn(int zoom);

// A scroll bar's position after its scrollable extent (range less visible
// size) changed from oldExtent to newExtent, so that the same part of the
// page stays in view: round(new x old position / old), at most the new
// extent; 0 when the old extent was 0 or less.
int RescaledScrollPosition(int oldPosition, int oldExtent, int newExtent);

// The page box after its text changed to `text`: a number of 0, or above the
// page count, puts the current page back. Text is what the box shows then
// and Page the page to show; an empty text changes nothing (Page = current).
struct TPageBox {
    std::string Text;
    int Page;
};
TPageBox PageBoxChanged(const std::string& text, int currentPage, int pageCount);

// " <title>" and 15 blanks, or " Rapport sans titre" and 15 blanks.
std::string TitleText(const std::string& title);
// " Page n de m".
std::string PagePanelText(int page, int pageCount);
// After loading a page file: "<title> - n página" or "... páginas".
std::string LoadedCaption(const std::string& title, int pageCount);

// The extensions of the save dialog's formats, 1-based: the page file, then
// the text, CSV and HTML exports.
std::string SaveExtension(int filterIndex);
// The file name with its extension replaced (or added) for the format.
std::string SavedFileName(const std::string& fileName, int filterIndex);

}  // namespace vesora::QRepPreview
