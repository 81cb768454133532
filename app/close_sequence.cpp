// The close sequence's order and its retries.
#include "app/close_sequence.h"

namespace vesora {

// Runs the numbered close steps in order through the caller's TCloseSteps and records finished
// ones in done_, so that a later Run, after a failure stopped the first, takes up just the
// unfinished steps that RunsAgain accepts.
bool TCloseSequence::RunsAgain(TCloseStep step) {
    switch (step) {
        case TCloseStep::CloseDatasets:
        case TCloseStep::DeleteEngineCopies:
        case TCloseStep::PackData:
        case TCloseStep::HideTray:
        case TCloseStep::RemoveTempFolder:
            return true;
        default:
            return false;
    }
}

bool TCloseSequence::Run(TCloseSteps& steps) {
    const bool retry = started_;
    started_ = true;
    for (int number = 1; number <= kCloseStepCount; ++number) {
        const auto step = static_cast<TCloseStep>(number);
        if (done_.test(Index(step))) continue;
        if (retry && !RunsAgain(step)) {
            // Skipped for good: the program is closing.
            done_.set(Index(step));
            continue;
        }
        try {
            steps.RunCloseStep(step);
        } catch (...) {
            // An exception from the last step falls through to done_.set, so that step counts as
            // finished even when it threw.
            if (step != TCloseStep::RemoveTempFolder) {
                steps.ReportCloseError(std::current_exception());
                return false;
            }
        }
        done_.set(Index(step));
    }
    return true;
}

}  // namespace vesora
