// A manual-reset event: once signalled it stays signalled, waking every waiter,
// until it is cleared. Waits are timed in milliseconds.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vesora {

// Outcome of a wait. The numbering is the one the engine's callers test.
enum class TWaitResult : int {
    Abandoned = 0,  // never produced by this event; kept for callers that test it
    Signalled = 1,
    TimedOut = 2,
    Failed = 3,
};

class TEvent {
public:
    TEvent() = default;
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void Signal();
    void Clear();
    // Waits until the event is signalled or the time is up; a wait of 0 only
    // tests the state.
    TWaitResult WaitFor(uint32_t milliseconds);
    bool IsSignalled();

private:
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Signalled = false;
};

}  // namespace vesora
