// What the task editor does to the tasks dataset it is handed, apart from
// its widgets: the new record of each add variant, the accept (checks, the
// controls joined into the record, the post that may continue a series, the
// attachments of a copy), the delete with the task's notes and attachments,
// and the occurrence commands with the tasks' questions.
//
// A copy and the replacement of one occurrence start series of their own:
// their MinTime is cleared. A copy's id is the key its post gave it.
#pragma once

#include <cstdint>
#include <optional>

#include "foundation/message_boxes.h"
#include "modules/calendar/common/series_occurrences.h"
#include "modules/calendar/tasks/task_editor_rules.h"
#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace TaskRecords {

// Puts the dataset into insert state for the add mode: a copy of the
// current record when the dataset copies on append, else a new pending task
// (single, normal priority); start and end (negative: none) proposed as the
// planned dates; with recurrenceException no rule. sourceId gets the id of
// the record copied (0 for a new one). The controls to show, with their
// time edits; proposed tells whether a start or end was proposed (the
// accept button is then enabled at once).
TaskEditor::TTaskControls BeginAdd(TDataSet& tasks, TDateTime start, TDateTime end, bool recurrenceException,
                                   const TaskEditor::TTaskSettings& settings, std::int32_t* sourceId,
                                   bool* proposed = nullptr);

// The accept of edit and add mode on the record in edit or insert state:
// the checks (the first failure comes back and nothing is posted), the
// controls written into the record, the post (continuing a series when it
// ends the current task of one), and for a copy the attachments of sourceId
// duplicated onto the new task. Engine errors reach the caller.
struct TAcceptResult {
    std::optional<TaskEditor::TValidationFailure> Failure;
    std::int32_t Id = 0;      // the posted task
    std::int32_t NextId = 0;  // the next task of its series, 0 for none
};
TAcceptResult Accept(TFormModuloDatos& module, TDataSet& tasks, int mode, TaskEditor::TTaskControls& controls,
                     const TaskEditor::TTaskSettings& settings, std::int32_t sourceId);

// Deletes the current task with its notes and attachments, in one
// transaction, after the confirmation the option asks for; true when deleted.
bool DeleteTask(TFormModuloDatos& module, TDataSet& tasks);

// Editar_Ocurrencia for tasks.
void EditarOcurrencia(int kind, TDataSet& tasks, TDateTime start, TDateTime end,
                      const SeriesOccurrences::TReplacementEditor& editor, Avisos::TMessageBoxes& boxes);

}  // namespace TaskRecords
}  // namespace vesora
