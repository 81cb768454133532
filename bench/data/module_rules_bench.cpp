// The data module's heavier rules on the benchmark data directory: the
// renumbering of the contacts' 12 groups with every contact's pointer
// rewritten in one transaction, beside SQLite updating the same rows in one
// transaction; and the calendar's table of 10,000 tasks and 10,000 alarms
// selected into the engine's memory database, beside SQLite's UNION ALL into
// a temporary table. The renumberings report how far the resident memory rose
// during their run (the process's peak is reset before it).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/data/contacts_fixture.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_environment.h"

namespace vesora {
namespace {

using bench::Execute;
using bench::TContactsFixture;

// The common unit the renumbering saves its options through, in the
// benchmark's scratch folder.
void StartCommonUnit() {
    static TSystemOptionEnvironment environment;
    static bool started = false;
    if (started) return;
    started = true;
    ::setenv("XDG_DATA_HOME", TContactsFixture::Get().Root().c_str(), 1);
    Comun::Initialize(environment, Avisos::CurrentBoxes());
    std::filesystem::create_directories(Comun::GetDataRoot());
}

// A line of the process's status ("VmRSS", "VmHWM") in megabytes.
double StatusMegabytes(const char* name) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

// The process's peak resident memory counted again from now; the memory
// resident now, in megabytes.
double ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusMegabytes("VmRSS");
}

// How far the resident memory rose above base since the reset, in megabytes.
double PeakMemoryAbove(double base) {
    return StatusMegabytes("VmHWM") - base;
}

void BM_RenumberContactGroups(benchmark::State& state) {
    TContactsFixture& fixture = TContactsFixture::Get();
    StartCommonUnit();
    TFormModuloDatos& module = *fixture.Module;
    double peak = 0;
    for (auto _ : state) {
        const double base = ResetPeakMemory();
        if (!module.RenumberModuleGroups(module.Dataset("QryDireccion"), nullptr))
            state.SkipWithError("renumbering failed");
        peak = std::max(peak, PeakMemoryAbove(base));
    }
    state.counters["added_MB"] = peak;
    state.counters["contacts"] = bench::kContacts;
}
BENCHMARK(BM_RenumberContactGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

// SQLite: the groups given new keys above the largest, every contact's
// pointer following its group, the old keys forgotten; one transaction.
void BM_SqliteRenumberContactGroups(benchmark::State& state) {
    const std::string& file = TContactsFixture::Get().SqliteFile;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    double peak = 0;
    for (auto _ : state) {
        const double base = ResetPeakMemory();
        Execute(db, "BEGIN");
        Execute(db,
                "UPDATE BdGrupos SET IdGrupoAnt = IdGrupo, IdGrupo = IdGrupo + (SELECT MAX(IdGrupo) FROM "
                "BdGrupos) "
                "+ 1 - (SELECT MIN(IdGrupo) FROM BdGrupos)");
        Execute(db,
                "UPDATE BdDirecc SET PGRUPO = COALESCE((SELECT IdGrupo FROM BdGrupos WHERE IdGrupoAnt = "
                "BdDirecc.PGRUPO), 0)");
        Execute(db, "UPDATE BdGrupos SET IdGrupoAnt = IdGrupo");
        Execute(db, "COMMIT");
        peak = std::max(peak, PeakMemoryAbove(base));
    }
    sqlite3_close(db);
    state.counters["added_MB"] = peak;
}
BENCHMARK(BM_SqliteRenumberContactGroups)->Unit(benchmark::kMillisecond)->Iterations(3);

// The calendar's tasks and alarms (kind 0) selected into the memory table and
// read to the end.
void BM_CalendarUnion(benchmark::State& state) {
    TContactsFixture& fixture = TContactsFixture::Get();
    fixture.FillCalendar();
    TFormModuloDatos& module = *fixture.Module;
    TDataSet& calendar = module.Dataset("QryCalendario");
    std::int64_t rows = 0;
    for (auto _ : state) {
        module.RebuildCalendarQuery(calendar, 0);
        calendar.Open();
        for (calendar.First(); !calendar.Eof(); calendar.Next())
            ++rows;
        calendar.Close();
    }
    if (rows != state.iterations() * 2 * bench::kCalendarRows) state.SkipWithError("rows missing");
}
BENCHMARK(BM_CalendarUnion)->Unit(benchmark::kMillisecond);

// SQLite: the same union into a temporary table, read to the end.
void BM_SqliteCalendarUnion(benchmark::State& state) {
    TContactsFixture& fixture = TContactsFixture::Get();
    fixture.FillCalendar();
    sqlite3* db = nullptr;
    sqlite3_open(fixture.SqliteFile.c_str(), &db);
    std::int64_t rows = 0;
    for (auto _ : state) {
        Execute(db, "DROP TABLE IF EXISTS temp.BdCalendario");
        Execute(db,
                "CREATE TEMP TABLE BdCalendario AS "
                "SELECT IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, Estado, pEvento, "
                "NULL AS fActivo, PorcHecho, Prioridad, pContacto, Tipo, MinTime, MaxTime, mRecurrencia, "
                "mRecurrenciaBk "
                "FROM BdTareas UNION ALL "
                "SELECT -IdRegistro, Descripcion, Notas, FechaIniActual, FechaFinActual, NULL, pEvento, "
                "fActivo, NULL, "
                "Prioridad, pContacto, Tipo, MinTime, MaxTime, mRecurrencia, mRecurrenciaBk FROM BdAvisos "
                "ORDER BY FechaIniActual");
        sqlite3_stmt* read = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM temp.BdCalendario", -1, &read, nullptr);
        while (sqlite3_step(read) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(read);
    }
    sqlite3_close(db);
    if (rows != state.iterations() * 2 * bench::kCalendarRows) state.SkipWithError("rows missing");
}
BENCHMARK(BM_SqliteCalendarUnion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
