// The information panel's page and height.
#include "modules/calendar/common/info_panel.h"

namespace vesora {

// Returns a changed copy and leaves this panel alone. With three pages, going from page 0 at
// height 120 to page 2 gives height 0 and remembers 120; page 1 then restores it.
TInfoPanelState TInfoPanelState::Choose(int page) const {
    TInfoPanelState next = *this;
    if (page < 0 || page >= PageCount) return next;
    if (page == NonePage() && Page != NonePage()) {
        if (Height > 0) next.Remembered = Height;
        next.Height = 0;
    } else if (page != NonePage() && Height == 0) {
        next.Height = Remembered;
    }
    next.Page = page;
    return next;
}

}  // namespace vesora
