// Time as the database server sees it: the local date and time (session
// times, uptime, the dead-session sweep, the scheduler's windows), the UTC
// date and time it reports to administrators, and its interval timers. The
// server reaches all three through one clock object, so that tests drive the
// sweep and the scheduler on a fake clock (fake_server_clock.h) instead of
// waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os/date_time.h"

namespace vesora {

// An interval timer. Its handler runs only while the timer is enabled, has a
// handler and an interval other than 0; changing the interval or the enabled
// state restarts the wait. Destroying the timer waits for a handler call that
// is running on another thread; after that the handler is never called again.
class TServerTimer {
public:
    using TTimerEvent = std::function<void()>;

    virtual ~TServerTimer() = default;
    virtual void SetInterval(uint32_t milliseconds) = 0;
    virtual void SetEnabled(bool value) = 0;
    virtual void SetOnTimer(TTimerEvent handler) = 0;
};

class TServerClock {
public:
    virtual ~TServerClock() = default;
    // The local date and time.
    virtual TDateTime Now() = 0;
    // The date and time in UTC.
    virtual TDateTime UtcNow() = 0;
    // A new timer, disabled, with an interval of 1,000 ms and no handler.
    virtual std::unique_ptr<TServerTimer> CreateTimer() = 0;
};

// The system's clock; its timers run their handlers on threads of their own.
class TSystemClock final : public TServerClock {
public:
    TDateTime Now() override;
    TDateTime UtcNow() override;
    std::unique_ptr<TServerTimer> CreateTimer() override;
};

}  // namespace vesora
