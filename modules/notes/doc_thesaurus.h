// The thesaurus of the document editor: the synonyms of a word, read from a
// French thesaurus of index and data files (a ".idx" and a ".dat" of one
// stem). The files are looked for as the spelling looks for its French
// dictionary: in the spell checker's dictionary folders first, then in the
// system's thesaurus folders.
#pragma once

#include <memory>
#include <string>
#include <vector>

class MyThes;
class QAction;
class QTextEdit;
class QWidget;

namespace vesora::notes {

// One meaning of a word: its kind ("(Nom)") and its synonyms.
struct TMeaning {
    std::string Definition;
    std::vector<std::string> Synonyms;
};

class TThesaurus {
public:
    // The folders searched, in order.
    explicit TThesaurus(std::vector<std::string> folders);
    ~TThesaurus();

    // Whether a thesaurus was found in the folders.
    bool Available();
    // The meanings of the word (UTF-8); the lower-case form is tried when
    // the word as written is not found. Empty when nothing is found.
    std::vector<TMeaning> Lookup(const std::string& word);

private:
    void Open();

    std::vector<std::string> folders_;
    std::unique_ptr<MyThes> thesaurus_;
    bool latin1_ = false;
    bool opened_ = false;
};

// The system's thesaurus folders, searched after the spell checker's own.
std::vector<std::string>& ThesaurusSystemFolders();
// The folders where the program's thesaurus is looked for.
std::vector<std::string> ThesaurusFolders();

// The synonym as it replaces a word: its note in brackets dropped
// ("bloc (familier)" gives "bloc") and its first letter a capital when the
// replaced word's was.
std::string SynonymForWord(const std::string& synonym, const std::string& word);

// The thesaurus command of an editor: the synonyms of the word at the
// cursor (or of the selection) are offered, and the chosen one replaces it.
class TThesaurusCommand {
public:
    TThesaurusCommand(QWidget* owner, QTextEdit* editor);
    QAction* AccThesaurus = nullptr;
    void Run();

private:
    QWidget* owner_;
    QTextEdit* editor_;
};

}  // namespace vesora::notes
