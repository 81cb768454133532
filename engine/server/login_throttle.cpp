/*
 * Counts failed logins per address and per user name, keeps the times of recent ones, and derives
 * a wait from them. The caller asks TakeDelay before checking a password, does the waiting itself,
 * and reports the outcome to Failed or Succeeded. The public methods take Lock, which is not
 * recursive, so the private helpers must not take it again.
 */
#include "engine/server/login_throttle.h"

#include <algorithm>
#include <cmath>

namespace vesora {

namespace {

constexpr TDateTime MillisecondsPerDay = 86400000.0;
constexpr TDateTime Minute = 1.0 / (24 * 60);

// Looks up without inserting, so asking about an unknown key does not grow the map.
template <typename Map>
int32_t CountOf(const Map& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? 0 : found->second.Count;
}

}  // namespace

void TLoginThrottle::Forget(TDateTime now) {
    const TDateTime quiet = Settings.ForgetAfterSeconds / 86400.0;
    auto stale = [&](const auto& entry) { return now - entry.second.Last >= quiet; };
    std::erase_if(Addresses, stale);
    std::erase_if(Users, stale);
    while (!RecentFailures.empty() && now - RecentFailures.front() >= Minute) RecentFailures.pop_front();
}

// With the default settings an address waits 1000 ms after 3 failures, 2000 after 4, and 30000
// after 8, where 32000 meets the cap.
int64_t TLoginThrottle::DoublingDelay(int32_t beyond) const {
    if (beyond < 0) return 0;
    // Doubling stops well before the shift could overflow.
    const int64_t delay = int64_t{Settings.FirstDelayMs} << std::min(beyond, 30);
    return std::min<int64_t>(delay, Settings.MaxDelayMs);
}

int64_t TLoginThrottle::TakeDelay(const std::string& address, const std::string& userName) {
    std::lock_guard guard(Lock);
    const TDateTime now = Clock.Now();
    Forget(now);
    int64_t delay = std::max(DoublingDelay(CountOf(Addresses, address) - Settings.FreeFailures),
                             DoublingDelay(CountOf(Users, userName) - Settings.FreeUserFailures));
    // Three attempts at the same moment with no delay of their own get 0, 250 and 500 ms by
    // default.
    if (Settings.FreeFailuresPerMinute > 0 &&
        RecentFailures.size() >= static_cast<std::size_t>(Settings.FreeFailuresPerMinute)) {
        // Each attempt takes the next turn after its own wait; turns are a
        // pace apart, so checks in all run at most at that pace.
        const TDateTime turn = std::max(now + delay / MillisecondsPerDay, NextTurn);
        NextTurn = turn + Settings.PacedIntervalMs / MillisecondsPerDay;
        delay = std::llround((turn - now) * MillisecondsPerDay);
    }
    return delay;
}

bool TLoginThrottle::Failed(const std::string& address, const std::string& userName) {
    std::lock_guard guard(Lock);
    const TDateTime now = Clock.Now();
    Forget(now);
    RecentFailures.push_back(now);
    // A limit of zero or less empties the queue.
    while (RecentFailures.size() > static_cast<std::size_t>(std::max(Settings.FreeFailuresPerMinute, 0)))
        RecentFailures.pop_front();
    TFailures& user = Users[userName];
    user.Count = std::min(user.Count + 1, 1 << 20);
    user.Last = now;
    TFailures& failures = Addresses[address];
    failures.Count = std::min(failures.Count + 1, 1 << 20);
    failures.Last = now;
    // Equality, not "at least", makes this true once per burst; the user name's count plays no
    // part.
    return failures.Count == Settings.FreeFailures;
}

// The recent failures stay, so a successful login does not end pacing.
void TLoginThrottle::Succeeded(const std::string& address, const std::string& userName) {
    std::lock_guard guard(Lock);
    Addresses.erase(address);
    Users.erase(userName);
}

bool TLoginThrottle::Slowed(const std::string& address) {
    std::lock_guard guard(Lock);
    Forget(Clock.Now());
    return CountOf(Addresses, address) >= Settings.FreeFailures;
}

}  // namespace vesora
