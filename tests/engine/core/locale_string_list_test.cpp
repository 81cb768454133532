// The sorted word list under a locale: duplicates, searches and prefix walks.
#include "engine/core/locale_string_list.h"

#include <gtest/gtest.h>

namespace vesora {
namespace {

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
    EXPECT_FALSE(list.Find("betamax", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.FindWildcardEntry("bet", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.FindWildcardEntry("GAMMA", index));
    EXPECT_EQ(index, 2);

    TLocaleStringList empty;
    EXPECT_FALSE(empty.Find("x", index));
    EXPECT_EQ(index, 0);
}

TEST(LocaleStringList, PrefixWalkFindsEveryWordOnce) {
    TLocaleStringList list;
    for (const char* w : {"dog", "care", "car", "card"}) list.Add(w);
    struct Case {
        int Start;
        bool Found;
        int Index;
    } cases[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {3, false, 3}};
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
