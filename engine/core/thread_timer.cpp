// The timer and its thread.
#include "engine/core/thread_timer.h"

namespace vesora {

TTimerThread::TTimerThread(TThreadTimer& owner, uint32_t interval) : Owner(owner), Interval(interval) {}

TTimerThread::~TTimerThread() {
    // Joined by Stop(true) or detached by a stop on the thread itself.
    if (Thread.joinable()) Thread.detach();
}

void TTimerThread::Start() {
    // The new thread waits for this assignment before it runs, so that a
    // handler that stops its own timer finds the thread object complete.
    std::lock_guard lock(StartMutex);
    Thread = std::thread([self = shared_from_this()] {
        { std::lock_guard started(self->StartMutex); }
        self->Execute();
    });
}

void TTimerThread::Stop(bool wait) {
    Terminated.store(true, std::memory_order_release);
    WakeEvent.Signal();
    if (!Thread.joinable()) return;
    if (wait && Thread.get_id() != std::this_thread::get_id())
        Thread.join();
    else
        Thread.detach();
}

void TTimerThread::Execute() {
    while (!Terminated.load(std::memory_order_acquire)) {
        // The event is never cleared: once a stop has signalled it, every
        // later wait returns at once.
        if (WakeEvent.WaitFor(Interval) != TWaitResult::TimedOut) break;
        if (Terminated.load(std::memory_order_acquire)) break;
        Owner.DoTimer();
    }
}

TThreadTimer::~TThreadTimer() {
    Enabled_ = false;
    UpdateTimer();
}

void TThreadTimer::SetEnabled(bool value) {
    if (value == Enabled_) return;
    Enabled_ = value;
    UpdateTimer();
}

void TThreadTimer::SetInterval(uint32_t milliseconds) {
    if (milliseconds == Interval_) return;
    Interval_ = milliseconds;
    UpdateTimer();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
    // The running thread is stopped before the handler it may be calling is replaced.
    StopThread();
    OnTimer = std::move(handler);
    UpdateTimer();
}

void TThreadTimer::StopThread() {
    if (!Thread) return;
    std::shared_ptr<TTimerThread> thread = std::move(Thread);
    thread->Stop(true);
}

void TThreadTimer::UpdateTimer() {
    StopThread();
    if (Interval_ != 0 && Enabled_ && OnTimer) {
        Thread = std::make_shared<TTimerThread>(*this, Interval_);
        Thread->Start();
    }
}

void TThreadTimer::DoTimer() {
    // A copy, so that a handler that replaces itself or frees the timer keeps
    // running on what it started with; nothing of the timer is touched after
    // the call.
    TTimerEvent handler = OnTimer;
    if (handler) handler(*this);
}

}  // namespace vesora
