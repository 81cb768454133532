// Text, path and pattern routines. Collation goes through ICU collators, one
// case-sensitive (primary strength plus the case level: accents ignored, case
// significant, lower case first) and one case-blind (primary strength, given
// upper-cased copies) per locale, opened on first use and kept for the life of
// the process; ICU collators may be shared by threads for comparing.
#include "engine/core/text_routines.h"

#include <unicode/casemap.h>
#include <unicode/bytestream.h>
#include <unicode/stringpiece.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/core/locale_table.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {

namespace {

// --- Collators ----------------------------------------------------------------------

const char* IcuLocaleOf(uint32_t localeId) {
    const TKnownLocale* known = FindKnownLocale(localeId);
    return known ? known->IcuLocale : "";
}

// The place of a locale in tables kept per locale: its place in the locale
// table plus one, 0 for an id the table does not hold. The last id asked is
// remembered per thread, as one statement asks for the same locale per row.
std::size_t LocaleSlot(uint32_t localeId) {
    thread_local uint32_t lastId = 0;
    thread_local std::size_t lastSlot = 0;
    if (localeId == lastId) return lastSlot;
    const TKnownLocale* known = FindKnownLocale(localeId);
    lastSlot = known ? static_cast<std::size_t>(known - KnownLocales().data()) + 1 : 0;
    lastId = localeId;
    return lastSlot;
}

// Tables kept per locale, each worked out the first time it is asked for by
// TBuilder::Build(localeId, table).
template <typename TTable, typename TBuilder>
class TPerLocaleTables {
public:
    const TTable& For(uint32_t localeId) {
        TSlot& slot = slots_[LocaleSlot(localeId)];
        std::call_once(slot.Once, [&] { TBuilder::Build(localeId, slot.Table); });
        return slot.Table;
    }

private:
    struct TSlot {
        std::once_flag Once;
        TTable Table{};
    };
    std::vector<TSlot> slots_ = std::vector<TSlot>(KnownLocales().size() + 1);
};

class TCollators {
public:
    TCollators() : Slots(2 * (KnownLocales().size() + 1)) {}
    ~TCollators() {
        for (TSlot& slot : Slots)
            if (slot.Collator) ucol_close(slot.Collator);
    }

    // The collator of a locale id; an id the table does not know collates
    // as the language-neutral root order.
    const UCollator* Get(uint32_t localeId, bool caseInsensitive) {
        const std::size_t index = LocaleSlot(localeId);
        TSlot& slot = Slots[2 * index + (caseInsensitive ? 1 : 0)];
        std::call_once(slot.Once, [&] { slot.Collator = Open(IcuLocaleOf(localeId), caseInsensitive); });
        return slot.Collator;
    }

private:
    struct TSlot {
        std::once_flag Once;
        UCollator* Collator = nullptr;
    };

    static UCollator* Open(const char* icuLocale, bool caseInsensitive) {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* collator = ucol_open(icuLocale, &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            collator = ucol_open("", &status);
        }
        if (U_FAILURE(status)) return nullptr;
        ucol_setStrength(collator, UCOL_PRIMARY);
        ucol_setAttribute(collator, UCOL_CASE_LEVEL, caseInsensitive ? UCOL_OFF : UCOL_ON, &status);
        return collator;
    }

    std::vector<TSlot> Slots;
};

TCollators& Collators() {
    static TCollators collators;
    return collators;
}

// UTF-16 for ICU, with the engine's key fill byte 0xFF read as U+FFFF, the
// highest code point in every collation; other ill-formed bytes read as U+FFFD.
std::u16string ToCollationUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) == HighestKeyChar) {
            out += u'\uFFFF';
            ++pos;
            continue;
        }
        const TUtf8Char c = DecodeUtf8(text, pos);
        pos += c.Length;
        if (c.CodePoint >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c.CodePoint - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c.CodePoint - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.CodePoint);
        }
    }
    return out;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The primary order of the characters below U+0800 under a locale's
// collation, worked out once per locale from its collator: rank 0 for a
// character that cannot decide a comparison on its own (one that no weight
// or several weights stand for, one in a contraction or prefix rule, an
// unassigned one), equal ranks for characters that weigh the same ("a", "A"
// and "É"). A character that a contraction or prefix rule holds with others
// (the root's "L" of "L·") is ranked by its weight alone, which it has only
// where no neighbour could join it: the character after it takes a place
// after the first in no contraction and is no mark (a contraction can reach
// over marks), the one before it a place before the last in none. With no contraction joining two ASCII characters, two
// texts that agree up to a pair of ranked characters of different ranks
// compare as those characters do, whatever follows: the collator meets its
// first primary difference there. Ranked characters of equal rank weigh the same
// at the primary level, so the search for that difference goes on past them.
// The key fill byte (read as U+FFFF) ranks above them all where the collator
// weighs U+FFFF above every ranked character, so a range's highest bound is
// met there too.
struct TCollationRanks {
    static constexpr char32_t Size = 0x800;
    std::vector<uint16_t> Ranks;
    // The ranks a case-blind comparison uses: a character that upper-casing
    // changes is first mapped, so it decides nothing as it stands (ASCII
    // letters excepted, which the comparison folds itself); none above ASCII
    // where the locale upper-cases other than character by character.
    std::vector<uint16_t> CaseBlindRanks;
    // Per character: followed or preceded by others in some contraction, a
    // mark, changed by upper-casing.
    static constexpr uint8_t Leads = 1;
    static constexpr uint8_t Trails = 2;
    static constexpr uint8_t Mark = 4;
    static constexpr uint8_t CasedOtherwise = 8;
    std::vector<uint8_t> Flags;
    uint16_t FillRank = 0;
    // Whether upper-casing maps each character on its own, so that equal
    // characters stay equal whatever stands around them.
    bool CommonCasing = false;
};

class TRanks : public TPerLocaleTables<TCollationRanks, TRanks> {
public:
    using TTable = TCollationRanks;

    static void Build(uint32_t localeId, TTable& ranks);
};

bool CommonUpperCasing(uint32_t localeId);

TRanks& CollationRanks() {
    static TRanks ranks;
    return ranks;
}

void TRanks::Build(uint32_t localeId, TTable& order) {
    constexpr char32_t size = TCollationRanks::Size;
    order.Ranks.assign(size, 0);
    order.CaseBlindRanks.assign(size, 0);
    order.Flags.assign(size, TCollationRanks::Leads | TCollationRanks::Trails);
    // The case-blind collator weighs the primary level alone; the other one
    // adds the case level after it, under the same order.
    const UCollator* collator = Collators().Get(localeId, true);
    if (collator == nullptr) return;
    UErrorCode status = U_ZERO_ERROR;
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    bool usable = U_SUCCESS(status) && ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_ON &&
                  U_SUCCESS(status);
    // A contraction or prefix rule with two ASCII characters side by side
    // (Czech "ch", Danish "aa") could join a shared beginning to the first
    // difference: the locale takes no shortcut.
    std::vector<uint8_t> joined(size, 0);
    const int32_t items = usable ? uset_getItemCount(contractions) : 0;
    for (int32_t i = 0; usable && i < items; ++i) {
        UChar32 start = 0, end = 0;
        UChar text[64];
        status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(contractions, i, &start, &end, text, 64, &status);
        if (U_FAILURE(status)) {
            usable = false;
            break;
        }
        if (length == 0) {
            for (UChar32 c = start; c <= end && c < static_cast<UChar32>(size); ++c)
                joined[static_cast<std::size_t>(c)] = TCollationRanks::Leads | TCollationRanks::Trails;
            continue;
        }
        for (int32_t k = 0; k < length; ++k) {
            if (text[k] >= size) continue;
            if (k + 1 < length) joined[text[k]] |= TCollationRanks::Leads;
            if (k > 0) joined[text[k]] |= TCollationRanks::Trails;
            if (text[k] < 0x80 && k + 1 < length && text[k + 1] < 0x80) usable = false;
        }
    }
    std::vector<char32_t> decisive;
    if (usable) {
        for (char32_t c = 0x20; c < size; ++c) {
            // A combining mark can be moved by the canonical order past the
            // characters it follows: it decides nothing where it stands.
            const auto code = static_cast<UChar32>(c);
            if ((c >= 0x7F && c < 0xA0) || uset_contains(expansions, code) ||
                u_charType(code) == U_UNASSIGNED || u_getCombiningClass(code) != 0 ||
                u_getIntPropertyValue(code, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0)
                continue;
            const UChar one = static_cast<UChar>(c);
            // Weighs nothing at the primary level: ignorable.
            if (ucol_strcoll(collator, &one, 1, nullptr, 0) == UCOL_EQUAL) continue;
            decisive.push_back(c);
        }
    }
    uset_close(contractions);
    uset_close(expansions);
    auto compare = [&](char32_t a, char32_t b) {
        const UChar x = static_cast<UChar>(a), y = static_cast<UChar>(b);
        return ucol_strcoll(collator, &x, 1, &y, 1);
    };
    std::stable_sort(decisive.begin(), decisive.end(),
                     [&](char32_t a, char32_t b) { return compare(a, b) == UCOL_LESS; });
    uint16_t rank = 0;
    for (std::size_t i = 0; i < decisive.size(); ++i) {
        if (i == 0 || compare(decisive[i - 1], decisive[i]) != UCOL_EQUAL) ++rank;
        order.Ranks[decisive[i]] = rank;
    }
    const bool fillAbove = !decisive.empty() && std::all_of(decisive.begin(), decisive.end(), [&](char32_t c) {
        const UChar x = static_cast<UChar>(c), fill = u'\uFFFF';
        return ucol_strcoll(collator, &x, 1, &fill, 1) == UCOL_LESS;
    });
    order.FillRank = fillAbove ? static_cast<uint16_t>(rank + 1) : 0;
    order.CommonCasing = CommonUpperCasing(localeId);
    for (char32_t c = 0; c < size; ++c) {
        const bool cased = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_UPPERCASED);
        const bool mark = u_getCombiningClass(static_cast<UChar32>(c)) != 0;
        order.Flags[c] = static_cast<uint8_t>(joined[c] | (mark ? TCollationRanks::Mark : 0) |
                                              (cased ? TCollationRanks::CasedOtherwise : 0));
        const bool kept = c < 0x80 || (order.CommonCasing &&
                                       !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CHANGES_WHEN_UPPERCASED));
        order.CaseBlindRanks[c] = kept ? order.Ranks[c] : 0;
    }
}

int Collate(uint32_t localeId, std::string_view first, std::string_view second, bool caseInsensitive) {
    const UCollator* collator = Collators().Get(localeId, caseInsensitive);
    if (collator == nullptr) return Sign(first.compare(second));
    const char fill = static_cast<char>(HighestKeyChar);
    UCollationResult result;
    if (first.find(fill) == std::string_view::npos && second.find(fill) == std::string_view::npos) {
        UErrorCode status = U_ZERO_ERROR;
        result = ucol_strcollUTF8(collator, first.data(), static_cast<int32_t>(first.size()), second.data(),
                                  static_cast<int32_t>(second.size()), &status);
        if (U_FAILURE(status)) return Sign(first.compare(second));
    } else {
        const std::u16string a = ToCollationUtf16(first);
        const std::u16string b = ToCollationUtf16(second);
        result = ucol_strcoll(collator, reinterpret_cast<const UChar*>(a.data()), static_cast<int32_t>(a.size()),
                              reinterpret_cast<const UChar*>(b.data()), static_cast<int32_t>(b.size()));
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

// A text as far as its first zero byte, then cut to its first length
// characters when a length is given.
std::string_view Bounded(std::string_view text, std::size_t length) {
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    if (length != 0) text = text.substr(0, Utf8Offset(text, length));
    return text;
}

// --- Case mapping ------------------------------------------------------------------

// Whether a locale's language is one of those given by their ICU codes.
bool LanguageIn(uint32_t localeId, std::initializer_list<std::string_view> languages) {
    const char* icu = IcuLocaleOf(localeId);
    const std::string_view language(icu, std::strcspn(icu, "_-@"));
    return std::find(languages.begin(), languages.end(), language) != languages.end();
}

// How a locale maps case, worked out once per locale:
//   - whether it maps ASCII letters plainly (a-z to A-Z and back): Turkish
//     and Azeri map "i" to a dotted capital and "I" to a dotless small letter;
//   - the upper case of every character of two UTF-8 bytes (U+0080 to
//     U+07FF), asked of ICU one character at a time. ICU upper-cases each
//     character on its own, whatever stands around it, under every language
//     but Turkish, Azeri, Lithuanian (dots over i) and Greek (accents
//     dropped); those have no table and always go to ICU whole.
struct TCaseTableSet {
    bool PlainAscii = true;
    bool TwoByteUpper = false;
    // Indexed by code point - 0x80.
    std::vector<std::string> Upper;
};

class TCaseTables : public TPerLocaleTables<TCaseTableSet, TCaseTables> {
public:
    using TTables = TCaseTableSet;

    static void Build(uint32_t localeId, TTables& tables) {
        tables.PlainAscii = !LanguageIn(localeId, {"tr", "az"});
        if (LanguageIn(localeId, {"tr", "az", "lt", "el"})) return;
        const char* icu = IcuLocaleOf(localeId);
        tables.Upper.resize(0x800 - 0x80);
        for (char32_t c = 0x80; c < 0x800; ++c) {
            const std::string source = EncodeUtf8(c);
            std::string& upper = tables.Upper[c - 0x80];
            icu::StringByteSink<std::string> sink(&upper);
            UErrorCode status = U_ZERO_ERROR;
            icu::CaseMap::utf8ToUpper(icu, 0, icu::StringPiece(source.data(), static_cast<int32_t>(source.size())),
                                      sink, nullptr, status);
            if (U_FAILURE(status)) {
                tables.Upper.clear();
                return;
            }
        }
        tables.TwoByteUpper = true;
    }
};

TCaseTables& CaseTables() {
    static TCaseTables tables;
    return tables;
}

// The ASCII mapping of a text of ASCII bytes only.
bool MapAsciiCase(std::string_view text, bool upper, std::string& out) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out[i] = upper ? (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)
                       : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return true;
}

// The upper case of a text of ASCII characters and well-formed characters of
// two bytes only, through the locale's table; false for any other text.
bool MapTwoByteUpper(const TCaseTables::TTables& tables, std::string_view text, std::string& out) {
    out.resize(text.size());
    std::size_t i = 0;
    // The ASCII run in place, then character by character.
    for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i) {
        const char c = text[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (i == text.size()) return true;
    out.resize(i);
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0xC2 || c > 0xDF || i + 1 >= text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80)
            return false;
        const char32_t point = (static_cast<char32_t>(c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
        out += tables.Upper[point - 0x80];
        i += 2;
    }
    return true;
}

// The mapping into out, whose room is reused.
void MapCaseInto(uint32_t localeId, std::string_view text, bool upper, std::string& out) {
    if (localeId == 0) {
        out = upper ? AnsiUpperCase(text) : AnsiLowerCase(text);
        return;
    }
    const TCaseTables::TTables& tables = CaseTables().For(localeId);
    if (tables.PlainAscii &&
        (upper && tables.TwoByteUpper ? MapTwoByteUpper(tables, text, out) : MapAsciiCase(text, upper, out)))
        return;
    out.clear();
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece source(text.data(), static_cast<int32_t>(text.size()));
    if (upper)
        icu::CaseMap::utf8ToUpper(IcuLocaleOf(localeId), 0, source, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower(IcuLocaleOf(localeId), 0, source, sink, nullptr, status);
    if (U_FAILURE(status)) out = upper ? AnsiUpperCase(text) : AnsiLowerCase(text);
}

std::string MapCase(uint32_t localeId, std::string_view text, bool upper) {
    std::string out;
    MapCaseInto(localeId, text, upper, out);
    return out;
}

// Whether the locale upper-cases character by character with the common
// mappings. Turkish and Azeri (the dotted i), Lithuanian (the dot above after
// an i), Greek (accents dropped from capitals) and Armenian have rules that
// look at the locale or at neighbouring characters.
bool CommonUpperCasing(uint32_t localeId) {
    const char* icu = IcuLocaleOf(localeId);
    const std::string_view language(icu, std::strcspn(icu, "_-@"));
    return language != "tr" && language != "az" && language != "lt" && language != "el" && language != "hy";
}

// The text as a case-blind comparison sees it: upper-cased under the locale,
// exactly as a case-insensitive index key is made, so that the two always
// agree. A text whose characters show that upper-casing gives it back
// unchanged (as it gives back a key of such an index) is used as it stands.
std::string_view UpperForComparison(uint32_t localeId, std::string_view text, std::string& buffer) {
    if (IsOwnUpperCase(localeId, text)) return text;
    buffer = MapCase(localeId, text, true);
    return buffer;
}

void MapCaseInPlace(uint32_t localeId, char* text, std::size_t capacity, bool upper) {
    if (text == nullptr || capacity == 0) return;
    const std::size_t length = strnlen(text, capacity);
    std::string mapped = CutUtf8(MapCase(localeId, std::string_view(text, length), upper), capacity - 1);
    std::memcpy(text, mapped.data(), mapped.size());
    const std::size_t used = std::min(std::max(length, mapped.size()) + 1, capacity);
    std::memset(text + mapped.size(), 0, used - mapped.size());
}

// --- Characters for pattern matching -----------------------------------------------

// One character of a text as LIKE sees it: under a locale a base character
// with the non-spacing marks that follow it (so a decomposed "é" is one
// character, as the precomposed one is); under locale 0 one code point.
std::size_t LikeCharLength(uint32_t localeId, std::string_view text, std::size_t pos) {
    const bool ascii = pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80;
    std::size_t end = pos + (ascii ? 1 : DecodeUtf8(text, pos).Length);
    if (localeId != 0) {
        // A mark is never an ASCII byte.
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
            const TUtf8Char next = DecodeUtf8(text, end);
            if (u_charType(static_cast<UChar32>(next.CodePoint)) != U_NON_SPACING_MARK) break;
            end += next.Length;
        }
    }
    return end - pos;
}

// LikeCharLength, at once for an ASCII byte followed by another (or by the
// end): one character under every locale.
std::size_t LikeCharAt(uint32_t localeId, std::string_view text, std::size_t pos) {
    if (static_cast<unsigned char>(text[pos]) < 0x80 &&
        (pos + 1 >= text.size() || static_cast<unsigned char>(text[pos + 1]) < 0x80))
        return 1;
    return LikeCharLength(localeId, text, pos);
}

// Which printable ASCII characters a locale's case-sensitive collator takes
// for the same: asked of the collator once per locale, so that pattern
// matching on such characters needs no collation call and still agrees with
// it.
class TAsciiEqualities : public TPerLocaleTables<std::vector<uint8_t>, TAsciiEqualities> {
public:
    static constexpr int kFirst = 0x20, kLast = 0x7E, kCount = kLast - kFirst + 1;
    using TTable = std::vector<uint8_t>;

    static bool Printable(std::string_view c) {
        return c.size() == 1 && static_cast<unsigned char>(c[0]) >= kFirst && static_cast<unsigned char>(c[0]) <= kLast;
    }
    static bool Same(const TTable& table, char a, char b) {
        return table[(static_cast<unsigned char>(a) - kFirst) * kCount + (static_cast<unsigned char>(b) - kFirst)] != 0;
    }
    static bool Printable(unsigned char c) { return c >= kFirst && c <= kLast; }
    // Whether the collator takes the printable character for no other one.
    static bool Alone(const TTable& table, char c) {
        return table[kCount * kCount + (static_cast<unsigned char>(c) - kFirst)] != 0;
    }

    // The pairs first (row by row), then whether each character stands alone.
    static void Build(uint32_t localeId, TTable& equal) {
        equal.assign(kCount * kCount + kCount, 0);
        for (int x = kFirst; x <= kLast; ++x)
            for (int y = kFirst; y <= kLast; ++y) {
                const char first = static_cast<char>(x), second = static_cast<char>(y);
                equal[(x - kFirst) * kCount + (y - kFirst)] =
                    x == y || Collate(localeId, std::string_view(&first, 1), std::string_view(&second, 1), false) == 0;
            }
        for (int x = kFirst; x <= kLast; ++x) {
            bool alone = true;
            for (int y = kFirst; y <= kLast; ++y)
                if (y != x && equal[(x - kFirst) * kCount + (y - kFirst)]) alone = false;
            equal[kCount * kCount + (x - kFirst)] = alone ? 1 : 0;
        }
    }
};

TAsciiEqualities& AsciiEqualities() {
    static TAsciiEqualities equalities;
    return equalities;
}

// Which printable ASCII character, if any, each character of two UTF-8 bytes
// (U+0080 to U+07FF) collates equal to under a locale's case-sensitive
// collator ("É" to "E" under French, "Ø" to none): asked of the collator the
// first time the character meets a pattern, then kept for the process.
// Equality under a collator is transitive, so the one character found stands
// for every printable ASCII character the table of equalities puts with it.
class TTwoByteAscii {
public:
    using TTable = std::vector<std::atomic<uint8_t>>;
    static constexpr uint8_t Unknown = 0, NoneEqual = 1;

    TTable& For(uint32_t localeId) {
        const std::size_t index = LocaleSlot(localeId);
        return slots_[index];
    }

    // The printable ASCII character the code point collates equal to, or
    // NoneEqual. Two threads may both ask the collator; they find the same.
    static uint8_t Equal(uint32_t localeId, TTable& table, char32_t point) {
        std::atomic<uint8_t>& entry = table[point - 0x80];
        uint8_t found = entry.load(std::memory_order_relaxed);
        if (found != Unknown) return found;
        const std::string text = EncodeUtf8(point);
        found = NoneEqual;
        for (int c = TAsciiEqualities::kFirst; c <= TAsciiEqualities::kLast; ++c) {
            const char ascii = static_cast<char>(c);
            if (Collate(localeId, text, std::string_view(&ascii, 1), false) == 0) {
                found = static_cast<uint8_t>(c);
                break;
            }
        }
        entry.store(found, std::memory_order_relaxed);
        return found;
    }

private:
    std::vector<TTable> slots_ = [] {
        std::vector<TTable> slots;
        slots.reserve(KnownLocales().size() + 1);
        for (std::size_t i = 0; i <= KnownLocales().size(); ++i) slots.emplace_back(0x800 - 0x80);
        return slots;
    }();
};

TTwoByteAscii& TwoByteAscii() {
    static TTwoByteAscii tables;
    return tables;
}

// What pattern matching needs of a locale, looked up once per match.
struct TLikeLocale {
    uint32_t LocaleId = 0;
    // The locale's table of printable ASCII equalities (none under locale 0).
    const TAsciiEqualities::TTable* Ascii = nullptr;
    TTwoByteAscii::TTable* TwoByte = nullptr;
};

// The code point of a text that is one well-formed character of two bytes;
// 0 for any other text.
char32_t TwoByteCodePoint(std::string_view c) {
    if (c.size() != 2) return 0;
    const auto lead = static_cast<unsigned char>(c[0]), next = static_cast<unsigned char>(c[1]);
    if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) return 0;
    return (static_cast<char32_t>(lead & 0x1F) << 6) | (next & 0x3F);
}

bool SameLikeChar(const TLikeLocale& locale, std::string_view a, std::string_view b) {
    if (a.size() == 1 && b.size() == 1 && a[0] == b[0]) return true;
    if (locale.LocaleId == 0 || a == b) return a == b;
    if (TAsciiEqualities::Printable(a) && TAsciiEqualities::Printable(b))
        return TAsciiEqualities::Same(*locale.Ascii, a[0], b[0]);
    // A character of two bytes against a printable ASCII one, either way round.
    const bool asciiFirst = TAsciiEqualities::Printable(a);
    if (asciiFirst || TAsciiEqualities::Printable(b)) {
        if (const char32_t point = TwoByteCodePoint(asciiFirst ? b : a)) {
            const uint8_t equal = TTwoByteAscii::Equal(locale.LocaleId, *locale.TwoByte, point);
            return equal != TTwoByteAscii::NoneEqual &&
                   TAsciiEqualities::Same(*locale.Ascii, static_cast<char>(equal), asciiFirst ? a[0] : b[0]);
        }
    }
    return Collate(locale.LocaleId, a, b, false) == 0;
}

std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const TUtf8Char c = DecodeUtf8(text, pos);
        out.push_back(c.CodePoint);
        pos += c.Length;
    }
    return out;
}

bool IsBackslash(char c) { return c == '\\'; }

// The position of the extension's "." in a name: after the last "\", or npos.
std::size_t ExtensionDot(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return dot;
    const std::size_t slash = name.rfind('\\');
    return slash == std::string_view::npos || dot > slash ? dot : std::string_view::npos;
}

}  // namespace

// --- Locale comparisons and case mapping -----------------------------------------

namespace {

// A character of a key text as the rank tables see it: its code point below
// U+0800 (an ASCII letter upper-cased when case is ignored), the fill byte
// apart, or any other character with its continuation bytes, and its length.
struct TKeyChar {
    static constexpr int32_t Fill = -1;
    static constexpr int32_t Other = -2;
    int32_t CodePoint = Other;
    std::size_t Length = 1;
};

TKeyChar KeyCharAt(std::string_view text, std::size_t pos, bool foldAscii) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        const bool lower = foldAscii && byte >= 'a' && byte <= 'z';
        return {lower ? byte - 'a' + 'A' : byte, 1};
    }
    if (byte == HighestKeyChar) return {TKeyChar::Fill, 1};
    std::size_t length = 1;
    while (pos + length < text.size() && (static_cast<unsigned char>(text[pos + length]) & 0xC0) == 0x80) ++length;
    if (byte >= 0xC2 && byte <= 0xDF && length == 2)
        return {((byte & 0x1F) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3F), 2};
    return {TKeyChar::Other, length};
}

// The comparison of two texts of a locale when ranked characters settle it
// where their primary weights first differ (case-blind: upper-cased as the
// comparison would, where the locale maps ASCII letters plainly); false when
// the collator must answer. Equal characters are passed over (other than
// ASCII ones only where upper-casing cannot tell them apart by what stands
// around them), and so are ranked characters of equal rank.
bool RankedDifferenceDecides(uint32_t localeId, std::string_view a, std::string_view b, bool caseInsensitive,
                             int& result) {
    if (caseInsensitive && !CaseTables().For(localeId).PlainAscii) return false;
    const TCollationRanks& order = CollationRanks().For(localeId);
    const std::vector<uint16_t>& ranks = caseInsensitive ? order.CaseBlindRanks : order.Ranks;
    const bool passOther = !caseInsensitive || order.CommonCasing;
    // 0 for a character that decides nothing on its own.
    auto rankOf = [&](const TKeyChar& c) -> int {
        if (c.CodePoint >= 0) return ranks[static_cast<std::size_t>(c.CodePoint)];
        return c.CodePoint == TKeyChar::Fill ? order.FillRank : 0;
    };
    // Whether a neighbour, read as the comparison reads it, has none of the
    // given flags (nor an unknown place in contractions).
    auto lacks = [&](const TKeyChar& c, uint8_t flags) {
        if (c.CodePoint < 0) return false;
        const uint8_t own = order.Flags[static_cast<std::size_t>(c.CodePoint)];
        if (own & flags) return false;
        return !(caseInsensitive && c.CodePoint >= 0x80 && (own & TCollationRanks::CasedOtherwise));
    };
    // The rank of the character at pos of a text, 0 where it decides nothing.
    auto rankAt = [&](std::string_view text, std::size_t pos, const TKeyChar& c) -> int {
        const int rank = rankOf(c);
        if (rank == 0 || c.CodePoint < 0) return rank;
        const uint8_t flags = order.Flags[static_cast<std::size_t>(c.CodePoint)];
        if ((flags & TCollationRanks::Trails) && pos > 0) {
            std::size_t before = pos - 1;
            while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) --before;
            const TKeyChar previous = KeyCharAt(text, before, caseInsensitive);
            if (before + previous.Length != pos || !lacks(previous, TCollationRanks::Leads)) return 0;
        }
        if ((flags & TCollationRanks::Leads) && pos + c.Length < text.size() &&
            !lacks(KeyCharAt(text, pos + c.Length, caseInsensitive), TCollationRanks::Trails | TCollationRanks::Mark))
            return 0;
        return rank;
    };
    // The shared beginning, byte by byte, then back to the start of the
    // character where the texts differ.
    const std::size_t shared = std::min(a.size(), b.size());
    std::size_t k = 0;
    bool above = false;
    if (caseInsensitive) {
        auto fold = [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
        };
        for (; k < shared && fold(a[k]) == fold(b[k]); ++k) above |= static_cast<unsigned char>(a[k]) >= 0x80;
    } else {
        for (; k < shared && a[k] == b[k]; ++k) above |= static_cast<unsigned char>(a[k]) >= 0x80;
    }
    if (above && !passOther) return false;
    auto continues = [](std::string_view text, std::size_t pos) {
        return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
    };
    while (k > 0 && (continues(a, k) || continues(b, k))) --k;
    std::size_t i = k, j = k;
    while (i < a.size() && j < b.size()) {
        const TKeyChar x = KeyCharAt(a, i, caseInsensitive);
        const TKeyChar y = KeyCharAt(b, j, caseInsensitive);
        if (x.CodePoint == y.CodePoint && x.Length == y.Length &&
            (x.CodePoint != TKeyChar::Other || a.compare(i, x.Length, b, j, y.Length) == 0)) {
            // The same character in both (an ASCII letter up to case when
            // case is ignored).
            if ((x.CodePoint >= 0x80 || x.CodePoint == TKeyChar::Other) && !passOther) return false;
            i += x.Length;
            j += y.Length;
            continue;
        }
        const int first = rankAt(a, i, x), second = rankAt(b, j, y);
        if (first == 0 || second == 0) return false;
        if (first != second) {
            result = first < second ? -1 : 1;
            return true;
        }
        i += x.Length;
        j += y.Length;
    }
    // One text begins the other up to equal weights (or both end there: the
    // collator settles what is left). A ranked character after that beginning
    // weighs something at the primary level, and no contraction joins it to
    // the character before it, so the longer text sorts after the shorter.
    if (i < a.size() && rankAt(a, i, KeyCharAt(a, i, caseInsensitive)) != 0) {
        result = 1;
        return true;
    }
    if (j < b.size() && rankAt(b, j, KeyCharAt(b, j, caseInsensitive)) != 0) {
        result = -1;
        return true;
    }
    return false;
}

}  // namespace

int CompareByLocale(uint32_t LocaleId, std::string_view First, std::string_view Second, bool CaseInsensitive,
                    std::size_t Length) {
    return CompareTextsByLocale(LocaleId, Bounded(First, Length), Bounded(Second, Length), CaseInsensitive);
}

int CompareTextsByLocale(uint32_t LocaleId, std::string_view a, std::string_view b, bool CaseInsensitive) {
    // Equal bytes are equal under every locale and case rule (an index meets
    // them at each duplicate key).
    if (a == b) return 0;
    if (int decided = 0; LocaleId != 0 && RankedDifferenceDecides(LocaleId, a, b, CaseInsensitive, decided))
        return decided;
    std::string upperFirst, upperSecond;
    if (CaseInsensitive) {
        a = UpperForComparison(LocaleId, a, upperFirst);
        b = UpperForComparison(LocaleId, b, upperSecond);
    }
    if (LocaleId != 0) return Collate(LocaleId, a, b, CaseInsensitive);
    // Bytes, unsigned, a text's end reading as a zero byte: a text sorts
    // before the longer texts it begins.
    return Sign(a.compare(b));
}

int CompareCharByLocale(uint32_t LocaleId, char32_t First, char32_t Second) {
    if (LocaleId == 0 || First == Second) return First < Second ? -1 : (First > Second ? 1 : 0);
    std::string a, b;
    AppendUtf8(a, First);
    AppendUtf8(b, Second);
    return Collate(LocaleId, a, b, false);
}

bool JoinsFollowingByLocale(uint32_t LocaleId, char32_t Character) {
    if (LocaleId == 0) return false;
    // Per locale, every character a contraction or prefix rule holds before
    // its last one, read from the collator once.
    static std::mutex lock;
    static std::map<uint32_t, std::set<char32_t>> joining;
    const std::lock_guard<std::mutex> hold(lock);
    auto [at, added] = joining.try_emplace(LocaleId);
    if (added) {
        const UCollator* collator = Collators().Get(LocaleId, false);
        UErrorCode status = U_ZERO_ERROR;
        USet* contractions = uset_openEmpty();
        if (collator != nullptr) ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
        const int32_t items = U_SUCCESS(status) ? uset_getItemCount(contractions) : 0;
        for (int32_t i = 0; i < items; ++i) {
            UChar32 start = 0, end = 0;
            UChar text[64];
            status = U_ZERO_ERROR;
            const int32_t length = uset_getItem(contractions, i, &start, &end, text, 64, &status);
            if (U_FAILURE(status) || length < 2) continue;
            int32_t k = 0;
            while (k < length) {
                UChar32 c = 0;
                U16_NEXT(text, k, length, c);
                // Either case: a case-blind key holds the other one.
                if (k < length)
                    for (const UChar32 form : {c, u_tolower(c), u_toupper(c)})
                        at->second.insert(static_cast<char32_t>(form));
            }
        }
        uset_close(contractions);
    }
    return at->second.count(Character) != 0;
}

int CompareNoCase(std::string_view First, std::string_view Second) { return Sign(AnsiCompareText(First, Second)); }

bool IsOwnUpperCase(uint32_t LocaleId, std::string_view Text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(Text.data());
    const auto length = static_cast<int32_t>(Text.size());
    bool common = false;
    for (int32_t i = 0; i < length;) {
        // ASCII capitals, digits and signs map to themselves under every locale.
        if (bytes[i] < 0x80) {
            if (bytes[i] >= 'a' && bytes[i] <= 'z') return false;
            ++i;
            continue;
        }
        if (!common) {
            if (LocaleId == 0 || !CommonUpperCasing(LocaleId)) return false;
            common = true;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // An ill-formed byte (a key's fill byte) is left to the mapping.
        if (c < 0 || u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_UPPERCASED)) return false;
    }
    return true;
}

std::string UpperCaseByLocale(uint32_t LocaleId, std::string_view Text) { return MapCase(LocaleId, Text, true); }
std::string LowerCaseByLocale(uint32_t LocaleId, std::string_view Text) { return MapCase(LocaleId, Text, false); }

void UpperCaseByLocale(uint32_t LocaleId, std::string_view Text, std::string& Out) {
    MapCaseInto(LocaleId, Text, true, Out);
}

void LowerCaseByLocale(uint32_t LocaleId, std::string_view Text, std::string& Out) {
    MapCaseInto(LocaleId, Text, false, Out);
}

void UpperCaseByLocale(uint32_t LocaleId, char* Text, std::size_t Capacity) {
    MapCaseInPlace(LocaleId, Text, Capacity, true);
}

void LowerCaseByLocale(uint32_t LocaleId, char* Text, std::size_t Capacity) {
    MapCaseInPlace(LocaleId, Text, Capacity, false);
}

bool SameTextLists(uint32_t LocaleId, const TStrings* First, const TStrings* Second) {
    if (First == nullptr || Second == nullptr) return First == Second;
    if (First->Count() != Second->Count()) return false;
    for (int i = 0; i < First->Count(); ++i)
        if (CompareByLocale(LocaleId, First->Get(i), Second->Get(i), true) != 0) return false;
    return true;
}

// --- Patterns ------------------------------------------------------------------------

bool StrMatchLike(uint32_t LocaleId, std::string_view Text, std::string_view Pattern, std::string_view Escape) {
    Text = Bounded(Text, 0);
    Pattern = Bounded(Pattern, 0);
    Escape = Bounded(Escape, 0);
    Escape = Escape.substr(0, Utf8Offset(Escape, 1));
    // A rest of nothing but "%" matches whatever text is left (unless "%" is
    // the escape character, when only a lone "%" does).
    auto onlyPercents = [&](std::size_t p) {
        const std::string_view rest = Pattern.substr(p);
        if (rest == "%") return true;
        return Escape != "%" && !rest.empty() && rest.find_first_not_of('%') == std::string_view::npos;
    };
    TLikeLocale locale{LocaleId};
    if (LocaleId != 0) {
        locale.Ascii = &AsciiEqualities().For(LocaleId);
        locale.TwoByte = &TwoByteAscii().For(LocaleId);
    }
    const TAsciiEqualities::TTable* ascii = locale.Ascii;
    const auto charLength = [LocaleId](std::string_view text, std::size_t pos) {
        return LikeCharAt(LocaleId, text, pos);
    };
    std::size_t t = 0, p = 0;
    // The last "%" met: the pattern after it and the text it has taken up to.
    bool hasBacktrack = false;
    std::size_t backPattern = 0, backText = 0;
    int textAscii = -1;  // unknown until the first step back
    for (;;) {
        if (p < Pattern.size() && Pattern[p] == '%' && onlyPercents(p)) return true;
        if (t >= Text.size()) return p >= Pattern.size();
        if (p < Pattern.size()) {
            if (!Escape.empty() && Pattern[p] == Escape[0] && Pattern.compare(p, Escape.size(), Escape) == 0) {
                const std::size_t q = p + Escape.size();
                const std::size_t textLength = charLength(Text, t);
                const std::size_t patternLength = q < Pattern.size() ? charLength(Pattern, q) : 0;
                if (patternLength != 0 &&
                    SameLikeChar(locale, Text.substr(t, textLength), Pattern.substr(q, patternLength))) {
                    t += textLength;
                    p = q + patternLength;
                    continue;
                }
            } else if (Pattern[p] == '%') {
                hasBacktrack = true;
                backPattern = ++p;
                backText = t;
                continue;
            } else if (Pattern[p] == '_') {
                t += charLength(Text, t);
                ++p;
                continue;
            } else if (ascii != nullptr && TAsciiEqualities::Printable(static_cast<unsigned char>(Text[t])) &&
                       TAsciiEqualities::Printable(static_cast<unsigned char>(Pattern[p])) &&
                       (t + 1 >= Text.size() || static_cast<unsigned char>(Text[t + 1]) < 0x80) &&
                       (p + 1 >= Pattern.size() || static_cast<unsigned char>(Pattern[p + 1]) < 0x80)) {
                // Two printable ASCII characters, each one character whole.
                if (Text[t] == Pattern[p] || TAsciiEqualities::Same(*ascii, Text[t], Pattern[p])) {
                    ++t;
                    ++p;
                    continue;
                }
            } else {
                const std::size_t textLength = charLength(Text, t);
                const std::size_t patternLength = charLength(Pattern, p);
                if (SameLikeChar(locale, Text.substr(t, textLength), Pattern.substr(p, patternLength))) {
                    t += textLength;
                    p += patternLength;
                    continue;
                }
            }
        }
        // No match here: the last "%" takes one more character of the text.
        if (!hasBacktrack) return false;
        if (textAscii < 0)
            textAscii = std::all_of(Text.begin(), Text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const char next = backPattern < Pattern.size() ? Pattern[backPattern] : '\0';
        const bool nextAlone = ascii != nullptr && next != '%' && next != '_' && (Escape.empty() || next != Escape[0]) &&
                               TAsciiEqualities::Printable(static_cast<unsigned char>(next)) &&
                               TAsciiEqualities::Alone(*ascii, next);
        if (textAscii == 1 && nextAlone) {
            // In a text of ASCII characters only, the pattern after the "%"
            // can start only where its first character stands.
            const std::size_t found = Text.find(next, backText + 1);
            backText = found == std::string_view::npos ? Text.size() : found;
            t = backText;
            p = backPattern;
            continue;
        }
        backText += charLength(Text, backText);
        if (nextAlone && (backPattern + 1 >= Pattern.size() || static_cast<unsigned char>(Pattern[backPattern + 1]) < 0x80)) {
            // Nor can it start on another printable ASCII character standing
            // alone: only on its first character, on a character of several
            // bytes or one that marks follow, or on a control character.
            while (backText < Text.size()) {
                const auto c = static_cast<unsigned char>(Text[backText]);
                const bool whole = backText + 1 >= Text.size() || static_cast<unsigned char>(Text[backText + 1]) < 0x80;
                if (c == static_cast<unsigned char>(next) || !whole || !TAsciiEqualities::Printable(c)) break;
                ++backText;
            }
        }
        t = backText;
        p = backPattern;
    }
}

namespace {

// A pattern that is one run of literal characters with "%" runs on either
// side or none ("%DUP%", "DUP%", "%DUP", "DUP"), each literal a printable
// ASCII character that the locale's LIKE finds equal to itself only.
struct TPlainLiteral {
    std::string_view Text;
    bool AnyBefore = false, AnyAfter = false;
};

bool FindPlainLiteral(uint32_t localeId, std::string_view pattern, std::string_view escape, TPlainLiteral& literal) {
    if (!escape.empty() && escape[0] == '%') return false;
    const std::size_t begin = pattern.find_first_not_of('%');
    if (begin == std::string_view::npos) return false;
    const std::size_t end = pattern.find_last_not_of('%') + 1;
    literal.Text = pattern.substr(begin, end - begin);
    literal.AnyBefore = begin > 0;
    literal.AnyAfter = end < pattern.size();
    const TAsciiEqualities::TTable* ascii = localeId != 0 ? &AsciiEqualities().For(localeId) : nullptr;
    for (const char c : literal.Text) {
        if (!TAsciiEqualities::Printable(static_cast<unsigned char>(c)) || c == '%' || c == '_' ||
            (!escape.empty() && c == escape[0]))
            return false;
        if (ascii != nullptr && !TAsciiEqualities::Alone(*ascii, c)) return false;
    }
    return true;
}

// Whether a text of printable ASCII characters, its letters upper-cased,
// matches the literal pattern: each character of the text is then one
// character, equal to a literal only when it is the same byte.
bool MatchesUpperCasedLiteral(std::string_view text, const TPlainLiteral& literal) {
    const std::size_t length = literal.Text.size();
    if (text.size() < length) return false;
    const auto sameAt = [&](std::size_t at) {
        for (std::size_t k = 0; k < length; ++k) {
            char c = text[at + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != literal.Text[k]) return false;
        }
        return true;
    };
    if (!literal.AnyBefore) return (literal.AnyAfter || text.size() == length) && sameAt(0);
    if (!literal.AnyAfter) return sameAt(text.size() - length);
    for (std::size_t at = 0; at + length <= text.size(); ++at)
        if (sameAt(at)) return true;
    return false;
}

// Whether a text matches the literal pattern, character by character as
// StrMatchLike reads and compares them: a printable ASCII character equals
// only itself, any other is compared as the locale says.
bool MatchesPlainLiteral(uint32_t localeId, std::string_view text, const TPlainLiteral& literal) {
    TLikeLocale locale{localeId};
    if (localeId != 0) {
        locale.Ascii = &AsciiEqualities().For(localeId);
        locale.TwoByte = &TwoByteAscii().For(localeId);
    }
    // The end of the literal matched from a character's start, or npos.
    const auto matchFrom = [&](std::size_t at) {
        for (const char c : literal.Text) {
            if (at >= text.size()) return std::string_view::npos;
            const std::size_t length = LikeCharAt(localeId, text, at);
            const bool same = length == 1 && TAsciiEqualities::Printable(static_cast<unsigned char>(text[at]))
                                  ? text[at] == c
                                  : SameLikeChar(locale, text.substr(at, length), std::string_view(&c, 1));
            if (!same) return std::string_view::npos;
            at += length;
        }
        return at;
    };
    const auto matches = [&](std::size_t at) {
        const std::size_t end = matchFrom(at);
        return end != std::string_view::npos && (literal.AnyAfter || end == text.size());
    };
    if (!literal.AnyBefore) return matches(0);
    const auto first = static_cast<unsigned char>(literal.Text[0]);
    for (std::size_t at = 0; at < text.size();) {
        // A whole printable ASCII character other than the literal's first
        // starts no match.
        const auto c = static_cast<unsigned char>(text[at]);
        if (TAsciiEqualities::Printable(c) && c != first &&
            (at + 1 >= text.size() || static_cast<unsigned char>(text[at + 1]) < 0x80)) {
            ++at;
            continue;
        }
        if (matches(at)) return true;
        at += LikeCharAt(localeId, text, at);
    }
    return false;
}

// What a pattern is, read once: a filter matches one pattern against the
// fields of every record it judges.
struct TPatternReading {
    bool Known = false;
    uint32_t LocaleId = 0;
    std::string Pattern, Escape;
    bool Plain = false;
    // Whether the locale upper-cases ASCII letters plainly.
    bool PlainAscii = false;
    std::size_t LiteralAt = 0, LiteralLength = 0;
    bool AnyBefore = false, AnyAfter = false;

    TPlainLiteral Literal() const {
        return {std::string_view(Pattern).substr(LiteralAt, LiteralLength), AnyBefore, AnyAfter};
    }
};

// The reading of the last pattern this thread read, kept while it is short.
const TPatternReading& ReadPattern(uint32_t localeId, std::string_view pattern, std::string_view escape) {
    thread_local TPatternReading reading;
    if (reading.Known && reading.LocaleId == localeId && reading.Pattern == pattern && reading.Escape == escape)
        return reading;
    reading.Known = false;
    reading.LocaleId = localeId;
    reading.Pattern.assign(pattern);
    reading.Escape.assign(escape);
    TPlainLiteral literal;
    reading.Plain = FindPlainLiteral(localeId, reading.Pattern, reading.Escape, literal);
    reading.LiteralAt = reading.Plain ? static_cast<std::size_t>(literal.Text.data() - reading.Pattern.data()) : 0;
    reading.LiteralLength = reading.Plain ? literal.Text.size() : 0;
    reading.AnyBefore = literal.AnyBefore;
    reading.AnyAfter = literal.AnyAfter;
    reading.PlainAscii = localeId == 0 || CaseTables().For(localeId).PlainAscii;
    reading.Known = pattern.size() <= 1024;
    return reading;
}

}  // namespace

bool StrMatchLikeUpper(uint32_t LocaleId, std::string_view Text, std::string_view Pattern, std::string_view Escape) {
    Text = Bounded(Text, 0);
    std::string_view escape = Bounded(Escape, 0);
    escape = escape.substr(0, Utf8Offset(escape, 1));
    const TPatternReading& reading = ReadPattern(LocaleId, Bounded(Pattern, 0), escape);
    const bool plain = reading.Plain;
    const TPlainLiteral literal = reading.Literal();
    // Where the locale upper-cases ASCII letters plainly, a text of printable
    // ASCII characters is matched against a literal pattern as it stands.
    if (plain && reading.PlainAscii &&
        std::all_of(Text.begin(), Text.end(),
                    [](char c) { return TAsciiEqualities::Printable(static_cast<unsigned char>(c)); }))
        return MatchesUpperCasedLiteral(Text, literal);
    // One buffer per thread, reused row after row; the room a long text took
    // is given back.
    thread_local std::string upper;
    MapCaseInto(LocaleId, Text, true, upper);
    const bool matches =
        plain ? MatchesPlainLiteral(LocaleId, upper, literal) : StrMatchLike(LocaleId, upper, Pattern, Escape);
    if (upper.capacity() > 64 * 1024) std::string().swap(upper);
    return matches;
}

bool MatchWildcard(std::string_view Text, std::string_view Pattern, bool SqlMode, std::string_view Escape,
                   bool CaseSensitive) {
    const std::vector<char32_t> text = CodePoints(Text);
    const std::vector<char32_t> pattern = CodePoints(Pattern);
    const bool hasEscape = !Escape.empty();
    const char32_t escape = hasEscape ? DecodeUtf8(Escape, 0).CodePoint : 0;
    const char32_t star = SqlMode ? U'%' : U'*';
    auto same = [&](char32_t a, char32_t b) {
        if (a == b) return true;
        if (CaseSensitive) return false;
        return u_foldCase(static_cast<UChar32>(a), U_FOLD_CASE_DEFAULT) ==
               u_foldCase(static_cast<UChar32>(b), U_FOLD_CASE_DEFAULT);
    };
    // matches(t, p): does text from t match pattern from p? Row t needs only
    // row t + 1 and the cells to its right, so two rows are kept, filled from
    // the ends of both texts toward their starts.
    const std::size_t n = text.size(), m = pattern.size();
    std::vector<char> next(m + 2, 0), current(m + 2, 0);
    for (std::size_t t = n + 1; t-- > 0;) {
        for (std::size_t p = m + 1; p-- > 0;) {
            bool result;
            if (m - p == 1 && pattern[p] == star) {
                result = true;
            } else if (t == n) {
                result = p == m;
            } else if (hasEscape && p < m && pattern[p] == escape && m - p >= 2) {
                result = same(text[t], pattern[p + 1]) && next[p + 2];
            } else if (p < m && pattern[p] == star) {
                result = current[p + 1] || next[p];
            } else if (SqlMode && p < m && pattern[p] == U'_') {
                result = next[p + 1];
            } else {
                result = p < m && same(text[t], pattern[p]) && next[p + 1];
            }
            current[p] = result;
        }
        std::swap(next, current);
    }
    return next[0];
}

// --- Texts of the SQL string functions -----------------------------------------------

void StrTrimCharLeft(std::string& Text, std::string_view Char) {
    if (Char.empty()) return;
    std::size_t start = 0;
    while (Text.compare(start, Char.size(), Char) == 0) start += Char.size();
    Text.erase(0, start);
}

void StrTrimCharRight(std::string& Text, std::string_view Char) {
    if (Char.empty()) return;
    std::size_t end = Text.size();
    while (end >= Char.size() && Text.compare(end - Char.size(), Char.size(), Char) == 0) end -= Char.size();
    Text.erase(end);
}

void StrTrimChar(std::string& Text, std::string_view Char) {
    StrTrimCharLeft(Text, Char);
    StrTrimCharRight(Text, Char);
}

std::string StrLeft(std::string_view Text, std::size_t Count) {
    return std::string(Text.substr(0, Utf8Offset(Text, Count)));
}

std::string StrRight(std::string_view Text, std::size_t Count) {
    const std::size_t length = Utf8Length(Text);
    return std::string(Text.substr(Utf8Offset(Text, Count >= length ? 0 : length - Count)));
}

std::string StrRepeat(std::string_view Text, std::size_t Count) {
    std::string out;
    const std::size_t times = std::max<std::size_t>(Count, 1);
    out.reserve(Text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += Text;
    return out;
}

std::size_t StrPosition(std::string_view Text, std::string_view Sub) { return TextPos(Sub, Text); }

std::size_t StrCountOccurrences(std::string_view Text, std::string_view Sub) {
    if (Sub.empty()) return 0;
    std::size_t count = 0;
    for (std::size_t pos = Text.find(Sub); pos != std::string_view::npos; pos = Text.find(Sub, pos + Sub.size()))
        ++count;
    return count;
}

std::size_t StrReplacedLength(std::string_view Text, std::string_view Old, std::string_view New) {
    if (Old.empty() || Old == New) return Text.size();
    return Text.size() - StrCountOccurrences(Text, Old) * Old.size() + StrCountOccurrences(Text, Old) * New.size();
}

std::string StrReplaceAll(std::string_view Text, std::string_view Old, std::string_view New) {
    if (Old.empty() || Old == New) return std::string(Text);
    std::string out;
    out.reserve(StrReplacedLength(Text, Old, New));
    std::size_t from = 0;
    for (std::size_t pos = Text.find(Old); pos != std::string_view::npos; pos = Text.find(Old, from)) {
        out.append(Text.substr(from, pos - from));
        out.append(New);
        from = pos + Old.size();
    }
    out.append(Text.substr(from));
    return out;
}

// --- General texts ---------------------------------------------------------------------

std::string LeftText(std::string_view Text, std::size_t Count) { return StrLeft(Text, Count); }

std::string RightText(std::string_view Text, std::size_t Count) { return StrRight(Text, Count); }

std::string MidText(std::string_view Text, std::size_t Start, std::size_t Count) {
    const std::size_t from = Utf8Offset(Text, Start == 0 ? 0 : Start - 1);
    const std::string_view rest = Text.substr(from);
    return std::string(rest.substr(0, Utf8Offset(rest, Count)));
}

std::size_t TextPos(std::string_view Sub, std::string_view Text) {
    if (Sub.empty()) return 0;
    const std::size_t pos = Text.find(Sub);
    return pos == std::string_view::npos ? 0 : Utf8Length(Text.substr(0, pos)) + 1;
}

std::size_t LastPos(std::string_view Sub, std::string_view Text) {
    if (Sub.empty()) return 0;
    const std::size_t pos = Text.rfind(Sub);
    return pos == std::string_view::npos ? 0 : Utf8Length(Text.substr(0, pos)) + 1;
}

std::string ExtractFirstItem(std::string& Text, std::string_view Separator) {
    const std::size_t pos = Separator.empty() ? std::string::npos : Text.find(Separator);
    std::string item;
    if (pos == std::string::npos) {
        item.swap(Text);
    } else {
        item = Text.substr(0, pos);
        Text.erase(0, pos + Separator.size());
    }
    return item;
}

std::string RemoveLineBreaks(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::string UndoubleQuotes(char Quote, std::string_view Text) {
    const bool both = Quote != '"' && Quote != '\'';
    auto isQuote = [&](char c) { return both ? (c == '"' || c == '\'') : c == Quote; };
    std::string out(Text);
    std::size_t i = out.size();
    while (i >= 2) {
        if (isQuote(out[i - 1]) && out[i - 2] == out[i - 1]) {
            out.erase(i - 1, 1);
            i -= 2;
        } else {
            --i;
        }
    }
    return out;
}

std::string CharSetToString(const std::bitset<256>& Set) {
    std::string out;
    for (std::size_t c = 1; c < 256; ++c)
        if (Set.test(c)) out += static_cast<char>(c);
    return out;
}

// --- Engine paths and file names -------------------------------------------------------

std::string GetPathSeparator() { return "\\"; }
std::string GetAltPathSeparator() { return "/"; }
std::string GetDriveSeparator() { return ":"; }
std::string GetExtSeparator() { return "."; }

std::string SlashesToBackslashes(std::string_view Name) {
    std::string out(Name);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string RemoveFileExt(std::string_view Name, std::string_view Ext) {
    const std::size_t dot = ExtensionDot(Name);
    if (dot == std::string_view::npos) return std::string(Name);
    if (!Ext.empty() && CompareNoCase(Name.substr(dot), Ext) != 0) return std::string(Name);
    return std::string(Name.substr(0, dot));
}

std::string ChangeOrAddFileExt(std::string_view Name, std::string_view Ext, std::string_view NewExt) {
    const std::string name = Trim(Name);
    const std::size_t dot = ExtensionDot(name);
    if (dot != std::string::npos && CompareNoCase(std::string_view(name).substr(dot), Ext) == 0)
        return name.substr(0, dot) + std::string(NewExt);
    return name + std::string(NewExt);
}

std::string ExtractBaseFileName(std::string_view Path, std::string_view Ext) {
    const std::size_t cut = Path.find_last_of("\\/:");
    return RemoveFileExt(cut == std::string_view::npos ? Path : Path.substr(cut + 1), Ext);
}

std::string AddTrailingBackslash(std::string_view Path) {
    std::string path = Trim(Path);
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

std::string TrimLastBackslash(std::string_view Path) {
    std::string path = Trim(Path);
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

std::string TrimFirstBackslash(std::string_view Path) {
    std::string path = Trim(Path);
    if (!path.empty() && path.front() == '\\') path.erase(0, 1);
    return path;
}

std::string TrimTrailingBackslashes(std::string_view Path) {
    std::string path = Trim(Path);
    while (!path.empty() && IsBackslash(path.back())) path.pop_back();
    return path;
}

std::string TrimLeadingBackslashes(std::string_view Path) {
    std::string path = Trim(Path);
    std::size_t start = 0;
    while (start < path.size() && IsBackslash(path[start])) ++start;
    return path.substr(start);
}

std::string TrimBackslashes(std::string_view Path) { return TrimTrailingBackslashes(TrimLeadingBackslashes(Path)); }

bool ContainsPath(std::string_view Name) { return Name.find_first_of(":\\") != std::string_view::npos; }

bool IsInMemoryDatabase(std::string_view Name) { return CompareNoCase(TrimBackslashes(Name), "Memory") == 0; }

// --- Character classes ------------------------------------------------------------------

bool IsIdentStartChar(char C) {
    const auto c = static_cast<unsigned char>(C);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254);
}

bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }

bool IsIdentChar(char C) { return IsIdentStartChar(C) || IsDigitChar(C); }

bool IsIdentExtraChar(char C) { return C == '!' || C == '$' || C == '@'; }

bool IsDefaultSpaceChar(char C) {
    return std::strchr("*+,-./:;<=>\\`", C) != nullptr && C != '\0';
}

// --- Scrambling ---------------------------------------------------------------------------

void ScrambleBuffer(void* Buffer, uint32_t Length, uint8_t LowSeed, uint8_t HighSeed) {
    if ((Length & 0xFFFF) == 0) return;
    auto* bytes = static_cast<uint8_t*>(Buffer);
    uint8_t low = LowSeed, high = HighSeed;
    for (uint32_t i = 0; i < Length; ++i) {
        bytes[i] ^= static_cast<uint8_t>(low ^ high);
        ++low;
        --high;
    }
}

}  // namespace vesora::vdblb
