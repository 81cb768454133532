// The alarms window's rules.
#include "modules/calendar/alarms/alarms_window_rules.h"

#include "foundation/date_texts.h"
#include "foundation/options/common_routines.h"
#include "platform/os/formatting.h"

namespace vesora::AlarmsWindow {
namespace {

struct TPage {
    const char* Name;
    // The fields whose value marks the page as filled.
    const char* MarkFields;
};
const TPage kPages[PageCount] = {
    {"tsTodos", ""},        {"tsInfoDetalle", ""}, {"tsInfo", ""},         {"tsNotas", "Notas"},
    {"tsHistorial", "NumHistoriales"}, {"tsDocRtf", "mDocRtf"}, {"tsHojaCalc", ""}, {"tsDocumento", "BlobOle"},
    {"tsImagen", "Imagen"}, {"tsNinguna", ""},
};
constexpr int kSheetPage = 6;

}  // namespace

const char* PageName(int page) { return page >= 0 && page < PageCount ? kPages[page].Name : ""; }

// Pages without mark fields stay false, except page 6: it has no field either and is judged
// through hasSheet, so it needs the exception in the test.
std::array<bool, PageCount> FilledPages(const TMarkFieldReader& read, bool hasSheet) {
    std::array<bool, PageCount> filled{};
    for (int page = 0; page < PageCount; ++page)
        if (*kPages[page].MarkFields != '\0' || page == kSheetPage)
            filled[page] = PageFilled(kPages[page].Name, kPages[page].MarkFields, read, hasSheet);
    return filled;
}

// The choice is made by page name, so the index is turned into a name on the way in and back on
// the way out. An empty answer skips the second loop and gives -1, as does a name outside kPages.
int FilledPageToSwitchTo(int page, const std::array<bool, PageCount>& filled) {
    const std::string shown = FilledPageToShow(PageName(page), [&](std::string_view name) {
        for (int i = 0; i < PageCount; ++i)
            if (name == kPages[i].Name) return filled[i];
        return false;
    });
    for (int i = 0; i < PageCount && !shown.empty(); ++i)
        if (shown == kPages[i].Name) return i;
    return -1;
}

TCellLook CellLook(std::string_view field, bool boldGrids, bool active) {
    TCellLook look;
    look.SpecialBackground = field == "Dias";
    // The special background is set before this return, so the days keep it with bold grids
    // switched off; bold and highlight need the switch.
    if (!boldGrids) return look;
    if (field == "FActivo" || field == "sPrioridad" || field == "Dias") look.Bold = true;
    if (field == "Descripcion") look.Bold = look.Highlighted = true;
    if (field == "sFechaAviso" || field == "Hora") {
        look.Bold = active;
        look.Highlighted = true;
    }
    return look;
}

// From 8 the next is 9, from 9 it is 0; a negative or too large page also restarts at 0.
int NextPage(int page) { return page < 0 || page + 1 >= PageCount ? 0 : page + 1; }

std::string SoundText(bool hasRecords, bool sound, int tipoSonido, const std::string& file) {
    if (!hasRecords) return {};
    if (!sound) return "Sans son";
    if (tipoSonido == 0) return "Son de windows";
    return file;
}

// The colours are 0x00BBGGRR, so 0x00800000 is a half-strength blue and 0x000000FF full red. Zero
// days count as navy here, while RecordViewStyle gives them no style.
std::optional<std::uint32_t> CellColour(std::string_view field, bool active, int priority, int days) {
    constexpr std::uint32_t kNavy = 0x00800000, kRed = 0x000000FF;
    if (field == "FActivo" || field == "Descripcion") return active ? kNavy : kRed;
    if (field == "sPrioridad") return Comun::PriorityColor(priority);
    if (field == "Dias") return days > 0 ? kRed : kNavy;
    return std::nullopt;
}

// Days have three cases: 3 gives red and bold, -3 navy and not bold, 0 nothing. An empty result
// leaves the row to the view's ordinary style.
std::optional<TRowStyle> RecordViewStyle(std::string_view field, bool active, int priority, int days) {
    constexpr std::uint32_t kNavy = 0x00800000, kRed = 0x000000FF;
    if (field == "Dias") {
        if (days > 0) return TRowStyle{kRed, true};
        if (days < 0) return TRowStyle{kNavy, false};
        return std::nullopt;
    }
    if (field == "sPrioridad") return TRowStyle{Comun::PriorityColor(priority), false};
    if (field == "Descripcion") return TRowStyle{active ? kNavy : kRed, true};
    return std::nullopt;
}

std::string TitleText(bool withWeek, TDateTime today) {
    return " Gestion des alarmes     " + UtilSistema::FormatDateWithWeekday(withWeek, today);
}

}  // namespace vesora::AlarmsWindow
