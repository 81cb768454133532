// What the calendar report decides before it runs: the period of each tab
// of its chooser, the filters that select the calendar's alarms and tasks
// for it, the report's title, and which options a tab offers.
#pragma once

#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora::InformesCalendario {

// The chooser's tabs: the calendar window's pages of the same kind, then a
// free range.
enum TCalendarTab { ctToday = 0, ctDay = 1, ctWeek = 2, ctMonth = 3, ctYear = 4, ctData = 5, ctRange = 6 };
// The calendar window's data selector.
enum TDataSelector { dsAlarmsAndTasks = 0, dsAlarmsOnly = 1, dsTasksOnly = 2 };
// The month calendars a report carries.
enum TCalendarsKind { ckNone = 0, ckQuarter = 1, ckYear = 2 };

// A period in whole days; End before Start is an empty period. A data
// period "up to" a date has Start 0 (no lower bound).
struct TPeriod {
    TDateTime Start = 0;
    TDateTime End = 0;
};

// days from date (0 days: empty).
TPeriod DayPeriod(TDateTime date, int days);
// Monday on or before the date to Friday, or to Sunday with the whole week.
TPeriod WeekPeriod(TDateTime date, bool wholeWeek);
TPeriod MonthPeriod(int year, int month);
TPeriod YearPeriod(int year);
TPeriod DataPeriod(TDateTime date, bool upTo);

// The filters of the calendar's alarms and tasks queries for a tab; none
// on the year tab, which keeps what the window shows. An empty period
// selects no row.
std::optional<std::string> CalendarAlarmFilter(int tab, int selector, const TPeriod& period);
std::optional<std::string> CalendarTaskFilter(int tab, int selector, const TPeriod& period);

// The title of a tab's report; "\r" breaks its lines. caption: the
// calendar window's; yearText: the year the year view shows;
// dataPeriodText: the window's text of its data period.
std::string CalendarReportTitle(int tab, const std::string& caption, const TPeriod& period,
                                const std::string& yearText, const std::string& dataPeriodText);

// The options a tab offers, with the quarter calendars and the notes as ticked.
struct TCalendarOptions {
    bool Quarter = false;
    bool Events = false;
    bool Notes = false;
    bool NotesWidth = false;
};
TCalendarOptions EnabledCalendarOptions(int tab, bool quarterTicked, bool notesTicked);

}  // namespace vesora::InformesCalendario
