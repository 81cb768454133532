// Continuing a series of tasks.
#include "modules/calendar/tasks/task_series.h"

#include "data/calendar_fields.h"
#include "data/data_module.h"
#include "data/module_transaction.h"
#include "data/scope_exit.h"
#include "engine/components/vdb_dataset.h"
#include "foundation/cursor_stack.h"
#include "foundation/util_vdb.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "modules/calendar/tasks/task_editor_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora::TaskSeries {
namespace {

using namespace CalendarFields;

bool Editing(TDataSet& dataSet) { return dataSet.State() == dsEdit || dataSet.State() == dsInsert; }

}  // namespace

// Occurrences are generated from the series' origin, not from the current task, so that a count is
// not restarted. The origin gets the current task's length: with origin 1 March 09:00 and a task
// on 8 March from 09:00 to 10:00, the handler's first occurrence ends on 1 March at 10:00, and a
// weekly rule then gives 15 March 09:00.
std::optional<TDateTime> NextStart(const std::string& rule, TDateTime origin, TDateTime start, TDateTime end) {
    TRecurrencyHandler handler;
    handler.Recurrency = rule;
    handler.StartTime = origin;
    handler.EndTime = FromMs(MsOf(origin) + (MsOf(end) - MsOf(start)));
    handler.Generate();
    handler.SeekAfter(start);
    TDateTime nextStart = 0, nextEnd = 0;
    if (!handler.NextDate(nextStart, nextEnd)) return std::nullopt;
    return nextStart;
}

namespace {

// Works on the module's shared tasks query, whose saved state comes back on every way out,
// exceptions included. The scope guards unwind in reverse order, so copying on append is switched
// off before that state is restored. With markContinued the task is flagged first, and one already
// flagged gives 0.
std::int32_t InsertNextTask(TFormModuloDatos& module, std::int32_t id, TDateTime start, TDateTime end,
                            TDateTime today, bool markContinued) {
    TDataSet& tasks = module.Dataset("QryTareas");
    UtilVdb::trParamBd state;
    UtilVdb::SaveDataSetState(tasks, state);
    TAtExit restore([&] { UtilVdb::RestoreDataSetState(tasks, state); });
    UtilSistema::TCursorScope busy(UtilSistema::crSQLWait);

    // Neither the filter nor the condition of the window may hide the task, or Locate would miss
    // it and the series would stop with 0.
    tasks.Close();
    tasks.SetFiltered(false);
    module.RebuildTasksQuery(tasks, module.CurrentTaskOrder, "", false);
    tasks.Open();
    if (!tasks.Locate("IdRegistro", Variant(id), {})) return 0;
    if (markContinued) {
        // Read from the reopened query, so a continuation posted earlier is seen here and no
        // second task appears.
        if (FlagOf(tasks, "fCopiada")) return 0;
        tasks.Edit();
        try {
            Field(tasks, "fCopiada").SetAsBoolean(true);
            tasks.Post();
        } catch (...) {
            if (Editing(tasks)) tasks.Cancel();
            throw;
        }
    }

    // A task without MinTime, such as a copy just made, counts its series from its own start.
    const TDateTime origin = IsEmpty(tasks, "MinTime") ? start : DateTimeOf(tasks, "MinTime");
    const std::optional<TDateTime> next = NextStart(RuleTextOf(tasks), origin, start, end);
    if (!next) return 0;
    const std::int64_t durationMs = MsOf(end) - MsOf(start);
    // Taken now because Insert leaves the current task. When it is not empty it becomes the next
    // task's rule; otherwise the rule copied by the insert stays.
    const std::string rule = Field(tasks, "mRecurrenciaBk").AsString();

    auto* engine = dynamic_cast<TVdbDataSet*>(&tasks);
    if (engine != nullptr) engine->SetCopyOnAppend(true);
    TAtExit copyOff([&] {
        if (engine != nullptr) engine->SetCopyOnAppend(false);
    });
    tasks.Insert();
    try {
        // The copied row may carry the flag of the finished task; kept, it would stop the new task
        // from ever continuing.
        Field(tasks, "fCopiada").SetAsBoolean(false);
        if (!rule.empty()) Field(tasks, "mRecurrencia").SetAsString(rule);
        Field(tasks, "mRecurrenciaBk").Clear();
        Field(tasks, "FechaIntro").SetAsDateTime(DateOnly(today));
        Field(tasks, "NumHistoriales").Clear();
        Field(tasks, "FechaEspIni").SetAsDateTime(*next);
        // The length is kept: a task of 90 minutes whose next start is 15 March 09:00 ends at
        // 10:30.
        Field(tasks, "FechaEspFin").SetAsDateTime(FromMs(MsOf(*next) + durationMs));
        for (const char* name : {"FechaIni", "FechaFin", "PorcHecho", "IdPDA"}) Field(tasks, name).Clear();
        Field(tasks, "Estado").SetAsInteger(TaskEditor::tsPending);
        tasks.Post();
    } catch (...) {
        if (Editing(tasks)) tasks.Cancel();
        throw;
    }
    // The dataset still stands on the inserted row here; the restore runs only after the value has
    // been taken.
    return IntegerOf(tasks, "IdRegistro");
}

}  // namespace

std::int32_t CreateNextTask(TFormModuloDatos& module, std::int32_t id, TDateTime start, TDateTime end,
                            TDateTime today) {
    return InsertNextTask(module, id, start, end, today, false);
}

std::int32_t ContinueFinishedTask(TFormModuloDatos& module, std::int32_t id, TDateTime start, TDateTime end,
                                  TDateTime today) {
    // The mark and the new row share one commit. When no occurrence is left the result is 0 and
    // the commit still keeps the mark.
    TModuleTransaction transaction(module.DbVesoraBds, {"BdTareas"});
    const std::int32_t next = InsertNextTask(module, id, start, end, today, true);
    transaction.Commit();
    return next;
}

// Looks at the values being edited, before they are posted. A periodic task (Tipo 1) just set to
// finished answers true; once fCopiada is set, the same record answers false.
bool EndsCurrentTask(TDataSet& tasks, int mode) {
    const int state = IntegerOf(tasks, "Estado");
    return mode == TaskEditor::emEdit && IntegerOf(tasks, "Tipo") == 1 &&
           (state == TaskEditor::tsFinished || state == TaskEditor::tsCancelled) && !FlagOf(tasks, "fCopiada");
}

std::int32_t PostTask(TFormModuloDatos& module, TDataSet& tasks, int mode, TDateTime today) {
    if (!EndsCurrentTask(tasks, mode)) {
        tasks.Post();
        return 0;
    }
    // The current occurrence as last posted.
    const Variant storedStart = Field(tasks, "FechaIniActual").OldValue();
    // The old values are fetched before Post, since the user may have changed the dates in this
    // very edit. When either is missing, the planned date stands in for it.
    const Variant storedEnd = Field(tasks, "FechaFinActual").OldValue();
    const TDateTime start = storedStart.IsClear() ? DateTimeOf(tasks, "FechaEspIni") : storedStart.AsDateTime();
    const TDateTime end = storedEnd.IsClear() ? DateTimeOf(tasks, "FechaEspFin") : storedEnd.AsDateTime();

    const bool engine = dynamic_cast<TVdbDataSet*>(&tasks) != nullptr;
    TModuleTransaction transaction(engine ? module.DbVesoraBds : nullptr, {"BdTareas"});
    // Set before Post so that the finished state and the mark reach the table in a single write.
    Field(tasks, "fCopiada").SetAsBoolean(true);
    try {
        const std::int32_t id = IntegerOf(tasks, "IdRegistro");
        tasks.Post();
        const std::int32_t next = CreateNextTask(module, id, start, end, today);
        transaction.Commit();
        return next;
    } catch (...) {
        // A record still being edited gets another try: it is not continued yet.
        if (Editing(tasks)) {
            // Without taking the mark back, the next attempt would fail EndsCurrentTask and post
            // the task without its successor.
            Field(tasks, "fCopiada").SetAsBoolean(false);
        } else {
            try {
                // An error of the refresh itself is dropped, so that the caller gets the one that
                // stopped the post.
                if (tasks.Active()) tasks.Refresh();
            } catch (...) {
            }
        }
        throw;
    }
}

}  // namespace vesora::TaskSeries
