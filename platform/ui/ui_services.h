// The services through which the user interface reaches the outside world:
// the clock and its timers, randomness, the screens, the notification area
// and the dialog service. Each accessor gives the program's implementation
// unless another one is installed; tests install fakes for their duration
// (platform/ui/testing), and the shell may install a richer dialog service.
//
// The services are used from the GUI thread only.
#pragma once

#include "platform/ui/clock.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/randomness.h"
#include "platform/ui/screens.h"
#include "platform/ui/tray.h"

namespace vesora::ui {

Clock& CurrentClock();
Randomness& CurrentRandomness();
Screens& CurrentScreens();
Tray& CurrentTray();
DialogService& CurrentDialogs();

// Installs the given implementations until it is destroyed, then puts back
// what was installed before. Overrides nest; the objects must outlive it.
class ServicesOverride {
public:
    ServicesOverride();
    ~ServicesOverride();
    ServicesOverride(const ServicesOverride&) = delete;
    ServicesOverride& operator=(const ServicesOverride&) = delete;

    ServicesOverride& Use(Clock& clock);
    ServicesOverride& Use(Randomness& randomness);
    ServicesOverride& Use(Screens& screens);
    ServicesOverride& Use(Tray& tray);
    ServicesOverride& Use(DialogService& dialogs);

private:
    Clock* clock_;
    Randomness* randomness_;
    Screens* screens_;
    Tray* tray_;
    DialogService* dialogs_;
};

}  // namespace vesora::ui
