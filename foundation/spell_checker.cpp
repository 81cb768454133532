// The spell checker over Hunspell and its configuration.
#include "foundation/spell_checker.h"

#include <hunspell/hunspell.hxx>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/program_identity.h"

namespace vesora {
namespace {

constexpr const char* kSpellFolder = "Spell";
constexpr const char* kConfigFile = "Spell.cfg";
constexpr const char* kFrenchDictionary = "French.adm";
constexpr const char* kAmericanDictionary = "American.adm";
constexpr const char* kUserDictionary = "Dictionnaire_utilisateur.adu";
constexpr const char* kLearningName = "Apprentissage";
constexpr const char* kLearningExtension = ".adl";

// The Hunspell file names that serve a dictionary of the system, best first.
std::vector<std::string> HunspellNames(const std::string& dictionary) {
    static const std::map<std::string, std::vector<std::string>> names{
        {kFrenchDictionary, {"fr_FR", "fr"}},
        {kAmericanDictionary, {"en_US"}},
    };
    const auto found = names.find(dictionary);
    if (found != names.end()) return found->second;
    // Another name stands for Hunspell files of its own stem.
    const std::size_t dot = dictionary.find_last_of('.');
    // "Medical.adm" gives "Medical"; a name without a dot is kept whole, as substr then runs to
    // the end.
    return {dictionary.substr(0, dot)};
}

bool IsFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a dictionary file is accepted; a missing path is simply
    // false.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A missing file gives an empty list, which is the normal state before the first word is saved.
// Blank lines are dropped, and a trailing carriage return is removed so that words from files with
// Windows line ends compare equal.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// Append mode creates the file when needed but not its folder. A failed write is not reported; the
// caller's list in memory still has the entry.
void AppendLine(const std::string& path, const std::string& line) {
    if (path.empty()) return;
    std::ofstream(path, std::ios::app) << line << '\n';
}

// Returns a reference so that the same function serves for reading and for setting the pointer.
// The checker is not owned.
TSpellChecker*& Configured() {
    static TSpellChecker* checker = nullptr;
    return checker;
}

}  // namespace

// Defined here, where Hunspell is a complete type; the header only declares it, and destroying the
// unique_ptr members needs the full class.
TSpellChecker::TSpellChecker() = default;
TSpellChecker::~TSpellChecker() = default;

// The folder order outweighs the name order: "fr" in the first folder is taken before "fr_FR" in
// the second. Both the .aff and the .dic file must be in the same folder, and files is filled only
// on success.
bool TSpellChecker::FindDictionary(const std::string& name, TFiles& files) const {
    std::vector<std::string> folders = DictionaryFolders;
    folders.insert(folders.end(), SystemDictionaryFolders.begin(), SystemDictionaryFolders.end());
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        for (const std::string& stem : HunspellNames(name)) {
            const std::string base = UtilSistema::JoinPath(folder, stem);
            if (IsFile(base + ".aff") && IsFile(base + ".dic")) {
                files = {base + ".aff", base + ".dic"};
                return true;
            }
        }
    }
    return false;
}

// The folder lists must be set before this call, since they are searched at once. A name already
// listed is not added twice, but the dictionaries are still unloaded so that the next use reads
// them afresh.
bool TSpellChecker::AddMainDictionary(const std::string& name) {
    TFiles files;
    if (!FindDictionary(name, files)) return false;
    if (std::find(MainDictionaries.begin(), MainDictionaries.end(), name) == MainDictionaries.end())
        MainDictionaries.push_back(name);
    Unload();
    return true;
}

// The word lists stay in memory here, but the next Load replaces both with what their files hold.
void TSpellChecker::Unload() {
    loaded_.clear();
    isLoaded_ = false;
}

// An empty result means there is no file: ReadLines then finds no words and AppendLine writes
// nothing, so added words last only until the next reload.
std::string TSpellChecker::UserDictionaryPath() const {
    if (ActiveUserDictionary.empty() || DictionaryFolders.empty()) return "";
    return UtilSistema::JoinPath(DictionaryFolders.front(), ActiveUserDictionary);
}

// Called at the start of each method that needs words, so the files are read on first use. Changes
// to the dictionary names, folders or file paths after that take effect only once Unload has been
// called.
void TSpellChecker::Load() {
    if (isLoaded_) return;
    // Set before the search, so when no dictionary is found the folders are not searched again at
    // every word.
    isLoaded_ = true;
    for (const std::string& name : MainDictionaries) {
        TFiles files;
        if (FindDictionary(name, files)) loaded_.push_back(std::make_unique<Hunspell>(files.aff.c_str(), files.dic.c_str()));
    }
    userWords_ = ReadLines(UserDictionaryPath());
    learnt_.clear();
    for (const std::string& line : ReadLines(LearningDictionary)) {
        // The first tab divides the line: "teh<TAB>the" gives the pair "teh" and "the". Lines
        // without a tab are ignored.
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) learnt_.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    // Each dictionary gets the user's words too, so that Hunspell knows them when it checks and
    // suggests.
    for (auto& dictionary : loaded_)
        for (const std::string& word : userWords_) dictionary->add(word);
}

bool TSpellChecker::Check(const std::string& word) {
    Load();
    // Comes before the user's words are looked at: with no dictionary loaded, marking everything
    // else as wrong would be useless.
    if (loaded_.empty() || word.empty()) return true;
    // This comparison is exact, including case; other forms of the word are left to Hunspell. One
    // dictionary accepting the word is enough.
    if (std::find(userWords_.begin(), userWords_.end(), word) != userWords_.end()) return true;
    for (auto& dictionary : loaded_)
        if (dictionary->spell(word)) return true;
    return false;
}

std::vector<std::string> TSpellChecker::Suggest(const std::string& word) {
    Load();
    std::vector<std::string> suggestions;
    auto add = [&](const std::string& s) {
        if (std::find(suggestions.begin(), suggestions.end(), s) == suggestions.end()) suggestions.push_back(s);
    };
    // Read backwards so that the latest replacement leads: after learning "teh" as "the" and then
    // as "ten", the list starts with "ten", "the". A suggestion that comes up again keeps its
    // first place.
    for (auto it = learnt_.rbegin(); it != learnt_.rend(); ++it)
        if (it->first == word) add(it->second);
    for (auto& dictionary : loaded_)
        for (const std::string& s : dictionary->suggest(word)) add(s);
    return suggestions;
}

void TSpellChecker::AddToUserDictionary(const std::string& word) {
    // Loading first brings in the words already on file, so the duplicate test below sees them and
    // the file does not get the same word twice.
    Load();
    if (word.empty() || std::find(userWords_.begin(), userWords_.end(), word) != userWords_.end()) return;
    userWords_.push_back(word);
    // List, loaded dictionaries and file are all updated, so the word counts at once without a
    // reload.
    for (auto& dictionary : loaded_) dictionary->add(word);
    AppendLine(UserDictionaryPath(), word);
}

void TSpellChecker::Learn(const std::string& misspelling, const std::string& replacement) {
    Load();
    // A tab inside either text would move the place where Load splits the line, so such pairs are
    // refused.
    if (misspelling.empty() || replacement.empty() || misspelling.find('\t') != std::string::npos ||
        replacement.find('\t') != std::string::npos)
        return;
    // Repeated pairs are kept on purpose of order: learning one again moves it to the front of
    // Suggest.
    learnt_.emplace_back(misspelling, replacement);
    AppendLine(LearningDictionary, misspelling + "\t" + replacement);
}

void TSpellChecker::LoadConfiguration() {
    if (!ConfigurationInFile) return;
    // Only these two exact lines have an effect; the section heading and other lines are passed
    // over. Without either line LiveSpelling keeps its value, and with both the later one wins.
    for (const std::string& line : ReadLines(ConfigurationFile)) {
        if (line == "LiveSpelling=1") LiveSpelling = true;
        if (line == "LiveSpelling=0") LiveSpelling = false;
    }
}

void TSpellChecker::SaveConfiguration() const {
    if (!ConfigurationInFile || ConfigurationFile.empty()) return;
    // The file is rewritten whole, so any other lines in it are lost. With the standard settings
    // it holds "[SpellCheck]" and "LiveSpelling=1" or "LiveSpelling=0".
    std::ofstream out(ConfigurationFile, std::ios::trunc);
    out << "[" << ConfigurationId << "]\n" << "LiveSpelling=" << (LiveSpelling ? 1 : 0) << '\n';
}

namespace UtilSistema {

bool IsVistaOrLater() { return true; }

}  // namespace UtilSistema

namespace QelSoft {

std::string GetUserSpellFolder() {
    const std::string beside = UtilSistema::ExpandFileName(UtilSistema::GetProgramFolder()) + "/" + kSpellFolder;
    if (IsFolder(beside)) return beside;
    const std::string folder = UtilSistema::JoinPath(UtilSistema::GetDataFolder(), kSpellFolder);
    // mkdir makes one level only, so the data folder must already exist. The path is returned
    // whether or not the folder could be made.
    if (!IsFolder(folder)) ::mkdir(folder.c_str(), 0777);
    return folder;
}

}  // namespace QelSoft

std::string Carpeta_Diccionarios(bool belowProgramFiles) {
    // This path is returned without testing that it exists; FindDictionary simply finds nothing in
    // a missing folder.
    if (belowProgramFiles) return QelSoft::Carpeta_Compartida(true) + "/" + kSpellFolder;
    const std::string program = UtilSistema::ExpandFileName(UtilSistema::GetProgramFolder());
    if (IsFolder(program + "/" + kSpellFolder)) return program + "/" + kSpellFolder;
    const std::string shared = QelSoft::Carpeta_Compartida(false) + "/" + kSpellFolder;
    if (IsFolder(shared)) return shared;
    return program;
}

void Configurar_Corrector(TSpellChecker* checker, int spellingHelpContext, int configurationHelpContext) {
    // Stored before the null test, so passing nullptr clears the program's checker.
    Configured() = checker;
    if (!checker) return;
    const std::string local = Carpeta_Diccionarios(false);
    const std::string shared = Carpeta_Diccionarios(true);
    const std::string user = QelSoft::GetUserSpellFolder();
    // The folders come first here so that the dictionaries are looked for
    // where the checker will look for them.
    checker->DictionaryFolders = {user, local, shared};
    // Emptied so that the test below tells whether French was accepted this time, not in an
    // earlier configuration.
    checker->MainDictionaries.clear();
    checker->InterfaceLanguage = "French";
    checker->AddMainDictionary(kFrenchDictionary);
    // American is tried only when the French files are missing. If neither is found the list stays
    // empty and Check accepts every word.
    if (checker->MainDictionaries.empty()) {
        checker->InterfaceLanguage = "English";
        checker->AddMainDictionary(kAmericanDictionary);
    }
    checker->ActiveUserDictionary = kUserDictionary;
    checker->CustomDictionaries.clear();
    checker->PreventedCustomDictionaries.clear();
    checker->ConfigurationId = "SpellCheck";
    checker->ConfigurationInFile = true;
    checker->ConfigurationFile = UtilSistema::JoinPath(user, kConfigFile);
    checker->DialogMisspelledColor = 0x0000FF;
    checker->KeepDictionariesActive = true;
    checker->LiveSpellingColor = 0x0000FF;
    checker->EndMessageShown = false;
    checker->CaretMovedAtEnd = false;
    checker->WordCountInEndMessage = true;
    checker->HelpCommandShown = false;
    checker->SpellingHelpContext = spellingHelpContext;
    checker->ConfigurationHelpContext = configurationHelpContext;
    checker->AutoReplaceSuggestions = false;
    checker->LearningDictionary = user + "/" + kLearningName + kLearningExtension;
    // Only the starting value; a line in the configuration file read below may change it.
    checker->LiveSpelling = UtilSistema::IsVistaOrLater();
    checker->LiveSpellingDoubleBuffered = false;
    // The options the user saved in the configuration file come last.
    checker->LoadConfiguration();
    // AddMainDictionary unloads only on success and before the user and learning paths are set.
    // This call makes a checker already in use read everything again under the new settings.
    checker->Unload();
}

TSpellChecker* CurrentSpellChecker() { return Configured(); }

// Does not destroy the checker; call it before the configured one goes away, or
// CurrentSpellChecker returns a dangling pointer.
void ForgetSpellChecker() { Configured() = nullptr; }

}  // namespace vesora
