// French typography of what users read: the French column of the forms'
// translation table and the French texts written in the program's code use
// the typewriter apostrophe (never the acute accent, nor its "\u00B4"
// escape) and a space before "?", "!", ":" and "%". Spanish design texts
// (translated through the table) and format codes are left aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vesora {
namespace {

namespace fs = std::filesystem;

// Collects the French texts of the translation table and of the source code, then judges each by
// regular expressions over its raw bytes. FrenchTextsOfTheProgram reads both sources from disk
// under VESORA_SOURCE_ROOT, so the source tree must be there when the tests run. MissingSpace and
// AcuteApostrophe judge the typing, BannedFormsIn the wording. Each group of checks is first tried
// on samples with known answers, then run over the collected texts, and the faults are gathered
// into one failure message that gives file and line.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A mark stuck to the word before it; URLs ("https:"), times and format
// codes ("%1", "%s") are no faults.
bool MissingSpace(const std::string& text) {
    // The mark must follow a letter, digit, closing parenthesis or two-byte accented letter, and
    // be followed by the end, white space or an escape spelled out as in source code. So "10:30"
    // passes, as a digit follows the colon, while "Créé:" is caught through the two bytes of its
    // last letter.
    static const std::regex stuck(R"(([A-Za-z0-9\)]|\xC3[\x80-\xBF])[?!:](?=$|\s|\\r|\\n))");
    // Only a percent sign right after a digit counts: "100%" is caught, while "%d%% fait" passes
    // because a letter stands before the signs.
    static const std::regex digitPercent(R"([0-9]%(?=$|\s|\\r|\\n))");
    for (std::sregex_iterator m(text.begin(), text.end(), stuck), end; m != end; ++m) {
        // The match starts at the character before the mark, so adding 1 keeps that character: for
        // "https:" the match is at 4 and the first 5 characters give "https".
        const std::string before = text.substr(0, size_t(m->position()) + 1);
        // A scheme name skips only this match; the loop goes on, so a real fault later in the same
        // text is still found.
        if (std::regex_search(before, std::regex(R"((https?|mailto|file|tel|ftp|sms)$)"))) continue;
        return true;
    }
    return std::regex_search(text, digitPercent);
}

bool AcuteApostrophe(const std::string& text) {
    // Texts come from files uncompiled, so the accent can appear either as its two UTF-8 bytes or
    // as the six characters of the escape; both must be searched.
    return text.find("\xC2\xB4") != std::string::npos || text.find("\\u00B4") != std::string::npos;
}

std::vector<std::string> Split(const std::string& line, char at) {
    std::vector<std::string> parts;
    std::stringstream s(line);
    // An empty cell between two separators is kept, but an empty one after the last separator is
    // dropped: a row with nothing in its fourth cell gives three parts.
    for (std::string part; std::getline(s, part, at);) parts.push_back(part);
    return parts;
}

TEST(FrenchTexts, TheCheckFindsWhatItLooksFor) {
    // The doubled backslashes make a sample hold a backslash and a letter, as a literal read from
    // a source file does.
    struct { const char* Text; bool Stuck; } cases[] = {
        {"Voulez-vous quitter?", true},        {"Voulez-vous quitter ?", false},
        {"Fichier:\\r", true},                 {"Fichier :\\r", false},
        {"Zoom 100%", true},                   {"Zoom 100 %", false},
        {"Attention!", true},                  {"Attention !", false},
        {"voir https://exemple.fr", false},    {"%d%% fait", false},
        {"10:30", false},                      {"Créé:", true},
        {"Page %1 de %2", false},              {"C'est fini.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MissingSpace(c.Text), c.Stuck) << c.Text;
    // The literal is cut in two because a hex escape takes every hex digit that follows: the "a"
    // of "alarme" would become part of it.
    EXPECT_TRUE(AcuteApostrophe("l\xC2\xB4" "alarme"));
    EXPECT_TRUE(AcuteApostrophe("l\\u00B4alarme"));
    EXPECT_FALSE(AcuteApostrophe("l'alarme"));
}

// A French text the user reads, and where it is written.
struct TFrenchText {
    std::string Where;
    // Kept as written in its file, with escapes such as \r not decoded.
    std::string Text;
    bool Acute = false;  // an acute accent found before deciding it reads as French
};

// The French column of the forms' table, and the string literals of the code
// that read as French. A Spanish design text (Spanish letters, or a text the
// table translates) is not one.
std::vector<TFrenchText> FrenchTextsOfTheProgram() {
    const fs::path root = VESORA_SOURCE_ROOT;
    std::vector<TFrenchText> texts;
    // The table: form, component, property, French text.
    std::set<std::string> designTexts;
    {
        std::stringstream lines(ReadAll(root / "foundation/forms/texts_fra.tsv"));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            // Counted before any line is skipped, so the reported number matches the file even
            // after comments and blank lines.
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> cells = Split(line, '\t');
            if (cells.size() < 4) continue;
            // Remembered so that a literal in the code equal to this cell is later passed over.
            designTexts.insert(cells[2]);
            texts.push_back({"texts_fra.tsv:" + std::to_string(number), cells[3]});
        }
    }
    // A backslash is taken together with the character after it, so an escaped quote does not end
    // the literal. The raw string needs its own delimiter because the pattern contains a
    // parenthesis followed by a quote.
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    // One accented letter, common word or elision is enough. The letter é is not among the signs,
    // since Spanish writes it too: "Créé" alone does not count as French.
    static const std::regex french(
        R"(\xC3[\xA0\xA2\xA7\xA8\xAA\xAE\xB4\xB9\xBB]|\\u00E[0278A]|\b(le|les|des|du|une|est|pas|vous|Voulez|cette|cet|aux|dans|fichier|Filtre|Rapport|Date|Impossible|Taille|Liste|Gestion)\b|[A-Za-z]'[a-z\xC3h])");
    static const std::regex spanish(R"(\xC3[\xB1\x91\xA1\xAD\xB3\xBA]|\xC2[\xBF\xA1]|\\u00F3|\\u00ED|\\u00E1)");
    for (const char* folder : {"app", "shell", "modules", "foundation", "controls", "data", "exchange", "comms"}) {
        // The iterator throws when a folder does not exist, so a folder that is renamed or removed
        // must be changed in this list as well.
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::stringstream lines(ReadAll(entry.path()));
            int number = 0;
            for (std::string line; std::getline(lines, line);) {
                ++number;
                const size_t start = line.find_first_not_of(" \t");
                // The test for a blank line must come first, as it guards the index used by the
                // other two. Only whole comment lines are skipped; a literal in a comment after
                // code is still read.
                if (start == std::string::npos || line.compare(start, 2, "//") == 0 || line[start] == '#') continue;
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                    const std::string text = (*m)[1];
                    const std::string where = fs::relative(entry.path(), root).string() + ":" + std::to_string(number);
                    // Comes before the language filter: "l´alarme" has no typewriter apostrophe
                    // and no other French sign, so the filter would drop it unseen.
                    if (AcuteApostrophe(text)) {
                        texts.push_back({where, text, true});
                        continue;
                    }
                    // A Spanish sign outweighs French ones, so a text that has both is left out.
                    if (designTexts.count(text) || std::regex_search(text, spanish) ||
                        !std::regex_search(text, french))
                        continue;
                    texts.push_back({where, text});
                }
            }
        }
    }
    return texts;
}

TEST(FrenchTexts, TheTranslationTableAndTheCodesFrenchTextsAreWellTyped) {
    std::vector<std::string> faults;
    for (const TFrenchText& text : FrenchTextsOfTheProgram()) {
        if (text.Acute)
            faults.push_back(text.Where + ": acute accent in " + text.Text);
        else if (AcuteApostrophe(text.Text) || MissingSpace(text.Text))
            faults.push_back(text.Where + ": " + text.Text);
    }
    std::string list;
    for (const std::string& fault : faults) list += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:" << list;
}

// Words and forms a French text never holds, each with what it takes instead.
struct TBannedForm {
    // Searched anywhere in the text, with case respected. The optional "&" lets a pattern match
    // captions with an accelerator mark, so "E&mail" is found like "Email".
    const char* Pattern;
    const char* Instead;
};
// The elision pattern lists capital consonants without H: "l'Vesora" is caught, while "l'Hôtel",
// "d'Adresses" and "l'alarme" pass.
constexpr TBannedForm kBannedForms[] = {
    {R"((^|[^\w])&?[Dd]?[EeÉé]?&?[Cc]&?r&?y&?p&?t)", "chiffrer, chiffrement, déchiffrer"},
    {R"((^|[^-\w&])&?[Ee]&?m&?a&?i&?l&?s?\b)", "e-mail"},
    {R"(\b[DdLl]'[BCDFGJKLMNPQRSTVWXZ])", "no elision before a consonant: de Vesora"},
    {R"(\bWindows\b)", "the system's own words"},
    {R"(\b(Baja|Alta|píxels?|página|Visualisateur)\b)",
     "French words"},
    {R"(\b(bytes?|Folder|Save|Open)\b)", "French words"},
    {R"(\bHtml\b)", "HTML"},
    {R"(\bles 1 |\b1 enregistrements\b)", "the singular for one"},
    {R"(\$)", "the euro"},
};

std::vector<std::string> BannedFormsIn(const std::string& text) {
    std::vector<std::string> found;
    for (const TBannedForm& form : kBannedForms)
        if (std::regex_search(text, std::regex(form.Pattern))) found.push_back(form.Instead);
    // Returns the advice, not the words found: a text that matches two patterns gives two entries,
    // and an empty result means none matched.
    return found;
}

TEST(FrenchTexts, TheBannedFormsCheckFindsWhatItLooksFor) {
    struct {
        const char* Text;
        bool Banned;
    } cases[] = {
        {"Crypter les données en quittant le programme", true},
        {"Les données seront cryptées", true},
        {"Décrypter", true},
        {"Chiffrer les données en quittant le programme", false},
        {"Adresses Email", true},
        {"E&mail", true},
        {"&Email", true},
        {"Autres emails", true},
        {"Envoyer un email", true},
        {"Adresses e-mail", false},
        {"E-&mail", false},
        {"Liste de l'Vesora", true},
        {"Gestion de Vesora", false},
        {"l'alarme", false},
        {"l'Hôtel", false},
        {"d'Adresses", false},
        {"Erreur dans Windows", true},
        {"Priorité : Baja", true},
        {"Priorité : Urgente", false},
        {"Exporter au format Html", true},
        {"100 000$", true},
        {"100 000,00 €", false},
        {"Vont être exportés les 1 enregistrements", true},
        {"1 enregistrement", false},
    };
    for (const auto& c : cases) EXPECT_EQ(!BannedFormsIn(c.Text).empty(), c.Banned) << c.Text;
}

TEST(FrenchTexts, NoTextHoldsABannedForm) {
    std::vector<std::string> faults;
    // A text with several banned forms gives one fault line for each, so the count in the message
    // can exceed the number of texts.
    for (const TFrenchText& text : FrenchTextsOfTheProgram())
        for (const std::string& instead : BannedFormsIn(text.Text))
            faults.push_back(text.Where + ": " + text.Text + " (" + instead + ")");
    std::string list;
    for (const std::string& fault : faults) list += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:" << list;
}

}  // namespace
}  // namespace vesora
