// The alarms window's rules.
#include "modules/calendar/alarms/alarms_window_rules.h"

#include "foundation/options/common_routines.h"
#include "platform/os/formatting.h"

namespace vesora::AlarmsWindow {

int NextPage(int page) { return page < 0 || page + 1 >= PageCount ? 0 : page + 1; }

std::string SoundText(bool hasRecords, bool sound, int tipoSonido, const std::string& file) {
    if (!hasRecords) return {};
    if (!sound) return "Sans son";
    if (tipoSonido == 0) return "Son de windows";
    return file;
}

std::optional<std::uint32_t> CellColour(std::string_view field, bool active, int priority, int days) {
    constexpr std::uint32_t kNavy = 0x00800000, kRed = 0x000000FF;
    if (field == "FActivo" || field == "Descripcion") return active ? kNavy : kRed;
    if (field == "sPrioridad") return Comun::PriorityColor(priority);
    if (field == "Dias") return days > 0 ? kRed : kNavy;
    return std::nullopt;
}

std::string TitleText(TDateTime today) { return " Gestion des alarmes     " + FormatDateTime("dddd d mmmm yyyy", today); }

}  // namespace vesora::AlarmsWindow
