// Locale comparison and case mapping, LIKE and file masks, the string
// routines of the SQL functions, engine path names, character classes and
// buffer scrambling.
#include "engine/core/text_routines.h"

#include <gtest/gtest.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/ucol.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "engine/core/locale_table.h"
#include "platform/os/string_list.h"
#include "platform/os/utf8_text.h"

namespace vesora::vdblb {
namespace {

constexpr uint32_t French = 0x040C;
constexpr uint32_t Turkish = 0x041F;

std::vector<std::string> Sorted(std::vector<std::string> names, uint32_t locale, bool caseInsensitive) {
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return CompareByLocale(locale, a, b, caseInsensitive) < 0;
    });
    return names;
}

// Names as a French contact book holds them. Under the French locale accents
// do not count, lower case comes before upper case among otherwise equal
// names, and a hyphen or blank sorts before every letter; names that differ
// only by accents are equal and keep their order. Pinned: a change in ICU's
// collation shows here before it reaches an index file.
const std::vector<std::string> FrenchNames = {
    "Zoé",    "Émile",    "emile",    "Eric",     "éric",      "Ève",    "Evelyne", "Cœur",  "coeur",
    "Côte",   "cote",     "Çava",     "cava",     "Dupont",    "De Gaulle", "de Gaulle", "Dégas", "Degas",
    "De-Launay", "Delaunay", "œuvre", "Oeuvre", "élan", "Elan", "zoe",
};

TEST(Collation, FrenchNamesPinned) {
    const std::vector<std::string> expected = {
        "cava",   "Çava",     "coeur",    "Cœur",      "cote",      "Côte",   "de Gaulle", "De Gaulle", "De-Launay",
        "Dégas",  "Degas",    "Delaunay", "Dupont",    "élan",      "Elan",   "emile",    "Émile",     "éric",
        "Eric",   "Ève",      "Evelyne",  "œuvre",     "Oeuvre",    "zoe",    "Zoé",
    };
    EXPECT_EQ(Sorted(FrenchNames, French, false), expected);
}

TEST(Collation, FrenchNamesCaseBlindAndByteOrder) {
    // Case ignored too: equal names keep the order they came in.
    const std::vector<std::string> blind = {
        "Çava",   "cava",     "Cœur",     "coeur",     "Côte",      "cote",   "De Gaulle", "de Gaulle", "De-Launay",
        "Dégas",  "Degas",    "Delaunay", "Dupont",    "élan",      "Elan",   "Émile",    "emile",     "Eric",
        "éric",   "Ève",      "Evelyne",  "œuvre",     "Oeuvre",    "Zoé",    "zoe",
    };
    EXPECT_EQ(Sorted(FrenchNames, French, true), blind);
    // Locale 0: the bytes of the UTF-8 texts.
    const std::vector<std::string> bytes = {
        "Côte",  "Cœur",   "De Gaulle", "De-Launay", "Degas", "Delaunay", "Dupont", "Dégas", "Elan",
        "Eric",  "Evelyne", "Oeuvre",   "Zoé",       "cava",  "coeur",    "cote",   "de Gaulle", "emile",
        "zoe",   "Çava",   "Ève",       "Émile",       "élan",  "éric",     "œuvre",
    };
    EXPECT_EQ(Sorted(FrenchNames, 0, false), bytes);
    std::vector<std::string> byStd = FrenchNames;
    std::sort(byStd.begin(), byStd.end());
    EXPECT_EQ(bytes, byStd);
}

TEST(Collation, CompareByLocaleCases) {
    struct Case {
        uint32_t Locale;
        const char* First;
        const char* Second;
        bool CaseInsensitive;
        std::size_t Length;
        int Expected;
    } cases[] = {
        {0, "abc", "ABD", true, 0, -1},
        {0, "abc", "ABC", false, 0, 1},
        {0, "abc", "abcd", false, 0, -1},
        {0, "abcd", "abc", false, 0, 1},
        {0, "abcd", "abce", false, 3, 0},
        {0, "ab", "abc", false, 3, -1},
        {0, "\xC3\xA9", "\xC3\x89", true, 0, 0},  // é, É
        {French, "élan", "elan", false, 0, 0},
        {French, "Elan", "elan", false, 0, 1},
        {French, "Elan", "élan", true, 0, 0},
        {French, "carte", "cartable", false, 3, 0},
        {French, "abc\0zzz", "abc", false, 0, 0},
        // A length counts characters and never cuts one in two.
        {French, "éa", "ea", false, 1, 0},
        {French, "éa", "eb", false, 2, -1},
        {French, "Élan", "elans", true, 4, 0},
        {0, "\xC3\xA9x", "\xC3\xA8y", false, 1, 1},  // é, è: the whole character counts
        {0, "\xC3\xA9x", "\xC3\xA9y", false, 1, 0},
        {0, "\xC3\xA9x", "\xC3\x89y", true, 1, 0},   // é, É
        {0x12345, "b", "a", false, 0, 1},  // a locale the table lacks: neutral order
        {French, "ZOÉ\xFF\xFF", "ZOÉ\xFF\xFF", true, 0, 0},  // a range key against itself
        {French, "Zoé\xFF", "ZOÉ\xFF", false, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        EXPECT_EQ(CompareByLocale(c.Locale, c.First, c.Second, c.CaseInsensitive, c.Length), c.Expected);
    }
    EXPECT_EQ(CompareCharByLocale(French, U'é', U'e'), 0);
    EXPECT_EQ(CompareCharByLocale(French, U'a', U'A'), -1);
    EXPECT_EQ(CompareCharByLocale(0, U'a', U'A'), 1);
    EXPECT_EQ(CompareNoCase("Contacts", "CONTACTS"), 0);
    EXPECT_EQ(CompareNoCase("a", "B"), -1);
}

// Each pair compared in every locale the engine offers, case-blind and not,
// as ICU's own collator at the engine's strength compares it.
void ExpectOrderOfIcu(const std::vector<std::pair<std::string, std::string>>& pairs) {
    auto sign = [](int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); };
    for (const TKnownLocale& locale : KnownLocales()) {
        for (const bool blind : {false, true}) {
            UErrorCode status = U_ZERO_ERROR;
            UCollator* collator = ucol_open(locale.IcuLocale, &status);
            ASSERT_TRUE(U_SUCCESS(status)) << locale.IcuLocale;
            ucol_setStrength(collator, UCOL_PRIMARY);
            ucol_setAttribute(collator, UCOL_CASE_LEVEL, blind ? UCOL_OFF : UCOL_ON, &status);
            auto upper = [&](const std::string& source) {
                if (!blind) return source;
                std::string out;
                icu::StringByteSink<std::string> sink(&out);
                UErrorCode mapped = U_ZERO_ERROR;
                icu::CaseMap::utf8ToUpper(locale.IcuLocale, 0,
                                          icu::StringPiece(source.data(), static_cast<int32_t>(source.size())), sink,
                                          nullptr, mapped);
                return out;
            };
            // The fill byte as U+FFFF, the text between fills upper-cased.
            auto utf16 = [&](const std::string& source) {
                icu::UnicodeString out;
                std::size_t start = 0;
                for (std::size_t fill = source.find('\xFF');; fill = source.find('\xFF', start)) {
                    const std::string piece = upper(source.substr(start, fill - start));
                    out.append(icu::UnicodeString::fromUTF8(piece));
                    if (fill == std::string::npos) break;
                    out.append(static_cast<UChar>(0xFFFF));
                    start = fill + 1;
                }
                return out;
            };
            for (const auto& [first, second] : pairs) {
                const std::string a = upper(first), b = upper(second);
                UErrorCode compared = U_ZERO_ERROR;
                int expected = 0;
                if (first.find('\xFF') != std::string::npos || second.find('\xFF') != std::string::npos) {
                    const icu::UnicodeString x = utf16(first), y = utf16(second);
                    expected = x == y ? 0 : sign(ucol_strcoll(collator, x.getBuffer(), x.length(), y.getBuffer(),
                                                              y.length()));
                } else if (a != b) {
                    expected = sign(ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                     static_cast<int32_t>(b.size()), &compared));
                }
                EXPECT_EQ(CompareByLocale(locale.LocaleId, first, second, blind), expected)
                    << locale.IcuLocale << " blind " << blind << ": '" << first << "' / '" << second << "'";
            }
            ucol_close(collator);
        }
    }
}


// Texts that first differ at ASCII characters are settled by those
// characters without asking the collator where the locale allows it. Every
// answer must be ICU's own: texts with long shared beginnings, letters of
// both cases, digits, blanks and signs, the letter pairs some languages
// weigh as one ("ch", "ll", "aa", "dz"), the dotted and dotless i and
// accented and combining characters after the first difference, one text
// beginning the other, and the key fill byte of a range's bound (read as
// U+FFFF), under every locale the engine knows.
TEST(Collation, TextsDifferingAtAsciiCharactersCompareAsIcuSays) {
    const std::vector<std::string> pieces = {"a", "A", "b", "B", "c", "C", "h", "H", "l", "L", "z", "Z",
                                             "d", "s", "y", "v", "w", "i", "I", "0", "9", "1", " ", "-",
                                             ".", ",", "'", "_", "~", "ch", "ll", "aa", "dz", "\xC3\xA9",
                                             "\xC3\x9F", "\xC4\xB0", "\xC4\xB1", "e\xCC\x81", "\xC3\x85", "\xC2\xB7",
                                             "\xFF", "\xFF\xFF\xFF"};
    std::mt19937 random(11);
    auto text = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
        return out;
    };
    // Case-blind Turkish upper-cases "i" to a dotted capital that sorts after "I".
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"ia", "Ib"}, {"xIb", "xia"}, {"chz", "cza"}, {"l\xC2\xB7" "a", "lb"}, {"aab", "ab"}, {"Zoe", "zoe"},
        {"c", "ch"}, {"C", "cH"}, {"l", "l\xC2\xB7"}, {"a", "a-"}, {"a", "a\xFF"}, {"aZ", "A\xFF"}, {"dz", "d\xFF"}};
    for (int i = 0; i < 600; ++i) {
        const std::string shared = text(random() % 4);
        pairs.emplace_back(shared + text(random() % 4), shared + text(random() % 4));
    }
    // Ranges' bounds: a beginning alone and with the fill after it.
    for (int i = 0; i < 300; ++i) {
        const std::string shared = text(1 + random() % 3);
        pairs.emplace_back(shared + text(random() % 4), random() % 2 ? shared : shared + "\xFF\xFF\xFF");
    }
    ExpectOrderOfIcu(pairs);
}

// The same past characters above ASCII: equal ones passed over, letters
// that weigh as an ASCII letter or as each other, and those that cannot
// decide on their own (marks, expansions, a case a case-blind comparison
// maps first).
TEST(Collation, TextsDifferingAfterAccentedLettersCompareAsIcuSays) {
    // Letters with accents of each case (precomposed and decomposed), letters
    // that contractions hold ("L" and "4" of the root's "L·" and U+FDD1 "4"),
    // letters of other scripts, marks (combining letters among them),
    // expansions (German sharp s, ae, oe), the dotless and dotted i, a
    // three-byte letter, ill-formed bytes and the fill, among ASCII letters
    // that weigh the same as some of them.
    const std::vector<std::string> pieces = {
        "e", "E", "a", "A", "o", "O", "s", "S", "i", "I", "l", "L", "z", " ", "-", "1", "4", "\xCE\x87", "\xEF\xB7\x91",
        "\xC3\xA9", "\xC3\x89", "\xC3\xA8", "\xC3\xA0", "\xC3\x80", "\xC3\xB6", "\xC3\x96", "\xC3\xA7", "\xC3\x87",
        "\xC3\xB1", "\xC3\xA5", "\xC3\x85", "\xC3\x9F", "\xC3\xA6", "\xC5\x93", "\xC5\x92", "\xC4\xB1", "\xC4\xB0",
        "\xC5\xBF", "\xC4\x8D", "\xC4\x8C", "\xC5\x82", "\xCE\xB1", "\xCE\x91", "\xCE\xAC", "\xCF\x82", "\xD0\xB4",
        "\xD0\x94", "\xD7\x90", "\xD9\x84", "e\xCC\x81", "E\xCC\x81", "\xCC\x81", "\xCC\xA3", "\xCD\x85",
        "\xCD\xA3", "\xCD\xA4", "\xC2\xB7", "\xC5\x89", "\xC7\x86", "\xE4\xB8\xAD", "\xC3", "\x80", "\xFF"};
    std::mt19937 random(17);
    auto text = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
        return out;
    };
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"H\xC3\x89L\xC3\x88NE 1", "H\xC3\x89L\xC3\x88NE 2"}, {"MARTIN CHLO\xC3\x89", "MARTIN C\xC3\x89LINE"},
        {"\xC3\x89MOND", "DUPONT"}, {"Le\xC3\xA9" "a", "Lea"}, {"\xC3\x89" "b", "Ea"}, {"\xC3\xA9" "b", "Ea"},
        {"\xC4\xB1" "b", "Ia"}, {"\xC3\x9F" "a", "Sb"}, {"\xC3\x9F" "a", "SSb"}, {"\xC3\xA5" "a", "ab"},
        {"\xC3\xA9", "\xC3\xA9\xFF"}, {"\xC3\xA9z", "\xC3\xA9\xFF"}, {"\xCF\x82" "a", "\xCE\xA3" "b"},
        {"LAURENT", "FRANCOIS"}, {"000042", "000031"}, {"L\xC2\xB7", "Lz"}, {"l\xC2\xB7" "a", "L\xC2\xB7" "b"},
        {"\xEF\xB7\x91" "4", "\xEF\xB7\x91" "5"}, {"\xC3\x89L\xC2\xB7", "EL"}, {"\xC3\x89L", "EL\xC2\xB7"}};
    // A shared beginning with characters above ASCII, then a difference, and
    // ranges' bounds after such a beginning.
    for (int i = 0; i < 400; ++i) {
        const std::string shared = text(random() % 4);
        pairs.emplace_back(shared + text(random() % 4), shared + text(random() % 4));
    }
    for (int i = 0; i < 150; ++i) {
        const std::string shared = text(1 + random() % 3);
        pairs.emplace_back(shared + text(random() % 4), random() % 2 ? shared : shared + "\xFF\xFF\xFF");
    }
    ExpectOrderOfIcu(pairs);
}

TEST(Collation, KeyFillBytesBoundEveryText) {
    // A prefix followed by 0xFF fill sorts above every text starting with the
    // prefix and below the next prefix; the bare prefix sorts below them all.
    const std::string high = std::string("abc") + std::string(5, '\xFF');
    const std::vector<std::string> texts = {"abc", "abcz", "abc\xC3\xA9", "abcZZZZ", "abc\xE4\xB8\xAD",
                                            "abc\xF0\x9F\x98\x80", "abc\xEF\xBF\xBD", "abc-", "abc\xC3"};
    for (uint32_t locale : {0u, French, 0x0411u}) {
        for (bool blind : {false, true}) {
            for (const std::string& t : texts) {
                EXPECT_EQ(CompareByLocale(locale, high, t, blind), 1) << locale << " " << t;
                EXPECT_LE(CompareByLocale(locale, "abc", t, blind), 0) << locale << " " << t;
            }
            EXPECT_EQ(CompareByLocale(locale, high, "abd", blind), -1) << locale;
        }
    }
}

// ASCII texts are mapped without ICU where a locale maps ASCII letters
// plainly; the result must be ICU's under every locale the engine knows,
// Turkish and Azeri with their dotted and dotless i included.
TEST(CaseMapping, AsciiTextsMapAsIcuDoesUnderEveryLocale) {
    const std::string texts[] = {"istanbul IZMIR", "Quai d'Orsay 12, BP 7", "", "mixed \x7F\x01 ~{}"};
    for (const TKnownLocale& locale : KnownLocales()) {
        for (const std::string& text : texts) {
            for (const bool upper : {true, false}) {
                std::string expected;
                icu::StringByteSink<std::string> sink(&expected);
                UErrorCode status = U_ZERO_ERROR;
                const icu::StringPiece source(text.data(), static_cast<int32_t>(text.size()));
                if (upper)
                    icu::CaseMap::utf8ToUpper(locale.IcuLocale, 0, source, sink, nullptr, status);
                else
                    icu::CaseMap::utf8ToLower(locale.IcuLocale, 0, source, sink, nullptr, status);
                ASSERT_TRUE(U_SUCCESS(status));
                EXPECT_EQ(upper ? UpperCaseByLocale(locale.LocaleId, text) : LowerCaseByLocale(locale.LocaleId, text),
                          expected)
                    << locale.IcuLocale << " " << text << " " << upper;
            }
        }
    }
}

// A case-blind comparison takes a text that upper-casing gives back
// unchanged as it stands, without mapping it. Whatever IsOwnUpperCase
// vouches for, ICU's mapping must give back: every character under French
// and an unknown locale (the root mappings), the alphabets with special
// rules under every locale the engine knows, and texts of several characters.
TEST(CaseMapping, ATextTakenAsItsOwnUpperCaseIsWhatTheMappingGivesBack) {
    auto utf8 = [](char32_t c) {
        std::string text;
        AppendUtf8(text, c);
        return text;
    };
    int32_t vouched = 0;
    for (const uint32_t locale : {French, uint32_t{0x7F7F}}) {
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::string text = utf8(c);
            if (!IsOwnUpperCase(locale, text)) continue;
            ++vouched;
            ASSERT_EQ(UpperCaseByLocale(locale, text), text) << std::hex << static_cast<uint32_t>(c) << " " << locale;
        }
    }
    EXPECT_GT(vouched, 1000000);
    for (const TKnownLocale& locale : KnownLocales()) {
        for (char32_t c = 0x80; c <= 0x6FF; ++c) {
            const std::string text = utf8(c) + "I" + utf8(0x307) + utf8(0x301);
            if (!IsOwnUpperCase(locale.LocaleId, text)) continue;
            ASSERT_EQ(UpperCaseByLocale(locale.LocaleId, text), text) << locale.IcuLocale << std::hex << " "
                                                                      << static_cast<uint32_t>(c);
        }
    }
    const struct {
        uint32_t Locale;
        const char* Text;
        bool Own;
    } cases[] = {
        {French, "ÉLODIE CÔTÉ", true},   {French, "Élodie", false},      {French, "STRAßE", false},
        {French, "\xFF\xFF", false},     {French, "ÉTÉ\xFF", false},      {0, "ÉTÉ", false},
        {0, "DUPONT 12", true},          {Turkish, "İSTANBUL", false},   {Turkish, "IZMIR", true},
        {French, "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsOwnUpperCase(c.Locale, c.Text), c.Own) << c.Text;
}

TEST(CaseMapping, ByLocaleAndInPlaceWithinTheBuffer) {
    EXPECT_EQ(UpperCaseByLocale(French, "élan œuvre"), "ÉLAN ŒUVRE");
    EXPECT_EQ(LowerCaseByLocale(French, "ÉLAN"), "élan");
    EXPECT_EQ(UpperCaseByLocale(Turkish, "istanbul"), "İSTANBUL");
    EXPECT_EQ(UpperCaseByLocale(0, "istanbul"), "ISTANBUL");
    EXPECT_EQ(UpperCaseByLocale(0, "straße"), "STRASSE");

    char buffer[8] = "straße";  // 7 bytes and the zero
    UpperCaseByLocale(0, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "STRASSE");
    char tight[5] = "\xC5\x89\xC5\x89";  // ŉŉ: 4 bytes, upper-cased 6
    UpperCaseByLocale(0, tight, sizeof tight);
    EXPECT_STREQ(tight, "\xCA\xBCN") << "cut at a character boundary";
    EXPECT_EQ(tight[3], 0);
    EXPECT_EQ(tight[4], 0);
    char shrink[8] = "ÉTÉ";
    LowerCaseByLocale(French, shrink, sizeof shrink);
    EXPECT_STREQ(shrink, "été");
}

TEST(TextLists, SameTextListsCaseBlind) {
    TStringList a, b;
    a.Add("Le");
    a.Add("élan");
    b.Add("LE");
    b.Add("ELAN");
    EXPECT_TRUE(SameTextLists(French, &a, &b));
    EXPECT_FALSE(SameTextLists(0, &a, &b)) << "byte order counts the accent";
    b.Add("x");
    EXPECT_FALSE(SameTextLists(French, &a, &b));
    EXPECT_FALSE(SameTextLists(French, &a, nullptr));
    EXPECT_TRUE(SameTextLists(French, nullptr, nullptr));
}

// A LIKE under a locale and its expected answer.
struct Like {
    uint32_t Locale;
    const char* Text;
    const char* Pattern;
    const char* Escape;
    bool Expected;
};

TEST(Patterns, LikeAndWildcardTable) {
    const Like likes[] = {
        {0, "abc", "a%", "", true},      {0, "abc", "%c", "", true},       {0, "abc", "a_c", "", true},
        {0, "ac", "a_c", "", false},     {0, "", "%", "", true},           {0, "", "%%", "", true},
        {0, "abc", "%%", "", true},      {0, "", "", "", true},            {0, "abc", "", "", false},
        {0, "", "_", "", false},         {0, "abcbc", "a%bc", "", true},   {0, "abcbd", "a%bc", "", false},
        // Several "%" in a row match as one, also once the text is used up.
        {0, "a", "a%%", "", true},       {0, "_b", "%b%%", "", true},      {0, "ab", "a%%%b", "", true},
        {0, "a", "a%_%", "", false},     {0, "ab", "a%%_%%", "", true},
        {0, "50%", "50\\%", "\\", true}, {0, "500", "50\\%", "\\", false}, {0, "a_b", "a\\_b", "\\", true},
        {0, "axb", "a\\_b", "\\", false}, {0, "a\\", "a\\", "\\", false},
        // The escape is a whole character, even where two share a first byte.
        {0, "50%", "50§%", "§", true},   {0, "500", "50§%", "§", false},   {0, "à la", "à%", "é", true},
        {0, "é", "éé", "é", true},       {French, "50%", "50§%", "§", true}, {0, "a%", "a%%", "%", true},
        {French, "élan", "elan", "", true}, {French, "Elan", "elan", "", false},
        {0, "élan", "elan", "", false},  {0, "Elan", "elan", "", false},
        {0, "été", "_t_", "", true},     {French, "e\xCC\x81t\xC3\xA9", "_t_", "", true},  // decomposed é
        {French, "e\xCC\x81lan", "élan", "", true},
        {0, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%c", "", false},
    };
    for (const Like& l : likes)
        EXPECT_EQ(StrMatchLike(l.Locale, l.Text, l.Pattern, l.Escape), l.Expected)
            << l.Locale << " '" << l.Text << "' LIKE '" << l.Pattern << "' ESCAPE '" << l.Escape << "'";

    const std::string longText(200, 'a');
    struct Mask {
        const char* Text;
        const char* Pattern;
        bool Sql;
        const char* Escape;
        bool CaseSensitive;
        bool Expected;
    } masks[] = {
        {"Customers", "cust*", false, "", false, true},
        {"Customers", "cust*", false, "", true, false},
        {"abc", "abc**", false, "", false, false},
        {"abc", "abc*", false, "", false, true},
        {"a*c", "a*c", true, "", false, true},
        {"abc", "a*c", true, "", false, false},
        {"abc", "a_c", true, "", false, true},
        {"abc", "a_c", false, "", false, false},
        {"BdDirecc.DAT", "*.dat", false, "", false, true},
        {"Été.BBK", "été.bbk", false, "", false, true},
        {"a%b", "a\\%b", true, "\\", false, true},
        {"axb", "a\\%b", true, "\\", false, false},
        {"", "*", false, "", false, true},
        {"", "", false, "", false, true},
        {"x", "", false, "", false, false},
        {"tables", "t*b*e*s", false, "", false, true},
        {longText.c_str(), "*a*a*a*a*a*a*a*a*a*b", false, "", false, false},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(MatchWildcard(m.Text, m.Pattern, m.Sql, m.Escape, m.CaseSensitive), m.Expected)
            << m.Text << " / " << m.Pattern;
}

// LIKE by dynamic programming over code points, written apart from the
// matcher: an escape takes the next character literally, and one that ends
// the pattern matches nothing. Under a locale two characters are the same
// when the locale's collation says so; texts given to it under a locale hold
// no combining marks.
bool PlainLike(const std::string& text, const std::string& pattern, const std::string& escape, uint32_t locale = 0) {
    enum Kind { Literal, AnyOne, AnyRun, Never };
    std::vector<std::pair<Kind, char32_t>> tokens;
    const std::vector<char32_t> p = [&] {
        std::vector<char32_t> out;
        for (std::size_t at = 0; at < pattern.size(); at += DecodeUtf8(pattern, at).Length)
            out.push_back(DecodeUtf8(pattern, at).CodePoint);
        return out;
    }();
    const char32_t esc = escape.empty() ? 0 : DecodeUtf8(escape, 0).CodePoint;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (!escape.empty() && p[i] == esc) {
            if (i + 1 < p.size())
                tokens.emplace_back(Literal, p[++i]);
            else
                tokens.emplace_back(Never, 0);
        } else if (p[i] == U'%')
            tokens.emplace_back(AnyRun, 0);
        else if (p[i] == U'_')
            tokens.emplace_back(AnyOne, 0);
        else
            tokens.emplace_back(Literal, p[i]);
    }
    std::vector<char32_t> t;
    for (std::size_t at = 0; at < text.size(); at += DecodeUtf8(text, at).Length) t.push_back(DecodeUtf8(text, at).CodePoint);
    // matches[i][k]: text from i matches tokens from k.
    std::vector<std::vector<char>> matches(t.size() + 1, std::vector<char>(tokens.size() + 1, 0));
    matches[t.size()][tokens.size()] = 1;
    for (std::size_t i = t.size() + 1; i-- > 0;) {
        for (std::size_t k = tokens.size(); k-- > 0;) {
            const auto [kind, c] = tokens[k];
            if (kind == AnyRun)
                matches[i][k] = matches[i][k + 1] || (i < t.size() && matches[i + 1][k]);
            else if (i < t.size() && (kind == AnyOne || (kind == Literal && CompareCharByLocale(locale, t[i], c) == 0)))
                matches[i][k] = matches[i + 1][k + 1];
        }
    }
    return matches[0][0];
}

// A random text of up to maxLength pieces.
std::string RandomText(std::mt19937& random, std::span<const char* const> pieces, int maxLength) {
    std::string out;
    for (int n = static_cast<int>(random() % static_cast<unsigned>(maxLength + 1)); n > 0; --n)
        out += pieces[random() % pieces.size()];
    return out;
}

TEST(Patterns, LikeAgreesWithAPlainMatcher) {
    std::mt19937 random(3);
    const char* textPieces[] = {"a", "b", "é", "%", "_", "§", "\\"};
    const char* patternPieces[] = {"a", "b", "é", "%", "%", "_", "§", "\\"};
    const char* escapes[] = {"", "\\", "§", "é"};
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomText(random, textPieces, 6);
        const std::string pattern = RandomText(random, patternPieces, 6);
        const std::string escape = escapes[random() % std::size(escapes)];
        ASSERT_EQ(StrMatchLike(0, text, pattern, escape), PlainLike(text, pattern, escape))
            << "'" << text << "' LIKE '" << pattern << "' ESCAPE '" << escape << "'";
    }
}

// Under a locale, a text of ASCII characters only is matched with short cuts
// (a "%" jumps to where the next pattern character stands); the same text
// with one accented letter after it, under a pattern ending in "%", takes the
// general road and must give the same answer.
TEST(Patterns, AsciiTextsMatchUnderALocaleAsTheGeneralRoadDoes) {
    std::mt19937 random(5);
    const char* textPieces[] = {"a", "A", "q", "Q", "z", "-", " ", "\x01", "%", "_", "\\", "!", "i", "I"};
    // No "_": it would take the accented letter.
    const char* patternPieces[] = {"a", "A", "q", "Q", "z", "%", "%", "-", "\\", "!", "i", "I"};
    const char* escapes[] = {"", "\\", "!"};
    for (uint32_t locale : {French, Turkish, 0x0409u, 0x0407u}) {
        for (int round = 0; round < 5000; ++round) {
            const std::string text = RandomText(random, textPieces, 10);
            const std::string pattern = RandomText(random, patternPieces, 5) + "%%";
            const std::string escape = escapes[random() % std::size(escapes)];
            ASSERT_EQ(StrMatchLike(locale, text, pattern, escape), StrMatchLike(locale, text + "é", pattern, escape))
                << locale << " '" << text << "' LIKE '" << pattern << "' ESCAPE '" << escape << "'";
        }
    }
}

// Texts of ASCII and two-byte characters are upper-cased through a table
// made of ICU's answers one character at a time; the result must be ICU's on
// the whole text under every locale: Greek accents and final sigma, German
// sharp s, the Turkish and Lithuanian i with dots, combining marks, ligatures
// and letters of three bytes, ill-formed bytes.
TEST(CaseMapping, MixedTextsMapAsIcuDoesUnderEveryLocale) {
    std::mt19937 random(7);
    const char* pieces[] = {"a",  "z",  "i",  "I",  " ",  "-",  "é",      "É",      "ç",       "œ",        "ß",
                            "ÿ",  "µ",  "ŉ",  "ǰ",  "ı",  "İ",  "ά",      "ς",      "σ",       "ΐ",        "ж",
                            "Ж",  "և",  "ﬁ",  "ẞ",  "ǆ",  "ͅ",  "\xCC\x87", "\xCC\x81", "\xC3", "\xFF", "ꝑ", "ⓐ"};
    for (const TKnownLocale& locale : KnownLocales()) {
        for (int round = 0; round < 300; ++round) {
            const std::string text = RandomText(random, pieces, 8);
            std::string expected;
            icu::StringByteSink<std::string> sink(&expected);
            UErrorCode status = U_ZERO_ERROR;
            icu::CaseMap::utf8ToUpper(locale.IcuLocale, 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                                      sink, nullptr, status);
            ASSERT_TRUE(U_SUCCESS(status));
            ASSERT_EQ(UpperCaseByLocale(locale.LocaleId, text), expected) << locale.IcuLocale << " '" << text << "'";
        }
    }
}

// Accented capitals, letters of other scripts and signs of two bytes meet
// ASCII pattern characters through a table kept per locale; every answer must
// be the collator's, character by character.
TEST(Patterns, TwoByteLettersMatchAsciiPatternsAsTheCollatorSays) {
    std::mt19937 random(11);
    const char* textPieces[] = {"É", "é", "E", "e", "Ç", "C", "Ø", "O", "Å", "A", "Ñ", "N", "ß", "S", "Æ", "Ж",
                                "Ω", "İ", "ı", "I", "i", "Ł", "L", "§", "-", "D", "U", "P"};
    const char* patternPieces[] = {"E", "e", "C", "O", "A", "N", "S", "I", "i", "L", "D", "U", "P", "-", "%", "%", "_"};
    for (uint32_t locale : {French, Turkish, 0x0407u, 0x041Du, 0x0406u, 0x0408u, 0x0415u}) {
        for (int round = 0; round < 3000; ++round) {
            const std::string text = RandomText(random, textPieces, 6);
            const std::string pattern = RandomText(random, patternPieces, 4);
            ASSERT_EQ(StrMatchLike(locale, text, pattern, "\\"), PlainLike(text, pattern, "\\", locale))
                << locale << " '" << text << "' LIKE '" << pattern << "'";
        }
    }
}

// LIKE on a text's upper case takes a short cut for printable ASCII texts
// and literal patterns; it must answer as upper-casing the text and matching
// it would, under every locale.
TEST(Patterns, LikeOfTheUpperCaseTable) {
    constexpr uint32_t German = 0x0407;
    const Like likes[] = {
        // The literal anywhere, at either end, or the whole text.
        {French, "dupont", "%DUP%", "\\", true},   {French, "Dupont", "DUP%", "", true},
        {French, "dupont", "%ONT", "", true},      {French, "dupont", "%%PON%%", "", true},
        {French, "dupont", "DUPONT", "", true},    {French, "dupont", "DUPON", "", false},
        {French, "dupont", "UPONT", "", false},    {French, "dupont", "%DUPONTS%", "", false},
        {French, "dupont", "%DUPO", "", false},    {French, "dupont", "%dup%", "", false},
        {French, "", "%D%", "", false},            {French, "d", "%D%", "", true},
        {0, "dupont", "%UPO%", "", true},          {0, "dupont", "%upo%", "", false},
        // "_" and escapes are not literals.
        {French, "dupont", "_UP%", "", true},      {French, "dupont", "%P_N%", "", true},
        {French, "du_pont", "%U\\_P%", "\\", true}, {French, "dupont", "%U\\_P%", "\\", false},
        {French, "50%", "%0\\%", "\\", true},      {French, "500", "%0\\%", "\\", false},
        {French, "a%b", "A%B", "%", false},        {French, "a%b", "A%%B", "%", true},
        {French, "dupont", "%D!UP%", "!", true},   {French, "d!up", "%D!UP%", "!", false},
        // Turkish upper-cases i to a dotted capital, ı to I.
        {French, "istanbul", "%IST%", "", true},   {Turkish, "istanbul", "%IST%", "", false},
        {Turkish, "istanbul", "%İST%", "", true},  {Turkish, "ISTANBUL", "%IST%", "", true},
        {Turkish, "ılık", "%IL%", "", true},       {Turkish, "ilik", "IL%", "", false},
        // Sharp s becomes two letters.
        {German, "straße", "%SS%", "", true},      {German, "straße", "STRA_E", "", false},
        {German, "straße", "STRA__E", "", true},   {German, "strasse", "%SS%", "", true},
        // Accents: the locale's LIKE finds É equal to E, byte order does not.
        {French, "élise", "%ELI%", "", true},      {French, "elise", "%ÉLI%", "", true},
        {0, "élise", "%ELI%", "", false},          {0, "élise", "%ÉLI%", "", true},
        {French, "e\xCC\x81lise", "%ELI%", "", true},
        // Numbers as text: signs, decimals.
        {French, "-12.50", "%12%", "", true},      {French, "-12.50", "-1%", "", true},
        {French, "-12.50", "%2.5%", "", true},     {French, "1250", "%2.5%", "", false},
        {French, "+3", "+%", "", true},            {French, "-3", "+%", "", false},
        {French, "12", "12", "", true},            {French, "120", "%12", "", false},
        // Control characters take the general road.
        {French, "du\tpont", "%DU%", "", true},    {French, "d\tupont", "D%U%", "", true},
    };
    for (const Like& l : likes) {
        EXPECT_EQ(StrMatchLikeUpper(l.Locale, l.Text, l.Pattern, l.Escape), l.Expected)
            << l.Locale << " UPPER('" << l.Text << "') LIKE '" << l.Pattern << "' ESCAPE '" << l.Escape << "'";
        EXPECT_EQ(StrMatchLike(l.Locale, UpperCaseByLocale(l.Locale, l.Text), l.Pattern, l.Escape), l.Expected)
            << l.Locale << " '" << l.Text << "' upper-cased, LIKE '" << l.Pattern << "'";
    }
}

TEST(Patterns, LikeOfTheUpperCaseAgreesWithUpperCasingFirst) {
    std::mt19937 random(13);
    const char* textPieces[] = {"d", "D", "u", "p", "i", "I", "ı", "İ", "ß", "s", "é", "É", "e", "1",
                                "2", ".", "-", "+", " ", "!", "%", "_", "\\", "\x01", "\x7F", "\t", "e\xCC\x81",
                                "E\xCC\x81", "ŉ", "Ø", "ж", "ⓐ", "\xC3"};
    const char* literalPieces[] = {"D", "U", "P", "I", "S", "E", "É", "İ", "1", "2", ".", "-", "+", " ", "!",
                                   "_", "\\%", "\\_", "d"};
    const char* ends[] = {"", "%", "%%"};
    const char* escapes[] = {"", "\\", "!", "%"};
    std::vector<uint32_t> locales{0};
    for (const TKnownLocale& known : KnownLocales()) locales.push_back(known.LocaleId);
    for (const uint32_t locale : locales) {
        for (int round = 0; round < 400; ++round) {
            const std::string text = RandomText(random, textPieces, 8);
            const std::string pattern = std::string(ends[random() % std::size(ends)]) +
                                        RandomText(random, literalPieces, 3) + ends[random() % std::size(ends)];
            const std::string escape = escapes[random() % std::size(escapes)];
            ASSERT_EQ(StrMatchLikeUpper(locale, text, pattern, escape),
                      StrMatchLike(locale, UpperCaseByLocale(locale, text), pattern, escape))
                << locale << " UPPER('" << text << "') LIKE '" << pattern << "' ESCAPE '" << escape << "'";
        }
    }
}

TEST(StringFunctions, WholeCharactersAndOccurrences) {
    std::string t = "xxabcxx";
    StrTrimChar(t, "x");
    EXPECT_EQ(t, "abc");
    t = "ééaéé";
    StrTrimCharLeft(t, "é");
    EXPECT_EQ(t, "aéé");
    StrTrimCharRight(t, "é");
    EXPECT_EQ(t, "a");
    t = "abc";
    StrTrimChar(t, "");
    EXPECT_EQ(t, "abc");

    EXPECT_EQ(StrLeft("étage", 2), "ét");
    EXPECT_EQ(StrLeft("ab", 5), "ab");
    EXPECT_EQ(StrRight("étage", 4), "tage");
    EXPECT_EQ(StrRight("été", 9), "été");
    EXPECT_EQ(StrRepeat("ab", 3), "ababab");
    EXPECT_EQ(StrRepeat("ab", 0), "ab");
    EXPECT_EQ(StrPosition("été", "t"), 2u);
    EXPECT_EQ(StrPosition("abc", "z"), 0u);
    EXPECT_EQ(StrCountOccurrences("aaaa", "aa"), 2u);
    EXPECT_EQ(StrCountOccurrences("aaaa", ""), 0u);
    EXPECT_EQ(StrReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(StrReplacedLength("aaa", "aa", "b"), 2u);
    EXPECT_EQ(StrReplaceAll("a-b-c", "-", "--"), "a--b--c");
    EXPECT_EQ(StrReplacedLength("a-b-c", "-", "--"), 7u);
    EXPECT_EQ(StrReplaceAll("abc", "", "x"), "abc") << "an empty search text replaces nothing";
    EXPECT_EQ(StrReplaceAll("abc", "b", "b"), "abc");

    EXPECT_EQ(LeftText("Ébène", 2), "Éb");
    EXPECT_EQ(RightText("Ébène", 3), "ène");
    EXPECT_EQ(MidText("Ébène", 2, 3), "bèn");
    EXPECT_EQ(MidText("abc", 3, 10), "c");
    EXPECT_EQ(MidText("abc", 5, 1), "");
    EXPECT_EQ(TextPos("n", "banana"), 3u);
    EXPECT_EQ(LastPos("a", "banana"), 6u);
    EXPECT_EQ(LastPos("a", "éa"), 2u);
    EXPECT_EQ(LastPos("z", "banana"), 0u);

    std::string list = "a;b;c";
    EXPECT_EQ(ExtractFirstItem(list, ";"), "a");
    EXPECT_EQ(list, "b;c");
    list = "abc";
    EXPECT_EQ(ExtractFirstItem(list, ";"), "abc");
    EXPECT_EQ(list, "");
    list = "abc";
    EXPECT_EQ(ExtractFirstItem(list, ""), "abc");
    EXPECT_EQ(list, "");

    EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
    EXPECT_EQ(UndoubleQuotes('"', "a\"\"b"), "a\"b");
    EXPECT_EQ(UndoubleQuotes('"', "\"\"\"\""), "\"\"");
    EXPECT_EQ(UndoubleQuotes('"', "''"), "''");
    EXPECT_EQ(UndoubleQuotes('\0', "a''b\"\"c"), "a'b\"c");
    std::bitset<256> set;
    set.set(0).set('b').set('a').set(0xE9);
    EXPECT_EQ(CharSetToString(set), "ab\xE9");
}

TEST(StringFunctions, CopyListKeepsCapacity) {
    std::vector<int*> source;
    source.reserve(40);
    int a = 1, b = 2;
    source = {&a, &b};
    source.reserve(40);
    std::vector<int*> dest(100, nullptr);
    CopyList(dest, source);
    EXPECT_EQ(dest, source);
    EXPECT_EQ(dest.capacity(), source.capacity());
}

TEST(Paths, EngineNamesAndExtensions) {
    EXPECT_EQ(RemoveFileExt("C:\\data\\Table.DAT", ".dat"), "C:\\data\\Table");
    EXPECT_EQ(RemoveFileExt("C:\\da.ta\\Table", ""), "C:\\da.ta\\Table");
    EXPECT_EQ(RemoveFileExt("C:\\data\\Table.DAT", ".idx"), "C:\\data\\Table.DAT");
    EXPECT_EQ(RemoveFileExt("Table.DAT", ""), "Table");
    EXPECT_EQ(ChangeOrAddFileExt(" Table.dat ", ".dat", ".dbk"), "Table.dbk");
    EXPECT_EQ(ChangeOrAddFileExt("Table.old", ".dat", ".dbk"), "Table.old.dbk");
    EXPECT_EQ(ChangeOrAddFileExt("a.b\\Table", ".b", ".dbk"), "a.b\\Table.dbk");
    EXPECT_EQ(ExtractBaseFileName("C:\\data\\Contacts.dat", ".DAT"), "Contacts");
    EXPECT_EQ(ExtractBaseFileName("C:Contacts", ""), "Contacts");
    EXPECT_EQ(SlashesToBackslashes("/home/user/data/"), "\\home\\user\\data\\");
    EXPECT_EQ(AddTrailingBackslash(" \\data "), "\\data\\");
    EXPECT_EQ(AddTrailingBackslash("data\\"), "data\\");
    EXPECT_EQ(AddTrailingBackslash("  "), "");
    EXPECT_EQ(TrimLastBackslash("data\\\\"), "data\\");
    EXPECT_EQ(TrimFirstBackslash("\\\\data"), "\\data");
    EXPECT_EQ(TrimTrailingBackslashes(" data\\\\\\ "), "data");
    EXPECT_EQ(TrimLeadingBackslashes("\\\\data\\"), "data\\");
    EXPECT_EQ(TrimBackslashes("\\\\data\\\\"), "data");
    EXPECT_TRUE(IsInMemoryDatabase("\\\\memory\\\\"));
    EXPECT_TRUE(IsInMemoryDatabase(" MEMORY "));
    EXPECT_FALSE(IsInMemoryDatabase("Memory2"));
    EXPECT_TRUE(ContainsPath("C:data"));
    EXPECT_TRUE(ContainsPath("sub\\table"));
    EXPECT_FALSE(ContainsPath("table.dat"));
    EXPECT_EQ(GetPathSeparator() + GetAltPathSeparator() + GetDriveSeparator() + GetExtSeparator(), "\\/:.");
}

TEST(CharacterClasses, IdentifiersDigitsAndWordSeparators) {
    const std::string starts = "AZaz_\x80\xC3\xFE";
    for (char c : starts) EXPECT_TRUE(IsIdentStartChar(c)) << int(static_cast<unsigned char>(c));
    for (char c : std::string("09$ -\xFF")) EXPECT_FALSE(IsIdentStartChar(c)) << int(static_cast<unsigned char>(c));
    EXPECT_TRUE(IsIdentChar('7'));
    EXPECT_TRUE(IsDigitChar('0'));
    EXPECT_FALSE(IsDigitChar('a'));
    for (char c : std::string("!$@")) EXPECT_TRUE(IsIdentExtraChar(c));
    EXPECT_FALSE(IsIdentExtraChar('#'));
    for (char c : std::string("*+,-./:;<=>\\`")) EXPECT_TRUE(IsDefaultSpaceChar(c)) << c;
    for (char c : std::string("a_!?'\"")) EXPECT_FALSE(IsDefaultSpaceChar(c)) << c;
    EXPECT_FALSE(IsDefaultSpaceChar('\0'));
}

TEST(Scrambling, TwiceRestoresAndWholeMultiplesOf65536AreLeft) {
    std::mt19937 random(3);
    std::vector<uint8_t> original(1000);
    for (uint8_t& b : original) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> buffer = original;
    ScrambleBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), 0x12, 0xF0);
    EXPECT_NE(buffer, original);
    EXPECT_EQ(buffer[0], original[0] ^ 0x12 ^ 0xF0);
    EXPECT_EQ(buffer[1], original[1] ^ 0x13 ^ 0xEF);
    ScrambleBuffer(buffer.data(), static_cast<uint32_t>(buffer.size()), 0x12, 0xF0);
    EXPECT_EQ(buffer, original);
    std::vector<uint8_t> big(65536, 0xAB);
    ScrambleBuffer(big.data(), 65536, 1, 2);
    EXPECT_EQ(big, std::vector<uint8_t>(65536, 0xAB));
}

}  // namespace
}  // namespace vesora::vdblb
