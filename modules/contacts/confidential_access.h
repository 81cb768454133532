// The guard of the contacts' confidential cells: before the plain value of
// a protected cell is copied, pasted or edited, the user gives the access
// password, unless a granted access lies fewer idle minutes back. Without
// protection the user is warned (a notice that can be switched off) and
// decides. Every granted access restarts the idle period; the time of the
// last one lives as long as the program.
#pragma once

#include <functional>

#include "platform/os/date_time.h"

namespace vesora {
struct TOptionRecord;
}

namespace vesora::Direcciones {

// Idle minutes used when the option holds a value outside 1..99.
inline constexpr int kDefaultIdleMinutes = 10;

// The dialogs the guard asks; the program's own unless a test gives others.
struct TConfidentialDialogs {
    // The access password; true when the right one was given.
    std::function<bool()> AskPassword;
    // The notice of unprotected fields; true when the user chose to edit.
    // The box that hides the notice from now on clears *showAgain.
    std::function<bool(bool* showAgain)> ShowNotice;
};

class TConfidentialAccess {
public:
    // Whether access is granted now; see the file's opening comment.
    bool Confirm(TOptionRecord& options, TDateTime now, const TConfidentialDialogs& dialogs);
    // When the window opens: a module opened with the access password just
    // given counts as a granted access, otherwise the first access asks.
    void Start(const TOptionRecord& options, TDateTime now);
    TDateTime LastGranted() const { return lastGranted_; }

private:
    TDateTime lastGranted_ = 0;
};

// The program's guard, over its options, clock and dialogs.
TConfidentialAccess& ConfidentialAccess();
bool ConfirmConfidentialAccess();
// The program's dialogs for the guard.
TConfidentialDialogs ProgramConfidentialDialogs();

}  // namespace vesora::Direcciones
