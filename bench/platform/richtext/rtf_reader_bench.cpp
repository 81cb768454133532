// The RTF reader's time on inputs of 0.25 to 4 MB in the shapes that once
// grew with the square of their size: a font table of bare ";" entries, a
// table whose last column is one vertically merged cell, and ordinary
// paragraphs for comparison. The bytes per second shown should stay flat
// as the input grows.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/richtext/rtf_content.h"

namespace {

using namespace vesora::richtext;

std::string FontTable(std::size_t bytes) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0 " + std::string(bytes, ';') + "}}texte\\par}";
}

// Rows of two cells, the second merged down the whole table; one row is
// about 100 bytes.
std::string MergedColumn(std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi ";
    for (bool first = true; rtf.size() < bytes; first = false)
        rtf += std::string("\\trowd\\cellx2000") + (first ? "\\clvmgf" : "\\clvmrg") +
               "\\cellx4000 \\pard\\intbl ligne\\cell\\pard\\intbl\\cell\\row ";
    return rtf + "}";
}

std::string Paragraphs(std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi ";
    while (rtf.size() < bytes) rtf += "\\pard Un paragraphe ordinaire de texte courant.\\par ";
    return rtf + "}";
}

template <std::string (*Make)(std::size_t)>
void Read(benchmark::State& state) {
    const std::string rtf = Make(std::size_t(state.range(0)) * 1024);
    for (auto _ : state) {
        TReadResult r = ReadRtf(rtf);
        if (!r.Error.empty()) state.SkipWithError(r.Error.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(rtf.size()));
}

#define SIZES ->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)
BENCHMARK_TEMPLATE(Read, FontTable) SIZES;
BENCHMARK_TEMPLATE(Read, MergedColumn) SIZES;
BENCHMARK_TEMPLATE(Read, Paragraphs) SIZES;

}  // namespace
