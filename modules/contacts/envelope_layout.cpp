/*
 * Moves the envelope panel's values between defaults, the stored option block and the page a run
 * prints on. The optional sizes tell an empty edit from a typed 0, and FillEmptyEnvelopeValues
 * settles the empty ones before saving and before computing a page, so both use the same numbers.
 * The kind selects the defaults and the title.
 */
#include "modules/contacts/envelope_layout.h"

#include <algorithm>

#include "modules/contacts/contact_report_papers.h"

namespace vesora::contacts {

TEnvelopeSettings EnvelopeDefaults(int kind) {
    TEnvelopeSettings s;
    const bool envelope = kind == ekEnvelopes;
    s.ZoneLeft = envelope ? 95 : 20;
    s.ZoneTop = envelope ? 60 : 20;
    s.ZoneWidth = 120;
    s.ZoneHeight = 40;
    s.PaperWidth = envelope ? 225 : 210;
    s.PaperHeight = envelope ? 110 : 284;
    s.PaperIndex = envelope ? kPaperEnv9 : kPaperA4;
    s.PaperInMillimetres = envelope;
    return s;
}

// Nothing stored is used unless the caller wants it remembered and the block was once saved. Paper
// index, orientation and font are checked one by one, so one bad value does not discard the rest;
// zone and paper sizes are taken as stored, a 0 included.
TEnvelopeSettings LoadEnvelopeLayout(const TEnvelopeLayout& block, bool remember, int kind) {
    const TEnvelopeSettings defaults = EnvelopeDefaults(kind);
    if (!remember || !block.Valid) return defaults;
    TEnvelopeSettings s;
    s.PaperIndex = block.PaperIndex.Get() < kPaperCount ? int(block.PaperIndex.Get()) : defaults.PaperIndex;
    s.Orientation = block.Orientation.Get() <= 1 ? int(block.Orientation.Get()) : 0;
    s.Font.Name = block.FontName.Get().empty() ? defaults.Font.Name : block.FontName.Get();
    const int size = block.FontSize.Get();
    s.Font.Size = size >= 5 && size <= 21 ? size : defaults.Font.Size;
    // Keeps the four low style bits; a stored 0x13 loads as 3.
    s.Font.Style = block.FontStyle.Get() & 0x0F;
    s.ZoneLeft = block.AddressLeft.Get();
    s.ZoneTop = block.AddressTop.Get();
    s.ZoneWidth = block.AddressWidth.Get();
    s.ZoneHeight = block.AddressHeight.Get();
    s.PaperWidth = block.PaperWidth.Get();
    s.PaperHeight = block.PaperHeight.Get();
    s.Borders = block.PrintZoneBorders;
    s.FirstRecordOnly = block.OneRecordOnly;
    s.PaperInMillimetres = block.PaperSizeInMillimetres;
    return s;
}

TEnvelopeSettings FillEmptyEnvelopeValues(TEnvelopeSettings s, int kind) {
    const TEnvelopeSettings defaults = EnvelopeDefaults(kind);
    // The pairs hold pointers into the by-value copy s, so filling them changes what is returned
    // and leaves the caller's settings alone.
    for (auto [value, fallback] : {std::pair{&s.ZoneLeft, defaults.ZoneLeft}, std::pair{&s.ZoneTop, defaults.ZoneTop},
                                   std::pair{&s.ZoneWidth, defaults.ZoneWidth},
                                   std::pair{&s.ZoneHeight, defaults.ZoneHeight},
                                   std::pair{&s.PaperWidth, defaults.PaperWidth},
                                   std::pair{&s.PaperHeight, defaults.PaperHeight}})
        if (!*value) *value = fallback;
    return s;
}

void SaveEnvelopeLayout(const TEnvelopeSettings& settings, TEnvelopeLayout& block, int kind) {
    const TEnvelopeSettings s = FillEmptyEnvelopeValues(settings, kind);
    // Clamps before narrowing, since a bare cast would wrap: -3 is stored as 0 rather than 65533,
    // and 70000 as 65535.
    const auto word = [](int value) { return static_cast<std::uint16_t>(std::clamp(value, 0, 65535)); };
    block.Valid = true;
    block.PaperIndex = word(s.PaperIndex);
    block.Orientation = static_cast<std::uint8_t>(std::clamp(s.Orientation, 0, 1));
    block.FontName = s.Font.Name;
    block.FontSize = static_cast<std::uint8_t>(std::clamp(s.Font.Size, 0, 255));
    block.FontStyle = s.Font.Style;
    block.AddressLeft = word(*s.ZoneLeft);
    block.AddressTop = word(*s.ZoneTop);
    block.AddressWidth = word(*s.ZoneWidth);
    block.AddressHeight = word(*s.ZoneHeight);
    block.PaperWidth = word(*s.PaperWidth);
    block.PaperHeight = word(*s.PaperHeight);
    block.PrintZoneBorders = s.Borders;
    block.OneRecordOnly = s.FirstRecordOnly;
    block.PaperSizeInMillimetres = s.PaperInMillimetres;
}

std::string EnvelopeReportTitle(int kind) {
    return kind == ekLetters ? "Impression de lettres" : "Impression d'enveloppes";
}

TEnvelopePage ComputeEnvelopePage(const TEnvelopeSettings& settings, int kind) {
    const TEnvelopeSettings s = FillEmptyEnvelopeValues(settings, kind);
    TPaperSize paper;
    if (s.PaperInMillimetres) {
        paper = {static_cast<double>(*s.PaperWidth), static_cast<double>(*s.PaperHeight)};
        // Typed sizes are turned here, so 225 by 110 becomes 110 by 225; in the other branch
        // PaperByIndex is given the orientation itself.
        if (s.Orientation == 1) std::swap(paper.Width, paper.Length);
    } else {
        paper = PaperByIndex(s.PaperIndex, s.Orientation);
    }
    // A typed 0 survives the filling of empty edits, so it is refused here.
    if (paper.Width <= 0 || paper.Length <= 0)
        return {std::nullopt, "La largeur et la hauteur du papier doivent être supérieures à 0 mm."};
    return {paper, {}};
}

}  // namespace vesora::contacts
