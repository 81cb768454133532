// The busy-cursor stack and the shell routines over a recording shell.
#include <gtest/gtest.h>

#include "foundation/cursor_stack.h"
#include "foundation/shell_utils.h"
#include "platform/os/exceptions.h"
#include "platform/os/fake_shell.h"

namespace vesora::UtilSistema {
namespace {

// Checks the stack of saved cursors, the scoped hourglass built on it, and the routines that open
// targets and start or close programs. The stack tests follow the current cursor and the depth
// through pushes, pops and a reset, on a local stack first and then on the shared screen cursor.
// The shell test sends its calls to a fake shell that records each request and remembers which
// keys are running, so its steps depend on the ones before them.
TEST(CursorStack, TwentySavedAtMost) {
    TCursorStack stack;
    std::vector<TCursor> shown;
    stack.SetOnChange([&](TCursor c) { shown.push_back(c); });
    stack.Push(crHourGlass);
    // Nineteen pushes on top of the hourglass fill the stack to 20. Each value equals the depth it
    // creates, which lets the pop loop compare the current cursor with its counter.
    for (int i = 2; i <= 20; ++i) stack.Push(static_cast<TCursor>(i));
    EXPECT_EQ(stack.Depth(), 20);
    EXPECT_EQ(stack.Current(), 20);
    stack.Push(99);  // the twenty-first changes nothing
    EXPECT_EQ(stack.Current(), 20);
    // The refused push does not notify either: 20 calls, not 21.
    EXPECT_EQ(shown.size(), 20u);
    // The refused cursor was not stored, so the first pop goes from 20 straight to 19.
    for (int i = 19; i >= 2; --i) {
        stack.Pop();
        EXPECT_EQ(stack.Current(), i);
    }
    stack.Pop();
    EXPECT_EQ(stack.Current(), crHourGlass);
    stack.Pop();
    EXPECT_EQ(stack.Current(), crDefault);
    stack.Pop();  // the twenty-first pop: the default cursor
    EXPECT_EQ(stack.Current(), crDefault);
    EXPECT_EQ(stack.Depth(), 0);

    stack.Push(5);
    stack.Push(6);
    // Drops both saved cursors at once and makes 3 current, instead of going back to the default
    // cursor.
    stack.Reset(3);
    EXPECT_EQ(stack.Depth(), 0);
    EXPECT_EQ(stack.Current(), 3);
}

// Both hourglasses are destroyed while the exception unwinds the block, the inner one first, and
// each gives back its own push. The screen cursor is shared, so a push left behind would show in
// later tests.
TEST(CursorStack, TheHourglassIsRestoredThroughFailures) {
    const TCursor before = ScreenCursor().Current();
    try {
        THourglass outer;
        EXPECT_EQ(ScreenCursor().Current(), crHourGlass);
        THourglass inner;
        throw Exception("failed");
    } catch (const Exception&) {
    }
    EXPECT_EQ(ScreenCursor().Current(), before);
    EXPECT_EQ(ScreenCursor().Depth(), 0);
}

// A target with an @ and no scheme is taken for a mail address and gets "mailto:". The scheme is
// recognised in capitals and after leading spaces, and such a target is passed on unchanged.
// Backslashes in the folder become slashes.
TEST(ShellRoutines, MailAddressesAndPrograms) {
    os::TFakeShell shell;
    struct Case {
        const char* target;
        const char* opened;
    } cases[] = {
        {"ana@vesora.test", "mailto:ana@vesora.test"},
        {"mailto:ana@vesora.test", "mailto:ana@vesora.test"},
        {"  HTTP://vesora.test/~ana@home", "  HTTP://vesora.test/~ana@home"},
        {"https://vesora.test/u@x", "https://vesora.test/u@x"},
        {"ftp://ana@vesora.test", "ftp://ana@vesora.test"},
        {"www.vesora.test", "www.vesora.test"},
        {"/home/ana/lettre.odt", "/home/ana/lettre.odt"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that request 0 below belongs to this one.
        shell.Requests.clear();
        EXPECT_TRUE(ShellOpen(shell, c.target, "", "C:\\Docs"));
        ASSERT_EQ(shell.Requests.size(), 1u);
        EXPECT_EQ(shell.Requests[0].target, c.opened);
        EXPECT_EQ(shell.Requests[0].folder, "C:/Docs");
    }
    shell.Requests.clear();
    // An empty target is refused before anything reaches the shell.
    EXPECT_FALSE(ShellOpen(shell, ""));
    EXPECT_TRUE(shell.Requests.empty());

    // Started once, found while it runs, started again once it has quit.
    EXPECT_TRUE(RunOrActivateProgram(shell, "gnome-calculator", "", "", true, "SciCalc"));
    EXPECT_TRUE(RunOrActivateProgram(shell, "gnome-calculator", "", "", true, "SciCalc"));
    EXPECT_EQ(shell.Requests.size(), 1u);
    EXPECT_EQ(shell.Requests[0].key, "SciCalc");
    // With the flag off, the program is started again although its key is already running, hence
    // the second request.
    EXPECT_TRUE(RunOrActivateProgram(shell, "gnome-calculator", "", "", false, "SciCalc"));
    EXPECT_EQ(shell.Requests.size(), 2u);
    EXPECT_TRUE(RunOrActivateProgram(shell, "gedit", "notes.txt", ".\\", true, ""));
    EXPECT_EQ(shell.Requests.back().key, "");
    EXPECT_EQ(shell.Requests.back().parameters, "notes.txt");
    EXPECT_EQ(shell.Requests.back().folder, "./");

    EXPECT_TRUE(CloseWindowByClass(shell, "SciCalc"));
    // The first call ended the program, so no SciCalc is left to close.
    EXPECT_FALSE(CloseWindowByClass(shell, "SciCalc"));
    EXPECT_TRUE(RunOrActivateProgram(shell, "gedit", "", "", true, "Notepad"));
    // An empty class name still closes a program, here the one started just above under the key
    // Notepad.
    EXPECT_TRUE(CloseWindowByClass(shell, ""));
    EXPECT_EQ(shell.Quitted, (std::vector<std::string>{"SciCalc", "Notepad"}));

    shell.Fail = true;
    EXPECT_FALSE(RunOrActivateProgram(shell, "missing", "", "", true, "Other"));
    // A failed start must not leave its key marked as running, or the next call would take the
    // program for started.
    EXPECT_FALSE(shell.IsRunning("Other"));
}

}  // namespace
}  // namespace vesora::UtilSistema
