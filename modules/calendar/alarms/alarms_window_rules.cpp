// The alarms window's rules.
#include "modules/calendar/alarms/alarms_window_rules.h"

#include "platform/os/formatting.h"

namespace vesora::AlarmsWindow {

TInfoPanel ChoosePage(TInfoPanel panel, int page) {
    if (page < 0 || page >= PageCount) return panel;
    if (page == NonePage && panel.Page != NonePage) {
        panel.Remembered = panel.Height;
        panel.Height = 0;
    } else if (page != NonePage && panel.Page == NonePage) {
        panel.Height = panel.Remembered;
    }
    panel.Page = page;
    return panel;
}

int NextPage(int page) { return page < 0 || page + 1 >= PageCount ? 0 : page + 1; }

std::string SoundText(bool hasRecords, bool sound, int tipoSonido, const std::string& file) {
    if (!hasRecords) return {};
    if (!sound) return "Sans son";
    if (tipoSonido == 0) return "Son de windows";
    return file;
}

std::string TitleText(TDateTime today) { return " Gestion des alarmes     " + FormatDateTime("dddd d mmmm yyyy", today); }

}  // namespace vesora::AlarmsWindow
