#include "modules/calendar/diary/diary_window_rules.h"

#include "modules/calendar/diary/diary_filters.h"

namespace vesora::DiaryWindow {

TInfoPanel ChoosePage(TInfoPanel panel, int page) {
    if (page == -1) page = panel.Page + 1 >= PageCount ? 0 : panel.Page + 1;
    if (page < 0 || page >= PageCount) return panel;
    if (page == NonePage && panel.Page != NonePage) {
        if (panel.Height > 0) panel.Remembered = panel.Height;
        panel.Height = 0;
    } else if (page != NonePage && panel.Height == 0) {
        panel.Height = panel.Remembered;
    }
    panel.Page = page;
    return panel;
}

std::uint8_t StoredPeriod(std::optional<int> period) {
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
