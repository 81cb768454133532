// The data module on a data directory of 100,000 contacts: connecting its
// databases, opening the datasets kept open for the whole run, and the
// contacts window's query in its first two orders up to its first 50
// records, beside SQLite opening its file and reading the same 50 records
// through an index.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/data/contacts_fixture.h"

namespace vesora {
namespace {

using bench::kOrders;
using bench::kShown;
using bench::TContactsFixture;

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
        if (bench::SqliteFirstRecords(file, int(state.range(0)), bytes) < kShown)
            state.SkipWithError("too few contacts");
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_SqliteFirstRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
