/*
 * Turns the diary window's period choice into one settings byte and back, and words the event
 * combo's hint.
 */
#include "modules/calendar/diary/diary_window_rules.h"

#include "modules/calendar/diary/diary_filters.h"

namespace vesora::DiaryWindow {

std::uint8_t StoredPeriod(std::optional<int> period) {
    // Index 2 is stored as 2; no choice, -1 or 7 all give 255.
    return period && *period >= 0 && *period < DiaryFilters::PeriodCount ? static_cast<std::uint8_t>(*period) : 255;
}

std::optional<int> PeriodFromStored(std::uint8_t stored) {
    if (stored >= DiaryFilters::PeriodCount) return std::nullopt;
    return stored;
}

std::string EventHint(const std::string& eventName) {
    const std::string hint = "Filtre d'événement";
    return eventName.empty() ? hint : hint + ": " + eventName;
}

}  // namespace vesora::DiaryWindow
