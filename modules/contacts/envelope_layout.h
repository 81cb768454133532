// Envelopes and letters: the values of the envelope panel by kind (0
// envelopes, 1 letters), their defaults, how they are read from and written
// to the option record's envelope blocks, and the page a run prints on.
//
// As for labels, stored values a panel could never have written take the
// defaults, and an empty edit is stored as the value a run would use.
#pragma once

#include <optional>
#include <string>

#include "foundation/options/option_record.h"
#include "modules/contacts/contact_report_papers.h"
#include "modules/contacts/label_layout.h"

namespace vesora::contacts {

enum TEnvelopeKind : int { ekEnvelopes = 0, ekLetters = 1 };

struct TEnvelopeSettings {
    std::optional<int> ZoneLeft, ZoneTop, ZoneWidth, ZoneHeight;
    std::optional<int> PaperWidth, PaperHeight;
    bool Borders = false;
    bool FirstRecordOnly = false;
    bool PaperInMillimetres = false;
    int PaperIndex = 9;
    int Orientation = 0;
    TReportFontChoice Font{"Arial", 12, 0};
};

TEnvelopeSettings EnvelopeDefaults(int kind);
TEnvelopeSettings LoadEnvelopeLayout(const TEnvelopeLayout& block, bool remember, int kind);
void SaveEnvelopeLayout(const TEnvelopeSettings& settings, TEnvelopeLayout& block, int kind);
// Empty edits take the kind's defaults; a 0 stays.
TEnvelopeSettings FillEmptyEnvelopeValues(TEnvelopeSettings settings, int kind);

// "Impression d'enveloppes" or "Impression de lettres".
std::string EnvelopeReportTitle(int kind);

// The page of a run, in millimetres; the refusal when the paper has no size.
struct TEnvelopePage {
    std::optional<TPaperSize> Paper;
    std::string Refusal;
};
TEnvelopePage ComputeEnvelopePage(const TEnvelopeSettings& settings, int kind);

}  // namespace vesora::contacts
