/*
 * Ties a client's server session to an engine session that outlives single connections. The
 * constructor creates it and installs the hooks; each new connection then becomes their context,
 * and a lost one clears it. The connect event's result is kept and passed to the later events.
 * After FreeResources the lock queries answer false, and EngineSession and LoggedIn must not be
 * called, as both dereference the pointer.
 */
#include "engine/server/server_session.h"

#include <filesystem>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/server/data_server.h"
#include "engine/server/server_thread.h"

namespace vesora {

TServerSession::TServerSession(TDataServer& server) : TBaseSession(server), Handles_(server.Engine()) {
    TServerConfig config;
    server.Configuration().GetConfig(config);
    std::error_code error;
    // This overload reports failure through the error code instead of throwing; the configured
    // path is then used as it stands.
    std::filesystem::path directory = std::filesystem::absolute(config.TempDirectory, error);
    EngineSession_ = server.Engine().CreateSession();
    EngineSession_->SetPrivateDir(error ? config.TempDirectory : directory.string());
    TServerThread::InstallSessionHooks(*EngineSession_);
}

TServerSession::~TServerSession() {
    if (EngineSession_ != nullptr) Server().Engine().FreeSession(EngineSession_);
}

TDataSession& TServerSession::EngineSession() const { return *EngineSession_; }

void TServerSession::NotifyConnect() { SessionData_ = Server().DoServerConnect(Encrypted(), CurrentAddress()); }

void TServerSession::NotifyReconnect() { Server().DoServerReconnect(Encrypted(), CurrentAddress(), SessionData_); }

void TServerSession::NotifyLogin() { Server().DoServerLogin(UserName(), SessionData_); }

void TServerSession::NotifyLogout() { Server().DoServerLogout(SessionData_); }

void TServerSession::NotifyDisconnect() { Server().DoServerDisconnect(SessionData_, LastAddress()); }

void TServerSession::ConnectionChanged(TSessionConnection& connection) {
    // The dynamic_cast gives null for a connection that is not a TServerThread, which leaves the
    // hooks without a context.
    if (EngineSession_ != nullptr)
        EngineSession_->SetHandlerContext(static_cast<void*>(dynamic_cast<TServerThread*>(&connection)));
}

void TServerSession::ConnectionLost() {
    if (EngineSession_ != nullptr) EngineSession_->SetHandlerContext(nullptr);
}

void TServerSession::LoggedIn(const std::string& engineSessionName, const std::string& userName) {
    EngineSession_->SetName(engineSessionName);
    EngineSession_->RemoteUser = userName;
}

void TServerSession::FreeResources() {
    // Handles go first, while the engine objects they were given out for still exist.
    Handles_.Clear();
    TDataSession* session = EngineSession_;
    // Cleared before the free, so that neither a call back into this object meanwhile nor the
    // destructor uses the dying session.
    EngineSession_ = nullptr;
    if (session != nullptr) Server().Engine().FreeSession(session);
}

bool TServerSession::HoldsTransactionOrLocks() const {
    if (EngineSession_ == nullptr) return false;
    for (const std::unique_ptr<TDataDirectory>& directory : EngineSession_->DataDirectories()) {
        if (directory->InTransaction()) return true;
        for (const std::unique_ptr<TDataTable>& table : directory->Tables())
            if (table->HoldsLocks()) return true;
    }
    return false;
}

bool TServerSession::HoldsLockOn(const std::string& dataFile, int32_t recordNumber) const {
    if (EngineSession_ == nullptr) return false;
    // Paths are compared as normalized text: /data/./a.dat matches /data/a.dat, but a symbolic
    // link or a relative path does not match the full path it leads to.
    const std::filesystem::path wanted = std::filesystem::path(dataFile).lexically_normal();
    for (const std::unique_ptr<TDataDirectory>& directory : EngineSession_->DataDirectories())
        for (const std::unique_ptr<TDataTable>& table : directory->Tables())
            if (table->Opened() && table->HoldsLockOn(recordNumber) &&
                std::filesystem::path(table->DataFileName()).lexically_normal() == wanted)
                return true;
    return false;
}

}  // namespace vesora
