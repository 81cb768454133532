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

#include "bench/data/calendar_book.h"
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

    // The same rows in the engine's tables and in SQLite, over a year and a
    // half around today.
    void Fill() { bench::WriteCalendarBook("SesionBds", "DbVesoraBds", Sqlite, Today, kAlarms, kTasks); }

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
