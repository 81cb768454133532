// The option environment of the running system.
#include "foundation/options/option_environment.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>

#include "engine/core/locale_table.h"
#include "platform/os/random.h"

namespace vesora {

// Answers from the process environment at each call and stores no result. The language id is
// parsed from the variables' text, while the currency symbol comes from the C library's locale.
int TSystemOptionEnvironment::ActiveMonitorWidth() const {
    return MonitorWidth ? MonitorWidth() : 0;
}

// The first variable that is set and not empty decides alone: LC_ALL=C with LANG=fr_FR gives 0,
// not 1036.
std::uint32_t TSystemOptionEnvironment::UserLanguageId() const {
    for (const char* variable : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return LanguageIdFromLocaleName(value);
    }
    return 0;
}

std::string TSystemOptionEnvironment::CurrencySymbol() const {
    locale_t monetary = newlocale(LC_MONETARY_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (monetary == static_cast<locale_t>(0)) return {};
    // The local symbol alone ("€"), without the position mark CRNCYSTR has.
    std::string symbol = nl_langinfo_l(CURRENCY_SYMBOL, monetary);
    // The symbol's text belongs to the locale object, so it must be copied into the string before
    // this call.
    freelocale(monetary);
    return symbol;
}

TDateTime TSystemOptionEnvironment::Now() const {
    return vesora::Now();
}

std::uint32_t TSystemOptionEnvironment::Random(std::uint32_t range) {
    return vesora::Random(range);
}

std::uint32_t LanguageIdFromLocaleName(std::string_view name) {
    // "fr_FR.UTF-8@euro": language and territory before the code set and the
    // modifier.
    const std::size_t end = name.find_first_of(".@");
    const std::string_view tag = name.substr(0, end);
    if (tag.empty() || tag == "C" || tag == "POSIX") return 0;
    const bool bareLanguage = tag.find('_') == std::string_view::npos;
    for (const vdblb::TKnownLocale& locale : vdblb::KnownLocales()) {
        const std::string_view icu = locale.IcuLocale;
        if (icu == tag) return locale.LocaleId;
        // The size test guards the index after it, and the underscore stops a bare language from
        // matching a longer code that begins with the same letters. A tag with a territory needs
        // an exact match.
        if (bareLanguage && icu.size() > tag.size() && icu.substr(0, tag.size()) == tag &&
            icu[tag.size()] == '_')
            return locale.LocaleId;
    }
    return 0;
}

}  // namespace vesora
