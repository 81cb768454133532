// The task editor's work on its dataset.
#include "modules/calendar/tasks/task_records.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "modules/calendar/common/calendar_records.h"
#include "modules/calendar/tasks/task_series.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::TaskRecords {

using namespace CalendarFields;
using namespace TaskEditor;

// The order matters here: whatever comes from the copied record (its id and its time texts) is
// read before Insert moves the dataset to the new record. The fields then take dates without a
// time, while the times travel as text in the returned controls, to be joined into the record by
// Accept.
TTaskControls BeginAdd(TDataSet& tasks, TDateTime start, TDateTime end, bool recurrenceException,
                       const TTaskSettings& settings, std::int32_t* sourceId, bool* proposed) {
    const bool copy = CalendarRecords::CopiesOnAppend(tasks);
    // A copy shows the times of the task it copies.
    const TTaskControls copied = copy ? ReadControls(tasks, true) : TTaskControls{};
    if (sourceId != nullptr) *sourceId = copy ? IntegerOf(tasks, "IdRegistro") : 0;
    tasks.Insert();
    Field(tasks, "FechaIntro").SetAsDateTime(DateOnly(settings.Now));
    Field(tasks, "Estado").SetAsInteger(tsPending);
    std::string startTime = copied.PlannedStartTime, endTime = copied.PlannedEndTime;
    if (start >= 0) {
        Field(tasks, "FechaEspIni").SetAsDateTime(DateOnly(start));
        // A start given alone sets only the date; the time edit keeps the copied time, or stays
        // empty for a new task.
        if (end >= 0) startTime = TimeText(start);
    }
    if (end >= 0) {
        Field(tasks, "FechaEspFin").SetAsDateTime(DateOnly(end));
        endTime = TimeText(end);
    }
    // Whole days, as a month planner gives them: the working day.
    if (start >= 0 && end >= 0 && MsOf(start) == MsOf(DateOnly(start)) && MsOf(end) == MsOf(DateOnly(end))) {
        // From 10 May 00:00 to 11 May 00:00 both times are midnight, so the edits show the working
        // hours; from 00:00 to 09:00 only one is, and the given times stay.
        startTime = TimeText(settings.WorkStart);
        endTime = TimeText(settings.WorkEnd);
    }
    if (copy) {
        for (const char* name : {"FechaEspIni", "FechaEspFin"})
            if (!IsEmpty(tasks, name)) Field(tasks, name).SetAsDateTime(DateOnly(DateTimeOf(tasks, name)));
        // The copy has not begun yet. A leftover fCopiada would make EndsCurrentTask answer false,
        // and a periodic copy would then never create its next task.
        Field(tasks, "FechaIni").Clear();
        Field(tasks, "FechaFin").Clear();
        Field(tasks, "NumHistoriales").SetAsInteger(0);
        Field(tasks, "fCopiada").SetAsBoolean(false);
        Field(tasks, "fPDA").SetAsBoolean(false);
    } else {
        Field(tasks, "Tipo").SetAsInteger(0);
        Field(tasks, "Prioridad").SetAsInteger(1);
    }
    if (recurrenceException) {
        // With no rule and Tipo 0 the replacement posts as a single task, so finishing it cannot
        // continue the series it was taken from.
        Field(tasks, "mRecurrencia").Clear();
        Field(tasks, "mRecurrenciaBk").Clear();
        Field(tasks, "Tipo").SetAsInteger(0);
    }
    // A copy or a replacement is a series of its own.
    if (copy || recurrenceException) Field(tasks, "MinTime").Clear();
    if (proposed != nullptr) *proposed = start >= 0 || end >= 0;

    // Read only once the fields are filled, so that the controls show the proposed dates; the
    // times gathered above then replace those read.
    TTaskControls controls = ReadControls(tasks, false);
    controls.PlannedStartTime = startTime;
    controls.PlannedEndTime = endTime;
    return controls;
}

TAcceptResult Accept(TFormModuloDatos& module, TDataSet& tasks, int mode, TTaskControls& controls,
                     const TTaskSettings& settings, std::int32_t sourceId) {
    TAcceptResult result;
    // Validate sees the controls and settings, not the dataset, so these two record values have to
    // be handed over first.
    controls.HasDescription = !IsBlank(tasks, "Descripcion");
    controls.AnnotationDate = IsEmpty(tasks, "FechaIntro") ? std::nullopt
                                                           : std::optional<TDateTime>(DateTimeOf(tasks, "FechaIntro"));
    result.Failure = Validate(controls, settings);
    if (result.Failure) return result;
    Apply(controls, settings);
    WriteControls(tasks, controls);
    const bool copy = mode == emAdd && sourceId > 0;
    result.NextId = TaskSeries::PostTask(module, tasks, mode, settings.Now);
    // The key is read after the post because an added task has no final one before it; the
    // attachments below need it as their target.
    result.Id = IntegerOf(tasks, "IdRegistro");
    if (copy) module.CopyRecordBlobs(TasksModule, sourceId, result.Id);
    return result;
}

bool DeleteTask(TFormModuloDatos& module, TDataSet& tasks) {
    return CalendarRecords::DeleteWithLinks(module, tasks, TasksModule, "BdTareas");
}

void EditarOcurrencia(int kind, TDataSet& tasks, TDateTime start, TDateTime end,
                      const SeriesOccurrences::TReplacementEditor& editor, Avisos::TMessageBoxes& boxes) {
    // Both texts take three %s, the last two being the start and the end date; a changed wording
    // must keep their number and order.
    static const SeriesOccurrences::TOccurrenceQuestions questions{
        "Une occurrence de cette tâche périodique va être éditée :\r\r%s\rDate initiale : %s\rDate finale : "
        "%s\r\rVoulez-vous effacer cette occurrence de la tâche périodique et éditer une nouvelle tâche ?",
        "Une occurrence de cette tâche périodique va être effacée :\r\r%s\rDate initiale : %s\rDate finale : "
        "%s\r\rVoulez-vous effacer cette occurrence de la tâche périodique ?"};
    SeriesOccurrences::EditarOcurrencia(kind, tasks, start, end, editor, boxes, questions);
}

}  // namespace vesora::TaskRecords
