// The rules of the alarms window without a window: the information panel's
// pages and height, the texts of its detail page and title, and when the
// move to the diary is offered.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/calendar/common/info_panel.h"
#include "platform/os/date_time.h"
#include "shell/common_routine_rules.h"

namespace vesora::AlarmsWindow {

// Information pages: 0 complete, 1 detailed, 2 summary and message,
// 3 message, 4 history, 5 document, 6 spreadsheet, 7 embedded document,
// 8 picture, 9 none (the panel collapsed).
constexpr int PageCount = 10;
constexpr int NonePage = 9;
// The least height of the grid and of a shown information panel.
constexpr int MinPanelHeight = 120;

using TInfoPanel = TInfoPanelOf<PageCount>;
// The panel after the user chose page (menu) of a panel; an index outside
// the pages changes nothing.
inline TInfoPanel ChoosePage(TInfoPanel panel, int page) { return page < 0 ? panel : ChooseInfoPage(panel, page); }
// The page after page, cyclically.
int NextPage(int page);

// The name of an information page ("tsTodos" ... "tsNinguna"); empty
// outside the pages.
const char* PageName(int page);
// Which pages the current alarm fills: the message, history, document,
// spreadsheet, embedded-document and picture pages by their fields (the
// spreadsheet by the stored sheet); the others are never marked.
std::array<bool, PageCount> FilledPages(const TMarkFieldReader& read, bool hasSheet);
// The page to show in place of the current one when the automatic switch
// is on: a filled content page in place of an empty one; -1 to stay.
int FilledPageToSwitchTo(int page, const std::array<bool, PageCount>& filled);

// How the grid draws a field's cells: bold, and in the highlight colour,
// with the options' bold-grids switch (the date and time only for an active
// alarm); the days on the special background always.
struct TCellLook {
    bool Bold = false;
    bool Highlighted = false;
    bool SpecialBackground = false;
};
TCellLook CellLook(std::string_view field, bool boldGrids, bool active);
// The grid's column whose title is bold.
inline constexpr std::string_view kBoldTitleField = "sFechaAviso";

// "Sans son", "Son de windows" or the file; empty without records.
std::string SoundText(bool hasRecords, bool sound, int tipoSonido, const std::string& file);
// " Gestion des alarmes     Mardi, 2 février 2027", with the week number
// after it when withWeek.
std::string TitleText(bool withWeek, TDateTime today);
// The text colour (0x00BBGGRR) of the grid's cell of a field for an alarm:
// the active flag and the description navy for an active alarm and red for
// an inactive one, the priority in its colour, the days red once the
// activation has passed and navy before; none for the other fields.
std::optional<std::uint32_t> CellColour(std::string_view field, bool active, int priority, int days);

// How the record view shows a field's value for an alarm: the days red and
// bold once the activation has passed, navy before it and plain on the day;
// the priority in its colour; the description bold, navy for an active
// alarm and red otherwise. None for the other fields.
struct TRowStyle {
    std::uint32_t Colour = 0;  // 0x00BBGGRR
    bool Bold = false;
    bool operator==(const TRowStyle&) const = default;
};
std::optional<TRowStyle> RecordViewStyle(std::string_view field, bool active, int priority, int days);

// The move to the diary is offered on a current alarm that is inactive.
inline bool CanMoveToDiary(bool hasRecord, bool active) { return hasRecord && !active; }

}  // namespace vesora::AlarmsWindow
