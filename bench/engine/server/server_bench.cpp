// The loopback, plain and enciphered, uncompressed and at level 6:
// - the round trip of one small request, the session parameters sent by the
//   project's client to a server in the same process and answered;
// - read-ahead: the contact book of 100,000 rows walked through a remote
//   cursor that reads its records in blocks, in records per second of real
//   time (the server's thread does the reading) and as a ratio to the same
//   walk on a local session ("vs_local").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/engine/server/bench_server.h"
#include "bench/engine/tables/contact_book_rows.h"
#include "engine/components/remote_client.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"

namespace vesora {
namespace {

// A server on 127.0.0.1 with one user, serving the contact book.
struct TBenchServer : TBenchServerCore {
    TBenchServer() : TBenchServerCore(BookFolder()) {}

    // The folder of the contact book, made once per run.
    static const std::string& BookFolder() {
        static const std::string folder = MakeBook();
        return folder;
    }

private:
    static std::string MakeBook() {
        // A plain array outlives the strings, which go before the exit handlers.
        static char name[] = "/tmp/vesora_book_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) std::abort();
        const std::string folder = name;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(name, ignored);
        });
        TDataEngine engine;
        engine.StartEngine("vdb.lck");
        TDataSession& session = *engine.CreateSession();
        TDataDirectory& directory = *session.OpenDataDirectory("", folder);
        TTableDefinition definition = ContactBookDefinition();
        {
            TDataCursor creator(directory);
            creator.SetTableName("BdDirecc");
            creator.Exclusive = true;
            creator.CreateTable(definition);
        }
        TDataCursor cursor(directory);
        cursor.SetTableName("BdDirecc");
        cursor.OpenCursor();
        std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
        TRowMaker maker(7);
        directory.StartTrans(false);
        for (int32_t n = 1; n <= BookRows; ++n) {
            FillContactRecord(cursor, row, maker.Make(n));
            cursor.AppendRecord(row.data());
            cursor.FreeBlob(20, row.data());
        }
        directory.CommitTrans(false, true, false);
        return folder;
    }
};

// The records of the book read by one walk from its beginning, in natural order.
int64_t WalkBook(TDataDirectory& directory, int32_t readAhead) {
    TDataCursor cursor(directory);
    cursor.SetTableName("BdDirecc");
    cursor.ReadAheadCount = readAhead;
    cursor.OpenCursor();
    std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    int64_t count = 0;
    cursor.SetToBegin();
    while (cursor.GetNextRecord(row.data()) == 0) ++count;
    return count;
}

// Records per second of the walk on a local session, measured once.
double LocalWalkRate() {
    static const double rate = [] {
        TDataEngine engine;
        engine.StartEngine("vdb.lck");
        TDataSession& session = *engine.CreateSession();
        TDataDirectory& directory = *session.OpenDataDirectory("", TBenchServer::BookFolder());
        WalkBook(directory, 1);  // the files into the system's cache
        const auto start = std::chrono::steady_clock::now();
        int64_t records = 0;
        for (int pass = 0; pass < 3; ++pass) records += WalkBook(directory, 1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return static_cast<double>(records) / took.count();
    }();
    return rate;
}

void BM_LocalWalk(benchmark::State& state) {
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    TDataDirectory& directory = *session.OpenDataDirectory("", TBenchServer::BookFolder());
    int64_t records = 0;
    for (auto _ : state) records += WalkBook(directory, 1);
    if (records != state.iterations() * BookRows) state.SkipWithError("the walk missed records");
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_LocalWalk)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RemoteReadAhead(benchmark::State& state) {
    const double localRate = LocalWalkRate();
    TBenchServer server;
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    session.SetRemote(true);
    session.RemotePort = server.Server->MainListenPort();
    session.RemoteUser = "bench";
    session.RemotePassword = "bench";
    session.SetRemoteEncryptionPassword("bench");
    session.SetRemoteEncryption(state.range(0) != 0);
    session.RemoteCompression = static_cast<uint8_t>(state.range(1));
    session.SetRemoteClient(std::make_unique<TSocketClient>(session));
    session.Connect();
    session.Login();
    TDataDirectory& directory = *session.OpenDataDirectory("Libro", "");
    int64_t records = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        records += WalkBook(directory, static_cast<int32_t>(state.range(2)));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (records != state.iterations() * BookRows) state.SkipWithError("the walk missed records");
    state.SetItemsProcessed(records);
    state.counters["vs_local"] = static_cast<double>(records) / seconds / localRate;
    session.CloseDataDirectory(&directory);
    session.Logout();
    engine.FreeSession(&session);
}
BENCHMARK(BM_RemoteReadAhead)
    ->ArgNames({"encrypted", "level", "block"})
    ->Args({0, 0, 100})
    ->Args({0, 6, 100})
    ->Args({1, 0, 100})
    ->Args({1, 6, 100})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SessionParamsRoundTrip(benchmark::State& state) {
    TBenchServer server;
    TDataEngine engine;
    TDataSession& session = *engine.CreateSession();
    session.SetRemote(true);
    session.RemotePort = server.Server->MainListenPort();
    session.RemoteUser = "bench";
    session.RemotePassword = "bench";
    session.SetRemoteEncryptionPassword("bench");
    session.SetRemoteEncryption(state.range(0) != 0);
    session.RemoteCompression = static_cast<uint8_t>(state.range(1));
    session.SetRemoteClient(std::make_unique<TSocketClient>(session));
    session.Connect();
    session.Login();
    for (auto _ : state) session.SendSessionParams();
    state.SetItemsProcessed(state.iterations());
    session.Logout();
    engine.FreeSession(&session);
}
BENCHMARK(BM_SessionParamsRoundTrip)
    ->ArgNames({"encrypted", "level"})
    ->Args({0, 0})
    ->Args({0, 6})
    ->Args({1, 0})
    ->Args({1, 6})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesora
