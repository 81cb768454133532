// What the planners' toolbars decide, without a display: the date labels,
// the week from its Monday, the shown and active hours of the day grid, the
// span a selection of cells gives a new alarm or task, the first busy row,
// the print titles, and the settings the toolbars keep in the option record.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "controls/planner/planner_layout.h"
#include "controls/planner/planner_view.h"
#include "foundation/options/option_record.h"

namespace vesora::planners {

using planner::TMs;

// ---- Labels ------------------------------------------------------------------------------------------

// "  mars - 2026 (actuel)": the shown month against today's, counted in
// months with their years.
std::string MonthLabel(int year, int month, TDateTime today);
int MonthsFromToday(int year, int month, TDateTime today);
// "  05-mar-2026 (aujourd'hui)".
std::string DayLabel(TDateTime day, TDateTime today);
// The Monday on or before the date, moved by direction weeks (-1, 0, 1).
TDateTime WeekMonday(TDateTime date, int direction);
// Whole weeks from the current week's Monday to the shown Monday; 0 in the
// same ISO week.
int WeeksFromToday(TDateTime monday, TDateTime today);
// "  02-mar-2026 (actuel)", with ", semaine 10" after the date when asked.
std::string WeekLabel(TDateTime monday, TDateTime today, bool weekNumbers);

// ---- The day grid's hours ----------------------------------------------------------------------------

struct TDisplayHours {
    int Unit = 30;
    int DisplayStart = 0;
    int DisplayEnd = 47;
    int ActiveStart = 0;
    int ActiveEnd = 48;
};

// The shown and active slots. start and end are times of day (fractions).
// Working hours only: just the working hours, all active (with a settings
// record and fit height on, the unit first returns to the remembered one).
// Otherwise the whole day with the working hours active (fit height: slots
// of an hour).
TDisplayHours WorkingHours(int unit, double start, double end, bool workingHoursOnly, bool fitHeight, bool hasRecord,
                           int rememberedUnit);

// ---- New items ---------------------------------------------------------------------------------------

// Month planner: a new alarm starts on the first selected day (end none); a
// new task runs from the first to the last selected day.
struct TNewSpan {
    TDateTime Start = 0;
    TDateTime End = 0;
};
std::optional<TNewSpan> MonthNewAlarm(const planner::TPlannerLayout& layout, const planner::TCellSelection& selection);
std::optional<TNewSpan> MonthNewTask(const planner::TPlannerLayout& layout, const planner::TCellSelection& selection);
// Day planner: from the first selected slot to the end of the last one; an
// end on a later day is brought back a minute (23:00 to midnight gives 23:59).
std::optional<TNewSpan> DayNewItem(const planner::TPlannerLayout& layout, const planner::TCellSelection& selection);
// Tasks window: from the first to the last selected day.
std::optional<TNewSpan> MultiMonthNewItem(const planner::TPlannerLayout& layout,
                                          const planner::TCellSelection& selection);

// The row of the earliest time of day any item starts at (the first in item
// order among equals); none without items.
std::optional<int> FirstBusyRow(const std::vector<planner::TPlannerItem>& items, int unit, int displayStart);

// ---- Printing ----------------------------------------------------------------------------------------

inline constexpr const char* kPrintQuestion = "Voulez-vous imprimer le contenu du planificateur ?";
// Three empty lines, then the title with the header text 20 blanks after it.
std::vector<std::string> PrintHeaderLines(const std::string& title, const std::string& headerText);
// An empty line, then the footer text, 20 blanks and the date and time; none
// without a footer text.
std::vector<std::string> PrintFooterLines(const std::string& footerText, TDateTime now);
// "Planificateur mensuel [mars 2026]", or "[Tâches: mars 2026]" with a module.
std::string MonthPrintTitle(int year, int month, const std::string& module);
// "Planificateur hebdomadaire [...]" or "Planificateur journalier [...]".
std::string DayPrintTitle(TDateTime day, bool week);

// ---- Settings ----------------------------------------------------------------------------------------

struct TMonthToolbarSettings {
    bool FitWidth = true;
    bool FitHeight = false;
    int ColumnWidth = 200;
};
// The record's values when it is valid and remembering is on.
TMonthToolbarSettings ReadMonthSettings(const TMonthPlannerBlock* block, bool remember);
void WriteMonthSettings(TMonthPlannerBlock& block, const TMonthToolbarSettings& settings);

struct TDayToolbarSettings {
    int Days = 2;
    bool WorkingHoursOnly = false;
    bool Occupation = true;
    bool FitWidth = true;
    bool FitHeight = false;
    bool FirstBusyHour = true;
    bool SevenDays = false;
    int ColumnWidth = 200;
    int TopRow = 0;
    // The occupation's basis: the working day rather than the shown time.
    bool WorkingDayBasis = false;
    // From the record (or 08:00 and 18:00).
    double WorkStart = 8.0 / 24;
    double WorkEnd = 18.0 / 24;
};
TDayToolbarSettings ReadDaySettings(const TPlannerBlock* block, bool remember, bool week);
// Writes what the toolbar keeps (not the working hours nor the basis, which
// the calendar window copies from the options).
void WriteDaySettings(TPlannerBlock& block, const TDayToolbarSettings& settings);

}  // namespace vesora::planners
