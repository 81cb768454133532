// The calendar window's plain rules: the Today statement run on the engine
// over a fixture, the date classes and captions, the day marks of the strip
// and the year view read from the tables, the layouts, the data page's
// filters and the action states.
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/month_calendar_model.h"
#include "data/data_module.h"
#include "foundation/date_texts.h"
#include "foundation/options/common_routines.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/calendar_window/calendar_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using namespace CalendarWindow;

// The result is a whole number of days, midnight of that day, so a fraction added to it is a time
// of the same day: kToday + 0.5 is noon on 1 February 2027.
TDateTime Day(int year, int month, int day) {
    return EncodeDate(year, month, day);
}

// Monday 1 February 2027.
const TDateTime kToday = Day(2027, 2, 1);

// Writes rows straight into the engine's tables and reads back what the calendar rules make of
// them. The destructor drops Module in its own body, while the members of the base fixture still
// exist.
class CalendarTablesTest : public TEngineModuleTest {
protected:
    CalendarTablesTest() { EXPECT_TRUE(Module->OpenPermanentDatasets()); }
    ~CalendarTablesTest() override { Module.reset(); }

    // Fecha keeps the bare day, Hora the bare time, and FechaIniActual is their sum. The
    // statements compare Fecha with whole dates, so the time must stay out of it.
    void AddAlarm(const std::string& name, TDateTime date, bool active = true,
                  const std::string& time = "09:30") {
        int h = 0, m = 0;
        // The hour and minute start at zero, so a text that does not parse gives an alarm at
        // midnight.
        std::sscanf(time.c_str(), "%d:%d", &h, &m);
        Insert("BdAvisos", {{{"Descripcion", Variant(name)},
                             {"Fecha", Variant(date)},
                             {"FechaIniActual", Variant(date + EncodeTime(h, m, 0, 0))},
                             {"Hora", Variant(EncodeTime(h, m, 0, 0))},
                             {"FActivo", Variant(active)},
                             {"Tipo", Variant(0)}}});
    }
    // The state decides whether the Today list takes the task: 0 and 1 are listed, 2 and 3 are
    // not. The start is put at 10:00 on the key day.
    void AddTask(const std::string& name, TDateTime key, int state, std::optional<TDateTime> plannedEnd = {},
                 int percent = 0) {
        std::map<std::string, Variant> row{{"Descripcion", Variant(name)},
                                           {"FechaClave", Variant(key)},
                                           {"FechaIniActual", Variant(key + EncodeTime(10, 0, 0, 0))},
                                           {"Estado", Variant(state)},
                                           {"PorcHecho", Variant(percent)},
                                           {"Tipo", Variant(0)}};
        // Without a planned end the column is left out of the row, not written as a zero date.
        // Such a task can enter the Today list through its key date alone.
        if (plannedEnd) row["FechaEspFin"] = Variant(*plannedEnd);
        Insert("BdTareas", {row});
    }
    void AddHoliday(std::optional<int> year, int month, int day, const std::string& name) {
        std::map<std::string, Variant> row{
            {"Mes", Variant(month)}, {"Dia", Variant(day)}, {"Fiesta", Variant(name)}};
        // A holiday without a year belongs to every year; with one it belongs to that year alone.
        if (year) row["Anio"] = Variant(*year);
        Insert("BdFiestas", {row});
    }

    // The descriptions the Today table lists, in its order.
    std::vector<std::string> Today(int selector, int before, int after) {
        TDataSet& query = Data("QryCalendarioHoy");
        // The query may already be open, and its statement is replaced while it is closed. Closing
        // again after the loop leaves it ready for the next call, as one test calls this once per
        // case.
        if (query.Active()) query.Close();
        // The cast is to a reference, so a dataset of another class throws and fails the test
        // instead of being used wrongly.
        dynamic_cast<UtilVdb::TSqlDataSet&>(query).SetSqlLines(
            TodaySqlLines(selector, kToday, before, after));
        query.Open();
        std::vector<std::string> names;
        for (query.First(); !query.Eof(); query.Next())
            names.push_back(query.FieldByName("Descripcion")->AsString());
        query.Close();
        return names;
    }
};

// The statements are compared as text, spaces included, because the line positions and the date
// bounds are what the rules work out. The window covers 28 days counting today, 1 to 28 February,
// and the days after are added to its end: 28 February + 10 is 10 March.
TEST(TodayList, StatementTexts) {
    // The fraction stands for a time of day and must not reach the dates of the statement. Three
    // days before 1 February gives the 29 January bound on the planned end.
    const std::vector<std::string> tasks = TodaySqlLines(dsTasks, kToday + 0.4, 3, 10);
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tasks[1], "into \"\\memory\\BdCalendarioHoy\"");
    EXPECT_EQ(
        tasks[3],
        "where (Estado in (0, 1)) and (((FechaClave >= '2027-02-01') and (FechaClave <= '2027-03-10')) or  "
        "((FechaClave < '2027-02-01') and (FechaEspFin >= '2027-01-29')))");
    EXPECT_EQ(tasks[4], "order by Fecha, Hora, Descripcion");
    const std::vector<std::string> alarms = TodaySqlLines(dsAlarms, kToday, 0, 0);
    ASSERT_EQ(alarms.size(), 5u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so a
    // result of 0 means the line begins with this text. The alarm's key is selected negated, which
    // keeps it apart from a task's key in a joint list.
    EXPECT_EQ(
        alarms[0].rfind("select -IdRegistro IdRegistro, cast (0 as integer) Registro, Tipo, fActivo,", 0),
        0u);
    EXPECT_EQ(alarms[2], "from BdAvisos");
    EXPECT_EQ(alarms[3], "where fActivo and (Fecha >= '2027-02-01') and (Fecha <= '2027-02-28')");
    // A selector that is neither tasks nor alarms gives both. The two selects are joined by the
    // union at index 4, and the alarm select follows it at index 5, its key column without the
    // alias it has when it stands alone.
    const std::vector<std::string> both = TodaySqlLines(7, kToday, 0, 0);
    ASSERT_EQ(both.size(), 9u);
    EXPECT_EQ(both[4], "union all");
    EXPECT_EQ(both[5].rfind("select -IdRegistro, cast (0 as integer) Registro,", 0), 0u);
}

// The rows sit on the edges of the window. A27 is the last of the 28 days, A28 needs at least one
// day after, and A37 is the last that ten days after let in (27 + 10). Late1 is planned to end
// today, so it is listed with no days before; Late2 ended two days ago and needs two.
TEST_F(CalendarTablesTest, TodayListsComingAlarmsAndOpenTasksOnce) {
    AddAlarm("A27", kToday + 27);
    AddAlarm("A28", kToday + 28);
    AddAlarm("A37", kToday + 37);
    AddAlarm("Inactive", kToday + 1, false);
    AddTask("Late1", kToday - 1, 0, kToday);
    AddTask("Late2", kToday - 3, 1, kToday - 2);
    AddTask("Finished", kToday + 1, 2);
    AddTask("Suspended", kToday + 1, 3);
    AddTask("Soon", kToday + 2, 1);
    struct Case {
        int selector, before, after;
        std::vector<std::string> listed;
    };
    // The expected names are in date order, tasks and alarms mixed: Late2 (-3), Late1 (-1), Soon
    // (+2), A27. The days before have no effect on alarms, as the dsAlarms case with 5 shows.
    const Case cases[] = {
        {dsBoth, 0, 0, {"Late1", "Soon", "A27"}},
        {dsBoth, 2, 0, {"Late2", "Late1", "Soon", "A27"}},
        {dsBoth, 0, 10, {"Late1", "Soon", "A27", "A28", "A37"}},
        {dsAlarms, 5, 10, {"A27", "A28", "A37"}},
        {dsTasks, 2, 10, {"Late2", "Late1", "Soon"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Today(c.selector, c.before, c.after), c.listed)
            << "selector " << c.selector << " before " << c.before << " after " << c.after;
}

TEST(TodayList, DateClassesAndCaptions) {
    // Each pair is a distance in days and its class, with both sides of the borders: 2 to 6 days
    // are class 2, 7 to 27 class 3, and 28 or more class 4. Any past day is class -1.
    const std::pair<int, int> classes[] = {{-30, -1}, {-1, -1}, {0, 0},  {1, 1},  {2, 2},
                                           {6, 2},    {7, 3},   {27, 3}, {28, 4}, {400, 4}};
    for (const auto& [days, group] : classes)
        EXPECT_EQ(GetTodayGroup(kToday + days + 0.75, kToday + 0.2), group) << days << " days";
    // The first count is the days before and belongs to the caption of past days; the second is
    // the days after and belongs to class 4. Today and tomorrow carry their date instead.
    EXPECT_EQ(GetTodayGroupCaption(-1, kToday, 0, 10, false), "Jours précédents (0 jours)");
    EXPECT_EQ(GetTodayGroupCaption(4, kToday, 0, 10, false), "Jours suivants (10 jours)");
    EXPECT_EQ(GetTodayGroupCaption(1, kToday, 0, 0, false),
              "Demain     " + UtilSistema::FormatDateWithWeekday(false, kToday + 1));
    EXPECT_EQ(GetTodayGroupCaption(0, kToday + 0.5, 0, 0, false),
              "Aujourd'hui     " + UtilSistema::FormatDateWithWeekday(false, kToday));
    EXPECT_EQ(GetTodayGroupCaption(2, kToday, 0, 0, false), "Semaine prochaine");
    EXPECT_EQ(GetTodayGroupCaption(3, kToday, 0, 0, false), "Prochaines quatre semaines");
}

// The fifteen calendars the marks go to.
struct TCalendars {
    // The strip: the month before the selected one, the selected month in the middle, and the
    // month after.
    std::array<MonthCalendarModel, 3> Quarter;
    // The months of the viewed year, January at index 0.
    std::array<MonthCalendarModel, 12> Year;
    // The targets point into this object, so it has to stay in place and alive until the marking
    // is done.
    TMarkTargets Targets() {
        TMarkTargets targets;
        for (int i = 0; i < 3; ++i)
            targets.Quarter[i] = &Quarter[i];
        for (int i = 0; i < 12; ++i)
            targets.Year[i] = &Year[i];
        return targets;
    }
};

// Runs the marking over the real tables. Each call to Mark makes fresh alarm and task tables and
// hands them over with the module's holiday table.
class DayMarksTest : public CalendarTablesTest {
protected:
    // The kind chooses what is marked: 0 the holidays alone, 1 the alarms and tasks alone, 2 both.
    // The selector then narrows the alarms and tasks.
    TMarksResult Mark(TCalendars& calendars, TDateTime selected, int viewYear, int selector = dsBoth,
                      int kind = 2) {
        alarms_ = Table("BdAvisos");
        tasks_ = Table("BdTareas");
        TMarksRequest request;
        request.Selected = selected;
        request.ViewYear = viewYear;
        request.Kind = kind;
        // The request carries no earlier month or year, so forcing it makes both the strip and the
        // year view be computed whatever the defaults compare to.
        request.Force = true;
        request.Selector = selector;
        return AssignMarks(request, {alarms_.get(), tasks_.get(), &Data("TblFiestas")}, calendars.Targets(),
                           [this](const std::string& line) { Logged.push_back(line); });
    }
    // Collects the lines the marking logs, over all calls in one test. An empty list means no read
    // was reported as failed.
    std::vector<std::string> Logged;

private:
    // They belong to the derived class, so they are destroyed before the base destructor's body
    // drops Module.
    std::unique_ptr<TModuleVdbTable> alarms_, tasks_;
};

// With 15 January 2012 selected the strip runs from December 2011 to February 2012, while the year
// view shows 2012. The rows are placed so that some fall in one view and some in both.
TEST_F(DayMarksTest, AlarmsTasksAndHolidaysLandOnTheirDays) {
    AddAlarm("Visite", Day(2011, 12, 1), true, "09:30");
    AddAlarm("Dentiste", Day(2012, 1, 20), false, "14:00");
    AddAlarm("Réunion", Day(2012, 1, 20), true, "16:00");
    AddTask("Rapport", Day(2012, 2, 3), 1, {}, 40);
    AddTask("Courses", Day(2012, 6, 3), 0);
    AddHoliday(std::nullopt, 2, 29, "Bissextile");
    AddHoliday(2012, 5, 1, "Travail");
    AddHoliday(2013, 5, 1, "Travail 2013");

    TCalendars c;
    const TMarksResult result = Mark(c, Day(2012, 1, 15), 2012);
    // The result reports the year and the first day of the month that were marked, in the form a
    // later request gives them back as LastYear and LastMonth.
    EXPECT_EQ(result.LastYear, 2012);
    EXPECT_EQ(result.LastMonth, Day(2012, 1, 1));
    // December of the year before, in the strip only.
    EXPECT_EQ(c.Quarter[0].GetDayHint(1).rfind("Alarme: ", 0), 0u);
    EXPECT_NE(c.Quarter[0].GetDayHint(1).find(" Visite"), std::string::npos);
    // Two alarms share the 20th, so their lines are joined by a single carriage return, the 14:00
    // one first. The inactive alarm is still marked, with its state in the text.
    const std::string twentieth = c.Quarter[1].GetDayHint(20);
    EXPECT_EQ(std::count(twentieth.begin(), twentieth.end(), '\r'), 1) << twentieth;
    EXPECT_EQ(twentieth.rfind("Alarme (inactif): 14:00", 0), 0u) << twentieth;
    EXPECT_EQ(c.Year[0].GetDayHint(20), twentieth);
    // A task in state 1 shows how far it has come, 40 percent here; one in state 0 shows that it
    // waits.
    EXPECT_EQ(c.Quarter[2].GetDayHint(3), "Tâche (avancée 40%): Rapport");
    EXPECT_EQ(c.Year[5].GetDayHint(3), "Tâche (en attente): Courses");
    EXPECT_TRUE(c.Year[11].GetDayHint(1).empty()) << "December 2011 is not in the year view";
    EXPECT_EQ(c.Quarter[2].GetDayHoliday(29), "Fête : Bissextile");
    EXPECT_EQ(c.Year[1].GetDayHoliday(29), "Fête : Bissextile");
    // The exact text also proves that the holiday of 1 May 2013 was not added to the same day of
    // 2012.
    EXPECT_EQ(c.Year[4].GetDayHoliday(1), "Fête : Travail");
    EXPECT_EQ(c.Quarter[1].HintSuffix, "{<90>}");
    EXPECT_TRUE(Logged.empty());
}

// 29 February exists in one of the two years used, so it tells which year each view works with:
// the strip takes the selected date's year, the year view its own.
TEST_F(DayMarksTest, EveryYearHolidaysFollowTheYearEachCalendarShows) {
    AddHoliday(std::nullopt, 2, 29, "Bissextile");
    struct Case {
        TDateTime selected;
        int viewYear;
        bool inStrip;  // February of the strip (the selected month) marked
        bool inYear;
    };
    const Case cases[] = {
        {Day(2013, 2, 10), 2012, false, true},
        {Day(2012, 2, 10), 2013, true, false},
        {Day(2012, 2, 10), 2012, true, true},
        {Day(2013, 2, 10), 2013, false, false},
    };
    for (const Case& k : cases) {
        // New calendars for each case, so that marks of the case before cannot pass for marks of
        // this one.
        TCalendars c;
        Mark(c, k.selected, k.viewYear);
        EXPECT_EQ(!c.Quarter[1].GetDayHoliday(29).empty(), k.inStrip) << k.viewYear;
        EXPECT_EQ(!c.Year[1].GetDayHoliday(29).empty(), k.inYear) << k.viewYear;
        // In a common year the holiday is dropped, not moved to the 28th.
        EXPECT_TRUE(c.Quarter[1].GetDayHoliday(28).empty());
    }
}

TEST_F(DayMarksTest, TheSelectorLeavesOutAKindButNeverTheHolidays) {
    AddAlarm("Alarme seule", Day(2012, 1, 20));
    AddTask("Tâche seule", Day(2012, 1, 21), 0);
    AddHoliday(2012, 1, 22, "Fête");
    struct Case {
        int selector, kind;
        bool alarm, task, holiday;
    };
    // The first three cases vary the selector with everything marked; the last two keep both sorts
    // of event and vary the kind. The alarm, the task and the holiday sit on the 20th, 21st and
    // 22nd, so each is checked alone.
    const Case cases[] = {{dsBoth, 2, true, true, true},
                          {dsAlarms, 2, true, false, true},
                          {dsTasks, 2, false, true, true},
                          {dsBoth, 0, false, false, true},
                          {dsBoth, 1, true, true, false}};
    for (const Case& k : cases) {
        TCalendars c;
        Mark(c, Day(2012, 1, 15), 2012, k.selector, k.kind);
        EXPECT_EQ(!c.Quarter[1].GetDayHint(20).empty(), k.alarm) << k.selector << "/" << k.kind;
        EXPECT_EQ(!c.Quarter[1].GetDayHint(21).empty(), k.task) << k.selector << "/" << k.kind;
        EXPECT_EQ(!c.Quarter[1].GetDayHoliday(22).empty(), k.holiday) << k.selector << "/" << k.kind;
    }
}

TEST_F(DayMarksTest, AFailingReadIsLoggedAndTheHolidayTableComesBack) {
    TDataSet& holidays = Data("TblFiestas");
    // A filter set by someone else on the shared holiday table. It has to be the same after the
    // marking, even when a read fails on the way.
    holidays.SetFilter("Mes = 3");
    TCalendars c;
    TMarksRequest request;
    request.Selected = Day(2012, 1, 15);
    request.ViewYear = 2012;
    request.Force = true;
    auto broken = Table("BdNoSuchTable");
    // The failure ends as one logged line and does not reach the caller as an exception. The null
    // task table adds no line of its own.
    AssignMarks(request, {broken.get(), nullptr, &holidays}, c.Targets(),
                [this](const std::string& line) { Logged.push_back(line); });
    ASSERT_EQ(Logged.size(), 1u);
    EXPECT_EQ(Logged[0].rfind("Error Asignar_Hints_Calendario: ", 0), 0u);
    EXPECT_EQ(holidays.Filter(), "Mes = 3");
}

// The plan compares the request with the month and year marked last and derives the span of dates
// to read. Nothing is read here, so no tables are needed.
TEST(DayMarks, OnlyTheViewsWhoseMonthOrYearChangedAreRecomputedAndRead) {
    TMarksRequest request;
    request.Selected = Day(2012, 1, 15);
    request.ViewYear = 2013;
    request.LastYear = 2013;
    request.LastMonth = Day(2012, 1, 1);
    // Month and year both match the last marking, so neither view is refreshed, yet the strip's
    // bounds are still worked out: 1 December to 29 February, as 2012 is a leap year.
    TMarksPlan plan = PlanMarks(request);
    EXPECT_FALSE(plan.RefreshQuarter);
    EXPECT_FALSE(plan.RefreshYear);
    EXPECT_EQ(plan.QuarterFrom, Day(2011, 12, 1));
    EXPECT_EQ(plan.QuarterTo, Day(2012, 2, 29));
    // Forced, both views are due and one span has to cover them: from the strip's start in
    // December 2011 to the end of the viewed year 2013.
    request.Force = true;
    plan = PlanMarks(request);
    EXPECT_EQ(plan.ReadFrom, Day(2011, 12, 1));
    EXPECT_EQ(plan.ReadTo, Day(2013, 12, 31));
    request.Force = false;
    request.ViewYear = 2014;
    plan = PlanMarks(request);
    EXPECT_FALSE(plan.RefreshQuarter);
    EXPECT_TRUE(plan.RefreshYear);
    EXPECT_EQ(plan.ReadFrom, Day(2014, 1, 1)) << "the year view's year only";
    EXPECT_EQ(plan.ReadTo, Day(2014, 12, 31));
    request.ViewYear = 2014;
    request.LastYear = 2014;
    // The 31st of December is a hard case: the strip crosses the year, and November has no 31st,
    // so the bounds must come from first and last days of months.
    request.Selected = Day(2012, 12, 31);
    plan = PlanMarks(request);
    EXPECT_TRUE(plan.RefreshQuarter);
    EXPECT_FALSE(plan.RefreshYear);
    EXPECT_EQ(plan.ReadFrom, Day(2012, 11, 1)) << "the strip's months only";
    EXPECT_EQ(plan.ReadTo, Day(2013, 1, 31));
}

// Each band is a left edge and a width, and neighbours overlap by two pixels: 0 + 101 against 99.
// At 301 the spare pixel widens the last band; at 302 the middle and last get one each, so the
// last starts at 199 and ends at 301.
TEST(Layouts, QuarterStripSharesItsSparePixels) {
    EXPECT_EQ(QuarterStripLayout(300), (std::array<TBand, 3>{{{0, 101}, {99, 101}, {198, 101}}}));
    EXPECT_EQ(QuarterStripLayout(301), (std::array<TBand, 3>{{{0, 101}, {99, 101}, {198, 102}}}));
    EXPECT_EQ(QuarterStripLayout(302), (std::array<TBand, 3>{{{0, 101}, {99, 102}, {199, 102}}}));
}

TEST(Layouts, YearViewRowsFollowTheHeightAbove483Pixels) {
    // The scroll box's height is its client height and its border (4 pixels).
    const TYearLayout low = YearViewLayout(600, 400, 620, 404);
    EXPECT_TRUE(low.Scrolls);
    EXPECT_EQ(low.Panels[0], (TPanelRect{0, 0, 201, 122}));
    EXPECT_EQ(low.Panels[4], (TPanelRect{199, 120, 201, 122}));
    const TYearLayout high = YearViewLayout(600, 484, 600, 488);
    EXPECT_FALSE(high.Scrolls);
    EXPECT_EQ(high.Panels[11], (TPanelRect{2 * 199, 3 * 120, 201, 122}));
    // Above the limit the rows share the height: 800 over four rows is 200, so they stand 199
    // apart and are 201 high.
    const TYearLayout tall = YearViewLayout(900, 800, 900, 804);
    EXPECT_FALSE(tall.Scrolls);
    EXPECT_EQ(tall.Panels[5], (TPanelRect{2 * 299, 199, 301, 201}));
    EXPECT_TRUE(YearViewLayout(600, 483, 600, 485).Scrolls) << "122-pixel rows up to 483 pixels";
}

TEST(DataPage, FilterTextsForEachModeAndSelector) {
    // The time of day must not show in the filters, which compare whole dates.
    const TDateTime date = Day(2027, 2, 3) + 0.6;
    EXPECT_EQ(DataPageAlarmFilter(dsBoth, 0, date), "FActivo = True and Fecha = '2027-02-03'");
    EXPECT_EQ(DataPageAlarmFilter(dsAlarms, 1, date), "FActivo = True and Fecha <= '2027-02-03'");
    // When the selector leaves a grid out, its filter asks for a key that no record has, so the
    // grid is empty without closing its query.
    EXPECT_EQ(DataPageAlarmFilter(dsTasks, 1, date), "IdRegistro = -1");
    EXPECT_EQ(DataPageTaskFilter(dsBoth, 0, date),
              "((ESTADO = 0) or (ESTADO = 1)) and (FechaClave = '2027-02-03')");
    EXPECT_EQ(DataPageTaskFilter(dsTasks, 1, date),
              "((ESTADO = 0) or (ESTADO = 1)) and (FechaClave <= '2027-02-03')");
    EXPECT_EQ(DataPageTaskFilter(dsAlarms, 0, date), "IdRegistro = -1");
    const std::string date3 = UtilSistema::FormatDateWithWeekday(false, Day(2027, 2, 3));
    // The distance is counted between whole days: 3 February less 1 February is 2, whatever the
    // times.
    EXPECT_EQ(GetDataPeriodText(true, date, kToday + 0.3, false),
              "Événements jusqu'au " + date3 + " (" + UtilSistema::FormatRelativePeriod(2, 0) + ")");
    EXPECT_EQ(GetDataPeriodText(false, kToday - 1, kToday, false),
              "Événements du " + UtilSistema::FormatDateWithWeekday(false, kToday - 1) + " (" +
                  UtilSistema::FormatRelativePeriod(-1, 0) + ")");
    // The last argument is the least height. The result for 500 fits 500 / 2 - 2 - 4 = 244; for
    // 100 the same sum gives 44, so the minimum of 65 applies.
    EXPECT_EQ(SplitDataPageHeight(500, 2, 4, 65), 244);
    EXPECT_EQ(SplitDataPageHeight(100, 2, 4, 65), 65);
}

TEST(DataPage, CellColoursByColumn) {
    // The colours have blue in the high byte and red in the low one, so 0x800000 is a dark blue
    // and 0x0000FF a pure red.
    constexpr std::uint32_t navy = 0x800000, red = 0x0000FF;
    TDataRow row;
    row.Days = 0;
    EXPECT_EQ(DataGridCellColour(true, 4, row), navy);
    row.Days = 1;
    EXPECT_EQ(DataGridCellColour(false, 4, row), red);
    // An empty day count means no colour, which differs from a count of zero. The row keeps its
    // fields from one check to the next, so the column number has to choose the one that counts.
    row.Days.reset();
    EXPECT_FALSE(DataGridCellColour(true, 4, row));
    row.Active = false;
    EXPECT_EQ(DataGridCellColour(true, 5, row), red);
    row.DeadlineColour = 0x000080;
    EXPECT_EQ(DataGridCellColour(false, 5, row), 0x000080u);
    // The states and the colours of the task grid's third column. A state without a colour gives
    // an empty result, so the grid can keep its usual text colour.
    const std::pair<int, std::optional<std::uint32_t>> states[] = {
        {0, 0x800080}, {1, 0x008000}, {2, 0xFF0000}, {3, std::nullopt}, {4, std::nullopt}};
    for (const auto& [state, colour] : states) {
        row.State = state;
        EXPECT_EQ(DataGridCellColour(false, 3, row), colour) << "state " << state;
    }
    EXPECT_FALSE(DataGridCellColour(true, 3, row)) << "the alarm grid's time";
    row.Priority = 0;
    EXPECT_EQ(DataGridCellColour(true, 0, row), Comun::PriorityColor(0));
    EXPECT_FALSE(DataGridCellColour(true, 2, row));
}

TEST(Actions, TheCurrentKindFollowsThePageAndCarriesTheShortcuts) {
    struct Case {
        const char* what;
        TActionInputs in;
        int kind;
        TLinkedSource linked;
    };
    // In the Today argument 0 is an alarm row, 1 a task row and -1 no row; in the planner argument
    // 2 is an alarm, 1 a task and 0 nothing.
    auto inputs = [](int page, int today, int planner, int grid, bool alarms = true, bool tasks = true) {
        TActionInputs in;
        in.Page = page;
        in.TodayRegistro = today;
        in.PlannerItem = planner;
        in.FocusedGrid = grid;
        in.AlarmsExist = alarms;
        in.TasksExist = tasks;
        return in;
    };
    // Each page looks at its own source. The year page is given a Today row, a planner item and a
    // focused grid together, and still yields no kind. An alarm row also yields none once no
    // alarms exist.
    const Case cases[] = {
        {"Today alarm row", inputs(pgToday, 0, 0, 0), rkAlarm, lsAlarms},
        {"Today task row", inputs(pgToday, 1, 0, 0), rkTask, lsTasks},
        {"Today alarm row, no alarms left", inputs(pgToday, 0, 0, 0, false), rkNone, lsNone},
        {"month planner alarm", inputs(pgMonth, -1, 2, 0), rkAlarm, lsCalendar},
        {"week planner task", inputs(pgWeek, -1, 1, 0), rkTask, lsCalendar},
        {"day planner, nothing selected", inputs(pgDay, -1, 0, 0), rkNone, lsNone},
        {"data page, task grid", inputs(pgData, -1, 0, 2), rkTask, lsTasks},
        {"year page", inputs(pgYear, 0, 2, 1), rkNone, lsNone},
    };
    for (const Case& c : cases) {
        const TActionStates out = ComputeActions(c.in);
        EXPECT_EQ(out.CurrentKind, c.kind) << c.what;
        // The shortcuts go to the same kind as the current record, so alarm and task commands do
        // not hold the same keys together.
        EXPECT_EQ(out.Shortcuts, c.kind) << c.what;
        EXPECT_EQ(out.Linked, c.linked) << c.what;
        EXPECT_EQ(out.Alarm[1], c.kind == rkAlarm) << c.what;
        EXPECT_EQ(out.Task[4], c.kind == rkTask) << c.what;
    }
}

TEST(Actions, StripDataModesReportsAndOccurrences) {
    TActionInputs in;
    // The year page hides the strip although its toggle is checked, and the toggle is disabled
    // with it.
    in.Page = pgYear;
    in.StripToggleChecked = true;
    TActionStates out = ComputeActions(in);
    EXPECT_FALSE(out.StripVisible);
    EXPECT_FALSE(out.StripToggleEnabled);
    EXPECT_FALSE(out.Reports);
    in.Page = pgData;
    in.TasksExist = true;
    in.FocusedGrid = 2;
    in.MainNewAlarm = false;
    // The first two flags are the alarm's occurrence commands and the last two the task's. The
    // task grid has the focus, so the alarm's pair is cleared and the task's pair passes as given.
    in.Occurrences = {true, true, true, false};
    out = ComputeActions(in);
    EXPECT_TRUE(out.StripVisible);
    EXPECT_TRUE(out.DataModesEnabled);
    EXPECT_TRUE(out.Reports);
    EXPECT_FALSE(out.Alarm[2]) << "add follows the main window's new-alarm action";
    EXPECT_TRUE(out.Task[2]);
    EXPECT_EQ(out.Occurrences, (std::array<bool, 4>{false, false, true, false}));
    in.StripToggleChecked = false;
    EXPECT_FALSE(ComputeActions(in).StripVisible);
}

}  // namespace
}  // namespace vesora::testing
