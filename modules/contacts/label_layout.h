// Label sheets: the values of the label panel, how they are read from and
// written to the option record's label block, and the sheet arithmetic (how
// wide and high a label is, how many go across and down, how low the last
// row of a page is printed).
//
// Stored values a panel could never have written (a paper past the list, an
// orientation past landscape, a font size outside 5 to 21, more than nine
// labels across) are read as the defaults. An empty edit is stored as the
// value a run would use for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/options/option_record.h"

namespace vesora::contacts {

struct TReportFontChoice {
    std::string Name = "Arial";
    int Size = 8;  // points
    std::uint8_t Style = 0;  // bit 0 bold, 1 italic, 2 underlined, 3 struck out
};

// The panel's values; an empty edit is nullopt.
struct TLabelSettings {
    bool AcrossByCount = true;
    std::optional<int> LabelsAcross = 4;
    std::optional<int> FixedWidth = 35;
    bool DownByCount = true;
    std::optional<int> LabelsDown = 9;
    std::optional<int> FixedHeight = 30;
    std::optional<int> OffsetRight = 3;  // characters
    std::optional<int> OffsetDown = 1;   // lines
    std::optional<int> InnerMargin = 2;  // mm
    std::optional<int> RowsToSkip = 0;
    bool Borders = false;
    int PaperIndex = 9;
    int Orientation = 0;
    TReportFontChoice Font;
    std::optional<int> LeftMargin = 0, TopMargin = 0, RightMargin = 0, BottomMargin = 0;
};

// The panel's defaults: borders off, A4 portrait, both by count, Arial 8;
// the edits keep what they hold.
void SetLabelDefaults(TLabelSettings& settings);
// The block's values, or the defaults when remember is off or the block was
// never written.
TLabelSettings LoadLabelLayout(const TLabelSheetLayout& block, bool remember, TLabelSettings current = {});
void SaveLabelLayout(const TLabelSettings& settings, TLabelSheetLayout& block);
// Empty edits (and a zero count or size) take the values a run uses.
TLabelSettings FillEmptyLabelValues(TLabelSettings settings);

// A sheet as a run prints it, in millimetres.
struct TLabelGeometry {
    double PageWidth = 0, PageLength = 0;
    double LabelWidth = 0, LabelHeight = 0;
    int Across = 1;  // 1..9
    int Down = 1;    // rows per page
    // The height of the last row of a page, lowered so that the rows fit.
    double LastRowHeight = 0;
};

// The sheet of the settings (empty values filled first); the French text of
// the refusal when the paper or the margins leave no room for one label.
struct TLabelSheet {
    std::optional<TLabelGeometry> Geometry;
    std::string Refusal;
};
TLabelSheet ComputeLabelSheet(const TLabelSettings& settings);

// A whole number nearest to value, an exact half going to the even one.
int RoundHalfEven(double value);

}  // namespace vesora::contacts
