// The tray guard's count, the floating tool windows moved with the program
// into and out of the tray and on minimise, and the idle work drawn by
// chance from queued numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/testing/ui_test.h"
#include "app/tray_rules.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

// OnDetach runs on the step from 0 to 1, so two Suspends log one detach. OnAttach runs when a
// Resume leaves the count at 0: the first Resume here goes from 2 to 1 and logs nothing.
TEST(TrayGuard, DetachesTheMenuWhileAnyGuardedOperationRuns) {
    TTrayGuard guard;
    std::vector<std::string> log;
    guard.OnDetach = [&] { log.push_back("detach"); };
    guard.OnAttach = [&] { log.push_back("attach"); };
    guard.Suspend();
    guard.Suspend();
    EXPECT_FALSE(guard.IsIdle());
    guard.Resume();
    EXPECT_EQ(guard.Count(), 1);
    guard.Resume();
    // A Resume at 0 leaves the count alone but still runs OnAttach, hence the two attach entries
    // in a row in the expected log.
    guard.Resume();  // never below 0
    EXPECT_EQ(guard.Count(), 0);
    EXPECT_TRUE(guard.IsIdle());
    {
        // The scope object suspends when it is made and resumes when the block ends, which logs
        // the second detach and the third attach.
        TTrayGuarded guarded(guard);
        EXPECT_FALSE(guard.IsIdle());
    }
    guard.Suspend();
    // Reset takes a held count straight to idle and runs OnAttach too, the last entry of the log.
    guard.Reset();
    EXPECT_TRUE(guard.IsIdle());
    EXPECT_EQ(log, (std::vector<std::string>{"detach", "attach", "attach", "detach", "attach", "detach", "attach"}));
}

// Hide and Show change visible_, while the topmost calls just write to Log. For a window on top
// the log alone therefore shows what was asked of it.
class TFakeSatellite : public TSatellite {
public:
    TFakeSatellite(bool visible, bool onTop, int tag) : visible_(visible), onTop_(onTop) { Tag = tag; }
    bool Visible() const override { return visible_; }
    bool OnTop() const override { return onTop_; }
    void Hide() override {
        visible_ = false;
        Log += "hide ";
    }
    void Show() override {
        visible_ = true;
        Log += "show ";
    }
    void MakeTopmost(bool showWithoutActivation) override { Log += showWithoutActivation ? "topmost-show " : "topmost "; }
    void HideTopmost() override { Log += "hide-topmost "; }
    void KeepOnMonitor() override { Log += "keep "; }
    std::string Log;

private:
    bool visible_;
    bool onTop_;
};

// Tag remembers who put a window away: 1 after the tray hid it, 2 after a minimise, 0 for neither.
// Normal clears 2 but must leave 1, because ShowTraySatellites finds the windows to bring back by
// it. A window the tray did not hide itself, being hidden already or on top, keeps 0.
TEST(Satellites, FollowTheProgramAsTheirTagsSay) {
    struct Case {
        const char* name;
        TArrangeMode mode;
        bool visible, onTop;
        int tag;
        int tagAfter;
        bool visibleAfter;
        const char* log;
    } cases[] = {
        {"minimise, visible, not on top", TArrangeMode::Minimize, true, false, 0, 2, true, ""},
        {"minimise, visible, on top", TArrangeMode::Minimize, true, true, 0, 2, true, "topmost-show "},
        {"minimise, hidden on top", TArrangeMode::Minimize, false, true, 2, 2, false, "hide-topmost "},
        {"tray, visible, not on top", TArrangeMode::Tray, true, false, 0, 1, false, "hide "},
        {"tray, visible, on top stays", TArrangeMode::Tray, true, true, 0, 0, true, "topmost "},
        {"tray, hidden", TArrangeMode::Tray, false, false, 0, 0, false, ""},
        {"normal clears a minimise tag", TArrangeMode::Normal, true, false, 2, 0, true, ""},
        {"normal, hidden on top with a minimise tag", TArrangeMode::Normal, false, true, 2, 0, false,
         "hide-topmost "},
        {"normal keeps a tray tag", TArrangeMode::Normal, false, false, 1, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeSatellite satellite(c.visible, c.onTop, c.tag);
        int focused = 0;
        // The null entry must be passed over. The last callback counts its calls: one when a
        // visible window on top is minimised, none otherwise.
        ArrangeSatellites({&satellite, nullptr}, c.mode, [] { return true; }, [&] { ++focused; });
        EXPECT_EQ(satellite.Tag, c.tagAfter);
        EXPECT_EQ(satellite.Visible(), c.visibleAfter);
        EXPECT_EQ(satellite.Log, c.log);
        EXPECT_EQ(focused, c.mode == TArrangeMode::Minimize && c.visible && c.onTop ? 1 : 0);
    }
}

TEST(Satellites, ThoseHiddenByTheTrayComeBackOnRestore) {
    TFakeSatellite hidden(false, false, 1), other(false, false, 0), topmost(true, true, 0);
    ShowTraySatellites({&hidden, &other, &topmost});
    EXPECT_TRUE(hidden.Visible());
    EXPECT_EQ(hidden.Tag, 0);
    EXPECT_FALSE(other.Visible());
    EXPECT_EQ(topmost.Log, "");
}

// Each piece of work appends its name to Work, so the order can be compared as well. The defaults
// let work run, except that Connected starts false and holds back the server test.
class TRecordingIdle : public TIdleHost {
public:
    bool Finished = true, Closing = false, Minimized = false, Maximized = false, Reachable = false;
    bool Connected = false, MainActive = true;
    std::vector<std::string> Work;

    bool StartupFinished() override { return Finished; }
    bool ClosingAccepted() override { return Closing; }
    bool ApplicationMinimized() override { return Minimized; }
    bool MainWindowMaximized() override { return Maximized; }
    bool MainWindowReachable() override { return Reachable; }
    void KeepMainWindowOnMonitor() override { Work.push_back("main"); }
    void KeepSatellitesOnMonitor() override { Work.push_back("satellites"); }
    bool ServerConnected() override { return Connected; }
    bool ActiveFormIsMainOrModule() override { return MainActive; }
    void ServerAutoDisconnectTest() override { Work.push_back("server"); }
    void FlushDatasets() override { Work.push_back("flush"); }
};

// The draws belong, in order, to the main window, the satellites, the server test and the flush,
// and win on 1, 3, 7 and 7. In the row {0, 0, 7, 0} the third draw wins, yet without a connection
// nothing is done.
TEST(IdleWork, EachPieceIsDrawnByItsOwnNumber) {
    struct Case {
        const char* name;
        std::vector<int> draws;  // 0..2, 0..4, 0..9, 0..199
        bool connected, maximized, reachable;
        std::vector<std::string> work;
    } cases[] = {
        {"every winning number", {1, 3, 7, 7}, true, false, false, {"main", "satellites", "server", "flush"}},
        {"no winning number", {0, 0, 0, 0}, true, false, false, {}},
        {"neighbours of the winning numbers", {2, 4, 6, 8}, true, false, false, {}},
        {"the server test needs a connection", {0, 0, 7, 0}, false, false, false, {}},
        {"a maximised window stays", {1, 0, 0, 0}, false, true, false, {}},
        {"a reachable window stays", {1, 0, 0, 0}, false, false, true, {}},
        {"the flush alone", {0, 0, 0, 7}, false, false, false, {"flush"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::testing::FakeRandomness randomness;
        randomness.Queue(c.draws);
        TRecordingIdle host;
        host.Connected = c.connected;
        host.Maximized = c.maximized;
        host.Reachable = c.reachable;
        RunIdleWork(host, randomness);
        EXPECT_EQ(host.Work, c.work);
    }
}

TEST(IdleWork, NothingIsDrawnBeforeTheStartUpFinishedOrOnceTheCloseWasAccepted) {
    // Each pair blocks the work by a single condition. If the queued numbers were drawn, the main
    // window, the satellites and the flush would show up in Work.
    for (auto [finished, closing] : {std::pair{false, false}, std::pair{true, true}}) {
        ui::testing::FakeRandomness randomness;
        randomness.Queue({1, 3, 7, 7});
        TRecordingIdle host;
        host.Finished = finished;
        host.Closing = closing;
        RunIdleWork(host, randomness);
        EXPECT_TRUE(host.Work.empty());
        // The numbers are still queued: none was drawn.
        EXPECT_EQ(randomness.Random(3), 1);
    }
}

}  // namespace
}  // namespace vesora
