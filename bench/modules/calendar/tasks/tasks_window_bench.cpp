// The tasks window's data over 10,000 tasks (2,000 of them periodic):
// opening its query to the first screen and a change of the task filter,
// each reading the shown rows' calculated fields as the grid does; beside
// SQLite selecting the same rows with the same conditions through an index
// on the window's order.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/data/scratch_module.h"
#include "bench/sqlite_calls.h"
#include "data/data_module.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/tasks/task_filters.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {
namespace {

// Times the tasks query of the engine against SQLite on rows made from the same values. The first
// benchmark that asks for the fixture fills the engine's table and a SQLite file from one seeded
// generator, and later ones share both. The engine benchmarks work on the module's one QryTareas
// dataset and close it when done, while the SQLite one opens the file by its path.
// TaskFilters::FilterText writes the conditions for both sides, so its text has to hold both as a
// dataset filter and as a SQLite WHERE clause.
constexpr int kTasks = 10000;
constexpr int kPeriodic = 2000;
// Rows read per screen on the engine's side and the LIMIT on SQLite's; the two must stay equal for
// the times to compare.
constexpr int kScreen = 40;
constexpr TDateTime kToday = 46400;  // February 2027
constexpr int kOrder = 1;            // the window's order: current start, description

// Dealt out by i % 5 over the periodic tasks, so each rule gets 400 of the 2,000.
const char* const kRules[] = {"RRULE:FREQ=DAILY", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "RRULE:FREQ=WEEKLY;BYDAY=MO",
                              "RRULE:FREQ=MONTHLY", "RRULE:FREQ=YEARLY"};

class TTasksFixture : public TScratchDataModule {
public:
    static TTasksFixture& Get() {
        static TTasksFixture fixture;
        return fixture;
    }

private:
    // Fill opens BdTareas exclusively and closes it again before the permanent datasets are
    // opened, so the order of the two calls matters.
    TTasksFixture() : TScratchDataModule("vesora_tasks_bench", "tasks.db") {
        Fill();
        OpenPermanentDatasets();
    }

    // The same rows in the engine's table and in SQLite: a spread of states
    // and planned dates around today, finished tasks with real dates on
    // either side of their planned end.
    void Fill() {
        // The fixed seed gives the same sequence at every run. Both tables take their values from
        // these draws, so a draw added or removed in the loop shifts all the values after it.
        std::mt19937 random(55);
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        // The closing BEGIN leaves a transaction open over all the inserts; without it SQLite
        // would commit each row by itself. The COMMIT after the loop ends it.
        SqliteExec(db,
                   "CREATE TABLE BdTareas (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, FechaEspIni REAL, "
                   "FechaEspFin REAL, FechaIni REAL, FechaFin REAL, FechaClave TEXT, FechaIniActual REAL, "
                   "Estado INTEGER, Tipo INTEGER, Prioridad INTEGER, pEvento INTEGER, mRecurrencia TEXT);"
                   "CREATE INDEX Orden ON BdTareas (FechaIniActual, Descripcion COLLATE NOCASE);"
                   "BEGIN");
        // IdRegistro is left out, so SQLite numbers the rows in the order of insertion. The twelve
        // parameters follow the column list, and the bind numbers below depend on that order.
        sqlite3_stmt* insert = SqlitePrepare(
            db, "INSERT INTO BdTareas (Descripcion, FechaEspIni, FechaEspFin, FechaIni, FechaFin, FechaClave, "
                "FechaIniActual, Estado, Tipo, Prioridad, pEvento, mRecurrencia) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?)");
        TModuleVdbTable table(nullptr);
        TScratchDataModule::OpenExclusive(table, "BdTareas");
        for (int i = 0; i < kTasks; ++i) {
            const std::string title = "Tâche " + std::to_string(i);
            // A day from 60 before today to 339 after, at a half-hour slot: a day draw of 100 and
            // a slot draw of 18 give 46340 + 100 + 18/48 = 46440.375, nine in the morning.
            const TDateTime start = kToday - 60 + static_cast<double>(random() % 400) + (random() % 48) / 48.0;
            // One to eight whole hours later, which may fall past midnight.
            const TDateTime end = start + (1 + random() % 8) / 24.0;
            const bool periodic = i < kPeriodic;
            // Periodic tasks get state 0 or 1 only, so none of them is finished; the others spread
            // over 0 to 4.
            const int state = periodic ? static_cast<int>(random() % 2) : static_cast<int>(random() % 5);
            const bool finished = state == 2;
            // Two days early to two days late, in whole days. The draw is unsigned: it becomes an
            // int before 2 is taken off, or a draw of 0 would wrap to a huge number instead of -2.
            const TDateTime realEnd = end + static_cast<double>(static_cast<int>(random() % 5) - 2);
            const int priority = static_cast<int>(random() % 3);
            const int event = static_cast<int>(random() % 4);
            // The cast drops the time of day: 46440.375 becomes 46440. A finished task is keyed by
            // its real end, any other by its planned start.
            const TDateTime key = static_cast<double>(static_cast<int>(finished ? realEnd : start));
            // A finished task keeps its planned length, moved to its real end: planned from 9:00
            // to 11:00 and ended a day late, it counts as started at 9:00 on that next day.
            const TDateTime current = finished ? realEnd - (end - start) : start;
            table.Append();
            table.FieldByName("Descripcion")->SetAsString(title);
            table.FieldByName("FechaIntro")->SetAsDateTime(static_cast<double>(static_cast<int>(start)) - 10);
            table.FieldByName("FechaEspIni")->SetAsDateTime(start);
            table.FieldByName("FechaEspFin")->SetAsDateTime(end);
            if (finished) {
                table.FieldByName("FechaIni")->SetAsDateTime(current);
                table.FieldByName("FechaFin")->SetAsDateTime(realEnd);
                table.FieldByName("PorcHecho")->SetAsInteger(100);
            }
            table.FieldByName("FechaClave")->SetAsDateTime(key);
            table.FieldByName("FechaIniActual")->SetAsDateTime(current);
            table.FieldByName("FechaFinActual")->SetAsDateTime(finished ? realEnd : end);
            table.FieldByName("Estado")->SetAsInteger(state);
            table.FieldByName("Tipo")->SetAsInteger(periodic ? 1 : 0);
            table.FieldByName("Prioridad")->SetAsInteger(priority);
            // A draw of 0 stands for no event and leaves the field unset, as the null bound on
            // SQLite's side.
            if (event != 0) table.FieldByName("pEvento")->SetAsInteger(event);
            if (periodic) {
                table.FieldByName("mRecurrencia")->SetAsString(kRules[i % 5]);
                table.FieldByName("MinTime")->SetAsDateTime(start);
            }
            table.Post();
            // SQLite copies the text, since title is gone before the next row.
            sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 2, start);
            sqlite3_bind_double(insert, 3, end);
            if (finished) {
                sqlite3_bind_double(insert, 4, current);
                sqlite3_bind_double(insert, 5, realEnd);
            } else {
                // sqlite3_reset keeps the bindings, so the nulls must be bound or this row would
                // take the dates of an earlier finished task.
                sqlite3_bind_null(insert, 4);
                sqlite3_bind_null(insert, 5);
            }
            // The key goes in as text, the type its column has in SQLite, unlike the other dates,
            // which are stored as numbers.
            const std::string day = UtilVdb::DateToSqlText(key);
            sqlite3_bind_text(insert, 6, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 7, current);
            sqlite3_bind_int(insert, 8, state);
            sqlite3_bind_int(insert, 9, periodic ? 1 : 0);
            sqlite3_bind_int(insert, 10, priority);
            if (event != 0)
                sqlite3_bind_int(insert, 11, event);
            else
                sqlite3_bind_null(insert, 11);
            // The rules are literals that live as long as the program, so SQLite may keep the
            // pointer without a copy.
            if (periodic)
                sqlite3_bind_text(insert, 12, kRules[i % 5], -1, SQLITE_STATIC);
            else
                sqlite3_bind_null(insert, 12);
            sqlite3_step(insert);
            // A statement that has been stepped takes new bindings only after a reset.
            sqlite3_reset(insert);
        }
        table.Close();
        // The statement goes first: sqlite3_close refuses a connection that still has one.
        sqlite3_finalize(insert);
        SqliteExec(db, "COMMIT");
        sqlite3_close(db);
    }

};

// The grid's shown columns of one row, calculated ones included.
std::size_t ReadRow(TDataSet& tasks) {
    std::size_t bytes = 0;
    // Asking for the display text is what makes the calculated fields count in the time. A name
    // the dataset does not have is skipped.
    for (const char* name : {"sPrioridad", "sFechaEspIni", "sEstado", "Dias", "Descripcion", "sTipo", "FechaIntro",
                             "NumHistoriales", "FechaModif"})
        if (TField* field = tasks.FindField(name)) bytes += field->DisplayText().size();
    return bytes;
}

// Reads from the current row, so callers go to the first one before. It leaves the cursor after
// the last row read and returns fewer than kScreen only when the rows run out.
int ReadScreen(TDataSet& tasks, std::size_t& bytes) {
    int read = 0;
    for (; !tasks.Eof() && read < kScreen; tasks.Next(), ++read) bytes += ReadRow(tasks);
    return read;
}

void BM_OpenToFirstScreen(benchmark::State& state) {
    TFormModuloDatos& module = *TTasksFixture::Get().Module;
    TDataSet& tasks = module.Dataset("QryTareas");
    std::size_t bytes = 0;
    for (auto _ : state) {
        module.RebuildTasksQuery(tasks, kOrder, "", true);
        // Covers both outcomes of the rebuild: a dataset it left open is not opened twice.
        if (!tasks.Active()) tasks.Open();
        tasks.First();
        if (ReadScreen(tasks, bytes) < kScreen) state.SkipWithError("too few tasks");
        // Closing is off the clock, and gives the next iteration a closed dataset to start from.
        state.PauseTiming();
        tasks.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond);

// A task filter chosen: 1 periodic, 8 finished late, 13 pending for the
// week, and 13 with the urgent priority.
void BM_TaskFilterChange(benchmark::State& state) {
    TFormModuloDatos& module = *TTasksFixture::Get().Module;
    TDataSet& tasks = module.Dataset("QryTareas");
    // Built and opened before the loop, so that only the change of filter is timed.
    module.RebuildTasksQuery(tasks, kOrder, "", true);
    if (!tasks.Active()) tasks.Open();
    TaskFilters::TTaskFilterChoice choice{.Task = int(state.range(0))};
    if (state.range(1) != 0) choice.Priority = 0;
    const std::string filter = TaskFilters::FilterText(choice, kToday);
    std::size_t bytes = 0;
    for (auto _ : state) {
        tasks.SetFilter(filter);
        tasks.SetFiltered(true);
        tasks.First();
        // A narrow filter may rightly give less than a screen, so only an empty result is an error
        // here.
        if (ReadScreen(tasks, bytes) == 0) state.SkipWithError("the filter selected nothing");
        state.PauseTiming();
        // Back to the unfiltered rows off the clock, so each iteration times the same change.
        tasks.SetFiltered(false);
        state.ResumeTiming();
    }
    tasks.Close();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_TaskFilterChange)->Args({1, 0})->Args({8, 0})->Args({13, 0})->Args({13, 1})->Unit(benchmark::kMillisecond);

// SQLite: the same conditions (none for -1), the first screen in the
// window's order.
void BM_SqliteSameRows(benchmark::State& state) {
    const std::string& file = TTasksFixture::Get().SqliteFile;
    TaskFilters::TTaskFilterChoice choice;
    if (state.range(0) >= 0) choice.Task = int(state.range(0));
    if (state.range(1) != 0) choice.Priority = 0;
    const std::string where = TaskFilters::FilterText(choice, kToday);
    std::string sql = "SELECT * FROM BdTareas";
    // The -1 case has an empty text and must go without the WHERE keyword.
    if (!where.empty()) sql += " WHERE " + where;
    // The same columns and collation as the index Orden, so SQLite can walk the index and stop at
    // the limit instead of sorting.
    sql += " ORDER BY FechaIniActual, Descripcion COLLATE NOCASE LIMIT " + std::to_string(kScreen);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Opening, preparing and closing are inside the timed loop.
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* select = SqlitePrepare(db, sql.c_str());
        // sqlite3_column_bytes turns numbers into text to measure them, so each column is really
        // read.
        while (select != nullptr && sqlite3_step(select) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(select); ++c) bytes += sqlite3_column_bytes(select, c);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteSameRows)
    ->Args({-1, 0})
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({13, 0})
    ->Args({13, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
