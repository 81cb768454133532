// The spell checker: Hunspell dictionaries behind the settings the system
// gives its checker, and the configuration of the program's one checker.
//
// A main dictionary is named as the system names it ("French.adm",
// "American.adm"); its Hunspell files (fr_FR or fr, en_US) are looked for in
// the dictionary folders in order, then in the system's dictionary folders.
// A dictionary whose files are found nowhere is not accepted. The user
// dictionary is a plain list of words, one a line, in the user spell folder;
// the learning dictionary a plain list of "misspelling<TAB>replacement"
// lines whose replacements come first among the suggestions. Both are read
// when the dictionaries are first loaded and written at each change.
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Hunspell;

namespace vesora {

class TSpellChecker {
public:
    TSpellChecker();
    ~TSpellChecker();

    // The settings of the configuration, in its own words.
    std::string InterfaceLanguage;              // "French" or "English"
    std::vector<std::string> MainDictionaries;  // accepted main dictionaries
    std::string ActiveUserDictionary;           // file name of the user dictionary
    std::vector<std::string> CustomDictionaries;
    std::vector<std::string> PreventedCustomDictionaries;
    std::string ConfigurationId;
    bool ConfigurationInFile = false;
    std::vector<std::string> DictionaryFolders;
    std::string ConfigurationFile;
    std::uint32_t DialogMisspelledColor = 0x0000FF;
    std::uint32_t LiveSpellingColor = 0x0000FF;
    bool KeepDictionariesActive = true;
    bool EndMessageShown = true;
    bool CaretMovedAtEnd = true;
    bool WordCountInEndMessage = false;
    bool HelpCommandShown = true;
    int SpellingHelpContext = 0;
    int ConfigurationHelpContext = 0;
    bool AutoReplaceSuggestions = true;
    std::string LearningDictionary;  // full path
    bool LiveSpelling = false;
    bool LiveSpellingDoubleBuffered = true;
    // Searched after the dictionary folders.
    std::vector<std::string> SystemDictionaryFolders{"/usr/share/hunspell"};

    // Adds a main dictionary to the list when its files are found; false
    // (the list unchanged) otherwise.
    bool AddMainDictionary(const std::string& name);

    // Whether the word is spelled right: in a main dictionary or the user
    // dictionary. Without any main dictionary every word is right.
    bool Check(const std::string& word);
    // Learnt replacements first, then the dictionaries' suggestions.
    std::vector<std::string> Suggest(const std::string& word);
    // Adds the word to the user dictionary (and its file).
    void AddToUserDictionary(const std::string& word);
    // Remembers that misspelling was replaced by replacement.
    void Learn(const std::string& misspelling, const std::string& replacement);
    // Forgets the loaded dictionaries; the next check loads them again.
    void Unload();

    // The full path of the user dictionary: the first dictionary folder
    // joined with ActiveUserDictionary.
    std::string UserDictionaryPath() const;

    // Reads and writes the options kept in the configuration file.
    void LoadConfiguration();
    void SaveConfiguration() const;

private:
    struct TFiles {
        std::string aff, dic;
    };
    bool FindDictionary(const std::string& name, TFiles& files) const;
    void Load();

    std::vector<std::unique_ptr<Hunspell>> loaded_;
    bool isLoaded_ = false;
    std::vector<std::string> userWords_;
    std::vector<std::pair<std::string, std::string>> learnt_;
};

// Always true: the system's dialogs and live spelling behave as on the
// later Windows versions.
namespace UtilSistema {
bool IsVistaOrLater();
}  // namespace UtilSistema

// The user spell folder: the program folder's "Spell" folder when it
// exists, else the data folder's "Spell" folder, created when missing.
namespace QelSoft {
std::string GetUserSpellFolder();
}  // namespace QelSoft

// The local dictionary folder (belowProgramFiles false): the program
// folder's "Spell" folder, else the shared folder's, else the program
// folder; the shared dictionary folder (true): the program-files form of
// the shared folder's "Spell" folder.
std::string Carpeta_Diccionarios(bool belowProgramFiles);

// Gives the checker the system's settings and keeps it as the program's
// checker. The checker must live as long as it is the program's.
void Configurar_Corrector(TSpellChecker* checker, int spellingHelpContext, int configurationHelpContext);
// The program's checker; nullptr until one is configured.
TSpellChecker* CurrentSpellChecker();
void ForgetSpellChecker();

}  // namespace vesora
