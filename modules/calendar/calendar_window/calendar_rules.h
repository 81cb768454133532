// The rules of the calendar window that need no window: the Today list's
// statement, date classes and group captions; the day marks of the quarter
// strip and the year view; the layouts of both; the data page's filters and
// period text; and which actions the current page and record allow.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora {
class MonthCalendarModel;
class TDataSet;
}  // namespace vesora

namespace vesora::CalendarWindow {

// The pages, in the order of their actions.
enum TPage { pgToday = 0, pgDay = 1, pgWeek = 2, pgMonth = 3, pgYear = 4, pgData = 5 };
// The data selector: both kinds, alarms only, tasks only.
enum TSelector { dsBoth = 0, dsAlarms = 1, dsTasks = 2 };
// Kinds of the current record.
enum TKind { rkNone = 0, rkAlarm = 1, rkTask = 2 };

// --- Today list ---------------------------------------------------------------------------------------

// The in-memory table the Today list reads.
inline constexpr const char* kTodayTable = "\\memory\\BdCalendarioHoy";

// The statement of the Today table for the selector (any value but 1 and 2
// lists both kinds); daysBefore and daysAfter are the two day options.
std::vector<std::string> TodaySqlLines(int selector, TDateTime today, int daysBefore, int daysAfter);
// -1 before today, 0 today, 1 tomorrow, 2 the rest of the week (2..6 days),
// 3 the next four weeks (7..27), 4 later.
int GetTodayGroup(TDateTime value, TDateTime today);
std::string GetTodayGroupCaption(int group, TDateTime today, int daysBefore, int daysAfter, bool weekNumbers);

// --- Day marks ----------------------------------------------------------------------------------------

// What the marks are computed from: the window's selected date and year
// view, what the last computation covered, the selector and the kind
// (0 holidays only, 1 alarms and tasks only, 2 all).
struct TMarksRequest {
    TDateTime Selected = 0;
    int ViewYear = 0;
    int Kind = 2;
    bool Force = false;
    int Selector = dsBoth;
    int LastYear = 0;
    TDateTime LastMonth = 0;  // first day of the month last marked
    bool WeekNumbers = false;
};

// The spans one computation reads and marks.
struct TMarksPlan {
    TDateTime ReadFrom = 0, ReadTo = 0;        // alarms, tasks and holidays read: the refreshed views' days
    TDateTime QuarterFrom = 0, QuarterTo = 0;  // the three months of the strip
    TDateTime MonthStart = 0;                  // first day of the selected month
    bool RefreshQuarter = false;
    bool RefreshYear = false;
};
TMarksPlan PlanMarks(const TMarksRequest& request);

// The lines of the hints.
std::string AlarmMarkLine(bool active, const std::string& time, const std::string& description);
std::string TaskMarkLine(int state, int percentDone, const std::string& description);

// The fifteen calendars the marks go to: the strip's three (month before,
// selected month, month after) and the year view's twelve.
struct TMarkTargets {
    std::array<MonthCalendarModel*, 3> Quarter{};
    std::array<MonthCalendarModel*, 12> Year{};
};

// The tables the marks read: the alarms (by their next activation Fecha),
// the tasks (by their key date FechaClave) and the holidays. Each is
// filtered for the read and left closed (alarms, tasks) or with its filter
// as found (holidays).
struct TMarkSources {
    TDataSet* Alarms = nullptr;
    TDataSet* Tasks = nullptr;
    TDataSet* Holidays = nullptr;
};

// Computes the marks into the targets; returns the year and month the
// targets now show marks for (the request's last ones when nothing was
// done). Errors are written to log with "Error Asignar_Hints_Calendario: "
// and leave the marks as far as they got.
struct TMarksResult {
    int LastYear = 0;
    TDateTime LastMonth = 0;
};
TMarksResult AssignMarks(const TMarksRequest& request, const TMarkSources& sources,
                         const TMarkTargets& targets, const std::function<void(const std::string&)>& log);

// --- Layouts ------------------------------------------------------------------------------------------

struct TBand {
    int Top = 0;
    int Height = 0;
    friend bool operator==(const TBand&, const TBand&) = default;
};
// The three stacked panels of the quarter strip for its client height.
std::array<TBand, 3> QuarterStripLayout(int clientHeight);

struct TPanelRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TPanelRect&, const TPanelRect&) = default;
};
struct TYearLayout {
    bool Scrolls = false;
    std::array<TPanelRect, 12> Panels{};
};
// The twelve month panels of the year view in three columns and four rows,
// overlapping by two pixels; rows keep 122 pixels in a low scroll box.
TYearLayout YearViewLayout(int clientWidth, int clientHeight, int width, int height);

// --- Data page ----------------------------------------------------------------------------------------

// The filters of the alarms and tasks queries on the data page: the day
// (mode 0) or up to the day (mode 1); nothing of the kind the selector leaves out.
std::string DataPageAlarmFilter(int selector, int mode, TDateTime date);
std::string DataPageTaskFilter(int selector, int mode, TDateTime date);
// "Evénements du ..." or "Evénements jusqu'au ..." with the distance from today.
std::string GetDataPeriodText(bool until, TDateTime date, TDateTime today, bool weekNumbers);
// What the cell colours of the data page's grids read of a row.
struct TDataRow {
    int Priority = 1;
    std::optional<int> Days;
    bool Active = true;                // alarms
    int State = 0;                     // tasks
    std::uint32_t DeadlineColour = 0;  // tasks: the colour of their dates
};
// The text colour (0x00BBGGRR) of a cell by its column (its place in the
// grid): the priority in its colour, the days navy below 1 and red from 1,
// an alarm's description navy when active and red when not, a task's state
// purple, green or blue, its description in its deadline colour; none for
// the other cells.
std::optional<std::uint32_t> DataGridCellColour(bool alarmGrid, int column, const TDataRow& row);
// The alarm grid's height when the page is split.
int SplitDataPageHeight(int clientHeight, int splitterHeight, int border, int minimum);

// --- Actions ------------------------------------------------------------------------------------------

struct TActionInputs {
    int Page = pgToday;
    bool AlarmsExist = false;
    bool TasksExist = false;
    // The Today row's Registro: 0 alarm, 1 task, -1 no row.
    int TodayRegistro = -1;
    // The selected planner item: 0 none, 1 task (rectangle), 2 alarm (other shape).
    int PlannerItem = 0;
    // The data page grid that has the focus: 0 none, 1 alarms, 2 tasks.
    int FocusedGrid = 0;
    bool MainNewAlarm = true;
    bool MainNewTask = true;
    // The occurrence actions as their menu left them: edit alarm, delete
    // alarm, edit task, delete task occurrence.
    std::array<bool, 4> Occurrences{};
    bool FindTextNotEmpty = false;
    bool StripToggleChecked = true;
};

// Where the linked-contact action reads: none, the alarms query, the tasks
// query, the planners' calendar table.
enum TLinkedSource { lsNone, lsAlarms, lsTasks, lsCalendar };

struct TActionStates {
    int CurrentKind = rkNone;
    TLinkedSource Linked = lsNone;
    bool StripVisible = true;
    bool StripToggleEnabled = true;
    bool DataModesEnabled = false;
    // View, edit, add, copy, delete.
    std::array<bool, 5> Alarm{};
    std::array<bool, 5> Task{};
    std::array<bool, 4> Occurrences{};
    bool Reports = false;
    bool RepeatFind = false;
    // Which actions carry the five shortcuts: rkAlarm, rkTask or rkNone.
    int Shortcuts = rkNone;
};
TActionStates ComputeActions(const TActionInputs& in);

}  // namespace vesora::CalendarWindow
