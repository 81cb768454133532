// How the main window brings module windows forward by module number: the
// current module, the module's access code, the busy cursor and the redraw
// lock around the work, the toolbar buttons and the reopening of the module
// windows at start-up. The rules are here; the main window gives the
// windows, the buttons and the dialogs through TModuleWindowsHost.
//
// Module numbers come from messages and from the option file: only 1..6 name
// a module. Any other number is dropped before it indexes a name, a password
// flag or a button, so a damaged flag or message opens nothing.
#pragma once

#include <array>
#include <string>

namespace vesora {

inline constexpr int kFirstModule = 1;
inline constexpr int kLastModule = 6;
inline bool IsModuleNumber(int module) { return module >= kFirstModule && module <= kLastModule; }

class TModuleWindowsHost {
public:
    virtual ~TModuleWindowsHost() = default;

    virtual bool CloseSequenceRunning() = 0;
    // The module windows: which exist, which is the active child (0 none).
    virtual bool ModuleWindowExists(int module) = 0;
    virtual bool AnyModuleWindow() = 0;
    virtual int ActiveChildModule() = 0;
    virtual bool ModuleWindowMinimized(int module) = 0;
    // Brings the open window forward, restoring it from minimised when asked.
    virtual void ShowModuleWindow(int module, bool restore) = 0;
    // Makes the module's window; false when the module has no window.
    virtual bool CreateModuleWindow(int module) = 0;
    virtual void RepaintModuleWindow(int module) = 0;
    // The module's toolbar button.
    virtual void SetButtonDown(int module, bool down) = 0;

    // The module's access code: whether one must be asked, and asking it.
    virtual bool AccessPasswordStored() = 0;
    virtual bool ModuleProtected(int module) = 0;
    virtual bool StartupPasswordAsked() = 0;
    // The tray menu's close item is enabled once the start-up has reopened the windows.
    virtual bool TrayCloseEnabled() = 0;
    virtual bool AskModulePassword(const std::string& caption) = 0;

    virtual void PushBusyCursor() = 0;
    virtual void PopBusyCursor() = 0;
    virtual void LockClientRedraw() = 0;
    virtual void UnlockClientRedraw() = 0;
    virtual void ProcessMessages() = 0;
    // UpdateWindowActions, the command target and UpdateModuleTabs.
    virtual void AfterModuleChange() = 0;

    // The reopening at start-up.
    virtual std::string Caption() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual bool WindowVisible() = 0;
    virtual void SetWindowEnabled(bool enabled) = 0;
    virtual void SendOpenModule(int module) = 0;
};

class TModuleOpener {
public:
    static constexpr const char* kLoadingCaption = "(CHARGEMENT DES FENÊTRES INITIALES)";

    explicit TModuleOpener(TModuleWindowsHost& host) : host_(host) {}

    // Brings the module's window forward, creating it when asked; a protected
    // module asks its access code unless skipPassword.
    void OpenModule(int module, bool create, bool skipPassword);
    // The button of the module is down only when asked, module windows exist
    // and the active child is that module's window.
    void SetModuleButton(int module, bool down);
    // Sends an open request for each set flag (entry j-1 for flag j), the
    // window disabled and captioned as loading meanwhile.
    void ReopenModules(const std::array<bool, 50>& flags, const std::string& displayTitle);

    int CurrentModule() const { return current_; }
    void SetCurrentModule(int module) { current_ = module; }
    bool OpeningInProgress() const { return opening_; }
    // Cleared while the main window restores its minimised windows.
    bool OpeningAllowed = true;

private:
    TModuleWindowsHost& host_;
    int current_ = 0;
    bool opening_ = false;
    int openingModule_ = 0;
};

}  // namespace vesora
