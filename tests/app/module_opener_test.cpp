// Opening module windows by number, against a fake main window that records
// what it is asked: the current module, numbers that name no module, the
// module's access code (asked, refused, skipped), and the reopening of the
// windows at start-up with its loading caption.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/module_opener.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

// Drives TModuleOpener against a scripted main window and judges it by the calls that window
// receives. Each test first sets the fake's state (open windows, active module, password
// switches), then builds an opener over it and makes the request. Window, caption and enabling
// calls land in Log in order, so a whole sequence can be compared at once. Button states and the
// lock and cursor counts stay out of the log and are checked by the value they end on. OnCreated
// lets a test call back into the opener while a window is still being made.
class TFakeWindows : public TModuleWindowsHost {
public:
    std::set<int> Open;
    std::set<int> Minimized;
    int Active = 0;
    // Last state asked for each module's button. A module that was never asked has no entry, but
    // reading it with [] adds one holding false, so a test for "never asked" has to use count.
    std::map<int, bool> Buttons;
    std::vector<std::string> Log;
    bool Protected = false;
    bool PasswordStored = true;
    bool StartupPassword = false;
    bool TrayClose = true;
    bool Accept = true;
    std::string AskedCaption;
    std::string CaptionText = "Vesora";
    bool Visible = true;
    bool Enabled = true;
    // Net count: up one per lock, down one per unlock. Any value but 0 after a call means that a
    // lock was left without its unlock; Cursors works the same way.
    int Locks = 0;
    int Cursors = 0;
    // Module whose SendOpenModule throws; 0 matches none of the modules the tests send.
    int FailOpening = 0;

    bool CloseSequenceRunning() override { return false; }
    bool ModuleWindowExists(int module) override { return Open.count(module) > 0; }
    bool AnyModuleWindow() override { return !Open.empty(); }
    int ActiveChildModule() override { return Active; }
    bool ModuleWindowMinimized(int module) override { return Minimized.count(module) > 0; }
    // The log line tells the two ways apart: only restore takes the module out of Minimized.
    // Either way the module becomes the active one at once, as a real activation would make it.
    void ShowModuleWindow(int module, bool restore) override {
        Log.push_back((restore ? "restore " : "show ") + std::to_string(module));
        if (restore) Minimized.erase(module);
        Active = module;
    }
    // The window counts as open and active before the hook runs, so an opener called from inside
    // the hook already finds it there.
    bool CreateModuleWindow(int module) override {
        Log.push_back("create " + std::to_string(module));
        Open.insert(module);
        Active = module;
        if (OnCreated) OnCreated(module);
        return true;
    }
    // What the new window's activation does while it is being made.
    std::function<void(int module)> OnCreated;
    void RepaintModuleWindow(int) override {}
    void SetButtonDown(int module, bool down) override { Buttons[module] = down; }
    bool AccessPasswordStored() override { return PasswordStored; }
    bool ModuleProtected(int) override { return Protected; }
    bool StartupPasswordAsked() override { return StartupPassword; }
    bool TrayCloseEnabled() override { return TrayClose; }
    // The kept caption doubles as proof that the question was put: the tests read an empty
    // AskedCaption as "not asked".
    bool AskModulePassword(const std::string& caption) override {
        AskedCaption = caption;
        return Accept;
    }
    void PushBusyCursor() override { ++Cursors; }
    void PopBusyCursor() override { --Cursors; }
    void LockClientRedraw() override { ++Locks; }
    void UnlockClientRedraw() override { --Locks; }
    void ProcessMessages() override {}
    void AfterModuleChange() override { Log.push_back("after"); }
    std::string Caption() override { return CaptionText; }
    // Stored as well as logged, so that Caption() gives back the loading text while a reopening
    // runs and the last caption can be checked afterwards.
    void SetCaption(const std::string& caption) override {
        CaptionText = caption;
        Log.push_back("caption " + caption);
    }
    bool WindowVisible() override { return Visible; }
    void SetWindowEnabled(bool enabled) override {
        Enabled = enabled;
        Log.push_back(enabled ? "enable" : "disable");
    }
    // Records the request without opening anything, so a reopening shows up as its requests alone.
    // The line is logged before the throw, so a failed request appears in the log too.
    void SendOpenModule(int module) override {
        Log.push_back("open " + std::to_string(module));
        if (module == FailOpening) throw std::runtime_error("no window");
    }
};

using ModuleOpener = testing::ShellFormTest;

// Runs every row on a fresh fake and opener. Numbers outside 1 to 6 must leave the log empty,
// while a valid module that is neither open nor to be created still ends with "after" and leaves
// the current module at 0.
TEST_F(ModuleOpener, OpensCreatesOrOnlyPressesTheButton) {
    struct Case {
        const char* name;
        int module;
        bool create;
        int current;
        std::set<int> open;
        std::vector<std::string> log;
        int currentAfter;
    } cases[] = {
        {"a new window", 2, true, 0, {}, {"create 2", "after"}, 2},
        {"the current module only presses its button", 3, true, 3, {3}, {}, 3},
        // Its window closed, its notice still queued (a backup's reopening).
        {"the current module whose window has gone", 1, true, 1, {}, {"create 1", "after"}, 1},
        {"an open window is brought forward", 4, true, 2, {2, 4}, {"show 4", "after"}, 4},
        {"not open and not to be created", 5, false, 0, {}, {"after"}, 0},
        {"module 0", 0, true, 0, {}, {}, 0},
        {"module 7", 7, true, 0, {}, {}, 0},
        {"module 50", 50, true, 0, {}, {}, 0},
        {"a negative number", -2, true, 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeWindows windows;
        windows.Open = c.open;
        // Follows the row's current module even when its window is not in Open, which gives the
        // row whose window has gone: module 1 is current, yet ModuleWindowExists(1) is false.
        windows.Active = c.current;
        TModuleOpener opener(windows);
        // Has to come before OpenModule: the opener compares the request with its own current
        // module to tell a mere button press from an opening.
        opener.SetCurrentModule(c.current);
        opener.OpenModule(c.module, c.create, false);
        EXPECT_EQ(windows.Log, c.log);
        EXPECT_EQ(opener.CurrentModule(), c.currentAfter);
        EXPECT_EQ(windows.Locks, 0);
        EXPECT_EQ(windows.Cursors, 0);
        EXPECT_FALSE(opener.OpeningInProgress());
        // For the row that only presses the button the log is empty, so this is the check that
        // shows the call did something.
        if (c.currentAfter != 0 && windows.Open.count(c.currentAfter)) {
            EXPECT_TRUE(windows.Buttons[c.currentAfter]);
        }
        // Protected is false in all these rows, so no code may be asked although a password is
        // stored.
        EXPECT_TRUE(windows.AskedCaption.empty());
    }
}

// The hook calls the opener again while the outer OpenModule is still running. A request for the
// module being created must add nothing to the log; a request for another module must go through.
TEST_F(ModuleOpener, TheNewWindowsActivationOpensNothingAgain) {
    TFakeWindows windows;
    TModuleOpener opener(windows);
    windows.OnCreated = [&](int module) {
        opener.OpenModule(module, false, false);  // its own module: nothing
        windows.OnCreated = nullptr;
    };
    opener.OpenModule(2, true, false);
    EXPECT_EQ(windows.Log, (std::vector<std::string>{"create 2", "after"}));
    EXPECT_EQ(opener.CurrentModule(), 2);
    EXPECT_FALSE(opener.OpeningInProgress());

    // Another module asked for meanwhile is still opened.
    windows.Log.clear();
    // Module 4 is already open, so the nested request, which may not create a window, has one to
    // bring forward.
    windows.Open.insert(4);
    windows.OnCreated = [&](int) {
        opener.OpenModule(4, false, false);
        windows.OnCreated = nullptr;
    };
    opener.OpenModule(3, true, false);
    // Two openings, so two "after" lines: one for the nested request and one for the outer.
    EXPECT_EQ(windows.Log, (std::vector<std::string>{"create 3", "show 4", "after", "after"}));
}

// Starts each row with module 1 open and current, then asks for module 2. In three rows Accept is
// false and the module opens all the same, which shows that the question was not put rather than
// answered well.
TEST_F(ModuleOpener, AProtectedModuleAsksItsAccessCode) {
    struct Case {
        const char* name;
        bool stored;
        bool skip;
        bool trayClose;
        bool startupPassword;
        bool accept;
        bool asked;
        bool opened;
    } cases[] = {
        {"asked and given", true, false, true, false, true, true, true},
        {"asked and refused", true, false, true, false, false, true, false},
        {"skipped by the request", true, true, true, false, false, false, true},
        {"no password stored", false, false, true, false, false, false, true},
        // While the start-up reopens its windows after the start password, none is asked.
        {"reopened after the start password", true, false, false, true, false, false, true},
        {"reopened without a start password", true, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeWindows windows;
        windows.Protected = true;
        windows.PasswordStored = c.stored;
        windows.TrayClose = c.trayClose;
        windows.StartupPassword = c.startupPassword;
        windows.Accept = c.accept;
        windows.Open = {1};
        windows.Active = 1;
        TModuleOpener opener(windows);
        opener.SetCurrentModule(1);
        opener.OpenModule(2, true, c.skip);
        EXPECT_EQ(!windows.AskedCaption.empty(), c.asked);
        if (c.asked) {
            EXPECT_EQ(windows.AskedCaption, "Accès au module \"Adresses\"");
        }
        EXPECT_EQ(windows.Open.count(2) > 0, c.opened);
        EXPECT_EQ(opener.CurrentModule(), c.opened ? 2 : 1);
        // A refusal leaves the module's button up and the previous one down.
        EXPECT_EQ(windows.Buttons[2], c.opened);
        // Buttons starts empty in each row, so a true for module 1 was set by the opener itself.
        if (!c.opened) {
            EXPECT_TRUE(windows.Buttons[1]);
        }
        // Checked after refusals too: the early way out must also take back any busy cursor it
        // pushed.
        EXPECT_EQ(windows.Cursors, 0);
    }
}

// Goes from no window, to a window behind another, to the active window; only the last lets the
// button go down.
TEST_F(ModuleOpener, AButtonIsDownOnlyForTheActiveWindowsModule) {
    TFakeWindows windows;
    TModuleOpener opener(windows);
    opener.SetModuleButton(3, true);
    EXPECT_FALSE(windows.Buttons[3]);  // no window at all
    windows.Open = {3, 4};
    windows.Active = 4;
    opener.SetModuleButton(3, true);
    EXPECT_FALSE(windows.Buttons[3]);
    opener.SetModuleButton(4, true);
    EXPECT_TRUE(windows.Buttons[4]);
    opener.SetModuleButton(9, true);
    // Module 9 does not exist, so the fake must not be called for it at all, not even to put a
    // button up.
    EXPECT_EQ(windows.Buttons.count(9), 0u);
}

// A flag's index is the module number less one, so flags 1 and 3 ask for modules 2 and 4.
TEST_F(ModuleOpener, ReopensExactlyTheFlaggedModulesInOrderUnderTheLoadingCaption) {
    TFakeWindows windows;
    TModuleOpener opener(windows);
    std::array<bool, 50> flags{};
    flags[1] = flags[3] = true;  // modules 2 and 4
    opener.ReopenModules(flags, "Vesora");
    // The window is enabled again right after the first request and once more at the end, when the
    // caption has been put back.
    EXPECT_EQ(windows.Log, (std::vector<std::string>{"disable", "caption Vesora (CHARGEMENT DES FENÊTRES INITIALES)",
                                                     "open 2", "enable", "open 4", "caption Vesora", "enable"}));
    EXPECT_TRUE(windows.Enabled);

    // A flag beyond the sixth is sent as it is; the opening drops it.
    windows.Log.clear();
    flags = {};
    flags[6] = true;
    opener.ReopenModules(flags, "Vesora");
    // Looks for this one request only; the sequence around it is fixed by the check above.
    EXPECT_NE(std::find(windows.Log.begin(), windows.Log.end(), "open 7"), windows.Log.end());

    // No flag: nothing at all.
    windows.Log.clear();
    opener.ReopenModules({}, "Vesora");
    EXPECT_TRUE(windows.Log.empty());
}

// The first request throws, before the "enable" that would normally follow it. An enabled window
// and the old caption can therefore only come from the cleaning up, while the exception still
// reaches the caller.
TEST_F(ModuleOpener, AFailedReopeningPutsTheCaptionAndTheWindowBack) {
    TFakeWindows windows;
    windows.FailOpening = 2;
    TModuleOpener opener(windows);
    std::array<bool, 50> flags{};
    flags[1] = flags[3] = true;
    EXPECT_THROW(opener.ReopenModules(flags, "Vesora"), std::runtime_error);
    EXPECT_EQ(windows.CaptionText, "Vesora");
    EXPECT_TRUE(windows.Enabled);
}

}  // namespace
}  // namespace vesora
