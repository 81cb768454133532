// A clock for tests: time stands still until the test moves it, and moving
// it fires every due timer on the test's own thread, in the order their
// moments fall, as often as their intervals fit. A timer is due one interval
// after it was last armed: when it fired, or when it was enabled or given a
// new interval. Time is kept in whole milliseconds, so a timer never drifts.
// One thread drives the clock; timers may be created and destroyed from any.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/server/server_clock.h"

namespace vesora {

class TFakeServerClock final : public TServerClock {
public:
    // Local time starts at `start`; UTC is local time minus `utcOffsetHours`.
    explicit TFakeServerClock(TDateTime start, double utcOffsetHours = 0)
        : Milliseconds(std::llround(start * MSecsPerDay)),
          OffsetMs(std::llround(utcOffsetHours * 3'600'000)) {}

    TDateTime Now() override {
        std::lock_guard guard(Mutex);
        return static_cast<double>(Milliseconds) / MSecsPerDay;
    }
    TDateTime UtcNow() override {
        std::lock_guard guard(Mutex);
        return static_cast<double>(Milliseconds - OffsetMs) / MSecsPerDay;
    }

    // Moves time to `when` without firing anything (a jump of the system clock).
    void Set(TDateTime when) {
        std::lock_guard guard(Mutex);
        Milliseconds = std::llround(when * MSecsPerDay);
    }

    // Moves time forward, firing the timers that fall due on the way.
    void Advance(double seconds) {
        int64_t target;
        {
            std::lock_guard guard(Mutex);
            target = Milliseconds + std::llround(seconds * 1000);
        }
        for (;;) {
            std::shared_ptr<TState> next;
            {
                std::lock_guard guard(Mutex);
                int64_t best = target + 1;
                for (const std::weak_ptr<TState>& weak : Timers) {
                    std::shared_ptr<TState> state = weak.lock();
                    if (!state || !state->Running()) continue;
                    const int64_t due = state->ArmedAt + state->Interval;
                    if (due < best) {
                        best = due;
                        next = state;
                    }
                }
                if (!next) {
                    Milliseconds = target;
                    return;
                }
                Milliseconds = best;
                next->ArmedAt = best;
            }
            std::lock_guard fire(next->FireMutex);
            TServerTimer::TTimerEvent handler;
            {
                std::lock_guard guard(Mutex);
                if (next->Running()) handler = next->Handler;
            }
            if (handler) handler();
        }
    }

    std::unique_ptr<TServerTimer> CreateTimer() override {
        auto state = std::make_shared<TState>();
        std::lock_guard guard(Mutex);
        std::erase_if(Timers, [](const std::weak_ptr<TState>& weak) { return weak.expired(); });
        Timers.push_back(state);
        return std::make_unique<TTimer>(*this, std::move(state));
    }

private:
    struct TState {
        uint32_t Interval = 1000;
        bool Enabled = false;
        TServerTimer::TTimerEvent Handler;
        int64_t ArmedAt = 0;
        std::recursive_mutex FireMutex;  // held while the handler runs; a handler may free its own timer
        bool Running() const { return Enabled && Interval != 0 && Handler != nullptr; }
    };

    class TTimer final : public TServerTimer {
    public:
        TTimer(TFakeServerClock& clock, std::shared_ptr<TState> state)
            : Clock(clock), State(std::move(state)) {}
        ~TTimer() override {
            // Waits for a handler call in progress on another thread.
            std::lock_guard fire(State->FireMutex);
            std::lock_guard guard(Clock.Mutex);
            State->Enabled = false;
            State->Handler = nullptr;
        }
        void SetInterval(uint32_t milliseconds) override {
            std::lock_guard guard(Clock.Mutex);
            if (State->Interval == milliseconds) return;
            State->Interval = milliseconds;
            State->ArmedAt = Clock.Milliseconds;
        }
        void SetEnabled(bool value) override {
            std::lock_guard guard(Clock.Mutex);
            if (State->Enabled == value) return;
            State->Enabled = value;
            State->ArmedAt = Clock.Milliseconds;
        }
        void SetOnTimer(TTimerEvent handler) override {
            std::lock_guard guard(Clock.Mutex);
            State->Handler = std::move(handler);
            State->ArmedAt = Clock.Milliseconds;
        }

    private:
        TFakeServerClock& Clock;
        std::shared_ptr<TState> State;
    };

    std::mutex Mutex;
    int64_t Milliseconds;
    int64_t OffsetMs;
    std::vector<std::weak_ptr<TState>> Timers;
};

}  // namespace vesora
