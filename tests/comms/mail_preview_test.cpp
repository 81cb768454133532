// The message preview, driven offscreen as a user meets it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "comms/mail_preview.h"
#include "foundation/program_constants.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using ui::testing::Answer;
using ui::testing::Fakes;

// Each test builds the preview form from lines of text, shows it, drives its public actions and
// closes it, then looks at the widgets, the temporary folder or the placement record. The fixture
// points the data folder at a directory of its own for the length of one test, so the HTML copies
// the form writes can be listed and removed. The placement is shared between forms of one test,
// which lets a second form show what the first one left behind.
class MailPreview : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The process number keeps test runs going on at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("vesora_preview_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        const char* old = std::getenv("XDG_DATA_HOME");
        saved = old ? old : "";
        // An unset variable and an empty one both leave saved empty; this flag tells them apart
        // for TearDown.
        hadOld = old != nullptr;
        // Has to come before GetTempFolder, whose result must lie under root.
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        temp = Constantes::GetTempFolder();
        // A fatal failure here keeps the test body from running, so no test plants or deletes
        // files in the user's real folder.
        ASSERT_EQ(temp.string().rfind(root.string(), 0), 0u) << temp;
        fs::create_directories(temp);
    }
    void TearDown() override {
        if (hadOld)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
        UiTest::TearDown();
    }
    fs::path root;
    fs::path temp;
    std::string saved;
    bool hadOld = false;
    TFormPlacement placement{};
};

TEST_F(MailPreview, OnlyUpperOrLowerHtmlOpensTheHtmlPage) {
    // The tag counts in all capitals or all small letters; the mixed "<Html>" stays plain text.
    const struct {
        const char* first;
        bool html;
    } cases[] = {{"<html><body>Bonjour</body></html>", true}, {"<HTML>x</HTML>", true},
                 {"<Html>x</Html>", false}, {"Bonjour", false}};
    for (const auto& c : cases) {
        TFormVerDoc form({c.first, "ligne 2"}, placement, false, "Courrier électronique en test");
        form.show();
        EXPECT_EQ(form.IsHtml(), c.html) << c.first;
        EXPECT_EQ(form.AccVerHtml->isEnabled(), c.html) << c.first;
        EXPECT_EQ(form.Pages->currentWidget() == form.Web, c.html) << c.first;
        // Searching works on the plain text page, so it is off exactly when the HTML page is
        // shown.
        EXPECT_EQ(form.AccBuscar->isEnabled(), !c.html) << c.first;
        EXPECT_EQ(form.mDoc->toPlainText().toStdString(), std::string(c.first) + "\nligne 2\n");
        form.close();
    }
}

TEST_F(MailPreview, TheHtmlCopyTakesAFreeNameNeverFollowsALinkAndGoesOnClose) {
    // The first name is taken by a link planted towards a file outside.
    const fs::path outside = root / "victim.txt";
    std::ofstream(outside) << "keep";
    // If the form wrote through this link, victim.txt would lose its "keep"; the name must count
    // as taken, which gives "Effacez-moi1.htm".
    fs::create_symlink(outside, temp / "Effacez-moi.htm");
    {
        TFormVerDoc form({"<html>été</html>"}, placement, false, "");
        form.show();
        EXPECT_EQ(fs::path(form.HtmlFile()), temp / "Effacez-moi1.htm");
        EXPECT_TRUE(fs::exists(temp / "Effacez-moi1.htm"));
        EXPECT_NE(form.Web->toPlainText().toStdString().find("été"), std::string::npos);
        form.close();
        EXPECT_FALSE(fs::exists(temp / "Effacez-moi1.htm"));
    }
    std::ifstream in(outside);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
    EXPECT_TRUE(fs::is_symlink(temp / "Effacez-moi.htm"));
}

TEST_F(MailPreview, SearchFindsThenSaysNoMore) {
    TFormVerDoc form({"un mot", "encore un mot"}, placement, false, "");
    form.show();
    form.SearchText = "mot";
    EXPECT_TRUE(form.Find(true));
    EXPECT_EQ(form.mDoc->textCursor().selectionStart(), 3);
    EXPECT_TRUE(form.Find(false));
    // The first line takes 6 characters and its line break one, so the second starts at 7; "encore
    // un " is 10 more, hence 17.
    EXPECT_EQ(form.mDoc->textCursor().selectionStart(), 17);
    // The expected box is registered before the search, because it opens and is answered inside
    // Find.
    Fakes().Dialogs.Expect("ne se trouve plus de fors", Answer::First);
    EXPECT_FALSE(form.Find(false));
    form.SearchText = "absent";
    Fakes().Dialogs.Expect("n'a pas été trouvé", Answer::First);
    EXPECT_FALSE(form.Find(true));
    form.close();
}

TEST_F(MailPreview, PlacementIsRememberedOnlyWhenAsked) {
    placement.Width = 700;
    placement.Height = 500;
    {
        TFormVerDoc form({"x"}, placement, true, "");
        form.show();
        EXPECT_EQ(form.width(), 700);
        form.resize(650, 450);
        form.close();
    }
    EXPECT_EQ(placement.Width, 650);
    EXPECT_EQ(placement.Height, 450);
    {
        TFormVerDoc form({"x"}, placement, false, "");
        form.show();
        form.resize(610, 410);
        form.close();
    }
    // The second form was resized to 610 but built without the remember flag, so the 650 from the
    // first form stands.
    EXPECT_EQ(placement.Width, 650);
}

}  // namespace
}  // namespace vesora
