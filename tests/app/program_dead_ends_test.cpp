// Commands of the running program that once led nowhere: each opens its
// window, acts visibly or says in French why it cannot; and the defaults a
// new user meets in the module windows' menus, keys and editors.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "app/form_principal.h"
#include "app/program/program_joins.h"
#include "app/program_parts.h"
#include "data/data_module.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "program_fixture.h"
#include "shell/form_comun.h"
#include "shell/form_passwords.h"
#include "shell/form_reloj.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

std::string S(const QString& text) { return text.toStdString(); }

class ProgramDeadEnds : public testing::ProgramTest {
protected:
    void SetUp() override {
        Install();
        // Joined as the program's own start joins them, before the main
        // window binds its commands.
        BeforeStart = [this](TProgram& program) {
            pieces_.Wire(Parts, program);
            TJoinSettings settings;
            settings.LanBroadcastAddress = "127.255.255.255";
            JoinHigherParts(Parts, program, settings);
        };
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        Main().Shell = &Shell;
        Main().show();
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
        Settle();
    }
    void TearDown() override {
        Main().CloseAllChildWindows();
        Settle();
        ProgramTest::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QWidget& OpenModule(int module) {
        Main().OpenModule(module, true, true);
        Settle();
        QWidget* window = Main().FindModuleWindow(module);
        EXPECT_NE(window, nullptr) << "module " << module;
        return *window;
    }
    template <class T = QAction>
    static T* Find(QWidget& window, const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

private:
    TProgramParts pieces_;
};

// The card groups' editor is reached from the main menu, from the cards
// window's menu and from the "..." beside Groupe in the card editor.
TEST_F(ProgramDeadEnds, EveryWayToTheCardGroupsOpensTheirEditor) {
    QWidget& cards = OpenModule(5);
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"Utilitaires > Groupes de fiches", [this] { Main().Action("AccEditarFichasGrupos")->trigger(); }},
        {"Fiches > Éditer les groupes de fiches",
         [&cards] { Find(cards, "AccEditarFichasGrupos")->trigger(); }},
        {"the card editor's ...", [&cards] {
             Fakes().Dialogs.ExpectDialog("FormEditarFichas", [](QDialog& editor) {
                 auto* button = editor.findChild<QToolButton*>("BtnEditarGrupos");
                 ASSERT_NE(button, nullptr);
                 ASSERT_TRUE(button->isEnabled());
                 button->click();
                 Settle();
                 editor.reject();
             });
             Find(cards, "AccCrear")->trigger();
         }},
    };
    for (const auto& [way, run] : ways) {
        SCOPED_TRACE(way);
        int opened = 0;
        Fakes().Dialogs.ExpectDialog("FormBdAuxTree", [&opened](QDialog& dialog) {
            ++opened;
            EXPECT_EQ(S(dialog.windowTitle()).find("Groupes de fiches") != std::string::npos, true)
                << S(dialog.windowTitle());
            dialog.reject();
        });
        run();
        Settle();
        EXPECT_EQ(opened, 1);
        Fakes().Dialogs.Verify();
    }
}

// The calendar's "Jours fériés" asks the main window for the holidays'
// list, as the cards window asks it for the groups.
TEST_F(ProgramDeadEnds, TheCalendarsHolidaysCommandOpensTheHolidays) {
    QWidget& calendar = OpenModule(1);
    int opened = 0;
    Fakes().Dialogs.ExpectDialog("FormFiestas", [&opened](QDialog& dialog) {
        ++opened;
        dialog.reject();
    });
    Find(calendar, "AccEditarFiestas")->trigger();
    Settle();
    EXPECT_EQ(opened, 1);
    Fakes().Dialogs.Verify();
}

// Outils > Horloge with the clock docked in its panel hides it, and shows it
// again the next time: shown anew it would change nothing.
TEST_F(ProgramDeadEnds, HorlogeHidesAndShowsTheDockedClock) {
    QAction* horloge = Main().Action("AccReloj");
    ASSERT_TRUE(horloge->isEnabled());
    QWidget* clock = Program().Clock();
    if (!Main().ClockShown()) horloge->trigger();
    ASSERT_TRUE(Main().ClockShown());
    ASSERT_TRUE(clock->isVisible());
    ASSERT_EQ(clock->parentWidget(), Main().PanelReloj) << "the clock is docked";
    for (const bool shown : {false, true, false}) {
        horloge->trigger();
        Settle();
        EXPECT_EQ(clock->isVisible(), shown);
        EXPECT_EQ(Main().ClockShown(), shown);
    }
}

// With the network messages off, the greyed sending entries of Outils >
// Messages du réseau say why in their tips, which the menu shows.
TEST_F(ProgramDeadEnds, GreyedMessageEntriesSayThatMessagingIsOff) {
    ASSERT_FALSE(Comun::Options().chbMensajesRed) << "a fresh start has the messages off";
    auto* menu = Main().findChild<QMenu*>("OpcMsgUsr");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->toolTipsVisible());
    int greyed = 0;
    for (QAction* entry : menu->actions()) {
        const std::string name = S(entry->objectName());
        if (name != "AccEnviarMsg" && name != "AccEnviarBroad" && name != "AccUsrOnline") continue;
        SCOPED_TRACE(name);
        EXPECT_FALSE(entry->isEnabled());
        ++greyed;
        EXPECT_NE(S(entry->toolTip()).find("Permettre les messages sur le réseau local"), std::string::npos)
            << S(entry->toolTip());
        EXPECT_NE(S(entry->toolTip()).find("Outils > Options, page Messages"), std::string::npos);
    }
    EXPECT_EQ(greyed, 3) << "the two sending entries and the switch";
}

// Closing "Pages web protégées" brings the main window back out of the tray;
// its coming back does not open the tool again.
TEST_F(ProgramDeadEnds, ClosingTheProtectedPagesToolLeavesItClosed) {
    Comun::Options().ShowWebPagesNotice = false;
    Main().Action("AccPasswords")->trigger();
    Settle();
    TFormPasswords* tool = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TFormPasswords*>(top)) tool = found;
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->isVisible());
    EXPECT_FALSE(Main().isVisible()) << "the program waits in the tray";
    tool->AccCerrar->trigger();
    Settle();
    ASSERT_TRUE(Main().isVisible());
    EXPECT_FALSE(tool->isVisible());
    // The activation the click on Fermer gave the tool reaches it once it
    // has closed, as the X server delivers it.
    QApplication::setActiveWindow(tool);
    QApplication::setActiveWindow(&Main());
    Settle();
    EXPECT_FALSE(tool->isVisible()) << "the closed tool opened again";
}

// The linked-contact menu of the alarms window and of the calendar's tasks
// starts with no blank line when the record names no contact.
TEST_F(ProgramDeadEnds, TheLinkedContactMenuHasNoBlankLine) {
    for (int module : {3, 1, 4}) {
        SCOPED_TRACE("module " + std::to_string(module));
        OpenModule(module);
        QMenu* menu = FormComun()->Menu("MenuContacto");
        ASSERT_NE(menu, nullptr);
        emit menu->aboutToShow();
        int shown = 0;
        for (QAction* entry : menu->actions()) {
            if (entry->isSeparator() || !entry->isVisible()) continue;
            ++shown;
            EXPECT_FALSE(entry->text().trimmed().isEmpty()) << S(entry->objectName()) << " is a blank line";
        }
        EXPECT_GT(shown, 0);
        Main().CloseAllChildWindows();
        Settle();
    }
}

// Every submenu of Favoris opens onto something: an empty one says so.
TEST_F(ProgramDeadEnds, EmptyFavouriteSubmenusSaySo) {
    auto* favourites = Main().findChild<QMenu*>("OpcFavPpal");
    ASSERT_NE(favourites, nullptr);
    int empty = 0;
    std::function<void(QMenu&, const std::string&)> walk = [&](QMenu& menu, const std::string& where) {
        emit menu.aboutToShow();
        int entries = 0;
        for (QAction* entry : menu.actions()) {
            if (entry->isSeparator() || !entry->isVisible()) continue;
            ++entries;
            if (entry->text() == QStringLiteral("(aucun favori)")) {
                ++empty;
                EXPECT_FALSE(entry->isEnabled()) << where;
            }
            if (QMenu* sub = entry->menu(); sub != nullptr && sub != &menu)
                walk(*sub, where + " > " + S(entry->text()));
        }
        EXPECT_GT(entries, 0) << where << " opens nothing";
    };
    walk(*favourites, "Favoris");
    EXPECT_GT(empty, 0) << "a fresh data directory has empty favourite groups";
}

// The alarms window answers Enter, Insert and Delete in its grid as the
// contacts and tasks windows do.
TEST_F(ProgramDeadEnds, TheAlarmsGridAnswersEnterInsertAndDelete) {
    AddAlarm("Rendez-vous", 2030, 1, 15, 9, 0);
    QWidget& alarms = OpenModule(3);
    auto* grid = alarms.findChild<QAbstractItemView*>("DbGrid");
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->isVisible());
    struct Case {
        Qt::Key Key;
        const char* Editor;  // the dialog the key opens, or none for a question
    };
    const Case cases[] = {{Qt::Key_Insert, "FormEditarAlarma"}, {Qt::Key_Return, "FormEditarAlarma"},
                          {Qt::Key_Delete, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.Key).toString().toStdString());
        // Back from the last key's dialog, as a user clicks the grid again.
        Main().activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &Main());
        grid->setFocus();
        const std::size_t boxes = Fakes().Dialogs.Boxes().size();
        int opened = 0;
        if (c.Editor != nullptr)
            Fakes().Dialogs.ExpectDialog(c.Editor, [&opened](QDialog& dialog) {
                ++opened;
                dialog.reject();
            });
        else
            Fakes().Dialogs.Expect("SUPPRIMER cet enregistrement", ui::testing::Answer::Second);
        QTest::keyClick(grid, c.Key);
        Settle();
        if (c.Editor != nullptr)
            EXPECT_EQ(opened, 1);
        else
            EXPECT_EQ(Fakes().Dialogs.Boxes().size(), boxes + 1);
        Fakes().Dialogs.Verify();
    }
    EXPECT_FALSE(Program().DataModule()->Dataset("QryAvisos").IsEmpty()) << "the question was answered Non";
}

// A new card and a new history note take the group "Général" of a fresh
// data directory, so that a description is all Valider waits for.
TEST_F(ProgramDeadEnds, ANewCardOrHistoryNoteTakesTheGroupGeneral) {
    const auto check = [](QDialog& editor) {
        auto* group = editor.findChild<QComboBox*>("luGrupo");
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(S(group->currentText()), "Général");
        auto* description = editor.findChild<QLineEdit*>("edDescripcion");
        ASSERT_NE(description, nullptr);
        QTest::keyClicks(description, "Notes");
        auto* accept = editor.findChild<QAbstractButton*>("BtnAceptar");
        ASSERT_NE(accept, nullptr);
        EXPECT_TRUE(accept->isEnabled());
        Fakes().Dialogs.Expect("ANNULER les modifications");
        editor.reject();
    };
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"a card", [this] { Find(OpenModule(5), "AccCrear")->trigger(); }},
        {"a history note", [this] { Parts.Common.AddHistoryEntry(2, 1, "Dupont"); }},
    };
    for (const auto& [way, run] : ways) {
        SCOPED_TRACE(way);
        Fakes().Dialogs.ExpectDialog(way == "a card" ? "FormEditarFichas" : "FormEditarHistorial", check);
        run();
        Settle();
        Fakes().Dialogs.Verify();
    }
}

// Édition > Couper, Copier and Coller act on the focused text field, the
// field of a list one types in included; where the focus leaves them nothing
// to act on (a grid, no selection, a read-only field, a hidden password)
// they are greyed.
TEST_F(ProgramDeadEnds, TheEditCommandsAreOfferedWhereTheFocusedFieldCanTakeThem) {
    auto* panel = new QWidget(&Main());
    panel->setObjectName("ChampsDuTest");
    auto* layout = new QVBoxLayout(panel);
    auto* grid = new QTableView(panel);
    auto* line = new QLineEdit(panel);
    auto* readOnly = new QLineEdit(panel);
    readOnly->setReadOnly(true);
    auto* password = new QLineEdit(panel);
    password->setEchoMode(QLineEdit::Password);
    auto* combo = new QComboBox(panel);
    combo->setEditable(true);
    auto* browser = new QTextBrowser(panel);
    for (QWidget* field : std::initializer_list<QWidget*>{grid, line, readOnly, password, combo, browser})
        layout->addWidget(field);
    panel->show();
    Settle();
    struct Case {
        const char* what;
        QWidget* focus;
        QString text;  // put in the field and selected; empty: no selection
        bool cut, copy, paste;
    } cases[] = {
        {"a grid", grid, "", false, false, false},
        {"a field with its text selected", line, "Durand", true, true, true},
        {"a field with nothing selected", line, "", false, false, true},
        {"a read-only field", readOnly, "Durand", false, true, false},
        {"a password", password, "secret", false, false, true},
        {"a list one types in", combo, "Dupont", true, true, true},
        {"a read-only text", browser, "Notes", false, true, false},
    };
    QAction* cut = Main().Action("AccCut");
    QAction* copy = Main().Action("AccCopy");
    QAction* paste = Main().Action("AccPaste");
    const auto fieldText = [](QWidget* field) {
        if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
        if (auto* list = qobject_cast<QComboBox*>(field)) return list->currentText();
        if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
        return QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QApplication::clipboard()->setText("Presse-papiers");
        c.focus->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(c.focus)) edit->setText(c.text);
        if (auto* list = qobject_cast<QComboBox*>(c.focus)) list->setEditText(c.text);
        if (auto* text = qobject_cast<QTextEdit*>(c.focus)) text->setPlainText(c.text);
        if (!c.text.isEmpty()) {
            if (auto* edit = qobject_cast<QLineEdit*>(c.focus)) edit->selectAll();
            if (auto* list = qobject_cast<QComboBox*>(c.focus)) list->lineEdit()->selectAll();
            if (auto* text = qobject_cast<QTextEdit*>(c.focus)) text->selectAll();
        }
        Settle();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        EXPECT_EQ(cut->isEnabled(), c.cut);
        EXPECT_EQ(copy->isEnabled(), c.copy);
        EXPECT_EQ(paste->isEnabled(), c.paste);
        // What is offered acts on that field.
        if (c.copy) {
            copy->trigger();
            EXPECT_EQ(QApplication::clipboard()->text(), c.text);
        }
        if (c.paste) {
            QApplication::clipboard()->setText("Presse-papiers");
            Settle();
            paste->trigger();
            EXPECT_EQ(fieldText(c.focus), "Presse-papiers");
        }
    }
    delete panel;
}

// Édition > Rechercher la suite repeats the active module window's last
// search: it is offered once that window has searched, as the window's own
// command is, and not with no module window.
TEST_F(ProgramDeadEnds, RepeatingASearchIsOfferedOnceTheActiveWindowHasSearched) {
    QAction* repeat = Main().Action("AccRepBuscar");
    EXPECT_FALSE(repeat->isEnabled()) << "no module window";
    QWidget& contacts = OpenModule(2);
    QAction* own = Find(contacts, "AccRepBuscar");
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->isEnabled()) << "the window has not searched yet";
    EXPECT_FALSE(repeat->isEnabled());
    // What the window's search leaves when a text was sought.
    own->setEnabled(true);
    EXPECT_TRUE(repeat->isEnabled());
    OpenModule(1);
    EXPECT_FALSE(repeat->isEnabled()) << "the calendar in front has no search to repeat";
    OpenModule(2);
    EXPECT_TRUE(repeat->isEnabled());
    Main().CloseAllChildWindows();
    Settle();
    EXPECT_FALSE(repeat->isEnabled());
}

// Outils > Horloge with the navigation panel hidden: the clock's place is
// hidden, so a box says where it is and how to show it; it is there once
// the panel comes back.
TEST_F(ProgramDeadEnds, HorlogeSaysWhereTheClockIsWhenItsPanelIsHidden) {
    QAction* panel = Main().Action("OpcVerNavegacion");
    ASSERT_NE(panel, nullptr);
    if (Main().ClockShown()) Main().Action("AccReloj")->trigger();
    if (panel->isChecked()) panel->trigger();
    Settle();
    ASSERT_FALSE(Main().PanelReloj->isVisible());
    Fakes().Dialogs.Expect("Affichage > Panneau de navigation");
    Main().Action("AccReloj")->trigger();
    Settle();
    Fakes().Dialogs.Verify();
    ASSERT_FALSE(Fakes().Dialogs.Boxes().empty()) << "a box says why nothing shows";
    const std::string message = Fakes().Dialogs.Boxes().back().Message;
    EXPECT_NE(message.find("panneau de navigation, qui est masqué"), std::string::npos) << message;
    panel->trigger();
    Settle();
    EXPECT_TRUE(Program().Clock()->isVisible());
}

}  // namespace
}  // namespace vesora
