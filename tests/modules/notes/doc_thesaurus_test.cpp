// The thesaurus's lookup over a thesaurus written by the test, and the form a
// chosen synonym takes in the text.
#include "modules/notes/doc_thesaurus.h"

#include <gtest/gtest.h>

#include <QString>

#include "temp_folder.h"
#include "thesaurus_fixture.h"

namespace vesora::notes {
namespace {

using vesora::testing::WriteThesaurus;

// Flattens the meanings in the order Lookup gave them, so one comparison checks both the synonyms
// and the order of the meanings. A word that is not found yields an empty vector, which the "abr"
// and "" cases compare against.
std::vector<std::string> Synonyms(const std::vector<TMeaning>& meanings) {
    std::vector<std::string> all;
    for (const TMeaning& m : meanings) all.insert(all.end(), m.Synonyms.begin(), m.Synonyms.end());
    return all;
}

TEST(DocThesaurus, FindsEveryMeaningOfAWordAndTriesItsLowerCaseForm) {
    vesora::testing::TTempFolder folder;
    // Each entry is a headword with its meanings. In a meaning the fields are parted by '|': the
    // first comes back as Definition and the rest as Synonyms, so "(Nom)|refuge|asile" has two
    // synonyms.
    WriteThesaurus(folder.Path() + "/th_fr_FR_v2",
                   {{"abri", {"(Nom)|refuge|asile|cabane (familier)"}},
                    {"clair", {"(Adjectif)|lumineux|limpide", "(Adverbe)|nettement"}},
                    {"été", {"(Nom)|saison chaude"}},
                    {"zèbre", {"(Nom)|équidé"}}});
    // The first folder does not exist. The search has to pass over it and still find the files in
    // the second.
    TThesaurus thesaurus({folder.Path() + "/absent", folder.Path()});
    ASSERT_TRUE(thesaurus.Available());

    const auto clair = thesaurus.Lookup("clair");
    ASSERT_EQ(clair.size(), 2u);
    EXPECT_EQ(clair[0].Definition, "(Adjectif)");
    EXPECT_EQ(clair[0].Synonyms, (std::vector<std::string>{"lumineux", "limpide"}));
    EXPECT_EQ(clair[1].Definition, "(Adverbe)");
    EXPECT_EQ(clair[1].Synonyms, (std::vector<std::string>{"nettement"}));

    struct Case {
        const char* word;
        std::vector<std::string> synonyms;
    } cases[] = {
        {"abri", {"refuge", "asile", "cabane (familier)"}},
        {"Abri", {"refuge", "asile", "cabane (familier)"}},  // a sentence's first word
        {"ÉTÉ", {"saison chaude"}},                          // accented capitals
        {"zèbre", {"équidé"}},                               // the last entry of the index
        {"abr", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Synonyms(thesaurus.Lookup(c.word)), c.synonyms) << c.word;
}

TEST(DocThesaurus, ALatinOneThesaurusIsReadAndAnsweredInUtf8) {
    vesora::testing::TTempFolder folder;
    // "é" is two bytes in UTF-8 and one in Latin-1. The entry is converted here so the file really
    // holds Latin-1 bytes, while the lookup below still asks and compares in UTF-8.
    const auto latin1 = [](const char* utf8) { return QString::fromUtf8(utf8).toLatin1().toStdString(); };
    WriteThesaurus(folder.Path() + "/thes_fr", {{latin1("été"), {latin1("(Nom)|saison chaude|été indien")}}},
                   "ISO8859-1");
    TThesaurus thesaurus({folder.Path()});
    EXPECT_EQ(Synonyms(thesaurus.Lookup("été")), (std::vector<std::string>{"saison chaude", "été indien"}));
}

TEST(DocThesaurus, WithoutItsTwoFilesNoThesaurusIsFound) {
    vesora::testing::TTempFolder folder;
    WriteThesaurus(folder.Path() + "/th_fr_FR_v2", {{"abri", {"(Nom)|refuge"}}});
    // Removing the .dat leaves the rest of what the fixture wrote under that base name, and a half
    // pair must not count. The folder list also holds an absent path and an empty one, which must
    // be harmless.
    std::remove((folder.Path() + "/th_fr_FR_v2.dat").c_str());
    TThesaurus thesaurus({folder.Path(), folder.Path() + "/absent", ""});
    EXPECT_FALSE(thesaurus.Available());
    EXPECT_TRUE(thesaurus.Lookup("abri").empty());
}

TEST(DocThesaurus, AChosenSynonymLosesItsNoteAndTakesTheWordsCapital) {
    struct Case {
        const char* synonym;
        const char* word;
        const char* replacement;
    } cases[] = {
        {"refuge", "abri", "refuge"},
        {"refuge", "Abri", "Refuge"},
        {"cabane (familier)", "abri", "cabane"},
        {"été indien", "Automne", "Été indien"},
        {"(vieilli) gîte", "abri", "(vieilli) gîte"},  // only a note after the word is dropped
    };
    // The capital comes from the word and the text from the synonym: "été indien" for "Automne"
    // becomes "Été indien", so raising the first letter has to work on an accented one too.
    for (const Case& c : cases) EXPECT_EQ(SynonymForWord(c.synonym, c.word), c.replacement) << c.synonym;
}

}  // namespace
}  // namespace vesora::notes
