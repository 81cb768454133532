// The manual-reset event on a mutex and a condition variable.
#include "platform/os/event.h"

#include <chrono>

namespace vesora {

// Keeps a flag under a mutex and wakes the waiters when it is set; WaitFor tests the flag itself,
// so a signal given before the wait counts and a spurious wake-up does not end it.
void TEvent::Signal() {
    {
        std::lock_guard lock(Mutex);
        Signalled = true;
    }
    Changed.notify_all();
}

void TEvent::Clear() {
    std::lock_guard lock(Mutex);
    Signalled = false;
}

bool TEvent::IsSignalled() {
    std::lock_guard lock(Mutex);
    return Signalled;
}

TWaitResult TEvent::WaitFor(uint32_t milliseconds) {
    std::unique_lock lock(Mutex);
    const bool signalled = Changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                            [this] { return Signalled; });
    return signalled ? TWaitResult::Signalled : TWaitResult::TimedOut;
}

}  // namespace vesora
