// Slows password guessing: the failed logins of each peer address, on both
// ports together. After a few failures, each further attempt from the
// address waits before its password is checked, twice as long as the one
// before, up to a cap. An address's failures are forgotten after a quiet
// spell, or when a login from it succeeds.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/server/server_clock.h"

namespace vesora {

struct TLoginThrottleSettings {
    int32_t FreeFailures = 3;      // failures answered at once
    int32_t FirstDelayMs = 1000;   // the wait after them, doubled for each further failure
    int32_t MaxDelayMs = 30000;
    int32_t ForgetAfterSeconds = 900;
};

class TLoginThrottle {
public:
    TLoginThrottle(TServerClock& clock, TLoginThrottleSettings settings) : Clock(clock), Settings(settings) {}

    // How long the next attempt from the address waits, in milliseconds.
    int64_t DelayFor(const std::string& address);
    // Counts a failure. True for the failure that starts the address's
    // slowed burst: the one line the burst is logged with.
    bool Failed(const std::string& address);
    void Succeeded(const std::string& address);
    // Whether the next attempt from the address is slowed (its failure is
    // then not logged on its own).
    bool Slowed(const std::string& address);

private:
    struct TFailures {
        int32_t Count = 0;
        TDateTime Last = 0;
    };
    // Under Lock: the address's failures, forgetting those of a quiet spell
    // (and every other address's that has been quiet as long).
    int32_t CountFor(const std::string& address);

    TServerClock& Clock;
    const TLoginThrottleSettings Settings;
    std::mutex Lock;
    std::map<std::string, TFailures> Addresses;
};

}  // namespace vesora
