// The tasks window's filter texts, and what they select on a data directory.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "modules/calendar/tasks/task_filters.h"
#include "tests/modules/calendar/tasks/task_fixture.h"

namespace vesora::testing {
namespace {

using namespace TaskFilters;

// Checks the task filters in two ways: as text for a given day, then by the rows that the text
// lets through. In the text half a filter's number is its position in the expected list, and each
// is tried alone and joined to a priority and an event. The other half sets the text from the same
// function on the tasks query and compares the ids that remain. The current day is handed in as an
// argument, so the date limits don't depend on the machine's clock.
TEST(TaskFilterText, EachTaskFilterAloneAndWithPriorityAndEvent) {
    // Starting on the 31st makes the month steps show their clamping: two months on is 31 March,
    // but three months on is 30 April.
    const TDateTime today = At(2027, 1, 31);
    const std::string pending = "((ESTADO = 1) or (ESTADO = 0))";
    const std::vector<std::string> expected = {
        "(TIPO = 0)",
        "(TIPO = 1)",
        "(ESTADO = 3)",
        "(ESTADO = 4)",
        "(ESTADO = 0)",
        "(ESTADO = 1)",
        "(ESTADO = 2)",
        "(ESTADO = 2) and (FechaFin <= FechaEspFin)",
        "(ESTADO = 2) and (FechaFin > FechaEspFin)",
        pending + " and (FECHACLAVE < '2027-01-31')",
        pending,
        pending + " and (FECHACLAVE = '2027-01-31')",
        pending + " and (FECHACLAVE <= '2027-01-31')",
        pending + " and (FECHACLAVE <= '2027-02-07')",
        pending + " and (FECHACLAVE <= '2027-02-15')",
        pending + " and (FECHACLAVE <= '2027-02-28')",  // the month after 31 January ends on the 28th
        pending + " and (FECHACLAVE <= '2027-03-31')",
        pending + " and (FECHACLAVE <= '2027-04-30')",
        pending + " and (FECHACLAVE <= '2027-07-31')",
        pending + " and (FECHACLAVE <= '2028-01-31')",
    };
    // The loop below indexes the list up to TaskFilterCount, so a length mismatch has to stop the
    // test here before it reads past the end.
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(TaskFilterCount));
    for (int index = 0; index < TaskFilterCount; ++index) {
        SCOPED_TRACE(TaskFilterItem(index));
        EXPECT_EQ(FilterText({.Task = index}, today), expected[index]);
        // Priority 0 is a real choice and must appear in the text, so it can't stand for "not
        // chosen". The parts come in a set order: priority, event, task filter.
        EXPECT_EQ(FilterText({.Priority = 0, .EventId = 12, .Task = index}, today),
                  "Prioridad = 0 and (pEvento = 12) and " + expected[index]);
    }
    EXPECT_EQ(FilterText({}, today), "") << "nothing chosen: no filter";
    EXPECT_EQ(FilterText({.Priority = 2}, today), "Prioridad = 2");
    // The numbers run from 0 to 19, so 20 is the first one out of range; it gives an empty text.
    EXPECT_EQ(FilterText({.Task = 20}, today), "");
    EXPECT_STREQ(TaskFilterItem(19), "Tâches en attente pour l'année");
}

using TaskFiltersOnRows = TTasksTest;

TEST_F(TaskFiltersOnRows, TheEngineSelectsTheTasksEachFilterNames) {
    // Today is 1 February 2027.
    const auto late = AddTask(At(2027, 1, 25, 9, 0), At(2027, 1, 25, 10, 0), {{"Descripcion", "En retard"}});
    const auto today = AddTask(At(2027, 2, 1, 9, 0), At(2027, 2, 1, 10, 0),
                               {{"Descripcion", "Aujourd'hui"}, {"Estado", Variant(1)},
                                {"FechaIni", When(At(2027, 2, 1, 9, 0))}, {"Prioridad", Variant(0)}});
    const auto nextWeek = AddTask(At(2027, 2, 6, 9, 0), At(2027, 2, 6, 10, 0),
                                  {{"Descripcion", "Semaine"}, {"Tipo", Variant(1)}, {"mRecurrencia", "RRULE:FREQ=DAILY"}});
    const auto onTime = AddTask(At(2027, 1, 10, 9, 0), At(2027, 1, 12, 18, 0),
                                {{"Descripcion", "À temps"}, {"Estado", Variant(2)},
                                 {"FechaIni", When(At(2027, 1, 10, 9, 0))}, {"FechaFin", When(At(2027, 1, 11, 9, 0))}});
    const auto overdue = AddTask(At(2027, 1, 10, 9, 0), At(2027, 1, 12, 18, 0),
                                 {{"Descripcion", "Hors délai"}, {"Estado", Variant(2)},
                                  {"FechaIni", When(At(2027, 1, 10, 9, 0))}, {"FechaFin", When(At(2027, 1, 14, 9, 0))}});
    const auto suspended = AddTask(At(2027, 2, 2, 9, 0), At(2027, 2, 2, 10, 0), {{"Estado", Variant(3)}});

    TDataSet& tasks = Tasks();
    auto select = [&](const TTaskFilterChoice& choice) {
        // The query is shared by all the selections, so each call replaces the filter left by the
        // one before. An empty text switches filtering off.
        tasks.SetFilter(FilterText(choice, At(2027, 2, 1)));
        tasks.SetFiltered(!tasks.Filter().empty());
        std::set<int> ids;
        for (tasks.First(); !tasks.Eof(); tasks.Next()) ids.insert(tasks.FieldByName("IdRegistro")->AsInteger());
        return ids;
    };
    EXPECT_EQ(select({.Task = 1}), (std::set<int>{nextWeek}));
    EXPECT_EQ(select({.Task = 2}), (std::set<int>{suspended}));
    // The real end decides between 7 and 8: 11 January is before the planned end of 12 January
    // 18:00, while 14 January is after it.
    EXPECT_EQ(select({.Task = 7}), (std::set<int>{onTime}));
    EXPECT_EQ(select({.Task = 8}), (std::set<int>{overdue}));
    EXPECT_EQ(select({.Task = 9}), (std::set<int>{late}));
    EXPECT_EQ(select({.Task = 11}), (std::set<int>{today}));
    EXPECT_EQ(select({.Task = 12}), (std::set<int>{late, today}));
    // Seven days from 1 February reach 8 February, which takes in the task of the 6th. The one of
    // the 2nd is in range too but stays out, because its state is 3.
    EXPECT_EQ(select({.Task = 13}), (std::set<int>{late, today, nextWeek}));
    // AddTask gives priority 1 unless told otherwise, so only the row set to 0 is left of the
    // three above.
    EXPECT_EQ(select({.Priority = 0, .Task = 13}), (std::set<int>{today}));
    EXPECT_EQ(select({}).size(), 6u);
}

}  // namespace
}  // namespace vesora::testing
