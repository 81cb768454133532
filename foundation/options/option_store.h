// The option record's file and its rules: the defaults, the load with its
// upgrade resets, the save, and the access-password token kept inside the
// record's head block.
//
// The file holds exactly one record, 76,412 bytes, no header. A save writes a
// temporary file beside it, flushes it and renames it over the old one, so a
// failed save or a crash leaves the previous file whole; the file is readable
// by its owner only (it holds the password token and passwords as typed).
// Nothing is ever read past the record's end: a file of another size is laid
// over the defaults by at most its first 76,412 bytes.
//
// A store borrows its record, environment and boxes; the process-wide store
// over the process-wide record is Comun's (comun.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/message_boxes.h"
#include "foundation/options/option_environment.h"
#include "foundation/options/option_record.h"

namespace vesora {

// One row of the currency defaults: a currency of the euro zone and its
// fixed rate.
struct TCurrencyRow {
    const char* Name;
    const char* Symbol;
    std::uint8_t Decimals;
    double UnitsPerEuro;
};
// The thirteen rows, in the order of the options dialog's list.
std::span<const TCurrencyRow> CurrencyTable();
// The row the currency defaults take for a Windows language id; -1 for none.
int CurrencyRowOfLanguage(std::uint32_t languageId);

// The keys of the password token and of its in-memory copy: fixed texts of
// 12 and 10 bytes, built at run time from the built-in settings.
std::string GetPasswordKey();
std::string GetCacheKey();

class TOptionStore {
public:
    // Kinds of SetAppearanceDefaults.
    enum TAppearanceKind : std::uint8_t { akAll = 0, akFonts = 1, akColours = 2, akWallpaper = 3 };

    // Where the token's place and length are kept, inside the filler.
    static constexpr std::size_t kTokenPlaceOffset = 92;
    static constexpr std::size_t kTokenLengthOffset = 93;
    // The token lies within the filler, which ends at offset 135.
    static constexpr std::size_t kFillerEnd = 136;
    static constexpr std::size_t kMaxTokenLength = kFillerEnd - kTokenPlaceOffset - 2;

    TOptionStore(TOptionRecord& record, std::string path, TOptionEnvironment& environment,
                 Avisos::TMessageBoxes& boxes);

    TOptionRecord& Record() { return record_; }
    const std::string& Path() const { return path_; }
    // The machine the defaults are taken from (currency symbol, monitor).
    TOptionEnvironment& Environment() { return environment_; }
    // False until the record was loaded or reset: saves do nothing until then.
    bool Loaded() const { return loaded_; }

    // Loads the file into the record; true when the record came from an older
    // version of the program. A missing file gives the defaults, saved at
    // once; a file that cannot be read gives an error box and the defaults. A
    // save that fails on the way raises, as SaveOptions does.
    bool LoadOptions();
    // Writes the whole record when it was loaded or reset, then refreshes the
    // password cache. Raises EFCreateError or EWriteError when the file
    // cannot be written; the old file and the record stay as they were.
    void SaveOptions();

    void SetOptionDefaults();
    // Resets the security part of the head block.
    void SetHeadDefaults();
    // The currency fields, from the user's language and currency symbol.
    void SetCurrencyDefaults();
    void SetAppearanceDefaults(std::uint8_t kind);
    // Defaults, loaded, saved.
    void ResetOptions();
    // As ResetOptions, then the upgrade notice.
    void ResetOptionsForUpgrade();
    // Keeps the head block, defaults for the rest, loaded, saved, the notice.
    void ResetOptionsKeepingHead();

    // Stores the access password as its enciphered token at a random place of
    // the filler. The token has as many bytes as the password; one longer
    // than kMaxTokenLength bytes is refused (vesora::Exception) and nothing
    // changes.
    void StorePassword(std::string_view password);
    // The stored token, or an empty text when no password is stored.
    std::string ReadStoredPasswordToken() const;
    // The token enciphered under the cache key, as the last save left it;
    // memory only.
    const std::string& PasswordCache() const { return passwordCache_; }

private:
    void SetFieldDefaults();
    void SetFontDefaults();
    void SetColourDefaults();
    void SetWallpaperDefaults();
    void ShowUpgradeNotice();
    bool ReadFile();

    TOptionRecord& record_;
    std::string path_;
    TOptionEnvironment& environment_;
    Avisos::TMessageBoxes& boxes_;
    bool loaded_ = false;
    std::string passwordCache_;
};

}  // namespace vesora
