// Failures inside the grid library's own event handling. Qt's event loop
// cannot carry an exception, so whatever a user's click, key or a signal
// starts in a grid (a move of the dataset, a statement of a sort or a
// filter) is caught at that edge and handed to the installed handler: the
// program's error report. Without one the failure is written to standard
// error.
#pragma once

#include <exception>
#include <functional>

namespace vesora::grid {

using TErrorHandler = std::function<void(std::exception_ptr error)>;
void SetErrorHandler(TErrorHandler handler);
void ReportError(std::exception_ptr error);

// Runs work; a failure goes to the handler instead of further.
template <typename F>
void Guarded(F&& work) noexcept {
    try {
        work();
    } catch (...) {
        ReportError(std::current_exception());
    }
}

}  // namespace vesora::grid
