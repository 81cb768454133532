// The calendar report's rules: each tab's period, the alarm and task
// filters for every tab and data selector, the titles and which options a
// tab offers.
#include <gtest/gtest.h>

#include "modules/calendar/reports/calendar_report_rules.h"
#include "platform/os/formatting.h"

namespace vesora::InformesCalendario {
namespace {

// Pins down how a calendar tab and a date become a report period, and how that period becomes
// filter conditions, titles and the set of options on offer. The period functions feed the rest:
// their results are either written out by Span for comparison or handed to the filter and title
// functions. Dates are fixed and no dataset is opened, so the filter texts are compared as strings
// and not run against rows.
std::string Span(const TPeriod& period) {
    // The casts drop the time of day, so a period that starts and ends on the same day still
    // counts as one day, while an end on an earlier day means empty.
    if (static_cast<long long>(period.End) < static_cast<long long>(period.Start)) return "vide";
    // A start of 0 stands for an open beginning. In "- - 14/03/2024" the first dash is that open
    // start and the second the separator.
    return (period.Start == 0 ? std::string("-") : DateToStr(period.Start)) + " - " + DateToStr(period.End);
}

TEST(CalendarReportPeriods, EachTabsPeriod) {
    // 10 March 2024 is a Sunday and 14 March a Thursday. The week cases show that weeks begin on
    // Monday: Sunday the 17th belongs to the week of the 11th, and without the full week its
    // period ends on Friday the 15th, before the day given.
    const TDateTime march10 = EncodeDate(2024, 3, 10), thursday = EncodeDate(2024, 3, 14);
    const struct {
        const char* Name;
        TPeriod Period;
        const char* Expected;
    } cases[] = {
        {"3 jours", DayPeriod(march10, 3), "10/03/2024 - 12/03/2024"},
        {"0 jour", DayPeriod(march10, 0), "vide"},
        {"semaine", WeekPeriod(thursday, false), "11/03/2024 - 15/03/2024"},
        {"semaine complète", WeekPeriod(thursday, true), "11/03/2024 - 17/03/2024"},
        {"un lundi", WeekPeriod(EncodeDate(2024, 3, 11), true), "11/03/2024 - 17/03/2024"},
        {"un dimanche", WeekPeriod(EncodeDate(2024, 3, 17), false), "11/03/2024 - 15/03/2024"},
        {"février bissextile", MonthPeriod(2024, 2), "01/02/2024 - 29/02/2024"},
        {"année", YearPeriod(2024), "01/01/2024 - 31/12/2024"},
        {"données du jour", DataPeriod(thursday + 0.5, false), "14/03/2024 - 14/03/2024"},
        {"données jusqu'au", DataPeriod(thursday, true), "- - 14/03/2024"},
    };
    for (const auto& test : cases) EXPECT_EQ(Span(test.Period), test.Expected) << test.Name;
}

TEST(CalendarReportFilters, ForEveryTabAndSelector) {
    const TPeriod days = DayPeriod(EncodeDate(2024, 3, 10), 3);
    const TPeriod upTo = DataPeriod(EncodeDate(2024, 3, 14), true);
    // The upper bound is the day after the last one, compared with "<": an alarm late on 12 March
    // is in, one on the 13th is out.
    EXPECT_EQ(CalendarAlarmFilter(ctDay, dsAlarmsAndTasks, days),
              "(Fecha >= '2024-03-10') and (Fecha < '2024-03-13')");
    // Three ways to touch the period: starting in it, ending in it, or spanning it. A task from 1
    // to 30 March has both ends outside 10 to 12 March and is found by the third clause alone.
    EXPECT_EQ(CalendarTaskFilter(ctDay, dsAlarmsAndTasks, days),
              "(FechaIniActual between '2024-03-10' and '2024-03-13') or (FechaFinActual between '2024-03-10' and "
              "'2024-03-13') or ((FechaIniActual < '2024-03-10') and (FechaFinActual > '2024-03-12'))");
    // The open start 0 is written as its calendar date, 1899-12-30. This tab also asks for active
    // alarms, which the day tab above does not.
    EXPECT_EQ(CalendarAlarmFilter(ctData, dsAlarmsAndTasks, upTo),
              "(FActivo = True) and (Fecha >= '1899-12-30') and (Fecha < '2024-03-15')");
    // Here a task is placed by the single date FechaClave, not by its span.
    EXPECT_EQ(CalendarTaskFilter(ctData, dsAlarmsAndTasks, upTo),
              "(ESTADO <> 2) and (FechaClave >= '1899-12-30') and (FechaClave < '2024-03-15')");
    // A kind the selector leaves out gets a condition meant to match no row, since an empty filter
    // would restrict nothing.
    EXPECT_EQ(CalendarAlarmFilter(ctRange, dsTasksOnly, days), "IdRegistro = -1");
    EXPECT_EQ(CalendarTaskFilter(ctRange, dsAlarmsOnly, days), "IdRegistro = -1");
    EXPECT_NE(CalendarTaskFilter(ctRange, dsTasksOnly, days), "IdRegistro = -1");
    // No day, no row: a task spanning the day before and after is not listed.
    const TPeriod none = DayPeriod(EncodeDate(2024, 3, 10), 0);
    EXPECT_EQ(CalendarTaskFilter(ctDay, dsAlarmsAndTasks, none), "IdRegistro = -1");
    EXPECT_EQ(CalendarAlarmFilter(ctDay, dsAlarmsAndTasks, none), "IdRegistro = -1");
    // The year keeps what the window shows.
    EXPECT_FALSE(CalendarAlarmFilter(ctYear, dsTasksOnly, days).has_value());
    // No value at all differs from the no-row condition: the selector is ignored here, and a
    // caller must leave the query's filter alone.
    EXPECT_FALSE(CalendarTaskFilter(ctYear, dsAlarmsOnly, days).has_value());
}

TEST(CalendarReportTitles, ForEveryTab) {
    const TPeriod days = DayPeriod(EncodeDate(2024, 3, 10), 3);
    const std::string caption = "Calendrier";
    EXPECT_EQ(CalendarReportTitle(ctDay, caption, days, "", ""),
              "Liste quotidienne de Vesora\rCalendrier du 10/03/2024 au 12/03/2024");
    // The first 29 bytes run up to and including the line break, so the second line is left
    // unchecked; the monthly title needs 26.
    EXPECT_EQ(CalendarReportTitle(ctWeek, caption, days, "", "").substr(0, 29), "Liste hebdomadaire de Vesora\r");
    EXPECT_EQ(CalendarReportTitle(ctMonth, caption, days, "", "").substr(0, 26), "Liste mensuelle de Vesora\r");
    // The data tab takes its second line from the last argument instead of the period's dates.
    EXPECT_EQ(CalendarReportTitle(ctData, caption, days, "", "Événements jusqu'au jeudi 14 mars 2024"),
              "Rapport de Vesora : Calendrier\rÉvénements jusqu'au jeudi 14 mars 2024");
    // The year title is one line, built from the year text without the caption.
    EXPECT_EQ(CalendarReportTitle(ctYear, caption, days, "2024", ""), "Rapport de Vesora : année 2024");
    EXPECT_EQ(CalendarReportTitle(ctRange, caption, days, "", ""),
              "Rapport de Vesora\rCalendrier du 10/03/2024 au 12/03/2024");
}

TEST(CalendarReportOptions, WhatEachTabOffers) {
    // The two ticks steer the dependent options: the width of the notes opens with Notes on the
    // day tab but stays shut on the year tab, and today offers nothing even with both ticked.
    const struct {
        int Tab;
        bool Quarter, Notes;
        TCalendarOptions Expected;
    } cases[] = {
        {ctToday, true, true, {false, false, false, false}},
        {ctDay, false, false, {true, false, true, false}},
        {ctDay, true, true, {true, true, true, true}},
        {ctYear, false, true, {true, true, false, false}},
        {ctRange, true, false, {true, true, true, false}},
    };
    for (const auto& test : cases) {
        const TCalendarOptions options = EnabledCalendarOptions(test.Tab, test.Quarter, test.Notes);
        EXPECT_EQ(options.Quarter, test.Expected.Quarter) << test.Tab;
        EXPECT_EQ(options.Events, test.Expected.Events) << test.Tab;
        EXPECT_EQ(options.Notes, test.Expected.Notes) << test.Tab;
        EXPECT_EQ(options.NotesWidth, test.Expected.NotesWidth) << test.Tab;
    }
}

}  // namespace
}  // namespace vesora::InformesCalendario
