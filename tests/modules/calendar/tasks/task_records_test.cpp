// The task editor's work on the tasks query without a display: the add
// variants, the accept, the delete, and one occurrence edited or deleted.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/components/vdb_dataset.h"
#include "modules/calendar/tasks/task_records.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace TaskEditor;

// Runs the task editor's steps on the tasks query and reads the outcome back from the stored
// tables. An add goes through BeginAdd, which opens a new record and returns the control values,
// and then Accept, which posts it or reports a failure; the source id from the first call must be
// handed to the second. Deleting a task and changing one occurrence work on the query's current
// row, so the tests locate the task first. The query, the options and the message boxes are shared
// within a test, and what one step leaves there affects the next.
class TaskRecordsOnData : public TTasksTest {
protected:
    // Built anew on each call, so a change to the options or to Host.Clock counts from the next
    // call on.
    TTaskSettings Settings() { return TaskEditor::SettingsFromOptions(Host.Clock); }
    // The editor in add mode as the replacement of an occurrence; accepts
    // with the proposed values when accept is set.
    SeriesOccurrences::TReplacementEditor Editor(bool accept, std::int32_t* posted = nullptr) {
        // The callback keeps the fixture and the posted pointer, not copies of what they refer to,
        // so both must outlive it.
        return [this, accept, posted](TDataSet& tasks, TDateTime start, TDateTime end) {
            std::int32_t source = 0;
            TTaskControls controls = TaskRecords::BeginAdd(tasks, start, end, true, Settings(), &source);
            if (!accept) {
                // BeginAdd has left the query in insert state. Cancelling drops that record, and
                // false tells the caller that there is no replacement, so no exception range may
                // be written.
                tasks.Cancel();
                return false;
            }
            const auto result = TaskRecords::Accept(*Module, tasks, emAdd, controls, Settings(), source);
            if (posted != nullptr) *posted = result.Id;
            return !result.Failure;
        };
    }
};

TEST_F(TaskRecordsOnData, ANewTaskFromAMonthPlannerTakesTheWorkingDayAndAnEqualEndMovesOn) {
    TDataSet& tasks = Tasks();
    // Starts at -1 so that the 0 expected below proves BeginAdd wrote it: a plain new task has no
    // source.
    std::int32_t source = -1;
    bool proposed = false;
    // Start and end are both midnight on 3 February, an empty span. The proposal turns it into
    // 08:00 to 18:00 on that day.
    TTaskControls controls =
        TaskRecords::BeginAdd(tasks, At(2027, 2, 3), At(2027, 2, 3), false, Settings(), &source, &proposed);
    EXPECT_EQ(source, 0);
    EXPECT_TRUE(proposed);
    // A time that can't be read becomes -1 here and so fails the comparison instead of being
    // dereferenced.
    EXPECT_EQ(TimeOfEdit(controls.PlannedStartTime).value_or(-1), TimeOfEdit("08:00").value());
    EXPECT_EQ(TimeOfEdit(controls.PlannedEndTime).value_or(-1), TimeOfEdit("18:00").value());
    Field(tasks, "Descripcion").SetAsString("Inventaire");
    auto result = TaskRecords::Accept(*Module, tasks, emAdd, controls, Settings(), source);
    ASSERT_FALSE(result.Failure);
    EXPECT_EQ(Stored("BdTareas", result.Id, {"FechaEspIni", "FechaEspFin", "Estado", "Tipo", "Prioridad", "FechaIntro"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-02-03 08:00:00"},
                                                  {"FechaEspFin", "2027-02-03 18:00:00"},
                                                  {"Estado", "0"},
                                                  {"Tipo", "0"},
                                                  {"Prioridad", "1"},
                                                  {"FechaIntro", "2027-02-01 00:00:00"}}));

    // Without a description: refused, nothing posted, the record still edited.
    controls = TaskRecords::BeginAdd(tasks, -1, -1, false, Settings(), &source, &proposed);
    // With -1 for both dates the caller has given no span, and none is reported as proposed.
    EXPECT_FALSE(proposed);
    result = TaskRecords::Accept(*Module, tasks, emAdd, controls, Settings(), source);
    ASSERT_TRUE(result.Failure);
    EXPECT_EQ(result.Failure->Control, "edDescripcion");
    // Staying in insert state lets the user correct the entry and accept again. The test has to
    // cancel it itself before going on.
    EXPECT_EQ(tasks.State(), dsInsert);
    tasks.Cancel();
    EXPECT_EQ(Count("BdTareas"), 1);
}

TEST_F(TaskRecordsOnData, ACopyLosesRealDatesAndMarksAndGetsTheAttachmentsOnItsNewId) {
    const std::int32_t original = AddTask(At(2027, 1, 20, 9, 0), At(2027, 1, 20, 10, 30),
                                          {{"Tipo", Variant(1)},
                                           {"mRecurrencia", "RRULE:FREQ=WEEKLY"},
                                           {"Estado", Variant(1)},
                                           {"FechaIni", When(At(2027, 1, 20, 9, 5))},
                                           {"PorcHecho", Variant(30)},
                                           {"fPDA", true},
                                           {"NumHistoriales", Variant(3)}});
    Insert("BdBlobs", {{{"pFuncion", Variant(4)}, {"pRegistro", Variant(original)}, {"TipoBlob", Variant(2)}}});
    TDataSet& tasks = Tasks();
    // The copy is taken from the current row, so the original must be located before the append.
    ASSERT_TRUE(tasks.Locate("IdRegistro", Variant(original), {}));
    auto& engine = dynamic_cast<TVdbDataSet&>(tasks);
    // Copying is a property of the shared query, so it is on just for the append inside BeginAdd.
    // Left on, a later append would copy a row as well.
    engine.SetCopyOnAppend(true);
    std::int32_t source = 0;
    TTaskControls controls = TaskRecords::BeginAdd(tasks, -1, -1, false, Settings(), &source);
    engine.SetCopyOnAppend(false);
    EXPECT_EQ(source, original);
    EXPECT_EQ(TimeOfEdit(controls.PlannedEndTime).value_or(-1), TimeOfEdit("10:30").value());
    EXPECT_FALSE(controls.RealStart);
    // The original is in state 1. The copy is put back to pending before the accept, and its
    // progress of 30 is stored as null.
    ChooseState(controls, tsPending, emAdd, Settings(), false);
    const auto result = TaskRecords::Accept(*Module, tasks, emAdd, controls, Settings(), source);
    ASSERT_FALSE(result.Failure);
    // The plan and the rule come over. The real start, the progress, the fPDA mark and the note
    // count of 3 belong to the original and are cleared or reset.
    EXPECT_EQ(Stored("BdTareas", result.Id,
                     {"FechaEspIni", "FechaEspFin", "FechaIni", "PorcHecho", "fPDA", "NumHistoriales", "mRecurrencia",
                      "MinTime"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-01-20 09:00:00"},
                                                  {"FechaEspFin", "2027-01-20 10:30:00"},
                                                  {"FechaIni", "-"},
                                                  {"PorcHecho", "-"},
                                                  {"fPDA", "False"},
                                                  {"NumHistoriales", "0"},
                                                  {"mRecurrencia", "RRULE:FREQ=WEEKLY"},
                                                  {"MinTime", "2027-01-20 09:00:00"}}));
    // The original keeps its attachment and the copy gets a row of its own. This needs the source
    // id passed to Accept, as the new record doesn't hold it.
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{4, original}, {4, result.Id}}));
}

TEST_F(TaskRecordsOnData, DeletingTakesTheNotesAndAttachments) {
    const std::int32_t task = AddTask(At(2027, 1, 20, 9, 0), At(2027, 1, 20, 10, 0));
    const std::int32_t other = AddTask(At(2027, 1, 21, 9, 0), At(2027, 1, 21, 10, 0));
    Insert("BdHistorial", {{{"pFuncion", Variant(4)}, {"pRegistro", Variant(task)}, {"sDescripcion", "Appel"}}});
    // The second task's attachment has the same module number, 4, so the delete must match the
    // record id as well to spare it.
    Insert("BdBlobs", {{{"pFuncion", Variant(4)}, {"pRegistro", Variant(task)}, {"TipoBlob", Variant(2)}},
                       {{"pFuncion", Variant(4)}, {"pRegistro", Variant(other)}, {"TipoBlob", Variant(2)}}});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(task), {}));
    EXPECT_TRUE(TaskRecords::DeleteTask(*Module, Tasks()));
    EXPECT_EQ(Count("BdTareas"), 1);
    EXPECT_EQ(Count("BdHistorial"), 0);
    EXPECT_EQ(Owners("BdBlobs"), (std::vector<std::pair<int, int>>{{4, other}}));
}

TEST_F(TaskRecordsOnData, OneOccurrenceIsDeletedOrReplacedThroughItsRange) {
    const std::int32_t series = AddTask(At(2027, 2, 1, 9, 0), At(2027, 2, 1, 10, 0),
                                        {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY"},
                                         {"Descripcion", "Réunion 100%s"}});
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(series), {}));
    // Both options off: one range, no question.
    TaskRecords::EditarOcurrencia(SeriesOccurrences::okDelete, Tasks(), At(2027, 2, 8, 9, 0), At(2027, 2, 8, 10, 0),
                                  Editor(true), Boxes);
    // The editor callback isn't needed for a delete. The occurrence goes by adding its start and
    // end to the series' rule after #EXDATES.
    EXPECT_TRUE(Boxes.Shown.empty());
    EXPECT_EQ(Stored("BdTareas", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=WEEKLY#EXDATES:20270208T090000/20270208T100000");

    // Editing, cancelled: nothing changes.
    Comun::Options().chbConfirmarBorrar = true;
    // One answer for the one question that the confirm option now brings up.
    Boxes.Answers = {true};
    // The row has to be located again before each occurrence is handled, because the work in
    // between may have moved the query.
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(series), {}));
    TaskRecords::EditarOcurrencia(SeriesOccurrences::okEdit, Tasks(), At(2027, 2, 15, 9, 0), At(2027, 2, 15, 10, 0),
                                  Editor(false), Boxes);
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // rfind with position 0 finds a match just at the start, so this is a prefix test and the
    // date's format is left open.
    EXPECT_EQ(Boxes.Shown[0].message.rfind("Une occurrence de cette tâche périodique va être éditée :\r\rRéunion 100%s\r"
                                           "Date initiale : ",
                                           0),
              0u)
        << "a \"%s\" in the description stays text";
    EXPECT_EQ(Count("BdTareas"), 1);
    EXPECT_EQ(Stored("BdTareas", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=WEEKLY#EXDATES:20270208T090000/20270208T100000");

    // Accepted: a single task on the occurrence, then the range.
    Boxes.Answers = {true};
    // Stays 0 unless the callback posts, so the check below also proves that the editor ran and a
    // new record was made.
    std::int32_t single = 0;
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(series), {}));
    TaskRecords::EditarOcurrencia(SeriesOccurrences::okEdit, Tasks(), At(2027, 2, 15, 9, 0), At(2027, 2, 15, 10, 0),
                                  Editor(true, &single), Boxes);
    ASSERT_GT(single, series);
    // The replacement is a plain task: type 0, no rule, and MinTime set to its own start, not to
    // the series' first one of 1 February.
    EXPECT_EQ(Stored("BdTareas", single, {"Tipo", "mRecurrencia", "FechaEspIni", "FechaEspFin", "MinTime"}),
              (std::map<std::string, std::string>{{"Tipo", "0"},
                                                  {"mRecurrencia", "-"},
                                                  {"FechaEspIni", "2027-02-15 09:00:00"},
                                                  {"FechaEspFin", "2027-02-15 10:00:00"},
                                                  {"MinTime", "2027-02-15 09:00:00"}}));
    // The new range follows the earlier one after a comma; the exception of 8 February must not be
    // lost.
    EXPECT_EQ(Stored("BdTareas", series, {"mRecurrencia"})["mRecurrencia"],
              "RRULE:FREQ=WEEKLY#EXDATES:20270208T090000/20270208T100000,20270215T090000/20270215T100000");
    // The occurrence edit must leave copying off on the shared query, or the next new task would
    // begin as a copy.
    EXPECT_FALSE(dynamic_cast<TVdbDataSet&>(Tasks()).CopyOnAppend());

    // A finished series keeps its rule set aside: the range goes there.
    Comun::Options().chbConfirmarBorrar = false;
    ASSERT_TRUE(Tasks().Locate("IdRegistro", Variant(series), {}));
    Tasks().Edit();
    // The state used here is suspended, posted straight on the query and not through the editor's
    // accept.
    Field(Tasks(), "Estado").SetAsInteger(tsSuspended);
    Tasks().Post();
    TaskRecords::EditarOcurrencia(SeriesOccurrences::okDelete, Tasks(), At(2027, 2, 22, 9, 0), At(2027, 2, 22, 10, 0),
                                  Editor(true), Boxes);
    auto stored = Stored("BdTareas", series, {"mRecurrencia", "mRecurrenciaBk"});
    EXPECT_EQ(stored["mRecurrencia"], "-");
    // Just the range is looked for; the exact text around it in mRecurrenciaBk is left open.
    EXPECT_NE(stored["mRecurrenciaBk"].find("20270222T090000/20270222T100000"), std::string::npos);
}

}  // namespace
}  // namespace vesora::testing
