// The program-wide exception hook.
#include "platform/os/exception_handler.h"

#include <cstdio>

#include "platform/os/exceptions.h"

namespace vesora {
namespace {

// Passes the exception being handled, with its sender, to one process-wide handler, or to the
// standard error default while that handler is empty. HandleApplicationException first rethrows
// the captured exception just to recognise and drop EAbort, and does nothing when no exception is
// being handled.
TExceptionHandler& Handler() {
    static TExceptionHandler handler;
    return handler;
}

void DefaultHandler(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown exception\n");
    }
}

}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler) { Handler() = std::move(handler); }

void HandleApplicationException(TObject* Sender) {
    std::exception_ptr error = std::current_exception();
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    if (Handler())
        Handler()(Sender, error);
    else
        DefaultHandler(error);
}

}  // namespace vesora
