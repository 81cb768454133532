// The rules of the alarms window without a window: the information panel's
// pages and height, the texts of its detail page and title, and when the
// move to the diary is offered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/calendar/common/info_panel.h"
#include "platform/os/date_time.h"

namespace vesora::AlarmsWindow {

// Information pages: 0 complete, 1 detailed, 2 summary and message,
// 3 message, 4 history, 5 document, 6 spreadsheet, 7 embedded document,
// 8 picture, 9 none (the panel collapsed).
constexpr int PageCount = 10;
constexpr int NonePage = 9;

using TInfoPanel = TInfoPanelOf<PageCount>;
// The panel after the user chose page (menu) of a panel; an index outside
// the pages changes nothing.
inline TInfoPanel ChoosePage(TInfoPanel panel, int page) { return page < 0 ? panel : ChooseInfoPage(panel, page); }
// The page after page, cyclically.
int NextPage(int page);

// "Sans son", "Son de windows" or the file; empty without records.
std::string SoundText(bool hasRecords, bool sound, int tipoSonido, const std::string& file);
// " Gestion des alarmes     mardi 2 février 2027".
std::string TitleText(TDateTime today);
// The text colour (0x00BBGGRR) of the grid's cell of a field for an alarm:
// the active flag and the description navy for an active alarm and red for
// an inactive one, the priority in its colour, the days red once the
// activation has passed and navy before; none for the other fields.
std::optional<std::uint32_t> CellColour(std::string_view field, bool active, int priority, int days);

// The move to the diary is offered on a current alarm that is inactive.
inline bool CanMoveToDiary(bool hasRecord, bool active) { return hasRecord && !active; }

}  // namespace vesora::AlarmsWindow
