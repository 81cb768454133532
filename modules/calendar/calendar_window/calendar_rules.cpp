/*
 * Turns dates, option values and record fields into the statements, filters, marks, rectangles and
 * enabled states of a calendar window. AssignMarks does the widest work: it asks PlanMarks which
 * views are stale and which days to read, walks the given tables within that span and adds lines
 * to the month models, then returns the year and month that the caller hands back as LastYear and
 * LastMonth next time. The current day is passed in by the caller, not read from the clock here.
 * Dates are day numbers with the time of day as their fraction, so they are floored before they
 * are compared or quoted.
 */
#include "modules/calendar/calendar_window/calendar_rules.h"

#include <cmath>
#include <exception>

#include "controls/month_calendar_model.h"
#include "foundation/date_texts.h"
#include "foundation/options/common_routines.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/holidays/holiday_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::CalendarWindow {
namespace {

// The quotes are added here, so the result goes straight after a comparison operator. Callers pass
// whole days, which makes both ends of a range inclusive by day.
std::string Quoted(TDateTime date) {
    return "'" + UtilVdb::DateToSqlText(date) + "'";
}

// Floors instead of casting alone, which would round towards zero: -0.25 belongs to day -1, not to
// day 0. The difference of two results counts calendar days, so 23:59 and 00:01 of the next
// morning are 1 apart.
int WholeDays(TDateTime date) {
    return static_cast<int>(std::floor(date));
}

TDateTime DateOf(int year, int month, int day) {
    return EncodeDate(year, month, day);
}

int YearOf(TDateTime date) {
    return UtilSistema::YearOfDate(date);
}
int MonthOf(TDateTime date) {
    return UtilSistema::MonthOfDate(date);
}

// The date is rebuilt from its parts, so the time of day is dropped along with the day. PlanMarks
// relies on that when it compares month starts.
TDateTime FirstOfMonth(TDateTime date) {
    return DateOf(YearOf(date), MonthOf(date), 1);
}

// The year is compared too, since a span around New Year touches months of two years.
bool SameMonth(TDateTime a, TDateTime b) {
    return YearOf(a) == YearOf(b) && MonthOf(a) == MonthOf(b);
}

std::string DaysSuffix(int days) {
    return " (" + std::to_string(days) + " jours)";
}

// Records of a marks walk read under one read lock of their table.
constexpr int kMarksReadBlock = 100;

// Runs the walk over the filtered table, read in blocks, and closes it
// again, also after an error.
template <typename Visit>
void ReadFiltered(TDataSet& table, const std::string& filter, Visit visit) {
    // The guard closes the table on normal exit and while an exception passes through. Block
    // reading is switched off first, and just on an open table. Errors are swallowed because a
    // throw from a destructor during unwinding would end the program.
    struct TClose {
        TDataSet& Table;
        ~TClose() {
            try {
                if (Table.Active()) Table.SetBlockReadSize(0);
                Table.Close();
            } catch (...) {
            }
        }
    } close{table};
    // The filter is in force before the table opens, so the walk starts with the restricted rows.
    // The block size is set once the table is open and goes back to 0 in the guard.
    table.SetFilter(filter);
    table.SetFiltered(true);
    table.Open();
    table.SetBlockReadSize(kMarksReadBlock);
    for (table.First(); !table.Eof(); table.Next())
        visit(table);
}

// A missing column and a NULL both give an empty text, so a mark line can be built from an
// incomplete record.
std::string Text(const TDataSet& table, const char* name) {
    const TField* field = table.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}

}  // namespace

// --- Today list ---------------------------------------------------------------------------------------

std::vector<std::string> TodaySqlLines(int selector, TDateTime today, int daysBefore, int daysAfter) {
    const TDateTime day = std::floor(today);
    const std::string from = Quoted(day);
    // Day 27 is the last one that GetTodayGroup puts in group 3, so daysAfter is the length of the
    // group after it. With daysAfter = 10 the list reaches today + 37, and group 4 holds days 28
    // to 37.
    const std::string to = Quoted(day + 27 + daysAfter);
    const std::string into = std::string("into \"") + kTodayTable + "\"";
    // The two selects must keep the same columns in the same order, because the union matches them
    // by position. A column that one kind lacks is filled with a typed NULL, and Registro tells
    // the kinds apart: 1 for tasks, 0 for alarms.
    const std::string tasksSelect =
        "select IdRegistro, cast (1 as integer) Registro, Tipo, cast (NULL as Boolean) fActivo, Estado, "
        "PorcHecho, "
        "cast (null as boolean) fAvisarEjecProg, Prioridad, pEvento, cast(FechaIniActual as Date) Fecha, "
        "cast(FechaIniActual as time) Hora, FechaEspFin, Descripcion, Cast(Null as Integer) Dias, Notas "
        "mNotas, "
        "mRecurrencia, mRecurrenciaBk";
    // Open tasks come in by key date within the span, or with an earlier key date if their
    // expected end is recent enough. With daysBefore = 7, a task that began three weeks ago and
    // was due to end five days ago is still listed.
    const std::string tasksWhere = "where (Estado in (0, 1)) and (((FechaClave >= " + from +
                                   ") and (FechaClave <= " + to + ")) or  ((FechaClave < " + from +
                                   ") and (FechaEspFin >= " + Quoted(day - daysBefore) + ")))";
    // The key column is left out and the text starts with a blank, because each caller puts its
    // own form of the negated key in front.
    const std::string alarmsColumns =
        " cast (0 as integer) Registro, Tipo, fActivo, Accion Estado, cast(Null as SmallInt) PorcHecho, "
        "fAvisarEjecProg, Prioridad, pEvento, cast(FechaIniActual as Date) Fecha, Hora, cast (null as "
        "TimeStamp) "
        "FechaEspFin, Descripcion, Cast(Null as Integer) Dias, Notas mNotas, mRecurrencia, mRecurrenciaBk";
    // Alarms have no look-back: they must be active and dated today or later, so daysBefore
    // affects tasks alone.
    const std::string alarmsWhere = "where fActivo and (Fecha >= " + from + ") and (Fecha <= " + to + ")";
    const std::string order = "order by Fecha, Hora, Descripcion";
    // Alarm keys are negated so that an alarm and a task with the same number stay distinct in one
    // table. Readers take the absolute value to get back to the alarm record.
    switch (selector) {
        case dsAlarms:
            return {"select -IdRegistro IdRegistro," + alarmsColumns, into, "from BdAvisos", alarmsWhere,
                    order};
        case dsTasks:
            return {tasksSelect, into, "from BdTareas", tasksWhere, order};
        default:
            // The first select of a union names the columns, so the negated key needs no alias
            // here as it does in the alarms-only statement. The order clause comes last and sorts
            // the combined rows.
            return {tasksSelect,     into,        "from BdTareas",
                    tasksWhere,      "union all", "select -IdRegistro," + alarmsColumns,
                    "from BdAvisos", alarmsWhere, order};
    }
}

// Counts calendar days, whatever the times are. Today and tomorrow map to their own distance; 6
// days still gives 2, 7 gives 3, 27 gives 3 and 28 gives 4. TodaySqlLines depends on the 27.
int GetTodayGroup(TDateTime value, TDateTime today) {
    const int days = WholeDays(value) - WholeDays(today);
    if (days < 0) return -1;
    if (days <= 1) return days;
    if (days <= 6) return 2;
    if (days <= 27) return 3;
    return 4;
}

// The caller passes the day the list was built for, so the dates in the captions agree with the
// grouping. The two outer groups show the option values that bound them.
std::string GetTodayGroupCaption(int group, TDateTime today, int daysBefore, int daysAfter,
                                 bool weekNumbers) {
    const TDateTime day = std::floor(today);
    switch (group) {
        case -1:
            return "Jours précédents" + DaysSuffix(daysBefore);
        case 0:
            return "Aujourd'hui     " + UtilSistema::FormatDateWithWeekday(weekNumbers, day);
        case 1:
            return "Demain     " + UtilSistema::FormatDateWithWeekday(weekNumbers, day + 1);
        case 2:
            return "Semaine prochaine";
        case 3:
            return "Prochaines quatre semaines";
        default:
            return "Jours suivants" + DaysSuffix(daysAfter);
    }
}

// --- Day marks ----------------------------------------------------------------------------------------

TMarksPlan PlanMarks(const TMarksRequest& request) {
    TMarksPlan plan;
    plan.MonthStart = FirstOfMonth(request.Selected);
    // MonthStart is a first day of a month, so a LastMonth that is any other day cannot match and
    // makes the strip refresh.
    plan.RefreshQuarter = request.Force || WholeDays(plan.MonthStart) != WholeDays(request.LastMonth);
    // A view year outside 1 to 9999 leaves the year view alone, even when forced, and DateOf is
    // then not called with it.
    const bool viewYearValid = request.ViewYear >= 1 && request.ViewYear <= 9999;
    plan.RefreshYear = (request.Force || request.ViewYear != request.LastYear) && viewYearValid;
    plan.QuarterFrom = UtilSistema::AddMonths(-1, plan.MonthStart);
    const TDateTime after = UtilSistema::AddMonths(1, plan.MonthStart);
    // Selecting 15 May gives 1 April as QuarterFrom, 1 June as the month after, and 1 June + 30 -
    // 1 = 30 June as QuarterTo.
    plan.QuarterTo = after + UtilSistema::DaysInMonthOf(after) - 1;
    // Only the rows a refreshed view shows are read: the strip's three
    // months, the year view's year, or both.
    if (plan.RefreshQuarter) {
        plan.ReadFrom = plan.QuarterFrom;
        plan.ReadTo = plan.QuarterTo;
    }
    if (plan.RefreshYear) {
        const TDateTime first = DateOf(request.ViewYear, 1, 1);
        const TDateTime last = DateOf(request.ViewYear, 12, 31);
        // With both views stale the two spans are merged into one, which can also cover months
        // that neither view shows. The place step in AssignMarks drops the rows from that gap.
        plan.ReadFrom = plan.RefreshQuarter ? std::min(plan.ReadFrom, first) : first;
        plan.ReadTo = plan.RefreshQuarter ? std::max(plan.ReadTo, last) : last;
    }
    return plan;
}

// An inactive alarm at 08:30 reads "Alarme (inactif): 08:30 " followed by its description.
std::string AlarmMarkLine(bool active, const std::string& time, const std::string& description) {
    return std::string("Alarme") + (active ? "" : " (inactif)") + ": " + time + " " + description;
}

// A state outside 0 to 4 gives empty brackets instead of an index beyond the names. The percentage
// is added for state 1 alone: 40 percent reads "Tâche (avancée 40%): " and the description.
std::string TaskMarkLine(int state, int percentDone, const std::string& description) {
    static const char* const names[] = {"En attente", "Avancée", "Finie", "Suspendue", "Annulée"};
    std::string text =
        state >= 0 && state <= 4 ? UtilSistema::LowerCaseAccented(names[state]) : std::string();
    if (state == 1) text += " " + std::to_string(percentDone) + "%";
    return "Tâche (" + text + "): " + description;
}

TMarksResult AssignMarks(const TMarksRequest& request, const TMarkSources& sources,
                         const TMarkTargets& targets, const std::function<void(const std::string&)>& log) {
    TMarksResult result{request.LastYear, request.LastMonth};
    const TMarksPlan plan = PlanMarks(request);
    if (!plan.RefreshQuarter && !plan.RefreshYear) return result;
    // Kind 0 redoes holidays, 1 redoes alarms and tasks, 2 redoes both. These two flags decide
    // what is cleared as well as what is read, so the other sort of mark survives a partial run.
    const bool marks = request.Kind == 1 || request.Kind == 2;
    const bool holidays = request.Kind == 0 || request.Kind == 2;
    const int viewYear = request.ViewYear;
    // The month each strip calendar shows.
    const std::array<TDateTime, 3> quarterMonths{plan.QuarterFrom, plan.MonthStart,
                                                 UtilSistema::AddMonths(1, plan.MonthStart)};
    // Clears just what this run fills again. A null calendar is allowed and is skipped here and at
    // each place where a line is added.
    auto prepare = [&](MonthCalendarModel* calendar) {
        if (calendar == nullptr) return;
        if (holidays) calendar->ClearDayHolidays();
        if (marks) calendar->ClearDayHints();
        calendar->ShowWeekInHint = request.WeekNumbers;
        calendar->HintSuffix = "{<90>}";
    };
    if (plan.RefreshQuarter)
        for (MonthCalendarModel* calendar : targets.Quarter)
            prepare(calendar);
    if (plan.RefreshYear)
        for (MonthCalendarModel* calendar : targets.Year)
            prepare(calendar);

    // A dated line goes to the year calendar of its month and to the strip
    // calendar of its month, as far as each view is refreshed.
    auto place = [&](TDateTime when, const std::string& line) {
        const int day = UtilSistema::DayOfDate(when);
        if (plan.RefreshYear && YearOf(when) == viewYear)
            if (MonthCalendarModel* calendar = targets.Year[MonthOf(when) - 1])
                calendar->AddDayHint(day, line);
        // Whole days are compared, so an entry at 18:00 on the last day of the strip still counts
        // as inside.
        if (plan.RefreshQuarter && WholeDays(when) >= WholeDays(plan.QuarterFrom) &&
            WholeDays(when) <= WholeDays(plan.QuarterTo)) {
            // The range test above leaves three possible months, so a date that is in neither the
            // first nor the last belongs to the middle calendar.
            const int index = SameMonth(when, plan.QuarterFrom) ? 0 : SameMonth(when, plan.QuarterTo) ? 2 : 1;
            if (MonthCalendarModel* calendar = targets.Quarter[index]) calendar->AddDayHint(day, line);
        }
    };
    try {
        if (marks && (request.Selector == dsBoth || request.Selector == dsAlarms) &&
            sources.Alarms != nullptr) {
            ReadFiltered(
                *sources.Alarms, "Fecha >= " + Quoted(plan.ReadFrom) + " and Fecha <= " + Quoted(plan.ReadTo),
                [&](TDataSet& alarm) {
                    const TField* date = alarm.FindField("Fecha");
                    if (date == nullptr || date->IsNull()) return;
                    const TField* active = alarm.FindField("fActivo");
                    // A row without the fActivo column is shown as inactive.
                    place(date->AsDateTime(), AlarmMarkLine(active != nullptr && active->AsBoolean(),
                                                            Text(alarm, "Hora"), Text(alarm, "Descripcion")));
                });
        }
        if (marks && (request.Selector == dsBoth || request.Selector == dsTasks) &&
            sources.Tasks != nullptr) {
            ReadFiltered(
                *sources.Tasks,
                "(FechaClave >= " + Quoted(plan.ReadFrom) + ") and (FechaClave <= " + Quoted(plan.ReadTo) +
                    ")",
                [&](TDataSet& task) {
                    const TField* date = task.FindField("FechaClave");
                    if (date == nullptr || date->IsNull()) return;
                    const TField* percent = task.FindField("PorcHecho");
                    place(date->AsDateTime(),
                          TaskMarkLine(task.FieldByName("Estado")->AsInteger(),
                                       percent == nullptr || percent->IsNull() ? 0 : percent->AsInteger(),
                                       Text(task, "Descripcion")));
                });
        }
        if (holidays && sources.Holidays != nullptr) {
            TDataSet& table = *sources.Holidays;
            // The holidays table belongs to the caller and may be open elsewhere, so its filter,
            // filter switch and open state are noted before they change.
            const std::string savedFilter = table.Filter();
            const bool savedFiltered = table.Filtered();
            const bool wasOpen = table.Active();
            table.DisableControls();
            struct TRestore {
                TDataSet& Table;
                std::string Filter;
                bool Filtered, Open;
                // Puts the table back on each way out. EnableControls stands outside the try
                // block, so it balances DisableControls even when restoring the filter fails.
                ~TRestore() {
                    try {
                        Table.SetFilter(Filter);
                        Table.SetFiltered(Filtered);
                        if (!Open) Table.Close();
                    } catch (...) {
                    }
                    Table.EnableControls();
                }
            } restore{table, savedFilter, savedFiltered, wasOpen};
            // Rows without a year hold for each year, so they pass whatever the span is. The
            // others are narrowed by year: a strip from December to February reads the holidays of
            // two years.
            table.SetFilter("(Anio = NULL) or ((Anio >= " + std::to_string(YearOf(plan.ReadFrom)) +
                            ") and (Anio <= " + std::to_string(YearOf(plan.ReadTo)) + "))");
            table.SetFiltered(true);
            if (!table.Active()) table.Open();
            for (table.First(); !table.Eof(); table.Next()) {
                const TField& yearField = *table.FieldByName("Anio");
                const std::optional<int> anio =
                    yearField.IsNull() ? std::nullopt : std::optional<int>(yearField.AsInteger());
                const int mes = table.FieldByName("Mes")->AsInteger();
                const int dia = table.FieldByName("Dia")->AsInteger();
                const std::string line = Fiestas::HolidayHintLine(Text(table, "Fiesta"));
                // The month comes from data and is used as an array index, hence the range test.
                if (plan.RefreshYear && mes >= 1 && mes <= 12) {
                    // A row fixed to a different year gives no date in viewYear and is left out of
                    // the year view.
                    const auto date = Fiestas::HolidayDateInYear(anio, mes, dia, viewYear);
                    if (date && YearOf(*date) == viewYear)
                        if (MonthCalendarModel* calendar = targets.Year[mes - 1])
                            calendar->AddDayHoliday(dia, line);
                }
                if (!plan.RefreshQuarter) continue;
                // Each strip calendar places an every-year holiday in the
                // year of the month it shows.
                for (int index = 0; index < 3; ++index) {
                    // In a strip of December, January and February, 25 December is resolved in the
                    // old year and 1 January in the new one, because each calendar supplies its
                    // own year.
                    if (MonthOf(quarterMonths[index]) != mes) continue;
                    const auto date =
                        Fiestas::HolidayDateInYear(anio, mes, dia, YearOf(quarterMonths[index]));
                    if (!date || !SameMonth(*date, quarterMonths[index])) continue;
                    if (MonthCalendarModel* calendar = targets.Quarter[index])
                        calendar->AddDayHoliday(dia, line);
                }
            }
        }
    } catch (const std::exception& error) {
        if (log) log(std::string("Error Asignar_Hints_Calendario: ") + error.what());
    }
    // When the plan skipped the year view, viewYear was either equal to LastYear already or
    // outside 1 to 9999, so recording it loses no pending refresh.
    result.LastYear = viewYear;
    result.LastMonth = plan.MonthStart;
    return result;
}

// --- Layouts ------------------------------------------------------------------------------------------

std::array<TBand, 3> QuarterStripLayout(int clientHeight) {
    // Neighbouring panels overlap by two pixels, which merges their borders. Height 300 gives h =
    // 100, tops 0, 99 and 198, and heights of 101.
    const int h = clientHeight / 3;
    std::array<TBand, 3> bands{};
    for (int n = 0; n < 3; ++n)
        bands[n] = {n * (h - 1), h + 1};
    // The division leaves 0, 1 or 2 pixels, which go to the lower panels. For 302 the tops are 0,
    // 99 and 199 and the heights 101, 102 and 102, so the last panel ends at 301, one pixel short
    // as in the other cases.
    const int spare = clientHeight - 3 * h;
    if (spare == 1) {
        bands[2].Height += 1;
    } else if (spare == 2) {
        bands[1].Height += 1;
        bands[2].Top += 1;
        bands[2].Height += 1;
    }
    return bands;
}

TYearLayout YearViewLayout(int clientWidth, int clientHeight, int width, int height) {
    TYearLayout layout;
    // From 484 pixels up a row is a quarter of the height plus one, and 484 / 4 + 1 is 122, so the
    // size does not jump where the fixed row takes over.
    const int rowHeight = clientHeight > 483 ? clientHeight / 4 + 1 : 122;
    layout.Scrolls = height < 4 * rowHeight - 2;
    // The scroll bar takes room from the client area, so the client width counts when the view
    // scrolls. Width 300 gives columns of 101 at 0, 99 and 198.
    const int columnWidth = (layout.Scrolls ? clientWidth : width) / 3 + 1;
    for (int n = 0; n < 12; ++n) {
        const int column = n % 3;
        const int row = n / 3;
        layout.Panels[n] = {column * (columnWidth - 2), row * (rowHeight - 2), columnWidth, rowHeight};
    }
    return layout;
}

// --- Data page ----------------------------------------------------------------------------------------

std::string DataPageAlarmFilter(int selector, int mode, TDateTime date) {
    // A key that matches no record empties the grid while the query itself stays open.
    if (selector == dsTasks) return "IdRegistro = -1";
    return std::string("FActivo = True and Fecha ") + (mode == 1 ? "<= " : "= ") + Quoted(std::floor(date));
}

// Works like the alarm filter, but on the task's key date and for the open states 0 and 1.
std::string DataPageTaskFilter(int selector, int mode, TDateTime date) {
    if (selector == dsAlarms) return "IdRegistro = -1";
    return std::string("((ESTADO = 0) or (ESTADO = 1)) and (FechaClave ") + (mode == 1 ? "<= " : "= ") +
           Quoted(std::floor(date)) + ")";
}

std::string GetDataPeriodText(bool until, TDateTime date, TDateTime today, bool weekNumbers) {
    std::string text = std::string(until ? "Événements jusqu'au " : "Événements du ") +
                       UtilSistema::FormatDateWithWeekday(weekNumbers, std::floor(date));
    // The distance is signed: negative for a day before today, 0 for today.
    const int n = WholeDays(date) - WholeDays(today);
    return text + " (" + UtilSistema::FormatRelativePeriod(n, UtilSistema::puDays) + ")";
}

// Columns are positions in the window's grids, so moving a column there means changing the cases
// here. Column 3 is the time for alarms and the state for tasks; 4 and 5 are days and description
// in both.
std::optional<std::uint32_t> DataGridCellColour(bool alarmGrid, int column, const TDataRow& row) {
    constexpr std::uint32_t kNavy = 0x800000, kRed = 0x0000FF, kPurple = 0x800080, kGreen = 0x008000,
                            kBlue = 0xFF0000;
    switch (column) {
        case 0:
            return Comun::PriorityColor(row.Priority);
        case 4:
            if (!row.Days) return std::nullopt;
            return *row.Days < 1 ? kNavy : kRed;
        case 5:
            return alarmGrid ? (row.Active ? kNavy : kRed) : row.DeadlineColour;
        case 3:
            if (alarmGrid) return std::nullopt;
            if (row.State == 0) return kPurple;
            if (row.State == 1) return kGreen;
            if (row.State == 2) return kBlue;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Height 500 with a splitter of 5 and a border of 4 gives 250 - 5 - 4 = 241. Height 120 would give
// 51 and is raised to a minimum of 65.
int SplitDataPageHeight(int clientHeight, int splitterHeight, int border, int minimum) {
    return std::max(clientHeight / 2 - splitterHeight - border, minimum);
}

// --- Actions ------------------------------------------------------------------------------------------

TActionStates ComputeActions(const TActionInputs& in) {
    // The page decides which input names the current record. Each input holds one value, so alarm
    // and task cannot both be true, and on the year page both stay false.
    TActionStates out;
    bool alarm = false;
    bool task = false;
    switch (in.Page) {
        case pgToday:
            alarm = in.AlarmsExist && in.TodayRegistro == 0;
            task = in.TasksExist && in.TodayRegistro == 1;
            out.Linked = alarm ? lsAlarms : task ? lsTasks : lsNone;
            break;
        case pgDay:
        // The planner numbers its items 1 for a task and 2 for an alarm, the reverse of rkAlarm
        // and rkTask.
        case pgWeek:
        case pgMonth:
            task = in.PlannerItem == 1;
            alarm = in.PlannerItem == 2;
            out.Linked = alarm || task ? lsCalendar : lsNone;
            break;
        case pgData:
            alarm = in.AlarmsExist && in.FocusedGrid == 1;
            task = in.TasksExist && in.FocusedGrid == 2;
            out.Linked = alarm ? lsAlarms : task ? lsTasks : lsNone;
            break;
        default:
            break;
    }
    out.CurrentKind = alarm ? rkAlarm : task ? rkTask : rkNone;
    out.StripVisible = in.Page != pgYear && in.StripToggleChecked;
    out.StripToggleEnabled = in.Page != pgYear;
    out.DataModesEnabled = in.Page == pgData;
    // Adding needs no current record, so the third flag follows the main window's own command and
    // not the selection.
    out.Alarm = {alarm, alarm, in.MainNewAlarm, alarm, alarm};
    out.Task = {task, task, in.MainNewTask, task, task};
    // Occurrence flags can be switched off here but not on. They need the flag that the menu left
    // and the matching edit (1) or delete (4) permission.
    out.Occurrences = {in.Occurrences[0] && out.Alarm[1], in.Occurrences[1] && out.Alarm[4],
                       in.Occurrences[2] && out.Task[1], in.Occurrences[3] && out.Task[4]};
    out.Reports = in.AlarmsExist || in.TasksExist;
    out.RepeatFind = in.FindTextNotEmpty;
    out.Shortcuts = out.CurrentKind;
    return out;
}

}  // namespace vesora::CalendarWindow
