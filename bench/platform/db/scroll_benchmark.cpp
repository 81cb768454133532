// Scrolling a 100,000-record in-memory dataset through a 50-row window, as a
// grid does, and reading every field of every record: the cost per record of
// the record window, the record-fetching protocol and the field classes.
#include <benchmark/benchmark.h>

#include "platform/db/typed_fields.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::testing {
namespace {

constexpr int RecordCount = 100000;

// Filled on the first call and shared by both benchmarks. The dataset is never deleted, so no
// destructor runs for it at exit.
TMemoryDataSet& Table() {
    static TMemoryDataSet* table = [] {
        auto* ds = new TMemoryDataSet();
        // The fill loop below addresses these fields by position, 0 to 7, so the order here and
        // there must match.
        ds->Structure = {{"Id", ftInteger},     {"Name", ftString, 30}, {"City", ftString, 20},
                         {"Amount", ftFloat},   {"Price", ftCurrency},  {"Born", ftDate},
                         {"Active", ftBoolean}, {"Visits", ftLargeint}};
        ds->Open();
        for (int i = 0; i < RecordCount; ++i) {
            ds->Append();
            ds->Fields()->Fields(0)->SetAsInteger(i);
            ds->Fields()->Fields(1)->SetAsString("Name " + std::to_string(i));
            ds->Fields()->Fields(2)->SetAsString(i % 2 ? "Lyon" : "Paris");
            ds->Fields()->Fields(3)->SetAsFloat(i * 1.5);
            ds->Fields()->Fields(4)->SetAsFloat(i * 0.25);
            ds->Fields()->Fields(5)->SetAsDateTime(40000 + i % 5000);
            ds->Fields()->Fields(6)->SetAsBoolean(i % 3 == 0);
            ds->Fields()->Fields(7)->SetAsLargeInt(std::int64_t{i} * 1000003);
            ds->Post();
        }
        return ds;
    }();
    return *table;
}

class TGridLink : public TDataLink {};

// Walks the whole dataset once per iteration and hands each field of each record to read, which
// must keep its result from being optimized away.
template <typename Read>
void Scroll(benchmark::State& state, Read read) {
    TMemoryDataSet& ds = Table();
    TDataSource source(nullptr);
    source.SetDataSet(&ds);
    // Declared after the source, so it is destroyed first and never outlives the source it is
    // linked to.
    TGridLink grid;
    grid.SetBufferCount(50);
    grid.SetDataSource(&source);
    int fields = ds.FieldCount();
    for (auto _ : state) {
        int records = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            for (int f = 0; f < fields; ++f) read(ds.Fields()->Fields(f));
            ++records;
        }
        // Guards the figures below, which assume that each pass visits exactly RecordCount
        // records.
        if (records != RecordCount) state.SkipWithError("wrong record count");
    }
    state.SetItemsProcessed(state.iterations() * RecordCount);
    // The flags multiply the count by the iterations, divide by the time and invert the result,
    // giving seconds per record. A pass of 50 ms, for example, shows 0.05 / 100,000 = 500 ns.
    state.counters["time_per_record"] =
        benchmark::Counter(RecordCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScrollReadingValues(benchmark::State& state) {
    Scroll(state, [](TField* f) { benchmark::DoNotOptimize(f->Value()); });
}
BENCHMARK(BM_ScrollReadingValues)->Unit(benchmark::kMillisecond);

void BM_ScrollReadingDisplayTexts(benchmark::State& state) {
    Scroll(state, [](TField* f) { benchmark::DoNotOptimize(f->DisplayText()); });
}
BENCHMARK(BM_ScrollReadingDisplayTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora::testing
