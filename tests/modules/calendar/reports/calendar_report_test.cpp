// The calendar report over a calendar window that shows a month, read back
// from its PDF: the alarms by their next activation and the tasks whose span
// touches the period, the month calendars drawn as text, the year in
// landscape without lists, the data selector; and its chooser, which gives
// the window its queries and year back after a report, also a failing one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>

#include "data/calendar_fields.h"
#include "modules/calendar/reports/calendar_report.h"
#include "modules/calendar/reports/calendar_report_chooser.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "reports_fixture.h"

namespace vesora::testing {
namespace {

using namespace InformesCalendario;
using ui::testing::Fakes;

// Runs calendar reports over stored alarms and tasks with a fake calendar window, then checks the
// text read back from the printed result, and drives the chooser dialog on the same data. The
// fixture stores two alarms and two tasks and replaces the runner's display step with one that
// collects titles and texts, one entry for each run. The window and the runner work on the same
// two queries, so a filter set for a report is visible on the window's side. The chooser tests
// rely on this to check that filters and year are put back once the dialog closes.
Date DateOf(int year, int month, int day) {
    return Date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                std::chrono::day{static_cast<unsigned>(day)}};
}

// The calendar window as the report sees it: its two queries, a quarter
// strip around March 2027 with events on 5 March, and a year view.
class TFakeCalendar : public TCalendarReportHost {
public:
    TFakeCalendar(TDataSet& alarms, TDataSet& tasks) : alarms_(alarms), tasks_(tasks) {
        for (int month = 2; month <= 4; ++month) quarter_.emplace_back(DateOf(2027, month, 1));
        // The loop adds February, March and April, so index 1 is March.
        quarter_[1].AddDayHint(5, "Dentiste");
        // Going through ShowYear fills the twelve months and also leaves 2027 as the first entry
        // of Years, which is why a test looks at the last entry.
        ShowYear(2027);
    }
    std::string Caption() const override { return "Calendrier"; }
    // Six pages; the chooser adds a seventh tab of its own, the range from date to date.
    std::vector<std::string> PageCaptions() const override {
        return {"Aujourd'hui", "Jour", "Semaine", "Mois", "Année", "Données"};
    }
    // The chooser opens on this page.
    int ActivePage() const override { return ctMonth; }
    int DataSelector() const override { return Selector; }
    std::string DataSelectorText() const override { return "Alarmes et tâches"; }
    TCalendarReportDefaults Defaults() const override {
        TCalendarReportDefaults defaults;
        defaults.DayDate = EncodeDate(2027, 3, 10);
        defaults.DayCount = 3;
        defaults.WeekDate = EncodeDate(2027, 3, 8);
        defaults.Month = EncodeDate(2027, 3, 1);
        defaults.Year = 2027;
        defaults.DataDate = EncodeDate(2027, 3, 10);
        // The range begins as a single day, the one the fixture sets on the clock.
        defaults.RangeStart = defaults.RangeEnd = EncodeDate(2027, 2, 1);
        return defaults;
    }
    TDataSet& AlarmsQuery() override { return alarms_; }
    TDataSet& TasksQuery() override { return tasks_; }
    // Years are counted from 1900, so 2027 has index 127; YearText and SetYearIndex use the same
    // base.
    int YearIndex() const override { return yearIndex_; }
    std::string YearText() const override { return std::to_string(1900 + yearIndex_); }
    void SetYearIndex(int index) override { ShowYear(1900 + index); }
    // Rebuilds the twelve months, so pointers handed out earlier by YearCalendars no longer hold
    // and must be fetched again after a change of year. Each call is recorded, including one that
    // puts the old year back.
    void ShowYear(int year) override {
        yearIndex_ = year - 1900;
        Years.push_back(year);
        year_.clear();
        for (int month = 1; month <= 12; ++month) year_.emplace_back(DateOf(year, month, 1));
    }
    // The pointers lead into this object's own vector, which is filled in the constructor and not
    // changed afterwards, so they last as long as the fake window.
    std::vector<const MonthCalendarModel*> QuarterCalendars() const override {
        std::vector<const MonthCalendarModel*> months;
        for (const auto& month : quarter_) months.push_back(&month);
        return months;
    }
    std::vector<const MonthCalendarModel*> YearCalendars() const override {
        std::vector<const MonthCalendarModel*> months;
        for (const auto& month : year_) months.push_back(&month);
        return months;
    }
    std::string DataPeriodText(bool upTo, TDateTime date) const override {
        return (upTo ? "Evénements jusqu'au " : "Evénements du ") + DateToStr(date);
    }
    // Records the request instead of printing, so a test can check the title and whether print was
    // asked.
    void PrintTodayGrid(const std::string& title, bool print) override { Today.emplace_back(title, print); }

    int Selector = dsAlarmsAndTasks;
    std::vector<int> Years;
    std::vector<std::pair<std::string, bool>> Today;

private:
    TDataSet& alarms_;
    TDataSet& tasks_;
    int yearIndex_ = 0;
    std::vector<MonthCalendarModel> quarter_;
    std::vector<MonthCalendarModel> year_;
};

class CalendarReportTest : public TCalendarReportsTest {
protected:
    CalendarReportTest()
        : Calendar(Query("QryAvisosCal"), Query("QryTareasCal")), Runner(Calendar, TListReportServices{}) {
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Comun::Options().chbParamVentanas = true;
        // Takes the place of the preview: the report is printed and read back at once. The count
        // of texts so far gives each run its own name, calendrier0, calendrier1 and so on.
        Runner.ShowReport = [this](report::TQuickRep& report) {
            Titles.push_back(report.ReportTitle);
            Texts.push_back(Printed(report, "calendrier" + std::to_string(Texts.size())));
        };
        // One alarm falls in March and the other in April, so each month's report has one to list
        // and one to leave out.
        AddAlarm("Dentiste", At(2027, 3, 5), 9, {{"Notas", Variant("Apporter la radio")}});
        AddAlarm("Loyer du mois", At(2027, 4, 5), 8, {{"Tipo", Variant(1)}});
        // Covers the whole of March without starting or ending in it, so the March report finds it
        // only through the filter's spanning clause.
        AddTaskSpan("Chantier de la cave", At(2027, 2, 1, 8), At(2027, 4, 30, 18));
        // Lies entirely in May, outside the months the tests print.
        AddTaskSpan("Vacances", At(2027, 5, 3, 8), At(2027, 5, 14, 18));
        // The queries are asked for again once the rows are stored; Calendar took its references
        // before these rows existed.
        Query("QryAvisosCal");
        Query("QryTareasCal");
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Writes the span twice, as the task's own start and end and into FechaIniActual and
    // FechaFinActual. The period filter compares the latter two, so a task meant to show in a
    // month needs them.
    void AddTaskSpan(const std::string& description, TDateTime start, TDateTime end) {
        AddTask(description, CalendarFields::DateOnly(start), start, end,
                {{"FechaIniActual", When(start)}, {"FechaFinActual", When(end)}});
    }
    // Prints one month of 2027. The fixed arguments ask for landscape, which the first test counts
    // on when it expects a portrait page.
    void RunMonth(int month, bool quarter = false, bool notes = true) {
        const TPeriod period = MonthPeriod(2027, month);
        Runner.RunCalendarReport(ctMonth, quarter, 1, notes, false, 1, false, period.Start, period.End);
    }

    // Declared before Runner, which is built from it, so it is also destroyed after it.
    TFakeCalendar Calendar;
    TCalendarReportRunner Runner;
    std::vector<std::string> Titles, Texts;
};

TEST_F(CalendarReportTest, AMonthListsAlarmsByNextActivationAndTasksTouchingIt) {
    RunMonth(3);
    ASSERT_EQ(Texts.size(), 1u);
    const std::string& march = Texts[0];
    ExpectInOrder(march, {"Rapport de Vesora", "Liste mensuelle de Vesora",
                          "Calendrier du 01/03/2027 au 31/03/2027", "Alarmes", "Priorité", "Date de l'alarme",
                          "Description de l'alarme", "Action", "Dentiste", "Apporter la radio", "Tâches",
                          "Date de la tâche", "État", "Description de la tâche", "Chantier de la cave", "Page 1"});
    EXPECT_FALSE(Has(march, "Loyer du mois")) << "next activated in April";
    EXPECT_FALSE(Has(march, "Vacances"));
    // The stored fields have Spanish names; none of these Spanish words may reach the French
    // report.
    for (const char* spanish : {"Avisos", "Tareas", "Prioridad", "Descripción", "Acción"})
        EXPECT_FALSE(Has(march, spanish)) << spanish;
    EXPECT_FALSE(Has(march, "mars 2027")) << "no calendars asked";
    // Portrait whatever the orientation asked outside the year.
    EXPECT_TRUE(Has(PdfInfo(), "595 x 842 pts (A4)")) << PdfInfo();

    // In April the task is listed because it ends on the 30th, and the rent because its next
    // activation is the 5th.
    RunMonth(4, false, false);
    ExpectInOrder(Texts[1], {"Loyer du mois", "Chantier de la cave"});
    EXPECT_FALSE(Has(Texts[1], "Dentiste"));
    EXPECT_FALSE(Has(Texts[1], "Apporter la radio"));

    // An empty period keeps both headings.
    const TPeriod none = DayPeriod(EncodeDate(2027, 3, 10), 0);
    // With a count of 0 the period holds no day, so even the task that runs through 10 March must
    // stay out.
    Runner.RunCalendarReport(ctDay, false, 0, true, false, 0, false, none.Start, none.End);
    ExpectInOrder(Texts[2], {"Alarmes", "Tâches"});
    EXPECT_FALSE(Has(Texts[2], "Dentiste"));
    EXPECT_FALSE(Has(Texts[2], "Chantier"));
}

TEST_F(CalendarReportTest, TheQuarterStripPrintsItsMonthsAsTextAndMarksEventDays) {
    RunMonth(3, true);
    // The three months stand side by side, so their captions are read before the days; 28, 31 and
    // 30 are the last days of February, March and April.
    ExpectInOrder(Texts[0], {"Liste mensuelle de Vesora", "février 2027", "mars 2027", "avril 2027", "28", "31",
                             "30", "Alarmes", "Dentiste"});
    EXPECT_TRUE(Has(Texts[0], "lun."));
    // Each of the three months draws a 5, but only March has an event on that day, so exactly one
    // may be bold.
    int boldFives = 0;
    // The text read back carries no font style, so the drawn items of the report itself are
    // examined.
    const report::TQuickRep* report = Runner.LastReport();
    ASSERT_NE(report, nullptr);
    // An item must consist of the single line "5", which keeps 15 and 25 out of the count.
    for (const auto& item : report->QRPrinter().Page(1).Items)
        if (item.Kind == report::TItemKind::Text && item.Lines == std::vector<std::string>{"5"})
            boldFives += (item.Font.Style & report::fsBold) != 0;
    EXPECT_EQ(boldFives, 1) << "5 March carries an event";
}

TEST_F(CalendarReportTest, ALandscapeYearHoldsTwelveMonthsOnOnePageAndNoLists) {
    const TPeriod year = YearPeriod(2028);
    Runner.RunCalendarReport(ctYear, false, 1, true, false, 1, false, year.Start, year.End);
    ASSERT_EQ(Texts.size(), 1u);
    // The window was showing 2027; the runner made it show the period's year to obtain the months
    // to draw.
    EXPECT_EQ(Calendar.Years.back(), 2028);
    EXPECT_TRUE(Has(Texts[0], "Rapport de Vesora : année 2028"));
    ExpectInOrder(Texts[0], {"janvier 2028", "février 2028", "mars 2028"});
    for (const char* month : {"avril 2028", "juin 2028", "septembre 2028", "décembre 2028"})
        EXPECT_TRUE(Has(Texts[0], month)) << month;
    EXPECT_FALSE(Has(Texts[0], "Alarmes"));
    EXPECT_FALSE(Has(Texts[0], "Dentiste"));
    const std::string info = PdfInfo();
    // The spacing is that of the tool's aligned output, so the whole string has to match, and the
    // line break keeps 10 or more pages from passing as 1.
    EXPECT_TRUE(Has(info, "Pages:           1\n")) << info;
    EXPECT_TRUE(Has(info, "842 x 595 pts (A4)")) << info;
}

// The selector drops the task rows, not their section: the heading stays, while a task that the
// March report otherwise lists is gone.
TEST_F(CalendarReportTest, AlarmsOnlyListsNoTask) {
    Calendar.Selector = dsAlarmsOnly;
    RunMonth(3);
    EXPECT_TRUE(Has(Texts[0], "Dentiste"));
    EXPECT_TRUE(Has(Texts[0], "Tâches"));
    EXPECT_FALSE(Has(Texts[0], "Chantier de la cave"));
}

// The preview shows the runner's report: it closes before that report goes,
// at the next run or with the runner.
TEST_F(CalendarReportTest, ThePreviewClosesBeforeItsReportGoes) {
    // Finds open previews among the top-level widgets by object name. A QPointer turns null when
    // its widget is destroyed, so the checks below tell a deleted preview from one merely hidden.
    const auto previews = [] {
        std::vector<QPointer<QWidget>> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == "FormQRepPreview") found.emplace_back(widget);
        return found;
    };
    const TPeriod march = MonthPeriod(2027, 3);
    {
        // A runner of its own, without the fixture's ShowReport, so that the real preview opens.
        // The inner scope ends its life before the last check.
        TCalendarReportRunner runner(Calendar, TListReportServices{});
        runner.RunCalendarReport(ctMonth, false, 0, false, false, 0, false, march.Start, march.End);
        const auto first = previews();
        ASSERT_EQ(first.size(), 1u);
        // The second run replaces the report, so the first preview has to go and exactly one new
        // one remains.
        runner.RunCalendarReport(ctMonth, false, 0, false, false, 0, false, march.Start, march.End);
        EXPECT_TRUE(first[0].isNull());
        ASSERT_EQ(previews().size(), 1u);
    }
    EXPECT_TRUE(previews().empty());
}

// --- The chooser -----------------------------------------------------------------------------------------

class CalendarChooserTest : public CalendarReportTest {
protected:
    // Runs work while the chooser is open. The expectation must be set before Execute, which shows
    // the dialog, and work has to close it itself, as the tests do with BtnCancelar.
    void Open(const std::function<void(TFormSelecInformeCalendario&)>& work) {
        TFormSelecInformeCalendario chooser(Calendar, Runner);
        chooser.FinishCreation();
        Fakes().Dialogs.ExpectDialog("FormSelecInformeCalendario", [&](QDialog&) { work(chooser); });
        chooser.Execute();
    }
};

TEST_F(CalendarChooserTest, AWeekReportThenTheWindowAsItWas) {
    TDataSet& alarms = Calendar.AlarmsQuery();
    // A filter is in place beforehand on the alarms and none on the tasks, so the test can tell
    // restoring the old state from simply clearing it.
    alarms.SetFilter("(Prioridad = 1)");
    alarms.SetFiltered(true);
    Open([](TFormSelecInformeCalendario& dialog) {
        EXPECT_EQ(dialog.TabControl->count(), 7);
        EXPECT_EQ(dialog.TabControl->currentIndex(), ctMonth);
        EXPECT_EQ(dialog.TabControl->tabText(6).toStdString(), "De date à date");
        EXPECT_EQ(dialog.edEventos->text().toStdString(), "Alarmes et tâches");
        EXPECT_EQ(dialog.cbMes->itemText(7).toStdString(), "Août") << "the month list reads capitalised";
        dialog.TabControl->setCurrentIndex(ctWeek);
        // The width option follows the notes tick: shut without it, open as soon as it is set.
        EXPECT_FALSE(dialog.chbNotasAnchuraPag->isEnabled());
        dialog.chbPresentarNotas->setChecked(true);
        EXPECT_TRUE(dialog.chbNotasAnchuraPag->isEnabled());
        // 4 March 2027 is a Thursday; with the complete week ticked the report runs from Monday
        // the 1st to Sunday the 7th.
        dialog.edFechaSemana->setText("04/03/2027");
        dialog.chbSemanaCompleta->setChecked(true);
        dialog.BtnVisualizar->click();
        // The year tab shows another year for its report.
        dialog.TabControl->setCurrentIndex(ctYear);
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    // Two clicks gave two reports, so the dialog stays open after showing one.
    ASSERT_EQ(Texts.size(), 2u);
    EXPECT_TRUE(Has(Texts[0], "Liste hebdomadaire de Vesora")) << Texts[0];
    EXPECT_TRUE(Has(Texts[0], "Calendrier du 01/03/2027 au 07/03/2027"));
    EXPECT_TRUE(Has(Texts[0], "Dentiste"));
    EXPECT_TRUE(Has(Texts[0], "Apporter la radio"));
    EXPECT_EQ(alarms.Filter(), "(Prioridad = 1)");
    EXPECT_TRUE(alarms.Filtered());
    EXPECT_FALSE(Calendar.TasksQuery().Filtered());
    EXPECT_EQ(Calendar.YearText(), "2027");
    // The tick made in the dialog has been kept in the program's options.
    EXPECT_TRUE(Comun::Options().chbPresentarNotas);
}

TEST_F(CalendarChooserTest, BadFieldsAndAFailingReportKeepTheWindowIntact) {
    // Fails at the moment of display, when the report has been prepared and the queries are
    // already filtered.
    Runner.ShowReport = [](report::TQuickRep&) { throw std::runtime_error("aperçu impossible"); };
    Open([this](TFormSelecInformeCalendario& dialog) {
        dialog.TabControl->setCurrentIndex(ctRange);
        dialog.edFechaFin->setText("pas une date");
        dialog.BtnVisualizar->click();
        // The bad date stops the click before any report is run: a box names the error and the
        // focus goes to the field to correct.
        EXPECT_EQ(Boxes.Shown.back().message, "Erreur de format dans le champ identifié");
        EXPECT_EQ(dialog.focusWidget(), dialog.edFechaFin);
        dialog.edFechaFin->setText("31/03/2027");
        // Called directly, not through click(): an exception must not travel through Qt's signal
        // delivery, and this way the test can catch it.
        EXPECT_THROW(dialog.BtnVisualizarClick(false), std::runtime_error);
        EXPECT_TRUE(Calendar.AlarmsQuery().Filtered()) << "filtered while the chooser is open";
        dialog.BtnCancelar->click();
    });
    // Neither query was filtered before the dialog opened, so closing it after the failure must
    // leave both unfiltered.
    EXPECT_FALSE(Calendar.AlarmsQuery().Filtered());
    EXPECT_FALSE(Calendar.TasksQuery().Filtered());
}

TEST_F(CalendarChooserTest, TodayPrintsTheWindowsGridWithoutAsking) {
    Open([](TFormSelecInformeCalendario& dialog) {
        dialog.TabControl->setCurrentIndex(ctToday);
        EXPECT_FALSE(dialog.chbCalTrimestral->isEnabled());
        dialog.BtnImprimir->click();
        dialog.BtnCancelar->click();
    });
    ASSERT_EQ(Calendar.Today.size(), 1u);
    // The title joins the module's name and the tab's caption, the first of the window's page
    // captions.
    EXPECT_EQ(Calendar.Today[0].first, Comun::ModuleNames()[1] + " - Aujourd'hui");
    // The print button was pressed, so the window is asked to print.
    EXPECT_TRUE(Calendar.Today[0].second);
    // The grid comes from the window itself, so the runner never showed a report.
    EXPECT_TRUE(Texts.empty());
}

}  // namespace
}  // namespace vesora::testing
