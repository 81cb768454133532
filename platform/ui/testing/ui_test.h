// The frame of every widget test. The test main (ui_test_main.cpp) creates the
// QApplication on the offscreen platform and, around every test, installs a
// fresh set of fakes: a clock that moves only when the test advances it, a
// random source, one 1920 x 1080 monitor, a tray and a scripted dialog
// service that fails the test on any box it was not told about. Tests reach
// them with Fakes(). Deriving a test's fixture from UiTest also checks, at the
// end of the test, that every box and dialog the script expected did appear.
#pragma once

#include <gtest/gtest.h>

#include "platform/ui/testing/fake_clock.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/scripted_dialog_service.h"

namespace vesora::ui::testing {

struct UiFakes {
    FakeClock Clock;
    FakeRandomness Randomness;
    FakeScreens Screens;
    FakeTray Tray;
    ScriptedDialogService Dialogs;
};

// The fakes of the running test.
UiFakes& Fakes();

class UiTest : public ::testing::Test {
protected:
    void TearDown() override { Fakes().Dialogs.Verify(); }
};

}  // namespace vesora::ui::testing
