// The entries of the engine object's locale list and the format settings of a
// locale. Entry 0 of the list is always "ANSI Standard" (locale id 0: byte
// order and fixed format settings, whatever the machine's language); the
// entries behind it are the locales of the fixed locale table in ascending
// order of their names. The list is built once, while the engine object is
// set up, and never changes afterwards.
//
// The character order of a locale lists the 256 byte values from the lowest
// to the highest: bytes 0 to 30 in place, then bytes 31 to 255 as the
// locale's collation orders them when each is read as one character. A byte
// of 128 to 254 is no character on its own in UTF-8 and reads as U+FFFD; byte
// 255 reads as U+FFFF, above everything. Position 0 is therefore always byte
// 0 and position 255 byte 255: the lowest and highest key fill values.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/os/formatting.h"
#include "platform/os/object.h"

namespace vesora {

class TDataEngine;

using TCharOrder = std::array<uint8_t, 256>;

// The format settings of one locale: the same members as the process-wide
// FormatSettings that the engine's text, number and date conversions read.
using TLocaleSettings = TFormatSettings;

inline constexpr uint32_t AnsiStandardLocaleId = 0;
inline constexpr const char* AnsiStandardLocaleName = "ANSI Standard";
inline constexpr const char* AnsiStandardLocaleAbbreviation = "ANSI";

class TDataLocale : public TObject {
public:
    explicit TDataLocale(TDataEngine* Engine) : Engine(Engine) {}

    TDataEngine* Engine;
    uint32_t LocaleId = 0;
    std::string LocaleName;
    std::string LocaleAbbreviation;

    // The character order, built on the first call; threads that ask at once
    // wait for the one that builds it.
    const TCharOrder& GetCharOrder();
    bool OrderBuilt() const { return Built; }

private:
    std::once_flag OrderOnce;
    bool Built = false;
    TCharOrder CharOrder{};
};

// Runs conversions under another locale's format settings: takes the engine
// lock, saves the process-wide settings, installs the locale's; the
// destructor puts the saved settings back and leaves the lock, also when the
// conversions fail.
class TLocaleFormatScope {
public:
    TLocaleFormatScope(TDataEngine& Engine, uint32_t LocaleId);
    ~TLocaleFormatScope();
    TLocaleFormatScope(const TLocaleFormatScope&) = delete;
    TLocaleFormatScope& operator=(const TLocaleFormatScope&) = delete;

private:
    TDataEngine& Engine;
    TLocaleSettings Saved;
};

}  // namespace vesora
