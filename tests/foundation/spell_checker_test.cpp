// The spell checker: French words and suggestions from the system's
// dictionary, the user dictionary across a restart, learnt replacements, the
// English fallback and where the user spell folder goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/appearance.h"
#include "foundation/spell_checker.h"
#include "temp_folder.h"

namespace vesora {
namespace {

using testing::ReadFile;
using testing::TTempFolder;

// Runs the spell checker against real dictionary files, with a fresh data folder for each test. A
// checker is created, optionally given other system folders, then configured, which selects the
// main dictionary, the user folder and the interface language; words are checked after that.
// Configuring also makes the checker the current one for the whole program, so the fixture has to
// undo both that registration and the folder override.
class SpellChecker : public ::testing::Test {
protected:
    // The override is a global setting and has to be in place before a test configures a checker,
    // because the user spell folder is made below it.
    void SetUp() override { UtilSistema::AppearanceSettings().DataFolderOverride = data.Path(); }
    void TearDown() override {
        // The checkers are locals of the test body and are already destroyed here, so the
        // registered pointer must not outlive the test.
        ForgetSpellChecker();
        UtilSistema::AppearanceSettings().DataFolderOverride.clear();
    }
    TTempFolder data;
};

TEST_F(SpellChecker, FrenchWordsAreCheckedAndMisspellingsGetSuggestions) {
    TSpellChecker checker;
    Configurar_Corrector(&checker, 4212, 4214);
    EXPECT_EQ(CurrentSpellChecker(), &checker);
    EXPECT_EQ(checker.MainDictionaries, std::vector<std::string>{"French.adm"});
    EXPECT_EQ(checker.InterfaceLanguage, "French");
    EXPECT_TRUE(checker.LiveSpelling);
    EXPECT_EQ(checker.SpellingHelpContext, 4212);
    EXPECT_EQ(checker.ConfigurationHelpContext, 4214);
    EXPECT_TRUE(checker.Check("bonjour"));
    EXPECT_TRUE(checker.Check("\u00E9t\u00E9"));
    EXPECT_FALSE(checker.Check("bonjuor"));
    const auto suggestions = checker.Suggest("bonjuor");
    // Looks for the word anywhere in the list, since its rank depends on the installed dictionary.
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "bonjour"), suggestions.end());
}

TEST_F(SpellChecker, TheUserDictionaryAndLearntWordsSurviveARestart) {
    const std::string spell = data / "Spell";
    {
        // This checker ends with the block, so the second one can know the new word and the
        // replacement only through the files.
        TSpellChecker checker;
        Configurar_Corrector(&checker, 0, 0);
        EXPECT_TRUE(std::filesystem::is_directory(spell)) << "made below the data folder";
        EXPECT_EQ(checker.DictionaryFolders.front(), spell);
        EXPECT_FALSE(checker.Check("Vesorienne"));
        checker.AddToUserDictionary("Vesorienne");
        EXPECT_TRUE(checker.Check("Vesorienne"));
        checker.Learn("bjr", "bonjour");
    }
    EXPECT_EQ(ReadFile(spell + "/Dictionnaire_utilisateur.adu"), "Vesorienne\n");
    TSpellChecker restarted;
    Configurar_Corrector(&restarted, 0, 0);
    EXPECT_TRUE(restarted.Check("Vesorienne"));
    // The learnt replacement comes first in the list. An empty list would make at(0) throw and
    // fail the test.
    EXPECT_EQ(restarted.Suggest("bjr").at(0), "bonjour");
    EXPECT_EQ(restarted.LearningDictionary, spell + "/Apprentissage.adl");
}

TEST_F(SpellChecker, WithoutTheFrenchDictionaryTheCheckerFallsBackToEnglish) {
    TTempFolder system;
    // The folder receives the English pair alone, so French cannot be found. The copy throws if
    // the system has no en_US dictionary at this path.
    std::filesystem::copy_file("/usr/share/hunspell/en_US.aff", system / "en_US.aff");
    std::filesystem::copy_file("/usr/share/hunspell/en_US.dic", system / "en_US.dic");
    TSpellChecker checker;
    // Set before configuring, which is when the main dictionary is chosen.
    checker.SystemDictionaryFolders = {system.Path()};
    Configurar_Corrector(&checker, 0, 0);
    EXPECT_EQ(checker.MainDictionaries, std::vector<std::string>{"American.adm"});
    EXPECT_EQ(checker.InterfaceLanguage, "English");
    EXPECT_TRUE(checker.Check("hello"));
    EXPECT_FALSE(checker.Check("bonjour"));

    TSpellChecker none;
    // The data folder holds no main dictionary, French or English, so the fallback finds nothing
    // either.
    none.SystemDictionaryFolders = {data.Path()};
    Configurar_Corrector(&none, 0, 0);
    EXPECT_TRUE(none.MainDictionaries.empty());
    EXPECT_TRUE(none.Check("anything")) << "without a dictionary nothing is flagged";
}

}  // namespace
}  // namespace vesora
