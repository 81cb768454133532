// A clock that stands still until the test moves it. Advance fires every timer
// that comes due, in time order, with the clock reading each timer's due time
// while it fires; Sleep moves the time on without firing anything, as a
// blocked caller would. The second reading of a repeated wall time holds as
// set until the clock is set again (readers heed it only where the wall time
// comes twice).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/clock.h"

namespace vesora::ui::testing {

class FakeTimer;

class FakeClock final : public Clock {
public:
    explicit FakeClock(LocalDateTime start = {2024, 3, 14, 10, 0, 0, 0});
    ~FakeClock() override;

    LocalDateTime Now() const override;
    std::unique_ptr<Timer> CreateTimer() override;
    void Sleep(int milliseconds) override;

    void Set(const LocalDateTime& now);
    // The wall clock moves to now while real time stands, as when summer
    // time begins or ends: timers count real time and stay due as long after
    // this moment as they were.
    void Jump(const LocalDateTime& now);
    void Advance(int milliseconds);

    // Milliseconds spent in Sleep since the clock was made.
    int64_t SleptMilliseconds() const { return slept_; }
    int ActiveTimerCount() const;
    // How often Now was read since the clock was made.
    int NowReads() const { return reads_; }

private:
    friend class FakeTimer;
    int64_t now_ = 0;  // milliseconds since 1970-01-01 on the local wall clock
    bool secondReading_ = false;
    int64_t slept_ = 0;
    mutable int reads_ = 0;
    std::vector<FakeTimer*> timers_;
};

}  // namespace vesora::ui::testing
