// Texts shown whole. The check itself on widgets cut in each way a text can
// be cut; then the program on a fresh data directory, where each module
// window's editor is filled as a user fills it and every page of every
// editor and of the options is read: no label, button, text box, list box or
// column title narrower than its text, none crushed onto another. The walk
// of every window (program_walk_test.cpp) fails on a cut text too.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/form_principal.h"
#include "app/program/program_joins.h"
#include "app/program_parts.h"
#include "foundation/forms/radio_group.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/french_toolkit.h"
#include "platform/ui/ui_services.h"
#include "program_fixture.h"
#include "tests/support/texts_fit.h"

namespace vesora {
namespace {

using testing::CutTexts;

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// --- The check ---------------------------------------------------------------------------------------------

class TextsFitCheck : public ui::testing::UiTest {};

// One widget of each kind in a window, at the size that fits its text or
// squeezed below it: the squeezed one is the only text reported.
TEST_F(TextsFitCheck, SeesEveryKindOfCutTextAndNothingElse) {
    struct TCase {
        const char* Name;
        std::function<QWidget*(QWidget& window)> Make;
        // Squeezes the widget (or what holds it) below its text.
        std::function<void(QWidget& widget)> Squeeze;
    };
    const auto narrower = [](int by) {
        return [by](QWidget& widget) { widget.setFixedWidth(widget.sizeHint().width() - by); };
    };
    const std::vector<TCase> cases = {
        {"label", [](QWidget& w) { return new QLabel("Type de contact", &w); }, narrower(6)},
        {"button", [](QWidget& w) { return new QPushButton("Enregistrer sous un autre nom", &w); }, narrower(6)},
        {"radio", [](QWidget& w) { return new QRadioButton("Composé", &w); }, narrower(6)},
        {"check", [](QWidget& w) { return new QCheckBox("Contact d'URGENCE", &w); }, narrower(6)},
        {"text box",
         [](QWidget& w) {
             auto* edit = new QLineEdit("Durand", &w);
             edit->setFixedWidth(edit->sizeHint().width());
             return edit;
         },
         [](QWidget& widget) { widget.setFixedWidth(30); }},
        {"list box",
         [](QWidget& w) {
             auto* combo = new QComboBox(&w);
             combo->addItem("Particulier");
             return combo;
         },
         [](QWidget& widget) { widget.setFixedWidth(40); }},
        {"group title",
         [](QWidget& w) {
             auto* group = new QGroupBox("Nom du contact et groupe", &w);
             group->resize(group->minimumSizeHint());
             return group;
         },
         [](QWidget& widget) { widget.setFixedWidth(60); }},
        {"column title",
         [](QWidget& w) {
             auto* view = new QTableView(&w);
             auto* model = new QStandardItemModel(1, 2, view);
             model->setHorizontalHeaderLabels({"Nom", "Dernière connexion"});
             view->setModel(model);
             view->setFixedSize(400, 120);
             view->horizontalHeader()->resizeSection(1, 140);
             return view;
         },
         [](QWidget& widget) { static_cast<QTableView&>(widget).horizontalHeader()->resizeSection(1, 60); }},
        {"hidden by its panel",
         [](QWidget& w) {
             auto* panel = new QWidget(&w);
             panel->setFixedSize(300, 30);
             auto* label = new QLabel("Enregistrement parent", panel);
             label->adjustSize();
             return label;
         },
         [](QWidget& widget) { widget.parentWidget()->setFixedWidth(widget.width() - 20); }},
        {"lower than its text", [](QWidget& w) { return new QLabel("Périodicité", &w); },
         [](QWidget& widget) { widget.setFixedHeight(5); }},
        {"drawn over another",
         [](QWidget& w) {
             auto* holder = new QWidget(&w);
             holder->setFixedSize(300, 80);
             auto* first = new QRadioButton("Hebdomadaire", holder);
             auto* second = new QRadioButton("Mensuel", holder);
             first->setGeometry(0, 0, 150, 24);
             second->setGeometry(0, 30, 150, 24);
             return second;
         },
         [](QWidget& widget) { widget.move(0, 8); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget window;
        window.resize(500, 200);
        QWidget* widget = c.Make(window);
        if (widget->parentWidget() == &window && !widget->testAttribute(Qt::WA_Resized)) widget->adjustSize();
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(CutTexts(window), std::vector<std::string>{}) << "at its own size";
        c.Squeeze(*widget);
        QApplication::processEvents();
        EXPECT_EQ(CutTexts(window).size(), 1u) << Joined(CutTexts(window));
    }
}

// --- The program's windows ---------------------------------------------------------------------------------

// Dialogs are shown, filled by the test where it fills them, read on every
// page of every set of tabs, and cancelled.
class TReadingDialogs final : public ui::DialogService {
public:
    bool ShowBox(const ui::MessageBoxRequest& request) override { return request.Buttons == ui::kButtonsValidate; }
    int ExecModal(QDialog& dialog) override {
        Shown.push_back(dialog.objectName().toStdString());
        // Qt's file dialogs take the program's columns, as the program's
        // dialog service gives them.
        ui::PrepareFileDialog(dialog);
        dialog.show();
        QApplication::processEvents();
        // Column titles are widened once the headers have shown.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        if (Fill) Fill(dialog);
        ReadEveryPage(dialog, dialog.objectName().toStdString());
        dialog.reject();
        if (dialog.isVisible()) dialog.hide();
        return dialog.result();
    }
    // Reads the window as it shows, then each page of each of its tabs.
    void ReadEveryPage(QWidget& window, const std::string& name) {
        Read(window, name);
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
            if (!tabs->isVisible()) continue;
            const int was = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || i == was) continue;
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                Read(window, name + " \"" + tabs->tabText(i).toStdString() + "\"");
            }
            tabs->setCurrentIndex(was);
        }
    }
    void Read(QWidget& window, const std::string& where) {
        for (const std::string& cut : CutTexts(window))
            if (seen_.insert(where + ": " + cut).second) Cut.push_back(where + ": " + cut);
        for (QHeaderView* header : window.findChildren<QHeaderView*>()) {
            if (!header->isVisible() || header->orientation() != Qt::Horizontal || header->model() == nullptr) continue;
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    Titles.insert(header->model()->headerData(i, Qt::Horizontal).toString().toStdString());
        }
    }

    std::function<void(QDialog&)> Fill;
    std::vector<std::string> Shown, Cut;
    // The column titles read, each once.
    std::set<std::string> Titles;

private:
    std::set<std::string> seen_;
};

class TextsFit : public testing::ProgramTest {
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
        services_ = std::make_unique<ui::ServicesOverride>();
        services_->Use(Dialogs);
        Main().show();
        QApplication::processEvents();
    }
    void TearDown() override {
        services_.reset();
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
    // The command that adds a record in a module window.
    static QAction* AddCommand(QWidget& window) {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->isEnabled() && action->shortcuts().contains(QKeySequence(Qt::Key_Insert))) return action;
        for (const char* name : {"AccNuevoAviso", "AccAnadir", "AccNuevo"})
            if (auto* action = window.findChild<QAction*>(name); action != nullptr && action->isEnabled())
                return action;
        return nullptr;
    }

    TReadingDialogs Dialogs;

private:
    TProgramParts pieces_;
    std::unique_ptr<ui::ServicesOverride> services_;
};

template <class TWidget>
TWidget& Child(QWidget& window, const char* name) {
    auto* child = window.findChild<TWidget*>(name);
    if (child == nullptr) throw std::runtime_error(std::string("no ") + name);
    return *child;
}

// Each module window alone, and the editor of a new record as a user fills
// it: a contact with a compound name, a task repeated every week.
TEST_F(TextsFit, EveryModuleWindowAndEveryPageOfItsNewRecordsEditor) {
    Dialogs.Fill = [](QDialog& dialog) {
        if (dialog.objectName() == "FormEditarDireccion") {
            Child<QRadioButton>(dialog, "rbNombreCompuesto").click();
            QTest::keyClicks(&Child<QLineEdit>(dialog, "edNombrePropio"), "Marie");
            QTest::keyClicks(&Child<QLineEdit>(dialog, "edApellido1"), "Durand");
            QTest::keyClicks(&Child<QLineEdit>(dialog, "edApellido2"), "Lefebvre");
        }
        if (auto* kinds = dialog.findChild<TRadioGroup*>("Freq"))
            for (QRadioButton* kind : kinds->findChildren<QRadioButton*>())
                if (kind->text().remove(QLatin1Char('&')) == QStringLiteral("Hebdomadaire")) kind->click();
        QApplication::processEvents();
    };
    std::vector<std::string> withoutEditor;
    for (int module = 1; module <= 6; ++module) {
        Main().CloseAllChildWindows();
        Settle();
        Main().OpenModule(module, true, true);
        Settle();
        QWidget* window = Main().FindModuleWindow(module);
        ASSERT_NE(window, nullptr) << module;
        Dialogs.ReadEveryPage(Main(), "module " + std::to_string(module));
        QAction* add = AddCommand(*window);
        const std::size_t before = Dialogs.Shown.size();
        if (add != nullptr) add->trigger();
        Settle();
        if (Dialogs.Shown.size() == before) withoutEditor.push_back(std::to_string(module));
    }
    EXPECT_EQ(withoutEditor, std::vector<std::string>{}) << "modules whose add command opened no editor";
    for (const char* editor : {"FormEditarDireccion", "FormEditarObjetivo"})
        EXPECT_NE(std::find(Dialogs.Shown.begin(), Dialogs.Shown.end(), editor), Dialogs.Shown.end()) << editor;
    EXPECT_TRUE(Dialogs.Cut.empty()) << Dialogs.Cut.size() << " texts cut:" << Joined(Dialogs.Cut);
}

// The options, page by page.
TEST_F(TextsFit, EveryPageOfTheOptions) {
    Main().Action("AccOpciones")->trigger();
    Settle();
    EXPECT_FALSE(Dialogs.Shown.empty());
    EXPECT_TRUE(Dialogs.Cut.empty()) << Dialogs.Cut.size() << " texts cut:" << Joined(Dialogs.Cut);
}

// Column titles longer in French than the widths their windows give them,
// each in its window as a user opens it: the alarms window with rows, the
// favourites organiser from the main menu, and Qt's file chooser in its
// detail view, here the options' sound file.
TEST_F(TextsFit, ColumnTitlesWhereTheWindowsGiveNarrowerColumns) {
    AddAlarm("Rendez-vous chez le dentiste pour le contrôle annuel", 2027, 2, 3, 9, 0);
    AddAlarm("Vidange", 2027, 3, 1, 8, 30);
    Main().OpenModule(3, true, true);
    Settle();
    Dialogs.ReadEveryPage(Main(), "Alarmes");
    Main().CloseAllChildWindows();
    Settle();

    AddDocumentFavourite("Rapport annuel", "/tmp/rapport.odt");
    QAction* organise = nullptr;
    for (QAction* action : Main().Menu("OpcFavPpal")->findChildren<QAction*>())
        if (action->objectName() == "Organizarfavoritos1") organise = action;
    ASSERT_NE(organise, nullptr);
    organise->trigger();
    Settle();

    Dialogs.Fill = [](QDialog& dialog) {
        if (dialog.objectName() == "FormOpciones") {
            // The user turns to the page of the birthdays' sound, ticks it
            // and looks for a file.
            auto& browse = Child<QAbstractButton>(dialog, "BtnFichSonidoAvisoCumple");
            for (QWidget* page = &browse; page != &dialog; page = page->parentWidget())
                if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
                    tabs != nullptr && tabs->indexOf(page) >= 0)
                    tabs->setCurrentWidget(page);
            auto& sound = Child<QCheckBox>(dialog, "chbSonidoAvisoCumple");
            if (!sound.isChecked()) sound.click();
            QApplication::processEvents();
            browse.click();
        }
        if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
            EXPECT_EQ(files->viewMode(), QFileDialog::Detail) << "the chooser opens on its detail view";
            EXPECT_TRUE(Child<QTreeView>(dialog, "treeView").isVisible());
        }
    };
    Main().Action("AccOpciones")->trigger();
    Settle();

    for (const char* shown : {"FormFavoritos", "FormOpciones", "OpenDialog"})
        EXPECT_NE(std::find(Dialogs.Shown.begin(), Dialogs.Shown.end(), shown), Dialogs.Shown.end()) << shown;
    for (const char* title : {"Date d'activation", "Module ou groupe", "Dernière modification"})
        EXPECT_TRUE(Dialogs.Titles.count(title)) << "no column \"" << title << "\" was read";
    EXPECT_TRUE(Dialogs.Cut.empty()) << Dialogs.Cut.size() << " texts cut:" << Joined(Dialogs.Cut);
}

}  // namespace
}  // namespace vesora
