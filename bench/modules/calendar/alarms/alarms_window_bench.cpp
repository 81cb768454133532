// The alarms window's data over 10,000 alarms (2,000 of them periodic):
// opening its query to the first screen, a change of the kind filter, and a
// page of scrolling, each reading the shown rows' calculated fields as the
// grid does; beside SQLite selecting the same rows with the same conditions
// through an index on the window's order.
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
#include "modules/calendar/alarms/alarm_filters.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace vesora {
namespace {

// Times what the alarms window does with its query, on alarms written once to the engine's table
// and once to an SQLite file. The fixture is built at the first Get() and shared, so the engine
// benchmarks work on one QryAvisos dataset in turn: each rebuilds its query, opens it if needed
// and closes it afterwards. They read rows through ReadScreen, at most 40 from the current
// position. The SQLite benchmark has the same limit and opens its own connection in each pass.
constexpr int kAlarms = 10000;
constexpr int kPeriodic = 2000;
constexpr int kScreen = 40;
constexpr TDateTime kToday = 46400;  // February 2027

const char* const kRules[] = {"RRULE:FREQ=DAILY", "RRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "RRULE:FREQ=WEEKLY;BYDAY=MO",
                              "RRULE:FREQ=MONTHLY", "RRULE:FREQ=YEARLY"};

class TAlarmsFixture : public TScratchDataModule {
public:
    static TAlarmsFixture& Get() {
        static TAlarmsFixture fixture;
        return fixture;
    }

private:
    TAlarmsFixture() : TScratchDataModule("vesora_alarms_bench", "alarms.db") {
        // Fill opens BdAvisos exclusively and closes it again, so it has to finish before the
        // permanent datasets are opened.
        Fill();
        OpenPermanentDatasets();
    }

    // The same rows in the engine's table and in SQLite.
    void Fill() {
        // The fixed seed gives the same alarms in every run. The draws are taken in a set order
        // for each alarm, so an added or moved draw changes the data that follow.
        std::mt19937 random(54);
        sqlite3* db = nullptr;
        sqlite3_open(SqliteFile.c_str(), &db);
        // The index has the same columns and collation as the ORDER BY of BM_SqliteSameRows, which
        // lets SQLite return rows in order without sorting. The closing BEGIN puts the inserts in
        // one transaction, ended by the COMMIT below.
        SqliteExec(db,
                   "CREATE TABLE BdAvisos (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, Fecha TEXT, Hora REAL, "
                   "Prioridad INTEGER, fActivo INTEGER, Tipo INTEGER, mRecurrencia TEXT, mRecurrenciaBk TEXT);"
                   "CREATE INDEX Orden ON BdAvisos (Fecha, Hora, Prioridad, Descripcion COLLATE NOCASE);"
                   "BEGIN");
        sqlite3_stmt* insert = SqlitePrepare(
            db, "INSERT INTO BdAvisos (Descripcion, Fecha, Hora, Prioridad, fActivo, Tipo, mRecurrencia, "
                "mRecurrenciaBk) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        TModuleVdbTable table(nullptr);
        TScratchDataModule::OpenExclusive(table, "BdAvisos");
        for (int i = 0; i < kAlarms; ++i) {
            const std::string title = "Alarme " + std::to_string(i);
            // Dates run from 30 days before kToday to 369 after it. Times fall on quarter hours: a
            // draw of 34 gives 34 / 96, which is 8:30.
            const TDateTime date = kToday - 30 + static_cast<double>(random() % 400);
            const TDateTime time = (random() % 96) / 96.0;
            const int priority = static_cast<int>(random() % 3);
            const bool active = random() % 4 != 0;
            const bool periodic = i < kPeriodic;
            const std::string rule = periodic ? kRules[i % 5] : "";
            table.Append();
            table.FieldByName("Descripcion")->SetAsString(title);
            table.FieldByName("FechaIni")->SetAsDateTime(date);
            table.FieldByName("HoraIni")->SetAsDateTime(time);
            table.FieldByName("Fecha")->SetAsDateTime(date);
            table.FieldByName("Hora")->SetAsDateTime(time);
            table.FieldByName("Prioridad")->SetAsInteger(priority);
            table.FieldByName("FActivo")->SetAsBoolean(active);
            table.FieldByName("Tipo")->SetAsInteger(periodic ? 1 : 0);
            // An active periodic alarm has its rule in mRecurrencia, an inactive one in
            // mRecurrenciaBk; the other field stays unset, as both do for alarms that do not
            // repeat.
            if (periodic) table.FieldByName(active ? "mRecurrencia" : "mRecurrenciaBk")->SetAsString(rule);
            table.Post();
            sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            const std::string day = UtilVdb::DateToSqlText(date);
            sqlite3_bind_text(insert, 2, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, time);
            sqlite3_bind_int(insert, 4, priority);
            sqlite3_bind_int(insert, 5, active ? 1 : 0);
            sqlite3_bind_int(insert, 6, periodic ? 1 : 0);
            // Bindings survive sqlite3_reset, so the empty case must bind null; otherwise the rule
            // of an earlier row would be stored again.
            if (periodic && active)
                sqlite3_bind_text(insert, 7, rule.c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(insert, 7);
            if (periodic && !active)
                sqlite3_bind_text(insert, 8, rule.c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(insert, 8);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        table.Close();
        sqlite3_finalize(insert);
        SqliteExec(db, "COMMIT");
        sqlite3_close(db);
    }

};

// The grid's columns of one row, calculated ones included.
std::size_t ReadRow(TDataSet& alarms) {
    std::size_t bytes = 0;
    for (const char* name : {"FActivo", "sPrioridad", "sFechaAviso", "Hora", "Dias", "Descripcion", "sTipo",
                             "sActivacion", "sAccion", "FechaIni"})
        if (TField* field = alarms.FindField(name)) bytes += field->DisplayText().size();
    return bytes;
}

// Reads on from the current row and leaves the dataset just after the last row read, so the caller
// must position it first. The result is below kScreen only when the end comes sooner; bytes is
// added to, not reset.
int ReadScreen(TDataSet& alarms, std::size_t& bytes) {
    int read = 0;
    for (; !alarms.Eof() && read < kScreen; alarms.Next(), ++read) bytes += ReadRow(alarms);
    return read;
}

void BM_OpenToFirstScreen(benchmark::State& state) {
    TFormModuloDatos& module = *TAlarmsFixture::Get().Module;
    TDataSet& alarms = module.Dataset("QryAvisos");
    std::size_t bytes = 0;
    for (auto _ : state) {
        module.RebuildAlarmsQuery(alarms, "", true);
        if (!alarms.Active()) alarms.Open();
        alarms.First();
        if (ReadScreen(alarms, bytes) < kScreen) state.SkipWithError("too few alarms");
        state.PauseTiming();
        // Closing is kept out of the time but done in each pass, so that the next one has to open
        // the query again.
        alarms.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_OpenToFirstScreen)->Unit(benchmark::kMillisecond);

// A kind filter chosen: 0 inactive, 5 working days, 11 pending this week.
void BM_TypeFilterChange(benchmark::State& state) {
    TFormModuloDatos& module = *TAlarmsFixture::Get().Module;
    TDataSet& alarms = module.Dataset("QryAvisos");
    module.RebuildAlarmsQuery(alarms, "", true);
    if (!alarms.Active()) alarms.Open();
    const std::string filter = AlarmFilters::FilterText({.Type = int(state.range(0))}, kToday);
    std::size_t bytes = 0;
    for (auto _ : state) {
        alarms.SetFilter(filter);
        alarms.SetFiltered(true);
        alarms.First();
        ReadScreen(alarms, bytes);
        state.PauseTiming();
        // Turned off outside the time, so each pass measures the step from the unfiltered list to
        // the filtered one.
        alarms.SetFiltered(false);
        state.ResumeTiming();
    }
    alarms.Close();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_TypeFilterChange)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

// One page down from the middle of the list.
void BM_ScrollOnePage(benchmark::State& state) {
    TFormModuloDatos& module = *TAlarmsFixture::Get().Module;
    TDataSet& alarms = module.Dataset("QryAvisos");
    module.RebuildAlarmsQuery(alarms, "", true);
    if (!alarms.Active()) alarms.Open();
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The read moves the dataset on by a screen, so each pass goes back to the middle untimed,
        // 5,000 rows from the first; only the next 40 rows are measured.
        alarms.First();
        alarms.MoveBy(kAlarms / 2);
        state.ResumeTiming();
        ReadScreen(alarms, bytes);
    }
    alarms.Close();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

// SQLite: the same conditions, the first screen in the window's order.
void BM_SqliteSameRows(benchmark::State& state) {
    const std::string& file = TAlarmsFixture::Get().SqliteFile;
    const int type = int(state.range(0));
    std::string sql = "SELECT * FROM BdAvisos";
    // -1 leaves out the WHERE and matches BM_OpenToFirstScreen; 0, 5 and 11 match
    // BM_TypeFilterChange. For 0 the clause is replaced by a test on the 0 or 1 that Fill stored.
    if (type >= 0) {
        std::string clause = AlarmFilters::TypeFilterClause(type, kToday);
        if (type == 0) clause = "(fActivo = 0)";
        sql += " WHERE " + clause;
    }
    sql += " ORDER BY Fecha, Hora, Prioridad, Descripcion COLLATE NOCASE LIMIT " + std::to_string(kScreen);
    std::size_t bytes = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* select = SqlitePrepare(db, sql.c_str());
        // sqlite3_column_bytes turns numbers into text to measure them, so the values are really
        // read. A null statement skips the loop, and finalizing it does nothing.
        while (select != nullptr && sqlite3_step(select) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(select); ++c) bytes += sqlite3_column_bytes(select, c);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteSameRows)->Arg(-1)->Arg(0)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
