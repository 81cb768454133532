// The tasks window offscreen over the data module on the engine: the three
// filter combos and the free condition, the grid's colours, the information
// panel and its pages, the settings it keeps, the editor's actions, the
// move to the diary and what it hands the planner page and the report
// chooser.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QMenu>
#include <QPalette>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "controls/combo_up_dn.h"
#include "controls/db_grid.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "modules/calendar/common/event_filter_combo.h"
#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "modules/calendar/tasks/form_mover_tarea_diario.h"
#include "modules/calendar/tasks/form_objetivos.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "task_fixture.h"
#include "tests/foundation/dialogs/visible_texts.h"
#include "tests/modules/calendar/common/locate_check.h"
#include "tests/modules/calendar/common/module_toolbar_check.h"
#include "tests/support/record_attachments.h"
#include "tests/support/tab_rows_check.h"

namespace vesora::testing {
namespace {

using ui::testing::Fakes;
using namespace TasksWindow;

// A planner page that records what the window asks of it.
class TFakePlanner : public TTasksPlannerPage {
public:
    // The list belongs to the test and must outlive the window that owns this page, so tests
    // declare it before the window.
    explicit TFakePlanner(std::vector<std::string>& calls) : calls_(calls) {}
    // The widget is a member and not made with new, yet the window gives it a parent. The page
    // must be gone before that parent, or Qt would delete memory it does not own.
    QWidget* Widget() override { return &widget_; }
    // The reload flag becomes part of the text, so a test can tell a plain move to another task
    // from one that rereads the items.
    void FollowRecord(bool reload) override { calls_.push_back(reload ? "follow+reload" : "follow"); }
    void RefreshMonths(bool reload) override { calls_.push_back(reload ? "months+reload" : "months"); }

private:
    std::vector<std::string>& calls_;
    QWidget widget_;
};

// The window is built inside each test, after rows, options and services are set, because it takes
// these up when it is constructed.
class TasksWindowTest : public TTasksTest {
protected:
    TasksWindowTest() {
        // The clock is fixed because the date filters count from today: the week's filter ends on
        // 8 February 2027.
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        // The combo lists these in order, so index 0 filters on type 4 and index 1 on type 7.
        Comun::EventTypes() = {{"Anniversaire", 4}, {"Médecin", 7}};
        Comun::Options().chbParamVentanas = true;
        // SaveSettings leaves 255 here, as a later test checks. Starting at 0 keeps the filters of
        // one test out of the next window.
        Comun::Options().TasksSaved = 0;
    }
    // The event types are shared, so they are emptied for the tests of other classes.
    ~TasksWindowTest() override { Comun::EventTypes().clear(); }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Stands for a choice by the user: setCurrentIndex alone does not raise activated, and the
    // filters answer to that signal. It is raised even when the index was already current.
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Walks the window's own query, so the result has its filter and order. The walk leaves the
    // query at its end, and a test that needs a certain task must locate it afterwards.
    static std::vector<std::string> Shown(TFormObjetivos& window) {
        std::vector<std::string> names;
        TDataSet& query = window.QryTareas();
        for (query.First(); !query.Eof(); query.Next()) names.push_back(query.FieldByName("Descripcion")->AsString());
        return names;
    }
    std::int32_t Add(const char* name, TDateTime start, const TValues& values = {}) {
        TValues all = values;
        all["Descripcion"] = name;
        // The planned end is one hour after the start, 1/24 of a day, so a task at 09:00 is late
        // after 10:00.
        return AddTask(start, start + 1.0 / 24, all);
    }
};

// The first task passes all the filters used. The next three each fail one of them: the second by
// its priority, the third by its date in March, the last by being finished.
TEST_F(TasksWindowTest, TheThreeCombosFilterTogetherAndClearingThemAllShowsEveryTask) {
    Add("Urgente semaine", At(2027, 2, 5, 9, 0), {{"Prioridad", Variant(0)}, {"pEvento", Variant(7)}});
    Add("Normale semaine", At(2027, 2, 5, 9, 0), {{"pEvento", Variant(7)}});
    Add("Urgente plus tard", At(2027, 3, 20, 9, 0), {{"Prioridad", Variant(0)}, {"pEvento", Variant(7)}});
    Add("Urgente achevée", At(2027, 2, 3, 9, 0), {{"Prioridad", Variant(0)}, {"pEvento", Variant(7)}, {"Estado", Variant(2)},
                                                   {"FechaIni", When(At(2027, 2, 3, 9, 0))}, {"FechaFin", When(At(2027, 2, 3, 10, 0))}});
    TFormObjetivos window(nullptr, *Module);
    EXPECT_EQ(Shown(window).size(), 4u);
    EXPECT_EQ(window.cbFiltroTareas->count(), 20);

    Choose(window.cbFiltroPrioridad, 0);
    Choose(window.cbFiltroTareas, 13);  // pending for the week
    const QColor info = ui::ColorValueToQColor(Comun::Options().edColorControlesInfo);
    EXPECT_EQ(window.cbFiltroTareas->palette().color(QPalette::Button), info) << "a combo that filters";
    // The event combo has no choice yet, so it keeps the normal colour although the other two
    // filter.
    EXPECT_NE(window.cbFiltroEvento->palette().color(QPalette::Button), info);
    // The parts are joined with "and", and the alternatives of the state stand in their own
    // parentheses. The last day is seven days after the clock's 1 February.
    EXPECT_EQ(window.QryTareas().Filter(),
              "Prioridad = 0 and ((ESTADO = 1) or (ESTADO = 0)) and (FECHACLAVE <= '2027-02-08')");
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente semaine"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    // Index 0 is type 4 while the four tasks carry type 7, so the combination leaves nothing. The
    // filter still counts as set and can be cleared.
    Choose(window.cbFiltroEvento, 0);  // no task of that type
    EXPECT_TRUE(Shown(window).empty());
    EXPECT_TRUE(window.AccSupFiltroEvento->isEnabled());

    // The filters are cleared one by one, and each action must disable itself at once, without
    // waiting for the others.
    for (QAction* clear : {window.AccSupFiltroEvento, window.AccSuprimirFiltroTipo, window.AccSupPrioridad}) {
        clear->trigger();
        EXPECT_FALSE(clear->isEnabled()) << clear->objectName().toStdString();
    }
    EXPECT_EQ(window.QryTareas().Filter(), "");
    // An empty text is not enough: filtering itself must be off too once the last part is gone.
    EXPECT_FALSE(window.QryTareas().Filtered());
    EXPECT_EQ(Shown(window).size(), 4u);
    // With the choice gone the tooltip is back to the plain name of the filter.
    EXPECT_EQ(window.cbFiltroEvento->toolTip(), QString::fromUtf8("Filtre d'événement"));
}

TEST_F(TasksWindowTest, TheFreeConditionSurvivesTheTasksRefreshAndItsClearShowsAll) {
    Add("Urgente", At(2027, 2, 3, 9, 0), {{"Prioridad", Variant(0)}});
    Add("Normale", At(2027, 2, 3, 10, 0));
    TFormObjetivos window(nullptr, *Module);
    // The free condition is separate from the three combos and has its own clear action.
    window.SetCondition("Prioridad = 0");
    EXPECT_TRUE(window.AccSuprimirFiltro->isEnabled());
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente"});
    // The message makes the window read its tasks again. The condition must be applied anew, or
    // the normal task would reappear.
    SendAppMessage(&window, WM::kRefreshTasks);
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Urgente"});
    window.AccSuprimirFiltro->trigger();
    EXPECT_EQ(Shown(window).size(), 2u);
    EXPECT_TRUE(window.Condition().empty());
    EXPECT_FALSE(window.AccSuprimirFiltro->isEnabled());
}

TEST_F(TasksWindowTest, TheGridColoursStateDaysAndDeadline) {
    // Pending and late (planned end passed), finished, started.
    Add("En retard", At(2027, 1, 25, 9, 0), {{"Prioridad", Variant(0)}});
    // The real end, 10:00, is exactly the planned one, since Add plans one hour. That is the limit
    // case that still counts as finished on time.
    Add("Achevée", At(2027, 1, 26, 9, 0), {{"Estado", Variant(2)}, {"FechaIni", When(At(2027, 1, 26, 9, 0))},
                                          {"FechaFin", When(At(2027, 1, 26, 10, 0))}, {"PorcHecho", Variant(100)}});
    // It has been started but its planned end, 10 February, lies nine days ahead of the clock,
    // which gives the colours of a task that is not late.
    Add("Démarrée", At(2027, 2, 10, 9, 0), {{"Estado", Variant(1)}, {"FechaIni", When(At(2027, 1, 31, 9, 0))},
                                           {"Prioridad", Variant(2)}});
    // The option is set before the window is built, so the grid has it from the beginning.
    Comun::Options().chbGridsBold = true;
    TFormObjetivos window(nullptr, *Module);
    window.resize(1000, 700);
    window.show();
    QAbstractItemModel& model = *window.DbGrid->model();
    EXPECT_TRUE(model.index(0, 0).data(Qt::FontRole).value<QFont>().bold()) << "the bold-grids option";
    EXPECT_FALSE(model.index(0, 6).data(Qt::FontRole).isValid()) << "the type keeps the grid's font";
    auto colour = [&](int row, int column) { return model.index(row, column).data(Qt::ForegroundRole).value<QColor>(); };
    // The colour checks go by row number, so the order is asserted first. The rows stand by date:
    // 25 January, 26 January, 10 February.
    ASSERT_EQ(model.index(0, 5).data().toString(), "En retard");
    ASSERT_EQ(model.index(2, 5).data().toString(), QString::fromUtf8("Démarrée"));
    // Red has several meanings in this grid: urgent in column 0, days late in column 4 and past
    // the planned end in column 5.
    EXPECT_EQ(colour(0, 0), QColor(255, 0, 0)) << "urgent";
    EXPECT_EQ(colour(0, 3), QColor(128, 0, 128)) << "pending";
    EXPECT_EQ(colour(0, 4), QColor(255, 0, 0)) << "days late";
    EXPECT_EQ(colour(0, 5), QColor(255, 0, 0)) << "past its planned end";
    EXPECT_EQ(colour(1, 3), QColor(0, 0, 255)) << "finished";
    EXPECT_EQ(colour(1, 5), QColor(0, 0, 128)) << "finished on time";
    EXPECT_EQ(colour(2, 0), QColor(0, 128, 0)) << "low priority";
    // Green likewise marks a low priority in column 0 and a started task in column 3.
    EXPECT_EQ(colour(2, 3), QColor(0, 128, 0)) << "started";
    EXPECT_EQ(colour(2, 4), QColor(0, 0, 128)) << "days before its end";
    EXPECT_EQ(colour(2, 5), QColor(0, 0, 128)) << "a started task before its planned end";
    EXPECT_EQ(colour(0, 2), ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado)) << "the key date";
    // An invalid value lets the grid use its own colour. A black colour returned here would
    // override it.
    EXPECT_FALSE(model.index(0, 6).data(Qt::ForegroundRole).isValid()) << "the type keeps the grid's colour";
    // These columns exist in the model but are not shown to the user.
    for (int column = 8; column <= 12; ++column)
        EXPECT_TRUE(window.DbGrid->isColumnHidden(column)) << column;
}

// The settings travel from one window to the next through Comun::Options() alone, as the first
// window is destroyed at the end of its block.
TEST_F(TasksWindowTest, NoneCollapsesThePanelAndTheSettingsComeBackOnTheNextOpening) {
    Add("Tâche", At(2027, 2, 3, 9, 0));
    int height = 0;
    {
        TFormObjetivos window(nullptr, *Module);
        window.resize(800, 600);
        window.show();
        Choose(window.cbFiltroTareas, 15);
        window.ShowInfoPage(ipNotas);
        height = window.PanelInfo->height();
        // With a height of 0 the later comparisons would pass without proving anything.
        ASSERT_GT(height, 0);
        // The menu's items stand in the order of the pages, so a page number also finds its item.
        window.MenuInfo->actions()[ipNinguna]->trigger();
        EXPECT_FALSE(window.PanelInfo->isVisible());
        // The height from before the collapse is kept apart from the present one, which is what
        // lets the panel open again at its old size.
        EXPECT_EQ(window.InfoPanel().StoredHeight(), height);
        window.SaveSettings();
    }
    EXPECT_EQ(Comun::Options().TasksSaved, 255);
    EXPECT_EQ(Comun::Options().cbFiltroTareas, 15);
    EXPECT_EQ(Comun::Options().TasksPage, ipNinguna);
    EXPECT_EQ(Comun::Options().TasksInfoHeight, height);

    TFormObjetivos again(nullptr, *Module);
    again.resize(800, 600);
    again.show();
    EXPECT_EQ(again.cbFiltroTareas->currentIndex(), 15);
    EXPECT_TRUE(again.AccSuprimirFiltroTipo->isEnabled());
    // Entry 15 reaches to 1 March 2027 where entry 13 stopped at 8 February. The filter is applied
    // on opening, without a new choice in the combo.
    EXPECT_EQ(again.QryTareas().Filter(), "((ESTADO = 1) or (ESTADO = 0)) and (FECHACLAVE <= '2027-03-01')");
    EXPECT_EQ(again.InfoPanel().Page, ipNinguna);
    EXPECT_FALSE(again.PanelInfo->isVisible());
    again.AccVentanaInfo->trigger();  // after the last page comes the first
    EXPECT_EQ(again.InfoPanel().Page, ipTodos);
    EXPECT_TRUE(again.PanelInfo->isVisible());
    // The saved height comes back when a page is shown again, though the window was opened with
    // the panel closed.
    EXPECT_EQ(again.InfoPanel().Height, height);
}

// The two tasks differ in their state alone as far as the action is concerned: 4 is cancelled, and
// the other is still pending.
TEST_F(TasksWindowTest, MoveToTheDiaryIsOfferedOnFinishedOrCancelledTasksAndMovesThem) {
    const std::int32_t pending = Add("En attente", At(2027, 2, 3, 9, 0));
    const std::int32_t cancelled = Add("Annulée", At(2027, 2, 4, 9, 0), {{"Estado", Variant(4)}});
    TFormObjetivos window(nullptr, *Module);
    // The action follows the current task, so the selection is moved to each one before its state
    // is checked.
    ASSERT_TRUE(window.QryTareas().Locate("IdRegistro", Variant(pending), {}));
    EXPECT_FALSE(window.AccMoverDiario->isEnabled());
    ASSERT_TRUE(window.QryTareas().Locate("IdRegistro", Variant(cancelled), {}));
    EXPECT_TRUE(window.AccMoverDiario->isEnabled());

    // The answer and the script are both prepared before the action is triggered, because trigger
    // returns only after the dialog is done.
    Boxes.Answers = {true};
    Fakes().Dialogs.ExpectDialog("FormMoverTareaDiario", [](QDialog& shown) {
        static_cast<TFormMoverTareaDiario&>(shown).BtnAceptar->click();
    });
    window.AccMoverDiario->trigger();
    // The move takes the task out of the list and adds one diary row.
    EXPECT_EQ(Shown(window), std::vector<std::string>{"En attente"});
    EXPECT_EQ(Count("BdDiario"), 1);
    // The task left is pending, so the action must have followed the selection after the move.
    EXPECT_FALSE(window.AccMoverDiario->isEnabled());
}

TEST_F(TasksWindowTest, AddingThroughTheEditorListsTheTaskAndDeletingRemovesIt) {
    TFormObjetivos window(nullptr, *Module);
    Fakes().Dialogs.ExpectDialog("FormEditarObjetivo", [](QDialog& shown) {
        auto& editor = static_cast<TFormEditarObjetivo&>(shown);
        // The description is typed key by key, which raises the same signals as a user's typing;
        // the dates are set directly.
        QTest::keyClicks(editor.edDescripcion, "Appeler le garage");
        editor.edFechaEspIni->setText("03/02/2027");
        editor.edHoraEspIni->setText("10:00");
        editor.BtnAceptar->click();
    });
    window.AccCrear->trigger();
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Appeler le garage"});
    EXPECT_EQ(window.PanelNumReg->text(), "1");
    EXPECT_EQ(Count("BdTareas"), 1);

    // Enter on the grid edits the task; in a filter combo it applies the
    // filter.
    window.resize(1280, 800);
    window.show();
    // A widget gets the application's focus only in the active window, and offscreen no window
    // system makes one active.
    QApplication::setActiveWindow(&window);
    window.cbFiltroTareas->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), window.cbFiltroTareas);
    // The index is changed without activated, so the filter is still unset here and can come only
    // from the Return key below.
    window.cbFiltroTareas->setCurrentIndex(10);  // pending
    QTest::keyClick(window.cbFiltroTareas, Qt::Key_Return);
    EXPECT_EQ(window.QryTareas().Filter(), "((ESTADO = 1) or (ESTADO = 0))");
    EXPECT_TRUE(window.AccSuprimirFiltroTipo->isEnabled());
    Fakes().Dialogs.ExpectDialog("FormEditarObjetivo", [](QDialog& shown) {
        // The mode proves that Return on the grid edits the selected task and does not start a new
        // one. Rejecting leaves the task as it was.
        EXPECT_EQ(static_cast<TFormEditarObjetivo&>(shown).Mode, TaskEditor::emEdit);
        static_cast<TFormEditarObjetivo&>(shown).reject();
    });
    window.DbGrid->setFocus();
    QTest::keyClick(window.DbGrid, Qt::Key_Return);
    // The script is checked in the middle of the test as well, so a missing editor is reported
    // before the task is deleted.
    Fakes().Dialogs.Verify();

    window.AccEliminar->trigger();  // no question with the delete options off
    EXPECT_TRUE(Shown(window).empty());
    EXPECT_EQ(Count("BdTareas"), 0);
    EXPECT_EQ(window.PanelNumReg->text(), "0");
    // Nothing left: the actions that need a task say so and do nothing.
    Boxes.Answers = {true};
    // No dialog is scripted for this trigger: with an empty list the action must stop at a message
    // box.
    window.AccEditar->trigger();
    ASSERT_FALSE(Boxes.Shown.empty());
}

TEST_F(TasksWindowTest, ThePagesFollowTheTaskAndTheSheetLoadsOnceTheSelectionRests) {
    // This task fills the notes, responsibles, text, picture and sheet pages, while the second
    // fills none of them. The third has a sheet and serves the timer steps.
    const std::int32_t first = Add("Avec tout", At(2027, 2, 3, 9, 0),
                                   {{"Notas", "Apporter les plans"}, {"mResponsables", "Durand"},
                                    {"mDocRtf", "{\\rtf1\\ansi Ordre {\\b du} jour\\par}"},
                                    {"Imagen", Variant(PictureBytes(Qt::green, "JPEG"))},
                                    {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"}});
    const std::int32_t second = Add("Sans rien", At(2027, 2, 4, 9, 0));
    const std::int32_t third = Add("Troisième", At(2027, 2, 5, 9, 0));
    // The sheets are separate rows tied to their task by pRegistro. The second task gets none, so
    // a load for it would stand out.
    Insert("BdBlobs", {{{"TipoBlob", 2}, {"pFuncion", 4}, {"pRegistro", first}, {"sNombre", ""}, {"Blob", "BOOK1"}},
                       {{"TipoBlob", 2}, {"pFuncion", 4}, {"pRegistro", third}, {"sNombre", ""}, {"Blob", "BOOK3"}}});
    // The list is declared before the window, so it is still there for whatever the sheet records
    // while the window is being destroyed.
    std::vector<std::string> loads;
    TTasksWindowServices services;
    services.MakeSpreadsheetBook = [&loads]() -> std::unique_ptr<TSpreadsheetBook> {
        return std::make_unique<TRecordingBook>(loads);
    };
    TFormObjetivos window(nullptr, *Module, std::move(services));
    window.resize(800, 600);
    window.show();
    TDataSet& query = window.QryTareas();
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(first), {}));
    EXPECT_EQ(window.mNotasSolo->toPlainText(), "Apporter les plans");
    EXPECT_EQ(window.mResponsables->toPlainText(), "Durand");
    // The page shows the text with its formatting codes taken out; "du" is bold in the source.
    EXPECT_EQ(window.mDocRtf->toPlainText(), "Ordre du jour");
    EXPECT_FALSE(window.Imagen->pixmap().isNull());
    EXPECT_TRUE(window.chbOcultarRecurrencia->isEnabled()) << "a periodic task";
    const QList<QAction*> items = window.MenuInfo->actions();
    for (int page : {ipNotas, ipResponsables, ipDocRtf, ipHojaCalc, ipImagen})
        EXPECT_TRUE(items[page]->font().bold()) << PageName(page);
    // The pages without content keep the normal font, so bold alone tells the user where there is
    // something to read.
    for (int page : {ipHistorial, ipDocumento}) EXPECT_FALSE(items[page]->font().bold()) << PageName(page);
    // The record view shows the filled rows by category, the late days bold.
    auto rows = [&] {
        // The labels are read from the view again at the moment of the call, so they belong to the
        // task selected then.
        std::vector<std::string> labels;
        for (int row = 0; row < window.cxVerticalGrid->rowCount(); ++row)
            labels.push_back(window.cxVerticalGrid->item(row, 0)->text().toStdString());
        return labels;
    };
    const std::vector<std::string> labels = rows();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Planification"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Image") == labels.end(), false);

    window.ShowInfoPage(ipHojaCalc);
    // Whatever opening the page recorded is dropped, so the entry found after 250 ms comes from
    // the timer.
    loads.clear();
    Fakes().Clock.Advance(250);
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back(), "BOOK1");

    // Scrolling on before the timer ticks: nothing loads for the task passed
    // over; the sheet of the one the selection rests on loads.
    loads.clear();
    // Each move starts the wait again. The first 100 ms belong to the second task, and the 249 ms
    // that follow are 1 ms short for the third, although 349 ms have passed since the first move.
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(second), {}));
    Fakes().Clock.Advance(100);
    ASSERT_TRUE(query.Locate("IdRegistro", Variant(third), {}));
    Fakes().Clock.Advance(249);
    EXPECT_EQ(loads, (std::vector<std::string>{"", ""})) << "each move empties the sheet, nothing loads yet";
    Fakes().Clock.Advance(1);
    // The last millisecond completes the 250 for the third task. The list then shows two clearings
    // and a single load.
    EXPECT_EQ(loads, (std::vector<std::string>{"", "", "BOOK3"}));
    EXPECT_FALSE(window.chbOcultarRecurrencia->isEnabled()) << "a single task";
}

TEST_F(TasksWindowTest, TheRecordViewShowsFilledRowsAndItsContactRowOpensTheContact) {
    const std::vector<int> contacts = Insert("BdDirecc", {{{"NOMBRE", "Durand Paul"}}});
    // The lookup was opened before the contact was inserted and would not know it, so the task's
    // row would have no name to show.
    Data("TblLuDirecciones").Close();  // the lookup reads the new contact
    Data("TblLuDirecciones").Open();
    Add("Appeler Paul", At(2027, 2, 3, 9, 0), {{"pContacto", Variant(contacts[0])}});
    std::vector<std::pair<std::int32_t, int>> opened;
    TCommonHooks hooks;
    hooks.OpenContactById = [&](std::int32_t contact, int mode) { opened.push_back({contact, mode}); };
    os::TFakeShell shell;
    // The window finds the common form while it runs, so the form is created first and stays alive
    // until the window is gone.
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    TFormObjetivos window(nullptr, *Module);
    window.ShowInfoPage(ipTodos);
    QTableWidget& view = *window.cxVerticalGrid;
    int contactRow = -1;
    std::vector<std::string> labels;
    for (int row = 0; row < view.rowCount(); ++row) {
        labels.push_back(view.item(row, 0)->text().toStdString());
        // The contact's row is found by the name shown in it and not by its position, which shifts
        // with the rows that are filled.
        if (view.item(row, 1) != nullptr && view.item(row, 1)->text() == "Durand Paul") contactRow = row;
    }
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Image"), 0) << "no picture, no category";
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Tâche"), 1);
    ASSERT_GE(contactRow, 0);
    // A double click on the row above must do nothing: the command belongs to the contact's row
    // and not to the view.
    emit view.cellDoubleClicked(contactRow - 1, 1);
    EXPECT_TRUE(opened.empty()) << "another row";
    emit view.cellDoubleClicked(contactRow, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, contacts[0]);
}

// A fake page stands in for the planner, so the test can read both what the window hands over and
// what it asks for afterwards.
TEST_F(TasksWindowTest, ThePlannerPageGetsTheQueryAndTheEditorAndFollowsFiltersAndPosts) {
    const std::int32_t series = Add("Réunion", At(2027, 2, 1, 9, 0),
                                    {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"}});
    std::vector<std::string> calls;
    TTasksPlannerContext given;
    TTasksWindowServices services;
    services.MakePlannerPage = [&](const TTasksPlannerContext& context) -> std::unique_ptr<TTasksPlannerPage> {
        // The context is copied out, so its EditOccurrence can be called further down as the
        // planner's popup would call it.
        given = context;
        return std::make_unique<TFakePlanner>(calls);
    };
    TFormObjetivos window(nullptr, *Module, std::move(services));
    ASSERT_NE(window.Planner(), nullptr);
    EXPECT_EQ(given.Tasks, &window.QryTareas());
    EXPECT_EQ(given.ItemMenu, window.MenuGrid);
    // The window takes the page's widget into its own panel; the page does not place itself.
    EXPECT_EQ(window.Planner()->Widget()->parentWidget(), window.PanelPlanner);
    EXPECT_TRUE(window.MenuInfo->actions()[ipPlanner]->isEnabled());

    // The page is opened before the list is cleared, so the calls that opening causes are not
    // counted below.
    window.ShowInfoPage(ipPlanner);
    calls.clear();
    Choose(window.cbFiltroPrioridad, 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "follow+reload") << "a filter change reloads the planner's items";
    // One change of filter must lead to one reload. A second would read the items twice for a
    // single choice.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "follow+reload"), 1);
    calls.clear();
    window.QryTareas().First();
    // Moving within the same set of tasks needs no reload, so the plain call is expected and
    // nothing else.
    EXPECT_EQ(calls, std::vector<std::string>{"follow"});
    calls.clear();
    Choose(window.cbFiltroEvento, 1);
    Choose(window.cbFiltroEvento, 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "follow+reload"), 1) << "the same event twice filters once";
    // The series has no event type and is hidden by this filter. It has to be cleared before the
    // task can be located.
    window.AccSupFiltroEvento->trigger();

    // The item popup's delete of one occurrence writes its range.
    ASSERT_TRUE(window.QryTareas().Locate("IdRegistro", Variant(series), {}));
    calls.clear();
    // The occurrence of 8 February is the second of the weekly series that began on the 1st. Its
    // start and end are added behind the rule as an exception, and the rule itself stays
    // unchanged.
    given.EditOccurrence(3, At(2027, 2, 8, 9, 0), At(2027, 2, 8, 10, 0));
    EXPECT_EQ(Stored("BdTareas", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=WEEKLY#EXDATES:20270208T090000/20270208T100000");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "months+reload"), calls.end()) << "the post refreshes the months";
}

TEST_F(TasksWindowTest, ReportsGoToTheChooserWithTheTaskFilterAndAreOffWithoutOne) {
    Add("Tâche", At(2027, 2, 3, 9, 0));
    {
        // No services are passed, so there is neither a report chooser nor a planner, and their
        // actions are disabled rather than failing when used.
        TFormObjetivos window(nullptr, *Module);
        EXPECT_FALSE(window.AccInformes->isEnabled());
        EXPECT_FALSE(window.MenuInfo->actions()[ipPlanner]->isEnabled()) << "no planner page";
    }
    // The start value is neither an entry of the combo nor its -1 for no choice, so it cannot be
    // mistaken for a filter handed over.
    int filter = -2;
    TDataSet* tasks = nullptr;
    TTasksWindowServices services;
    services.ShowReports = [&](QWidget*, TDataSet& shown, int taskFilter) {
        tasks = &shown;
        filter = taskFilter;
    };
    TFormObjetivos window(nullptr, *Module, std::move(services));
    Choose(window.cbFiltroTareas, 6);
    ASSERT_TRUE(window.AccInformes->isEnabled());
    window.AccInformes->trigger();
    // The chooser gets the combo's index, the same number the user's choice had, and not the
    // filter text.
    EXPECT_EQ(filter, 6);
    // The very dataset of the window is handed over, so the reports see its filter and its
    // position.
    EXPECT_EQ(tasks, &window.QryTareas());
}

// The two searches start from different states: finding runs over all four tasks, locating after
// the priority filter has left two.
TEST_F(TasksWindowTest, FindAndLocateWorkOnTheTasksTheWindowShows) {
    Add("Garage: pneus", At(2027, 2, 3, 9, 0), {{"Prioridad", Variant(0)}});
    Add("Dentiste", At(2027, 2, 4, 9, 0));
    const std::int32_t wanted = Add("Garage: contrôle", At(2027, 2, 5, 9, 0), {{"Prioridad", Variant(0)}});
    Add("Garage: vidange", At(2027, 2, 6, 9, 0));
    TFormObjetivos window(nullptr, *Module);
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [](QDialog& shown) {
        auto& dialog = static_cast<TFormBuscarTexto&>(shown);
        // The text is written in lower case although the task begins with a capital, so the search
        // must ignore case.
        dialog.cbTextoBuscado->setEditText("dentiste");
        dialog.BtnAceptar->click();
    });
    window.AccBuscar->trigger();
    EXPECT_EQ(window.QryTareas().FieldByName("Descripcion")->AsString(), "Dentiste");
    // Repeating a search is possible once there has been one.
    EXPECT_TRUE(window.AccRepBuscar->isEnabled());

    Choose(window.cbFiltroPrioridad, 0);
    Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [](QDialog& shown) {
        auto& dialog = static_cast<TFormLocalizarRegistro&>(shown);
        EXPECT_EQ(dialog.PanelNumReg->text(), "2") << "the urgent tasks only, as the window shows them";
        // By name "Garage: contrôle" comes before "Garage: pneus", although its date is later.
        // Accepting the first entry therefore also proves the order of the dialog.
        dialog.BtnAceptar->click();  // in name order the first is the one wanted
    });
    window.AccLocalizar->trigger();
    EXPECT_EQ(window.QryTareas().FieldByName("IdRegistro")->AsInteger(), wanted);
}

// The module names are read from the common lists; before those are
// loaded locating still opens its dialog, under no module's name.
TEST_F(TasksWindowTest, LocatingBeforeTheModuleNamesAreLoadedStillOpensTheDialog) {
    Add("Dentiste", At(2027, 2, 4, 9, 0));
    TFormObjetivos window(nullptr, *Module);
    // The title ends after "de " because no module name can be looked up yet.
    EXPECT_EQ(LocateTitleWithoutValueLists(Defaults, *window.AccLocalizar), "Localiser un enregistrement de ");
    Fakes().Dialogs.Verify();
}

// At the sizes a person looks at, the grid and the panel keep their
// minimum height. With VESORA_SCREENSHOT_DIR set each is also saved there.
TEST_F(TasksWindowTest, TheWindowAtBothSizes) {
    Add("Réunion d'équipe", At(2027, 2, 3, 9, 0), {{"Notas", "Salle 4, apporter le bilan"}, {"Prioridad", Variant(0)}});
    Add("Arroser les plantes", At(2027, 1, 29, 7, 30), {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"}});
    Add("Rapport annuel", At(2027, 1, 20, 14, 0), {{"Estado", Variant(2)}, {"FechaIni", When(At(2027, 1, 20, 14, 0))},
                                                 {"FechaFin", When(At(2027, 1, 22, 16, 0))}, {"PorcHecho", Variant(100)}});
    for (const auto& [width, height] : {std::pair{1280, 1024}, std::pair{800, 600}}) {
        // A new window is built for each size, so the second layout does not start from the first
        // one's.
        TFormObjetivos window(nullptr, *Module);
        window.resize(width, height);
        window.show();
        window.ShowInfoPage(ipTodos);
        // The layout settles while events are processed; the heights read before that could be
        // older ones.
        QApplication::processEvents();
        EXPECT_GE(window.DbGrid->height(), 120) << width;
        EXPECT_GE(window.PanelInfo->height(), 120) << width;
        EXPECT_GT(window.cxVerticalGrid->rowCount(), 0);
        // An unset variable gives a null pointer and the step is skipped, so the usual run writes
        // no files.
        if (const char* folder = std::getenv("VESORA_SCREENSHOT_DIR")) {
            EXPECT_TRUE(window.grab().save(QString::fromStdString(std::string(folder) + "/tasks_window_" +
                                                                  std::to_string(width) + "x" + std::to_string(height) +
                                                                  ".png")));
        }
    }
}

TEST_F(TasksWindowTest, TheWindowIsInFrench) {
    TFormObjetivos window(nullptr, *Module);
    // The words are those of the Spanish texts. "iltro" leaves out the first letter to catch both
    // Filtro and filtro, and it does not match the French "filtre".
    const char* const designWords[] = {"tarea", "Tarea", "iltro", "Diario", "Añadir", "Ventana", "Información",
                                       "Ninguna", "Historial", "Imagen", "Hoja", "Documento", "Informes"};
    for (QAction* action : window.findChildren<QAction*>()) {
        // Actions without an object name are left out, as they could not be told apart in a
        // failure message.
        if (action->objectName().isEmpty()) continue;
        for (const char* word : designWords)
            EXPECT_FALSE(action->text().contains(QString::fromUtf8(word)))
                << action->objectName().toStdString() << ": " << action->text().toStdString();
    }
    // The title begins with a space, which is part of the text compared.
    EXPECT_TRUE(window.cxLblTitulo->text().startsWith(QString::fromUtf8(" Gestion de tâches")));
}

// The captions of a menu's items, sub-menus by their title, separators "-".
std::vector<std::string> Items(const QMenu& menu) {
    // The & of the shortcut letters stays in the text, so the expected lists check the shortcuts
    // together with the captions.
    std::vector<std::string> items;
    for (const QAction* item : menu.actions()) items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    return items;
}

// The window's entry of the main menu: its commands, the common menus the
// base copies into the items it names, and the common close command; no
// item shows a picture.
TEST_F(TasksWindowTest, TheTasksEntryOfTheMainMenuHoldsItsCommandsAndTheCommonMenus) {
    TCommonHooks hooks;
    os::TFakeShell shell;
    // The common form must exist before the window is built, since its menus are copied into the
    // window's items.
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    int closes = 0;
    // The command's signal is counted, so the test sees that it ran whatever the form then does
    // with it.
    QObject::connect(comun->Action("AccCerrarFuncion"), &QAction::triggered, [&] { ++closes; });
    TFormObjetivos window(nullptr, *Module);
    ASSERT_NE(window.MainMenuEntry, nullptr);
    EXPECT_EQ(window.MainMenuEntry->title(), QString::fromUtf8("&Tâches"));
    const std::vector<std::string> expected{
        "Fenêtre d'in&formation", "-", "&Afficher les tâches", "&Éditer la tâche", "A&jouter une tâche",
        "Copier la tâche actuelle", "-", "Historique", "Contact associé", "Ajouter aux favoris",
        "&Document incorporé", "Envoyer des données par e-mail", "-", "&Déplacer dans le journal",
        "&Supprimer la tâche", "&Rapports", "E&xporter/Importer des données", "-", "Fil&tres", "-",
        "Fermer la fenêtre"};
    EXPECT_EQ(Items(*window.MainMenuEntry), expected);
    auto* filters = window.findChild<QMenu*>("OpcMenuFiltros");
    ASSERT_NE(filters, nullptr);
    // The filter menu is a sub-menu, and its parent's list shows just its title, so its items are
    // compared separately.
    EXPECT_EQ(Items(*filters),
              (std::vector<std::string>{"Supprimer le filtre de pri&orité", "Supprimer le filtre d'événement",
                                        "Supprimer le filtre de &type", "-", "&Filtrer", "Supprimer le filt&re", "-",
                                        "&Rechercher un enregistrement", "&Répéter la dernière recherche",
                                        "&Localiser un enregistrement"}));

    // Each common item holds the common menu it is named for, in the entry
    // and in the grid's pop-up.
    const std::pair<const char*, const char*> copies[] = {
        {"OpcHistorial", "MenuHistorial"}, {"OpcContacto", "MenuContacto"}, {"OpcFav", "MenuFavoritos"},
        {"OpcDocOle", "MenuOle"},          {"OpcEmail", "MenuEmail"},       {"OpcImpExp", "MenuImpExp"},
        {"OpcHistorialGrid", "MenuHistorial"}, {"OpcFavGrid", "MenuFavoritos"}, {"OpcEmailGrid", "MenuEmail"}};
    for (const auto& [item, common] : copies) {
        auto* action = window.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_NE(action->menu(), nullptr) << item;
        // The emptiness is asserted before the first items are compared, because front() on an
        // empty list is undefined.
        ASSERT_FALSE(action->menu()->actions().isEmpty()) << item;
        // The first caption is enough to tell which common menu was copied into the item.
        EXPECT_EQ(action->menu()->actions().front()->text(), comun->Menu(common)->actions().front()->text()) << item;
    }
    for (const QAction* item : window.MainMenuEntry->actions())
        EXPECT_FALSE(item->isIconVisibleInMenu()) << item->text().toStdString();

    // The close items run the common command and follow its state.
    window.findChild<QAction*>("OpcCerrar")->trigger();
    window.findChild<QAction*>("OpcCerrarGrid")->trigger();
    // One trigger from the main menu's item and one from the grid's pop-up, each running the
    // command once.
    EXPECT_EQ(closes, 2);
    // The item must follow the common action after the window has been built, not just copy its
    // state at the start.
    comun->Action("AccCerrarFuncion")->setEnabled(false);
    EXPECT_FALSE(window.findChild<QAction*>("OpcCerrar")->isEnabled());
}

// The main toolbar holds the navigator, the window's commands and the
// common buttons in their places; each common button shows its common
// action's state, runs it, and drops down the common menu behind it; the
// filter toolbar ends with the close button.
TEST_F(TasksWindowTest, TheToolbarsCarryTheCommonButtonsThatFollowAndRunTheirCommands) {
    const std::int32_t first = Add("Budget", At(2027, 2, 3, 9, 0));
    const std::int32_t second = Add("Rapport", At(2027, 2, 4, 9, 0));
    // The commands are created before the window, which takes its buttons from the common form,
    // and are pointed at the window afterwards.
    TCommonCommands commands;
    const auto& comun = commands.Comun;
    TFormObjetivos window(nullptr, *Module);
    commands.ActOn(window);
    auto* main = window.findChild<QToolBar*>("tbPrincipal");
    auto* filters = window.findChild<QToolBar*>("tbFiltros");
    ASSERT_NE(main, nullptr);
    // The order is part of the check: the common buttons stand between the window's own commands
    // and not behind them.
    EXPECT_EQ(ToolbarNames(*main),
              (std::vector<std::string>{"DbNav", "AccVentanaInfo", "AccVer", "AccEditar", "AccCrear",
                                        "BtnHistorial", "BtnFav", "BtnOle", "BtnEmail", "AccMoverDiario",
                                        "AccEliminar", "AccInformes", "BtnImpExp"}));
    EXPECT_EQ(ToolbarNames(*filters).back(), "BtnCerrar");
    ExpectTitleImage(window, 4);

    // Each filter combo has its arrows; they step it and apply the step as
    // a choice from the list would.
    for (const char* stepper : {"udFiltroPrioridad", "udFiltroEvento", "udFiltroTareas"})
        EXPECT_NE(filters->findChild<tComboUpDn*>(stepper), nullptr) << stepper;
    // The combo has no choice yet, so one step down arrives at entry 0. The step has to apply the
    // filter, which moving the index alone would not do.
    filters->findChild<tComboUpDn*>("udFiltroPrioridad")->Click(tComboUpDn::Button::Down);
    EXPECT_EQ(window.cbFiltroPrioridad->currentIndex(), 0);
    EXPECT_TRUE(window.AccSupPrioridad->isEnabled());
    EXPECT_EQ(window.QryTareas().Filter(), "Prioridad = 0");
    // The priority filter is taken off, so both tasks are listed again for the navigator.
    window.AccSupPrioridad->trigger();

    // The navigator moves the grid's task.
    window.QryTareas().First();
    // From the first task the next button leads to the second, and the first button leads back.
    // The history check further down relies on ending at the first.
    main->findChild<QPushButton*>("BtnSiguiente")->click();
    EXPECT_EQ(window.QryTareas().FieldByName("IdRegistro")->AsInteger(), second);
    main->findChild<QPushButton*>("BtnPrimero")->click();
    EXPECT_EQ(window.QryTareas().FieldByName("IdRegistro")->AsInteger(), first);
    // The base finds the navigator when the tasks table was emptied.
    EXPECT_NO_THROW(SendAppMessage(&window, WM::kTableEmptied));

    struct TCase {
        const char* Button;
        const char* Action;
        const char* Menu;
    };
    const TCase cases[] = {{"BtnHistorial", "AccBtnHistorial", "MenuHistorial"},
                           {"BtnFav", "AccAnadirFavoritos", "MenuFavoritos"},
                           {"BtnOle", "AccMenuOle", "MenuOle"},
                           {"BtnEmail", "AccMenuEmail", "MenuEmail"},
                           {"BtnImpExp", "AccImpExp", "MenuImpExp"}};
    for (const TCase& c : cases) {
        auto* button = main->findChild<QToolButton*>(c.Button);
        ASSERT_NE(button, nullptr) << c.Button;
        QAction* action = comun->Action(c.Action);
        // The button holds the common action itself, not a copy, so a change made to the action
        // anywhere reaches it.
        EXPECT_EQ(button->defaultAction(), action) << c.Button;
        EXPECT_EQ(button->menu(), comun->Menu(c.Menu)) << c.Button;
        // The shortcut mark belongs to the menu and is taken out for the comparison, as the
        // toolbar's caption has none.
        EXPECT_EQ(button->text(), QString(action->text()).remove(QLatin1Char('&'))) << c.Button;
        // The action is switched off and on again, which tests both directions and leaves the
        // button usable for the clicks below.
        action->setEnabled(false);
        EXPECT_FALSE(button->isEnabled()) << c.Button;
        action->setEnabled(true);
        EXPECT_TRUE(button->isEnabled()) << c.Button;
    }
    // The history button's body opens the task's history; the others drop
    // their menu down.
    main->findChild<QToolButton*>("BtnHistorial")->click();
    // The history is asked for module number 4 and the current task. The same 4 stands in pFuncion
    // on the sheets' rows.
    EXPECT_EQ(commands.Histories, (std::vector<std::pair<int, std::int32_t>>{{4, first}}));
    for (const TCase& c : cases) {
        // This button was just shown to open the history, so it drops down no menu when its body
        // is clicked.
        if (std::string(c.Button) == "BtnHistorial") continue;
        // The menu caught must be the common form's own object, not one with the same items.
        EXPECT_EQ(ClickAndCatchMenu(*main->findChild<QToolButton*>(c.Button)), comun->Menu(c.Menu))
            << c.Button;
    }

    // Close runs the common command (no active window here to close).
    comun->ActiveChild = nullptr;
    // The counter is connected just before the click, so the single close counted comes from the
    // toolbar's button.
    int closes = 0;
    QObject::connect(comun->Action("AccCerrarFuncion"), &QAction::triggered, [&] { ++closes; });
    filters->findChild<QToolButton*>("BtnCerrar")->click();
    EXPECT_EQ(closes, 1);
}

// The entry's information-window item is a sub-menu of the pages: it no
// longer steps to the next page, a page chosen from it shows, and its items
// carry the pages' checks and marks.
TEST_F(TasksWindowTest, TheInformationItemOfTheMainMenuIsASubmenuOfThePages) {
    Add("Sans notes", At(2027, 2, 3, 9, 0));
    Add("Avec notes", At(2027, 2, 4, 9, 0), {{"Notas", "Apporter le bilan"}});
    TFormObjetivos window(nullptr, *Module);
    window.resize(900, 700);
    window.show();
    QApplication::processEvents();
    window.ShowInfoPage(ipTodos);
    QAction* item = window.OpcMenuVentanaInfo;
    QMenu* pages = item->menu();
    ASSERT_NE(pages, nullptr);
    // The loops below use page numbers as indices in both menus, so their sizes must agree first.
    ASSERT_EQ(pages->actions().size(), window.MenuInfo->actions().size());
    for (int page = 0; page < PageCount; ++page)
        EXPECT_EQ(pages->actions()[page]->text(), window.MenuInfo->actions()[page]->text()) << page;
    EXPECT_FALSE(pages->actions()[ipPlanner]->isEnabled()) << "no planner page";

    item->trigger();
    // Starting from the first page, a step would have moved the index by one; staying put shows
    // that the item just opens its sub-menu.
    EXPECT_EQ(window.pcInfo->currentIndex(), ipTodos) << "the item no longer steps through the pages";
    const auto* toolbar = window.findChild<QToolBar*>("tbPrincipal");
    // The toolbar makes its own button for an action, and that button is where the drop-down menu
    // hangs.
    const auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(window.AccVentanaInfo));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->menu(), window.MenuInfo) << "the toolbar's button drops the pages down";

    pages->actions()[ipHistorial]->trigger();
    EXPECT_EQ(window.pcInfo->currentIndex(), ipHistorial);
    for (int page = 0; page < PageCount; ++page) {
        // Both menus are compared on all pages, so an old check left on the previous page would be
        // found too.
        EXPECT_EQ(pages->actions()[page]->isChecked(), page == ipHistorial) << page;
        EXPECT_EQ(window.MenuInfo->actions()[page]->isChecked(), page == ipHistorial) << page;
    }
    // The page for none hides the panel, and choosing another page afterwards must bring it back,
    // not just change the index behind it.
    pages->actions()[ipNinguna]->trigger();
    EXPECT_FALSE(window.PanelInfo->isVisible());
    pages->actions()[ipNotas]->trigger();
    EXPECT_TRUE(window.PanelInfo->isVisible());

    // The notes page is marked on the task that has notes, in the copy too.
    const auto marked = [&] {
        // The marks in the copy are brought up to date when the menu is about to open, so the
        // signal is raised without opening it.
        emit pages->aboutToShow();
        return pages->actions()[ipNotas]->font().bold();
    };
    // The task with notes is asked first and the one without second, so a mark that is set but not
    // taken away again would fail.
    window.QryTareas().Locate("Descripcion", Variant("Avec notes"), {});
    EXPECT_TRUE(marked());
    window.QryTareas().Locate("Descripcion", Variant("Sans notes"), {});
    EXPECT_FALSE(marked());
}

// The event filter shows the type's picture when closed, opens 250 pixels
// wide and applies a choice when its list closes, not while it is open.
TEST_F(TasksWindowTest, TheEventFilterOpensWideAndAppliesTheChoiceWhenItCloses) {
    // One task has type 7 and the other none, so the filter has something to keep and something to
    // drop.
    Add("Chez le médecin", At(2027, 2, 3, 9, 0), {{"pEvento", Variant(7)}});
    Add("Sans événement", At(2027, 2, 3, 10, 0));
    TFormObjetivos window(nullptr, *Module);
    window.show();
    QApplication::processEvents();
    TEventFilterCombo& combo = *window.cbFiltroEvento;
    // The closed combo is 42 pixels wide, with no room for the name of the type.
    const int closed = 16 + 26;
    EXPECT_EQ(combo.width(), closed);
    combo.showPopup();
    EXPECT_EQ(combo.width(), TEventFilterCombo::kOpenWidth);
    // The index and the signal together imitate passing over an entry in the open list, which must
    // not filter yet.
    combo.setCurrentIndex(1);  // "Médecin", moved over in the open list
    emit combo.activated(1);
    EXPECT_EQ(window.QryTareas().Filter(), "") << "nothing applies while the list is open";
    combo.hidePopup();
    EXPECT_EQ(combo.width(), closed);
    // Closing the list applies the entry it stands on, here index 1 with the value 7.
    EXPECT_EQ(window.QryTareas().Filter(), "(pEvento = 7)");
    EXPECT_EQ(Shown(window), std::vector<std::string>{"Chez le médecin"});
    EXPECT_TRUE(window.AccSupFiltroEvento->isEnabled());
    // Closing on the same choice applies nothing again.
    window.QryTareas().SetFilter("");
    combo.showPopup();
    combo.hidePopup();
    EXPECT_EQ(window.QryTareas().Filter(), "");
}

// The pages' tabs show by the show-tabs option and the notes' and persons'
// captions the other way; the none page's tab never shows, the planner's
// cannot be chosen without a planner. A tab clicked shows its page as the
// menu does, and the filled pages' tabs carry the mark.
TEST_F(TasksWindowTest, TheInformationTabsFollowTheTabOptionAndTheCaptionsTheOtherWay) {
    // The task has notes and responsibles and no other content, so exactly these two tabs are
    // expected to carry the mark.
    Add("Chantier", At(2027, 2, 3, 9, 0), {{"Notas", "Apporter les plans"}, {"mResponsables", "Durand"}});
    Comun::Options().chbVerTabsInfo = true;
    Comun::Options().chbCambiarVentanaInfo = false;
    TFormObjetivos window(nullptr, *Module);
    window.resize(800, 600);
    window.show();
    QTabWidget& tabs = *window.pcInfo;
    ASSERT_EQ(tabs.count(), int(PageCount));
    // The tabs are shown, hidden and shown again, so returning from the hidden state is tested
    // too. The last round leaves them visible for the click below.
    for (const bool shown : {true, false, true}) {
        SCOPED_TRACE(shown ? "tabs shown" : "tabs hidden");
        Comun::Options().chbVerTabsInfo = shown;
        // Changing the option has no effect on an open window until this message tells it to read
        // the appearance again.
        SendAppMessage(&window, WM::kApplyAppearance);
        for (int page = 0; page < PageCount; ++page) {
            // The tab for none stays hidden under both settings, so hiding the panel is left to
            // the menu.
            EXPECT_EQ(tabs.isTabVisible(page), shown && page != ipNinguna) << page;
            EXPECT_EQ(tabs.widget(page)->objectName().toStdString(), PageName(page));
            // The icon is missing on the pages without content. It is set whether or not the tabs
            // can be seen at the moment.
            EXPECT_EQ(tabs.tabIcon(page).isNull(), page != ipNotas && page != ipResponsables) << page;
        }
        // The caption stands in for the tab's name, so it is hidden exactly when the tabs are
        // shown.
        EXPECT_EQ(window.LblNotasSolo->isHidden(), shown);
        EXPECT_EQ(window.findChild<QLabel*>("LblResponsables")->isHidden(), shown);
    }
    EXPECT_FALSE(tabs.isTabEnabled(ipPlanner));
    QTabBar& bar = *tabs.tabBar();
    // A real mouse click goes through the tab bar. The window's page, the menu's check and the
    // contents must all follow it, as when the menu is used.
    QTest::mouseClick(&bar, Qt::LeftButton, {}, bar.tabRect(ipNotas).center());
    EXPECT_EQ(window.InfoPanel().Page, int(ipNotas));
    EXPECT_EQ(tabs.currentIndex(), int(ipNotas));
    EXPECT_TRUE(window.MenuInfo->actions()[ipNotas]->isChecked());
    EXPECT_EQ(window.mNotasSolo->toPlainText(), "Apporter les plans");
}

// The information tabs take the multi-line tabs option.
TEST_F(TasksWindowTest, ThePageNamesWrapOntoRowsWithTheMultiLineOption) {
    TFormObjetivos window(nullptr, *Module);
    // The shared check gets the window's parts and three functions: one to apply the option, one
    // to read the rows of tabs and one to ask for the page. This last goes through InfoPanel, so
    // it is the window's own idea of the page that is compared.
    ExpectTabRowsFollowTheOption({window, *window.pcInfo->tabBar(),
                                  [&] { SendAppMessage(&window, WM::kApplyAppearance); },
                                  [&] { return TTabRows::Of(*window.pcInfo); },
                                  [&] { return window.InfoPanel().Page; }});
}

}  // namespace
}  // namespace vesora::testing
