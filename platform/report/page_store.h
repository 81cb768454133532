// The page store of a report: the pages a report generates, each kept as a
// display list of our own (texts with their font and box, lines, rectangles,
// pictures) in hundredths of a millimetre from the paper's top-left corner.
// The same list paints to the screen, a printer and a PDF file, is written
// to and read from page files, and is what the exports read.
//
// Every item belongs to one printed band (BandId, counted from 1 in the order
// the bands were printed); a band that continues on the next page keeps its
// id, so the exports can take texts band by band in reading order.
//
// The store tells its watcher about every page as it arrives, while the
// report is still generating; Status says whether more pages may come.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vesora::report {

// Lengths on the page: hundredths of a millimetre.
using TUnit = std::int32_t;
inline constexpr TUnit kUnitsPerMM = 100;
inline constexpr TUnit kUnitsPerInch = 2540;

inline TUnit MMToUnits(double mm) { return static_cast<TUnit>(mm * kUnitsPerMM + (mm < 0 ? -0.5 : 0.5)); }

struct TUnitRect {
    TUnit Left = 0;
    TUnit Top = 0;
    TUnit Width = 0;
    TUnit Height = 0;
    TUnit Right() const { return Left + Width; }
    TUnit Bottom() const { return Top + Height; }
    friend bool operator==(const TUnitRect&, const TUnitRect&) = default;
};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TReportFont {
    std::string Name = "Arial";
    // Tenths of a point.
    std::int32_t Size = 100;
    std::uint8_t Style = 0;
    // 0xRRGGBB.
    std::uint32_t Color = 0x000000;
    friend bool operator==(const TReportFont&, const TReportFont&) = default;
};

// The reports' face, Arial, at a size in tenths of a point.
inline TReportFont ArialFont(std::int32_t tenths, std::uint8_t style = 0, std::uint32_t color = 0) {
    return {"Arial", tenths, style, color};
}

enum class TItemKind : std::uint8_t { Text = 1, Line = 2, Rect = 3, Picture = 4 };
enum class TTextAlign : std::uint8_t { Left = 0, Center = 1, Right = 2 };

// One thing drawn on a page. Which members count depends on Kind:
// - Text: Lines drawn one under the other from the box's top, LineHeight
//   apart, each aligned within the box's width; never wrapped again.
// - Line: from the box's top-left to its bottom-right corner.
// - Rect: the box, outlined with the pen and filled when Filled.
// - Picture: the image in Data (PNG), stretched to the box.
struct TPageItem {
    TItemKind Kind = TItemKind::Text;
    std::int32_t BandId = 0;
    TUnitRect Box;
    TReportFont Font;
    TTextAlign Align = TTextAlign::Left;
    TUnit LineHeight = 0;
    std::vector<std::string> Lines;
    TUnit PenWidth = 0;
    std::uint32_t PenColor = 0x000000;
    std::uint32_t BrushColor = 0xFFFFFF;
    bool Filled = false;
    std::string Data;
    friend bool operator==(const TPageItem&, const TPageItem&) = default;
};

struct TReportPage {
    TUnit Width = 0;
    TUnit Height = 0;
    std::vector<TPageItem> Items;
    friend bool operator==(const TReportPage&, const TReportPage&) = default;
};

enum class TPageStoreStatus { mpReady, mpBusy, mpFinished };

class TQRPrinter {
public:
    using TPageAvailableEvent = std::function<void(int pageNumber)>;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    TPageStoreStatus Status() const { return status_; }
    void SetStatus(TPageStoreStatus status) { status_ = status; }

    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Page number from 1; throws std::out_of_range outside 1..PageCount.
    const TReportPage& Page(int pageNumber) const;
    const std::vector<TReportPage>& Pages() const { return pages_; }

    // Adds a page at the end and tells the watcher its number.
    void AddPage(TReportPage page);
    // Replaces a text inside every line of every text item.
    void ReplaceInTexts(const std::string& from, const std::string& to);
    // Drops every page; the status goes back to ready.
    void Clear();
    // Puts the pages of another store in place of this one's (a page file
    // read back); status finished.
    void Assign(std::string title, std::vector<TReportPage> pages);

    // A generation in progress stops at its next band once this is set;
    // Clear resets it.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }

    // Called with each page's number as it is added.
    TPageAvailableEvent OnPageAvailable;

private:
    std::string title_;
    TPageStoreStatus status_ = TPageStoreStatus::mpReady;
    std::vector<TReportPage> pages_;
    bool cancelled_ = false;
};

}  // namespace vesora::report
