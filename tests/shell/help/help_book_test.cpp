// The guide's rules over a folder of four small pages: the page a topic
// opens (its own, else the nearest, never none), the contents tree, the
// index in French order and its search field, the full-text search, and a
// missing or empty folder.
#include <gtest/gtest.h>

#include "shell/help/help_book.h"
#include "temp_folder.h"

namespace vesora::help {
namespace {

std::string Page(const std::string& title, const std::string& topics, const std::string& keywords,
                 const std::string& body) {
    return "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title>\n<meta name=\"topics\" content=\"" + topics + "\">\n<meta name=\"keywords\" content=\"" +
           keywords + "\"></head><body><h1>" + title + "</h1>" + body + "</body></html>";
}

class HelpBook : public ::testing::Test {
protected:
    HelpBook() {
        Folder.Write("accueil.html", Page("La fenêtre principale", "10 210", "menu", "<p>Les modules.</p>"));
        Folder.Write("contacts.html", Page("Le carnet d&apos;adresses", "3210 3220", "Étiquettes; adresses",
                                           "<p>Ajoutez un contact, puis <b>téléphonez</b>-lui. Un contact "
                                           "a des adresses.</p>"));
        Folder.Write("taches.html", Page("Les tâches", "3410 3420 3450", "objectifs",
                                         "<p>Une tâche a une priorité &amp; un état ; un contact en est "
                                         "responsable.</p>"));
        Folder.Write("hors_sommaire.html", Page("Échanger des données", "24920", "", "<p>Importer, exporter.</p>"));
        Folder.Write("notes.txt", "not a page");
        Folder.Write("sommaire.txt",
                     "accueil.html\n# Les modules\n  contacts.html\n  taches.html\n  absente.html\n");
        EXPECT_TRUE(Book.Load(Folder.Path())) << Book.Error();
    }

    testing::TTempFolder Folder;
    THelpBook Book;
};

TEST_F(HelpBook, ATopicOpensItsOwnPageElseTheNearestNeverNone) {
    const struct {
        int topic;
        const char* page;
    } cases[] = {
        {210, "accueil.html"},
        {3220, "contacts.html"},
        {3450, "taches.html"},
        {24920, "hors_sommaire.html"},  // a page the contents leave out
        {3250, "contacts.html"},        // "32" shared with 3210 and 3220: the closer
        {3300, "contacts.html"},        // "3" shared with all five: 3220 is the closest
        {3315, "contacts.html"},        // 95 from 3220 and from 3410: the lower
        {3440, "taches.html"},          // "34": 3450 is closer than 3420
        {249, "hors_sommaire.html"},    // "249" beats the "2" of 210
        {15010, "accueil.html"},        // "1" of 10
        {480, "accueil.html"},          // no leading digit in common: the home page
        {0, ""},                        // a window without help opens nothing
        {-5, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Book.PageOfTopic(c.topic), c.page) << c.topic;
    EXPECT_EQ(Book.ExactPageOfTopic(3250), "");
}

TEST_F(HelpBook, TheContentsFollowTheirFileAndPagesNameThemselves) {
    ASSERT_EQ(Book.Contents().size(), 4u);  // the missing page is left out
    const struct {
        const char* title;
        const char* page;
        int level;
    } expected[] = {{"La fenêtre principale", "accueil.html", 0},
                    {"Les modules", "", 0},
                    {"Le carnet d'adresses", "contacts.html", 1},
                    {"Les tâches", "taches.html", 1}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(Book.Contents()[i].Title, expected[i].title);
        EXPECT_EQ(Book.Contents()[i].Page, expected[i].page);
        EXPECT_EQ(Book.Contents()[i].Level, expected[i].level);
    }
    EXPECT_EQ(Book.HomePage(), "accueil.html");
    EXPECT_EQ(Book.Pages().size(), 4u) << "only .html files are pages";
    EXPECT_EQ(Book.PathOf("taches.html"), Folder / "taches.html");
}

TEST_F(HelpBook, TheIndexSortsAsAFrenchReaderAndFindsWhatIsTyped) {
    std::vector<std::string> texts;
    for (const THelpIndexEntry& entry : Book.Index()) texts.push_back(entry.Text);
    // Accents and case do not move an entry away from its letter.
    const std::vector<std::string> sorted = {"adresses", "Échanger des données", "Étiquettes", "La fenêtre principale",
                                             "Le carnet d'adresses", "Les tâches", "menu", "objectifs"};
    EXPECT_EQ(texts, sorted);
    const struct {
        const char* typed;
        const char* entry;
    } cases[] = {
        {"etiq", "Étiquettes"},          // the start of an entry, without its accent
        {"LES T", "Les tâches"},         // case ignored, several words
        {"taches", "Les tâches"},        // a word of a title
        {"carnet", "Le carnet d'adresses"},
        {"princ", "La fenêtre principale"},
        {"", "adresses"},                // nothing typed: the first entry
    };
    for (const auto& c : cases) {
        const int found = Book.FindInIndex(c.typed);
        ASSERT_GE(found, 0) << c.typed;
        EXPECT_EQ(Book.Index()[found].Text, c.entry) << c.typed;
    }
    EXPECT_EQ(Book.FindInIndex("zèbre"), -1);
    const int found = Book.FindInIndex("objectifs");
    EXPECT_EQ(Book.Index()[found].Page, "taches.html");
}

TEST_F(HelpBook, TheSearchWantsEveryWordAndPutsTheMostHitsFirst) {
    const auto pages = [this](const std::string& query) {
        std::vector<std::string> found;
        for (const THelpSearchHit& hit : Book.Search(query)) found.push_back(hit.Page);
        return found;
    };
    using Pages = std::vector<std::string>;
    // "contact" is twice in the contacts page, once in the tasks page.
    EXPECT_EQ(pages("contact"), (Pages{"contacts.html", "taches.html"}));
    EXPECT_EQ(pages("Contact PRIORITÉ"), Pages{"taches.html"});   // both words, accents and case ignored
    EXPECT_EQ(pages("telephonez"), Pages{"contacts.html"});        // inside markup
    EXPECT_EQ(pages("a contact"), (Pages{"contacts.html", "taches.html"}));  // one-letter words skipped
    EXPECT_EQ(pages("&"), Pages{});
    EXPECT_EQ(pages("priorité zèbre"), Pages{});
    EXPECT_EQ(pages("html"), Pages{}) << "tags are not text";
    EXPECT_EQ(pages("échanger"), Pages{"hors_sommaire.html"}) << "the title counts";
}

TEST(HelpBookFolder, AMissingOrEmptyFolderIsAFrenchMessageNotABook) {
    testing::TTempFolder withoutContents;
    withoutContents.Write("accueil.html", "<title>Accueil</title>");
    testing::TTempFolder withoutPages;
    withoutPages.Write("sommaire.txt", "accueil.html\n");
    const std::string folders[] = {"/nonexistent/vesora_aide", withoutContents.Path(), withoutPages.Path(), ""};
    for (const std::string& folder : folders) {
        THelpBook book;
        EXPECT_FALSE(book.Load(folder)) << folder;
        EXPECT_TRUE(book.Empty());
        EXPECT_EQ(book.Error(),
                  "L'aide du programme n'a pas été trouvée. Le dossier suivant devait contenir ses pages :\r\r" + folder);
        EXPECT_EQ(book.PageOfTopic(210), "");
        EXPECT_EQ(book.FindInIndex("a"), -1);
        EXPECT_TRUE(book.Search("accueil").empty());
    }
}

TEST(HelpBookFolder, ReloadingForgetsTheFolderBefore) {
    testing::TTempFolder first;
    first.Write("sommaire.txt", "a.html\n");
    first.Write("a.html", "<title>Premier</title><meta name=\"topics\" content=\"100\">");
    THelpBook book;
    ASSERT_TRUE(book.Load(first.Path()));
    EXPECT_FALSE(book.Load("/nonexistent"));
    EXPECT_EQ(book.PageOfTopic(100), "");
    EXPECT_TRUE(book.Index().empty());
    EXPECT_TRUE(book.Contents().empty());
}

}  // namespace
}  // namespace vesora::help
