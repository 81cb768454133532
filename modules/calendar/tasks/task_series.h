// The series of periodic tasks. A series lives in one row at a time, its
// current task; finishing or cancelling that task creates the next one, a
// copy planned at the series' following occurrence, and marks the finished
// task so that it never creates another.
//
// Every task of a series keeps the start of the series' first occurrence
// (MinTime), and the following occurrence is found from there: a counted
// series ends after its count, a monthly series from the 31st keeps the
// month's last day, and exception ranges are skipped. When the series has
// no occurrence left, no next task is created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/date_time.h"

namespace vesora {

class TDataSet;
class TFormModuloDatos;

namespace TaskSeries {

// The start of the first occurrence of the series (rule, counted from
// origin, each occurrence lasting end - start) that starts after start;
// none when the series has no more.
std::optional<TDateTime> NextStart(const std::string& rule, TDateTime origin, TDateTime start, TDateTime end);

// Crear_Siguiente_Tarea: inserts the next task of the series of the task id,
// whose current occurrence ran from start to end, through the module's
// tasks query (rebuilt without a condition for the work and given back as
// found); the new task is annotated today. Returns the new task's id; 0 when the task is gone or its series
// has no occurrence left. Engine errors reach the caller.
std::int32_t CreateNextTask(TFormModuloDatos& module, std::int32_t id, TDateTime start, TDateTime end,
                            TDateTime today);

// Continues the series of a task already posted finished or cancelled
// elsewhere (the handheld synchronisation): marks the task as continued and
// creates the next one, both in one transaction of the data database, so
// that the task never continues twice. start and end are the task's current
// occurrence as planned. Returns the next task's id (0 for none: the task is
// gone, already continued, or its series has no occurrence left); on a
// failure nothing of it stays and the error reaches the caller.
std::int32_t ContinueFinishedTask(TFormModuloDatos& module, std::int32_t id, TDateTime start, TDateTime end,
                                  TDateTime today);

// Whether posting the record being edited ends the current task of a series
// (periodic, finished or cancelled, not continued yet, edit mode).
bool EndsCurrentTask(TDataSet& tasks, int mode);

// Posts the task being edited or inserted. When it ends the current task of
// a series, the task is posted marked as continued and the next task is
// created, both in one transaction of the data database. Returns the next
// task's id (0 for none). On a failure nothing of it stays in the tables,
// the record keeps the user's values when the dataset still edits it, and
// the error reaches the caller.
std::int32_t PostTask(TFormModuloDatos& module, TDataSet& tasks, int mode, TDateTime today);

}  // namespace TaskSeries
}  // namespace vesora
