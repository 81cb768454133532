// What the engine object needs of the database server: an object it creates
// when it starts as a server engine, starts listening through, and frees when
// it stops. The server lives above the engine core, so the engine reaches it
// through a factory the server library installs. This program never starts a
// server engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vesora {

struct TServerSettings {
    std::string ServerName;
    std::string Description;
    std::string MainAddress;
    int32_t MainPort = 0;
    int32_t MainThreadCacheSize = 0;
    std::string AdminAddress;
    int32_t AdminPort = 0;
    int32_t AdminThreadCacheSize = 0;
    bool EncryptedOnly = false;
    std::string EncryptionPassword;
    std::string ConfigFileName;
    std::string ConfigPassword;
};

class TDataServer {
public:
    virtual ~TDataServer() = default;
    // Opens the admin-port listener.
    virtual void StartAdminServer() = 0;
    // Opens the main-port listener and fires the engine's server-start hook.
    virtual void StartServer() = 0;
};

using TDataServerFactory = std::unique_ptr<TDataServer> (*)(const TServerSettings& settings);

}  // namespace vesora
