// Slows password guessing, on both ports together, from three sides:
//   - the failed logins of each peer address: after a few, each further
//     attempt from the address waits before its password is checked, twice
//     as long as the one before, up to a cap;
//   - the failed logins at each user name, from any address, slow further
//     attempts at that name the same way, so that guesses spread over many
//     addresses gain nothing;
//   - once the server has seen many failures within a minute, attempts are
//     checked one at a time at a fixed pace, whoever makes them, so that the
//     total rate of guesses is bounded however many names and addresses
//     they use.
// Every attempt still has its password checked after its wait, so the right
// password gets in from any address. An address's or a name's failures are
// forgotten after a quiet spell, or when a login from it or at it succeeds.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "engine/server/configuration.h"
#include "engine/server/server_clock.h"

namespace vesora {

struct TLoginThrottleSettings {
    int32_t FreeFailures = 3;      // failures from an address answered at once
    int32_t FirstDelayMs = 1000;   // the wait after them, doubled for each further failure
    int32_t MaxDelayMs = 30000;
    int32_t ForgetAfterSeconds = 900;
    // Failures at one user name, from any address, answered at once; the
    // waits after them grow as an address's do.
    int32_t FreeUserFailures = 5;
    // Failures in all within a minute before attempts are paced, and the
    // time between two paced attempts.
    int32_t FreeFailuresPerMinute = 60;
    int32_t PacedIntervalMs = 250;
};

class TLoginThrottle {
public:
    TLoginThrottle(TServerClock& clock, TLoginThrottleSettings settings) : Clock(clock), Settings(settings) {}

    // How long the attempt about to be checked waits, in milliseconds. While
    // attempts are paced this takes the attempt's turn, so it is asked once
    // per attempt.
    int64_t TakeDelay(const std::string& address, const std::string& userName);
    // Counts a failure. True for the failure that starts the address's
    // slowed burst: the one line the burst is logged with.
    bool Failed(const std::string& address, const std::string& userName);
    void Succeeded(const std::string& address, const std::string& userName);
    // Whether the next attempt from the address is slowed (its failure is
    // then not logged on its own).
    bool Slowed(const std::string& address);

private:
    struct TFailures {
        int32_t Count = 0;
        TDateTime Last = 0;
    };
    // Under Lock: forgets the addresses and names quiet for the spell, and
    // the failures in all older than a minute.
    void Forget(TDateTime now);
    int64_t DoublingDelay(int32_t beyond) const;

    TServerClock& Clock;
    const TLoginThrottleSettings Settings;
    std::mutex Lock;
    std::map<std::string, TFailures> Addresses;
    std::map<std::string, TFailures, TConfigNameLess> Users;
    // The times of the latest failures in all, at most FreeFailuresPerMinute.
    std::deque<TDateTime> RecentFailures;
    // While pacing: the earliest time of the next attempt's turn.
    TDateTime NextTurn = 0;
};

}  // namespace vesora
