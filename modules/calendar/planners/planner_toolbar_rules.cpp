// Planner toolbar rules: labels, hours, new-item spans, print texts, settings.
#include "modules/calendar/planners/planner_toolbar_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/date_texts.h"
#include "foundation/text_utils.h"
#include "platform/os/formatting.h"

namespace vesora::planners {

using namespace planner;
using recurrence::DayOf;
using recurrence::FromMs;
using recurrence::MsPerDay;

namespace {

// Computes what the planner toolbars show, select, print and remember, from plain values and
// without touching a widget. Dates are reduced to whole days, months or Mondays before they are
// compared with today and put into a label. Grid selections become time spans only after their
// cells have been checked against the layout. Settings pass through a read and write pair per
// toolbar, where the record's Valid mark decides whether stored values count. No state is kept
// between calls.
const std::string kTwenty(20, ' ');

// Floor rather than a plain cast, so that dates before day 0 also go down to the start of their
// day.
int WholeDays(TDateTime date) { return int(std::floor(date)); }

// N(x): the nearest integer, halves to the even one.
int Nearest(double x) { return int(std::nearbyint(x)); }

}  // namespace

// Both dates become a running month number, which makes the turn of the year an ordinary step:
// January 2026 is 24312 and December 2025 is 24311, a difference of 1. The day of the month plays
// no part.
int MonthsFromToday(int year, int month, TDateTime today) {
    return (year * 12 + month - 1) - (UtilSistema::YearOfDate(today) * 12 + UtilSistema::MonthOfDate(today) - 1);
}

std::string MonthLabel(int year, int month, TDateTime today) {
    const std::string name = UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, true));
    return "  " + name + " - " + std::to_string(year) + " (" +
           UtilSistema::FormatRelativePeriod(MonthsFromToday(year, month, today), UtilSistema::puMonths) +
           ")";
}

std::string DayLabel(TDateTime day, TDateTime today) {
    return "  " + UtilSistema::FormatDateShortInWords(false, day) + " (" +
           UtilSistema::FormatRelativePeriod(UtilSistema::DayDifference(day, today), UtilSistema::puDays) + ")";
}

// Steps back at most six days: a Monday stays, a Sunday goes to the Monday six days earlier. The
// time of day is lost, and direction then moves the result by whole weeks.
TDateTime WeekMonday(TDateTime date, int direction) {
    int day = WholeDays(date);
    // DayOfWeek: 1 Sunday .. 7 Saturday; the ISO Monday is 2 here.
    while (DayOfWeek(day) != 2) --day;
    return TDateTime(day + 7 * direction);
}

int WeeksFromToday(TDateTime monday, TDateTime today) {
    const TDateTime current = WeekMonday(today, 0);
    // The shown date is taken to its own Monday here, so any day of the current week gives 0. With
    // today on 4 March 2026 the current Monday is 2 March: 16 March gives 14 / 7 = 2, and 23
    // February gives -1.
    if (WholeDays(WeekMonday(monday, 0)) == WholeDays(current)) return 0;
    const int weeks = std::abs(WholeDays(monday) - WholeDays(current)) / 7;
    return WholeDays(current) >= WholeDays(monday) ? -weeks : weeks;
}

std::string WeekLabel(TDateTime monday, TDateTime today, bool weekNumbers) {
    return "  " + UtilSistema::FormatDateShortInWords(weekNumbers, monday) + " (" +
           UtilSistema::FormatRelativePeriod(WeeksFromToday(monday, today), UtilSistema::puWeeks) + ")";
}

// Slots are counted from midnight. DisplayEnd is the last shown slot, while ActiveEnd is one past
// the last active slot. For 08:00 to 18:00 with a unit of 30, working hours only shows 16 to 35
// and sets the active range to 0 to 36; the whole day shows 0 to 47 with 16 to 36 active.
TDisplayHours WorkingHours(int unit, double start, double end, bool workingHoursOnly, bool fitHeight, bool hasRecord,
                           int rememberedUnit) {
    TDisplayHours hours;
    // Keeps the unit between a minute and a day, so the divisions below never meet a zero.
    hours.Unit = std::clamp(unit, 1, 1440);
    if (workingHoursOnly) {
        if (hasRecord && fitHeight && rememberedUnit > 0) hours.Unit = rememberedUnit;
        const double u = hours.Unit;
        hours.DisplayStart = Nearest(start * 1440 / u);
        // The maximum leaves at least one row when start and end round to the same slot.
        hours.DisplayEnd = std::max(hours.DisplayStart, Nearest(end * 1440 / u) - 1);
        hours.ActiveStart = 0;
        hours.ActiveEnd = hours.DisplayEnd + 1;
    } else {
        // With slots of an hour the day has rows 0 to 23, and 08:00 to 18:00 is active from 8 to
        // 18.
        if (fitHeight) hours.Unit = 60;
        const double u = hours.Unit;
        hours.DisplayStart = 0;
        hours.DisplayEnd = Nearest(1440 / u) - 1;
        hours.ActiveStart = Nearest(start * 1440 / u);
        hours.ActiveEnd = Nearest(end * 1440 / u);
    }
    return hours;
}

std::optional<TNewSpan> MonthNewAlarm(const TPlannerLayout& layout, const TCellSelection& selection) {
    if (!selection.Valid() || !layout.IsCell({selection.Column, selection.Begin})) return std::nullopt;
    // The end of -1 tells the caller that the alarm has no end.
    return TNewSpan{FromMs(layout.CellStart({selection.Column, selection.Begin})), -1};
}

// Both ends must be real days of the grid, otherwise there is no span. A single selected day gives
// a task that starts and ends on that day.
std::optional<TNewSpan> MonthNewTask(const TPlannerLayout& layout, const TCellSelection& selection) {
    if (!selection.Valid() || !layout.IsCell({selection.Column, selection.Begin}) ||
        !layout.IsCell({selection.Column, selection.End}))
        return std::nullopt;
    // The day after the last one, less a day.
    return TNewSpan{FromMs(layout.CellStart({selection.Column, selection.Begin})),
                    FromMs(layout.CellEnd({selection.Column, selection.End}) - MsPerDay)};
}

std::optional<TNewSpan> DayNewItem(const TPlannerLayout& layout, const TCellSelection& selection) {
    if (!selection.Valid() || selection.Column >= layout.Period().Days ||
        !layout.IsCell({selection.Column, selection.Begin}) || !layout.IsCell({selection.Column, selection.End}))
        return std::nullopt;
    const TMs start = layout.CellStart({selection.Column, selection.Begin});
    TMs end = layout.CellEnd({selection.Column, selection.End});
    // The end of the last slot is the start of the next one, so a selection down to midnight would
    // reach into the following day. The 60000 milliseconds taken off are one minute; a span that
    // ends earlier the same day keeps its exact end.
    if (DayOf(end) > DayOf(start)) end -= 60000;
    return TNewSpan{FromMs(start), FromMs(end)};
}

std::optional<TNewSpan> MultiMonthNewItem(const TPlannerLayout& layout, const TCellSelection& selection) {
    if (!selection.Valid() || !layout.IsCell({selection.Column, selection.Begin}) ||
        !layout.IsCell({selection.Column, selection.End}))
        return std::nullopt;
    // Takes the start of both cells, so the end is the beginning of the last selected day and not
    // the midnight after it.
    return TNewSpan{FromMs(layout.CellStart({selection.Column, selection.Begin})),
                    FromMs(layout.CellStart({selection.Column, selection.End}))};
}

std::optional<int> FirstBusyRow(const std::vector<TPlannerItem>& items, int unit, int displayStart) {
    std::optional<TMs> earliest;
    for (const TPlannerItem& item : items) {
        // Removing the whole days lets items of different days compete by clock time alone.
        const TMs timeOfDay = item.Start - DayOf(item.Start) * MsPerDay;
        if (!earliest || timeOfDay < *earliest) earliest = timeOfDay;
    }
    if (!earliest) return std::nullopt;
    // With a unit of 30 and display start 16, an earliest start of 09:15 falls in slot 18 and
    // gives row 2. A start at 07:00 is slot 14, before the first shown row, and is held at 0. A
    // unit below 1 counts as 1.
    return std::max<int>(0, int(*earliest / (TMs(std::max(1, unit)) * 60000)) - displayStart);
}

std::vector<std::string> PrintHeaderLines(const std::string& title, const std::string& headerText) {
    // The list has four entries in either case, so the title keeps its line with or without a
    // header text.
    return {"", "", "", headerText.empty() ? title : title + kTwenty + headerText};
}

std::vector<std::string> PrintFooterLines(const std::string& footerText, TDateTime now) {
    if (footerText.empty()) return {};
    return {"", footerText + kTwenty + DateTimeToStr(now)};
}

std::string MonthPrintTitle(int year, int month, const std::string& module) {
    const std::string shown =
        UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, true)) + " " + std::to_string(year);
    return "Planificateur mensuel [" + (module.empty() ? shown : module + ": " + shown) + "]";
}

std::string DayPrintTitle(TDateTime day, bool week) {
    return std::string(week ? "Planificateur hebdomadaire" : "Planificateur journalier") + " [" +
           UtilSistema::FormatDateWithWeekday(false, day) + "]";
}

TMonthToolbarSettings ReadMonthSettings(const TMonthPlannerBlock* block, bool remember) {
    TMonthToolbarSettings settings;
    // The defaults come back as a whole; stored values are never mixed with them.
    if (block == nullptr || !block->Valid || !remember) return settings;
    settings.FitWidth = block->FittedWidth;
    settings.FitHeight = block->FittedHeight;
    settings.ColumnWidth = block->ColumnWidth;
    return settings;
}

void WriteMonthSettings(TMonthPlannerBlock& block, const TMonthToolbarSettings& settings) {
    block.FittedWidth = settings.FitWidth;
    block.FittedHeight = settings.FitHeight;
    block.ColumnWidth = settings.ColumnWidth;
    // Marks the block as filled, without which ReadMonthSettings would go on returning the
    // defaults.
    block.Valid = true;
}

TDayToolbarSettings ReadDaySettings(const TPlannerBlock* block, bool remember, bool week) {
    TDayToolbarSettings settings;
    if (week) settings.Days = 5;
    // The working hours are read before the validity test, so they apply even when nothing is
    // remembered. An end not later than the start would leave no working time, and the pair is
    // then replaced by 08:00 and 18:00.
    if (block != nullptr) {
        settings.WorkStart = block->WorkStartApplied;
        settings.WorkEnd = block->WorkEndApplied;
        if (settings.WorkEnd <= settings.WorkStart) {
            settings.WorkStart = 8.0 / 24;
            settings.WorkEnd = 18.0 / 24;
        }
    }
    if (block == nullptr || !block->Valid || !remember) return settings;
    // A week ignores the stored day count and shows 7 or 5 days. Otherwise the count is held
    // between 1 and 31: 0 becomes 1 and 40 becomes 31.
    settings.Days = week ? (block->SevenDayWeek ? 7 : 5) : std::clamp<int>(block->DaysShown, 1, 31);
    settings.WorkingHoursOnly = block->WorkingHoursOnly;
    settings.Occupation = block->ShowOccupancy;
    settings.FitWidth = block->FittedWidth;
    settings.FitHeight = block->FittedHeight;
    settings.FirstBusyHour = block->JumpToFirstOccupiedHour;
    settings.SevenDays = block->SevenDayWeek;
    settings.ColumnWidth = block->ColumnWidth;
    settings.TopRow = std::max<int>(0, block->TopRow);
    // Only the value 1 selects the working day as basis; any other value leaves the shown time.
    settings.WorkingDayBasis = block->OccupancyModeApplied == 1;
    return settings;
}

// Values are stored as given; the limits on days and top row are applied when ReadDaySettings
// reads them back.
void WriteDaySettings(TPlannerBlock& block, const TDayToolbarSettings& settings) {
    block.DaysShown = settings.Days;
    block.WorkingHoursOnly = settings.WorkingHoursOnly;
    block.JumpToFirstOccupiedHour = settings.FirstBusyHour;
    block.TopRow = settings.TopRow;
    block.FittedWidth = settings.FitWidth;
    block.FittedHeight = settings.FitHeight;
    block.ColumnWidth = settings.ColumnWidth;
    block.SevenDayWeek = settings.SevenDays;
    block.ShowOccupancy = settings.Occupation;
    block.Valid = true;
}

}  // namespace vesora::planners
