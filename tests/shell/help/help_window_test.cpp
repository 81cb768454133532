// The help window offscreen, over a folder of three pages: a topic opens its
// page, back and forward walk the pages seen, the index field finds an entry
// as the user types and Enter opens its page, the search lists the pages and
// a click opens one, printing goes through the print dialog; the viewer
// answers F1 in a dialog with the dialog's topic and warns in French, without
// a window, when the guide is missing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "foundation/forms/base_form.h"
#include "foundation/forms/service_boxes.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/help/help_viewer.h"
#include "shell/help/help_window.h"
#include "temp_folder.h"

namespace vesora::help {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

class HelpWindow : public ui::testing::UiTest {
protected:
    HelpWindow() {
        const auto page = [](const char* title, const char* topics, const char* keywords, const char* body) {
            return std::string("<html><head><title>") + title + "</title><meta name=\"topics\" content=\"" + topics +
                   "\"><meta name=\"keywords\" content=\"" + keywords + "\"></head><body>" + body +
                   "</body></html>";
        };
        Folder.Write("accueil.html",
                     page("Accueil", "210", "", "<p>Voir <a href=\"alarmes.html\">les alarmes</a>.</p>"));
        Folder.Write("alarmes.html", page("Les alarmes", "3310 3320", "son", "<p>Une alarme sonne à son heure.</p>"));
        Folder.Write("options.html", page("Les options", "4105", "son", "<p>Le son des alarmes se règle ici.</p>"));
        Folder.Write("sommaire.txt", "accueil.html\n# Réglages\n  options.html\nalarmes.html\n");
    }

    testing::TTempFolder Folder;
    TUseServiceBoxes boxes_;
};

TEST_F(HelpWindow, TopicsOpenTheirPagesAndBackAndForwardWalkThem) {
    THelpWindow window;
    ASSERT_TRUE(window.Load(Folder.Path()));
    ASSERT_EQ(window.tvSumario->topLevelItemCount(), 3);
    EXPECT_EQ(window.tvSumario->topLevelItem(1)->text(0).toStdString(), "Réglages");
    EXPECT_EQ(window.tvSumario->topLevelItem(1)->child(0)->text(0), "Les options");
    EXPECT_FALSE(window.AccAtras->isEnabled());

    window.ShowTopic(3320);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.CurrentPage(), "alarmes.html");
    EXPECT_NE(window.Navegador->toPlainText().indexOf("sonne à son heure"), -1);
    EXPECT_EQ(window.tvSumario->currentItem()->text(0), "Les alarmes") << "the contents follow the page";
    window.ShowTopic(4100);  // no page of its own: the nearest
    EXPECT_EQ(window.CurrentPage(), "options.html");
    window.ShowTopic(0);
    EXPECT_EQ(window.CurrentPage(), "options.html");

    ASSERT_TRUE(window.AccAtras->isEnabled());
    window.AccAtras->trigger();
    EXPECT_EQ(window.CurrentPage(), "alarmes.html");
    ASSERT_TRUE(window.AccAdelante->isEnabled());
    window.AccAdelante->trigger();
    EXPECT_EQ(window.CurrentPage(), "options.html");
    window.AccInicio->trigger();
    EXPECT_EQ(window.CurrentPage(), "accueil.html");
    // A link between pages.
    window.Navegador->setSource(QUrl("alarmes.html"));
    EXPECT_EQ(window.CurrentPage(), "alarmes.html");
    // The contents open at the first page, not at the last one read.
    window.ShowContents();
    EXPECT_EQ(window.CurrentPage(), "accueil.html");
    EXPECT_EQ(window.PageControl->currentIndex(), 0);
}

TEST_F(HelpWindow, TheIndexFindsWhatIsTypedAndTheSearchListsThePages) {
    THelpWindow window;
    ASSERT_TRUE(window.Load(Folder.Path()));
    window.ShowIndex();
    EXPECT_EQ(window.PageControl->currentIndex(), 1);
    EXPECT_EQ(window.CurrentPage(), "accueil.html") << "the home page while nothing was shown";
    // A word two pages share shows once for each, with the page's title.
    QStringList entries;
    for (int i = 0; i < window.lbIndice->count(); ++i) entries << window.lbIndice->item(i)->text();
    EXPECT_EQ(entries, (QStringList{"Accueil", "Les alarmes", "Les options", "son (Les alarmes)", "son (Les options)"}));
    QTest::keyClicks(window.edIndice, "son");
    EXPECT_EQ(window.lbIndice->currentRow(), 3);
    window.edIndice->clear();
    QTest::keyClicks(window.edIndice, "opt");
    ASSERT_NE(window.lbIndice->currentItem(), nullptr);
    EXPECT_EQ(window.lbIndice->currentItem()->text(), "Les options");
    QTest::keyClick(window.edIndice, Qt::Key_Return);
    EXPECT_EQ(window.CurrentPage(), "options.html");

    window.edBuscar->setText("alarmes son");
    QTest::keyClick(window.edBuscar, Qt::Key_Return);
    ASSERT_EQ(window.lbResultados->count(), 2);  // the home page has no "son"
    EXPECT_EQ(window.lbResultados->item(0)->text(), "Les alarmes");
    EXPECT_EQ(window.lbResultados->item(1)->text(), "Les options");
    window.edBuscar->setText("alarme");
    window.BtnBuscar->click();
    ASSERT_EQ(window.lbResultados->count(), 3);
    QTest::mouseClick(window.lbResultados->viewport(), Qt::LeftButton, {},
                      window.lbResultados->visualItemRect(window.lbResultados->item(0)).center());
    EXPECT_EQ(window.CurrentPage(), "alarmes.html") << "the most hits first";
    window.edBuscar->setText("zèbre");
    window.BtnBuscar->click();
    ASSERT_EQ(window.lbResultados->count(), 1);
    EXPECT_EQ(window.lbResultados->item(0)->text(), "Aucune page ne contient ces mots.");
    QTest::mouseClick(window.lbResultados->viewport(), Qt::LeftButton, {},
                      window.lbResultados->visualItemRect(window.lbResultados->item(0)).center());
    EXPECT_EQ(window.CurrentPage(), "alarmes.html");
}

TEST_F(HelpWindow, PrintingAsksThePrintDialogFirst) {
    THelpWindow window;
    ASSERT_TRUE(window.Load(Folder.Path()));
    window.ShowTopic(210);
    bool asked = false;
    Fakes().Dialogs.ExpectDialog("PrintDialog", [&](QDialog& dialog) {
        asked = true;
        dialog.reject();
    });
    window.AccImprimir->trigger();
    EXPECT_TRUE(asked);
}

TEST_F(HelpWindow, AMissingGuideIsAWarningAndNoWindow) {
    THelpViewer viewer(Folder / "absent");
    const struct {
        const char* what;
        std::function<void()> ask;
    } commands[] = {{"topic", [&] { viewer.ShowTopic(210); }},
                    {"contents", [&] { viewer.ShowContents(); }},
                    {"index", [&] { viewer.ShowIndex(); }}};
    for (const auto& command : commands) {
        Fakes().Dialogs.Expect("n'a pas été trouvée. Le dossier suivant devait contenir ses pages :\r\r" +
                               Folder / "absent");
        command.ask();
        Fakes().Dialogs.Verify();
        EXPECT_TRUE(viewer.Window() == nullptr || !viewer.Window()->isVisible()) << command.what;
    }
    viewer.ShowTopic(0);  // a window without help: no box either
    // Once the pages are there, the same viewer finds them.
    viewer.Folder = Folder.Path();
    viewer.ShowTopic(3310);
    ASSERT_NE(viewer.Window(), nullptr);
    EXPECT_EQ(viewer.Window()->CurrentPage(), "alarmes.html");
    viewer.Close();
    EXPECT_EQ(viewer.Window(), nullptr);
}

// A dialog names its topic as a form or by a property on any widget; F1 in
// a widget without one climbs to the nearest that has one.
TEST_F(HelpWindow, F1InADialogOpensTheTopicOfTheNearestWidgetThatNamesOne) {
    THelpViewer viewer(Folder.Path());
    viewer.InstallKeyFilter();
    tFormBase form;
    form.HelpContext = 4105;
    auto* edit = new QLineEdit(&form);
    auto* panel = new QWidget(&form);
    panel->setProperty("HelpContext", 3310);
    auto* inner = new QLineEdit(panel);
    QDialog plain;
    plain.setProperty("HelpContext", 210);
    auto* plainEdit = new QLineEdit(&plain);
    QDialog none;
    auto* noneEdit = new QLineEdit(&none);

    const struct {
        QWidget* focus;
        const char* page;
    } cases[] = {{edit, "options.html"}, {inner, "alarmes.html"}, {plainEdit, "accueil.html"}};
    for (const auto& c : cases) {
        QTest::keyClick(c.focus, Qt::Key_F1);
        ASSERT_NE(viewer.Window(), nullptr);
        EXPECT_EQ(viewer.Window()->CurrentPage(), c.page);
    }
    EXPECT_EQ(HelpTopicOf(noneEdit), 0);
    QTest::keyClick(noneEdit, Qt::Key_F1);
    EXPECT_EQ(viewer.Window()->CurrentPage(), "accueil.html") << "a window without help opens nothing";
    // Other keys and F1 with a modifier go on to the widget.
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(edit->text(), "a");
    EXPECT_EQ(viewer.Window()->CurrentPage(), "accueil.html");
}

// The help asked for in a modal dialog takes the user's clicks while the
// dialog runs; a modal dialog blocks every other window.
TEST_F(HelpWindow, TheHelpOfAModalDialogIsNotBlockedByIt) {
    THelpViewer viewer(Folder.Path());
    viewer.InstallKeyFilter();
    viewer.ShowTopic(3310);  // made before the dialog
    ASSERT_NE(viewer.Window(), nullptr);
    QDialog dialog;
    dialog.setProperty("HelpContext", 4105);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    QTest::keyClick(edit, Qt::Key_F1);
    THelpWindow* window = viewer.Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->CurrentPage(), "options.html");
    // A click on the home button, as the window system delivers it.
    QWidget* home = nullptr;
    for (QWidget* button : window->findChildren<QWidget*>())
        if (button->isVisible() && button->actions().contains(window->AccInicio) && button != window) home = button;
    ASSERT_NE(home, nullptr);
    ASSERT_NE(window->windowHandle(), nullptr);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, home->mapTo(window, home->rect().center()));
    EXPECT_EQ(window->CurrentPage(), "accueil.html");
    dialog.hide();
}

}  // namespace
}  // namespace vesora::help
