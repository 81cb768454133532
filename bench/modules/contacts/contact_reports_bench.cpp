// The full contact report and the label sheet over 10,000 contacts (the
// first 10,000 of the data benchmarks' contact book): the time to the first
// page, as the preview shows it, and to the whole PDF, with the peak memory
// of the process as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <memory>

#include "bench/data/contacts_fixture.h"
#include "modules/contacts/contact_report_lists.h"
#include "modules/contacts/label_report.h"
#include "platform/report/page_painter.h"

namespace vesora {
namespace {

using bench::TContactsFixture;
using namespace contacts;

// The report layer measures its texts with fonts: a GUI application, offscreen.
void EnsureApplication() {
    // Built by the first call only, as Qt allows one application object per process. argc and argv
    // are static because the application goes on referring to them after the lambda returns.
    static std::unique_ptr<QGuiApplication> app = [] {
        // Set before the constructor, which is where Qt picks its platform plugin.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

// Opened by the first benchmark that needs it and left open: later calls hand back the same
// dataset without a rebuild, wherever its cursor then stands.
TDataSet& TenThousand() {
    TFormModuloDatos& module = *TContactsFixture::Get().Module;
    TDataSet& query = module.Dataset("QryDireccion");
    if (!query.Active()) {
        module.RebuildContactsQuery(query, 1, "IdRegistro <= 10000", true);
        if (!query.Active()) query.Open();
    }
    return query;
}

// On Linux ru_maxrss is in kilobytes and is the highest value since the process began. It never
// falls, so a benchmark run after a heavier one reports the heavier one's peak.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Generation stops once the first page is there.
void FirstPage(benchmark::State& state, report::TQuickRep& report) {
    for (auto _ : state) {
        // Cancels from inside Prepare as soon as a page is announced, so the rest of the contacts
        // is not laid out.
        report.QRPrinter().OnPageAvailable = [&report](int) { report.QRPrinter().Cancel(); };
        report.Prepare();
        if (report.QRPrinter().PageCount() < 1) state.SkipWithError("no page");
    }
    state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
}

// Each iteration writes over the same file in the fixture's folder. The callback is cleared first,
// so that nothing cancels Prepare before the last page.
void WholePdf(benchmark::State& state, report::TQuickRep& report) {
    const std::string pdf = TContactsFixture::Get().Root() + "/report.pdf";
    int pages = 0;
    for (auto _ : state) {
        report.QRPrinter().OnPageAvailable = nullptr;
        report.Prepare();
        report::WritePdf(report.QRPrinter(), pdf);
        pages = report.QRPrinter().PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
}

void BM_FullReportFirstPage(benchmark::State& state) {
    EnsureApplication();
    // Needs the application above for its fonts. It is built outside the loop, so its construction
    // is not timed.
    TFormQRepDirecciones full(*TContactsFixture::Get().Module, TenThousand(), kAllSections, false);
    FirstPage(state, full.QRepDirecciones);
}
BENCHMARK(BM_FullReportFirstPage)->Unit(benchmark::kMillisecond);

void BM_FullReportWholePdf(benchmark::State& state) {
    EnsureApplication();
    TFormQRepDirecciones full(*TContactsFixture::Get().Module, TenThousand(), kAllSections, false);
    WholePdf(state, full.QRepDirecciones);
}
// One iteration is fixed, in place of the library's own choice of a count for so long a run.
BENCHMARK(BM_FullReportWholePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LabelsFirstPage(benchmark::State& state) {
    EnsureApplication();
    TDataSet& query = TenThousand();
    TFormQRepEtiquetas labels;
    // The lambda writes one line, the NOMBRE of the row the query is on when the report calls it.
    // It holds the query by reference, which outlives the report.
    labels.PrepararInformeEtiquetas({}, query, [&query](std::vector<std::string>& memo, int indent, int blank) {
        AddLabelLines({query.FieldByName("NOMBRE")->AsString()}, indent, blank, memo);
    });
    FirstPage(state, labels.QRepEtiquetas);
}
BENCHMARK(BM_LabelsFirstPage)->Unit(benchmark::kMillisecond);

void BM_LabelsWholePdf(benchmark::State& state) {
    EnsureApplication();
    TDataSet& query = TenThousand();
    TFormQRepEtiquetas labels;
    labels.PrepararInformeEtiquetas({}, query, [&query](std::vector<std::string>& memo, int indent, int blank) {
        AddLabelLines({query.FieldByName("NOMBRE")->AsString()}, indent, blank, memo);
    });
    // Same labels as for the first page, here run through to the file.
    WholePdf(state, labels.QRepEtiquetas);
}
BENCHMARK(BM_LabelsWholePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vesora
