// An interval timer whose handler runs on a thread of its own. The thread runs
// only while the timer is enabled, has a handler and an interval other than 0;
// changing the interval or the enabled state to a new value, or setting the
// handler, restarts it.
//
// A stop is never lost: the thread tests its stop flag before every handler
// call. Stopping the thread from another thread waits for a handler call that
// is already running, so once the destructor has returned the handler is not
// called again; a handler must therefore not wait for the thread that destroys
// or reconfigures its timer. A handler may itself reconfigure or destroy its
// timer: its thread then ends as soon as the handler returns. A timer is set
// up from one thread at a time, its handler counting as one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/event.h"

namespace vesora {

class TThreadTimer;

// The thread behind a running timer; used once, then forgotten by its timer.
// It stays alive as long as its thread runs.
class TTimerThread : public std::enable_shared_from_this<TTimerThread> {
public:
    TTimerThread(TThreadTimer& owner, uint32_t interval);
    ~TTimerThread();

    void Start();
    // Marks the thread terminated and wakes it. With wait set, returns after
    // the thread has ended (unless called on the thread itself).
    void Stop(bool wait);

private:
    void Execute();

    TThreadTimer& Owner;
    const uint32_t Interval;
    TEvent WakeEvent;
    std::atomic<bool> Terminated{false};
    std::mutex StartMutex;
    std::thread Thread;
};

class TThreadTimer {
public:
    using TTimerEvent = std::function<void(TThreadTimer& sender)>;

    TThreadTimer() = default;
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    uint32_t Interval() const { return Interval_; }
    bool Enabled() const { return Enabled_; }

    void SetEnabled(bool value);
    void SetInterval(uint32_t milliseconds);
    void SetOnTimer(TTimerEvent handler);

private:
    friend class TTimerThread;

    void UpdateTimer();
    void StopThread();
    void DoTimer();

    uint32_t Interval_ = 1000;
    std::shared_ptr<TTimerThread> Thread;
    TTimerEvent OnTimer;
    bool Enabled_ = false;
};

}  // namespace vesora
