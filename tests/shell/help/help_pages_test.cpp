// The guide that ships with the program: every help topic the code names
// opens a page of its own that speaks of that window, the sources name no
// topic the table below misses, every page sits in the contents, and every
// link between pages leads to a page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "shell/help/help_book.h"

namespace vesora::help {
namespace {

namespace fs = std::filesystem;

// Checks the shipped guide against a hand-kept table of topics and against the program's sources.
// The environment gives two folders, the guide's pages and the source tree, and the fixture loads
// the pages into a fresh book for each test. NamedTopics is the link between the tests: one
// requires the guide to open the table's page for each topic, another scans the sources for topics
// absent from the table. The last test compares the pages with the contents and follows their
// links.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return value != nullptr ? value : "";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each topic a window, a page of a window or a command names, and the page
// that speaks of it.
const std::map<int, std::string>& NamedTopics() {
    static const std::map<int, std::string> topics = [] {
        std::map<int, std::string> all;
        const std::pair<const char*, std::vector<int>> pages[] = {
            {"accueil.html", {10, 30, 210, 215}},
            {"guide_rapide.html", {15010}},
            {"protection.html", {15050}},
            {"faq.html", {15110}},
            {"mise_a_jour.html", {180}},
            {"calendrier.html", {3110, 3150}},
            {"contacts.html", {3210}},
            {"fiche_contact.html", {3220}},
            {"contacts_rapports.html", {3250, 2490, 2491, 2493}},
            {"rechercher.html", {2460, 2470, 2475, 3230}},
            {"saisie.html", {2494, 4210, 4212, 4214}},
            {"favoris.html", {2510, 2512, 2514, 2516}},
            {"alarmes.html", {3310, 3320, 3350}},
            {"taches.html", {3410, 3420, 3450}},
            {"journal.html", {3510, 3520, 3550}},
            {"fiches.html", {3810, 3820, 3850}},
            {"options.html", {4105, 4110, 4112, 4113, 4114, 4120, 4130, 4140, 4150, 4152}},
            {"serveur.html", {41102, 240010}},
            {"sauvegarde.html", {420, 430}},
            {"outils.html", {435, 440, 450, 456}},
            {"synchronisation.html", {458}},
            {"documents.html", {470, 47010, 47030, 47011, 47013, 24950, 24952}},
            {"nouvelles.html", {47020, 47022, 47024, 24110, 24112}},
            {"historique.html", {480, 24010, 24012, 24014}},
            {"tables_auxiliaires.html", {510, 515, 516, 517}},
            {"maintenance.html", {520, 530, 532, 540}},
            {"messages_reseau.html", {4602}},
            {"import_export.html", {24910, 24920, 24922, 24924, 24926, 24928}},
            {"courrier.html", {24960, 24961, 24962, 24963, 24964, 24965, 32606, 32607, 326032, 326033}},
            {"sms.html", {4322, 43201, 43203, 43205, 43207}},
        };
        // The table is written by page because topics share pages, then turned round for lookup by
        // topic. emplace keeps the first entry, so a number listed under two pages would stay with
        // the earlier one.
        for (const auto& [page, numbers] : pages)
            for (int number : numbers) all.emplace(number, page);
        return all;
    }();
    return topics;
}

class ShippedGuide : public ::testing::Test {
protected:
    // ASSERT macros return from the function, which a constructor does not allow. A fatal failure
    // here also keeps the test body from running on an unloaded book.
    void SetUp() override {
        ASSERT_FALSE(Env("VESORA_HELP_PAGES").empty());
        ASSERT_TRUE(Book.Load(Env("VESORA_HELP_PAGES"))) << Book.Error();
    }
    THelpBook Book;
};

TEST_F(ShippedGuide, EveryTopicTheCodeNamesOpensThePageOfItsWindow) {
    for (const auto& [topic, page] : NamedTopics()) {
        // The exact lookup comes first because the nearest-page rule can hide a gap: if
        // taches.html lost 3420, topics 3410 and 3450 would still lead there.
        EXPECT_EQ(Book.ExactPageOfTopic(topic), page) << topic;
        EXPECT_EQ(Book.PageOfTopic(topic), page) << topic;
    }
    // A topic no window names still opens a page.
    for (int topic : {1, 99, 3999, 999999}) EXPECT_NE(Book.PageOfTopic(topic), "") << topic;
}

// Help contexts written in the sources as numbers: assignments and constants
// whose name speaks of help, and the tables of contexts by page.
TEST_F(ShippedGuide, TheSourcesNameNoTopicTheTableMisses) {
    const fs::path root = Env("VESORA_SOURCE_DIR");
    ASSERT_TRUE(fs::is_directory(root / "shell"));
    // Group 2 takes the numbers after a matching name: "HelpContext = 3210" gives one, "contexts[]
    // = {3410, 3420}" gives two. The raw string needs its own delimiter because the pattern itself
    // contains a parenthesis followed by a quote.
    const std::regex named(R"re((\w*(?:[Hh]elp|Topic)\w*|contexts)"?\s*(?:\[\])?\s*(?:=|,)\s*\{?\s*([0-9][0-9, ]*))re");
    const std::regex number(R"(\b[0-9]+\b)");
    std::set<int> found;
    for (const char* folder : {"controls", "comms", "data", "exchange", "foundation", "modules", "shell", "app"}) {
        if (!fs::is_directory(root / folder)) continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::istringstream lines(ReadFile(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                // A cheap filter before the costly regex. It must let through every name the
                // pattern accepts, so a new name there needs its counterpart here.
                if (line.find("elp") == std::string::npos && line.find("Topic") == std::string::npos &&
                    line.find("contexts") == std::string::npos)
                    continue;
                for (std::sregex_iterator it(line.begin(), line.end(), named), end; it != end; ++it) {
                    // The inner iterator points into this string, so it has to be a named copy
                    // that outlives the loop.
                    const std::string numbers = (*it)[2];
                    for (std::sregex_iterator n(numbers.begin(), numbers.end(), number); n != end; ++n)
                        if (const int value = std::stoi(n->str()); value >= 10) found.insert(value);
                }
            }
        }
    }
    // Without this bound, a scan that found nothing would pass the loop below.
    EXPECT_GT(found.size(), 40u) << "the scan reads the sources";
    for (int topic : found) EXPECT_EQ(NamedTopics().count(topic), 1u) << "no page for help topic " << topic;
}

TEST_F(ShippedGuide, EveryPageIsInTheContentsAndEveryLinkLeadsToAPage) {
    std::set<std::string> listed;
    for (const THelpContentsEntry& entry : Book.Contents())
        if (!entry.Page.empty()) listed.insert(entry.Page);
    // The capture stops at '#', so "contacts.html#ajout" is looked up as "contacts.html".
    const std::regex link(R"(href="([^"#]*))");
    for (const THelpPage& page : Book.Pages()) {
        EXPECT_EQ(listed.count(page.File), 1u) << page.File;
        EXPECT_FALSE(page.Topics.empty()) << page.File;
        EXPECT_NE(page.Title, page.File) << "a page names itself";
        const std::string html = ReadFile(Book.PathOf(page.File));
        for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it)
            EXPECT_NE(Book.Page((*it)[1]), nullptr) << page.File << " links to " << (*it)[1];
    }
    EXPECT_EQ(Book.HomePage(), "accueil.html");
}

}  // namespace
}  // namespace vesora::help
