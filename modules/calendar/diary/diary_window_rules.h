// The rules of the diary window without a window: its information pages,
// the period kept in the settings and the event combo's hint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modules/calendar/common/info_panel.h"

namespace vesora::DiaryWindow {

// Information pages, in the order of the page menu: 0 complete, 1 information
// and notes, 2 notes, 3 history, 4 text document, 5 spreadsheet, 6 embedded
// document, 7 picture, 8 none (the panel collapsed).
constexpr int PageCount = 9;
constexpr int HistoryPage = 3;
constexpr int SheetPage = 5;
constexpr int NonePage = 8;
// The lowest the grid and the information panel may be.
constexpr int MinPanelHeight = 120;

using TInfoPanel = TInfoPanelOf<PageCount>;
static_assert(TInfoPanel::NonePage == NonePage);

// The period stored for the combo's index (255: none) and back; a stored
// value outside the periods chooses none.
std::uint8_t StoredPeriod(std::optional<int> period);
std::optional<int> PeriodFromStored(std::uint8_t stored);

// "Filtre d'événement", or "Filtre d'événement: <name>" with an event chosen.
std::string EventHint(const std::string& eventName);

}  // namespace vesora::DiaryWindow
