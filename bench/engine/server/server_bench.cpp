// The round trip of one small request on the loopback: the session
// parameters sent by the project's client to a server in the same process
// and answered, plain and enciphered, uncompressed and at level 6.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/components/remote_client.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/server/data_server.h"

namespace vesora {
namespace {

// A server on 127.0.0.1 with one user, its files in a scratch folder.
struct TBenchServer {
    TBenchServer() {
        char name[] = "/tmp/vesora_server_bench_XXXXXX";
        Folder = ::mkdtemp(name) != nullptr ? name : "/tmp";
        Engine.SetEngineType(TEngineType::etServer);
        Server = std::make_unique<TDataServer>(Engine, TServerSettings{.MainAddress = "127.0.0.1",
                                                                       .MainThreadCacheSize = 2,
                                                                       .AdminAddress = "127.0.0.1",
                                                                       .EncryptionPassword = "bench",
                                                                       .ConfigFileName = Folder + "/dbsrvr",
                                                                       .ConfigPassword = "bench"});
        TServerConfig config;
        Server->Configuration().GetConfig(config);
        config.TempDirectory = Folder;
        Server->Configuration().ModifyConfig(config);
        Server->Configuration().AddUser("bench", "bench", "", false, 10);
        Server->StartServer();
    }
    ~TBenchServer() {
        Server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }

    std::string Folder;
    TDataEngine Engine;
    std::unique_ptr<TDataServer> Server;
};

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
