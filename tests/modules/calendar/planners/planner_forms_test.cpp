// The planner forms as a user meets them, offscreen, on the data module over
// the engine: the rows each period reads, drags written back to the alarm
// or task, what stays fixed, the toolbars' hours and weeks, printing to a
// PDF file, and the tasks window's page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "controls/fm_calendario.h"
#include "modules/calendar/planners/form_planner_diario.h"
#include "modules/calendar/planners/form_planner_mensual.h"
#include "modules/calendar/planners/tasks_planner_page.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora::planners {
namespace {

using namespace planner;
using testing::At;

// Collects a command's standard output until end of file. A pipe that can't be opened gives an
// empty string, and the exit status is dropped, so a failed tool shows up as text the caller
// doesn't find. The callers append 2>&1 so that the tool's own error text comes back too and lands
// in the failure message.
std::string Shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// Each test gets a fresh fixture. The helpers add rows, rebuild the calendar query over them and
// hand the forms their services; the static ones turn layout rectangles into mouse positions. The
// forms are locals of the test bodies, so they are gone before the fixture members their services
// point to.
class TPlannerFormsTest : public testing::TEngineModuleTest {
protected:
    TPlannerFormsTest() {
        // Friday 1 June 2040, 08:00.
        Host.Clock = At(2040, 6, 1, 8);
        // EXPECT and not ASSERT, since a fatal assertion returns from its function with a value
        // and can't be used in a constructor.
        EXPECT_TRUE(Module->OpenPermanentDatasets());
        for (const char* name : {"QryAvisosCal", "QryTareasCal"}) Data(name).Open();
    }

    // A task or alarm row as its editor would leave it: its series' bounds
    // in MinTime and MaxTime.
    int AddTask(const char* description, int state, TDateTime start, TDateTime end, int tipo = 0,
                const char* rule = "", TDateTime minTime = 0, TDateTime maxTime = 0) {
        // A minTime or maxTime of 0 means not given, and the row's own start or end is the bound,
        // as for a task that happens once. For a series the caller passes the first occurrence's
        // start and the last one's end, while start and end are those of the current occurrence.
        std::map<std::string, Variant> row = {{"Descripcion", description},
                                              {"Estado", state},
                                              {"PorcHecho", 40},
                                              {"Prioridad", 1},
                                              {"Tipo", tipo},
                                              {"FechaEspIni", start},
                                              {"FechaEspFin", end},
                                              {"FechaIniActual", start},
                                              {"FechaFinActual", end},
                                              {"MinTime", minTime != 0 ? minTime : start},
                                              {"MaxTime", maxTime != 0 ? maxTime : end}};
        // Without a rule the column is left out of the row altogether, not set to an empty string.
        if (*rule) row["mRecurrencia"] = rule;
        // Insert gives back the ids of the rows it was handed. There is one row here, so the front
        // is this task's id.
        return Insert("BdTareas", {row}).front();
    }
    int AddAlarm(const char* description, bool active, TDateTime start, TDateTime end) {
        // The start is stored both whole and split: the floor is the day and the rest the time of
        // day, so 12 June 08:00 gives Fecha 12 June and Hora 8/24. The returned id shows up
        // negated as the item's key in the planners, which keeps an alarm apart from a task with
        // the same id.
        return Insert("BdAvisos", {{{"Descripcion", description},
                                    {"FActivo", active},
                                    {"Tipo", 0},
                                    {"Prioridad", 1},
                                    {"Fecha", Variant(std::floor(start))},
                                    {"Hora", Variant(start - std::floor(start))},
                                    {"FechaIniActual", start},
                                    {"FechaFinActual", end},
                                    {"MinTime", start},
                                    {"MaxTime", end}}})
            .front();
    }

    // The rebuild may leave the query closed or open, so it is opened only if needed. The tests
    // add their rows before they call this.
    TDataSet& Calendar() {
        TDataSet& calendar = Data("QryCalendario");
        Module->RebuildCalendarQuery(calendar, 0);
        if (!calendar.Active()) calendar.Open();
        return calendar;
    }

    TPlannerServices Services() {
        TPlannerServices services;
        AddDataModuleServices(services, *Module);
        // Read at each call, so the planners' today follows Host.Clock and not the machine's date.
        // The expected texts, such as the months or days still to go, rest on this.
        services.Now = [this] { return Host.Clock; };
        // Stands in for the task editor: the asked-for start and end are only recorded, for the
        // test to compare.
        services.NewTaskAt = [this](TDateTime start, TDateTime end) { NewTasks.emplace_back(start, end); };
        services.NewTaskCaption = "Nouvelle tâche";
        services.HeaderText = "Vesora";
        services.Boxes = &Boxes;
        return services;
    }

    // The items of a key, in time order, as "start text" lines.
    static std::vector<std::string> ItemsOf(const TPlannerView& view, int key) {
        // The order is that of the view's own list; nothing is sorted here. A current occurrence
        // is given by its start alone and another one has its attachment added, so "2040-06-10
        // 09:00:00 *" is a later occurrence marked with a star.
        std::vector<std::string> found;
        for (const TPlannerItem& item : view.Items())
            if (item.Key == key)
                found.push_back(testing::Text(recurrence::FromMs(item.Start)) + (item.Current ? "" : " " + item.Attachment));
        return found;
    }
    // Null when the key has no current occurrence in the shown period. The pointer leads into the
    // view's own list, so fetch it again after a drag, or copy the item as the alarm test does.
    static const TPlannerItem* CurrentItem(const TPlannerView& view, int key) {
        for (const TPlannerItem& item : view.Items())
            if (item.Key == key && item.Current) return &item;
        return nullptr;
    }
    // The middle of an item's first piece, and of a cell, in the viewport.
    static QPoint Centre(const TPlannerView& view, TRect rect) {
        // Layout rectangles are in the coordinates of the whole content, mouse events in those of
        // the viewport, so the scroll positions are taken off. A piece at Y 500, 20 high, in a
        // view scrolled down by 300 has its middle at 510 - 300 = 210.
        return QPoint(rect.X + rect.W / 2, rect.Y + rect.H / 2) -
               QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value());
    }
    // Looks for the current occurrence only. An item can have several pieces, and the first in
    // layout order is taken. A missing item is a non-fatal failure, and the test goes on with the
    // point (0, 0).
    static QPoint ItemCentre(const TPlannerView& view, int key) {
        for (const TItemPiece& piece : view.Layout().Pieces())
            if (view.Items()[piece.Item].Key == key && view.Items()[piece.Item].Current) return Centre(view, piece.Rect);
        ADD_FAILURE() << "no item " << key;
        return {};
    }
    // The pointer goes through the midpoint before it reaches the end, so the view sees a movement
    // under way and not just a jump. Events still queued after the release are handled before the
    // caller looks at the result.
    static void Drag(TPlannerView& view, QPoint from, QPoint to) {
        QWidget* viewport = view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QApplication::processEvents();
    }
    // Reads through the table and not through the planner's query, so a test sees what was written
    // back and not just what the view holds.
    TDateTime Stored(const char* table, int id, const char* field) {
        auto open = Table(table);
        open->Open();
        EXPECT_TRUE(open->Locate("IdRegistro", Variant(id), {}));
        return open->FieldByName(field)->AsDateTime();
    }

    testing::TDefaultOptions Defaults;
    // Filled by the NewTaskAt service, one start and end for each request.
    std::vector<std::pair<TDateTime, TDateTime>> NewTasks;
};

// The rows differ in how their MinTime to MaxTime range meets June 2040: inside it, across one or
// both of its ends, or wholly before it. Only the last kind must be missing from the month.
TEST_F(TPlannerFormsTest, TheMonthReadsTheSeriesThatReachItAndExpandsThem) {
    const int pending = AddTask("Pending", 0, At(2040, 6, 5, 9), At(2040, 6, 5, 10));
    // Weekly from 20 May, ten times, now at its third occurrence.
    const int weekly = AddTask("Weekly", 0, At(2040, 6, 3, 9), At(2040, 6, 3, 10), 1, "RRULE:FREQ=WEEKLY;COUNT=10",
                               At(2040, 5, 20, 9), At(2040, 7, 22, 10));
    const int across = AddTask("Across", 1, At(2040, 5, 20, 9), At(2040, 7, 10, 10));
    // Twenty daily occurrences from 1 April end on 20 April, so MaxTime lies before 1 June and the
    // rule has nothing to give in the month.
    const int ended = AddTask("Ended", 0, At(2040, 4, 1, 9), At(2040, 4, 1, 10), 1, "RRULE:FREQ=DAILY;COUNT=20",
                              At(2040, 4, 1, 9), At(2040, 4, 20, 10));
    const int alarm = AddAlarm("Inactive", false, At(2040, 6, 12, 8), At(2040, 6, 12, 9));
    TDataSet& calendar = Calendar();
    // Set before the form is built, to show that the form reads its period without losing a filter
    // already on the dataset. The rows all have priority 1, so the filter itself hides none of
    // them.
    calendar.SetFilter("Prioridad = 1");
    calendar.SetFiltered(true);

    TFormPlannerMensual form(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services());
    form.resize(1000, 900);
    form.show();
    // The tests that look at a planner form's items switch its source on first; the tasks page
    // uses FollowRecord for this.
    form.SetSourceActive(true);
    const TPlannerView& view = *form.Planificador;
    EXPECT_EQ(ItemsOf(view, pending), (std::vector<std::string>{"2040-06-05 09:00:00"}));
    EXPECT_EQ(ItemsOf(view, weekly), (std::vector<std::string>{"2040-06-03 09:00:00", "2040-06-10 09:00:00 *",
                                                               "2040-06-17 09:00:00 *", "2040-06-24 09:00:00 *"}));
    EXPECT_EQ(ItemsOf(view, across).size(), 1u) << "a series from before the month to after it";
    EXPECT_TRUE(ItemsOf(view, ended).empty()) << "a series that ended before the month";
    ASSERT_NE(CurrentItem(view, -alarm), nullptr);
    // An inactive alarm is shown, not left out, and is told apart by this caption colour.
    EXPECT_EQ(CurrentItem(view, -alarm)->CaptionColour, 0xE0E0E0u);
    EXPECT_TRUE(CurrentItem(view, across)->FixedPosition) << "began in May";
    EXPECT_EQ(calendar.Filter(), "Prioridad = 1") << "the window's filter comes back";
    // Hints are the data module's, kept 90 seconds.
    for (std::size_t i = 0; i < view.Items().size(); ++i) {
        const std::string hint = view.OnItemHint(i);
        // The suffix checked next is six characters long, so a longer hint has some text in front
        // of it.
        EXPECT_GT(hint.size(), 6u);
        EXPECT_EQ(hint.substr(hint.size() - 6), "{<90>}");
    }

    // Next month: the weekly series goes on, the single task is gone.
    form.Botonera()->AccPagSig->trigger();
    // 1, 8, 15 and 22 July, the last four of the ten. The current occurrence is still 3 June, so
    // all four come from expanding the rule.
    EXPECT_EQ(ItemsOf(view, weekly).size(), 4u);
    EXPECT_TRUE(ItemsOf(view, pending).empty());
    EXPECT_EQ(form.Botonera()->LblInfoFecha->text().toStdString(), "  Juillet - 2040 (manque 1 mois)");
    EXPECT_EQ(form.Botonera()->cbMes->currentText().toStdString(), "Juillet");
    EXPECT_TRUE(form.Botonera()->AccHoy->isEnabled());
    form.Botonera()->AccHoy->trigger();
    EXPECT_FALSE(form.Botonera()->AccHoy->isEnabled());
    // A year below 1 leaves the planner where it is, without a box.
    form.Botonera()->seAnio->setValue(0);
    EXPECT_EQ(view.Period().Year, 2040);
    form.Botonera()->seAnio->setValue(204);
    EXPECT_EQ(view.Period().Year, 204) << "each typed year from 1 moves";
    EXPECT_TRUE(Boxes.Shown.empty());
}

// In the month planner a row is a day, so a drag straight down changes the date and keeps the time
// of day.
TEST_F(TPlannerFormsTest, APendingTaskDraggedToAnotherDayIsWrittenBackAndAFinishedOneStays) {
    const int pending = AddTask("Pending", 0, At(2040, 6, 5, 9), At(2040, 6, 5, 10));
    const int finished = AddTask("Finished", 2, At(2040, 6, 6, 9), At(2040, 6, 6, 10));
    TDataSet& calendar = Calendar();
    TFormPlannerMensual form(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services());
    form.resize(1000, 900);
    form.show();
    // Mouse positions are worked out from the layout, so the window has to be on screen before
    // they are taken. The drags mean nothing otherwise, hence the fatal ASSERT.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SetSourceActive(true);
    TPlannerView& view = *form.Planificador;

    // 5 June to 8 June: three rows down.
    const QPoint from = ItemCentre(view, pending);
    Drag(view, from, from + QPoint(0, 3 * view.Layout().RowHeight()));
    // The message after an EXPECT is evaluated only when it fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
    EXPECT_DOUBLE_EQ(Stored("BdTareas", pending, "FechaEspIni"), At(2040, 6, 8, 9));
    EXPECT_DOUBLE_EQ(Stored("BdTareas", pending, "FechaEspFin"), At(2040, 6, 8, 10));
    // Lets the event loop run, so that the item looked at next comes from the rows as read after
    // the write.
    QTest::qWait(10);
    ASSERT_NE(CurrentItem(view, pending), nullptr);
    EXPECT_EQ(CurrentItem(view, pending)->Start, recurrence::ToMs(At(2040, 6, 8, 9))) << "read again";
    // The 0 stands for no selection, so that an empty optional isn't dereferenced.
    EXPECT_EQ(view.Selected().has_value() ? view.Items()[*view.Selected()].Key : 0, pending);
    EXPECT_EQ(Module->PlannerEditKind, 0);

    // Worked out only now, because the first drag made the view read its items again and the
    // finished task's piece may have moved.
    const QPoint other = ItemCentre(view, finished);
    Drag(view, other, other + QPoint(0, 3 * view.Layout().RowHeight()));
    EXPECT_DOUBLE_EQ(Stored("BdTareas", finished, "FechaEspIni"), At(2040, 6, 6, 9));
    EXPECT_EQ(Module->PlannerEditKind, 0) << "no change mode left behind";
}

// Moving and resizing are separate permissions: an inactive alarm has FixedSize but not
// FixedPosition. The alarm from 00:00 to 23:59 goes to the header and not among the hours.
TEST_F(TPlannerFormsTest, AnInactiveAlarmMovesOnTheDayPlannerButDoesNotResize) {
    const int alarm = AddAlarm("Inactive", false, At(2040, 6, 12, 8), At(2040, 6, 12, 9));
    const int allDay = AddAlarm("All day", true, At(2040, 6, 12), At(2040, 6, 12, 23, 59));
    TDataSet& calendar = Calendar();
    TFormPlannerDiario form(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), false);
    form.resize(900, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.SetSourceActive(true);
    // The clock stands at 1 June, so the planner has to be taken to the alarms' day.
    form.Botonera()->GoToDate(At(2040, 6, 12));
    TPlannerView& view = *form.Planificador;
    ASSERT_NE(CurrentItem(view, -alarm), nullptr);
    EXPECT_FALSE(CurrentItem(view, -alarm)->InHeader);
    EXPECT_TRUE(CurrentItem(view, -allDay)->InHeader);
    // A copy, so that it doesn't depend on the view's list staying as it is.
    const TPlannerItem inactive = *CurrentItem(view, -alarm);
    EXPECT_FALSE(inactive.FixedPosition);
    EXPECT_TRUE(inactive.FixedSize);
    // Asks the layout directly for a resize by 40 pixels; no value means it refuses.
    EXPECT_FALSE(view.Layout().Resize(inactive, {0, 40}).has_value());

    // Two slots down: 09:00.
    view.SetTopRow(14);
    // Taken after the scrolling, since the position depends on it. With half-hour rows from
    // midnight, row 14 is 07:00 and the alarm at 08:00 is row 16, near the top of the viewport;
    // two rows further down is one hour later.
    const QPoint from = ItemCentre(view, -alarm);
    Drag(view, from, from + QPoint(0, 2 * view.Layout().RowHeight()));
    EXPECT_TRUE(Host.ErrorLog.empty()) << Host.ErrorLog.front();
    EXPECT_DOUBLE_EQ(Stored("BdAvisos", alarm, "FechaIniActual"), At(2040, 6, 12, 9));
    EXPECT_DOUBLE_EQ(Stored("BdAvisos", alarm, "FechaFinActual"), At(2040, 6, 12, 10));
}

TEST_F(TPlannerFormsTest, TheDayToolbarsHoursAndWeeks) {
    // Has to be off before the form is built, so that it starts from the defaults and not from
    // settings kept earlier.
    Comun::Options().chbParamVentanas = false;
    TDataSet& calendar = Calendar();
    TFormPlannerDiario day(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), false);
    TFormBotoneraPlannerDiaBasico& bar = *day.Botonera();
    const TPlannerView& view = *day.Planificador;
    // Not remembered: two days, the whole day with 08:00-18:00 active,
    // occupation shown, fit width on, the first busy hour on.
    EXPECT_EQ(view.Period().Days, 2);
    EXPECT_EQ(view.Period().Unit, 30);
    EXPECT_EQ(view.Period().DisplayStart, 0);
    // DisplayEnd is the last slot shown, counted from 0: 48 half hours run from 0 to 47. ActiveEnd
    // is the slot after the last active one, so 18:00 is 36 there, while the working-hours view
    // below ends at 35.
    EXPECT_EQ(view.Period().DisplayEnd, 47);
    EXPECT_EQ(view.ActiveStart, 16);
    EXPECT_EQ(view.ActiveEnd, 36);
    EXPECT_TRUE(view.ShowOccupation);
    EXPECT_TRUE(bar.AccAjustarAnchura->isChecked() && bar.AccIrHoraOcupada->isChecked());
    EXPECT_FALSE(bar.AccHoy->isEnabled()) << "today is shown";

    bar.AccHorarioTrabajo->trigger();
    EXPECT_EQ(view.Period().DisplayStart, 16);
    EXPECT_EQ(view.Period().DisplayEnd, 35);
    EXPECT_FALSE(bar.AccIrHoraOcupada->isEnabled());
    bar.AccHorarioTrabajo->trigger();
    bar.AccAjustarAltura->trigger();
    // Fitting the height makes the slots one hour long, so the day runs from 0 to 23. Ending the
    // fit brings back the half hours.
    EXPECT_EQ(view.Period().Unit, 60);
    EXPECT_EQ(view.Period().DisplayEnd, 23);
    bar.AccAjustarAltura->trigger();
    EXPECT_EQ(view.Period().Unit, 30);
    EXPECT_EQ(view.Period().DisplayEnd, 47);

    bar.seDias->setValue(40);
    // The spin box holds the value at its upper limit of 31, and the planner takes the limited
    // value, not the 40.
    EXPECT_EQ(bar.seDias->value(), 31);
    EXPECT_EQ(view.Period().Days, 31);
    bar.AccPagSig->trigger();
    // A page of the day planner is one day, even with 31 days shown.
    EXPECT_EQ(bar.ShownDay(), At(2040, 6, 2));
    EXPECT_EQ(bar.LblInfoFecha->text().toStdString(), "  2-jui-2040 (manque 1 jour)");

    // The last argument chooses the week planner: it starts on a Monday, shows five days by
    // default and pages by weeks.
    TFormPlannerDiario week(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), true);
    TFormBotoneraPlannerDiaBasico& weekBar = *week.Botonera();
    EXPECT_EQ(weekBar.ShownDay(), At(2040, 5, 28)) << "Friday 1 June's Monday";
    EXPECT_EQ(week.Planificador->Period().Days, 5);
    EXPECT_FALSE(weekBar.AccHoy->isEnabled());
    EXPECT_EQ(weekBar.AccPagSig->text().toStdString(), "Semaine suivante");
    weekBar.edFecha->setText("14/06/2040");  // a Thursday
    EXPECT_EQ(weekBar.ShownDay(), At(2040, 6, 11));
    EXPECT_TRUE(weekBar.AccHoy->isEnabled());
    weekBar.AccSemana7->trigger();
    EXPECT_EQ(week.Planificador->Period().Days, 7);
    // The date picker, captioned with the command's hint, opens on the shown
    // Monday; a Thursday picked shows the week from the Monday before it.
    ui::testing::Fakes().Dialogs.ExpectDialog("FmCalendario", [](QDialog& d) {
        // The cast relies on the expected name, which is that of the date picker. This handler is
        // registered before the command opens the picker, and its click on accept closes it.
        auto& picker = static_cast<TFmCalendario&>(d);
        EXPECT_EQ(d.windowTitle().toStdString(), "Choisir la semaine du planificateur");
        EXPECT_EQ(picker.GetDate(), ui::Date(std::chrono::year(2040), std::chrono::June, std::chrono::day(11)));
        picker.SetDate(ui::Date(std::chrono::year(2040), std::chrono::June, std::chrono::day(21)));
        picker.BtnAceptar->click();
    });
    weekBar.AccFecha->trigger();
    ui::testing::Fakes().Dialogs.Verify();
    EXPECT_EQ(weekBar.ShownDay(), At(2040, 6, 18));
    EXPECT_EQ(weekBar.edFecha->text().toStdString(), "18/06/2040");

    // Closing keeps the settings; remembered, the next show starts from them.
    week.FormClose();
    // Turned on only after the close: the settings are kept with it off as well, and it decides
    // only whether a new form starts from them. The week then opens with the seven days chosen
    // above and not the default five.
    Comun::Options().chbParamVentanas = true;
    TFormPlannerDiario again(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), true);
    EXPECT_EQ(again.Planificador->Period().Days, 7);
    EXPECT_TRUE(again.Botonera()->AccSemana7->isChecked());
}

// The options' time slot, working day and occupancy basis reach a day
// planner once each changes: the active rows follow the working day, the
// working-hours view is shown anew over it, and a slot chosen while the
// planner is fitted to its height waits for the fitting to end.
TEST_F(TPlannerFormsTest, TheOptionsSlotWorkingDayAndOccupancyReachTheDayPlanner) {
    Comun::Options().chbParamVentanas = false;
    // ApplyOptions writes the applied values into the global options, so the block is copied here
    // and put back at the end. The reference below sees each change as it is made.
    const TPlannerBlock kept = Comun::Options().DayPlanner;
    TFormPlannerDiario day(nullptr, Calendar(), nullptr, nullptr, nullptr, nullptr, Services(), false);
    TFormBotoneraPlannerDiaBasico& bar = *day.Botonera();
    const TPlannerView& view = *day.Planificador;
    const TPlannerBlock& block = Comun::Options().DayPlanner;

    // Slot in minutes, working day as fractions of a day, then the occupancy mode. With 15-minute
    // slots 09:00 is 9 * 4 = 36 and 17:00 is 17 * 4 = 68.
    bar.ApplyOptions(15, 9.0 / 24, 17.0 / 24, 1);
    EXPECT_EQ(view.Period().Unit, 15);
    EXPECT_EQ(view.ActiveStart, 36);
    EXPECT_EQ(view.ActiveEnd, 68);
    EXPECT_EQ(view.OccupationBasis, TOccupationBasis::Active);
    EXPECT_DOUBLE_EQ(block.WorkStartApplied, 9.0 / 24);
    EXPECT_DOUBLE_EQ(block.WorkEndApplied, 17.0 / 24);
    EXPECT_EQ(int(block.OccupancyModeApplied), 1);

    // Showing the working hours only: they are shown again over the new day.
    bar.AccHorarioTrabajo->trigger();
    ASSERT_TRUE(bar.AccHorarioTrabajo->isChecked());
    bar.ApplyOptions(15, 7.0 / 24, 19.0 / 24, 0);
    EXPECT_TRUE(bar.AccHorarioTrabajo->isChecked());
    EXPECT_EQ(view.Period().DisplayStart, 28);
    // 19:00 is slot 76, and the last slot shown is the one before it.
    EXPECT_EQ(view.Period().DisplayEnd, 75);
    EXPECT_EQ(int(block.OccupancyModeApplied), 0);
    bar.AccHorarioTrabajo->trigger();

    // Fitted to the height: the slot waits.
    bar.AccAjustarAltura->trigger();
    EXPECT_EQ(view.Period().Unit, 60);
    bar.ApplyOptions(20, 7.0 / 24, 19.0 / 24, 0);
    EXPECT_EQ(view.Period().Unit, 60);
    bar.AccAjustarAltura->trigger();
    // The 20 asked for during the fit, not the 15 in force before it.
    EXPECT_EQ(view.Period().Unit, 20);
    Comun::Options().DayPlanner = kept;
}

// Prints twice through a service that writes a PDF, first declined and then accepted, and reads
// the file back with the pdffonts, pdftotext and pdfinfo tools, which have to be installed, as
// does the DejaVu Serif font.
TEST_F(TPlannerFormsTest, PrintingTheMonthGivesALandscapePdfWithTheTitleAndTheItems) {
    AddTask("Rapport trimestriel", 1, At(2040, 6, 5, 9), At(2040, 6, 5, 10));
    AddAlarm("Dentiste", true, At(2040, 6, 12, 8), At(2040, 6, 12, 9));
    TDataSet& calendar = Calendar();
    const std::string pdf = (Folder / "planner.pdf");
    TPlannerServices services = Services();
    services.Print = PrintToPdf(pdf);
    services.FooterText = "Pied de page";
    TFormPlannerMensual form(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, services);
    form.resize(1000, 900);
    form.SetSourceActive(true);

    Boxes.Answers = {false};
    form.Botonera()->AccImprimir->trigger();
    // The file can't be opened because it was never made: a declined question must leave nothing
    // behind.
    EXPECT_FALSE(std::ifstream(pdf).good()) << "declined";
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous imprimer le contenu du planificateur ?");
    EXPECT_TRUE(Boxes.LastDefaultSecond);

    // The header and footer in the settings' print font.
    Comun::Options().edFontImp.Name = "DejaVu Serif";
    // Style 1 is bold, as the font name looked for in the PDF shows. Both settings are changed
    // before the second print, which has to pick them up.
    Comun::Options().edFontImp.Style = 1;
    Boxes.Answers = {true};
    form.Botonera()->AccImprimir->trigger();
    EXPECT_NE(Shell("pdffonts '" + pdf + "' 2>&1").find("DejaVuSerif-Bold"), std::string::npos);
    // With -layout the text keeps its place on the page, so the header text to the right of the
    // title comes after it in the output, and the next search starts from the title.
    const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>&1");
    // The title, then the header text 20 blanks to its right.
    const std::size_t title = text.find("Planificateur mensuel [Juin 2040]");
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_NE(text.find("Vesora", title), std::string::npos) << text;
    EXPECT_NE(text.find("Rapport"), std::string::npos) << text;
    EXPECT_NE(text.find("Dentiste"), std::string::npos) << text;
    EXPECT_NE(text.find("Pied de page"), std::string::npos) << text;
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>&1");
    int width = 0, height = 0;
    const std::size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    // A blank in the format matches any run of blanks, so the padding after the colon doesn't
    // matter. A line with 842 x 595 gives the two numbers and a result of 2; the sizes have to be
    // whole numbers.
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %d x %d", &width, &height), 2) << info;
    EXPECT_GT(width, height) << "landscape";
}

// The page works on the tasks query and not on the calendar. It only shows tasks: editing goes
// through the action handed in and a new task through the service.
TEST_F(TPlannerFormsTest, TheTasksPageShowsLaterOccurrencesAndAddsTasksOnSelectedDays) {
    const int weekly = AddTask("Weekly", 0, At(2040, 6, 3, 9), At(2040, 6, 3, 10), 1, "RRULE:FREQ=WEEKLY;COUNT=10",
                               At(2040, 5, 20, 9), At(2040, 7, 22, 10));
    TDataSet& tasks = Data("QryTareas");
    tasks.Open();
    QMenu menuGrid;
    QAction edit("Editer", nullptr);
    int edits = 0;
    // Counts the triggers, in place of a real editor.
    QObject::connect(&edit, &QAction::triggered, [&] { ++edits; });
    const std::string pdf = (Folder / "tasks.pdf");
    TPlannerServices services = Services();
    services.Print = PrintToPdf(pdf);
    TTasksPlannerPage page(nullptr, tasks, &menuGrid, &edit, services);
    page.resize(900, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.FollowRecord(true);
    TPlannerView& view = *page.Planificador;
    EXPECT_EQ(ItemsOf(view, weekly), (std::vector<std::string>{"2040-06-03 09:00:00", "2040-06-10 09:00:00 *",
                                                               "2040-06-17 09:00:00 *", "2040-06-24 09:00:00 *"}));
    // On this page nothing can be dragged or resized, not even a pending task, which the month
    // form does let move.
    for (const TPlannerItem& item : view.Items()) EXPECT_TRUE(item.FixedPosition && item.FixedSize);

    // The pop-up over a later occurrence remembers it; over the current one not.
    for (const TItemPiece& piece : view.Layout().Pieces()) {
        const TPlannerItem& item = view.Items()[piece.Item];
        const QPoint at = Centre(view, piece.Rect);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        // The pop-up is closed before the next piece is tried.
        menuGrid.hide();
        EXPECT_EQ(page.PopupOccurrence().has_value(), !item.Current);
        if (!item.Current) {
            EXPECT_DOUBLE_EQ(page.PopupOccurrence()->first, recurrence::FromMs(item.Start));
        }
    }
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, ItemCentre(view, weekly));
    EXPECT_EQ(edits, 1);

    // Three days selected: a new task from the first to the last.
    view.SetSelection({0, 2, 4});
    page.Botonera->AccNuevoItem->trigger();
    ASSERT_EQ(NewTasks.size(), 1u);
    // Rows count from 0 at 1 June, so rows 2 to 4 are 3 to 5 June. Both ends are midnight, the
    // last being the start of the last selected day.
    EXPECT_DOUBLE_EQ(NewTasks[0].first, At(2040, 6, 3));
    EXPECT_DOUBLE_EQ(NewTasks[0].second, At(2040, 6, 5));
    EXPECT_FALSE(view.Selection().Valid());

    if (const char* folder = std::getenv("VESORA_SCREENSHOT_DIR")) {
        EXPECT_TRUE(page.grab().save(QString(folder) + "/planner_tasks_page.png"));
    }

    page.Botonera->AccPagAnt->trigger();
    EXPECT_EQ(view.Period().Month, 5);
    // The series began on 20 May, so its bounds do reach this month, but the expansion goes
    // forward from the current occurrence on 3 June.
    EXPECT_TRUE(ItemsOf(view, weekly).empty()) << "the occurrences before the current one are past";

    Boxes.Answers = {true};
    page.Botonera->AccImprimir->trigger();
    const std::string text = Shell("pdftotext -layout '" + pdf + "' - 2>&1");
    EXPECT_NE(text.find("Planificateur mensuel [Tâches: Mai 2040]"), std::string::npos) << text;
}

// The three modes with a few hundred items at 1280 x 1024; with
// VESORA_SCREENSHOT_DIR set each is saved there as a picture.
TEST_F(TPlannerFormsTest, ScreensOfTheThreeModesWithAFewHundredItems) {
    // A fixed seed, so that repeated runs draw the same items. The checks below hold for any
    // values in the ranges and don't rest on particular ones.
    std::mt19937 random(2040);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::vector<std::map<std::string, Variant>> tasks, alarms;
    static const char* const words[] = {"Réunion", "Rapport", "Appel", "Dentiste", "Budget", "Livraison"};
    for (int i = 0; i < 300; ++i) {
        const TDateTime start = At(2040, 6, pick(1, 30), pick(7, 19), pick(0, 3) * 15);
        // A 96th of a day is 15 minutes, so an item lasts from a quarter of an hour to two hours.
        // The latest start is 19:45 and the latest end 21:45, so none runs past midnight.
        const TDateTime end = start + pick(1, 8) / 96.0;
        // The index makes each caption unique. Even numbers become tasks and odd ones alarms, so
        // of the six words the tasks get Réunion, Appel and Budget and the alarms the other three.
        const std::string caption = std::string(words[i % 6]) + " " + std::to_string(i);
        std::map<std::string, Variant> row = {{"Descripcion", caption}, {"Prioridad", pick(0, 2)}, {"Tipo", 0},
                                              {"FechaIniActual", start}, {"FechaFinActual", end},
                                              {"MinTime", start},        {"MaxTime", end}};
        if (i % 2 == 0) {
            row["Estado"] = pick(0, 4);
            row["PorcHecho"] = pick(0, 10) * 10;
            row["FechaEspIni"] = start;
            row["FechaEspFin"] = end;
            tasks.push_back(row);
        } else {
            // One of the five equally likely values is 0, so about one alarm in five is inactive.
            row["FActivo"] = pick(0, 4) != 0;
            row["Fecha"] = Variant(std::floor(start));
            row["Hora"] = Variant(start - std::floor(start));
            alarms.push_back(row);
        }
    }
    Insert("BdTareas", tasks);
    Insert("BdAvisos", alarms);
    // Twenty weeks from 7 May end on 17 September, and 4 June is the fifth occurrence, so the
    // month has both a current and expanded ones.
    AddTask("Point hebdomadaire", 0, At(2040, 6, 4, 9), At(2040, 6, 4, 10), 1, "RRULE:FREQ=WEEKLY;COUNT=20",
            At(2040, 5, 7, 9), At(2040, 9, 17, 10));
    // Three whole days around 12 June, the day the week and day planners are taken to, so each
    // mode has an item longer than a day.
    AddTask("Congrès", 1, At(2040, 6, 11), At(2040, 6, 13, 23, 59));
    TDataSet& calendar = Calendar();
    const char* folder = std::getenv("VESORA_SCREENSHOT_DIR");
    // Returns nothing, which ASSERT needs. A failed ASSERT leaves only this lambda, so the other
    // modes are still tried.
    auto check = [&](QWidget& form, const TPlannerView& view, const char* name) {
        form.resize(1280, 1024);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Every item of the period is drawn somewhere.
        std::set<std::size_t> drawn;
        // An item can have several pieces, and the set counts it once. Equal sizes then mean that
        // no item is without a piece; the check after it keeps an empty period from passing.
        for (const TItemPiece& piece : view.Layout().Pieces()) drawn.insert(piece.Item);
        EXPECT_EQ(drawn.size(), view.Items().size()) << name;
        EXPECT_GT(view.Items().size(), 5u) << name;
        if (folder != nullptr) {
            EXPECT_TRUE(form.grab().save(QString(folder) + "/" + name));
        }
    };
    TFormPlannerMensual month(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services());
    month.SetSourceActive(true);
    check(month, *month.Planificador, "planner_month.png");
    Comun::Options().chbParamVentanas = false;
    TFormPlannerDiario week(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), true);
    week.SetSourceActive(true);
    // 12 June is a Tuesday, so this shows the week from Monday 11 June.
    week.Botonera()->GoToDate(At(2040, 6, 12));
    check(week, *week.Planificador, "planner_week.png");
    TFormPlannerDiario day(nullptr, calendar, nullptr, nullptr, nullptr, nullptr, Services(), false);
    day.SetSourceActive(true);
    day.Botonera()->GoToDate(At(2040, 6, 12));
    check(day, *day.Planificador, "planner_day.png");
}

}  // namespace
}  // namespace vesora::planners
