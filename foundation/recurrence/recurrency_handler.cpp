// The recurrence handler over one expansion at a time.
#include "foundation/recurrence/recurrency_handler.h"

#include "foundation/recurrence/recurrence_expansion.h"

namespace vesora {

using recurrence::FromMs;
using recurrence::TMs;

TRecurrencyHandler::TRecurrencyHandler() = default;
TRecurrencyHandler::~TRecurrencyHandler() = default;

void TRecurrencyHandler::Parse() { FRule = ParseRecurrenceRule(Recurrency); }

void TRecurrencyHandler::Generate() {
    Parse();
    FExpansion.reset();
    std::optional<TDateTime> limit;
    if (GenerationLimit != 0) limit = GenerationLimit;
    FExpansion = std::make_unique<recurrence::TRecurrenceExpansion>(FRule, StartTime, EndTime, limit, Anchor);
    FStart = StartTime;
    FEnd = EndTime;
    FStartMs = recurrence::ToMs(StartTime);
}

bool TRecurrencyHandler::NextDate(TDateTime& Start, TDateTime& End) {
    TMs start, end;
    if (!FExpansion || !FExpansion->Next(start, end)) return false;
    // Later occurrences all start after the first.
    if (start == FStartMs) {
        Start = FStart;
        End = FEnd;
    } else {
        Start = FromMs(start);
        End = FromMs(end);
    }
    return true;
}

void TRecurrencyHandler::SeekAfter(TDateTime Moment) {
    const TMs moment = recurrence::ToMs(Moment);
    if (FExpansion) FExpansion->SeekAfter(moment);
}

TDateTime TRecurrencyHandler::MaxTime() const {
    if (!FExpansion) return EndTime;
    std::optional<TMs> last = FExpansion->LastStart();
    if (!last || *last == FStartMs) return FEnd;
    return FromMs(*last + FExpansion->Duration());
}

}  // namespace vesora
