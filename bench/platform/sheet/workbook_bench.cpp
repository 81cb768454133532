// A workbook of 65,535 rows x 10 columns with a SUM under each column:
// reading it, recalculating after one change, and writing it. The file is
// left at /tmp/vesora_bench_sheet.xls for the same work in other readers
// (python3-xlrd), timed beside these figures.
#include <benchmark/benchmark.h>

#include "platform/sheet/evaluator.h"
#include "platform/sheet/xls_file.h"

namespace {

using namespace vesora::sheet;

constexpr int kRows = 65535, kColumns = 10;

TWorkbook BigBook() {
    TWorkbook book;
    TSheet& s = book.Sheet(0);
    for (int r = 0; r < kRows - 1; ++r)
        for (int c = 0; c < kColumns; ++c) s.At(r, c).Value = TValue::Of(double(r % 997) + c / 10.0);
    for (int c = 0; c < kColumns; ++c)
        s.At(kRows - 1, c).Formula = std::make_shared<TFormula>(
            ParseFormula("=SUM(" + CellName(0, c) + ":" + CellName(kRows - 2, c) + ")"));
    Recalculate(book);
    return book;
}

const std::vector<uint8_t>& BigFile() {
    static const std::vector<uint8_t> bytes = [] {
        TWorkbook book = BigBook();
        SaveXlsFile(book, "/tmp/vesora_bench_sheet.xls");
        return WriteXls(book);
    }();
    return bytes;
}

void Open(benchmark::State& state) {
    const auto& bytes = BigFile();
    for (auto _ : state) benchmark::DoNotOptimize(ReadXls(bytes));
}
BENCHMARK(Open)->Unit(benchmark::kMillisecond);

void RecalculateAfterOneChange(benchmark::State& state) {
    TWorkbook book = ReadXls(BigFile());
    double v = 0;
    for (auto _ : state) {
        book.Sheet(0).At(100, 3).Value = TValue::Of(++v);
        Recalculate(book);
    }
}
BENCHMARK(RecalculateAfterOneChange)->Unit(benchmark::kMillisecond);

void Save(benchmark::State& state) {
    TWorkbook book = ReadXls(BigFile());
    for (auto _ : state) benchmark::DoNotOptimize(WriteXls(book));
}
BENCHMARK(Save)->Unit(benchmark::kMillisecond);

}  // namespace
