// What the task editor decides apart from its widgets: the panels and the
// dates proposed when a state radio is chosen, the checks made at accept
// (in their order, each with its message, page and control), and the join of
// the date edits with the four time edits into the record's date-times.
//
// The controls are held in TTaskControls: the date part of each date field
// and the text of each time edit, as the dialog shows them. The form and the
// tests fill one, call these rules and write it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;

namespace TaskEditor {

constexpr int TasksModule = 4;

// Estado of a task.
enum TTaskState : int { tsPending = 0, tsStarted = 1, tsFinished = 2, tsSuspended = 3, tsCancelled = 4 };
// Editor modes.
enum TEditorMode : std::uint8_t { emView = 0, emEdit = 1, emAdd = 2, emDelete = 3 };

struct TTaskControls {
    bool HasDescription = false;
    std::optional<TDateTime> AnnotationDate;  // FechaIntro
    std::optional<TDateTime> PlannedStart;    // FechaEspIni
    std::optional<TDateTime> PlannedEnd;      // FechaEspFin
    std::optional<TDateTime> RealStart;       // FechaIni
    std::optional<TDateTime> RealEnd;         // FechaFin
    std::string PlannedStartTime;             // edHoraEspIni
    std::string PlannedEndTime;               // edHoraEspFin
    std::string RealStartTime;                // edHoraIni
    std::string RealEndTime;                  // edHoraFin
    std::optional<int> Percent;               // PorcHecho
    int State = tsPending;                    // the selected radio
};

// The clock and the options the rules read.
struct TTaskSettings {
    TDateTime Now = 0;
    int DefaultMinutes = 60;       // default task duration
    TDateTime WorkStart = 8 / 24.0;  // working-day start and end (times of day)
    TDateTime WorkEnd = 18 / 24.0;
};
// The option record's values with the clock's now.
TTaskSettings SettingsFromOptions(TDateTime now);

// A time edit's text read as a time of day; none when it is not a valid time.
std::optional<TDateTime> TimeOfEdit(const std::string& text);
// The text a time edit shows for a time of day.
std::string TimeText(TDateTime time);

// How the real-date panels and the percentage look after a radio is chosen,
// and the control that takes the focus (empty: none).
struct TPanels {
    bool StartEditable = false;
    bool EndEditable = false;
    bool PercentEditable = false;
    std::string Focus;
};
// A state radio chosen: the panels, and in edit and add mode the real and
// planned dates and times that are missing, proposed.
TPanels ChooseState(TTaskControls& controls, int state, int mode, const TTaskSettings& settings,
                    bool planningPageActive);

// The page names of the editor.
inline constexpr const char* DescriptionPage = "Descripción";
inline constexpr const char* PlanningPage = "Planificación";

// The first check that fails at accept: the control to focus, the page to
// show and the message (the empty-field message when the check has none).
struct TValidationFailure {
    std::string Control;
    std::string Page;
    std::string Message;
};
inline constexpr const char* EmptyFieldMessage = "On ne peut pas laisser ce champ vide";
// Runs the checks in order; a missing planned start becomes now first.
std::optional<TValidationFailure> Validate(TTaskControls& controls, const TTaskSettings& settings);

// The controls joined into the record's values: real dates and percentage
// after the state, every date with the time of its edit (or the working-day
// start or end), equal planned dates and equal real dates made apart by the
// default duration. Afterwards the four dates hold whole date-times.
void Apply(TTaskControls& controls, const TTaskSettings& settings);

// The controls from the task the dataset stands on; times are filled unless
// fillTimes is false (a new task that is not a copy).
TTaskControls ReadControls(TDataSet& tasks, bool fillTimes);
// The applied controls written into the record (edit or insert state):
// the four dates, Estado and PorcHecho.
void WriteControls(TDataSet& tasks, const TTaskControls& controls);

// "Afficher tâches", "Éditer tâche", "Ajouter tâche (exception de
// récurrence)", "Copier tâche", "Ajouter tâche", "Supprimer tâche".
std::string Caption(int mode, bool copying, bool recurrenceException);

}  // namespace TaskEditor
}  // namespace vesora
