// What the engine object needs of the database server: an object it creates
// when it starts as a server engine, starts listening through, and frees when
// it stops. The server lives above the engine core, so the engine reaches it
// through a factory the server library installs (engine/server). The desktop
// program never starts a server engine; the server program does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vesora {

class TDataEngine;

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

class TServerObject {
public:
    virtual ~TServerObject() = default;
    // Opens the admin-port listener.
    virtual void StartAdminServer() = 0;
    // Opens the main-port listener and fires the engine's server-start hook.
    virtual void StartServer() = 0;
};

// Makes the server object of the engine that calls it, with the settings the
// engine was started with.
using TDataServerFactory =
    std::function<std::unique_ptr<TServerObject>(TDataEngine& engine, const TServerSettings& settings)>;

}  // namespace vesora
