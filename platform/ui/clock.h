// The time of day and the timers every control and form runs on. Nothing in
// the user interface reads the system time or starts a QTimer directly: it asks
// the current Clock (ui_services.h), so that tests replace it with a clock they
// move by hand and no test waits for real time to pass.
//
// A Timer behaves like a form's timer component: it fires OnTimer every
// Interval milliseconds while it is active; an interval of 0 never fires;
// changing the interval of a running timer starts a new whole interval. An
// error a tick lets out reaches the program's exception handler.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vesora::ui {

using Date = std::chrono::year_month_day;

// A local date and time, as the user's wall clock shows it.
struct LocalDateTime {
    int Year = 2000;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    // The second time this wall time comes, in the hour repeated when summer
    // time ends (the clocks went back and read it again); false elsewhere.
    bool SecondReading = false;

    Date ToDate() const;
    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
    // Starts counting a whole interval from now; a running timer restarts.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    // Called on every tick; may stop, restart or re-time its own timer.
    std::function<void()> OnTimer;

    // Runs OnTimer; an error it lets out goes to the program's handler, so
    // that a tick never ends the program (a timer's tick is an event
    // handler: nothing above it can handle the error).
    void Tick() noexcept;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime Now() const = 0;
    // A stopped timer with interval 1000.
    virtual std::unique_ptr<Timer> CreateTimer() = 0;
    // Blocks the caller for the given time; no timer fires meanwhile.
    virtual void Sleep(int milliseconds) = 0;

    Date Today() const { return Now().ToDate(); }
};

// The wall clock and Qt timers of the running program.
class SystemClock final : public Clock {
public:
    LocalDateTime Now() const override;
    std::unique_ptr<Timer> CreateTimer() override;
    void Sleep(int milliseconds) override;
};

}  // namespace vesora::ui
