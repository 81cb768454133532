// What the option defaults and the load need from the machine they run on:
// the width of the monitor the program shows on, the user's language as a
// Windows language id (which chooses the currency defaults), the system's
// currency symbol, the time and random numbers. Tests give their own; the
// program gives TSystemOptionEnvironment with the monitor width from its
// screens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/os/date_time.h"

namespace vesora {

class TOptionEnvironment {
public:
    virtual ~TOptionEnvironment() = default;
    // Width in pixels of the monitor of the active window (of the first
    // monitor when none is active); 0 when there is no monitor.
    virtual int ActiveMonitorWidth() const = 0;
    // 1036 French, 3082 Spanish ...; 0 when the language is not known.
    virtual std::uint32_t UserLanguageId() const = 0;
    // The currency symbol of the user's locale ("€").
    virtual std::string CurrencySymbol() const = 0;
    virtual TDateTime Now() const = 0;
    // A number in [0, range).
    virtual std::uint32_t Random(std::uint32_t range) = 0;
};

// The user's locale (LC_MONETARY, LANG and the like), the local clock and the
// process's generator. Without MonitorWidth the monitor counts as 0 pixels
// wide.
class TSystemOptionEnvironment : public TOptionEnvironment {
public:
    std::function<int()> MonitorWidth;

    int ActiveMonitorWidth() const override;
    std::uint32_t UserLanguageId() const override;
    std::string CurrencySymbol() const override;
    TDateTime Now() const override;
    std::uint32_t Random(std::uint32_t range) override;
};

// The Windows language id of a POSIX locale name ("fr_FR.UTF-8@euro" gives
// 1036, "es_ES" 3082): its language and territory looked up in the engine's
// locale table; a bare language ("fr") takes the table's first entry of that
// language; 0 for "C", "POSIX" and names the table does not hold.
std::uint32_t LanguageIdFromLocaleName(std::string_view name);

}  // namespace vesora
