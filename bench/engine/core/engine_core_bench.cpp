// Costs at the heart of the engine, each beside SQLite doing the nearest thing:
// raising and catching an engine error (SQLite: preparing a statement on a
// missing table and reading its message), taking and dropping a byte-range
// record lock (SQLite: an immediate transaction that takes and drops its
// file locks), testing a handle, and a session's life; and the page
// cipher's throughput, which bounds how fast an encrypted table is read.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/file_primitives.h"
#include "engine/core/safe_object.h"

namespace vesora {
namespace {

// A scratch file removed when the benchmark ends.
struct TScratchFile {
    std::string Path;
    explicit TScratchFile(const char* suffix) {
        char name[] = "/tmp/vesora_bench_XXXXXX";
        const int descriptor = ::mkstemp(name);
        if (descriptor != -1) ::close(descriptor);
        ::unlink(name);
        Path = std::string(name) + suffix;
    }
    ~TScratchFile() {
        ::unlink(Path.c_str());
        ::unlink((Path + "-journal").c_str());
    }
};

void BM_RaiseAndCatchEngineError(benchmark::State& state) {
    TDataEngine engine;
    for (auto _ : state) {
        try {
            engine.RaiseError(VDB_KEYVIOL, {.TableName = "BdDirecc", .IndexName = "IndNombrePropio"});
        } catch (const EVdbEngineError& e) {
            benchmark::DoNotOptimize(e.Message.data());
        }
    }
}
BENCHMARK(BM_RaiseAndCatchEngineError);

void BM_SqliteErrorMessage(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM BdDirecc", -1, &statement, nullptr);
        benchmark::DoNotOptimize(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteErrorMessage);

void BM_LockAndUnlockRecord(benchmark::State& state) {
    TScratchFile scratch(".dat");
    TFileHandle file = vdblb::FileCreate(scratch.Path);
    const int64_t record = 4'294'967'295LL - 1234;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vdblb::FileLockRegion(file, record, 1));
        vdblb::FileUnlockRegion(file, record, 1);
    }
}
BENCHMARK(BM_LockAndUnlockRecord);

void BM_SqliteImmediateTransaction(benchmark::State& state) {
    TScratchFile scratch(".db");
    sqlite3* db = nullptr;
    sqlite3_open(scratch.Path.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}
BENCHMARK(BM_SqliteImmediateTransaction);

void BM_SafeObjectIsValid(benchmark::State& state) {
    struct THandle : TSafeObject {};
    std::vector<std::unique_ptr<THandle>> live;
    for (int i = 0; i < 1000; ++i) live.push_back(std::make_unique<THandle>());
    const TSafeObject* handle = live[500].get();
    for (auto _ : state) benchmark::DoNotOptimize(TSafeObject::IsValid(handle));
}
BENCHMARK(BM_SafeObjectIsValid);

void BM_CreateAndFreeSession(benchmark::State& state) {
    TDataEngine engine;
    for (auto _ : state) engine.FreeSession(engine.CreateSession());
}
BENCHMARK(BM_CreateAndFreeSession);

// Deciphering a run of bytes as a table's slot is deciphered (one call over
// the run, then the chain reset), for a slot of the argument's size.
void BM_DecipherSlot(benchmark::State& state) {
    TDataEngine engine;
    const uint8_t key[16] = {7, 1, 9, 3, 5, 2, 8, 6, 4, 0, 11, 13, 12, 10, 15, 14};
    const TCipherContext context = engine.CryptoInit(key, sizeof key);
    std::vector<uint8_t> slot(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        engine.DecryptBuffer(context.Get(), slot.data(), static_cast<int64_t>(slot.size()));
        benchmark::DoNotOptimize(slot.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DecipherSlot)->Arg(256)->Arg(1536)->Arg(2304);

}  // namespace
}  // namespace vesora
