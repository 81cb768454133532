#include "engine/server/login_throttle.h"

#include <algorithm>

namespace vesora {

int32_t TLoginThrottle::CountFor(const std::string& address) {
    const TDateTime now = Clock.Now();
    const TDateTime quiet = Settings.ForgetAfterSeconds / 86400.0;
    std::erase_if(Addresses, [&](const auto& entry) { return now - entry.second.Last >= quiet; });
    const auto found = Addresses.find(address);
    return found == Addresses.end() ? 0 : found->second.Count;
}

int64_t TLoginThrottle::DelayFor(const std::string& address) {
    std::lock_guard guard(Lock);
    const int32_t beyond = CountFor(address) - Settings.FreeFailures;
    if (beyond < 0) return 0;
    // Doubling stops well before the shift could overflow.
    const int64_t delay = int64_t{Settings.FirstDelayMs} << std::min(beyond, 30);
    return std::min<int64_t>(delay, Settings.MaxDelayMs);
}

bool TLoginThrottle::Failed(const std::string& address) {
    std::lock_guard guard(Lock);
    CountFor(address);
    TFailures& failures = Addresses[address];
    failures.Count = std::min(failures.Count + 1, 1 << 20);
    failures.Last = Clock.Now();
    return failures.Count == Settings.FreeFailures;
}

void TLoginThrottle::Succeeded(const std::string& address) {
    std::lock_guard guard(Lock);
    Addresses.erase(address);
}

bool TLoginThrottle::Slowed(const std::string& address) {
    std::lock_guard guard(Lock);
    return CountFor(address) >= Settings.FreeFailures;
}

}  // namespace vesora
