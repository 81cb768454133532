// The data module on a data directory of 100,000 contacts: connecting its
// databases, opening the datasets kept open for the whole run, and the
// contacts window's query in its first two orders up to its first 50
// records, beside SQLite opening its file and reading the same 50 records
// through an index.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/data/contact_book.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

using bench::kOrders;
using bench::kShown;

// The program's surroundings, silent.
class TQuietHost : public TDataModuleHost {
public:
    std::string Directory;
    std::string DataDirectory() override { return Directory; }
    void TranslateDataModule(TComponent&) override {}
    void SetGridSharedResources(TDataSet&) override {}
    void SetLayoutStoreDatabase(const std::string&, const std::string&) override {}
    bool IsRepairActionEnabled() override { return false; }
    void RunRepairAction() override {}
    bool StartupFinished() override { return true; }
    void SetStartupFinished(bool) override {}
    void TerminateApplication() override { throw std::runtime_error("permanent datasets did not open"); }
    void RescheduleAlarms() override {}
    void AlarmDeactivated(int) override {}
    void RefreshAlarmsWindow() override {}
    bool IsNetworkUsersWindowVisible() override { return false; }
    void SignOnNetworkMessages() override {}
    void SignOffNetworkMessages() override {}
    void LoadEventTypeIcons() override {}
    std::string DisplayTitle() override { return "Vesora"; }
    bool WeekNumbersInDates() override { return false; }
    void CloseProtectedPagesQuery() override {}
    void RefreshCalendarWindow() override {}
    void SetClockHint(const std::string&) override {}
    void ProcessMessages() override {}
    void HandleException(const std::exception& error, const std::string& caller) override {
        throw std::runtime_error(caller + ": " + error.what());
    }
    void WriteErrorLog(const std::string&) override {}
};

// A data directory and a SQLite file of the same contacts, made once for
// every benchmark of the run and removed at its end.
class TContactsFixture {
public:
    static TContactsFixture& Get() {
        static TContactsFixture fixture;
        return fixture;
    }

    std::string DataDirectory;
    std::string SqliteFile;
    TQuietHost Host;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;

    ~TContactsFixture() {
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

private:
    TContactsFixture() {
        char name[] = "/tmp/vesora_data_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        root_ = name;
        DataDirectory = root_ + "/Datos";
        SqliteFile = root_ + "/contacts.db";
        TDataInstaller().InstallDataDirectory(DataDirectory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Host.Directory = DataDirectory;
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
        Fill();
    }

    void Fill() { bench::WriteContactBook("SesionBds", "DbVesoraBds", SqliteFile); }

    std::string root_;
    std::unique_ptr<TComponentLayerScope> layer_;
};

void BM_ReconnectDatabases(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    for (auto _ : state) module.ReconnectDatabases();
}
BENCHMARK(BM_ReconnectDatabases)->Unit(benchmark::kMicrosecond);

void BM_OpenPermanentDatasets(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    for (auto _ : state) {
        if (!module.OpenPermanentDatasets()) state.SkipWithError("permanent datasets did not open");
        state.PauseTiming();
        module.Cerrar_Bases_Datos_Permanentes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPermanentDatasets)->Unit(benchmark::kMillisecond);

// The contacts query opened in an order and read to its 50th record.
void BM_ContactsQueryFirstRecords(benchmark::State& state) {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    TDataSet& contacts = module.Dataset("QryDireccion");
    dynamic_cast<TModuleQuery&>(contacts).SetSqlLines({"select * from BdDirecc", kOrders[state.range(0)]});
    std::size_t bytes = 0;
    for (auto _ : state) {
        contacts.Open();
        int read = 0;
        for (contacts.First(); !contacts.Eof() && read < kShown; contacts.Next(), ++read)
            bytes += contacts.FieldByName("NOMBRE")->AsString().size();
        if (read < kShown) state.SkipWithError("too few contacts");
        state.PauseTiming();
        if (!dynamic_cast<TModuleQuery&>(contacts).IsResultLive()) state.SkipWithError("result not live");
        contacts.Close();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_ContactsQueryFirstRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SQLite: the file opened and the same 50 records read through its index.
void BM_SqliteFirstRecords(benchmark::State& state) {
    const std::string& file = TContactsFixture::Get().SqliteFile;
    std::size_t bytes = 0;
    for (auto _ : state)
        if (bench::SqliteFirstRecords(file, static_cast<int>(state.range(0)), bytes) < kShown)
            state.SkipWithError("too few contacts");
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteFirstRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
