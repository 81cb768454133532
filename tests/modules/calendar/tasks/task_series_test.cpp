// The series of periodic tasks on a data directory: the next task, counted
// series, month ends, exception ranges, and the one step of finishing and
// continuing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using TaskSeriesOnData = TTasksTest;

// Follows periodic tasks from one occurrence to the next by finishing them and reading the stored
// rows. Finish edits the task and posts it through PostTask, which returns the id of the next task
// or 0 when none is made; that id is what carries a test along a series. The rule, its exceptions
// and the planned dates decide the next start, while the clock gives the real dates. Other tests
// make the second insert fail, continue a task that was posted without PostTask, and ask NextStart
// directly.
TEST_F(TaskSeriesOnData, FinishingADailyTaskPlansTheNextDayOnceAndOnlyInEditMode) {
    const std::int32_t series = AddTask(At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0),
                                        {{"Tipo", Variant(1)},
                                         {"mRecurrencia", "RRULE:FREQ=DAILY"},
                                         {"FechaIntro", When(At(2027, 1, 15))},
                                         {"Notas", "Relever le courrier"},
                                         {"NumHistoriales", Variant(2)}});
    // Two days after the planned date, to tell plan and clock apart: the next task is still
    // planned for 2 February, while its FechaIntro is the 3rd.
    Host.Clock = At(2027, 2, 3, 9, 0);
    const std::int32_t next = Finish(series);
    ASSERT_GT(next, series);
    EXPECT_EQ(Count("BdTareas"), 2);
    // MinTime stays at 1 February 10:00, the series' first start, although this task is planned
    // for the 2nd. Notes text is carried over, but the count of note records isn't.
    EXPECT_EQ(Stored("BdTareas", next,
                     {"FechaEspIni", "FechaEspFin", "Estado", "mRecurrencia", "mRecurrenciaBk", "FechaIntro",
                      "FechaIni", "FechaFin", "PorcHecho", "fCopiada", "Notas", "NumHistoriales", "MinTime"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-02-02 10:00:00"},
                                                  {"FechaEspFin", "2027-02-02 11:00:00"},
                                                  {"Estado", "0"},
                                                  {"mRecurrencia", "RRULE:FREQ=DAILY"},
                                                  {"mRecurrenciaBk", "-"},
                                                  {"FechaIntro", "2027-02-03 00:00:00"},
                                                  {"FechaIni", "-"},
                                                  {"FechaFin", "-"},
                                                  {"PorcHecho", "-"},
                                                  {"fCopiada", "False"},
                                                  {"Notas", "Relever le courrier"},
                                                  {"NumHistoriales", "-"},
                                                  {"MinTime", "2027-02-01 10:00:00"}}));
    // The finished task gives up its active rule to mRecurrenciaBk and is marked as continued, so
    // that just one task of the series goes on with it.
    EXPECT_EQ(Stored("BdTareas", series, {"fCopiada", "mRecurrencia", "mRecurrenciaBk"}),
              (std::map<std::string, std::string>{
                  {"fCopiada", "True"}, {"mRecurrencia", "-"}, {"mRecurrenciaBk", "RRULE:FREQ=DAILY"}}));

    // Finished again (already continued): no second next task.
    EXPECT_EQ(Finish(series), 0);
    EXPECT_EQ(Count("BdTareas"), 2);
    // Cancelling continues a series as finishing does; suspending does not.
    EXPECT_EQ(Finish(next, TaskEditor::tsSuspended), 0);
    // The same task was suspended just before. That must not use up its continuation, so
    // cancelling it still makes the next one.
    EXPECT_GT(Finish(next, TaskEditor::tsCancelled), next);
    EXPECT_EQ(Count("BdTareas"), 3);
}

TEST_F(TaskSeriesOnData, FinishingInAddModeCreatesNone) {
    TDataSet& tasks = Tasks();
    // Filled by hand because AddTask returns the task's own id and drops PostTask's result, which
    // is what matters here.
    tasks.Append();
    Fill(tasks, {{"Descripcion", "Copie"},
                 {"FechaIntro", When(At(2027, 2, 1))},
                 {"FechaEspIni", When(At(2027, 1, 20, 10, 0))},
                 {"FechaEspFin", When(At(2027, 1, 20, 11, 0))},
                 {"FechaIni", When(At(2027, 1, 20, 10, 0))},
                 {"FechaFin", When(At(2027, 1, 20, 11, 0))},
                 {"Estado", Variant(2)},
                 {"Tipo", Variant(1)},
                 {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    // State 2 with a daily rule would make a next task in edit mode; in add mode the result is 0
    // and just the posted row exists.
    EXPECT_EQ(TaskSeries::PostTask(*Module, tasks, TaskEditor::emAdd, Host.Clock), 0);
    EXPECT_EQ(Count("BdTareas"), 1);
}

// Walks a series by finishing each task in turn; the planned starts.
std::vector<std::string> Walk(std::int32_t id, int limit,
                              const std::function<std::int32_t(std::int32_t)>& finish,
                              const std::function<std::string(std::int32_t)>& start) {
    // The given task's start comes first, so limit finishes give at most limit + 1 dates.
    std::vector<std::string> starts{start(id)};
    for (int i = 0; i < limit && id != 0; ++i) {
        // The next task's id takes over, and 0 ends the walk before a row is looked up for it.
        id = finish(id);
        if (id != 0) starts.push_back(start(id));
    }
    return starts;
}

TEST_F(TaskSeriesOnData, ASeriesEndsAfterItsCountKeepsMonthEndsAndSkipsItsRanges) {
    auto finish = [&](std::int32_t id) { return Finish(id); };
    // A missing row gives an empty map, and the lookup then yields an empty string, which shows up
    // as a mismatch in the list.
    auto start = [&](std::int32_t id) { return Stored("BdTareas", id, {"FechaEspIni"})["FechaEspIni"]; };

    // Three tasks, then none: the count runs from the series' first task.
    const std::int32_t counted = AddTask(At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0),
                                         {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY;COUNT=3"}});
    // The limit of 10 is well above the count, so it is COUNT=3 that ends the walk: finishing the
    // third task returns 0.
    EXPECT_EQ(Walk(counted, 10, finish, start),
              (std::vector<std::string>{"2027-02-01 10:00:00", "2027-02-02 10:00:00", "2027-02-03 10:00:00"}));

    // From 31 January the month's last day, as python3-dateutil gives
    // rrule(MONTHLY, bymonthday=(28, 29, 30, 31), bysetpos=-1).
    const std::int32_t monthly = AddTask(At(2027, 1, 31, 10, 0), At(2027, 1, 31, 11, 0),
                                         {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=MONTHLY"}});
    // Thirteen finishes give fourteen dates, enough to reach the leap day in 2028. Going on from
    // 28 February to 31 March shows that the short month doesn't pull the later ones down to the
    // 28th.
    EXPECT_EQ(Walk(monthly, 13, finish, start),
              (std::vector<std::string>{"2027-01-31 10:00:00", "2027-02-28 10:00:00", "2027-03-31 10:00:00",
                                        "2027-04-30 10:00:00", "2027-05-31 10:00:00", "2027-06-30 10:00:00",
                                        "2027-07-31 10:00:00", "2027-08-31 10:00:00", "2027-09-30 10:00:00",
                                        "2027-10-31 10:00:00", "2027-11-30 10:00:00", "2027-12-31 10:00:00",
                                        "2028-01-31 10:00:00", "2028-02-29 10:00:00"}));

    // An exception range takes out the occurrence it covers.
    const std::int32_t weekly = AddTask(
        At(2027, 2, 1, 9, 0), At(2027, 2, 1, 9, 30),
        {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=WEEKLY#EXDATES:20270208T090000/20270208T093000"}});
    // The range covers the whole occurrence of 8 February, 09:00 to 09:30, so the first finish
    // goes from the 1st straight to the 15th.
    EXPECT_EQ(Walk(weekly, 2, finish, start),
              (std::vector<std::string>{"2027-02-01 09:00:00", "2027-02-15 09:00:00", "2027-02-22 09:00:00"}));
}

TEST_F(TaskSeriesOnData, AFailingInsertRollsTheFinishBackAndARetryWorks) {
    const std::int32_t series = AddTask(At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0),
                                        {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    TDataSet& tasks = Tasks();
    // The handler is copied first and called from the replacement, so that the normal rules still
    // run when the finished task itself is posted.
    const TDataSetNotifyEvent rules = tasks.BeforePost;
    // Installed after AddTask, whose own insert would otherwise throw. From here an edit gets
    // through and the insert of the next task fails, which is the moment between the two halves of
    // finishing.
    tasks.BeforePost = [rules](TDataSet* dataSet) {
        if (dataSet->State() == dsInsert) throw std::runtime_error("disque plein");
        if (rules) rules(dataSet);
    };
    EXPECT_THROW(Finish(series), std::runtime_error);
    EXPECT_EQ(Count("BdTareas"), 1);
    // The finish was posted before the insert failed, so these old values show that both belong to
    // one transaction. A finished task without a successor would end the series unnoticed.
    EXPECT_EQ(Stored("BdTareas", series, {"Estado", "fCopiada", "mRecurrencia"}),
              (std::map<std::string, std::string>{
                  {"Estado", "0"}, {"fCopiada", "-"}, {"mRecurrencia", "RRULE:FREQ=DAILY"}}));

    // The normal handler must be back before the retry, or its insert would throw again.
    tasks.BeforePost = rules;
    // The exception may leave the query in edit or insert state, and the retry has to begin from
    // browse state.
    if (tasks.State() != dsBrowse) tasks.Cancel();
    EXPECT_GT(Finish(series), series);
    EXPECT_EQ(Count("BdTareas"), 2);
}

// A task finished elsewhere (the handheld) and posted as is: continuing it
// marks it and plans the next one from its planned occurrence, once.
TEST_F(TaskSeriesOnData, ATaskFinishedElsewhereContinuesOnceFromItsPlannedOccurrence) {
    const std::int32_t series = AddTask(At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0),
                                        {{"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    TDataSet& tasks = Tasks();
    ASSERT_TRUE(tasks.Locate("IdRegistro", Variant(series), {}));
    tasks.Edit();
    Field(tasks, "Estado").SetAsInteger(TaskEditor::tsFinished);
    Field(tasks, "FechaIni").SetAsDateTime(At(2027, 2, 3, 14, 0));
    Field(tasks, "FechaFin").SetAsDateTime(At(2027, 2, 3, 15, 0));
    // A plain Post stores the finished state without making a next task; that is left to
    // ContinueFinishedTask.
    tasks.Post();

    Host.Clock = At(2027, 2, 3, 16, 0);
    // The planned times of 1 February are passed in, not the real ones of the 3rd. The daily rule
    // therefore leads to the 2nd, even though that day is already past.
    const std::int32_t next =
        TaskSeries::ContinueFinishedTask(*Module, series, At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0), Host.Clock);
    ASSERT_GT(next, series);
    EXPECT_EQ(Stored("BdTareas", next, {"FechaEspIni", "FechaEspFin", "Estado", "fCopiada"}),
              (std::map<std::string, std::string>{{"FechaEspIni", "2027-02-02 10:00:00"},
                                                  {"FechaEspFin", "2027-02-02 11:00:00"},
                                                  {"Estado", "0"},
                                                  {"fCopiada", "False"}}));
    EXPECT_EQ(Stored("BdTareas", series, {"fCopiada"}).at("fCopiada"), "True");

    // The same task reported finished again: no second next task.
    EXPECT_EQ(TaskSeries::ContinueFinishedTask(*Module, series, At(2027, 2, 1, 10, 0), At(2027, 2, 1, 11, 0),
                                               Host.Clock),
              0);
    EXPECT_EQ(Count("BdTareas"), 2);
}

// The arguments are the rule, the series' first start, and the start and end of the occurrence
// just done. With COUNT=1 the first occurrence is also the last.
TEST(TaskSeriesNextStart, NoOccurrenceLeftGivesNone) {
    EXPECT_FALSE(TaskSeries::NextStart("RRULE:FREQ=DAILY;COUNT=1", At(2027, 2, 1, 10, 0), At(2027, 2, 1, 10, 0),
                                       At(2027, 2, 1, 11, 0)));
    // After 2 February 10:00 the next start would be the 3rd at 10:00, which lies beyond the UNTIL
    // of the 2nd at 23:59:59.
    EXPECT_FALSE(TaskSeries::NextStart("RRULE:FREQ=DAILY;UNTIL=20270202T235959", At(2027, 2, 1, 10, 0),
                                       At(2027, 2, 2, 10, 0), At(2027, 2, 2, 11, 0)));
    // Every second day from 1 February gives the 1st, 3rd and 5th, so the start after the 3rd is
    // the 5th.
    EXPECT_EQ(Text(*TaskSeries::NextStart("RRULE:FREQ=DAILY;INTERVAL=2", At(2027, 2, 1, 10, 0),
                                          At(2027, 2, 3, 10, 0), At(2027, 2, 3, 11, 0))),
              "2027-02-05 10:00:00");
}

}  // namespace
}  // namespace vesora::testing
