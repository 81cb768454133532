// Recursive critical sections. The thread that holds one may enter it again and
// must leave it as often; a guard leaves on every path, exceptions included.
#pragma once

#include <mutex>

namespace vesora {

class TCriticalSection {
public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter() { Mutex.lock(); }
    void Leave() { Mutex.unlock(); }

    // For std::lock_guard / std::unique_lock.
    void lock() { Mutex.lock(); }
    void unlock() { Mutex.unlock(); }

private:
    std::recursive_mutex Mutex;
};

// Enters a critical section for the guard's lifetime.
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& section) : Section(section) { Section.Enter(); }
    ~TCriticalSectionGuard() { Section.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& Section;
};

}  // namespace vesora
