// The sorted word list under a locale: duplicates, searches and prefix walks.
#include "engine/core/locale_string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/text_routines.h"
#include "platform/os/utf8_text.h"

namespace vesora {
namespace {

// These tests drive a word list that keeps itself sorted, drops duplicates and compares by a
// locale id, where 0 stands for byte order with case ignored. Words go in through Add in no
// special order, and the expected positions are those after sorting. The searches hand back a
// position through their index argument: the item on a hit, the insertion point on a miss of Find
// or FindWildcardEntry. The wildcard search is also run against a slow linear scan on
// pseudo-random lists, so a faster search has to give the same answers.
constexpr uint32_t French = 0x040C;

// When two words compare equal, the spelling added first stays and the later one is dropped: in
// French "élan" survives "Elan", and "cote" survives "Côté".
TEST(LocaleStringList, CaseAndAccentsMakeNoNewItem) {
    TLocaleStringList list;
    EXPECT_EQ(list.GetLocale(), 0u);
    list.Add("Apple");
    list.Add("apple");
    list.Add("APPLE");
    EXPECT_EQ(list.Count(), 1);
    int index = -1;
    EXPECT_TRUE(list.Find("aPPle", index));
    EXPECT_EQ(index, 0);
    list.Add("élan");
    list.Add("elan");
    EXPECT_EQ(list.Count(), 3) << "byte order tells the accent";

    TLocaleStringList french;
    french.SetLocale(0x040C);
    french.Add("élan");
    french.Add("Elan");
    french.Add("cote");
    french.Add("Côté");
    EXPECT_EQ(french.Count(), 2);
    EXPECT_EQ(french[0], "cote");
    EXPECT_EQ(french[1], "élan");
}

// SetLocale has to reorder items already stored, since later searches rely on the order. In bytes
// "é" starts with 0xC3, above "z" (0x7A), so "éclair" comes last; in French it moves to position
// 1, and "ECLAIR" then finds it there.
TEST(LocaleStringList, ChangingTheLocaleSortsAgain) {
    TLocaleStringList list;
    for (const char* w : {"zèbre", "éclair", "abri", "Fable"}) list.Add(w);
    EXPECT_EQ(list[3], "éclair") << "bytes: é after z";
    list.SetLocale(0x040C);
    EXPECT_EQ(list[0], "abri");
    EXPECT_EQ(list[1], "éclair");
    EXPECT_EQ(list[2], "Fable");
    EXPECT_EQ(list[3], "zèbre");
    int index;
    EXPECT_TRUE(list.Find("ECLAIR", index));
    EXPECT_EQ(index, 1);
}

TEST(LocaleStringList, WildcardEntriesAndInsertionPoints) {
    TLocaleStringList list;
    for (const char* w : {"alpha", "beta*", "gamma"}) list.Add(w);
    int index = -1;
    EXPECT_TRUE(list.FindWildcardEntry("betamax", index));
    EXPECT_EQ(index, 1);
    // Find treats the star as an ordinary character. "beta*" sorts before "betamax" because "*"
    // (0x2A) is below "m", so the text would go in at 2.
    EXPECT_FALSE(list.Find("betamax", index));
    EXPECT_EQ(index, 2);
    // "bet" is shorter than the stem "beta", so the entry does not match; the index says it would
    // go in before "beta*".
    EXPECT_FALSE(list.FindWildcardEntry("bet", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.FindWildcardEntry("GAMMA", index));
    EXPECT_EQ(index, 2);

    TLocaleStringList empty;
    EXPECT_FALSE(empty.Find("x", index));
    EXPECT_EQ(index, 0);
}

// The plain scan a wildcard search must agree with: the first item equal to
// the whole text, or ending in "*" with the text beginning with the rest.
struct TScanResult {
    bool Found;
    int Index;
};
TScanResult ScanForWildcardEntry(const TLocaleStringList& list, const std::string& text) {
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& item = list[i];
        if (vdblb::CompareByLocale(list.GetLocale(), item, text, true) == 0) return {true, i};
        if (item.empty() || item.back() != '*') continue;
        const std::string stem = item.substr(0, item.size() - 1);
        // The text is cut to as many characters as the stem has, not bytes: for "pré*" the stem is
        // 3 characters in 4 bytes, and "prevoir" is cut to "pre", which French takes as equal. A
        // text shorter than the stem stays whole and so differs.
        if (vdblb::CompareByLocale(list.GetLocale(), stem, Utf8Left(text, Utf8Length(stem)), true) == 0)
            return {true, i};
    }
    return {false, -1};
}

TEST(LocaleStringList, WildcardSearchAgreesWithAPlainScan) {
    struct Case {
        uint32_t Locale;
        // Listed in the order of adding, while Index counts in the sorted list: {"pré*", "pre*"}
        // under locale 0 is stored as "pre*", "pré*", so "prévoir" is found at 1.
        std::vector<const char*> Items;
        const char* Text;
        bool Found;
        int Index;  // the item found, or where the text would go
    } cases[] = {
        {French, {"e*", "ecole", "pré*"}, "elan", true, 0},  // "ecole" lies between "e*" and "elan"
        {French, {"e*", "ecole", "pré*"}, "prevoir", true, 2},
        {French, {"e*", "ecole", "pré*"}, "PRÉVU", true, 2},
        {French, {"e*", "ecole", "pré*"}, "ecole", true, 0},
        {French, {"e*", "ecole", "pré*"}, "pr", false, 2},
        {French, {"e*", "ecole", "pré*"}, "zèbre", false, 3},
        {French, {"abc", "*", "b"}, "zzz", true, 0},        // a lone "*" stands for every text
        {0, {"pré*", "pre*"}, "prevoir", true, 0},
        {0, {"pré*", "pre*"}, "prévoir", true, 1},          // bytes: "pré" only before "prévoir"
        {0, {"pré*", "pre*"}, "pr", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TLocaleStringList list;
        list.SetLocale(c.Locale);
        for (const char* item : c.Items) list.Add(item);
        int index = -1;
        EXPECT_EQ(list.FindWildcardEntry(c.Text, index), c.Found);
        EXPECT_EQ(index, c.Index);
    }

    // Random lists over a few letters, accents and wildcards against the scan.
    std::mt19937 random(7);
    const char* pieces[] = {"a", "b", "é", "E", "e", "ab", "*"};
    auto word = [&](int maxPieces) {
        std::string w;
        const int n = 1 + static_cast<int>(random() % static_cast<unsigned>(maxPieces));
        for (int i = 0; i < n; ++i) w += pieces[random() % std::size(pieces)];
        return w;
    };
    for (int round = 0; round < 300; ++round) {
        TLocaleStringList list;
        list.SetLocale(round % 2 ? French : 0);
        for (int i = 0; i < 12; ++i) list.Add(word(3));
        for (int probe = 0; probe < 10; ++probe) {
            std::string text = word(4);
            // Stars are left to the items, so the text is always literal. It may become empty when
            // only stars were drawn, which tries the search on empty text too.
            text.erase(std::remove(text.begin(), text.end(), '*'), text.end());
            int index = -1;
            const bool found = list.FindWildcardEntry(text, index);
            const TScanResult expected = ScanForWildcardEntry(list, text);
            ASSERT_EQ(found, expected.Found) << list.Text() << " / " << text;
            // On a miss the scan has only -1 to offer, while the search gives an insertion point,
            // so positions are compared on hits alone.
            if (found) {
                ASSERT_EQ(index, expected.Index) << list.Text() << " / " << text;
            }
        }
    }
}

TEST(LocaleStringList, PrefixLengthsCountCharacters) {
    TLocaleStringList french;
    french.SetLocale(French);
    for (const char* w : {"abri", "prévoir", "prêt", "prune", "près"}) french.Add(w);
    std::vector<std::string> found;
    // The index is both where the search starts and where the hit is returned. The walk must step
    // past each hit, or the next call would return the same word again.
    int index = 0;
    while (french.FindPrefix("PRE", index, 3)) found.push_back(french[index++]);
    EXPECT_EQ(found, (std::vector<std::string>{"près", "prêt", "prévoir"}));

    // Three characters of "préface" are four bytes, "pré". In byte order "prêt" stays out, as "ê"
    // and "é" differ in their second byte.
    TLocaleStringList bytes;
    for (const char* w : {"pré", "préau", "prêt", "prune"}) bytes.Add(w);
    found.clear();
    index = 0;
    while (bytes.FindPrefix("préface", index, 3)) found.push_back(bytes[index++]);
    EXPECT_EQ(found, (std::vector<std::string>{"pré", "préau"})) << "\"pr\" and the whole \"é\"";
}

TEST(LocaleStringList, PrefixWalkFindsEveryWordOnce) {
    TLocaleStringList list;
    for (const char* w : {"dog", "care", "car", "card"}) list.Add(w);
    struct Case {
        int Start;
        bool Found;
        int Index;
    } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {3, false, 3}};
    // Sorted, the list is "car", "card", "care", "dog". Starting on a match returns that same
    // position, and starting at "dog" finds nothing, so the search does not wrap round to earlier
    // words. The last row's Index is not compared.
    for (const Case& c : cases) {
        int index = c.Start;
        EXPECT_EQ(list.FindPrefix("car", index, 3), c.Found) << c.Start;
        if (c.Found) {
            EXPECT_EQ(index, c.Index) << c.Start;
        }
    }
    std::vector<std::string> found;
    int index = 0;
    while (list.FindPrefix("CAR", index, 3)) found.push_back(list[index++]);
    EXPECT_EQ(found, (std::vector<std::string>{"car", "card", "care"}));
}

}  // namespace
}  // namespace vesora
