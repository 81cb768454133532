// The user's guide behind the main window, with the guide the build puts
// beside the tests: the "?" menu's commands and F1 open their pages, F1 in a
// module window and in a dialog opens that window's page, the first start
// shows the quick guide instead of the news, an upgraded option file its own
// page, the unsafe-data warning the page on protecting the data; every help
// context the actions of the program carry leads to a page of its own; the
// close sequence takes the help window away.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

#include "foundation/program_identity.h"
#include "program_fixture.h"
#include "controls/fm_calculadora.h"
#include "shell/form_calculos_financieros.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/help/help_book.h"
#include "shell/help/help_window.h"

namespace vesora {
namespace {

using ui::testing::Answer;
using ui::testing::Fakes;

// A tasks window on the module-window base, with an edit to type in.
class TTasksWindow : public tFormMdi {
public:
    TTasksWindow(QWidget* client) : tFormMdi(client, 4) {
        setObjectName("FormObjetivos");
        HelpContext = 3410;
        Edit = new QLineEdit(this);
        SetupModuleWindow();
    }
    QLineEdit* Edit;
};

class HelpCommands : public testing::ProgramTest {
protected:
    HelpCommands() {
        Install();
        Parts.Common.VerNoticias = [this] { ++NewsShown; };
        Parts.ModuleWindows[4] = [this](int, QWidget* client) -> QWidget* {
            Tasks = new TTasksWindow(client);
            return Tasks;
        };
    }
    // A start after the first, of this version, the news asked at start.
    void RunAgain() {
        WriteOptions([](TOptionRecord& record, TOptionStore&) {
            record.StartCount = 4;
            record.VersionText.Set(Versiones::GetVersionText().substr(0, 4));
            record.chbNoticiasInicio = true;
        });
        Run();
    }
    void Run(const std::function<void()>& beforeStartup = {}) {
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        if (beforeStartup) beforeStartup();
        RunStartup();
        ASSERT_TRUE(Main().StartupFinished());
    }
    // The page the help window shows, "" when it is not shown.
    std::string Shown() {
        help::THelpWindow* window = Main().Help.Window();
        return window != nullptr && window->isVisible() ? window->CurrentPage() : "";
    }
    void CloseProgram() {
        Fakes().Dialogs.Expect("Voulez-vous quitter", Answer::First);
        EXPECT_TRUE(Main().CloseForm());
    }

    int NewsShown = 0;
    QPointer<TTasksWindow> Tasks;
};

TEST_F(HelpCommands, TheFirstStartShowsTheQuickGuideAndNotTheNews) {
    WriteOptions([](TOptionRecord& record, TOptionStore&) { record.chbNoticiasInicio = true; });
    Run();
    EXPECT_EQ(Comun::Options().StartCount, 1);
    EXPECT_EQ(Shown(), "guide_rapide.html");
    EXPECT_EQ(NewsShown, 0);
    CloseProgram();
    EXPECT_EQ(Main().Help.Window(), nullptr) << "the close sequence closes the help";
}

TEST_F(HelpCommands, AnUpgradedOptionFileShowsItsPageAndNotTheNews) {
    WriteOptions([](TOptionRecord& record, TOptionStore&) {
        record.StartCount = 4;
        record.chbNoticiasInicio = true;
    });
    Run([this] { Main().OlderOptionFile = true; });
    EXPECT_EQ(Shown(), "mise_a_jour.html");
    EXPECT_EQ(NewsShown, 0);
    CloseProgram();
}

TEST_F(HelpCommands, TheHelpMenuAndF1WithoutAModuleWindowOpenTheirPages) {
    RunAgain();
    EXPECT_EQ(NewsShown, 1);
    EXPECT_EQ(Shown(), "");
    const struct {
        const char* command;
        const char* page;
        int tab;
    } cases[] = {{"AccGuiaRapida", "guide_rapide.html", 0},
                 {"AccFaq", "faq.html", 0},
                 {"AccF1", "accueil.html", 0},
                 {"Index1", "accueil.html", 1},
                 {"Contents1", "accueil.html", 0}};
    for (const auto& c : cases) {
        QAction* action = Main().Action(c.command);
        ASSERT_TRUE(action->isEnabled()) << c.command;
        action->trigger();
        EXPECT_EQ(Shown(), c.page) << c.command;
        EXPECT_EQ(Main().Help.Window()->PageControl->currentIndex(), c.tab) << c.command;
    }
    SendAppMessage(&Main(), WM::kShowUnsafeDataHelp);
    EXPECT_EQ(Shown(), "protection.html");
    CloseProgram();
}

TEST_F(HelpCommands, F1InAModuleWindowAndInADialogOpensThatWindowsPage) {
    RunAgain();
    Main().Action("AccTareas")->trigger();
    ASSERT_NE(Tasks, nullptr);
    QTest::keyClick(Tasks->Edit, Qt::Key_F1);
    EXPECT_EQ(Shown(), "taches.html");
    Main().Help.Window()->hide();
    // The menu's F1 with the tasks window active says the same.
    Main().Action("AccF1")->trigger();
    EXPECT_EQ(Shown(), "taches.html");

    // Two tool windows of the outils page: the topic each carries leads there.
    for (const char* command : {"AccCalculosFinancieros", "AccCalculadora"}) {
        Main().Help.Window()->hide();
        Main().Action(command)->trigger();
        QWidget* window = QApplication::activeModalWidget();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && (qobject_cast<TFormCalculosFinancieros*>(top) != nullptr ||
                                     qobject_cast<TFmCalculadora*>(top) != nullptr))
                window = top;
        ASSERT_NE(window, nullptr) << command;
        // The user works in it: it is the active window.
        window->activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), window) << command;
        QWidget* inside = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QTest::keyClick(inside, Qt::Key_F1);
        EXPECT_EQ(Shown(), "outils.html") << command;
        window->hide();
    }

    // With the module window gone, the main window's own page.
    Tasks->parentWidget()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QTest::keyClick(Main().MdiArea, Qt::Key_F1);
    EXPECT_EQ(Shown(), "accueil.html");
    CloseProgram();
}

// The help contexts that the program's actions carry, read from the actions
// themselves: each opens a page that names it.
TEST_F(HelpCommands, EveryActionsHelpContextHasAPageOfItsOwn) {
    RunAgain();
    help::THelpBook book;
    ASSERT_TRUE(book.Load(help::DefaultHelpFolder())) << book.Error();
    QList<QAction*> actions = Main().findChildren<QAction*>();
    ASSERT_NE(FormComun(), nullptr);
    actions += FormComun()->findChildren<QAction*>();
    int named = 0;
    for (QAction* action : actions) {
        const int topic = action->property("HelpContext").toInt();
        if (topic == 0) continue;
        ++named;
        EXPECT_NE(book.ExactPageOfTopic(topic), "") << action->objectName().toStdString() << " " << topic;
    }
    EXPECT_GT(named, 40);
    EXPECT_NE(book.ExactPageOfTopic(Main().HelpContext), "");
    CloseProgram();
}

}  // namespace
}  // namespace vesora
