// The locales the engine knows: a fixed table from locale id (a Windows
// locale identifier, the number stored in every table header) to the name and
// abbreviation the engine shows and the ICU locale that collates, cases and
// formats for it. Names are fixed texts, not whatever the machine's ICU calls
// a language, because SQL and the components choose a table's locale by name
// and stored tables keep the id: neither may change with the machine.
#pragma once

#include <cstdint>
#include <span>

namespace vesora::vdblb {

struct TKnownLocale {
    uint32_t LocaleId;
    const char* LocaleName;
    const char* LocaleAbbreviation;
    const char* IcuLocale;
};

// Every locale of the table, the German phone-book order included.
std::span<const TKnownLocale> KnownLocales();

// The table's entry for a locale id; nullptr for 0 and for an id the table
// does not hold.
const TKnownLocale* FindKnownLocale(uint32_t localeId);

// The German (Germany) locale and its phone-book sort order, which the locale
// list adds behind the ordinary German entry.
inline constexpr uint32_t GermanGermanyLocaleId = 0x0407;
inline constexpr uint32_t GermanPhoneBookLocaleId = 0x10407;

// True when the locale is one the engine can collate: an id of the table.
// Locale 0 is no locale and is not "installed".
bool IsLocaleInstalled(uint32_t localeId);

}  // namespace vesora::vdblb
