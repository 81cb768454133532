/*
 * Carries label settings between the panel's optional values, the stored block and the printed
 * sheet's geometry. Loading replaces stored values that are out of range, while saving and
 * computing both start with FillEmptyLabelValues. That step sets every optional before it is
 * dereferenced, and it makes the stored values agree with those a run uses. The functions share no
 * state beyond the limits below.
 */
#include "modules/contacts/label_layout.h"

#include <algorithm>
#include <cmath>

#include "modules/contacts/contact_report_papers.h"

namespace vesora::contacts {

namespace {

constexpr int kMinFontSize = 5;
constexpr int kMaxFontSize = 21;
constexpr int kMaxAcross = 9;

// Keeps a zero, which is a valid offset or margin; PositiveOr replaces zero and negative values
// too, for counts and sizes.
int Or(const std::optional<int>& value, int fallback) { return value.value_or(fallback); }

int PositiveOr(const std::optional<int>& value, int fallback) { return value && *value > 0 ? *value : fallback; }

}  // namespace

// With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

void SetLabelDefaults(TLabelSettings& settings) {
    settings.Borders = false;
    settings.PaperIndex = kPaperA4;
    settings.Orientation = 0;
    settings.AcrossByCount = true;
    settings.DownByCount = true;
    settings.Font = TReportFontChoice{};
}

// current matters only when the block is not used; otherwise the result is built from the block
// and fresh defaults.
TLabelSettings LoadLabelLayout(const TLabelSheetLayout& block, bool remember, TLabelSettings current) {
    if (!remember || !block.Valid) {
        SetLabelDefaults(current);
        return current;
    }
    TLabelSettings defaults;
    TLabelSettings s;
    s.AcrossByCount = block.AcrossByCount;
    // A stored 12 is read as 4. A stored 0 passes here and becomes 4 in FillEmptyLabelValues.
    s.LabelsAcross = block.LabelsAcross.Get() <= kMaxAcross ? int(block.LabelsAcross.Get()) : *defaults.LabelsAcross;
    s.FixedWidth = block.LabelWidth.Get();
    s.DownByCount = block.DownByCount;
    s.LabelsDown = block.LabelsDown.Get();
    s.FixedHeight = block.LabelHeight.Get();
    s.OffsetRight = block.HorizontalShift.Get();
    s.OffsetDown = block.VerticalShift.Get();
    s.InnerMargin = block.LabelMargin.Get();
    s.RowsToSkip = block.LabelsToSkip.Get();
    s.Borders = block.PrintBorders;
    s.PaperIndex = block.PaperIndex.Get() < kPaperCount ? int(block.PaperIndex.Get()) : defaults.PaperIndex;
    s.Orientation = block.Orientation.Get() <= 1 ? int(block.Orientation.Get()) : 0;
    s.Font.Name = block.FontName.Get().empty() ? defaults.Font.Name : block.FontName.Get();
    const int size = block.FontSize.Get();
    s.Font.Size = size >= kMinFontSize && size <= kMaxFontSize ? size : defaults.Font.Size;
    // Keeps the four style bits and drops the rest: 0x13 becomes 0x03.
    s.Font.Style = block.FontStyle.Get() & 0x0F;
    s.LeftMargin = block.LeftMargin.Get();
    s.TopMargin = block.TopMargin.Get();
    s.RightMargin = block.RightMargin.Get();
    s.BottomMargin = block.BottomMargin.Get();
    return s;
}

// The counts and sizes must end up positive because ComputeLabelSheet divides by them.
TLabelSettings FillEmptyLabelValues(TLabelSettings s) {
    s.LabelsAcross = PositiveOr(s.LabelsAcross, 4);
    s.FixedWidth = PositiveOr(s.FixedWidth, 35);
    s.LabelsDown = PositiveOr(s.LabelsDown, 9);
    s.FixedHeight = PositiveOr(s.FixedHeight, 30);
    s.OffsetRight = Or(s.OffsetRight, 3);
    s.OffsetDown = Or(s.OffsetDown, 1);
    s.InnerMargin = Or(s.InnerMargin, 2);
    s.RowsToSkip = Or(s.RowsToSkip, 0);
    // The list holds pointers so that the loop writes to s itself and not to copies.
    for (auto* margin : {&s.LeftMargin, &s.TopMargin, &s.RightMargin, &s.BottomMargin}) *margin = Or(*margin, 0);
    return s;
}

void SaveLabelLayout(const TLabelSettings& settings, TLabelSheetLayout& block) {
    const TLabelSettings s = FillEmptyLabelValues(settings);
    // Clamping comes before the narrowing cast, which alone would turn 300 into 44. A negative
    // value is stored as 0.
    const auto byte = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
    const auto word = [](int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 65535)); };
    block.Valid = true;
    block.AcrossByCount = s.AcrossByCount;
    block.LabelsAcross = byte(*s.LabelsAcross);
    block.LabelWidth = word(*s.FixedWidth);
    block.DownByCount = s.DownByCount;
    block.LabelsDown = byte(*s.LabelsDown);
    block.LabelHeight = word(*s.FixedHeight);
    block.HorizontalShift = byte(*s.OffsetRight);
    block.VerticalShift = byte(*s.OffsetDown);
    block.LabelMargin = byte(*s.InnerMargin);
    block.LabelsToSkip = byte(*s.RowsToSkip);
    block.PrintBorders = s.Borders;
    block.PaperIndex = word(s.PaperIndex);
    block.Orientation = byte(s.Orientation);
    block.FontName = s.Font.Name;
    block.FontSize = byte(s.Font.Size);
    block.FontStyle = s.Font.Style;
    block.LeftMargin = byte(*s.LeftMargin);
    block.TopMargin = byte(*s.TopMargin);
    block.RightMargin = byte(*s.RightMargin);
    block.BottomMargin = byte(*s.BottomMargin);
}

TLabelSheet ComputeLabelSheet(const TLabelSettings& settings) {
    const TLabelSettings s = FillEmptyLabelValues(settings);
    const TPaperSize paper = PaperByIndex(s.PaperIndex, s.Orientation);
    TLabelGeometry g;
    g.PageWidth = paper.Width;
    g.PageLength = paper.Length;
    const double width = paper.Width - *s.LeftMargin - *s.RightMargin;
    const double length = paper.Length - *s.TopMargin - *s.BottomMargin;
    // Refused before any division; a refusal leaves Geometry empty, and a success leaves Refusal
    // empty.
    if (width <= 0 || length <= 0)
        return {std::nullopt, "Les marges du papier ne laissent aucune place pour les étiquettes."};
    g.LabelWidth = s.AcrossByCount ? width / *s.LabelsAcross : *s.FixedWidth;
    if (s.DownByCount) {
        g.Down = *s.LabelsDown;
        // Spreads one extra millimetre over the rows: a length of 297 with 9 rows gives 33 + 0.11,
        // about 33.11 each. The shorter last row makes up for it.
        g.LabelHeight = length / g.Down + 1.0 / g.Down;
    } else {
        g.LabelHeight = *s.FixedHeight;
        // Truncates, so only whole rows count: 297 / 30 gives 9. A label higher than the printable
        // length gives 0 and is refused below.
        g.Down = static_cast<int>(length / g.LabelHeight);
    }
    if (g.Down < 1)
        return {std::nullopt, "Une étiquette de cette hauteur ne tient pas entre les marges du papier."};
    // By count, the division leads back to the number asked for, and rounding absorbs
    // floating-point error. With a fixed width of 35 on 210 it gives 6.
    g.Across = std::clamp(RoundHalfEven(width / g.LabelWidth), 1, kMaxAcross);
    // Lowers the last row by one percent for each row on the page: with 9 rows of 33.11 it is 0.91
    // of that, about 30.13, so the page takes about 295 of 297. A single row keeps its height.
    g.LastRowHeight = g.Down > 1 ? (1.0 - g.Down / 100.0) * g.LabelHeight : g.LabelHeight;
    return {g, {}};
}

}  // namespace vesora::contacts
