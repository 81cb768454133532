// An action run when a scope ends, whichever way it ends: on a normal exit
// its own errors pass on; while an exception is unwinding they are dropped,
// so that the first failure is the one the caller sees.
#pragma once

#include <exception>
#include <utility>

namespace vesora {

template <typename F>
class TAtExit {
public:
    explicit TAtExit(F action) : action_(std::move(action)) {}
    ~TAtExit() noexcept(false) {
        if (std::uncaught_exceptions() == uncaught_) {
            action_();
            return;
        }
        try {
            action_();
        } catch (...) {
        }
    }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    F action_;
    int uncaught_ = std::uncaught_exceptions();
};

}  // namespace vesora
