// Tray guard, satellites and idle draws.
#include "app/tray_rules.h"

#include "platform/ui/randomness.h"

namespace vesora {

// Counts nested suspensions of the tray menu, moves satellites between window states and does idle
// work by chance. Suspend and Resume work in pairs, with the callbacks run at the outer edges of
// the nesting. ArrangeSatellites leaves its decisions in Tag, which a later arrangement or
// ShowTraySatellites reads to know what to undo.
void TTrayGuard::Suspend() {
    if (++count_ == 1 && OnDetach) OnDetach();
}

void TTrayGuard::Resume() {
    if (count_ > 0) --count_;
    // A Resume at count 0 also lands here and runs OnAttach again, so the callback must bear
    // repeated calls.
    if (count_ == 0 && OnAttach) OnAttach();
}

void TTrayGuard::Reset() {
    count_ = 0;
    if (OnAttach) OnAttach();
}

void ArrangeSatellites(const std::vector<TSatellite*>& satellites, TArrangeMode mode,
                       const std::function<bool()>& appMinimized, const std::function<void()>& focusMainForm) {
    const bool minimize = mode == TArrangeMode::Minimize;
    for (TSatellite* satellite : satellites) {
        if (satellite == nullptr) continue;
        const bool visible = satellite->Visible();
        if (minimize && visible) satellite->Tag = 2;
        if (visible && satellite->OnTop()) {
            satellite->MakeTopmost(minimize);
            if (minimize && appMinimized && appMinimized() && focusMainForm) focusMainForm();
        } else if (!satellite->OnTop()) {
            // On-top satellites stay visible while the program sits in the tray.
            if (mode == TArrangeMode::Tray && visible) {
                satellite->Tag = 1;
                satellite->Hide();
            }
        } else if (satellite->Tag == 2) {
            satellite->HideTopmost();
        }
        // Cleared last, since the branch above needs the 2 to tell that a hidden on-top satellite
        // was visible at minimising. A 1 stays for ShowTraySatellites.
        if (!minimize && satellite->Tag == 2) satellite->Tag = 0;
    }
}

void ShowTraySatellites(const std::vector<TSatellite*>& satellites) {
    for (TSatellite* satellite : satellites) {
        if (satellite == nullptr || satellite->Tag != 1) continue;
        satellite->Tag = 0;
        satellite->Show();
    }
}

void RunIdleWork(TIdleHost& host, ui::Randomness& randomness) {
    if (!host.StartupFinished() || host.ClosingAccepted()) return;
    // The draw stands first in each condition, so a pass takes four numbers whatever the host
    // answers.
    if (randomness.Random(3) == 1 && !host.ApplicationMinimized() && !host.MainWindowMaximized() &&
        !host.MainWindowReachable())
        host.KeepMainWindowOnMonitor();
    if (randomness.Random(5) == 3) host.KeepSatellitesOnMonitor();
    if (randomness.Random(10) == 7 && host.ServerConnected() && host.ActiveFormIsMainOrModule())
        host.ServerAutoDisconnectTest();
    if (randomness.Random(200) == 7) host.FlushDatasets();
}

}  // namespace vesora
