// The calendar window over 10,000 alarms and 2,000 tasks, offscreen at 1280
// by 1024: opening it on the Today page (the Today table, the marks of the
// strip and the year view), and one month on in the quarter strip (the
// strip's marks and the Today table again). Beside each, SQLite answering
// the same selects on the same rows: the Today rows, and the alarms and tasks
// of the span the marks read, through indexes on their dates.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "bench/scratch_folder.h"
#include "bench/sqlite_calls.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "foundation/date_formats.h"
#include "foundation/date_texts.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/util_vdb.h"
#include "modules/calendar/calendar_window/form_calendario.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

constexpr int kAlarms = 10000;
constexpr int kTasks = 2000;

class TCalendarFixture {
public:
    // Made once and never destroyed (see bench/scratch_folder.h).
    static TCalendarFixture& Get() {
        static TCalendarFixture* fixture = new TCalendarFixture;
        return *fixture;
    }

    std::unique_ptr<TFormModuloDatos> Module;
    sqlite3* Sqlite = nullptr;
    const TDateTime Today = std::floor(Now());

    std::unique_ptr<TFormCalendarioVesora> Open() {
        auto window = std::make_unique<TFormCalendarioVesora>(nullptr, *Module);
        window->resize(1280, 1024);
        window->show();
        QApplication::processEvents();
        return window;
    }

    // The Today rows and the alarms and tasks of the marks' span, read to the end.
    std::int64_t SqliteStep(TDateTime selected) {
        const std::string today = "'" + UtilVdb::DateToSqlText(Today) + "'";
        const std::string last = "'" + UtilVdb::DateToSqlText(Today + 27) + "'";
        const int year = UtilSistema::YearOfDate(selected);
        const std::string from = "'" + std::to_string(year - 1) + "-12-01'";
        const std::string to = "'" + std::to_string(year + 1) + "-01-31'";
        std::int64_t bytes = 0;
        const std::string todayRows =
            "SELECT IdRegistro, 1, Tipo, Estado, PorcHecho, Prioridad, FechaClave, Descripcion FROM BdTareas "
            "WHERE Estado IN (0, 1) AND ((FechaClave >= " + today + " AND FechaClave <= " + last +
            ") OR (FechaClave < " + today + " AND FechaEspFin >= " + today + ")) " +
            "UNION ALL SELECT -IdRegistro, 0, Tipo, Accion, NULL, Prioridad, Fecha, Descripcion FROM BdAvisos "
            "WHERE fActivo AND Fecha >= " + today + " AND Fecha <= " + last + " ORDER BY 7, 8";
        const std::string alarmMarks =
            "SELECT Fecha, Hora, Descripcion, fActivo FROM BdAvisos WHERE Fecha >= " + from + " AND Fecha <= " + to;
        const std::string taskMarks = "SELECT FechaClave, Estado, PorcHecho, Descripcion FROM BdTareas WHERE " +
                                      ("FechaClave >= " + from) + " AND FechaClave <= " + to;
        for (const std::string& sql : {todayRows, alarmMarks, taskMarks}) {
            sqlite3_stmt* rows = SqlitePrepare(Sqlite, sql.c_str());
            while (rows != nullptr && sqlite3_step(rows) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(rows); ++c)
                    bytes += sqlite3_column_bytes(rows, c);
            sqlite3_finalize(rows);
        }
        return bytes;
    }

private:
    TCalendarFixture() {
        static int argc = 1;
        static char name[] = "bench_modules_calendar_calendar_window";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        root_ = bench::ScratchFolder("vesora_calendar_bench");
        host_.Directory = root_ + "/Datos";
        UtilSistema::DateFormats();
        TDataInstaller().InstallDataDirectory(host_.Directory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Module = std::make_unique<TFormModuloDatos>(nullptr, host_, Avisos::CurrentBoxes(), factory_);
        sqlite3_open((root_ + "/calendar.db").c_str(), &Sqlite);
        Fill();
        if (!Module->OpenPermanentDatasets()) throw std::runtime_error("permanent datasets did not open");
        Comun::Options().chbParamVentanas = false;
    }

    TModuleVdbTable& Held(TModuleVdbTable& table, const char* name) {
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName(name);
        table.SetExclusive(true);
        table.Open();
        return table;
    }

    // The same rows in the engine's tables and in SQLite, over a year and a
    // half around today.
    void Fill() {
        std::mt19937 random(57);
        SqliteExec(
            Sqlite,
            "CREATE TABLE BdAvisos (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, Fecha TEXT, Hora REAL, "
            "Prioridad INTEGER, fActivo INTEGER, Tipo INTEGER, Accion INTEGER);"
            "CREATE INDEX AvisosFecha ON BdAvisos (Fecha);"
            "CREATE TABLE BdTareas (IdRegistro INTEGER PRIMARY KEY, Descripcion TEXT, FechaClave TEXT, "
            "FechaEspFin TEXT, Estado INTEGER, PorcHecho INTEGER, Prioridad INTEGER, Tipo INTEGER);"
            "CREATE INDEX TareasFecha ON BdTareas (FechaClave);"
            "BEGIN");
        sqlite3_stmt* alarm =
            SqlitePrepare(Sqlite,
                          "INSERT INTO BdAvisos (Descripcion, Fecha, Hora, Prioridad, fActivo, Tipo, Accion) "
                          "VALUES (?, ?, ?, ?, ?, 0, 0)");
        TModuleVdbTable alarms(nullptr);
        Held(alarms, "BdAvisos");
        for (int i = 0; i < kAlarms; ++i) {
            const std::string title = "Alarme " + std::to_string(i);
            const TDateTime date = Today - 180 + static_cast<double>(random() % 540);
            const TDateTime time = (random() % 96) / 96.0;
            const int priority = static_cast<int>(random() % 3);
            const bool active = random() % 4 != 0;
            alarms.Append();
            alarms.FieldByName("Descripcion")->SetAsString(title);
            alarms.FieldByName("FechaIni")->SetAsDateTime(date);
            alarms.FieldByName("HoraIni")->SetAsDateTime(time);
            alarms.FieldByName("Fecha")->SetAsDateTime(date);
            alarms.FieldByName("FechaIniActual")->SetAsDateTime(date + time);
            alarms.FieldByName("Hora")->SetAsDateTime(time);
            alarms.FieldByName("Prioridad")->SetAsInteger(priority);
            alarms.FieldByName("FActivo")->SetAsBoolean(active);
            alarms.FieldByName("Tipo")->SetAsInteger(0);
            alarms.Post();
            const std::string day = UtilVdb::DateToSqlText(date);
            sqlite3_bind_text(alarm, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(alarm, 2, day.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(alarm, 3, time);
            sqlite3_bind_int(alarm, 4, priority);
            sqlite3_bind_int(alarm, 5, active ? 1 : 0);
            sqlite3_step(alarm);
            sqlite3_reset(alarm);
        }
        alarms.Close();
        sqlite3_finalize(alarm);
        sqlite3_stmt* task = SqlitePrepare(
            Sqlite,
            "INSERT INTO BdTareas (Descripcion, FechaClave, FechaEspFin, Estado, PorcHecho, Prioridad, Tipo) "
            "VALUES (?, ?, ?, ?, ?, ?, 0)");
        TModuleVdbTable tasks(nullptr);
        Held(tasks, "BdTareas");
        for (int i = 0; i < kTasks; ++i) {
            const std::string title = "Tâche " + std::to_string(i);
            const TDateTime key = Today - 180 + static_cast<double>(random() % 540);
            const TDateTime end = key + static_cast<double>(random() % 20);
            const int state = static_cast<int>(random() % 5);
            const int percent = state == 1 ? static_cast<int>(random() % 100) : 0;
            const int priority = static_cast<int>(random() % 3);
            tasks.Append();
            tasks.FieldByName("Descripcion")->SetAsString(title);
            tasks.FieldByName("FechaClave")->SetAsDateTime(key);
            tasks.FieldByName("FechaEspIni")->SetAsDateTime(key);
            tasks.FieldByName("FechaEspFin")->SetAsDateTime(end);
            tasks.FieldByName("FechaIniActual")->SetAsDateTime(key);
            tasks.FieldByName("Estado")->SetAsInteger(state);
            tasks.FieldByName("PorcHecho")->SetAsInteger(percent);
            tasks.FieldByName("Prioridad")->SetAsInteger(priority);
            tasks.FieldByName("Tipo")->SetAsInteger(0);
            tasks.Post();
            const std::string keyText = UtilVdb::DateToSqlText(key);
            const std::string endText = UtilVdb::DateToSqlText(end);
            sqlite3_bind_text(task, 1, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(task, 2, keyText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(task, 3, endText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(task, 4, state);
            sqlite3_bind_int(task, 5, percent);
            sqlite3_bind_int(task, 6, priority);
            sqlite3_step(task);
            sqlite3_reset(task);
        }
        tasks.Close();
        sqlite3_finalize(task);
        SqliteExec(Sqlite, "COMMIT");
    }

    std::unique_ptr<QApplication> app_;
    std::string root_;
    TQuietHost host_;
    TEngineDataSetFactory factory_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

void BM_OpenOnToday(benchmark::State& state) {
    TCalendarFixture& fixture = TCalendarFixture::Get();
    for (auto _ : state) {
        std::unique_ptr<TFormCalendarioVesora> window = fixture.Open();
        if (window->QryCalendarioHoy().IsEmpty()) state.SkipWithError("empty Today list");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenOnToday)->Unit(benchmark::kMillisecond);

void BM_SqliteOpenOnToday(benchmark::State& state) {
    TCalendarFixture& fixture = TCalendarFixture::Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.SqliteStep(fixture.Today));
}
BENCHMARK(BM_SqliteOpenOnToday)->Unit(benchmark::kMillisecond);

// One month on in the strip: its marks recomputed, the Today table rebuilt.
void BM_QuarterMonthOn(benchmark::State& state) {
    TCalendarFixture& fixture = TCalendarFixture::Get();
    std::unique_ptr<TFormCalendarioVesora> window = fixture.Open();
    for (auto _ : state) {
        window->AccMesSiguiente->trigger();
        window->RebuildTodayTable();
        QApplication::processEvents();
        state.PauseTiming();
        window->AccMesAnterior->trigger();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuarterMonthOn)->Unit(benchmark::kMillisecond);

// The two parts of the work: the Today table rebuilt, and the marks of
// both views computed afresh.
void BM_TodayTable(benchmark::State& state) {
    std::unique_ptr<TFormCalendarioVesora> window = TCalendarFixture::Get().Open();
    for (auto _ : state) window->RebuildTodayTable();
}
BENCHMARK(BM_TodayTable)->Unit(benchmark::kMillisecond);

void BM_AllMarks(benchmark::State& state) {
    std::unique_ptr<TFormCalendarioVesora> window = TCalendarFixture::Get().Open();
    for (auto _ : state) window->Asignar_Hints_Calendario(2, true);
}
BENCHMARK(BM_AllMarks)->Unit(benchmark::kMillisecond);

void BM_SqliteQuarterMonthOn(benchmark::State& state) {
    TCalendarFixture& fixture = TCalendarFixture::Get();
    for (auto _ : state)
        benchmark::DoNotOptimize(fixture.SqliteStep(fixture.Today + 31));
}
BENCHMARK(BM_SqliteQuarterMonthOn)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
