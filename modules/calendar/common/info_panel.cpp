// The information panel's page and height.
#include "modules/calendar/common/info_panel.h"

namespace vesora {

TInfoPanelState TInfoPanelState::Choose(int page) const {
    TInfoPanelState next = *this;
    if (page < 0 || page >= PageCount) return next;
    if (page == NonePage() && Page != NonePage()) {
        next.Remembered = Height;
        next.Height = 0;
    } else if (page != NonePage() && Page == NonePage()) {
        next.Height = Remembered;
    }
    next.Page = page;
    return next;
}

}  // namespace vesora
