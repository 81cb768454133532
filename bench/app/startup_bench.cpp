// The program's start on a data directory of 100,000 contacts, in this
// process and offscreen, with the real components: from the start to the
// main window shown (data directory, options, windows, data module,
// datasets kept open), and to the start-up finished with the splash window
// already gone; and the steps that make it up, for their shares: the main
// window's creation, the data module's (its databases connected), the
// datasets kept open for the whole run, and the options applied to the
// window. The toolkit's floor (a bare window mapped) is timed beside the real
// program by bench/app/startup.py.
//
// VESORA_BENCH_ROOT names a folder where the data root is made and kept (the
// scripts bench/app/*.py drive the real program on it); otherwise a
// temporary one is used and removed. VESORA_BENCH_CONTACTS sets the number of
// contacts (100,000 unless told) and VESORA_BENCH_ALARMS the number of alarms
// and of tasks (none unless told), all written beside into SQLite files
// (contacts.db, calendar.db) with the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "bench/data/calendar_book.h"
#include "bench/data/contact_book.h"
#include "data/data_module.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "controls/program_units.h"
#include "foundation/options/comun.h"
#include "foundation/program_constants.h"
#include "foundation/windows/find_text.h"
#include "platform/os/date_time.h"
#include "app/form_principal.h"
#include "shell/form_reloj.h"
#include "app/form_splash.h"
#include "shell/install/installer.h"
#include "app/program.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// The application, the program's dialog service and the foundation's units,
// a data root with 100,000 contacts, the XDG folders pointing at it.
class TStartFixture {
public:
    // Made once and never destroyed: the toolkit's own statics are gone when
    // static objects are destroyed at exit. Only a temporary root is removed.
    static TStartFixture& Get() {
        static TStartFixture* fixture = new TStartFixture;
        return *fixture;
    }

    std::string Root;
    TShellParts Parts;
    // A program started once, for the benchmarks of single steps.
    std::unique_ptr<TProgram> Started;

private:
    TStartFixture() {
        static int argc = 1;
        static char name[] = "bench_app";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc, argv);
        if (const char* kept = std::getenv("VESORA_BENCH_ROOT"); kept != nullptr && *kept != '\0') {
            Root = kept;
            fs::create_directories(Root);
        } else {
            char folder[] = "/tmp/vesora_start_bench_XXXXXX";
            if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no scratch folder");
            Root = folder;
            static struct TRemoveAtExit {
                std::string Folder;
                ~TRemoveAtExit() {
                    std::error_code ignored;
                    fs::remove_all(Folder, ignored);
                }
            } temporary{Root};
        }
        for (const char* sub : {"data", "config", "home"}) fs::create_directories(Root + "/" + sub);
        fs::create_directories(Root + "/run");
        fs::permissions(Root + "/run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (Root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (Root + "/run").c_str(), 1);
        ::setenv("HOME", (Root + "/home").c_str(), 1);
        units_ = std::make_unique<TProgramUnits>();
        const std::string data = Root + "/data/Ulx/VesoraFra/Datos";
        if (!fs::exists(data + "/BdDirecc.dat")) MakeContacts(data);
    }

    static int Count(const char* variable, int otherwise) {
        const char* told = std::getenv(variable);
        return told != nullptr && *told != '\0' ? std::atoi(told) : otherwise;
    }

    void MakeContacts(const std::string& data) {
        TDataInstaller().InstallDataDirectory(data);
        TVdbSession session(nullptr);
        session.SetSessionName("Generation");
        session.Open();
        session.AddPassword(Constantes::GetTablePassword());
        TVdbDatabase database(nullptr);
        database.SetDatabaseName("GenerationDb");
        database.SetSessionName("Generation");
        database.SetDirectory(data);
        database.Open();
        bench::WriteContactBook("Generation", "GenerationDb", Root + "/contacts.db",
                                Count("VESORA_BENCH_CONTACTS", bench::kContacts));
        if (const int alarms = Count("VESORA_BENCH_ALARMS", 0); alarms > 0) {
            sqlite3* sqlite = nullptr;
            sqlite3_open((Root + "/calendar.db").c_str(), &sqlite);
            bench::WriteCalendarBook("Generation", "GenerationDb", sqlite, std::floor(Now()), alarms, alarms, true);
            sqlite3_close(sqlite);
        }
        database.Close();
        session.Close();
    }

    std::unique_ptr<QApplication> app_;
    std::unique_ptr<TProgramUnits> units_;
};

// One run of the program up to the main window shown; the caller closes it.
std::unique_ptr<TProgram> StartProgram() {
    auto program = std::make_unique<TProgram>(std::vector<std::string>{}, TStartFixture::Get().Parts);
    if (program->Start() != TProgram::TStart::Running) throw std::runtime_error("the program did not start");
    return program;
}

void CloseProgram(TProgram& program) {
    program.MainForm()->SessionEnding = true;  // no question
    program.MainForm()->close();
    program.Finish();
}

void BM_StartToMainWindowShown(benchmark::State& state) {
    TStartFixture::Get();
    for (auto _ : state) {
        auto program = StartProgram();
        state.PauseTiming();
        CloseProgram(*program);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToMainWindowShown)->Unit(benchmark::kMillisecond);

// The post-start-up handler run at once: the splash window's 3 s left out.
void BM_StartToStartupFinished(benchmark::State& state) {
    TStartFixture::Get();
    for (auto _ : state) {
        auto program = StartProgram();
        TFormPrincipal& main = *program->MainForm();
        main.SplashVisible = [] { return false; };
        while (!main.StartupFinished()) QCoreApplication::processEvents();
        state.PauseTiming();
        CloseProgram(*program);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartToStartupFinished)->Unit(benchmark::kMillisecond);

// The steps, on a program started once.
TProgram& StartedProgram() {
    TStartFixture& fixture = TStartFixture::Get();
    if (!fixture.Started) fixture.Started = StartProgram();
    return *fixture.Started;
}

void BM_CreateMainWindow(benchmark::State& state) {
    TStartFixture& fixture = TStartFixture::Get();
    StartedProgram();
    for (auto _ : state) {
        auto main = std::make_unique<TFormPrincipal>(fixture.Parts);
        main->FinishCreation();
        state.PauseTiming();
        main.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateMainWindow)->Unit(benchmark::kMillisecond);

// The windows made beside the main window: the splash window shown, the
// find dialog and the clock window.
void BM_CreateSplashAndToolWindows(benchmark::State& state) {
    TFormPrincipal& main = *StartedProgram().MainForm();
    for (auto _ : state) {
        TFormSplash splash;
        splash.FinishCreation();
        splash.show();
        QCoreApplication::processEvents();
        TFormBuscarTexto find(&main);
        find.FinishCreation();
        TFormReloj clock(&main);
        clock.FinishCreation();
    }
}
BENCHMARK(BM_CreateSplashAndToolWindows)->Unit(benchmark::kMillisecond);

// The option file read.
void BM_LoadOptions(benchmark::State& state) {
    StartedProgram();
    for (auto _ : state) Comun::LoadOptions();
}
BENCHMARK(BM_LoadOptions)->Unit(benchmark::kMillisecond);

void BM_ReconnectDatabases(benchmark::State& state) {
    TFormModuloDatos& module = *StartedProgram().DataModule();
    for (auto _ : state) module.ReconnectDatabases();
}
BENCHMARK(BM_ReconnectDatabases)->Unit(benchmark::kMillisecond);

void BM_OpenPermanentDatasets(benchmark::State& state) {
    TFormModuloDatos& module = *StartedProgram().DataModule();
    for (auto _ : state) {
        state.PauseTiming();
        module.Cerrar_Bases_Datos_Permanentes();
        state.ResumeTiming();
        if (!module.OpenPermanentDatasets()) state.SkipWithError("permanent datasets did not open");
    }
}
BENCHMARK(BM_OpenPermanentDatasets)->Unit(benchmark::kMillisecond);

void BM_ApplyOptions(benchmark::State& state) {
    TFormPrincipal& main = *StartedProgram().MainForm();
    for (auto _ : state) main.ApplyOptions();
}
BENCHMARK(BM_ApplyOptions)->Unit(benchmark::kMillisecond);

// SQLite opening the same contacts and reading the first 50 through an index.
void BM_SqliteFirstRecords(benchmark::State& state) {
    const std::string file = TStartFixture::Get().Root + "/contacts.db";
    std::size_t bytes = 0;
    for (auto _ : state)
        if (bench::SqliteFirstRecords(file, 1, bytes) < bench::kShown) state.SkipWithError("too few contacts");
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteFirstRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
