// The order in which the program closes down when the main window closes,
// and what happens when a step fails.
//
// The steps run in the order of TCloseStep. A failing step is reported and
// abandons the rest of that close: the window stays open. The next close
// does not start again from the top; it runs the steps that keep the data
// whole and tidy and were not done yet (close the datasets, delete the
// engine's copies, pack, hide the tray icon, remove the temporary folder),
// so that a failure early in the sequence never leaves the data unpacked.
// The temporary folder's errors are ignored: that step never fails a close.
#pragma once

#include <bitset>
#include <exception>

namespace vesora {

enum class TCloseStep {
    MarkRunning = 1,
    SignOffLan,
    StorePlacement,
    Clock,
    CloseToolWindows,
    OpenAtExitFlags,
    CloseChildWindows,
    CloseDatasets,
    DeleteEngineCopies,
    PackData,
    HideTray,
    QuitStartedPrograms,
    CloseHelp,
    RunOnceEntry,
    RemoveTempFolder,
};
inline constexpr int kCloseStepCount = 15;

class TCloseSteps {
public:
    virtual ~TCloseSteps() = default;
    virtual void RunCloseStep(TCloseStep step) = 0;
    // A step failed; the program-wide handler shows and logs it.
    virtual void ReportCloseError(std::exception_ptr error) = 0;
};

class TCloseSequence {
public:
    // Runs the steps still to do; true when the sequence is complete.
    bool Run(TCloseSteps& steps);

    bool Started() const { return started_; }
    bool Complete() const { return done_.count() == kCloseStepCount; }
    bool Done(TCloseStep step) const { return done_.test(Index(step)); }

private:
    static std::size_t Index(TCloseStep step) { return static_cast<std::size_t>(step) - 1; }
    static bool RunsAgain(TCloseStep step);

    std::bitset<kCloseStepCount> done_;
    bool started_ = false;
};

}  // namespace vesora
