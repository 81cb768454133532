// Opening module windows by number.
#include "app/module_opener.h"

#include "foundation/windows/shell_services.h"

namespace vesora {

namespace {

// Runs the closing half of a pair on every way out.
template <class F>
class TOnExit {
public:
    explicit TOnExit(F f) : f_(std::move(f)) {}
    ~TOnExit() {
        if (armed_) f_();
    }
    TOnExit(const TOnExit&) = delete;
    TOnExit& operator=(const TOnExit&) = delete;
    void Dismiss() { armed_ = false; }

private:
    F f_;
    bool armed_ = true;
};

}  // namespace

void TModuleOpener::OpenModule(int module, bool create, bool skipPassword) {
    if (host_.CloseSequenceRunning() || !IsModuleNumber(module)) return;
    // The current module's window may have closed without the main window
    // knowing yet (its notice is still queued, as during a backup): only a
    // window still there makes the request a no-op.
    if (module == current_ && host_.ModuleWindowExists(module)) {
        SetModuleButton(module, true);
        return;
    }
    // The new window's activation asks for its own module again while it
    // is being made: that request has nothing left to do.
    if (opening_ && module == openingModule_) return;
    const bool wasOpening = opening_;
    const int previousModule = openingModule_;
    opening_ = true;
    openingModule_ = module;
    TOnExit finish([this, wasOpening, previousModule] {
        opening_ = wasOpening;
        openingModule_ = previousModule;
        host_.AfterModuleChange();
    });
    const bool open = host_.ModuleWindowExists(module);
    bool failed = false;
    if (!open && !skipPassword && host_.AccessPasswordStored() && host_.ModuleProtected(module) &&
        (host_.TrayCloseEnabled() || !host_.StartupPasswordAsked())) {
        const std::string caption = "Accès au module \"" + ModuleName(module) + "\"";
        failed = !host_.AskModulePassword(caption);
    }
    if (!failed) {
        host_.PushBusyCursor();
        TOnExit pop([this] { host_.PopBusyCursor(); });
        if (open) {
            host_.LockClientRedraw();
            TOnExit unlock([this] { host_.UnlockClientRedraw(); });
            if (create && host_.ModuleWindowMinimized(module)) host_.ShowModuleWindow(module, true);
            else host_.ShowModuleWindow(module, false);
        } else if (create) {
            host_.ProcessMessages();
            // A close accepted meanwhile: no window is made for a closing program.
            if (host_.CloseSequenceRunning()) return;
            host_.LockClientRedraw();
            TOnExit unlock([this] { host_.UnlockClientRedraw(); });
            host_.CreateModuleWindow(module);
        }
        if (host_.ModuleWindowExists(module)) {
            host_.RepaintModuleWindow(module);
            current_ = module;
            if (!host_.ModuleWindowMinimized(module)) SetModuleButton(module, true);
        }
    }
    if (failed) {
        host_.SetButtonDown(module, false);
        if (host_.AnyModuleWindow()) {
            current_ = host_.ActiveChildModule();
            SetModuleButton(current_, true);
        }
    }
}

void TModuleOpener::SetModuleButton(int module, bool down) {
    if (!IsModuleNumber(module)) return;
    host_.SetButtonDown(module, down && host_.AnyModuleWindow() && host_.ActiveChildModule() == module);
}

void TModuleOpener::ReopenModules(const std::array<bool, 50>& flags, const std::string& displayTitle) {
    int last = -1;
    for (int j = 0; j < static_cast<int>(flags.size()); ++j)
        if (flags[j]) last = j;
    if (last < 0) return;
    const std::string caption = host_.Caption();
    const bool visible = host_.WindowVisible();
    host_.SetWindowEnabled(false);
    host_.SetCaption(displayTitle + " " + kLoadingCaption);
    TOnExit restore([&] {
        host_.SetCaption(caption);
        if (visible) host_.SetWindowEnabled(true);
    });
    for (int j = 0; j <= last; ++j) {
        if (!flags[j]) continue;
        if (j == last && visible) host_.SetWindowEnabled(true);
        host_.SendOpenModule(j + 1);
    }
    restore.Dismiss();
    host_.SetCaption(caption);
    if (visible) host_.SetWindowEnabled(true);
    host_.ProcessMessages();
}

}  // namespace vesora
