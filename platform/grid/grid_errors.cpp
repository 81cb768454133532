// The handler of failures in the grid library's event handling.
#include "platform/grid/grid_errors.h"

#include <cstdio>
#include <exception>

namespace vesora::grid {

namespace {

// Routes a failure to the installed handler or, without one, to standard error; the handler sits
// in a function-local static, so SetErrorHandler can run during another file's static
// initialisation.
TErrorHandler& Handler() {
    static TErrorHandler handler;
    return handler;
}

}  // namespace

void SetErrorHandler(TErrorHandler handler) { Handler() = std::move(handler); }

void ReportError(std::exception_ptr error) {
    try {
        if (Handler()) {
            // A handler that throws lands in the catches below, which print its failure and keep
            // it out of the noexcept Guarded.
            Handler()(error);
            return;
        }
        // An exception_ptr gives no access to its message, so it is rethrown for the catches to
        // sort by type.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "grid: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "grid: unknown failure\n");
    }
}

}  // namespace vesora::grid
