// A grid of 10,000 contacts printed: the time to the first page of the
// report, to the last, and to the PDF file, with the peak memory of the
// process; beside them the office suite (headless) converting the same rows
// from CSV to PDF.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/grid_printing.h"
#include "platform/db/data_source.h"
#include "platform/grid/grid.h"
#include "platform/grid/table_view.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora {
namespace {

// The in-memory dataset and contacts.csv both get this many rows, so the report and the office
// suite work on the same load.
constexpr int kRows = 10000;

// Members are destroyed in reverse order of declaration: the grid goes before the source and the
// dataset bound to it, and the QApplication goes last.
class TPrintFixture {
public:
    // The first call builds the fixture and later calls share it. The benchmarks call it before
    // their timed loop, so filling the rows is not measured.
    static TPrintFixture& Get() {
        static TPrintFixture fixture;
        return fixture;
    }
    // Returns a new report over the shared view. The benchmarks call it inside the loop, so
    // building and destroying the report count in the time.
    std::unique_ptr<report::TQuickRep> Report() {
        return UtilDevExpress::BuildGridReport(*View, {"Contacts", "Tous les contacts", "Société", "Interne"});
    }
    const std::string Folder = std::filesystem::temp_directory_path() / "vesora_grid_print_bench";

private:
    TPrintFixture() {
        // Qt allows one application object per process, so an existing one is kept. argc and argv
        // are static because QApplication refers to them for its whole life, and the platform
        // variable must be set before construction, when the plugin is chosen.
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "bench_controls";
            static char* argv[] = {name, nullptr};
            qputenv("QT_QPA_PLATFORM", "offscreen");
            app_ = std::make_unique<QApplication>(argc, argv);
        }
        std::filesystem::create_directories(Folder);
        Data.Structure = {{"Nombre", ftString, 60}, {"Empresa", ftString, 60}, {"Poblacion", ftString, 40},
                          {"Telefono", ftString, 20}};
        Data.Open();
        std::ofstream csv(Folder + "/contacts.csv");
        csv << "Nom;Société;Ville;Téléphone\n";
        // Values repeat by remainder: row 300 gets "Société 9" (300 % 97), "Saint-Étienne" (a
        // multiple of 3) and phone "04 78 100300". No value contains a semicolon, so the CSV needs
        // no quoting.
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "Contact numéro " + std::to_string(i), firm = "Société " + std::to_string(i % 97),
                              town = i % 3 ? "Lyon" : "Saint-Étienne", phone = "04 78 " + std::to_string(100000 + i);
            Data.AppendRecordValues({Variant(name), Variant(firm), Variant(town), Variant(phone)});
            csv << name << ';' << firm << ';' << town << ';' << phone << '\n';
        }
        Data.First();
        Source.SetDataSet(&Data);
        Grid = std::make_unique<grid::TGrid>();
        View = Grid->CreateView("gvContactos");
        for (const char* field : {"Nombre", "Empresa", "Poblacion", "Telefono"})
            View->CreateColumn(std::string("col") + field)->FieldName = field;
        Grid->AddLevel(View);
        View->SetDataSource(&Source);
    }
    std::unique_ptr<QApplication> app_;
    testing::TMemoryDataSet Data;
    TDataSource Source{nullptr};
    std::unique_ptr<grid::TGrid> Grid;
    grid::TGridTableView* View = nullptr;
};

void PeakMemory(benchmark::State& state) {
    rusage usage{};
    // ru_maxrss is the high-water mark of the whole process, in kilobytes on Linux. It never
    // falls, so a benchmark also carries the peak of those run before it; child processes are not
    // counted.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_GridReportFirstPage(benchmark::State& state) {
    TPrintFixture& f = TPrintFixture::Get();
    for (auto _ : state) {
        auto rep = f.Report();
        // Set before Prepare so that it is in place when pages are announced. It captures rep by
        // reference, which holds because rep lives until the end of the iteration.
        rep->QRPrinter().OnPageAvailable = [&rep](int) { rep->QRPrinter().Cancel(); };
        rep->Prepare();
        benchmark::DoNotOptimize(rep->QRPrinter().PageCount());
    }
    PeakMemory(state);
}
BENCHMARK(BM_GridReportFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GridReportAllPages(benchmark::State& state) {
    TPrintFixture& f = TPrintFixture::Get();
    int pages = 0;
    for (auto _ : state) {
        auto rep = f.Report();
        rep->Prepare();
        pages = rep->QRPrinter().PageCount();
    }
    state.counters["pages"] = pages;
    PeakMemory(state);
}
BENCHMARK(BM_GridReportAllPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridReportToPdf(benchmark::State& state) {
    TPrintFixture& f = TPrintFixture::Get();
    for (auto _ : state) {
        auto rep = f.Report();
        rep->Prepare();
        report::WritePdf(rep->QRPrinter(), f.Folder + "/contacts.pdf");
    }
    PeakMemory(state);
}
BENCHMARK(BM_GridReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows from CSV to PDF by the office suite, start-up included.
void BM_OfficeCsvToPdf(benchmark::State& state) {
    TPrintFixture& f = TPrintFixture::Get();
    // Changing into the folder lets the relative names contacts.csv and out resolve there. HOME
    // and the profile also point into it, which keeps the run apart from the user's own settings.
    const std::string command = "cd '" + f.Folder + "' && HOME='" + f.Folder + "' soffice -env:UserInstallation=file://" +
                                f.Folder + "/profile --headless --infilter='CSV:59,34,76' --convert-to pdf --outdir out "
                                           "contacts.csv >/dev/null 2>&1";
    // The command's output is discarded, so its exit status is the only sign of failure.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("the office suite did not convert the file");
}
BENCHMARK(BM_OfficeCsvToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace vesora
