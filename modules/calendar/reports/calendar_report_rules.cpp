// The calendar report's periods, filters and titles.
#include "modules/calendar/reports/calendar_report_rules.h"

#include "foundation/util_vdb.h"
#include "platform/os/formatting.h"

namespace vesora::InformesCalendario {

namespace {

// Turns a chooser tab and its dates into whole-day periods, the SQL filter texts for alarms and
// tasks, the report title and the set of options on offer. The period functions come first, and
// their result feeds both filters and the title. Dates are handled as whole day numbers, so a time
// of day is cut off before any sum or comparison. Nothing is stored between calls.
long long Day(TDateTime value) { return static_cast<long long>(value); }
TDateTime AsDate(long long day) { return static_cast<TDateTime>(day); }
std::string Quoted(long long day) { return "'" + UtilVdb::DateToSqlText(AsDate(day)) + "'"; }

constexpr const char* kNoRow = "IdRegistro = -1";

// No day at all (a day report of 0 days): no row, not even a task spanning it.
bool Empty(const TPeriod& period) { return Day(period.End) < Day(period.Start); }

}  // namespace

// Both ends are included: 3 days from day 100 give 100 to 102, while 0 days give 100 to 99, which
// Empty recognises.
TPeriod DayPeriod(TDateTime date, int days) { return {AsDate(Day(date)), AsDate(Day(date) + days - 1)}; }

TPeriod WeekPeriod(TDateTime date, bool wholeWeek) {
    // DayOfWeek: 1 Sunday .. 7 Saturday.
    const int fromMonday = (DayOfWeek(date) + 5) % 7;
    // Wednesday is 4, so (4 + 5) % 7 = 2 days back; Sunday is 1 and goes back 6, to the Monday
    // before it.
    const long long monday = Day(date) - fromMonday;
    return {AsDate(monday), AsDate(monday + (wholeWeek ? 6 : 4))};
}

TPeriod MonthPeriod(int year, int month) {
    const TDateTime first = EncodeDate(year, month, 1);
    return {first, EncodeDate(year, month, DaysInAMonth(year, month))};
}

TPeriod YearPeriod(int year) { return {EncodeDate(year, 1, 1), EncodeDate(year, 12, 31)}; }

TPeriod DataPeriod(TDateTime date, bool upTo) { return {upTo ? 0 : AsDate(Day(date)), AsDate(Day(date))}; }

std::optional<std::string> CalendarAlarmFilter(int tab, int selector, const TPeriod& period) {
    if (tab == ctYear) return std::nullopt;
    if (selector == dsTasksOnly || Empty(period)) return kNoRow;
    // The upper bound is the day after End, excluded, so an alarm at any hour of the last day is
    // still selected.
    const std::string range =
        "(Fecha >= " + Quoted(Day(period.Start)) + ") and (Fecha < " + Quoted(Day(period.End) + 1) + ")";
    return tab == ctData ? "(FActivo = True) and " + range : range;
}

std::optional<std::string> CalendarTaskFilter(int tab, int selector, const TPeriod& period) {
    if (tab == ctYear) return std::nullopt;
    if (selector == dsAlarmsOnly || Empty(period)) return kNoRow;
    // The returned or-terms have no outer parentheses: wrap the whole text before joining it to
    // another condition with "and".
    const std::string start = Quoted(Day(period.Start)), after = Quoted(Day(period.End) + 1);
    if (tab == ctData) return "(ESTADO <> 2) and (FechaClave >= " + start + ") and (FechaClave < " + after + ")";
    // Every task whose current span touches the period.
    return "(FechaIniActual between " + start + " and " + after + ") or (FechaFinActual between " + start + " and " +
           after + ") or ((FechaIniActual < " + start + ") and (FechaFinActual > " + Quoted(Day(period.End)) + "))";
}

std::string CalendarReportTitle(int tab, const std::string& caption, const TPeriod& period,
                                const std::string& yearText, const std::string& dataPeriodText) {
    const std::string span = caption + " du " + DateToStr(period.Start) + " au " + DateToStr(period.End);
    switch (tab) {
        case ctDay: return "Liste quotidienne de Vesora\r" + span;
        case ctWeek: return "Liste hebdomadaire de Vesora\r" + span;
        case ctMonth: return "Liste mensuelle de Vesora\r" + span;
        case ctData: return "Rapport de Vesora : " + caption + "\r" + dataPeriodText;
        case ctYear: return "Rapport de Vesora : année " + yearText;
        default: return "Rapport de Vesora\r" + span;
    }
}

// Events depend on the quarter calendars except on the year tab, which has them regardless. With
// the month tab, quarter unticked and notes ticked, the result is Quarter, Notes and NotesWidth
// without Events.
TCalendarOptions EnabledCalendarOptions(int tab, bool quarterTicked, bool notesTicked) {
    TCalendarOptions options;
    options.Quarter = tab != ctToday;
    options.Events = tab == ctYear || (tab != ctToday && quarterTicked);
    options.Notes = tab != ctToday && tab != ctYear;
    options.NotesWidth = options.Notes && notesTicked;
    return options;
}

}  // namespace vesora::InformesCalendario
