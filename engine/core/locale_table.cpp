// The fixed table of locales. Identifiers and texts never change: stored
// tables carry the identifier, SQL names the locale by its text. The ICU
// locale may carry a collation keyword where the identifier's sort id asks
// for a variant order.
#include "engine/core/locale_table.h"

#include <algorithm>
#include <array>

namespace vesora::vdblb {

namespace {

// In ascending order of identifier, so that a lookup is a binary search.
constexpr std::array<TKnownLocale, 75> Locales{{
    {0x0401, "Arabic (Saudi Arabia)", "ARA", "ar_SA"},
    {0x0402, "Bulgarian", "BGR", "bg_BG"},
    {0x0403, "Catalan", "CAT", "ca_ES"},
    {0x0404, "Chinese (Taiwan)", "CHT", "zh_TW"},
    {0x0405, "Czech", "CSY", "cs_CZ"},
    {0x0406, "Danish", "DAN", "da_DK"},
    {0x0407, "German (Germany)", "DEU", "de_DE"},
    {0x0408, "Greek", "ELL", "el_GR"},
    {0x0409, "English (United States)", "ENU", "en_US"},
    {0x040A, "Spanish (Traditional Sort)", "ESP", "es_ES@collation=traditional"},
    {0x040B, "Finnish", "FIN", "fi_FI"},
    {0x040C, "French (France)", "FRA", "fr_FR"},
    {0x040D, "Hebrew", "HEB", "he_IL"},
    {0x040E, "Hungarian", "HUN", "hu_HU"},
    {0x040F, "Icelandic", "ISL", "is_IS"},
    {0x0410, "Italian (Italy)", "ITA", "it_IT"},
    {0x0411, "Japanese", "JPN", "ja_JP"},
    {0x0412, "Korean", "KOR", "ko_KR"},
    {0x0413, "Dutch (Netherlands)", "NLD", "nl_NL"},
    {0x0414, "Norwegian (Bokmal)", "NOR", "nb_NO"},
    {0x0415, "Polish", "PLK", "pl_PL"},
    {0x0416, "Portuguese (Brazil)", "PTB", "pt_BR"},
    {0x0418, "Romanian", "ROM", "ro_RO"},
    {0x0419, "Russian", "RUS", "ru_RU"},
    {0x041A, "Croatian", "HRV", "hr_HR"},
    {0x041B, "Slovak", "SKY", "sk_SK"},
    {0x041C, "Albanian", "SQI", "sq_AL"},
    {0x041D, "Swedish", "SVE", "sv_SE"},
    {0x041E, "Thai", "THA", "th_TH"},
    {0x041F, "Turkish", "TRK", "tr_TR"},
    {0x0421, "Indonesian", "IND", "id_ID"},
    {0x0422, "Ukrainian", "UKR", "uk_UA"},
    {0x0423, "Belarusian", "BEL", "be_BY"},
    {0x0424, "Slovenian", "SLV", "sl_SI"},
    {0x0425, "Estonian", "ETI", "et_EE"},
    {0x0426, "Latvian", "LVI", "lv_LV"},
    {0x0427, "Lithuanian", "LTH", "lt_LT"},
    {0x0429, "Farsi", "FAR", "fa_IR"},
    {0x042A, "Vietnamese", "VIT", "vi_VN"},
    {0x042D, "Basque", "EUQ", "eu_ES"},
    {0x042F, "Macedonian", "MKI", "mk_MK"},
    {0x0436, "Afrikaans", "AFK", "af_ZA"},
    {0x0438, "Faroese", "FOS", "fo_FO"},
    {0x0439, "Hindi", "HIN", "hi_IN"},
    {0x043E, "Malay (Malaysia)", "MSL", "ms_MY"},
    {0x0456, "Galician", "GLC", "gl_ES"},
    {0x0804, "Chinese (PRC)", "CHS", "zh_CN"},
    {0x0807, "German (Switzerland)", "DES", "de_CH"},
    {0x0809, "English (United Kingdom)", "ENG", "en_GB"},
    {0x080A, "Spanish (Mexico)", "ESM", "es_MX"},
    {0x080C, "French (Belgium)", "FRB", "fr_BE"},
    {0x0810, "Italian (Switzerland)", "ITS", "it_CH"},
    {0x0813, "Dutch (Belgium)", "NLB", "nl_BE"},
    {0x0814, "Norwegian (Nynorsk)", "NON", "nn_NO"},
    {0x0816, "Portuguese (Portugal)", "PTG", "pt_PT"},
    {0x081A, "Serbian (Latin)", "SRL", "sr_Latn_RS"},
    {0x081D, "Swedish (Finland)", "SVF", "sv_FI"},
    {0x0C04, "Chinese (Hong Kong S.A.R.)", "ZHH", "zh_HK"},
    {0x0C07, "German (Austria)", "DEA", "de_AT"},
    {0x0C09, "English (Australia)", "ENA", "en_AU"},
    {0x0C0A, "Spanish (International Sort)", "ESN", "es_ES"},
    {0x0C0C, "French (Canada)", "FRC", "fr_CA"},
    {0x0C1A, "Serbian (Cyrillic)", "SRB", "sr_Cyrl_RS"},
    {0x1004, "Chinese (Singapore)", "ZHI", "zh_SG"},
    {0x1007, "German (Luxembourg)", "DEL", "de_LU"},
    {0x1009, "English (Canada)", "ENC", "en_CA"},
    {0x100C, "French (Switzerland)", "FRS", "fr_CH"},
    {0x1407, "German (Liechtenstein)", "DEC", "de_LI"},
    {0x1409, "English (New Zealand)", "ENZ", "en_NZ"},
    {0x140C, "French (Luxembourg)", "FRL", "fr_LU"},
    {0x1809, "English (Ireland)", "ENI", "en_IE"},
    {0x180C, "French (Monaco)", "FRM", "fr_MC"},
    {0x1C09, "English (South Africa)", "ENS", "en_ZA"},
    {0x2C0A, "Spanish (Argentina)", "ESS", "es_AR"},
    {GermanPhoneBookLocaleId, "German (German Phone Book)", "DEP", "de_DE@collation=phonebook"},
}};

// Checked at compile time, because the binary search in FindKnownLocale gives wrong answers on an
// unsorted table. A new row must go in at its id's place, and the array size must grow with it: a
// size larger than the number of rows leaves zero-filled entries at the end, whose id 0 after
// 0x10407 fails this check too. Two rows with the same id would pass, since neither is less than
// the other, and the search would then only reach the first.
static_assert(std::is_sorted(Locales.begin(), Locales.end(),
                             [](const TKnownLocale& a, const TKnownLocale& b) { return a.LocaleId < b.LocaleId; }));

}  // namespace

// The span views the static array itself, so it stays valid for the whole run and nothing is
// copied. The order is by id and not by name: the phone-book entry, 0x10407, comes last, far from
// ordinary German at 0x0407.
std::span<const TKnownLocale> KnownLocales() { return Locales; }

// The pointer returned goes into the static table, so callers may keep it and must not free it.
const TKnownLocale* FindKnownLocale(uint32_t localeId) {
    // Comparisons ask for the same locale many times in a row.
    thread_local const TKnownLocale* last = nullptr;
    // The remembered entry is per thread, so no lock is needed, and it can't go stale because the
    // table is constant.
    if (last != nullptr && last->LocaleId == localeId) return last;
    // Yields the first entry whose id is not below the one asked for, which need not be a match:
    // 0x0417 lands on 0x0418, Romanian.
    auto it = std::lower_bound(Locales.begin(), Locales.end(), localeId,
                               [](const TKnownLocale& entry, uint32_t id) { return entry.LocaleId < id; });
    // The end test must come first, as an id above 0x10407 leaves no entry to read. Id 0 lands on
    // the first entry, 0x0401, and is turned away by the comparison.
    if (it == Locales.end() || it->LocaleId != localeId) return nullptr;
    // Set only on a hit, so an unknown id leaves the previous entry remembered and is searched for
    // again on each call.
    last = &*it;
    return last;
}

// Asks the table alone, not ICU. A true result also leaves the entry remembered, so a
// FindKnownLocale for the same id next on this thread skips the search.
bool IsLocaleInstalled(uint32_t localeId) { return FindKnownLocale(localeId) != nullptr; }

}  // namespace vesora::vdblb
