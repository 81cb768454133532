// Engine files under load: 4 KB blocks of a 200 MB file read through the block
// cache (sequentially with read-ahead, and at random) at the default cache
// budget and at ten times it, beside plain pread of the same blocks; and the
// compressed copy of a file at levels 1 and 6 beside gzip at the same levels.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/buffered_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/engine_file.h"

namespace vesora {
namespace {

// Two pairs of benchmarks share two lazily made files: BM_BlockCacheRead and BM_PlainPread read
// the one from CacheFile, BM_CompressedCopy and BM_Gzip the one from CopySource. The cache run
// goes through TBenchFileCache, whose overrides give fixed answers, with TBenchTable as its table.
// Both read benchmarks number blocks from 1 and start NextRandomBlock from the same seed, so their
// random runs visit the same blocks in the same order. File creation and opening come before the
// timed loops.
constexpr int32_t BlockSize = 4096;
constexpr int64_t CacheFileSize = 200LL * 1024 * 1024;
// 209,715,200 bytes over 4,096 gives 51,200 blocks, numbered 1 to 51,200.
constexpr int32_t CacheBlocks = static_cast<int32_t>(CacheFileSize / BlockSize);
constexpr int64_t CopyFileSize = 32LL * 1024 * 1024;

// A file filled once and removed when the program ends.
struct TBenchFile {
    std::string Path;
    TBenchFile(int64_t size, bool compressible) {
        // The array must be writable because mkstemp replaces the X's in place; Path is therefore
        // copied from it after the call.
        char name[] = "/tmp/vesora_bench_XXXXXX";
        const int descriptor = ::mkstemp(name);
        Path = name;
        std::vector<uint8_t> piece(1 << 20);
        // The fixed seed gives the file the same bytes on each run, so results can be compared
        // between runs.
        uint32_t state = 12345;
        // Whole 1 MB pieces are written, so a size that is not a multiple of 1 MB would be rounded
        // up; 200 MB takes 200 pieces.
        for (int64_t written = 0; written < size; written += static_cast<int64_t>(piece.size())) {
            for (std::size_t i = 0; i < piece.size(); ++i) {
                state = state * 1103515245u + 12345u;
                // In a compressible file the first 256 bytes of each 1,024 are noise and the other
                // 768 cycle through the alphabet. At i = 256 and written = 0, (1792 + 0) % 26 is
                // 24, a 'y'. Noise takes the top byte of the state, since the low bits of such a
                // generator repeat after short cycles.
                piece[i] = compressible && (i / 256) % 4 != 0 ? static_cast<uint8_t>('a' + (i * 7 + written) % 26)
                                                               : static_cast<uint8_t>(state >> 24);
            }
            if (::write(descriptor, piece.data(), piece.size()) < 0) break;
        }
        ::close(descriptor);
    }
    ~TBenchFile() { ::unlink(Path.c_str()); }
};

TBenchFile& CacheFile() {
    // A function-local static is filled on the first call, so a run filtered to other benchmarks
    // never writes this file.
    static TBenchFile file(CacheFileSize, false);
    return file;
}

TBenchFile& CopySource() {
    static TBenchFile file(CopyFileSize, true);
    return file;
}

// Gives the cache a table that is local, outside a transaction and unencrypted, with empty bodies
// for logging and ciphering, so the table side adds next to no work to the timing.
class TBenchTable : public TBufferedTable {
public:
    bool IsRemote() const override { return false; }
    bool IsInTransaction() const override { return false; }
    bool IsWritten() const override { return false; }
    void MarkWritten() override {}
    bool ForceBufferFlush() const override { return false; }
    bool StrictChangeDetection() const override { return true; }
    bool ReadLockForBlock(TCursorServices*) override { return false; }
    std::string GetTableName() const override { return "Bench"; }
    std::string GetDatabaseName() const override { return ""; }
    void ResolvePassword(const TDigest&) override {}
    void EncryptBuffer(uint8_t*, int64_t) override {}
    void DecryptBuffer(uint8_t*, int64_t) override {}
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override { return 1; }
    void LogMessage(TCursorServices*, const std::string&) override {}
};

// A table file of 4 KB blocks sized by the data-file rules: the budget over
// the buffer size plus one buffer object, read-ahead half of that.
class TBenchFileCache : public TBufferedFile {
public:
    // The base receives the table's address, so the table has to be declared before the cache
    // file, as BM_BlockCacheRead does, and is then destroyed after it.
    TBenchFileCache(TBufferedTable& table, int32_t budget) : TBufferedFile(&table), Budget(budget) {}

    std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TBuffer>(*this); }
    void RaiseBufferError() override { Engine().RaiseError(VDB_FILECORRUPT, {.TableName = "Bench"}); }
    void CheckSpace() override {}
    void AddBlock() override {}
    int32_t GetMaxBufferCount() override {
        return MaxBufferCountFor(Budget, Engine().Settings().MaxTableDataBufferCount, BlockSize, sizeof(TBuffer));
    }
    // The floor of 1 matters for a tiny budget: a limit of 1 halves to 0 and is raised to 1, while
    // a limit of 100 gives 50.
    int32_t GetReadAheadCount() override { return std::max<int32_t>(1, static_cast<int32_t>(BufferLimit() / 2)); }
    int32_t GetBlockSize() override { return BlockSize; }
    int32_t GetBufferSize() override { return BlockSize; }
    // The file has no header: its blocks start at byte 0, which is why the header methods below do
    // nothing and the block count is a constant.
    int64_t GetBlocksOffset() override { return 0; }
    int32_t GetBlockCount() override { return CacheBlocks; }
    int32_t GetChangeCount() override { return 0; }
    int32_t GetRecentProbeCount() override { return 4; }
    int32_t GetCapacityStep() override { return 64; }
    // Ignores the cursor, which is null in this benchmark.
    int32_t GetCursorReadAhead(TCursorServices*, int32_t) override { return ReadAheadCount(); }
    void ReadHeader() override {}
    bool WriteHeader(bool) override { return false; }
    void MarkChanged() override {}
    void VerifyHeader() override {}
    bool RepairHeader(TCursorServices*, bool) override { return true; }
    bool RefreshHeader() override { return false; }

private:
    int32_t Budget;
};

// Steps the caller's state and maps it to a block from 1 to 51,200. From state 1 the new state is
// 1,015,568,748; its remainder by 51,200 is 16,748, so the first block is 16,749.
int32_t NextRandomBlock(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int32_t>(state % static_cast<uint32_t>(CacheBlocks)) + 1;
}

// state.range(0): 1 sequential, 0 random; state.range(1): budget multiple.
void BM_BlockCacheRead(benchmark::State& state) {
    const bool sequential = state.range(0) == 1;
    const int32_t budget = GetDataEngine().Settings().MaxTableDataBufferSize * static_cast<int32_t>(state.range(1));
    TBenchTable table;
    TBenchFileCache file(table, budget);
    file.Name = CacheFile().Path;
    file.ReadOnly = true;
    file.Open();
    file.InitCache();
    int32_t block = 0;
    uint32_t random = 1;
    uint64_t checksum = 0;
    for (auto _ : state) {
        // Starting from 0 gives block 1 first; after block 51,200 the remainder is 0 and the walk
        // wraps to block 1.
        block = sequential ? block % CacheBlocks + 1 : NextRandomBlock(random);
        TBuffer* buffer = nullptr;
        file.GetBlock(nullptr, 0, block, sequential, sequential ? DirectionForward : DirectionNone, buffer);
        checksum += buffer->Data()[0];
        // Each block is given back before the next is asked for, so the loop holds one buffer at a
        // time.
        file.ReleaseBlock(buffer);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(state.iterations() * BlockSize);
    state.counters["buffers"] = static_cast<double>(file.BufferLimit());
    // Below 1 when a physical read brings in several blocks or blocks are found in the cache: 0.25
    // is one read for four blocks.
    state.counters["reads/block"] =
        static_cast<double>(file.Statistics().PhysicalReads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BlockCacheRead)->ArgNames({"sequential", "budget_x"})->Args({1, 1})->Args({1, 10})->Args({0, 1})->Args({0, 10});

void BM_PlainPread(benchmark::State& state) {
    const bool sequential = state.range(0) == 1;
    const int descriptor = ::open(CacheFile().Path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> buffer(BlockSize);
    int32_t block = 0;
    uint32_t random = 1;
    uint64_t checksum = 0;
    for (auto _ : state) {
        block = sequential ? block % CacheBlocks + 1 : NextRandomBlock(random);
        // Block 3 is read at offset 8,192. A short read counts as a failure too, and a failed open
        // shows up here because pread rejects the descriptor -1.
        if (::pread(descriptor, buffer.data(), BlockSize, static_cast<off_t>(block - 1) * BlockSize) != BlockSize)
            state.SkipWithError("pread failed");
        checksum += buffer[0];
    }
    ::close(descriptor);
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(state.iterations() * BlockSize);
}
BENCHMARK(BM_PlainPread)->ArgName("sequential")->Arg(1)->Arg(0);

void BM_CompressedCopy(benchmark::State& state) {
    const auto level = static_cast<uint8_t>(state.range(0));
    TEngineFile source;
    source.Name = CopySource().Path;
    source.ReadOnly = true;
    source.Open();
    const std::string target = CopySource().Path + ".cpy";
    for (auto _ : state) source.CopyToNewFile(target, level, nullptr, 10);
    ::unlink(target.c_str());
    // Counts the uncompressed size, so the rates of both levels and of gzip are on the same scale.
    state.SetBytesProcessed(state.iterations() * CopyFileSize);
}
BENCHMARK(BM_CompressedCopy)->ArgName("level")->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gzip(benchmark::State& state) {
    // With -c gzip leaves the source in place, and the shell's redirection truncates the output on
    // each pass. Starting the shell and gzip is part of the time measured.
    const std::string command =
        "gzip -" + std::to_string(state.range(0)) + " -c " + CopySource().Path + " > " + CopySource().Path + ".gz";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    ::unlink((CopySource().Path + ".gz").c_str());
    state.SetBytesProcessed(state.iterations() * CopyFileSize);
}
// Real time is needed here: gzip works in a child process, whose processor time is not in this
// process's own.
BENCHMARK(BM_Gzip)->ArgName("level")->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vesora
