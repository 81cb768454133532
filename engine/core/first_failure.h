// Steps that must all run, even when one of them fails (releasing locks,
// closing files, rolling tables back): each is attempted, the first failure
// is kept and raised once every step has had its turn.
#pragma once

#include <exception>

namespace vesora {

class TFirstFailure {
public:
    template <typename Step>
    void Attempt(Step step) {
        try {
            step();
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
    }
    // Raises the first failure, if any step failed.
    void Raise() const {
        if (Failure) std::rethrow_exception(Failure);
    }

private:
    std::exception_ptr Failure;
};

}  // namespace vesora
