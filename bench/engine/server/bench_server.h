// A server on 127.0.0.1 for the benchmarks: one user "bench" (password
// "bench", also the wire password) with every right on the database "Libro",
// which is the given folder; its own files in a scratch folder of its own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/data_engine.h"
#include "engine/server/data_server.h"

namespace vesora {

struct TBenchServerCore {
    explicit TBenchServerCore(const std::string& databaseFolder, int32_t threadCache = 2) {
        char name[] = "/tmp/vesora_server_bench_XXXXXX";
        Folder = ::mkdtemp(name) != nullptr ? name : "/tmp";
        Engine.SetEngineType(TEngineType::etServer);
        // Started for its limits and lock file name; the server is this one.
        Engine.SetServerFactory([](TDataEngine&, const TServerSettings&) { return std::unique_ptr<TServerObject>(); });
        Engine.StartEngine("vdb.lck");
        Server = std::make_unique<TDataServer>(Engine, TServerSettings{.MainAddress = "127.0.0.1",
                                                                       .MainThreadCacheSize = threadCache,
                                                                       .AdminAddress = "127.0.0.1",
                                                                       .EncryptionPassword = "bench",
                                                                       .ConfigFileName = Folder + "/dbsrvr",
                                                                       .ConfigPassword = "bench"});
        TServerConfig config;
        Server->Configuration().GetConfig(config);
        config.TempDirectory = Folder;
        Server->Configuration().ModifyConfig(config);
        Server->Configuration().AddUser("bench", "bench", "", false, 10);
        bool invalid = false;
        Server->Configuration().AddDatabase("Libro", "", databaseFolder, invalid);
        Server->Configuration().AddDatabaseUser("Libro", "bench", AllDatabaseRights);
        Server->StartServer();
    }
    ~TBenchServerCore() {
        Server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
    TBenchServerCore(const TBenchServerCore&) = delete;
    TBenchServerCore& operator=(const TBenchServerCore&) = delete;

    std::string Folder;
    TDataEngine Engine;
    std::unique_ptr<TDataServer> Server;
};

}  // namespace vesora
