// Writers sharing one table: one writer process alone, then two at once, each
// appending contacts of the book one by one (each append its own write, as a
// user's program makes them), in records per second of real time for all of
// them together:
// - "local": each process opens the data folder itself, the table shared
//   under the engine's file locks;
// - "server": each process is a client of one server on 127.0.0.1 that
//   holds the folder;
// - "sqlite": the peer, each process appending to one database file in WAL
//   mode, unsynced as the engine's writes are, waiting on its busy lock.
// Each run starts on an empty table. Run with --benchmark_filter=SharedAppends.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/server/bench_server.h"
#include "bench/engine/tables/contact_book_rows.h"
#include "bench/sqlite_calls.h"
#include "engine/components/remote_client.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"

namespace vesora {
namespace {

constexpr int32_t AppendsPerWriter = 1500;

enum TWay : int64_t { wLocal = 0, wServer = 1, wSqlite = 2 };

std::string NewFolder() {
    char name[] = "/tmp/vesora_shared_bench_XXXXXX";
    if (::mkdtemp(name) == nullptr) std::abort();
    return name;
}

void MakeBook(const std::string& folder) {
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    TDataCursor creator(*session.OpenDataDirectory("", folder));
    creator.SetTableName("BdDirecc");
    creator.Exclusive = true;
    TTableDefinition definition = ContactBookDefinition();
    creator.CreateTable(definition);
}

// One writer's appends, in a process of its own.
void AppendContacts(TWay way, const std::string& folder, int32_t port, int32_t writer) {
    TRowMaker maker(static_cast<uint32_t>(writer) + 11);
    if (way == wSqlite) {
        sqlite3* db = nullptr;
        sqlite3_open((folder + "/contactos.db").c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        SqliteExec(db, "PRAGMA synchronous=OFF;");
        sqlite3_stmt* insert = SqlitePrepare(db, SqliteContactInsert);
        for (int32_t n = 1; n <= AppendsPerWriter; ++n) {
            BindContact(insert, maker.Make(writer * 100000 + n));
            if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
        return;
    }
    TDataEngine engine;
    if (way == wLocal) engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    if (way == wServer) {
        session.SetRemote(true);
        session.RemotePort = port;
        session.RemoteUser = "bench";
        session.RemotePassword = "bench";
        session.SetRemoteEncryptionPassword("bench");
        session.SetRemoteClient(std::make_unique<TSocketClient>(session));
        session.Connect();
        session.Login();
    }
    TDataCursor cursor(way == wServer ? *session.OpenDataDirectory("Libro", "") : *session.OpenDataDirectory("", folder));
    cursor.SetTableName("BdDirecc");
    cursor.OpenCursor();
    std::vector<uint8_t> row(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
    for (int32_t n = 1; n <= AppendsPerWriter; ++n) {
        FillContactRecord(cursor, row, maker.Make(writer * 100000 + n));
        cursor.AppendRecord(row.data());
        cursor.FreeBlob(20, row.data());
    }
    cursor.CloseCursor(false);
    if (way == wServer) session.Logout();
}

void BM_SharedAppends(benchmark::State& state) {
    const auto way = static_cast<TWay>(state.range(0));
    const auto writers = static_cast<int32_t>(state.range(1));
    double seconds = 0;
    for (auto _ : state) {
        const std::string folder = NewFolder();
        if (way == wSqlite) {
            sqlite3* db = nullptr;
            sqlite3_open((folder + "/contactos.db").c_str(), &db);
            SqliteExec(db, "PRAGMA journal_mode=WAL;");
            SqliteExec(db, SqliteContactSchema);
            sqlite3_close(db);
        } else {
            MakeBook(folder);
        }
        std::unique_ptr<TBenchServerCore> server;
        if (way == wServer) server = std::make_unique<TBenchServerCore>(folder, 4);
        const int32_t port = server ? server->Server->MainListenPort() : 0;
        // The writers start together once each has its process.
        int go[2];
        if (::pipe(go) != 0) std::abort();
        std::vector<pid_t> children;
        for (int32_t writer = 1; writer <= writers; ++writer) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::close(go[1]);
                char start = 0;
                if (::read(go[0], &start, 1) != 1) ::_exit(3);
                try {
                    AppendContacts(way, folder, port, writer);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "writer %d: %s\n", writer, error.what());
                    ::_exit(2);
                }
                ::_exit(0);
            }
            children.push_back(child);
        }
        ::close(go[0]);
        const auto start = std::chrono::steady_clock::now();
        const std::string starts(static_cast<std::size_t>(writers), 'g');
        if (::write(go[1], starts.data(), starts.size()) != static_cast<ssize_t>(starts.size())) std::abort();
        ::close(go[1]);
        bool failed = false;
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            failed = failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (failed) state.SkipWithError("a writer failed");
    }
    const double records = static_cast<double>(state.iterations()) * writers * AppendsPerWriter;
    state.counters["records_per_s"] = records / seconds;
}
BENCHMARK(BM_SharedAppends)
    ->ArgNames({"way", "writers"})
    ->ArgsProduct({{wLocal, wServer, wSqlite}, {1, 2}})
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora
