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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A mark stuck to the word before it; URLs ("https:"), times and format
// codes ("%1", "%s") are no faults.
bool MissingSpace(const std::string& text) {
    static const std::regex stuck(R"(([A-Za-z0-9\)]|\xC3[\x80-\xBF])[?!:](?=$|\s|\\r|\\n))");
    static const std::regex digitPercent(R"([0-9]%(?=$|\s|\\r|\\n))");
    for (std::sregex_iterator m(text.begin(), text.end(), stuck), end; m != end; ++m) {
        const std::string before = text.substr(0, size_t(m->position()) + 1);
        if (std::regex_search(before, std::regex(R"((https?|mailto|file|tel|ftp|sms)$)"))) continue;
        return true;
    }
    return std::regex_search(text, digitPercent);
}

bool AcuteApostrophe(const std::string& text) {
    return text.find("\xC2\xB4") != std::string::npos || text.find("\\u00B4") != std::string::npos;
}

std::vector<std::string> Split(const std::string& line, char at) {
    std::vector<std::string> parts;
    std::stringstream s(line);
    for (std::string part; std::getline(s, part, at);) parts.push_back(part);
    return parts;
}

TEST(FrenchTexts, TheCheckFindsWhatItLooksFor) {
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
    EXPECT_TRUE(AcuteApostrophe("l\xC2\xB4" "alarme"));
    EXPECT_TRUE(AcuteApostrophe("l\\u00B4alarme"));
    EXPECT_FALSE(AcuteApostrophe("l'alarme"));
}

TEST(FrenchTexts, TheTranslationTableAndTheCodesFrenchTextsAreWellTyped) {
    const fs::path root = VESORA_SOURCE_ROOT;
    std::vector<std::string> faults;
    // The table: form, component, property, French text.
    std::set<std::string> designTexts;
    {
        std::stringstream lines(ReadAll(root / "foundation/forms/texts_fra.tsv"));
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            if (line.empty() || line[0] == '#') continue;
            const std::vector<std::string> cells = Split(line, '\t');
            if (cells.size() < 4) continue;
            designTexts.insert(cells[2]);
            const std::string& french = cells[3];
            if (AcuteApostrophe(french) || MissingSpace(french))
                faults.push_back("texts_fra.tsv:" + std::to_string(number) + ": " + french);
        }
    }
    // The code: string literals that read as French. A Spanish design text
    // (Spanish letters, or a text the table translates) is not one.
    static const std::regex literal(R"re("((?:[^"\\\n]|\\.)*)")re");
    static const std::regex french(
        R"(\xC3[\xA0\xA2\xA7\xA8\xAA\xAE\xB4\xB9\xBB]|\\u00E[0278A]|\b(le|les|des|du|une|est|pas|vous|Voulez|cette|cet|aux|dans|fichier|Filtre|Rapport|Date|Impossible|Taille)\b|[A-Za-z]'[a-z\xC3h])");
    static const std::regex spanish(R"(\xC3[\xB1\x91\xA1\xAD\xB3\xBA]|\xC2[\xBF\xA1]|\\u00F3|\\u00ED|\\u00E1)");
    for (const char* folder : {"app", "shell", "modules", "foundation", "controls", "data", "exchange", "comms"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::stringstream lines(ReadAll(entry.path()));
            int number = 0;
            for (std::string line; std::getline(lines, line);) {
                ++number;
                const size_t start = line.find_first_not_of(" \t");
                if (start == std::string::npos || line.compare(start, 2, "//") == 0 || line[start] == '#') continue;
                for (std::sregex_iterator m(line.begin(), line.end(), literal), end; m != end; ++m) {
                    const std::string text = (*m)[1];
                    if (AcuteApostrophe(text)) {
                        faults.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                                         ": acute accent in " + text);
                        continue;
                    }
                    if (designTexts.count(text) || std::regex_search(text, spanish) ||
                        !std::regex_search(text, french))
                        continue;
                    if (MissingSpace(text))
                        faults.push_back(fs::relative(entry.path(), root).string() + ":" + std::to_string(number) +
                                         ": " + text);
                }
            }
        }
    }
    std::string list;
    for (const std::string& fault : faults) list += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " texts:" << list;
}

}  // namespace
}  // namespace vesora
