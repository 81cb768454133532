// The engine's locale list, character orders and locale format settings.
// Format settings of a locale other than 0 come from ICU's data for the
// locale; ICU date patterns are turned into the platform's format pictures
// and ICU currency patterns into the platform's currency format codes.
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/core/data_engine.h"
#include "engine/core/locale_table.h"
#include "engine/core/text_routines.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// --- Character orders ------------------------------------------------------------

// A byte read as one character of UTF-8 text.
char32_t ByteAsCharacter(uint8_t byte) {
    // Only bytes below 0x80 are whole characters in UTF-8. The others get U+FFFD and so look alike
    // to a comparison, except the byte equal to HighestKeyChar, whose U+FFFF keeps it distinct
    // from them.
    if (byte < 0x80) return byte;
    return byte == vdblb::HighestKeyChar ? char32_t{0xFFFF} : char32_t{0xFFFD};
}

// Position i holds byte i. GetCharOrder uses this as the starting point of its sort, and
// GetLocaleCharOrder returns it when there is no locale at all.
TCharOrder IdentityOrder() {
    TCharOrder order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint8_t>(i);
    return order;
}

// --- ICU texts ------------------------------------------------------------------------

constexpr int32_t IcuTextCapacity = 1024;

std::string ToUtf8(const UChar* text, int32_t length) {
    std::string out;
    for (int32_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        // A surrogate pair is joined into one code point before encoding: D83D DE00 gives 0x10000
        // + (0x3D << 10) + 0x200 = 0x1F600. The check on i + 1 keeps a high surrogate at the end
        // from reading past the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);
    }
    return out;
}

// Locale data often uses the no-break space (U+00A0) and the narrow no-break space (U+202F) where
// a plain blank would be expected, so all three count as a space.
bool IsSpaceChar(UChar c) { return c == u' ' || c == 0x00A0 || c == 0x202F; }
// ICU reserves just the ASCII letters as pattern fields. Any other letter, such as a CJK year
// mark, is literal text even without quotes.
bool IsPatternLetter(UChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// An ICU date pattern as a picture of the platform's formatter: y, M and L, d
// and E become yyyy or yy, m to mmmm, d or dd, ddd or dddd; quoted literals
// stay literal; other pattern letters (eras and the like) are dropped.
std::string DatePicture(std::u16string_view pattern) {
    // Example: "EEEE, d 'de' MMMM y" becomes dddd, d "de" mmmm yyyy. An empty pattern gives an
    // empty picture, which SetIfGiven then ignores.
    std::string out;
    // The loop header does not advance i. Each branch must move it past what it consumed, or the
    // loop would not end.
    for (std::size_t i = 0; i < pattern.size();) {
        const UChar c = pattern[i];
        if (c == u'\'') {
            std::string literal;
            std::size_t j = i + 1;
            for (; j < pattern.size(); ++j) {
                // Inside a literal a doubled quote stands for one quote character and does not end
                // the literal. A literal that is never closed runs to the end of the pattern, and
                // i then lands beyond the size, which ends the outer loop.
                if (pattern[j] == u'\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                        literal += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                literal += ToUtf8(&pattern[j], 1);
            }
            if (j == i + 1) literal = "'";  // '' is one quote
            out += '"' + literal + '"';
            i = j + 1;
            continue;
        }
        if (!IsPatternLetter(c)) {
            out += IsSpaceChar(c) ? std::string(" ") : ToUtf8(&pattern[i], 1);
            ++i;
            continue;
        }
        // The length of a run of the same letter selects the form of the field, so the whole run
        // is measured before it is translated.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
            case u'y':
            case u'Y':
            case u'u':
                // Only a run of exactly two means a two-digit year. A single y in ICU is the full
                // year, so "y" must become yyyy and not a short form.
                out += run == 2 ? "yy" : "yyyy";
                break;
            case u'M':
            case u'L':
                // Runs above four are cut to mmmm: the narrow form MMMMM is written with the full
                // month name.
                out += std::string(std::min<std::size_t>(run, 4), 'm');
                break;
            case u'd':
                out += run == 1 ? "d" : "dd";
                break;
            case u'E':
            case u'c':
            case u'e':
                // One to three letters give the short day name, four or more the long one. Since
                // the picture uses d for day numbers too, a weekday never gets fewer than three.
                out += run <= 3 ? "ddd" : "dddd";
                break;
            default:
                break;
        }
        i += run;
    }
    // Dropped letters can leave separators at the ends.
    return Trim(out);
}

// The first separator character of a pattern (outside quotes), when it is one byte.
char FirstSeparator(std::u16string_view pattern, char fallback) {
    // A doubled quote flips this flag twice and so leaves it as it was.
    bool quoted = false;
    for (UChar c : pattern) {
        if (c == u'\'') quoted = !quoted;
        if (quoted || c == u'\'' || IsPatternLetter(c) || IsSpaceChar(c) || c == u',') continue;
        // The first candidate decides: "dd.MM.yy" gives '.', while a pattern whose first candidate
        // is not ASCII gives the fallback at once, because the setting holds a single char. Commas
        // were skipped above and are never chosen.
        return c < 0x80 ? static_cast<char>(c) : fallback;
    }
    return fallback;
}

// A currency pattern reduced to its shape: C the symbol, N the number, "-",
// parentheses and one blank for any space; then the platform's code for it.
std::string CurrencyShape(std::u16string_view pattern) {
    // Examples: "¤#,##0.00" gives "CN" and "#,##0.00 ¤" gives "N C". Characters that fit no
    // branch, such as invisible direction marks, are left out so that they cannot spoil the match
    // in ShapeCode.
    std::string shape;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const UChar c = pattern[i];
        if (c == 0x00A4) {
            shape += 'C';
        } else if (c == u'#' || c == u'0' || c == u',' || c == u'.' || c == u'@' || (c >= u'1' && c <= u'9')) {
            // All digit places, grouping and decimal marks of one number collapse into a single N.
            if (shape.empty() || shape.back() != 'N') shape += 'N';
        } else if (c == u'-' || c == u'(' || c == u')') {
            shape += static_cast<char>(c);
        } else if (IsSpaceChar(c)) {
            if (shape.empty() || shape.back() != ' ') shape += ' ';
        }
    }
    return shape;
}

// The code is the position of the shape in the list, so the order of the callers' lists is part of
// the result and must not be changed. With {"CN", "NC", "C N", "N C"} the shape "N C" gives 3.
int ShapeCode(const std::string& shape, std::initializer_list<std::string_view> codes, int fallback) {
    int code = 0;
    for (std::string_view candidate : codes) {
        if (shape == candidate) return code;
        ++code;
    }
    return fallback;
}

// UNumberFormat and UDateFormat are both void: one owner type each.
using TNumberFormatPtr = std::unique_ptr<UNumberFormat, void (*)(UNumberFormat*)>;
using TDateFormatPtr = std::unique_ptr<UDateFormat, void (*)(UDateFormat*)>;

std::u16string NumberPattern(UNumberFormat* format) {
    UChar buffer[IcuTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    // The false asks for the unlocalized pattern, in which '#', '0', ',' and '.' have their
    // standard meaning. CurrencyShape depends on that.
    const int32_t length = unum_toPattern(format, false, buffer, IcuTextCapacity, &status);
    // A pattern longer than the buffer also counts as a failure in ICU, so a cut-off text is never
    // returned.
    if (U_FAILURE(status)) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length));
}

// A failure gives an empty string, which SetIfGiven and SetCharIfGiven take as "keep the present
// value".
std::string NumberSymbol(UNumberFormat* format, UNumberFormatSymbol symbol) {
    UChar buffer[IcuTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = unum_getSymbol(format, symbol, buffer, IcuTextCapacity, &status);
    return U_FAILURE(status) ? std::string() : ToUtf8(buffer, length);
}

std::u16string DatePattern(UDateFormat* format) {
    UChar buffer[IcuTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    // Unlocalized here too, so that DatePicture and the search for the hour field meet the
    // standard pattern letters.
    const int32_t length = udat_toPattern(format, false, buffer, IcuTextCapacity, &status);
    if (U_FAILURE(status)) return {};
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), static_cast<std::size_t>(length));
}

// The base of index depends on the type: months and AM/PM count from 0, weekdays from 1.
std::string DateSymbol(UDateFormat* format, UDateFormatSymbolType type, int32_t index) {
    UChar buffer[IcuTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_getSymbols(format, type, index, buffer, IcuTextCapacity, &status);
    return U_FAILURE(status) ? std::string() : ToUtf8(buffer, length);
}

void SetIfGiven(std::string& member, const std::string& value) {
    if (!value.empty()) member = value;
}

void SetCharIfGiven(char& member, const std::string& value) {
    // The size is in UTF-8 bytes, so only an ASCII symbol is taken. The Arabic decimal separator
    // U+066B needs two bytes and leaves the default in place.
    if (value.size() == 1) member = value[0];
}

// The settings every locale starts from before its own data is read.
TLocaleSettings DefaultLocaleSettings() {
    // The time formats are not set here. Whoever starts from these settings must also call
    // ComposeTimeFormats, as GetLocaleSettings does on both of its paths.
    TLocaleSettings s;
    s.CurrencyString = "$";
    // Codes 0 and 0 stand for the shapes "CN" and "(CN)" in the lists of ReadIcuNumbers: $1 and
    // ($1).
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 0;
    s.ThousandSeparator = ",";
    s.DecimalSeparator = '.';
    s.CurrencyDecimals = 2;
    s.DateSeparator = '/';
    s.ShortDateFormat = "M/d/yyyy";
    s.LongDateFormat = "dddd, MMMM dd, yyyy";
    s.TimeSeparator = ':';
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return s;
}

// With leadingZero and not twentyFourHours the results are "hh:mm AMPM" and "hh:mm:ss AMPM". The
// formats are written with ':' whatever the locale uses; its own separator is kept in
// TimeSeparator.
void ComposeTimeFormats(TLocaleSettings& s, bool leadingZero, bool twentyFourHours) {
    const std::string hour = leadingZero ? "hh" : "h";
    const std::string suffix = twentyFourHours ? "" : " AMPM";
    s.ShortTimeFormat = hour + ":mm" + suffix;
    s.LongTimeFormat = hour + ":mm:ss" + suffix;
}

void ReadIcuNumbers(const char* icuLocale, TLocaleSettings& s) {
    UErrorCode status = U_ZERO_ERROR;
    TNumberFormatPtr decimal(unum_open(UNUM_DECIMAL, nullptr, 0, icuLocale, nullptr, &status), unum_close);
    if (U_SUCCESS(status)) {
        SetCharIfGiven(s.DecimalSeparator, NumberSymbol(decimal.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL));
        SetIfGiven(s.ThousandSeparator, NumberSymbol(decimal.get(), UNUM_GROUPING_SEPARATOR_SYMBOL));
    }
    // ICU calls do nothing when handed a status that already holds a failure, so without this
    // reset a failed decimal format would also stop the currency format from opening.
    status = U_ZERO_ERROR;
    TNumberFormatPtr currency(unum_open(UNUM_CURRENCY, nullptr, 0, icuLocale, nullptr, &status), unum_close);
    // The separators read above stay; the currency members keep their defaults.
    if (U_FAILURE(status)) return;
    SetIfGiven(s.CurrencyString, NumberSymbol(currency.get(), UNUM_CURRENCY_SYMBOL));
    const int32_t decimals = unum_getAttribute(currency.get(), UNUM_FRACTION_DIGITS);
    // A value outside 0 to 9, such as -1 for an attribute ICU cannot give, leaves the default of
    // 2.
    if (decimals >= 0 && decimals <= 9) s.CurrencyDecimals = static_cast<uint8_t>(decimals);
    const std::u16string pattern = NumberPattern(currency.get());
    // ';' parts the positive pattern from an optional negative one. When there is none, find
    // returns npos and substr(0, npos) takes the whole pattern.
    const std::size_t split = pattern.find(u';');
    const std::string positive = CurrencyShape(std::u16string_view(pattern).substr(0, split));
    s.CurrencyFormat = static_cast<uint8_t>(ShapeCode(positive, {"CN", "NC", "C N", "N C"}, 0));
    // Without a negative pattern of its own the locale writes "-" before the positive one.
    const std::string negative =
        split == std::u16string::npos ? "-" + positive : CurrencyShape(std::u16string_view(pattern).substr(split + 1));
    // For "#,##0.00 ¤" without a negative part the shape is "-N C", the ninth entry, so the code
    // is 8. A shape not in the list becomes 0.
    s.NegCurrFormat = static_cast<uint8_t>(ShapeCode(negative,
                                                     {"(CN)", "-CN", "C-N", "CN-", "(NC)", "-NC", "N-C", "NC-",
                                                      "-N C", "-C N", "N C-", "C N-", "C -N", "N- C", "(C N)", "(N C)"},
                                                     0));
}

void ReadIcuDates(const char* icuLocale, TLocaleSettings& s) {
    UErrorCode status = U_ZERO_ERROR;
    // The first argument of udat_open is the time style and the second the date style, so this
    // opens a short date without a time.
    TDateFormatPtr shortDate(udat_open(UDAT_NONE, UDAT_SHORT, icuLocale, nullptr, 0, nullptr, 0, &status), udat_close);
    if (U_SUCCESS(status)) {
        const std::u16string pattern = DatePattern(shortDate.get());
        s.DateSeparator = FirstSeparator(pattern, s.DateSeparator);
        SetIfGiven(s.ShortDateFormat, DatePicture(pattern));
        // The names are symbols of the locale and do not depend on the date style, so the short
        // date format can supply the long names as well. Each name that is missing keeps its
        // English default.
        for (int32_t i = 0; i < 12; ++i) {
            SetIfGiven(s.ShortMonthNames[static_cast<std::size_t>(i)],
                       DateSymbol(shortDate.get(), UDAT_SHORT_MONTHS, i));
            SetIfGiven(s.LongMonthNames[static_cast<std::size_t>(i)], DateSymbol(shortDate.get(), UDAT_MONTHS, i));
        }
        // ICU numbers the weekdays from 1 = Sunday.
        for (int32_t i = 1; i <= 7; ++i) {
            SetIfGiven(s.ShortDayNames[static_cast<std::size_t>(i - 1)],
                       DateSymbol(shortDate.get(), UDAT_SHORT_WEEKDAYS, i));
            SetIfGiven(s.LongDayNames[static_cast<std::size_t>(i - 1)], DateSymbol(shortDate.get(), UDAT_WEEKDAYS, i));
        }
        SetIfGiven(s.TimeAMString, DateSymbol(shortDate.get(), UDAT_AM_PMS, 0));
        SetIfGiven(s.TimePMString, DateSymbol(shortDate.get(), UDAT_AM_PMS, 1));
    }
    status = U_ZERO_ERROR;
    TDateFormatPtr longDate(udat_open(UDAT_NONE, UDAT_FULL, icuLocale, nullptr, 0, nullptr, 0, &status), udat_close);
    if (U_SUCCESS(status)) SetIfGiven(s.LongDateFormat, DatePicture(DatePattern(longDate.get())));

    // These values hold when the time pattern cannot be read or has no hour field. The formats
    // then become "hh:mm" and "hh:mm:ss", replacing those GetLocaleSettings composed before the
    // call.
    bool leadingZero = true, twentyFourHours = true;
    status = U_ZERO_ERROR;
    TDateFormatPtr time(udat_open(UDAT_SHORT, UDAT_NONE, icuLocale, nullptr, 0, nullptr, 0, &status), udat_close);
    if (U_SUCCESS(status)) {
        const std::u16string pattern = DatePattern(time.get());
        // H and k are the 24-hour fields, h and K the 12-hour ones. "h:mm a" gives a run of 1 and
        // no 24 hours, hence "h:mm AMPM"; "HH.mm" gives "hh:mm" with '.' as TimeSeparator.
        const std::size_t hour = pattern.find_first_of(u"HhKk");
        if (hour != std::u16string::npos) {
            std::size_t run = 1;
            while (hour + run < pattern.size() && pattern[hour + run] == pattern[hour]) ++run;
            leadingZero = run >= 2;
            twentyFourHours = pattern[hour] == u'H' || pattern[hour] == u'k';
            const std::size_t after = hour + run;
            // The character right after the hour is the separator only if it is ASCII punctuation.
            // A blank, a quote, a letter or the end of the pattern leaves TimeSeparator as it was.
            if (after < pattern.size() && !IsPatternLetter(pattern[after]) && pattern[after] < 0x80 &&
                pattern[after] != u'\'' && !IsSpaceChar(pattern[after]))
                s.TimeSeparator = static_cast<char>(pattern[after]);
        }
    }
    ComposeTimeFormats(s, leadingZero, twentyFourHours);
}

}  // namespace

// --- TDataLocale ----------------------------------------------------------------------

const TCharOrder& TDataLocale::GetCharOrder() {
    // The order is built on first use, and threads that arrive meanwhile wait for it. If the build
    // throws, the flag stays unset and the next call starts again from the identity order.
    std::call_once(OrderOnce, [this] {
        CharOrder = IdentityOrder();
        if (LocaleId != 0) {
            // Bytes 0 to 30 keep their places and sorting starts at position 31. The sort must be
            // stable: bytes that compare equal, like the many read as U+FFFD, then stay in byte
            // order. The result lists bytes by position; it is not a rank for each byte.
            std::stable_sort(CharOrder.begin() + 31, CharOrder.end(), [this](uint8_t a, uint8_t b) {
                return vdblb::CompareCharByLocale(LocaleId, ByteAsCharacter(a), ByteAsCharacter(b)) < 0;
            });
        }
        Built = true;
    });
    return CharOrder;
}

// --- The engine's list --------------------------------------------------------------------

void TDataEngine::LoadLocales() {
    // The new list is built aside and swapped in at the end, so an exception on the way leaves the
    // present LocaleList untouched.
    std::vector<std::unique_ptr<TDataLocale>> list;
    auto add = [&](const vdblb::TKnownLocale& known) {
        auto locale = std::make_unique<TDataLocale>(this);
        locale->LocaleId = known.LocaleId;
        locale->LocaleName = known.LocaleName;
        locale->LocaleAbbreviation = known.LocaleAbbreviation;
        list.push_back(std::move(locale));
    };
    for (const vdblb::TKnownLocale& known : vdblb::KnownLocales()) {
        // Sort-order variants are not locales of their own, except the German
        // phone-book order, which follows German (Germany).
        if ((known.LocaleId >> 16) != 0 || std::string_view(known.LocaleAbbreviation).empty()) continue;
        add(known);
        // The filter above drops the phone-book entry when the loop reaches it, so adding it here
        // does not list it twice.
        if (known.LocaleId == vdblb::GermanGermanyLocaleId)
            if (const vdblb::TKnownLocale* phoneBook = vdblb::FindKnownLocale(vdblb::GermanPhoneBookLocaleId))
                add(*phoneBook);
    }
    // By name, letter case counting, in the language-neutral collation.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, void (*)(UCollator*)> collator(ucol_open("", &status), ucol_close);
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        // Without a collator the names are still ordered, by plain byte comparison.
        if (!collator) return a->LocaleName < b->LocaleName;
        UErrorCode error = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator.get(), a->LocaleName.data(), static_cast<int32_t>(a->LocaleName.size()),
                                b->LocaleName.data(), static_cast<int32_t>(b->LocaleName.size()), &error) == UCOL_LESS;
    });
    auto ansi = std::make_unique<TDataLocale>(this);
    ansi->LocaleId = AnsiStandardLocaleId;
    ansi->LocaleName = AnsiStandardLocaleName;
    ansi->LocaleAbbreviation = AnsiStandardLocaleAbbreviation;
    // Inserted after the sort so that it is first whatever its name; GetLocaleCharOrder falls back
    // to the front entry and relies on this.
    list.insert(list.begin(), std::move(ansi));
    // The former locales are destroyed when list goes out of scope. Pointers to them, and
    // references to their character orders, must not be used after a reload.
    LocaleList.swap(list);
}

bool TDataEngine::IsValidLocale(uint32_t localeId) const {
    // LocaleList is not consulted, so the answer does not depend on LoadLocales, and a valid id
    // need not be in the list.
    return localeId == AnsiStandardLocaleId || vdblb::IsLocaleInstalled(localeId);
}

bool TDataEngine::LocaleExists(std::string_view name) const {
    return std::any_of(LocaleList.begin(), LocaleList.end(),
                       [&](const auto& locale) { return SameText(locale->LocaleName, name); });
}

uint32_t TDataEngine::GetLocaleId(std::string_view name) const {
    for (const auto& locale : LocaleList)
        if (SameText(locale->LocaleName, name)) return locale->LocaleId;
    // An unknown name gives the same id as the standard locale. A caller that must tell the two
    // apart has to ask LocaleExists.
    return AnsiStandardLocaleId;
}

const TCharOrder& TDataEngine::GetLocaleCharOrder(uint32_t localeId) {
    // Static because a reference to it is returned and must outlive the call.
    static const TCharOrder identity = IdentityOrder();
    for (const auto& locale : LocaleList)
        if (locale->LocaleId == localeId) return locale->GetCharOrder();
    // An id not in the list gets the order of the first entry, the ANSI standard locale that
    // LoadLocales puts there.
    return LocaleList.empty() ? identity : LocaleList.front()->GetCharOrder();
}

void TDataEngine::GetLocaleSettings(uint32_t localeId, TLocaleSettings& settings) const {
    // Everything the caller had in settings is overwritten first, so no value of an earlier locale
    // can remain where ICU gives none.
    settings = DefaultLocaleSettings();
    // The standard locale returns before ICU is asked, so its formats do not vary with the
    // installed locale data: no currency symbol, ISO-like short dates and a 24-hour clock.
    if (localeId == AnsiStandardLocaleId) {
        settings.CurrencyString.clear();
        settings.DateSeparator = '-';
        settings.ShortDateFormat = "yyyy-mm-dd";
        settings.LongDateFormat = "dddd, mmmm dd, yyyy";
        ComposeTimeFormats(settings, true, true);
        return;
    }
    // Needed for an id that is not known: it returns just below with the defaults, which have no
    // time formats of their own.
    ComposeTimeFormats(settings, true, false);
    const vdblb::TKnownLocale* known = vdblb::FindKnownLocale(localeId);
    if (known == nullptr) return;
    ReadIcuNumbers(known->IcuLocale, settings);
    ReadIcuDates(known->IcuLocale, settings);
}

// Saving and restoring copy the whole settings and take no lock themselves; TLocaleFormatScope
// holds the engine's lock around both.
void TDataEngine::SaveFormatSettings(TLocaleSettings& settings) const { settings = FormatSettings; }

void TDataEngine::RestoreFormatSettings(const TLocaleSettings& settings) { FormatSettings = settings; }

// --- Using another locale's settings for a while -----------------------------------------

TLocaleFormatScope::TLocaleFormatScope(TDataEngine& Engine, uint32_t LocaleId) : Engine(Engine) {
    // The lock is held until the destructor runs, not just during the switch, because
    // FormatSettings belongs to the whole engine. Keep such a scope short.
    Engine.Lock();
    try {
        // Must come before the new settings are put in place, since Saved is the only copy of the
        // old ones.
        Engine.SaveFormatSettings(Saved);
        TLocaleSettings settings;
        Engine.GetLocaleSettings(LocaleId, settings);
        Engine.RestoreFormatSettings(settings);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the settings and
        // the lock have to be given back here before the exception goes on.
        Engine.RestoreFormatSettings(Saved);
        Engine.Unlock();
        throw;
    }
}

TLocaleFormatScope::~TLocaleFormatScope() {
    // Restored before unlocking; the other way round, another thread could take the lock and still
    // find the borrowed settings.
    Engine.RestoreFormatSettings(Saved);
    Engine.Unlock();
}

}  // namespace vesora
