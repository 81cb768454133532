// The diary window offscreen over the data module on the engine: the event
// and period filters over the free clause, the information panel, the
// settings it keeps across a reopening, and the record commands through the
// diary editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>

#include "controls/combo_up_dn.h"
#include "controls/db_grid.h"
#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/diary/diary_records.h"
#include "modules/calendar/diary/form_diario.h"
#include "modules/calendar/diary/form_editar_diario.h"
#include "platform/grid/record_view.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "tests/modules/calendar/common/module_toolbar_check.h"
#include "tests/modules/calendar/tasks/task_fixture.h"
#include "tests/support/tab_rows_check.h"

namespace vesora::testing {
namespace {

using namespace DiaryRecords;
using ui::testing::Fakes;

// Today is Monday 1 February 2027; event types 3 and 7.
class DiaryWindowTest : public TTasksTest {
protected:
    // The options and event types are shared by the whole program, so they are given known values
    // before a test makes its window. In the event list, index 0 is type 3 and index 1 is type 7.
    // DiarySaved starts at 0, which lets the reopening test see that closing a window sets it.
    DiaryWindowTest() {
        SetToday(2027, 2, 1);
        Comun::EventTypes() = {{"Réunion", 3}, {"Médecin", 7}};
        Comun::Options().chbParamVentanas = true;
        Comun::Options().DiarySaved = 0;
        Comun::Options().chbCambiarVentanaInfo = false;
    }
    // The event list outlives the fixture, so it is emptied for the tests that follow.
    ~DiaryWindowTest() override { Comun::EventTypes().clear(); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Moves the host's clock and the interface's clock together, both to 08:00. A test that steps
    // to another day must use this, or the two would disagree about today.
    void SetToday(int year, int month, int day) {
        Host.Clock = At(year, month, day, 8, 0);
        Fakes().Clock.Set({year, month, day, 8, 0, 0, 0});
    }
    // Adds an entry through the editor's own steps. An event of 0 and empty notes leave those
    // fields unset, which matters to the tests about filled pages and event filters.
    std::int32_t AddEntry(TDateTime date, const std::string& description, int event = 0,
                          const std::string& notes = "") {
        TDataSet& diary = Data("QryDiario");
        // A test may add entries before any window exists, so the query may still be closed here.
        if (!diary.Active()) diary.Open();
        BeginAdd(diary, date, Host.Clock);
        diary.FieldByName("Descripcion")->SetAsString(description);
        if (event != 0) diary.FieldByName("pEvento")->SetAsInteger(event);
        if (!notes.empty()) diary.FieldByName("Notas")->SetAsString(notes);
        const TAcceptResult result = Accept(*Module, diary, emAdd, 0, Host.Clock);
        EXPECT_TRUE(result.Posted);
        return result.Id;
    }
    // Stands in for a user's choice. Qt emits activated for user action but not for
    // setCurrentIndex, so the signal is sent by hand; it also goes out when the index stays the
    // same, as when a user picks the same line again.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Reads the descriptions in the query's order with its filter applied. The walk leaves the
    // query at its end, so a test that needs a particular current entry must move there
    // afterwards.
    static std::vector<std::string> Shown(TFormDiario& window) {
        std::vector<std::string> names;
        TDataSet& query = window.QryDiario();
        for (query.First(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("Descripcion")->AsString());
        return names;
    }
};

TEST_F(DiaryWindowTest, EventAndPeriodFilterTogetherAndEachRemovalKeepsTheOther) {
    AddEntry(At(2027, 1, 28), "Réunion récente", 3);
    AddEntry(At(2027, 1, 10), "Réunion ancienne", 3);
    AddEntry(At(2027, 1, 30), "Médecin récent", 7);
    TFormDiario window(nullptr, *Module);
    EXPECT_EQ(Shown(window).size(), 3u);
    EXPECT_EQ(window.PanelNumReg->text(), "3");

    // Index 0 of the events is type 3, and period 0 reaches back seven days to 25 January. The
    // meeting of the 10th fails on the date and the doctor's entry of the 30th on the event, which
    // leaves one.
    Choose(window.cbFiltroEvento, 0);
    Choose(window.cbFiltroDiario, 0);
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 3) and (FECHA >= '2027-01-25')");
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Réunion récente"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    EXPECT_EQ(window.cbFiltroEvento->toolTip(), "Filtre d'événement: Réunion");
    EXPECT_TRUE(window.AccSuprimirFecha->isEnabled());

    // Taking the date away must leave the event part alone, so the meeting of the 10th returns and
    // the doctor's entry does not. The list runs by date, whatever the order in which the entries
    // were added.
    window.AccSuprimirFecha->trigger();
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 3)");
    EXPECT_EQ(window.cbFiltroDiario->currentIndex(), -1);
    EXPECT_FALSE(window.AccSuprimirFecha->isEnabled());
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"Réunion ancienne", "Réunion récente"}));

    window.AccSupFiltroEvento->trigger();
    EXPECT_EQ(window.QryDiario().Filter(), "");
    // With both parts gone, filtering itself is switched off, besides the text being empty.
    EXPECT_FALSE(window.QryDiario().Filtered());
    EXPECT_EQ(window.cbFiltroEvento->toolTip(), "Filtre d'événement");
    EXPECT_FALSE(window.AccSupFiltroEvento->isEnabled());
    EXPECT_EQ(Shown(window).size(), 3u);
}

TEST_F(DiaryWindowTest, APeriodCountsFromTheDayItWasChosenUntilChosenAgain) {
    AddEntry(At(2027, 1, 26), "Lundi dernier");
    TFormDiario window(nullptr, *Module);
    Choose(window.cbFiltroEvento, 1);
    Choose(window.cbFiltroDiario, 0);
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 7) and (FECHA >= '2027-01-25')");

    // Next day: the same event again rebuilds nothing, so the period still
    // counts from yesterday.
    SetToday(2027, 2, 2);
    // An unchanged event is recognised and skipped. Rebuilding here would move the start to the
    // 26th although the user did not touch the period.
    Choose(window.cbFiltroEvento, 1);
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 7) and (FECHA >= '2027-01-25')");
    // Choosing a period always counts afresh, even at the same index: seven days before 2 February
    // is 26 January.
    Choose(window.cbFiltroDiario, 0);
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 7) and (FECHA >= '2027-01-26')");

    // Refilling the event list clears the choice but keeps the filter applied.
    SendAppMessage(&window, WM::kEventTypesChanged);
    EXPECT_EQ(window.cbFiltroEvento->currentIndex(), -1);
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 7) and (FECHA >= '2027-01-26')");
}

TEST_F(DiaryWindowTest, TheFreeClauseAndThePeriodCombine) {
    AddEntry(At(2027, 1, 30), "Salon récent");
    AddEntry(At(2026, 12, 1), "Salon ancien");
    AddEntry(At(2027, 1, 31), "Visite");
    TFormDiario window(nullptr, *Module);
    // The free clause is kept apart from the event and period text, with its own remove command
    // and its own mark on the filter command.
    window.SetFreeFilter("Descripcion LIKE 'Salon%'");
    EXPECT_TRUE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_TRUE(window.AccFiltrar->isChecked());
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"Salon ancien", "Salon récent"}));
    // A month back from 1 February is 1 January, so the entry of December falls out while the
    // clause still keeps the visit away.
    Choose(window.cbFiltroDiario, 2);  // last month
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Salon récent"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");

    window.AccSuprimirFiltro->trigger();
    EXPECT_EQ(window.FreeFilter(), "");
    EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_FALSE(window.AccFiltrar->isChecked());
    // Once the clause is gone, the visit comes back. The December entry stays out, because the
    // period is still in force.
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"Salon récent", "Visite"}));
}

TEST_F(DiaryWindowTest, NoneHidesThePanelAndTheNextPageBringsItsHeightBack) {
    AddEntry(At(2027, 1, 30), "Visite", 0, "Apporter le dossier");
    TFormDiario window(nullptr, *Module);
    window.resize(800, 600);
    window.show();
    // Page 2 shows the notes, the one page this entry is expected to fill.
    window.ShowInfoPage(2);
    EXPECT_EQ(window.mNotas->toPlainText(), "Apporter le dossier");
    EXPECT_TRUE(window.PageMarked(2));
    EXPECT_FALSE(window.PageMarked(7)) << "no picture";
    // Read while the panel is visible: it is the value that hiding has to store and showing has to
    // restore.
    const int height = window.PanelInfo->height();
    ASSERT_GT(height, 0);
    window.ShowInfoPage(DiaryWindow::NonePage);
    EXPECT_FALSE(window.PanelInfo->isVisible());
    // The stored height must be that of the open panel. Taking it from the hidden one would bring
    // the panel back at the wrong size.
    EXPECT_EQ(window.InfoPanel().StoredHeight(), height);
    EXPECT_TRUE(window.MenuInfo->actions()[DiaryWindow::NonePage]->isChecked());
    window.AccVentanaInfo->trigger();  // after the last page comes the first
    EXPECT_EQ(window.InfoPanel().Page, 0);
    EXPECT_TRUE(window.PanelInfo->isVisible());
    EXPECT_EQ(window.InfoPanel().Height, height);
    // The record view shows the filled rows only.
    const grid::TRecordViewRow* notes = window.cxVerticalGrid->FindRowByFieldName("Notas");
    const grid::TRecordViewRow* picture = window.cxVerticalGrid->FindRowByFieldName("Imagen");
    ASSERT_NE(notes, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(notes->Visible);
    // The entry has no picture, so that row is hidden, while the row of the notes is shown.
    EXPECT_FALSE(picture->Visible);
}

TEST_F(DiaryWindowTest, AReopenedWindowRestoresPeriodPageAndHeightButNoEventOrClause) {
    AddEntry(At(2027, 1, 26), "Réunion", 3);
    {
        // The first window lives in its own block: it closes, saves its settings and is gone
        // before the second one reads them.
        TFormDiario window(nullptr, *Module);
        Choose(window.cbFiltroEvento, 0);
        Choose(window.cbFiltroDiario, 0);
        window.SetFreeFilter("Descripcion = 'Réunion'");
        window.ShowInfoPage(3);
        window.close();
    }
    // Closing sets DiarySaved to 255, and the period and page are stored as plain indexes. The
    // next window finds them there.
    EXPECT_EQ(Comun::Options().DiarySaved, 255);
    EXPECT_EQ(Comun::Options().DiaryPeriodFilter, 0);
    EXPECT_EQ(Comun::Options().DiaryPage, 3);

    SetToday(2027, 2, 3);
    TFormDiario window(nullptr, *Module);
    EXPECT_EQ(window.cbFiltroDiario->currentIndex(), 0);
    EXPECT_TRUE(window.AccSuprimirFecha->isEnabled());
    // The period is stored as an index rather than a date, so it is counted again on opening:
    // seven days before 3 February is 27 January. The event and the free clause are not brought
    // back.
    EXPECT_EQ(window.QryDiario().Filter(), "(FECHA >= '2027-01-27')") << "the new day counts; no event";
    EXPECT_EQ(window.FreeFilter(), "");
    EXPECT_EQ(window.InfoPanel().Page, 3);
    EXPECT_TRUE(Shown(window).empty()) << "the 26th is more than a week before the 3rd";

    // No period kept is stored as 255 and chooses none.
    window.AccSuprimirFecha->trigger();
    // Saves directly instead of closing, so the stored value can be read while the window is still
    // there.
    window.SaveSettings();
    EXPECT_EQ(Comun::Options().DiaryPeriodFilter, 255);
}

TEST_F(DiaryWindowTest, RecordCommandsRunTheEditorAndRefuseAnEmptyList) {
    TFormDiario window(nullptr, *Module);
    // With no entry there is nothing to copy, so that command is disabled. Edit, view and search
    // stay enabled and answer with a message box, three in all.
    EXPECT_FALSE(window.AccCopiar->isEnabled());
    window.AccEditar->trigger();
    window.AccVer->trigger();
    window.AccBuscar->trigger();
    ASSERT_EQ(Boxes.Shown.size(), 3u);
    EXPECT_EQ(Boxes.Shown[0].message, "Il n'y a pas d'enregistrement disponible sur cette base de données");

    // The answer to the dialog has to be in place before the command runs, because trigger does
    // not return until the editor has closed.
    Fakes().Dialogs.ExpectDialog("FormEditarDiario", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarDiario&>(dialog);
        form.edFecha->setText("30/01/2027");
        form.edDescripcion->setText("Salon");
        // Setting a text from code emits no textEdited signal in Qt, so the form is told of the
        // change by hand before it is accepted.
        form.Changed();
        form.BtnAceptar->click();
    });
    window.AccCrear->trigger();
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Salon"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");

    // A copy takes the current entry and leaves copying off afterwards.
    Fakes().Dialogs.ExpectDialog("FormEditarDiario", [](QDialog& dialog) {
        auto& form = static_cast<TFormEditarDiario&>(dialog);
        // The title and the description already filled in show that the editor opened on a copy of
        // the current entry.
        EXPECT_EQ(form.windowTitle(), "Copier journal");
        EXPECT_EQ(form.edDescripcion->text(), "Salon");
        form.edDescripcion->setText("Salon bis");
        form.Changed();
        form.BtnAceptar->click();
    });
    window.AccCopiar->trigger();
    EXPECT_EQ(Shown(window), (std::vector<std::string>{"Salon", "Salon bis"}));
    Fakes().Dialogs.ExpectDialog("FormEditarDiario", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Ajouter journal") << "copying was switched off";
        static_cast<TFormEditarDiario&>(dialog).BtnCancelar->click();
    });
    window.AccCrear->trigger();

    // Reading the list left the query at its end, so it is moved to "Salon" first; otherwise the
    // copy would be the one deleted.
    window.QryDiario().First();
    window.AccEliminar->trigger();  // the option deletes without showing the entry
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Salon bis"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");
}

TEST_F(DiaryWindowTest, TheReportsCommandOpensTheChooserWithThePeriodCombo) {
    {
        // A window made without services has no chooser to open, so its reports command is
        // disabled.
        TFormDiario window(nullptr, *Module);
        EXPECT_FALSE(window.AccInformes->isEnabled()) << "no chooser joined";
    }
    AddEntry(At(2027, 1, 30), "Visite");
    int opened = 0;
    TDiaryWindowServices services;
    // The callback receives the window's own period combo, so the chooser starts from the period
    // in use. Index 4 must arrive as it was chosen below.
    services.OpenReports = [&](QWidget* parent, QComboBox& periods) {
        ++opened;
        EXPECT_EQ(periods.currentIndex(), 4);
        EXPECT_NE(parent, nullptr);
    };
    TFormDiario window(nullptr, *Module, std::move(services));
    Choose(window.cbFiltroDiario, 4);
    window.AccInformes->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(DiaryWindowTest, TheDateColumnsTitleIsBold) {
    TFormDiario window(nullptr, *Module);
    const auto& columns = window.DbGrid->Columns();
    ASSERT_FALSE(columns.empty());
    // If the date column were missing, the loop would find plain titles everywhere and pass; this
    // flag makes that a failure.
    bool sawDate = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const QVariant font = window.DbGrid->model()->headerData(int(i), Qt::Horizontal, Qt::FontRole);
        const bool date = columns[i].FieldName == "sFecha";
        sawDate = sawDate || date;
        // A column without a font of its own answers with an invalid value, which counts as not
        // bold. The date column is known here by its field sFecha.
        EXPECT_EQ(font.isValid() && font.value<QFont>().bold(), date) << columns[i].FieldName;
        // The bold font comes through the same model call as the text, so answering the one must
        // not lose the other.
        EXPECT_FALSE(window.DbGrid->model()->headerData(int(i), Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
            << "titles are still shown";
    }
    EXPECT_TRUE(sawDate);
}

// Record moves made while another window is active leave the pages as they
// are; they catch up when the diary window is active again, on its own or as
// a window of the client area.
TEST_F(DiaryWindowTest, ThePagesFollowTheRecordOnlyWhileTheWindowIsActive) {
    AddEntry(At(2027, 1, 20), "Visite", 0, "Apporter le dossier");
    AddEntry(At(2027, 1, 30), "Salon", 0, "Badge à l'accueil");
    // Asks the window system for the activation and also sets it in Qt, then lets the events run.
    // The check makes sure that the switch really happened, without which the steps below would
    // prove nothing. A failed check leaves this helper only, not the test.
    auto activate = [](QWidget* window) {
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow(), window);
    };
    for (const bool inClientArea : {false, true}) {
        SCOPED_TRACE(inClientArea ? "client area" : "own window");
        QMdiArea area;
        QWidget other;
        auto* window = new TFormDiario(nullptr, *Module);
        // Ownership depends on the round. In the client area the window goes into a sub-window
        // that the area deletes; on its own it is held here. The pointer stays empty in the first
        // case, so the window is not deleted twice.
        std::unique_ptr<TFormDiario> owned;
        QMdiSubWindow* diarySub = nullptr;
        QMdiSubWindow* otherSub = nullptr;
        if (inClientArea) {
            diarySub = area.addSubWindow(window);
            otherSub = area.addSubWindow(new QWidget);
            area.resize(1000, 800);
            area.show();
            activate(&area);
            area.setActiveSubWindow(diarySub);
        } else {
            owned.reset(window);
            other.show();
            window->resize(800, 600);
            window->show();
            activate(window);
        }
        // The notes page is used because the two entries have different notes, which makes it
        // visible which entry the page was last filled from.
        window->ShowInfoPage(2);
        TDataSet& diary = window->QryDiario();
        diary.First();
        EXPECT_EQ(window->mNotas->toPlainText(), "Apporter le dossier") << "active: the pages follow";

        if (inClientArea)
            area.setActiveSubWindow(otherSub);
        else
            activate(&other);
        // The query moves on to the entry of the 30th while the window is inactive. The page must
        // keep the older entry's notes although the current record has changed.
        diary.Last();
        EXPECT_EQ(window->mNotas->toPlainText(), "Apporter le dossier") << "inactive: the pages wait";

        if (inClientArea)
            area.setActiveSubWindow(diarySub);
        else
            activate(window);
        // In the client area, switching the sub-window runs no events by itself, so they are
        // processed here before the page is looked at.
        QApplication::processEvents();
        EXPECT_EQ(window->mNotas->toPlainText(), "Badge à l'accueil") << "active again: the pages catch up";
        // The rest applies to the client area: there the diary can remain the active sub-window
        // while the main window around it is inactive.
        if (!inClientArea) continue;
        // Another top-level window, a dialog say, takes the activation from
        // the main window and gives it back.
        other.show();
        activate(&other);
        diary.First();
        EXPECT_EQ(window->mNotas->toPlainText(), "Badge à l'accueil") << "behind a dialog: the pages wait";
        // The main window gets the activation back without any change of sub-window, and that
        // alone must refresh the page.
        activate(&area);
        EXPECT_EQ(window->mNotas->toPlainText(), "Apporter le dossier") << "back: the pages catch up";
    }
}

// The main toolbar holds the navigator, the commands and the common buttons
// in their places; the history button opens the entry's history, and the
// filter toolbar ends with reports and close.
TEST_F(DiaryWindowTest, TheToolbarsCarryTheCommonButtonsInTheirPlaces) {
    const std::int32_t entry = AddEntry(At(2027, 1, 28), "Réunion", 3);
    TCommonCommands commands;
    TFormDiario window(nullptr, *Module);
    // Shows the window and names it as the one the common commands work on; the history button
    // further down relies on this.
    commands.ActOn(window);
    auto* main = window.findChild<QToolBar*>("tbPrincipal");
    auto* filters = window.findChild<QToolBar*>("tbFiltros");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(ToolbarNames(*main),
              (std::vector<std::string>{"DbNav", "AccVentanaInfo", "AccVer", "AccEditar", "AccCrear",
                                        "BtnHistorial", "BtnFav", "BtnOle", "BtnEmail", "AccEliminar",
                                        "AccInformes", "BtnImpExp"}));
    const std::vector<std::string> filterNames = ToolbarNames(*filters);
    ASSERT_GE(filterNames.size(), 2u);
    // The last two names are compared and not the whole bar, so the filters in front may change
    // without touching this test.
    EXPECT_EQ(std::vector<std::string>(filterNames.end() - 2, filterNames.end()),
              (std::vector<std::string>{"AccInformes", "BtnCerrar"}));
    // Module 6 is the diary, the same number that its history and attachments are filed under.
    ExpectTitleImage(window, 6);
    EXPECT_NO_THROW(SendAppMessage(&window, WM::kTableEmptied)) << "the base finds the navigator";
    // The period's arrows choose the next period as the list would.
    auto* arrows = filters->findChild<tComboUpDn*>("udFiltroDiario");
    ASSERT_NE(arrows, nullptr);
    ASSERT_NE(filters->findChild<tComboUpDn*>("udFiltroEvento"), nullptr);
    // With no period chosen the combo stands at -1, so one step down reaches 0. The enabled remove
    // command shows that the step applied the filter and did not just move the selection.
    arrows->Click(tComboUpDn::Button::Down);
    EXPECT_EQ(window.cbFiltroDiario->currentIndex(), 0);
    EXPECT_TRUE(window.AccSuprimirFecha->isEnabled());
    window.AccSuprimirFecha->trigger();

    main->findChild<QToolButton*>("BtnHistorial")->click();
    // The button must pass on both the module's number and the id of the current entry, the one
    // added at the start.
    EXPECT_EQ(commands.Histories, (std::vector<std::pair<int, std::int32_t>>{{6, entry}}));
    // The same menu object is expected, not just an equal one: the window's button drops down the
    // menu that the common form owns.
    EXPECT_EQ(ClickAndCatchMenu(*main->findChild<QToolButton*>("BtnImpExp")),
              commands.Comun->Menu("MenuImpExp"));
}

// The window's entry of the main menu: the page sub-menu, the commands, the
// common menus the base fills, the filter sub-menu and the close command.
TEST_F(DiaryWindowTest, TheDiaryEntryOfTheMainMenuHoldsItsCommandsPagesAndFilters) {
    AddEntry(At(2027, 1, 28), "Réunion", 3, "Compte rendu");
    TCommonHooks hooks;
    os::TFakeShell shell;
    // The common form is made before the window, which looks for it while being built in order to
    // fill the shared entries of its menu.
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    TFormDiario window(nullptr, *Module);
    window.resize(900, 700);
    window.show();
    QApplication::processEvents();
    ASSERT_NE(window.MainMenuEntry, nullptr);
    EXPECT_EQ(window.MainMenuEntry->title(), "&Journal");
    std::vector<std::string> items;
    // Separators are written as "-" and the texts keep their "&", so the comparison covers the
    // grouping and the keyboard letters as well as the order.
    for (const QAction* item : window.MainMenuEntry->actions())
        items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{
                         "Fenêtre d'in&formation", "-", "&Afficher le journal", "&Éditer le journal",
                         "A&jouter au journal", "Copier l'annotation actuelle", "-", "Historique", "Contact associé",
                         "Ajouter aux favoris", "&Document incorporé", "Envoyer des données par e-mail", "-",
                         "&Supprimer du journal", "&Rapports", "E&xporter/Importer des données", "-", "Fil&tres", "-",
                         "Fermer la fenêtre"}));
    const QMenu* filters = window.findChild<QMenu*>("OpcMenuFiltros");
    ASSERT_NE(filters, nullptr);
    items.clear();
    for (const QAction* item : filters->actions()) items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Supprimer le filtre d'événement", "Supprimer le filtre de d&ate", "-",
                                               "&Filtrer", "Supprimer le filt&re", "-", "&Rechercher un enregistrement",
                                               "&Répéter la dernière recherche", "&Localiser un enregistrement"}));
    // The names ending in Grid belong to the grid's pop-up menu, the others to the main menu. An
    // entry that exists but has no filled sub-menu would be dead to the user, so that is checked
    // too.
    for (const char* name : {"OpcHistorial", "OpcContacto", "OpcFav", "OpcDocOle", "OpcEmail", "OpcImpExp",
                             "OpcHistorialGrid", "OpcContactoGrid", "OpcFavGrid", "OpcDocOleGrid", "OpcEmailGrid"}) {
        const auto* item = window.findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(item->menu() != nullptr && !item->menu()->actions().isEmpty()) << name;
    }
    ASSERT_NE(window.findChild<QAction*>("OpcCerrarGrid"), nullptr) << "the grid's pop-up closes the module too";

    // The information item is a sub-menu of the pages, marked as they are.
    QMenu* pages = window.OpcMenuVentanaInfo->menu();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->actions().size(), DiaryWindow::PageCount);
    // The item now just holds the sub-menu, so triggering it must leave the first page where it
    // is.
    window.OpcMenuVentanaInfo->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), 0) << "the item no longer steps through the pages";
    pages->actions()[DiaryWindow::HistoryPage]->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), DiaryWindow::HistoryPage);
    EXPECT_TRUE(pages->actions()[DiaryWindow::HistoryPage]->isChecked());
    EXPECT_FALSE(pages->actions()[0]->isChecked());
    // Nothing opens the menu here, so the signal is sent by hand. It makes the sub-menu take over
    // the texts and the bold marks of the filled pages.
    emit pages->aboutToShow();
    EXPECT_EQ(pages->actions()[2]->text(), window.MenuInfo->actions()[2]->text());
    EXPECT_TRUE(pages->actions()[2]->font().bold()) << "the notes page is filled";
    // The last entry hides the whole panel, as choosing none does elsewhere.
    pages->actions()[DiaryWindow::NonePage]->trigger();
    EXPECT_FALSE(window.PanelInfo->isVisible());
}

// The event filter applies a choice once its list closes.
TEST_F(DiaryWindowTest, TheEventFilterAppliesItsChoiceWhenItsListCloses) {
    AddEntry(At(2027, 1, 28), "Réunion", 3);
    AddEntry(At(2027, 1, 29), "Médecin", 7);
    TFormDiario window(nullptr, *Module);
    window.show();
    QApplication::processEvents();
    TEventFilterCombo& combo = *window.cbFiltroEvento;
    // The open list is wider than the closed combo, so the width is checked both now and after
    // closing.
    combo.showPopup();
    EXPECT_EQ(combo.width(), TEventFilterCombo::kOpenWidth);
    // Both the index and the signal arrive while the list is still open. The filter must stay
    // empty until hidePopup, which then applies type 7.
    combo.setCurrentIndex(1);
    emit combo.activated(1);
    EXPECT_EQ(window.QryDiario().Filter(), "");
    combo.hidePopup();
    EXPECT_EQ(combo.width(), combo.ClosedWidth());
    EXPECT_EQ(window.QryDiario().Filter(), "(pEvento = 7)");
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Médecin"});
}

// The pages' tabs show by the show-tabs option and the notes page's own
// caption the other way; the none page's tab never shows. A tab clicked
// shows its page as the menu does, and the filled pages' tabs carry the mark.
TEST_F(DiaryWindowTest, TheInformationTabsFollowTheTabOptionAndTheNotesCaptionTheOtherWay) {
    AddEntry(At(2027, 1, 20), "Visite", 0, "Apporter le dossier");
    // Set before the window is made, so that it starts with its tabs; the loop then changes the
    // option on a window already shown.
    Comun::Options().chbVerTabsInfo = true;
    TFormDiario window(nullptr, *Module);
    window.resize(800, 600);
    window.show();
    QTabWidget& tabs = *window.pcInfo;
    ASSERT_EQ(tabs.count(), DiaryWindow::PageCount);
    // Going on, off and on again shows that the tabs come back as well as disappear. The round
    // that ends the loop leaves them visible, which the mouse click below needs.
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "tabs shown" : "tabs hidden");
        Comun::Options().chbVerTabsInfo = shown;
        // The window does not watch the option, so it is told to apply it by this message.
        SendAppMessage(&window, WM::kApplyAppearance);
        for (int page = 0; page < DiaryWindow::PageCount; ++page) {
            EXPECT_EQ(tabs.isTabVisible(page), shown && page != DiaryWindow::NonePage) << page;
            // The tabs use the menu's texts without the "&" that marks the keyboard letter.
            EXPECT_EQ(tabs.tabText(page), QString(window.MenuInfo->actions()[page]->text()).remove('&')) << page;
        }
        // isHidden asks about the label's own setting. isVisible would also be false whenever the
        // notes page is not in front, which says nothing about the option.
        EXPECT_EQ(window.LblNotas->isHidden(), shown);
        // Only the notes page is filled.
        for (int page = 0; page < DiaryWindow::PageCount; ++page)
            EXPECT_EQ(tabs.tabIcon(page).isNull(), page != 2) << page;
    }
    QTabBar& bar = *tabs.tabBar();
    // A real click in the middle of the tab goes through the tab bar itself. Panel, tabs, menu
    // mark and notes must then agree on page 2, as after a choice in the menu.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(2).center());
    EXPECT_EQ(window.InfoPanel().Page, 2);
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_TRUE(window.MenuInfo->actions()[2]->isChecked());
    EXPECT_EQ(window.mNotas->toPlainText(), "Apporter le dossier");
}

// The information tabs take the multi-line tabs option.
TEST_F(DiaryWindowTest, ThePageNamesWrapOntoRowsWithTheMultiLineOption) {
    TFormDiario window(nullptr, *Module);
    // The shared check gets the window and its tab bar, a way to apply the option, one to fetch
    // the rows and one to read the current page. The rows are looked up anew at each call, because
    // they may not exist while the option is off.
    ExpectTabRowsFollowTheOption({window, *window.pcInfo->tabBar(),
                                  [&] { SendAppMessage(&window, WM::kApplyAppearance); },
                                  [&] { return TTabRows::Of(*window.pcInfo); },
                                  [&] { return window.InfoPanel().Page; }});
}

}  // namespace
}  // namespace vesora::testing
