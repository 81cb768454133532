// The installed services, with the program's own implementations created on
// first use.
#include "platform/ui/ui_services.h"

namespace vesora::ui {

namespace {

// Decides which clock, random source, screens, tray and dialog service the program gets. Each
// Current function returns the installed pointer's target or, when that is null, a production
// object built at that moment. ServicesOverride installs others through Use and puts the earlier
// pointers back when it is destroyed. The pointers own nothing, so an installed service must live
// as long as it stays installed.
struct Installed {
    Clock* clock = nullptr;
    Randomness* randomness = nullptr;
    Screens* screens = nullptr;
    Tray* tray = nullptr;
    DialogService* dialogs = nullptr;
};

Installed& Current() {
    static Installed installed;
    return installed;
}

template <typename Service, typename Production>
Service& Resolve(Service* installed) {
    if (installed) return *installed;
    // Each pair of template arguments has its own static, built only when a call finds nothing
    // installed and then kept until the program ends.
    static Production production;
    return production;
}

}  // namespace

Clock& CurrentClock() { return Resolve<Clock, SystemClock>(Current().clock); }
Randomness& CurrentRandomness() { return Resolve<Randomness, SystemRandomness>(Current().randomness); }
Screens& CurrentScreens() { return Resolve<Screens, QtScreens>(Current().screens); }
Tray& CurrentTray() { return Resolve<Tray, QtTray>(Current().tray); }
DialogService& CurrentDialogs() { return Resolve<DialogService, QtDialogService>(Current().dialogs); }

ServicesOverride::ServicesOverride()
    : clock_(Current().clock),
      randomness_(Current().randomness),
      screens_(Current().screens),
      tray_(Current().tray),
      dialogs_(Current().dialogs) {}

// Overrides may nest if they end in reverse order: when an inner one that put B over A ends, A is
// back. Ending the outer one first would let the inner one reinstall A afterwards.
ServicesOverride::~ServicesOverride() {
    Installed& installed = Current();
    installed.clock = clock_;
    installed.randomness = randomness_;
    installed.screens = screens_;
    installed.tray = tray_;
    installed.dialogs = dialogs_;
}

// Returns itself so that calls can be chained; services not named keep their current pointer.
ServicesOverride& ServicesOverride::Use(Clock& clock) {
    Current().clock = &clock;
    return *this;
}
ServicesOverride& ServicesOverride::Use(Randomness& randomness) {
    Current().randomness = &randomness;
    return *this;
}
ServicesOverride& ServicesOverride::Use(Screens& screens) {
    Current().screens = &screens;
    return *this;
}
ServicesOverride& ServicesOverride::Use(Tray& tray) {
    Current().tray = &tray;
    return *this;
}
// A second Use for the same service replaces the first, but the destructor still restores what the
// constructor saved.
ServicesOverride& ServicesOverride::Use(DialogService& dialogs) {
    Current().dialogs = &dialogs;
    return *this;
}

}  // namespace vesora::ui
