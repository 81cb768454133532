// The rules of the main window that run beside the user's commands: the
// tray guard (a nesting count of operations during which the tray menu is
// taken away, so that no second dialog starts from it), the arrangement of
// the small tool windows that float beside the main window (satellites) when
// the program is minimised, restored or sent to the tray, and the idle work
// drawn by chance each time the event loop falls idle.
#pragma once

#include <functional>
#include <vector>

namespace vesora {

namespace ui {
class Randomness;
}

class TTrayGuard {
public:
    // Called when the tray icon loses its menu (first suspension) and gets it back (last resume).
    std::function<void()> OnDetach;
    std::function<void()> OnAttach;

    void Suspend();
    // Never below 0; at 0 the menu comes back.
    void Resume();
    // Counter 0, then the menu comes back.
    void Reset();
    bool IsIdle() const { return count_ == 0; }
    int Count() const { return count_; }

private:
    int count_ = 0;
};

// A guard that suspends the tray menu for its lifetime.
class TTrayGuarded {
public:
    explicit TTrayGuarded(TTrayGuard& guard) : guard_(guard) { guard_.Suspend(); }
    ~TTrayGuarded() { guard_.Resume(); }
    TTrayGuarded(const TTrayGuarded&) = delete;
    TTrayGuarded& operator=(const TTrayGuarded&) = delete;

private:
    TTrayGuard& guard_;
};

// One floating tool window. Tag: 1 hidden by the move to the tray, 2 visible
// when the application was minimised, 0 otherwise.
class TSatellite {
public:
    virtual ~TSatellite() = default;
    virtual bool Visible() const = 0;
    virtual bool OnTop() const = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    // Into the topmost layer without moving or resizing; shown without
    // activation when asked.
    virtual void MakeTopmost(bool showWithoutActivation) = 0;
    // Hidden as a topmost window, without activation.
    virtual void HideTopmost() = 0;
    // Back on its monitor when it is visible, in normal state and not wholly on it.
    virtual void KeepOnMonitor() = 0;
    int Tag = 0;
};

enum class TArrangeMode { Minimize, Normal, Tray };

// Arranges the satellites that exist for the mode. appMinimized and
// focusMainForm are asked only in minimise mode.
void ArrangeSatellites(const std::vector<TSatellite*>& satellites, TArrangeMode mode,
                       const std::function<bool()>& appMinimized, const std::function<void()>& focusMainForm);
// The satellites hidden by the move to the tray come back (their Tag cleared).
void ShowTraySatellites(const std::vector<TSatellite*>& satellites);

// What the idle work needs of the main window.
class TIdleHost {
public:
    virtual ~TIdleHost() = default;
    virtual bool StartupFinished() = 0;
    virtual bool ClosingAccepted() = 0;
    virtual bool ApplicationMinimized() = 0;
    virtual bool MainWindowMaximized() = 0;
    virtual bool MainWindowReachable() = 0;
    virtual void KeepMainWindowOnMonitor() = 0;
    virtual void KeepSatellitesOnMonitor() = 0;
    virtual bool ServerConnected() = 0;
    virtual bool ActiveFormIsMainOrModule() = 0;
    virtual void ServerAutoDisconnectTest() = 0;
    virtual void FlushDatasets() = 0;
};

// One idle state of the event loop: four draws, in order, each deciding its
// own piece of work (1 in 3 the main window, 1 in 5 the satellites, 1 in 10
// the server test, 1 in 200 the flush). Nothing is drawn before the start-up
// finished or once the close was accepted.
void RunIdleWork(TIdleHost& host, ui::Randomness& randomness);

}  // namespace vesora
