// The calendar window offscreen over the data module on the engine, with
// planner pages of the test's own that record what the window asks of them:
// the state it opens with and keeps, the Today list driving the current
// record and the shortcuts, the strip and the year page, the refresh after a
// planner drag, the data page's filters and the month calendars' menu.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QTreeView>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include "controls/calendario2000.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "foundation/date_texts.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "controls/locate_record.h"
#include "modules/calendar/calendar_window/form_calendario.h"
#include "modules/calendar/tasks/form_editar_objetivo.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/filter_criteria.h"
#include "platform/grid/table_view.h"
#include "platform/os/fake_shell.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/ui_test.h"
#include "shell/app_messages.h"
#include "shell/common_hooks.h"
#include "shell/form_comun.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/modules/calendar/common/module_toolbar_check.h"
#include "tests/support/record_attachments.h"

namespace vesora::testing {
namespace {

using namespace CalendarWindow;
using ui::testing::Fakes;

TDateTime Day(int year, int month, int day) {
    return EncodeDate(year, month, day);
}
const TDateTime kToday = Day(2027, 2, 1);

// A planner page that shows nothing and counts what it is asked.
class TRecordingPlanner : public TPlannerPage {
public:
    // The widget belongs to its Qt parent, so this class keeps a plain pointer and does not delete
    // it.
    explicit TRecordingPlanner(QWidget* parent) : widget_(new QWidget(parent)) {}
    QWidget* Widget() override { return widget_; }
    // Uses the test's own day, not the clock, so Shown can be compared exactly.
    void GoToToday() override { Shown = kToday; }
    void GoToDate(TDateTime date) override { Shown = date; }
    // Switching on counts as a load, switching off does not. Loads therefore tells how often the
    // window made this page read its items again.
    void SetItemSourceActive(bool active) override {
        Active = active;
        if (active) ++Loads;
    }
    void RefreshView() override { ++Refreshes; }
    int SelectedKey() const override { return Key; }
    int SelectedKind() const override { return Kind; }
    // Accepts any key and keeps it, so a test can read from Key which record the window chose to
    // select.
    bool SelectItem(int key) override {
        Key = key;
        return true;
    }
    // A key of zero means that nothing is selected, and the two dates are then left untouched.
    // Otherwise the item lasts one hour from Start.
    bool SelectedItemSpan(TDateTime& start, TDateTime& end) const override {
        if (Key == 0) return false;
        start = Start;
        end = Start + 1.0 / 24;
        return true;
    }

    // The date last asked for, zero until the window asks for one.
    TDateTime Shown = 0;
    bool Active = false;
    int Loads = 0;
    int Refreshes = 0;
    // Set by a test to play a selection, or by the window through SelectItem. Tasks have their
    // positive record number, alarms the negated one.
    int Key = 0;
    // 1 is a task, 2 an alarm and 0 nothing.
    int Kind = 0;
    // The start of the selected occurrence. For a series this is what tells the first occurrence
    // from a later one.
    TDateTime Start = 0;

private:
    QWidget* widget_;
};

// Puts clock, options and message boxes into a known state, then leaves the opening to each test,
// which can first add rows and change options. Open keeps the window here, so it lives until the
// fixture goes or another Open replaces it.
class CalendarWindowTest : public TEngineModuleTest {
protected:
    CalendarWindowTest() {
        // The fake clock and the host's clock are set to the same moment, 8:00 on kToday. The
        // expected dates and captions of the tests are worked out from that day.
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Host.Clock = kToday + 8.0 / 24;
        // The options are shared and outlive a test, so the ones the window depends on are set
        // again here. Otherwise a state saved by one test's close would steer the next test's
        // opening.
        TOptionRecord& options = Comun::Options();
        options.chbParamVentanas = false;
        options.CalendarSaved = 0;
        options.rgCalendarioIni = 4;
        options.rgModoDatosCal = 0;
        options.seDiasAdelantoCal = 0;
        options.seDiasAntCalHoy = 0;
        options.seDiasDespuesCalHoy = 0;
        // With both off, a test can trigger a delete command without having to answer a dialog.
        options.chbVerRegBorrar = false;
        options.chbConfirmarBorrar = false;
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~CalendarWindowTest() override {
        // The window was built on the module, so it goes first. The boxes are uninstalled before
        // the fixture that owns them is gone, and the module comes last.
        window_.reset();
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }

    // Builds and shows the window with recording planners. A second call constructs the new window
    // before the old one is destroyed, after which references to the old window are no longer
    // valid.
    TFormCalendarioVesora& Open() {
        TCalendarWindowServices services;
        services.MakePlannerPage = [this](int page, QWidget* parent, const TPlannerPageServices& given) {
            // Keeps the callbacks the window gives its planner pages, so a test can call them as a
            // planner would, for example to ask for an item's menu.
            PageServices = given;
            auto planner = std::make_unique<TRecordingPlanner>(parent);
            // The planner pages are numbered from 1, so day, week and month are at 0, 1 and 2. The
            // window receives the planner itself; this pointer is good while the window keeps it.
            Planners[page - 1] = planner.get();
            return planner;
        };
        window_ = std::make_unique<TFormCalendarioVesora>(nullptr, *Module, std::move(services));
        window_->resize(1000, 700);
        window_->show();
        return *window_;
    }

    // 0.375 of a day is 09:00. As in the real rows, the day, the time and their sum go to separate
    // columns.
    void AddAlarm(const std::string& name, TDateTime date, bool active = true) {
        Insert("BdAvisos", {{{"Descripcion", Variant(name)},
                             {"Fecha", Variant(date)},
                             {"FechaIniActual", Variant(date + 0.375)},
                             {"Hora", Variant(0.375)},
                             {"FActivo", Variant(active)},
                             {"Tipo", Variant(0)}}});
    }
    void AddTask(const std::string& name, TDateTime key, int state = 0, TDateTime plannedEnd = 0) {
        std::map<std::string, Variant> values = {{"Descripcion", Variant(name)},
                                                               {"FechaClave", Variant(key)},
                                                               {"FechaIniActual", Variant(key + 0.4)},
                                                               {"Estado", Variant(state)},
                                                               {"Tipo", Variant(0)}};
        // A planned end of zero means none, and the column is then left out. A task whose key date
        // has passed needs one to appear in the Today list.
        if (plannedEnd != 0) values["FechaEspFin"] = Variant(plannedEnd);
        Insert("BdTareas", {values});
    }
    // The window opens as it was left (the options' remembered state), on
    // the start page that option names (6: the page it was left on).
    void RememberWindowState(int startOption) {
        TOptionRecord& options = Comun::Options();
        options.chbParamVentanas = true;
        // The same value that a closing window writes, as the test of the remembered state checks.
        options.CalendarSaved = 255;
        options.rgCalendarioIni = static_cast<std::uint8_t>(startOption);
    }
    // Moves the Today list to the row with that description.
    void SelectToday(TFormCalendarioVesora& window, const std::string& name) {
        TDataSet& today = window.QryCalendarioHoy();
        // Moving the query's row is enough for the window to follow. A failed assertion here ends
        // this helper but not the test that called it.
        ASSERT_TRUE(today.Locate("Descripcion", Variant(name), {})) << name;
    }

    // Null until a window is opened, and filled anew by each Open.
    std::array<TRecordingPlanner*, 3> Planners{};
    TPlannerPageServices PageServices;

private:
    std::unique_ptr<TFormCalendarioVesora> window_;
};

TEST_F(CalendarWindowTest, WithoutTheRememberOptionItOpensOnTodayWhateverWasSaved) {
    TOptionRecord& options = Comun::Options();
    // Page, data and mode are all saved with values other than the defaults, so one that was read
    // back despite the option being off would show in a check below.
    options.CalendarSaved = 255;
    options.CalendarPage = 4;
    options.cbQueDatos = 2;
    options.CalendarDataMode = 0;
    options.seDiasAdelantoCal = 5;
    TFormCalendarioVesora& window = Open();
    EXPECT_EQ(window.CurrentPage(), pgToday);
    EXPECT_EQ(window.DataMode(), 1);
    EXPECT_EQ(window.Selector(), dsBoth);
    EXPECT_EQ(window.cbQueDatos->currentText(), "Alarmes et tâches");
    // The days-ahead option moves the selected date, while the day planner is still sent to today
    // itself.
    EXPECT_EQ(window.SelectedDate(), kToday + 5) << "the days-ahead option";
    EXPECT_TRUE(window.AccCalTrimestre->isChecked());
    ASSERT_NE(Planners[0], nullptr);
    EXPECT_EQ(Planners[0]->Shown, kToday);
}

TEST_F(CalendarWindowTest, TheRememberedStateIsReadBackAndWrittenAtClose) {
    TOptionRecord& options = Comun::Options();
    options.chbParamVentanas = true;
    options.CalendarSaved = 255;
    // 6 asks for the page saved in CalendarPage, and the mode option 2 in the same way for the
    // saved CalendarDataMode. The selector and the strip's toggle are also read back.
    options.rgCalendarioIni = 6;
    options.CalendarPage = 4;
    options.rgModoDatosCal = 2;
    options.CalendarDataMode = 0;
    options.cbQueDatos = 2;
    options.CalendarQuarterView = false;
    {
        TFormCalendarioVesora& window = Open();
        EXPECT_EQ(window.CurrentPage(), pgYear);
        EXPECT_EQ(window.DataMode(), 0);
        EXPECT_EQ(window.Selector(), dsTasks);
        EXPECT_FALSE(window.AccCalTrimestre->isChecked());
        // Page, data and strip are changed after opening, so the values found in the options after
        // the close must have been written by it and cannot be those set above.
        window.ShowPage(pgWeek);
        window.cbQueDatos->setCurrentIndex(dsAlarms);
        window.AccCalTrimestre->setChecked(true);
        window.close();
    }
    EXPECT_EQ(options.CalendarSaved.Get(), 255);
    EXPECT_EQ(options.CalendarPage.Get(), pgWeek);
    EXPECT_EQ(options.CalendarDataMode.Get(), 0);
    EXPECT_EQ(options.cbQueDatos.Get(), dsAlarms);
    EXPECT_TRUE(options.CalendarQuarterView);
    EXPECT_GT(options.CalendarAlarmsGridHeight.Get(), 0);
    // A start-page option other than 6 wins over the saved page.
    options.rgCalendarioIni = 2;
    EXPECT_EQ(Open().CurrentPage(), pgWeek);
}

// Opening on the Today page with remembered data, the Today list is that
// data's, although the grid first opened it for the window's default data
// before the remembered state was read; a row added between two openings
// shows in the second.
TEST_F(CalendarWindowTest, TheTodayListOpensOnTheRememberedDataAndShowsRowsAddedSinceTheLastOpening) {
    // The alarm and the task let the list show which data it was built for: alarms alone give one
    // name, both give two.
    AddAlarm("Dentiste", kToday + 2);
    AddTask("Rapport", kToday + 1);
    RememberWindowState(6);
    TOptionRecord& options = Comun::Options();
    options.CalendarPage = pgToday;
    options.cbQueDatos = dsAlarms;
    // Walks the query to its end and leaves it there, so the list has no meaningful current row
    // afterwards.
    const auto rows = [](TFormCalendarioVesora& window) {
        std::vector<std::string> names;
        TDataSet& today = window.QryCalendarioHoy();
        for (today.First(); !today.Eof(); today.Next()) names.push_back(today.FieldByName("Descripcion")->AsString());
        return names;
    };
    {
        TFormCalendarioVesora& window = Open();
        ASSERT_EQ(window.CurrentPage(), pgToday);
        EXPECT_EQ(window.Selector(), dsAlarms);
        EXPECT_EQ(rows(window), std::vector<std::string>{"Dentiste"});
        window.close();
    }
    AddAlarm("Garage", kToday + 3);
    // Set after the close, because closing writes the window's own selector, still alarms, to this
    // option.
    options.cbQueDatos = dsBoth;
    TFormCalendarioVesora& window = Open();
    // The rows come in date order, one, two and three days ahead. Garage was added to the table
    // while no window was showing, so the list must have been read again.
    EXPECT_EQ(rows(window), (std::vector<std::string>{"Rapport", "Dentiste", "Garage"}));
}

TEST_F(CalendarWindowTest, TheYearPageHidesTheStripAndDisablesItsToggle) {
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgYear);
    EXPECT_FALSE(window.PanelCalTrimestre->isVisible());
    EXPECT_FALSE(window.AccCalTrimestre->isEnabled());
    // The toggle stayed checked while it was disabled, so leaving the year page brings the strip
    // back by itself.
    window.ShowPage(pgMonth);
    EXPECT_TRUE(window.PanelCalTrimestre->isVisible());
    EXPECT_TRUE(window.AccCalTrimestre->isEnabled());
    window.AccCalTrimestre->trigger();
    window.ShowPage(pgDay);
    EXPECT_FALSE(window.PanelCalTrimestre->isVisible()) << "the toggle is off";
}

// The same keys serve alarms and tasks, so they have to move with the current record. Qt treats a
// key held by two active actions as ambiguous and triggers neither.
TEST_F(CalendarWindowTest, TheTodayRowMakesTheCurrentRecordAndCarriesTheShortcuts) {
    AddAlarm("Dentiste", kToday + 2);
    AddTask("Rapport", kToday + 1);
    TFormCalendarioVesora& window = Open();
    ASSERT_EQ(window.QryCalendarioHoy().RecordCount(), 2);
    SelectToday(window, "Dentiste");
    EXPECT_EQ(window.CurrentKind(), rkAlarm);
    // The Today list holds a copy of the data; moving to one of its rows also moves the alarm
    // query to the record behind it, which the edit and delete commands then work on.
    EXPECT_EQ(window.QryAvisosCal().FieldByName("Descripcion")->AsString(), "Dentiste");
    EXPECT_EQ(window.AccCrearAviso->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(window.AccEditarAviso->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(window.AccCrearTarea->shortcut().isEmpty());
    EXPECT_TRUE(window.AccEditarAviso->isEnabled());
    EXPECT_FALSE(window.AccEditarTarea->isEnabled());
    SelectToday(window, "Rapport");
    EXPECT_EQ(window.CurrentKind(), rkTask);
    EXPECT_EQ(window.QryTareasCal().FieldByName("Descripcion")->AsString(), "Rapport");
    EXPECT_EQ(window.AccEliminarTarea->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(window.AccCopiarTarea->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Insert));
    EXPECT_EQ(window.AccVerTareas->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J));
    EXPECT_TRUE(window.AccEliminarAviso->shortcut().isEmpty());

    // A rebuild keeps the row; a row that is gone leaves the first one.
    window.RebuildTodayTable();
    EXPECT_EQ(window.QryCalendarioHoy().FieldByName("Descripcion")->AsString(), "Rapport");
    // Leaving out the tasks removes the row that was current, so the list falls back to its first
    // row, and the current kind changes from task to alarm with it.
    window.cbQueDatos->setCurrentIndex(dsAlarms);
    EXPECT_EQ(window.QryCalendarioHoy().RecordCount(), 1);
    EXPECT_EQ(window.QryCalendarioHoy().FieldByName("Descripcion")->AsString(), "Dentiste");
    EXPECT_EQ(window.CurrentKind(), rkAlarm);
}

// The Today list groups its rows by the class of their date, in the order
// of the classes, each group under its caption, its rows in the order of
// the fields that caption a record (date, time, then description). Its own
// menu opens the row's alarm or task menu.
TEST_F(CalendarWindowTest, TheTodayListGroupsItsRowsByTheClassOfTheirDate) {
    // Its key date is yesterday, and the option for days before is 0. The planned end of today is
    // what gets it into the list.
    AddTask("En retard", kToday - 1, 0, kToday);
    AddAlarm("Dentiste", kToday);
    AddTask("Rapport", kToday + 1);
    AddAlarm("Garage", kToday + 3);
    AddTask("Bilan", kToday + 5);
    AddAlarm("Congrès", kToday + 10);
    TFormCalendarioVesora& window = Open();
    ASSERT_EQ(window.tvHoy->RecordCount(), 6);
    // The grid's model is a tree: the top rows are the groups, and the records are their children.
    QAbstractItemModel* model = window.tvHoy->Site()->model();
    const TOptionRecord& options = Comun::Options();
    const auto caption = [&](int group) {
        return GetTodayGroupCaption(group, kToday, options.seDiasAntCalHoy.Get(), options.seDiasDespuesCalHoy.Get(),
                                    options.chbSemanasEnFechas);
    };
    // Five groups and not six: no date lies 28 or more days ahead, and a class without rows has no
    // heading.
    ASSERT_EQ(model->rowCount(), 5);
    const int description = window.tvHoy->GetColumnByFieldName("Descripcion")->Index();
    // The dates give the classes: -1, 0 and 1 stand alone, 3 and 5 days ahead share class 2, and
    // 10 days ahead is class 3. Within class 2 Garage comes first by its earlier date, although it
    // is an alarm and Bilan a task.
    const std::vector<std::pair<int, std::vector<std::string>>> expected = {
        {-1, {"En retard"}}, {0, {"Dentiste"}}, {1, {"Rapport"}}, {2, {"Garage", "Bilan"}}, {3, {"Congrès"}}};
    for (int row = 0; row < 5; ++row) {
        const auto& [group, names] = expected[std::size_t(row)];
        // The caption, and the group's count as every grid shows it.
        EXPECT_EQ(window.tvHoy->DisplayText(row, 0),
                  caption(group) + " (Compte = " + std::to_string(names.size()) + ")") << row;
        std::vector<std::string> rows;
        // The third argument of DisplayText names the group row, so the first one counts within
        // that group and starts at 0 for each.
        for (int child = 0; child < model->rowCount(model->index(row, 0)); ++child)
            rows.push_back(window.tvHoy->DisplayText(child, description, row));
        EXPECT_EQ(rows, names) << row;
    }
    EXPECT_NE(caption(1).find("Demain     "), std::string::npos);

    SelectToday(window, "Rapport");
    // The list's own menu stands in for two others: asked to open, it gives way to the menu of the
    // current row's kind. The check follows after pending events have run.
    window.PopupCalHoy->popup(QPoint(40, 40));
    QApplication::processEvents();
    EXPECT_FALSE(window.PopupCalHoy->isVisible());
    EXPECT_TRUE(window.PopupTareas->isVisible());
    window.PopupTareas->hide();
}

// The groups are classes of the day the list's rows were chosen for: a
// sort reads the clock once per statement, not at every comparison, and a
// regrouping after midnight keeps the rows where the list put them.
TEST_F(CalendarWindowTest, TheTodayListGroupsAgainstTheDayItsRowsWereChosenFor) {
    constexpr int kAlarms = 120;
    // 7 and 27 have no common factor, so the offsets run through every value from 0 to 26. All the
    // alarms fall within the 28 listed days and fill classes 0 to 3, which gives the four groups
    // expected below.
    for (int i = 0; i < kAlarms; ++i) AddAlarm("Alarme " + std::to_string(i), kToday + (i * 7) % 27);
    const int before = Fakes().Clock.NowReads();
    TFormCalendarioVesora& window = Open();
    ASSERT_EQ(window.tvHoy->RecordCount(), kAlarms);
    // Sorting 120 shuffled rows takes more than 120 comparisons, so a clock read in each would
    // break this limit, while a few reads per statement stay far below it.
    EXPECT_LT(Fakes().Clock.NowReads() - before, kAlarms);

    QAbstractItemModel* model = window.tvHoy->Site()->model();
    const auto groups = [&] {
        std::vector<std::pair<std::string, int>> shown;
        for (int row = 0; row < model->rowCount(); ++row)
            shown.emplace_back(window.tvHoy->DisplayText(row, 0), model->rowCount(model->index(row, 0)));
        return shown;
    };
    const auto opened = groups();
    ASSERT_EQ(opened.size(), 4u);
    // Half past midnight on the next day. Against this clock the alarms of 1 February would be
    // past and those of the 2nd today's, so captions and counts would change if the grouping used
    // it.
    Fakes().Clock.Set({2027, 2, 2, 0, 30, 0, 0});
    // Grouping by the same column again makes the grid work out its groups anew, without reading
    // the list again.
    window.tvHoy->GroupBy(window.tvHoy->GetColumnByFieldName("Fecha"), 0);
    EXPECT_EQ(groups(), opened);
}

// The appearance: the period labels follow the highlight option (bold on
// and off again) in the highlighted-text colour; the year combos, which
// always hold a year, show the information colour.
TEST_F(CalendarWindowTest, TheAppearancePaintsThePeriodLabelsAndTheYearCombos) {
    TFormCalendarioVesora& window = Open();
    TOptionRecord& options = Comun::Options();
    options.edColorTextoResaltado = 0x0000FF;
    options.edColorControlesInfo = 0xC0FFFF;
    // Bold first and plain second, so that the second pass proves the labels lose what the first
    // gave them.
    for (const bool bold : {true, false}) {
        options.chbGridsBold = bold;
        // The options are plain values here; the window takes them up when it is told to apply its
        // appearance.
        window.ApplyAppearance();
        for (const QLabel* label : {window.LblInfoDatos, window.LblInfoAnio}) {
            EXPECT_EQ(label->font().bold(), bold) << label->objectName().toStdString();
            EXPECT_EQ(label->palette().color(label->foregroundRole()), ui::ColorValueToQColor(0x0000FF));
        }
    }
    for (const QComboBox* combo : {window.cbAnio, window.cbAnioTrimestre}) {
        ASSERT_FALSE(combo->currentText().isEmpty());
        EXPECT_EQ(combo->palette().color(QPalette::Base), ui::ColorValueToQColor(0xC0FFFF));
    }
}

// Locate on the Today page lists only the rows the grid's own filter
// leaves, and the row chosen there becomes the current one.
TEST_F(CalendarWindowTest, LocateOnTheTodayPageOffersOnlyTheRowsOfTheGridFilter) {
    AddAlarm("Dentiste", kToday + 2);
    AddTask("Devis garage", kToday + 1);
    AddAlarm("Anniversaire", kToday + 3);
    TFormCalendarioVesora& window = Open();
    ASSERT_EQ(window.QryCalendarioHoy().RecordCount(), 3);
    grid::TFilterCriteria criteria;
    grid::TFilterItem item;
    // The condition keeps descriptions that begin with De, so Dentiste and Devis garage stay and
    // Anniversaire goes. The query still has three rows, as the filter belongs to the grid.
    item.Condition.ColumnName = window.tvHoy->GetColumnByFieldName("Descripcion")->Name;
    item.Condition.Operator = grid::TFilterOperator::BeginsWith;
    item.Condition.Values = {Variant(std::string("De"))};
    criteria.Items.push_back(item);
    window.tvHoy->ApplyFilter(criteria, true);
    SelectToday(window, "Dentiste");

    struct TCase {
        bool Filtered;
        std::string Count;
    };
    // The count shown in the dialog tells which rows it was given: 2 with the grid's filter on, 3
    // with it off.
    for (const TCase& c : {TCase{true, "2"}, TCase{false, "3"}}) {
        if (!c.Filtered) window.tvHoy->ApplyFilter(criteria, false);
        // The answer has to be registered before the command runs, because the trigger does not
        // return until the dialog is closed.
        Fakes().Dialogs.ExpectDialog("FormLocalizarRegistro", [&](QDialog& shown) {
            auto& dialog = static_cast<TFormLocalizarRegistro&>(shown);
            EXPECT_EQ(dialog.PanelNumReg->text().toStdString(), c.Count) << c.Filtered;
            dialog.edTexto->setText("Devis");
            // The search after typing hangs on a timer; calling its handler directly finds the row
            // at once, without a wait.
            dialog.Timer->OnTimer();
            dialog.BtnAceptar->click();
        });
        window.AccLocalizar->trigger();
        EXPECT_EQ(window.QryCalendarioHoy().FieldByName("Descripcion")->AsString(), "Devis garage")
            << c.Filtered;
        // Goes back to another row, so that the next pass cannot succeed just by staying where the
        // last one ended.
        SelectToday(window, "Dentiste");
    }
}

TEST_F(CalendarWindowTest, TheTodayListIsNotRebuiltUnderTheFindDialog) {
    AddAlarm("Dentiste", kToday + 2);
    TFormCalendarioVesora& window = Open();
    ASSERT_EQ(window.QryCalendarioHoy().RecordCount(), 1);
    // The alarm and the refresh message arrive while the find dialog is open. The list keeps its
    // one row, because the search is still working through it.
    Fakes().Dialogs.ExpectDialog("FormBuscarTexto", [&](QDialog&) {
        AddAlarm("Garage", kToday + 3);
        SendAppMessage(&window, WM::kRefreshCalendar);
        EXPECT_EQ(window.QryCalendarioHoy().RecordCount(), 1) << "the search keeps its rows";
    });
    window.AccBuscar->trigger();
    Fakes().Dialogs.Verify();
    // The refresh during the search did not rebuild the list, and a new one after the dialog has
    // closed brings in the second alarm.
    SendAppMessage(&window, WM::kRefreshCalendar);
    EXPECT_EQ(window.QryCalendarioHoy().RecordCount(), 2);
}

TEST_F(CalendarWindowTest, DeletingTheLastAlarmLeavesNoCurrentKind) {
    AddAlarm("Seule", kToday + 3);
    TFormCalendarioVesora& window = Open();
    SelectToday(window, "Seule");
    ASSERT_EQ(window.CurrentKind(), rkAlarm);
    // One command has to carry through everything: the alarm query and the Today list become
    // empty, the current kind falls to none, and the commands that need an alarm are disabled.
    window.AccEliminarAviso->trigger();
    EXPECT_TRUE(window.QryAvisosCal().IsEmpty());
    EXPECT_TRUE(window.QryCalendarioHoy().IsEmpty());
    EXPECT_EQ(window.CurrentKind(), rkNone);
    EXPECT_FALSE(window.AccEditarAviso->isEnabled());
    EXPECT_FALSE(window.AccEliminarAviso->isEnabled());
}

TEST_F(CalendarWindowTest, AfterAPlannerDragTheNextRefreshLeavesThePlannerAndTheOneAfterReloadsIt) {
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgMonth);
    TRecordingPlanner& month = *Planners[2];
    // Opening the window and showing the page have already counted some loads and refreshes, so
    // the checks compare with these starting values.
    const int loads = month.Loads;
    const int refreshes = month.Refreshes;
    // The planner already shows what was dragged, so one refresh may pass it by. That refresh sets
    // the flag back to true, and the next one reloads as usual.
    Module->ReloadPlannersOnRefresh = false;  // a drag was written back
    SendAppMessage(&window, WM::kRefreshCalendar);
    EXPECT_EQ(month.Refreshes, refreshes);
    EXPECT_EQ(month.Loads, loads);
    EXPECT_TRUE(Module->ReloadPlannersOnRefresh);
    SendAppMessage(&window, WM::kRefreshCalendar);
    EXPECT_GT(month.Refreshes, refreshes);
    EXPECT_GT(month.Loads, loads);
    EXPECT_TRUE(month.Active);
    EXPECT_FALSE(Planners[0]->Active) << "only the planner of the page reads its items";
}

TEST_F(CalendarWindowTest, ThePlannerSelectionDecidesTheKindAndTheOccurrenceActions) {
    // Written out here because AddAlarm gives type 0, while this test needs an alarm that repeats.
    Insert("BdAvisos", {{{"Descripcion", Variant(std::string("Série"))},
                         {"Fecha", Variant(kToday)},
                         {"FechaIniActual", Variant(kToday + 0.375)},
                         {"Hora", Variant(0.375)},
                         {"FActivo", Variant(true)},
                         {"Tipo", Variant(1)}}});
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgWeek);
    TRecordingPlanner& week = *Planners[1];
    week.Kind = 2;
    // The planner knows alarms by their negated record number, as the Today statement does, so an
    // alarm and a task with equal numbers cannot be confused.
    week.Key = -window.QryAvisosCal().FieldByName("IdRegistro")->AsInteger();
    week.Start = kToday + 0.375;
    // The recording planner does not report a selection, so the window has to be told to look
    // again.
    window.UpdateActions();
    EXPECT_EQ(window.CurrentKind(), rkAlarm);
    EXPECT_EQ(window.AccEditarAviso->shortcut(), QKeySequence(Qt::Key_Return));
    // The menu from the tool button never offers the occurrence commands.
    window.AccAvisos->trigger();
    EXPECT_FALSE(window.AccEditarAvisoRecurrente->isEnabled());
    // From the planner: not on the series' first occurrence, on a later one.
    PageServices.ItemMenu(2, QPoint(10, 10));
    window.PopupAvisos->hide();
    EXPECT_FALSE(window.AccEditarAvisoRecurrente->isEnabled());
    // One day after the first start, at the same time: a later occurrence of the series, for which
    // the menu enables the two alarm commands and leaves the task's off.
    week.Start = kToday + 1.375;
    PageServices.ItemMenu(2, QPoint(10, 10));
    window.PopupAvisos->hide();
    EXPECT_TRUE(window.AccEditarAvisoRecurrente->isEnabled());
    EXPECT_TRUE(window.AccEliminarAvisoRecurrente->isEnabled());
    EXPECT_FALSE(window.AccEditarTareaRecurrente->isEnabled());
    // An update keeps them while the alarm stays current.
    window.UpdateActions();
    EXPECT_TRUE(window.AccEditarAvisoRecurrente->isEnabled());
    // The key is left as it was; the kind alone turns the selection into a task, and the alarm's
    // occurrence commands do not survive the change.
    week.Kind = 1;
    window.UpdateActions();
    EXPECT_EQ(window.CurrentKind(), rkTask);
    EXPECT_FALSE(window.AccEditarAvisoRecurrente->isEnabled());
    EXPECT_TRUE(window.AccCrearTarea->shortcut() == QKeySequence(Qt::Key_Insert));
}

TEST_F(CalendarWindowTest, TheDataPageFiltersTheQueriesAndLeavingItSwitchesThemOff) {
    // Of the three alarms one passes the filter: Mardi is a day too late and Éteinte is inactive.
    // Of the two tasks, both past, Finie is out by its state.
    AddAlarm("Lundi", kToday);
    AddAlarm("Mardi", kToday + 1);
    AddAlarm("Éteinte", kToday, false);
    AddTask("Vieille", kToday - 3);
    AddTask("Finie", kToday - 3, 2);
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgData);
    EXPECT_EQ(window.DataMode(), 1);
    EXPECT_EQ(window.QryAvisosCal().Filter(), "FActivo = True and Fecha <= '2027-02-01'");
    EXPECT_EQ(window.QryAvisosCal().RecordCount(), 1);
    EXPECT_EQ(window.QryTareasCal().RecordCount(), 1)
        << "a pending task before the day, not the finished one";
    // From everything up to the day to the day itself, which drops the pending task of three days
    // ago.
    window.AccDatosDelDia->trigger();
    EXPECT_EQ(window.QryTareasCal().Filter(),
              "((ESTADO = 0) or (ESTADO = 1)) and (FechaClave = '2027-02-01')");
    EXPECT_TRUE(window.QryTareasCal().IsEmpty());
    EXPECT_NE(window.LblInfoDatos->text().toStdString().find("Événements du "), std::string::npos);
    // The current alarm stays when it belongs to the new day too.
    window.AccDatosHastaDia->trigger();
    window.SetSelectedDate(kToday + 1);
    window.ApplyDataPageFilters();
    // Lundi and Mardi both pass on 2 February and again on 3 February. Changing the filter must
    // find the located record again, not just land on some row.
    ASSERT_TRUE(window.QryAvisosCal().Locate("Descripcion", Variant(std::string("Lundi")), {}));
    window.SetSelectedDate(kToday + 2);
    window.ApplyDataPageFilters();
    EXPECT_EQ(window.QryAvisosCal().FieldByName("Descripcion")->AsString(), "Lundi");
    window.cbQueDatos->setCurrentIndex(dsTasks);
    EXPECT_EQ(window.QryAvisosCal().Filter(), "IdRegistro = -1");
    EXPECT_TRUE(window.QryAvisosCal().IsEmpty());
    window.ShowPage(pgToday);
    // The same queries follow the Today list on the other pages. Left on, the filter of the tasks
    // selector would leave the alarm query empty, and an alarm's row would find no record.
    EXPECT_FALSE(window.QryAvisosCal().Filtered());
    EXPECT_FALSE(window.QryTareasCal().Filtered());
}

TEST_F(CalendarWindowTest, TheMonthCalendarsMenuNamesTheDayAndRefusesAFutureDiary) {
    TFormCalendarioVesora& window = Open();
    // The middle calendar of the strip holds the selected month, so a day number given with it is
    // a day of February 2027.
    tCalendario2000* february = window.QuarterCalendar(1);
    ASSERT_EQ(february->Month(), 2);
    // Called directly with the calendar and the day under the pointer. Day 3 is two days ahead,
    // which a task or alarm may be but a diary entry may not.
    window.PopupCalPopup(february, 3);
    const std::string suffix = " (" + UtilSistema::FormatDateShortInWords(false, kToday + 2) + ")";
    EXPECT_EQ(window.AccNuevoAviso->text().toStdString(), "Nouvelle &alarme" + suffix);
    EXPECT_EQ(window.AccNuevoDiario->text().toStdString(), "Nouvelle entrée de &journal" + suffix);
    EXPECT_TRUE(window.AccNuevaTarea->isEnabled());
    EXPECT_FALSE(window.AccNuevoDiario->isEnabled());
    window.PopupCalPopup(february, 1);
    EXPECT_TRUE(window.AccNuevoDiario->isEnabled()) << "today";
    // Day 0 means that no day was hit. The commands are disabled, and the plain caption shows that
    // the date of the call before was removed and not merely added to.
    window.PopupCalPopup(february, 0);
    EXPECT_FALSE(window.AccNuevoAviso->isEnabled());
    EXPECT_EQ(window.AccNuevoAviso->text(), "Nouvelle &alarme");
}

TEST_F(CalendarWindowTest, ATaskAddedFromTheMonthCalendarsIsSelectedInThePlannerAtItsStart) {
    // Another task exists beforehand, so the new one has to be found and made current and cannot
    // be so just by being the sole record.
    AddTask("Ancienne", kToday + 1);
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgMonth);
    TRecordingPlanner& month = *Planners[2];
    // The strip's third calendar is the month after the selected one, March here. The day
    // remembered from the menu becomes the planned start in the editor.
    window.PopupCalPopup(window.QuarterCalendar(2), 17);  // 17 March
    Fakes().Dialogs.ExpectDialog("FormEditarObjetivo", [](QDialog& dialog) {
        auto& editor = static_cast<TFormEditarObjetivo&>(dialog);
        EXPECT_EQ(editor.edFechaEspIni->text(), "17/03/2027");
        editor.edDescripcion->setText("Déclaration");
        editor.BtnAceptar->click();
    });
    window.AccNuevaTarea->trigger();
    Fakes().Dialogs.Verify();
    ASSERT_FALSE(window.QryTareasCal().IsEmpty());
    const int id = window.QryTareasCal().FieldByName("IdRegistro")->AsInteger();
    EXPECT_EQ(window.QryTareasCal().FieldByName("Descripcion")->AsString(), "Déclaration");
    // Tasks keep their positive number in the planner, so the key is compared without a change of
    // sign.
    EXPECT_EQ(month.Key, id);
    // The planner is sent to the task's start, which may have a time of day; floor leaves the day.
    EXPECT_EQ(std::floor(month.Shown), Day(2027, 3, 17)) << "the planner moved to the task";
    EXPECT_EQ(window.CurrentKind(), rkTask);
    EXPECT_NE(window.QuarterCalendar(2)->GetDayHint(17).find("Déclaration"), std::string::npos)
        << "the marks follow";
}

TEST_F(CalendarWindowTest, TheStripAndTheYearViewAreMarkedAndFollowTheirNavigation) {
    AddAlarm("Visite", Day(2027, 1, 20));
    // A holiday without a year on 29 February, so it shows in the year view once that view reaches
    // a leap year.
    Insert("BdFiestas",
           {{{"Mes", Variant(2)}, {"Dia", Variant(29)}, {"Fiesta", Variant(std::string("Bissextile"))}}});
    TFormCalendarioVesora& window = Open();
    EXPECT_EQ(window.QuarterCalendar(0)->Month(), 1);
    EXPECT_NE(window.QuarterCalendar(0)->GetDayHint(20).find("Visite"), std::string::npos);
    // The strip's calendars are counted from 0, but the year's by month number, so 1 is January
    // here.
    EXPECT_NE(window.YearCalendar(1)->GetDayHint(20).find("Visite"), std::string::npos);
    EXPECT_TRUE(window.YearCalendar(2)->GetDayHoliday(29).empty()) << "2027 is a common year";
    // Moves the year view alone. 2028 is a leap year, so the holiday now has a day to land on.
    window.AccAnioSiguiente->trigger();
    EXPECT_EQ(window.ViewYear(), 2028);
    EXPECT_EQ(window.YearCalendar(2)->GetDayHoliday(29), "Fête : Bissextile");
    // One month on from 1 February, which also puts March in the middle of the strip. The command
    // for the centre goes back to today's month and is disabled once there.
    window.AccMesSiguiente->trigger();
    EXPECT_EQ(window.SelectedDate(), Day(2027, 3, 1));
    EXPECT_EQ(window.QuarterCalendar(1)->Month(), 3);
    window.AccMesCentro->trigger();
    EXPECT_EQ(window.SelectedDate(), kToday);
    EXPECT_FALSE(window.AccMesCentro->isEnabled());
    // A holiday added elsewhere shows once the calendar is told to rebuild.
    Insert("BdFiestas", {{{"Anio", Variant(2027)},
                          {"Mes", Variant(2)},
                          {"Dia", Variant(9)},
                          {"Fiesta", Variant(std::string("Mardi gras"))}}});
    // The row went straight into the table, so the window still shows the marks it computed
    // before. The rebuild message is what makes it read them again.
    EXPECT_TRUE(window.QuarterCalendar(1)->GetDayHoliday(9).empty());
    SendAppMessage(&window, WM::kRebuildCalendar);
    EXPECT_EQ(window.QuarterCalendar(1)->GetDayHoliday(9), "Fête : Mardi gras");
    // 29 February 2028 in the quarter year combo of 2029: the 28th.
    window.SetSelectedDate(Day(2028, 2, 29));
    // The combo lists the years from 1900, so 2029 is at index 129.
    window.cbAnioTrimestre->setCurrentIndex(2029 - 1900);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so the test sends
    // it itself. The year then changes with month and day kept, and as 2029 has no 29 February the
    // day is brought down to the 28th.
    emit window.cbAnioTrimestre->activated(2029 - 1900);
    EXPECT_EQ(window.SelectedDate(), Day(2029, 2, 28));
}

TEST_F(CalendarWindowTest, TheDataGridsShowTheEventTypesPictureAndNoText) {
    const std::vector<int> types = Insert("BdEventosImg", {{{"sEvento", "Zèbre rouge"}, {"Icono", PictureBytes(Qt::red, "PNG")}}});
    TCommonHooks hooks;
    os::TFakeShell shell;
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    // The grids take their pictures from the icons loaded here, so this is done before the window
    // opens.
    comun->LoadEventTypeIcons(*Module);
    AddAlarm("Sans type", kToday);
    AddTask("Sans type", kToday - 1);
    Insert("BdAvisos", {{{"Descripcion", Variant(std::string("Typée"))}, {"Fecha", Variant(kToday)},
                         {"FechaIniActual", Variant(kToday + 0.375)}, {"Hora", Variant(0.375)},
                         {"FActivo", Variant(true)}, {"Tipo", Variant(0)}, {"pEvento", Variant(types[0])}}});
    Insert("BdTareas", {{{"Descripcion", Variant(std::string("Typée"))}, {"FechaClave", Variant(kToday - 1)},
                         {"FechaIniActual", Variant(kToday - 1 + 0.4)}, {"Estado", Variant(0)},
                         {"Tipo", Variant(0)}, {"pEvento", Variant(types[0])}}});
    TFormCalendarioVesora& window = Open();
    window.ShowPage(pgData);
    for (TDBGrid* grid : {window.GridAvisos, window.GridTareas}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        QAbstractItemModel& model = *grid->model();
        TDataSet& query = grid == window.GridAvisos ? window.QryAvisosCal() : window.QryTareasCal();
        ASSERT_EQ(query.RecordCount(), 2);
        ASSERT_EQ(grid->Column(1).FieldName, "pEvento");
        for (int row = 0; row < 2; ++row) {
            // The field holds a record number, which would mean nothing to the user, so the cell
            // gives no text and passes the picture through the decoration role.
            EXPECT_TRUE(model.index(row, 1).data().toString().isEmpty()) << row;
            const QVariant icon = model.index(row, 1).data(Qt::DecorationRole);
            const std::string name = model.index(row, 5).data().toString().toStdString();
            if (name == "Typée") {
                ASSERT_TRUE(icon.isValid());
                // The middle of a 16 by 16 picture, away from edges where scaling could blend the
                // colour.
                EXPECT_EQ(icon.value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
            } else {
                EXPECT_FALSE(icon.isValid()) << name << ": no type, no picture";
            }
        }
    }
}

// The window's entry of the main menu and its item menus: the page and
// data sub-menus, the alarm and task commands with the linked contact that
// the base fills, reports, holidays and the close command.
TEST_F(CalendarWindowTest, TheCalendarEntryOfTheMainMenuAndItsItemMenus) {
    TCommonHooks hooks;
    os::TFakeShell shell;
    // The common form has to exist before the window opens, because the window's contact items and
    // close command are filled from it.
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    TFormCalendarioVesora& window = Open();
    // Turns a menu into a list of its texts, a separator becoming a dash, so that order and
    // grouping are checked along with the names.
    const auto items = [](const QMenu* menu) {
        std::vector<std::string> texts;
        for (const QAction* item : menu->actions())
            texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
        return texts;
    };
    ASSERT_NE(window.MainMenuEntry, nullptr);
    EXPECT_EQ(window.MainMenuEntry->title(), "&Calendrier");
    EXPECT_EQ(items(window.MainMenuEntry),
              (std::vector<std::string>{"Cale&ndrier", "&Données", "-", "&Alarmes", "&Tâches", "-", "&Rapports",
                                        "Jours &fériés", "-", "Fermer la fenêtre"}));
    EXPECT_EQ(items(window.OpcCalendario), (std::vector<std::string>{"Aujourd'hui", "Jour", "Semaine", "Mois", "Année",
                                                                      "Données", "-", "Trimestre"}));
    EXPECT_EQ(items(window.OpcDatos),
              (std::vector<std::string>{"&Du jour sélectionné", "&Jusqu'au jour sélectionné"}));
    EXPECT_EQ(items(window.OpcAvisos),
              (std::vector<std::string>{"&Afficher les alarmes", "&Éditer l'alarme", "A&jouter une alarme",
                                        "Copier l'alarme actuelle", "Contact associé", "&Supprimer l'alarme"}));
    EXPECT_EQ(items(window.OpcTareas),
              (std::vector<std::string>{"&Afficher les tâches", "&Éditer la tâche", "A&jouter une tâche",
                                        "Copier la tâche actuelle", "Contact associé", "&Supprimer la tâche"}));
    const std::vector<std::string> taskItems = items(window.PopupTareas);
    // Checked before the iterators below step back three items from the end.
    ASSERT_GE(taskItems.size(), 3u);
    // The contact item must stand directly before the delete item, so its position plus one is
    // that of the other.
    EXPECT_EQ(std::find(taskItems.begin(), taskItems.end(), "Contact associé") + 1,
              std::find(taskItems.begin(), taskItems.end(), "&Supprimer la tâche"));
    // Each grid's menu ends with the close command and the grid's columns.
    for (const std::vector<std::string>& menu : {taskItems, items(window.PopupAvisos)}) {
        ASSERT_GE(menu.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(menu.end() - 3, menu.end()),
                  (std::vector<std::string>{"Fermer la fenêtre", "-", "Configuration de table"}));
    }

    // The base fills the four contact items with the linked-contact menu.
    for (const char* name : {"OpcContactoAvisosCal", "OpcContactoTareasCal", "OpcContactoAvisosCalGrid",
                             "OpcContactoTareasCalGrid"}) {
        const auto* item = window.findChild<QAction*>(name);
        ASSERT_NE(item, nullptr) << name;
        ASSERT_NE(item->menu(), nullptr) << name;
        // The submenu is compared with the common contact menu by its number of items, so the test
        // still holds when that menu grows.
        EXPECT_EQ(item->menu()->actions().size(), comun->Menu("MenuContacto")->actions().size()) << name;
        EXPECT_FALSE(item->isIconVisibleInMenu()) << name;
    }
    for (const QAction* item : {window.OpcDatos->menuAction(), window.AccDatosDelDia, window.AccEditarFiestas,
                                window.AccCopiarAviso, window.AccCopiarTarea})
        EXPECT_FALSE(item->isIconVisibleInMenu()) << item->text().toStdString();

    // The data menu is open on the data page only.
    window.ShowPage(pgToday);
    EXPECT_FALSE(window.OpcDatos->menuAction()->isEnabled());
    window.ShowPage(pgData);
    EXPECT_TRUE(window.OpcDatos->menuAction()->isEnabled());
    // The menu lists the pages in the order of their numbers, so a page's constant is also the
    // index of its item: pgYear is the fifth, Année.
    window.OpcCalendario->actions()[pgYear]->trigger();
    EXPECT_EQ(window.CurrentPage(), pgYear);
    EXPECT_FALSE(window.OpcDatos->menuAction()->isEnabled());

    // The main toolbar ends with the common close command, in its state.
    const std::vector<std::string> names = ToolbarNames(*window.tbPrincipal);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "BtnCerrar");
    ExpectTitleImage(window, 1);
    auto* close = window.tbPrincipal->findChild<QToolButton*>("BtnCerrar");
    int closes = 0;
    // The toolbar's close button is tied to the common form's action: its click must trigger that
    // action exactly once, and disabling the action must disable the button.
    QObject::connect(comun->Action("AccCerrarFuncion"), &QAction::triggered, [&] { ++closes; });
    close->click();
    EXPECT_EQ(closes, 1);
    comun->Action("AccCerrarFuncion")->setEnabled(false);
    EXPECT_FALSE(close->isEnabled());
}

// The contact items name the contact of the record the calendar calls
// current: the Today row's alarm or task; the item menus' close item shows
// over the data page's grids only.
TEST_F(CalendarWindowTest, TheContactItemsFollowTheCurrentRecordAndCloseShowsOverTheDataGrids) {
    // Two contacts, one for the alarm and one for the task, so the name shown tells which record
    // was taken as current.
    const std::vector<int> contacts = Insert("BdDirecc", {{{"NOMBRE", "Durand Paul"}}, {{"NOMBRE", "Martin Léa"}}});
    Insert("BdAvisos", {{{"Descripcion", Variant(std::string("Dentiste"))}, {"Fecha", Variant(kToday + 1)},
                         {"FechaIniActual", Variant(kToday + 1.375)}, {"Hora", Variant(0.375)},
                         {"FActivo", Variant(true)}, {"Tipo", Variant(0)}, {"pContacto", Variant(contacts[0])}}});
    Insert("BdTareas", {{{"Descripcion", Variant(std::string("Rapport"))}, {"FechaClave", Variant(kToday)},
                         {"FechaIniActual", Variant(kToday + 0.4)}, {"Estado", Variant(0)},
                         {"Tipo", Variant(0)}, {"pContacto", Variant(contacts[1])}}});
    TCommonHooks hooks;
    os::TFakeShell shell;
    auto comun = MakeForm<TFormComun>(hooks, &shell);
    TFormCalendarioVesora& window = Open();
    // Stands in for the main window, which would name the active window. The common contact
    // commands ask it whose current record they are about.
    comun->ActiveChild = [&window]() -> QObject* { return &window; };
    const auto contactNamed = [&](const char* item) {
        QMenu* menu = window.findChild<QAction*>(item)->menu();
        // The contact's name is filled in when the menu is about to show, so the signal is sent by
        // hand and no menu has to open.
        emit menu->aboutToShow();
        return comun->Action("AccNombreContactoAsociado")->text().toStdString();
    };
    SelectToday(window, "Dentiste");
    EXPECT_EQ(contactNamed("OpcContactoAvisosCal"), "Durand Paul");
    SelectToday(window, "Rapport");
    EXPECT_EQ(contactNamed("OpcContactoTareasCal"), "Martin Léa");
    window.ShowPage(pgYear);
    EXPECT_EQ(contactNamed("OpcContactoTareasCal"), "") << "no current record on the year page";

    const QAction* close = window.findChild<QAction*>("OpcCerrarTareas");
    window.ShowPage(pgToday);
    SelectToday(window, "Rapport");
    // The same task menu is opened from the Today list and later from the task grid. Its close
    // item depends on where it was opened, so it must be worked out at each opening.
    window.PopupCalHoy->popup(QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_TRUE(window.PopupTareas->isVisible());
    EXPECT_FALSE(close->isVisible()) << "over the Today list";
    window.PopupTareas->hide();
    window.ShowPage(pgData);
    // A context menu event carries the position twice, in the viewport and on the screen; the
    // second is mapped from the first so that they agree.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 window.GridTareas->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window.GridTareas->viewport(), &rightClick);
    EXPECT_TRUE(close->isVisible()) << "over the task grid";
    window.PopupTareas->hide();
    EXPECT_EQ(contactNamed("OpcContactoTareasCalGrid"), "Martin Léa");
}

}  // namespace
}  // namespace vesora::testing

namespace vesora::testing {
namespace {

// Opened as the program opens it, in a frame of the main window's area that
// maximises: the frame shows the window a second time as it maximises, and
// that show finds the look and the Today list set a moment ago.
TEST_F(CalendarWindowTest, OpenedMaximisedInItsFrameItBuildsTheTodayListOnce) {
    AddAlarm("Dentiste", kToday + 2);
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    TCalendarWindowServices services;
    // A factory of its own, as this test builds the window without Open. The planners are not
    // recorded, so Planners stays null here.
    services.MakePlannerPage = [](int, QWidget* parent, const TPlannerPageServices&) {
        return std::make_unique<TRecordingPlanner>(parent);
    };
    auto* window = new TFormCalendarioVesora(nullptr, *Module, std::move(services));
    int opened = 0;
    // Counts each opening of the Today query. It is set after construction and before the first
    // show, which is when the list is built.
    window->QryCalendarioHoy().AfterOpen = [&](TDataSet*) { ++opened; };
    int shows = 0;
    // Watches the show events without taking part: returning false lets each event go on to the
    // window.
    struct TShowCounter : QObject {
        int& Shows;
        explicit TShowCounter(int& shows) : Shows(shows) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show) ++Shows;
            return false;
        }
    } counter{shows};
    window->installEventFilter(&counter);
    QMdiSubWindow* frame = area.addSubWindow(window);
    frame->showMaximized();
    QApplication::processEvents();
    // How many shows the frame causes is left open. What matters is that the list was opened once
    // however many there were.
    EXPECT_GE(shows, 1);
    EXPECT_EQ(opened, 1) << "shown " << shows << " times";
    EXPECT_EQ(window->CurrentPage(), pgToday);
    EXPECT_EQ(window->QryCalendarioHoy().RecordCount(), 1);
    // A later show (the window hidden and shown again) takes the look and
    // builds the list again.
    frame->hide();
    // Hiding ends the opening phase, so this show counts as a new one and must read the list
    // again.
    frame->showMaximized();
    QApplication::processEvents();
    EXPECT_GT(opened, 1);
    window->removeEventFilter(&counter);
    area.closeAllSubWindows();
    // The frame holds the window as its child and deletes it too. That has to happen here, while
    // the counters its callbacks refer to and the module still exist.
    delete frame;
}

}  // namespace
}  // namespace vesora::testing

namespace vesora::testing {
namespace {

// The planners' query of every alarm and task is read when a planner page
// needs it, once: not for the Today, year or data pages, and not twice for a
// planner start page (once as the selector is set, once as the page shows).
struct TStartPageCase {
    // Used both as the start option and as the page expected: up to 5 the option's value is the
    // page's own number.
    int StartPage;
    // How often the query is opened until the first page shows: once for the three planner pages,
    // not at all for the others.
    int ReadsAtOpening;
};

class CalendarStartPageTest : public CalendarWindowTest,
                              public ::testing::WithParamInterface<TStartPageCase> {};

TEST_P(CalendarStartPageTest, TheCalendarQueryIsReadOnceWhenAPlannerPageShows) {
    AddAlarm("Dentiste", kToday + 2);
    AddTask("Rapport", kToday + 1);
    RememberWindowState(GetParam().StartPage);
    int reads = 0;
    TDataSet& calendar = Module->Dataset("QryCalendario");
    // Set before the window exists, so that readings during its construction are counted too.
    calendar.AfterOpen = [&](TDataSet*) { ++reads; };
    TFormCalendarioVesora& window = Open();
    QApplication::processEvents();
    ASSERT_EQ(window.CurrentPage(), GetParam().StartPage);
    EXPECT_EQ(reads, GetParam().ReadsAtOpening);
    // Whatever the start page was, going to the week page must find the query open with both
    // records. For the pages that did not need it, this is where it is first read.
    window.ShowPage(pgWeek);
    EXPECT_TRUE(calendar.Active());
    EXPECT_EQ(calendar.RecordCount(), 2);
    EXPECT_TRUE(Planners[pgWeek - 1]->Active);
    // The callback refers to a local of this test, while the dataset belongs to the module, which
    // lives until the fixture is destroyed.
    calendar.AfterOpen = nullptr;
}

INSTANTIATE_TEST_SUITE_P(StartPages, CalendarStartPageTest,
                         ::testing::Values(TStartPageCase{pgToday, 0}, TStartPageCase{pgYear, 0},
                                           TStartPageCase{pgData, 0}, TStartPageCase{pgDay, 1},
                                           TStartPageCase{pgWeek, 1}, TStartPageCase{pgMonth, 1}),
                         [](const ::testing::TestParamInfo<TStartPageCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and wants each to be unique; the page number gives both, as in
                             // StartPage3.
                             return "StartPage" + std::to_string(info.param.StartPage);
                         });

}  // namespace
}  // namespace vesora::testing
