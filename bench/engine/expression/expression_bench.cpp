// Front-end costs of the expression language: scanning and parsing a 1 MB
// generated filter (tokens per second), and what a tree costs in memory per
// node, the IN list of 100,000 items included (every node has its own value
// buffer of at least 1,024 bytes).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <string>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/expression/expression_parser.h"
#include "engine/expression/expression_tree.h"

namespace vesora {
namespace {

// Groups of ANDed conditions joined by OR, so that no chain comes near the
// nesting limit however long the text.
std::string GeneratedFilter(std::size_t bytes) {
    static const char* const Conditions[] = {
        "Name LIKE 'A%'",
        "Qty * 2 + 1 >= 10",
        "UPPER(City) = 'PARIS'",
        "Id IN (1, 2, 3, 5, 8)",
        "Birth BETWEEN '1970-01-01' AND '1999-12-31'",
        "NOT ([Code postal] <> '75001')",
        "SUBSTRING(Phone FROM 1 FOR 2) = '06'",
        "Price / 1.2 < 100.5",
    };
    std::string text;
    // Counts conditions across groups instead of restarting: 100 % 8 is 4, so the second group
    // opens with the BETWEEN condition.
    std::size_t n = 0;
    // The length is tested only between groups, so the text ends on a closed parenthesis and may
    // run past the requested bytes by part of a group.
    while (text.size() < bytes) {
        if (!text.empty()) text += "\nOR ";
        text += "(";
        for (int i = 0; i < 100; ++i, ++n) {
            if (i > 0) text += " AND ";
            text += Conditions[n % (sizeof Conditions / sizeof *Conditions)];
        }
        text += ")";
    }
    return text;
}

// The first item is written before the loop, so InList(3) gives "Id IN (0, 1, 2)" and a count of 0
// or less still gives one item.
std::string InList(int items) {
    std::string text = "Id IN (0";
    for (int i = 1; i < items; ++i) text += ", " + std::to_string(i);
    return text + ")";
}

// Leaves the parser on the first token, which both CountTokens and ParseExpression start from. The
// error code and context are set first so that they are in place when scanning begins.
void Prepare(TExpressionParser& parser, const std::string& text) {
    parser.ErrorCode = VDB_INVALIDFILTER;
    parser.Context = "filter expression";
    parser.SetText(text, 1, 1);
    parser.NextToken();
}

int64_t CountTokens(const std::string& text) {
    TExpressionParser parser(GetDataEngine());
    Prepare(parser, text);
    int64_t tokens = 0;
    // The first token is already loaded, so the test comes before the count; the end token is not
    // counted and an empty text gives 0.
    for (; !parser.IsToken(tkEnd); parser.NextToken()) ++tokens;
    return tokens;
}

// Counts a node, its two subtrees and its arguments recursively, so a node with two leaf children
// and three leaf arguments counts as 6.
int64_t CountNodes(const TExpToken* token) {
    if (token == nullptr) return 0;
    int64_t count = 1 + CountNodes(token->Left.get()) + CountNodes(token->Right.get());
    for (const TExpTree& argument : token->Arguments) count += CountNodes(argument.get());
    return count;
}

void BM_ScanFilter1MB(benchmark::State& state) {
    const std::string text = GeneratedFilter(1 << 20);
    const int64_t tokens = CountTokens(text);
    for (auto _ : state) benchmark::DoNotOptimize(CountTokens(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    // kIsRate divides the total over all iterations by the elapsed time, hence the multiplication
    // by the iteration count.
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens * state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanFilter1MB)->Unit(benchmark::kMillisecond);

// Parses and frees; reports the heap the tree held per node.
void ParseAndMeasure(benchmark::State& state, const std::string& text) {
    const int64_t tokens = CountTokens(text);
    int64_t nodes = 0;
    double heapBytes = 0;
    for (auto _ : state) {
        TExpressionParser parser(GetDataEngine());
        Prepare(parser, text);
        // Taken after Prepare, so the parser's setup is not charged to the tree; the second
        // reading is taken while the tree is still alive.
        const std::size_t before = mallinfo2().uordblks;
        TExpTree tree = parser.ParseExpression(pfPredicates);
        const std::size_t after = mallinfo2().uordblks;
        // Only the node count is kept out of the timing. It resumes before the end of the loop
        // body, where the tree and then the parser are destroyed, so freeing them is timed.
        state.PauseTiming();
        // Overwritten on each pass, so the counters report the last tree; the text is the same
        // each time.
        heapBytes = static_cast<double>(after - before);
        nodes = CountNodes(tree.get());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens * state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["tree_MB"] = heapBytes / (1 << 20);
    // 120,000 bytes over 100 nodes reports 1,200; the test avoids dividing by zero when no
    // iteration left a count.
    state.counters["bytes/node"] = nodes > 0 ? heapBytes / static_cast<double>(nodes) : 0;
}

// The text is built as an argument, before the timed loop begins.
void BM_ParseFilter1MB(benchmark::State& state) { ParseAndMeasure(state, GeneratedFilter(1 << 20)); }
BENCHMARK(BM_ParseFilter1MB)->Unit(benchmark::kMillisecond);

void BM_ParseInList100000(benchmark::State& state) { ParseAndMeasure(state, InList(100000)); }
BENCHMARK(BM_ParseInList100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
