// The session of a main-port client: a base session with an engine session
// of its own, in which the client's databases, cursors and statements live
// from one connection to the next, the table of the handles the client was
// given for them, and the value the application's connect event returned,
// which its later events receive.
//
// The engine session asks its server session, through hooks whose context
// is the connection thread serving it now, for table passwords and
// procedure progress (callbacks to the client), for the directory of a
// database name and for the user's rights on it. The hooks follow the
// session to each new connection and let go of a connection that ended.
//
// Only the thread the session is attached to uses its engine session and
// its handles.
#pragma once

#include <cstdint>
#include <string>

#include "engine/server/base_session.h"
#include "engine/server/session_handles.h"

namespace vesora {

class TDataSession;

class TServerSession final : public TBaseSession {
public:
    // Creates the engine session, its private directory the configuration's
    // temporary directory as a full path, with the server hooks installed.
    explicit TServerSession(TDataServer& server);
    // Frees the engine session when FreeResources has not.
    ~TServerSession() override;

    // Each reaches the application's server event of the same purpose.
    void NotifyConnect() override;
    void NotifyReconnect() override;
    void NotifyLogin() override;
    void NotifyLogout() override;
    void NotifyDisconnect() override;

    void ConnectionChanged(TSessionConnection& connection) override;
    void LoggedIn(const std::string& engineSessionName, const std::string& userName) override;
    // Frees the engine session with its databases, cursors and statements.
    void FreeResources() override;
    bool HoldsTransactionOrLocks() const override;
    bool HoldsLockOn(const std::string& dataFile, int32_t recordNumber) const override;
    // The serving connection ended: the hooks keep no thread.
    void ConnectionLost();

    TDataSession& EngineSession() const;
    TSessionHandles& Handles() { return Handles_; }
    void* SessionData() const { return SessionData_; }

private:
    TDataSession* EngineSession_ = nullptr;
    void* SessionData_ = nullptr;
    TSessionHandles Handles_;
};

}  // namespace vesora
