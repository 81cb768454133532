/*
 * Implements the server's clock on top of system time functions, with a thread timer behind each
 * timer it creates.
 */
#include "engine/server/server_clock.h"

#include "engine/core/os_services.h"
#include "engine/core/thread_timer.h"

namespace vesora {

namespace {

class TSystemTimer final : public TServerTimer {
public:
    void SetInterval(uint32_t milliseconds) override { Timer.SetInterval(milliseconds); }
    void SetEnabled(bool value) override { Timer.SetEnabled(value); }
    void SetOnTimer(TTimerEvent handler) override {
        // Wrapped in the lambda, an empty handler would count as set and throw when called.
        if (handler)
            Timer.SetOnTimer([handler = std::move(handler)](TThreadTimer&) { handler(); });
        else
            Timer.SetOnTimer(nullptr);
    }

private:
    TThreadTimer Timer;
};

}  // namespace

TDateTime TSystemClock::Now() {
    // Unqualified, Now() would find this member and recurse forever.
    return vesora::Now();
}

TDateTime TSystemClock::UtcNow() {
    return vdblb::GetUtcNow();
}

std::unique_ptr<TServerTimer> TSystemClock::CreateTimer() {
    return std::make_unique<TSystemTimer>();
}

}  // namespace vesora
