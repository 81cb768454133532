// The user's guide names what the program shows. A page marks each name it
// cites from the program:
//   <i>…</i>  a command: a menu path ("Outils > Options", each step an entry
//             of the one before) or the name of a menu, menu entry or
//             toolbar button;
//   <b>…</b>  a name shown in a window the page describes: a tab, a button,
//             an option, a box's title;
// emphasis that names nothing of the program is <em> or <strong>.
// Commands are looked for in the running program's menus and actions, with
// no module window and with each module window open (its menu joins the
// main menu); the other names in what the page's windows show: the options
// dialog as its command opens it, the other windows through their French
// texts, the rows of the forms' translation table and the texts written in
// the windows' own code.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/form_principal.h"
#include "app/program/program_joins.h"
#include "app/program_parts.h"
#include "data/forms/data_pack_forms.h"
#include "foundation/dialogs/access_dialogs.h"
#include "modules/calendar/diary/form_diario.h"
#include "modules/calendar/reminders/form_presentar_aviso.h"
#include "program_fixture.h"
#include "shell/help/help_viewer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// The sources' root, from the test's environment.
fs::path SourceRoot() {
    const char* root = std::getenv("VESORA_SOURCE_DIR");
    return root != nullptr ? root : "";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name as the user reads it: without accelerator marks, shortcut, the
// end's colon or ellipsis, and with single spaces.
QString Shown(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    if (const int tab = text.indexOf(QLatin1Char('\t')); tab >= 0) text.truncate(tab);
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QStringLiteral("…")) ||
           text.endsWith(QLatin1Char('.')))
        text = text.chopped(1).trimmed();
    return text;
}

QString Decoded(QString html) {
    html.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    html.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    html.replace(QStringLiteral("&#x27;"), QStringLiteral("'"));
    html.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&&"));
    return html;
}

struct TCitation {
    std::string Page;
    bool Command;  // <i>: a command; <b>: a name in a window
    QString Name;
};

std::vector<TCitation> Citations(const fs::path& folder) {
    std::vector<TCitation> all;
    static const QRegularExpression cited(QStringLiteral("<(i|b)>(.*?)</\\1>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    std::set<fs::path> pages;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".html") pages.insert(entry.path());
    for (const fs::path& page : pages) {
        QString html = QString::fromStdString(ReadAll(page));
        html = html.mid(html.indexOf(QStringLiteral("<body")));
        for (auto match = cited.globalMatch(html); match.hasNext();) {
            const QRegularExpressionMatch m = match.next();
            all.push_back({page.filename().string(), m.captured(1) == QStringLiteral("i"),
                           Shown(Decoded(m.captured(2)))});
        }
    }
    return all;
}

// The texts of the forms' translation table by form and component:
// captions, hints (both parts of "short|long") and list items.
std::multimap<std::string, std::pair<std::string, QString>> TableTexts() {
    std::multimap<std::string, std::pair<std::string, QString>> texts;
    std::istringstream lines(ReadAll(SourceRoot() / "foundation/forms/texts_fra.tsv"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const QStringList cells = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (cells.size() < 4 || cells[3] == QStringLiteral("\\N")) continue;
        for (const QString& item : QString(cells[3]).split(QRegularExpression(QStringLiteral(R"(\\n|\|)"))))
            texts.emplace(cells[0].toStdString(), std::pair{cells[1].toStdString(), Shown(item)});
    }
    return texts;
}

// The string literals of a source file, or of one function of it (from
// the line that defines it to the closing brace at the line's start).
std::set<QString> CodeTexts(const fs::path& file, const QString& function) {
    std::set<QString> texts;
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    QString code = QString::fromStdString(ReadAll(file));
    if (!function.isEmpty()) {
        const QRegularExpression definition(QStringLiteral("\\b%1\\([^;{]*\\{").arg(function));
        const QRegularExpressionMatch found = definition.match(code);
        EXPECT_TRUE(found.hasMatch()) << "no function " << function.toStdString() << " in " << file;
        const qsizetype end = code.indexOf(QStringLiteral("\n}"), found.capturedEnd());
        code = found.hasMatch() ? code.mid(found.capturedStart(), end - found.capturedStart()) : QString();
    }
    for (auto match = literal.globalMatch(code); match.hasNext();) {
        QString text = match.next().captured(1);
        text.replace(QStringLiteral("\\r"), QStringLiteral("\n"));
        for (const QString& part : text.split(QLatin1Char('\n')))
            texts.insert(Shown(part));
    }
    return texts;
}

// The windows each page describes: "Form" (all its rows of the table),
// "Form.Component" (the rows of the components whose names start so), a
// source file ("code:path") or one function of it ("code:path#Function"),
// or a window the test opens in the program ("live:options" the options
// dialog, "live:options/Sécurité" one of its pages with the names of all).
// A page absent from this table cites commands only.
const std::map<std::string, std::vector<std::string>>& PageWindows() {
    static const std::map<std::string, std::vector<std::string>> windows = {
        {"fiche_contact.html", {"TFormEditarDireccion"}},
        {"options.html", {"live:options"}},
        {"protection.html",
         {"code:data/forms/data_pack_forms.cpp#ShowUnsafeDataWindow", "TFormAvisoOpcional",
          "live:options/Sécurité", "live:options/Général"}},
        {"alarmes.html",
         {"TFormPresentarAviso", "code:modules/calendar/reminders/reminder_rules.cpp",
          "code:modules/calendar/reminders/form_presentar_aviso.cpp", "TFormRetrasarAviso",
          "TFormEditarAlarma", "TFormAlarmas"}},
        {"journal.html",
         {"TFormDiario", "TFormEditarDiario", "code:modules/calendar/diary/diary_filters.cpp",
          "code:modules/calendar/diary/form_diario.cpp"}},
        {"nouvelles.html", {"code:modules/notes/news_window.cpp"}},
        {"contacts_rapports.html",
         {"code:modules/contacts/contact_report_chooser.cpp", "code:modules/contacts/label_panel.cpp"}},
        {"saisie.html",
         {"TFormEditarDireccion", "TFormEditarAlarma", "TFormEditarObjetivo", "TFormEditarDiario",
          "TFormEditarDocRtf"}},
        {"guide_rapide.html", {"live:options/Sécurité"}},
        {"messages_reseau.html", {"live:options/Messages", "code:comms/lan_folders_window.cpp"}},
        {"serveur.html", {"TFormConexionServidor"}},
        {"outils.html", {"code:shell/form_calculos_financieros.cpp", "TFmCalculadora"}},
        {"sms.html", {"TFormEnviarSms"}},
        {"faq.html", {"code:shell/help/help_window.cpp"}},
    };
    return windows;
}

std::set<QString> WindowTexts(const std::string& page, const std::map<std::string, std::set<QString>>& live) {
    static const auto table = TableTexts();
    std::set<QString> texts;
    const auto found = PageWindows().find(page);
    if (found == PageWindows().end()) return texts;
    for (const std::string& window : found->second) {
        if (window.rfind("live:", 0) == 0) {
            const auto shown = live.find(window.substr(5));
            if (shown != live.end())
                texts.insert(shown->second.begin(), shown->second.end());
            else
                ADD_FAILURE() << "no window " << window;
            continue;
        }
        if (window.rfind("code:", 0) == 0) {
            const std::size_t hash = window.find('#');
            const fs::path file =
                SourceRoot() / window.substr(5, hash == std::string::npos ? hash : hash - 5);
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
            const std::set<QString> code =
                CodeTexts(file, hash == std::string::npos ? QString()
                                                          : QString::fromStdString(window.substr(hash + 1)));
            texts.insert(code.begin(), code.end());
            continue;
        }
        const std::size_t dot = window.find('.');
        const std::string form = window.substr(0, dot);
        const std::string component = dot == std::string::npos ? "" : window.substr(dot + 1);
        const auto [first, last] = table.equal_range(form);
        EXPECT_NE(first, last) << "no form " << form << " in the table";
        for (auto row = first; row != last; ++row)
            if (row->second.first.rfind(component, 0) == 0) texts.insert(row->second.second);
    }
    return texts;
}

class HelpCitations : public testing::ProgramTest {
protected:
    void SetUp() override {
        Install();
        BeforeStart = [this](TProgram& program) { pieces_.Wire(Parts, program); };
        ASSERT_EQ(Start(), TProgram::TStart::Running);
        RunStartup();
        TJoinSettings settings;
        settings.LanBroadcastAddress = "127.255.255.255";
        JoinHigherParts(Parts, Program(), settings);
        Main().Shell = &Shell;
        // The favourites menu, which the start-up fills once the joins are made.
        if (Parts.Common.FillFavouritesMenu) Parts.Common.FillFavouritesMenu();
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

    // Every menu path of the main menu and every command's name, with no
    // module window and with each module window open in turn.
    void CollectCommands() {
        std::function<void(QMenu&, const QString&, std::set<const QMenu*>&)> walk =
            [&](QMenu& menu, const QString& path, std::set<const QMenu*>& seen) {
                if (!seen.insert(&menu).second) return;
                emit menu.aboutToShow();
                Paths.insert(path);
                for (QAction* action : menu.actions()) {
                    if (action->isSeparator()) continue;
                    const QString name = Shown(action->text());
                    Commands.insert(name);
                    Paths.insert(path + " > " + name);
                    if (QMenu* sub = action->menu(); sub != nullptr && !sub->actions().contains(action))
                        walk(*sub, path + " > " + name, seen);
                }
            };
        for (int module = 0; module <= 6; ++module) {
            Main().CloseAllChildWindows();
            Settle();
            if (module > 0) {
                Main().OpenModule(module, true, true);
                Settle();
            }
            std::set<const QMenu*> seen;
            for (QAction* top : Main().MainMenu->actions())
                if (QMenu* menu = top->menu()) {
                    const QString title = Shown(menu->title());
                    Commands.insert(title);
                    walk(*menu, title, seen);
                }
            // The toolbars, the navigation panel and the module windows'
            // own menus and buttons.
            for (QAction* action : Main().findChildren<QAction*>())
                Commands.insert(Shown(action->text()));
            for (QMenu* menu : Main().findChildren<QMenu*>())
                Commands.insert(Shown(menu->title()));
        }
        Commands.erase(QString());
    }

    // The options dialog as the command opens it: under "options" every
    // text it shows on any of its pages, under "options/<page>" the names of
    // its pages and what that page shows (its own pages included).
    std::map<std::string, std::set<QString>> OptionsTexts() {
        std::map<std::string, std::set<QString>> texts;
        QAction* command = nullptr;
        for (QAction* action : Main().findChildren<QAction*>())
            if (action->objectName() == QStringLiteral("AccOpciones")) command = action;
        if (command == nullptr) {
            ADD_FAILURE() << "no options command";
            return texts;
        }
        ui::testing::Fakes().Dialogs.ExpectDialog("FormOpciones", [&](QDialog& dialog) {
            dialog.show();
            auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("PageControl"));
            ASSERT_NE(pages, nullptr);
            std::set<QString> names;
            for (int i = 0; i < pages->count(); ++i)
                if (pages->isTabVisible(i)) names.insert(Shown(pages->tabText(i)));
            for (int i = 0; i < pages->count(); ++i) {
                if (!pages->isTabVisible(i)) continue;
                std::set<QString>& page = texts["options/" + Shown(pages->tabText(i)).toStdString()];
                page = names;
                pages->setCurrentIndex(i);
                QApplication::processEvents();
                CollectShown(*pages->widget(i), page);
                for (QTabWidget* inner : pages->widget(i)->findChildren<QTabWidget*>())
                    for (int j = 0; j < inner->count(); ++j) {
                        Reveal(inner);
                        inner->setCurrentIndex(j);
                        QApplication::processEvents();
                        CollectShown(*pages->widget(i), page);
                    }
                texts["options"].insert(page.begin(), page.end());
            }
            CollectShown(dialog, texts["options"]);
            dialog.reject();
        });
        command->trigger();
        Settle();
        return texts;
    }
    // The pages above widget made current, so that it shows.
    static void Reveal(QWidget* widget) {
        for (QWidget* page = widget; page != nullptr; page = page->parentWidget())
            if (QWidget* stack = page->parentWidget(); stack != nullptr)
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
                    tabs != nullptr && tabs->indexOf(page) >= 0)
                    tabs->setCurrentWidget(page);
    }
    // The names a window shows: its tabs, buttons, group titles, labels
    // and list items.
    static void CollectShown(QWidget& window, std::set<QString>& texts) {
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible()) continue;
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                texts.insert(Shown(button->text()));
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                texts.insert(Shown(group->title()));
            else if (auto* label = qobject_cast<QLabel*>(widget))
                texts.insert(Shown(label->text()));
            else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->isTabVisible(i)) texts.insert(Shown(tabs->tabText(i)));
            } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                for (int i = 0; i < combo->count(); ++i)
                    texts.insert(Shown(combo->itemText(i)));
            }
        }
    }

    std::set<QString> Paths, Commands;

private:
    TProgramParts pieces_;
};

TEST_F(HelpCitations, EveryNameAPageCitesIsOneTheProgramShows) {
    ASSERT_TRUE(fs::is_directory(SourceRoot() / "foundation/forms")) << "VESORA_SOURCE_DIR names the sources";
    const fs::path folder = help::DefaultHelpFolder();
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    CollectCommands();
    ASSERT_GT(Paths.size(), 100u) << "the walk reads the menus";
    ASSERT_TRUE(Paths.count(QStringLiteral("Outils > Options")));

    const std::map<std::string, std::set<QString>> live = OptionsTexts();
    ASSERT_TRUE(live.count("options/Sécurité")) << "the options dialog is read";
    const std::vector<TCitation> citations = Citations(folder);
    ASSERT_GT(citations.size(), 100u) << "the pages are read";
    std::vector<std::string> missing;
    std::map<std::string, std::set<QString>> windows;
    for (const TCitation& citation : citations) {
        if (!windows.count(citation.Page)) windows[citation.Page] = WindowTexts(citation.Page, live);
        const std::set<QString>& shown = windows[citation.Page];
        bool found = false;
        if (citation.Command)
            found = citation.Name.contains(QStringLiteral(" > "))
                        ? Paths.count(citation.Name) != 0
                        : Commands.count(citation.Name) != 0 || shown.count(citation.Name) != 0;
        else
            found = shown.count(citation.Name) != 0;
        if (!found)
            missing.push_back(citation.Page + (citation.Command ? ": command \"" : ": name \"") +
                              citation.Name.toStdString() + "\"");
    }
    std::string list;
    for (const std::string& name : missing)
        list += "\n  " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << citations.size()
                                 << " names the pages cite are not the program's:" << list;
}

// The windows the pages on the diary, the alarms and the protection of the
// data describe, with what the pages say of them; with
// VESORA_SCREENSHOT_DIR set (scripts/screenshots) each is saved there as a
// picture for a person to set beside its page.
void Save(QWidget& window, const std::string& name) {
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/" + name)));
}

std::string S(const QString& text) {
    return Shown(text).toStdString();
}

TEST_F(HelpCitations, TheWindowsThePagesDescribeShowWhatTheyName) {
    Main().resize(1024, 700);
    Main().show();
    // The diary: a list and its filters, the periods counted back from today.
    Main().OpenModule(6, true, true);
    Settle();
    auto* diary = dynamic_cast<TFormDiario*>(Main().FindModuleWindow(6));
    ASSERT_NE(diary, nullptr);
    ASSERT_EQ(diary->cbFiltroDiario->count(), 7);
    EXPECT_EQ(S(diary->cbFiltroDiario->itemText(0)), "Annotations de la dernière semaine");
    EXPECT_EQ(S(diary->cbFiltroDiario->itemText(6)), "Annotations de la dernière année");
    Save(Main(), "help-journal.png");
    Main().CloseAllChildWindows();
    Settle();

    // The due alarm: Désactiver, Annuler (for an action only) and Reporter.
    AddAlarm("Rendez-vous chez le dentiste", 2026, 12, 18, 9, 0);
    TFormModuloDatos& data = *Program().DataModule();
    TDataSet& alarms = data.Dataset("QryAlarmas");
    ASSERT_TRUE(alarms.Locate("Descripcion", Variant("Rendez-vous chez le dentiste"), {}));
    TDueAlarmDialogs dialogs(Main(), Parts.AlarmActions);
    bool shown = false;
    ui::testing::Fakes().Dialogs.ExpectDialog("FormPresentarAviso", [&](QDialog& dialog) {
        auto& due = static_cast<TFormPresentarAviso&>(dialog);
        shown = true;
        ui::testing::Fakes().Clock.Advance(1000);
        EXPECT_EQ(S(due.BtnAceptar->text()), "Désactiver");
        EXPECT_EQ(S(due.BtnCancelar->text()), "Annuler");
        EXPECT_FALSE(due.BtnCancelar->isEnabled()) << "a message is not cancelled";
        EXPECT_EQ(S(due.BtnRetrasar->text()), "Reporter");
        EXPECT_EQ(S(due.chbBorrar->text()), "Supprimer l'alarme");
        Save(due, "help-alarme.png");
        due.BtnAceptar->click();
    });
    dialogs.Present(data, alarms);
    EXPECT_TRUE(shown);

    // The warning at the close over unprotected data: Aide and Fermer.
    shown = false;
    ui::testing::Fakes().Dialogs.ExpectDialog("FormAvisoOpcional", [&](QDialog& dialog) {
        auto& notice = static_cast<TFormAvisoOpcional&>(dialog);
        shown = true;
        EXPECT_EQ(S(notice.BtnAceptar->text()), "Aide");
        EXPECT_EQ(S(notice.BtnCancelar->text()), "Fermer");
        EXPECT_EQ(S(notice.chbNoMostrarMensaje->text()), "Ne plus afficher ce message");
        Save(notice, "help-donnees-non-protegees.png");
        notice.BtnCancelar->click();
    });
    EXPECT_FALSE(ShowUnsafeDataWindow());
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace vesora
