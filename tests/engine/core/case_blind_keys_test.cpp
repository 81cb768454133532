// Case-insensitive index keys against the case-blind comparison of filters:
// whatever a word's case, accents, ligatures, dotless i or superscript
// letters, two values order alike whether compared as values or through the
// keys a case-insensitive index makes of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/field_types.h"
#include "engine/core/text_routines.h"
#include "platform/os/text_case.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

constexpr uint32_t French = 0x040C;
constexpr uint32_t Turkish = 0x041F;
constexpr uint16_t FieldSize = 121;  // room for every word upper-cased

struct TKey {
    std::vector<uint8_t> Bytes;  // null byte, then the value bytes
    std::string Text() const { return reinterpret_cast<const char*>(Bytes.data() + 1); }
};

TKey CaseBlindKey(uint32_t locale, const std::string& value) {
    std::vector<char> field(FieldSize, 0);
    std::memcpy(field.data(), value.data(), std::min<std::size_t>(value.size(), FieldSize - 1));
    TKey key{std::vector<uint8_t>(1u + FieldSize, 0)};
    vdben::EncodeFieldKey(TYPE_STRING, FieldSize, field.data(), key.Bytes.data(), locale, true);
    return key;
}

// How a case-insensitive index orders two of its text keys: byte order
// without a locale, else the locale's case-blind collation.
int CompareKeys(uint32_t locale, const TKey& a, const TKey& b) {
    if (locale == 0) return vdblb::CompareBytes(a.Bytes.data() + 1, b.Bytes.data() + 1, FieldSize, false);
    return vdblb::CompareByLocale(locale, a.Text(), b.Text(), true);
}

// Every prefix of a word, down to its first character.
void AddWithPrefixes(std::vector<std::string>& words, const std::string& word) {
    for (std::size_t n = Utf8Length(word); n > 0; --n) words.push_back(Utf8Left(word, n));
}

// Names and words with the variants that once broke the agreement: dotless
// and dotted i, superscript and ordinal letters, ligatures, accents, sharp s,
// title-case digraphs, letters whose capital is longer, and every word cut
// short.
std::vector<std::string> Fixture() {
    const char* bases[] = {
        "Yilmaz", "Yılmaz", "YILMAZ", "yılmaz", "Yİlmaz", "Mme", "Mᵐᵉ", "MME", "mme", "Mlle", "Mˡˡᵉ",
        "1er", "1ᵉʳ", "1re", "1ʳᵉ", "2e", "2ᵉ", "œuvre", "Oeuvre", "OEUVRE", "Œuvre", "cœur", "Coeur",
        "élan", "Elan", "ELAN", "Élan", "elan", "straße", "STRASSE", "Strasse", "ﬁn", "fin", "FIN",
        "ǆemal", "ǅemal", "DŽEMAL", "ŉation", "ʼNATION", "Ångström", "angstrom", "ı", "i", "I", "İ",
        "Çava", "cava", "De Gaulle", "de-gaulle", "Zoé", "zoe",
    };
    std::vector<std::string> words;
    for (const char* w : bases) AddWithPrefixes(words, w);
    return words;
}

void ExpectKeysOrderAsValues(uint32_t locale, const std::vector<std::string>& words) {
    std::vector<TKey> keys;
    for (const std::string& w : words) keys.push_back(CaseBlindKey(locale, w));
    int disagreements = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t j = 0; j < words.size(); ++j) {
            const int byValue = vdblb::CompareByLocale(locale, words[i], words[j], true);
            const int byKey = CompareKeys(locale, keys[i], keys[j]);
            if (byValue != byKey && ++disagreements <= 10)
                ADD_FAILURE() << "locale " << locale << ": '" << words[i] << "' / '" << words[j] << "' compare "
                              << byValue << ", their keys " << byKey;
        }
    }
    EXPECT_EQ(disagreements, 0) << "locale " << locale;
}

TEST(CaseBlindKeys, KeysOrderAsTheCaseBlindComparison) {
    const std::vector<std::string> words = Fixture();
    for (uint32_t locale : {0u, French, Turkish}) ExpectKeysOrderAsValues(locale, words);
}

TEST(CaseBlindKeys, VariantsThatMustBeEqualOrApart) {
    struct Case {
        uint32_t Locale;
        const char* First;
        const char* Second;
        int Expected;
    } cases[] = {
        {French, "Yılmaz", "Yilmaz", 0},   // both capitalise to YILMAZ
        {French, "Mᵐᵉ", "Mme", 0},        // superscripts have no capitals
        {French, "1ᵉʳ", "1ER", 0},
        {French, "œuvre", "OEUVRE", 0},
        {French, "Élan", "elan", 0},
        {French, "straße", "STRASSE", 0},
        {French, "ﬁn", "FIN", 0},
        {French, "Yilmaz", "Yilmazer", -1},
        {Turkish, "Yılmaz", "Yilmaz", -1},  // Turkish: ı and i are two letters
        {Turkish, "yilmaz", "YİLMAZ", 0},
        {0, "élan", "ÉLAN", 0},
        {0, "élan", "elan", 1},            // no locale: the accent counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.First) + " / " + c.Second);
        EXPECT_EQ(vdblb::CompareByLocale(c.Locale, c.First, c.Second, true), c.Expected);
        EXPECT_EQ(CompareKeys(c.Locale, CaseBlindKey(c.Locale, c.First), CaseBlindKey(c.Locale, c.Second)),
                  c.Expected);
    }
}

// A larger run over the French dictionary that the spelling checker uses:
// each sampled word with its capitalised, upper-case, accent-free, ligature,
// dotless and cut-short forms. The words are sorted by the case-blind
// comparison; keys then agree when each neighbour pair compares alike
// through its keys (both orders being transitive).
std::string StripFrenchAccents(const std::string& word) {
    static const std::pair<const char*, const char*> plain[] = {
        {"é", "e"}, {"è", "e"}, {"ê", "e"}, {"ë", "e"}, {"à", "a"}, {"â", "a"}, {"î", "i"}, {"ï", "i"},
        {"ô", "o"}, {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"ç", "c"}, {"É", "E"}, {"È", "E"}, {"Ê", "E"},
    };
    std::string out = word;
    for (const auto& [from, to] : plain)
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at))
            out.replace(at, std::strlen(from), to);
    return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(CaseBlindKeys, FrenchDictionaryWithVariants) {
    std::ifstream dictionary("/usr/share/hunspell/fr_FR.dic");
    if (!dictionary) GTEST_SKIP() << "the French dictionary (package hunspell-fr) is not installed";
    constexpr int Stride = 4;
    std::vector<std::string> words;
    std::string line;
    std::getline(dictionary, line);  // the word count
    for (int n = 0; std::getline(dictionary, line); ++n) {
        const std::string word = line.substr(0, line.find_first_of("/\t "));
        const bool telling = word.find("œ") != std::string::npos || word.find_first_of("0123456789") == 0 ||
                             word.find("\xE1\xB5") != std::string::npos;  // superscript letters
        if (word.empty() || (n % Stride != 0 && !telling)) continue;
        const std::string first = Utf8Left(word, 1);
        for (const std::string& v :
             {word, AnsiUpperCase(first) + word.substr(first.size()), AnsiUpperCase(word), StripFrenchAccents(word),
              Replace(word, "œ", "oe"), Replace(word, "i", "ı"), Utf8Left(word, (Utf8Length(word) + 1) / 2)})
            words.push_back(v);
    }
    ASSERT_GT(words.size(), 20000u);
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return vdblb::CompareByLocale(French, a, b, true) < 0;
    });
    int disagreements = 0;
    TKey previous = CaseBlindKey(French, words[0]);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const TKey key = CaseBlindKey(French, words[i]);
        const int byValue = vdblb::CompareByLocale(French, words[i - 1], words[i], true);
        const int byKey = CompareKeys(French, previous, key);
        if (byValue != byKey && ++disagreements <= 10)
            ADD_FAILURE() << "'" << words[i - 1] << "' / '" << words[i] << "' compare " << byValue << ", their keys "
                          << byKey;
        previous = key;
    }
    EXPECT_EQ(disagreements, 0) << "of " << words.size() << " words";
}

}  // namespace
}  // namespace vesora
