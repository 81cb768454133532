// The end of a session that the system asks for (a logout, a shutdown,
// SIGTERM), whatever the program is doing at that moment.
//
// The request may arrive while a record editor, a box or a menu runs its own
// modal loop inside a module window. Closing the windows from there would
// free them beneath that loop, which then returns into freed windows and
// datasets. So the end first unwinds: each step closes the open menu or
// rejects the modal dialog on top (a box, the editor, the second program's
// warning) and waits for the next turn of the event loop, until no modal
// loop is left; only then does it run the close it was given, from the
// program's own event loop, never from a handler that happens to process
// events. A dialog that will not go is given up on after
// kMaxSteps steps and the close runs all the same.
#pragma once

#include <QObject>
#include <functional>

namespace vesora {

class TSessionEnd final : public QObject {
    Q_OBJECT
public:
    // Close runs once, when nothing modal is left and the event loop is back
    // at baseLoopLevel (1: the program's own loop). A request that comes
    // while the loop is below that level (the program still starting) waits
    // for Resume.
    TSessionEnd(std::function<void()> close, int baseLoopLevel, QObject* parent = nullptr);

    // The session is to end: starts unwinding. A second request while one
    // runs changes nothing.
    void Request();
    // Runs a request that could not end before the event loop started.
    void Resume();
    bool Requested() const { return requested_; }
    // Whether the close has run.
    bool Ended() const { return closed_; }

    static constexpr int kMaxSteps = 400;
    static constexpr int kStepMs = 10;

private:
    void Step();

    std::function<void()> close_;
    int baseLoopLevel_;
    bool requested_ = false;
    bool scheduled_ = false;
    bool ended_ = false;
    bool closed_ = false;
    int steps_ = 0;
};

}  // namespace vesora
