// The session a connection is bound to, shared by the main port and the
// admin port. A session outlives its connections: it is created when a
// client connects, attached to that connection, detached when the connection
// ends, and may be attached again to a later connection that names its
// handle (a reconnection). A detached session whose client logged in is a
// dead session until it is reattached, removed or swept.
//
// A session reaches its connection through TSessionConnection, the narrow
// view of the connection thread that the registry needs; the thread itself
// (frames, requests, replies) lives with the request handling.
//
// Sessions are changed only under their registry's lock (TDataServer), which
// also serialises the notifications they make.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/safe_object.h"
#include "platform/os/date_time.h"

namespace vesora {

class TBaseSession;
class TDataServer;

// What a session needs of the connection it is attached to.
class TSessionConnection {
public:
    virtual ~TSessionConnection() = default;

    // The peer's address as text (a dotted IPv4 address).
    virtual std::string RemoteAddress() const = 0;
    // What the client said of itself when it connected: its identity text
    // and thread value, and whether the connection is enciphered.
    virtual std::string ClientIdentity() const = 0;
    virtual uint32_t ClientThreadValue() const = 0;
    virtual bool Encrypted() const = 0;
    // The session bound to the connection; nullptr clears it.
    virtual void SetSession(TBaseSession* session) = 0;
    // Closes the connection's socket; the connection's thread then ends it.
    // Callable from any thread; errors are ignored.
    virtual void CloseConnection() = 0;
};

class TBaseSession : public TSafeObject {
public:
    explicit TBaseSession(TDataServer& server);
    ~TBaseSession() override;

    // --- Notifications, empty here ------------------------------------------
    virtual void NotifyConnect() {}
    virtual void NotifyReconnect() {}
    virtual void NotifyLogin() {}
    virtual void NotifyLogout() {}
    virtual void NotifyDisconnect() {}

    // --- What the registry asks of a session with an engine session -------------
    // The connection whose thread now serves the session (its engine
    // session's hooks follow it).
    virtual void ConnectionChanged(TSessionConnection& /*connection*/) {}
    // A login succeeded: the engine session's name and user name.
    virtual void LoggedIn(const std::string& /*engineSessionName*/, const std::string& /*userName*/) {}
    // Frees what the session holds (its engine session with its databases),
    // just before the registry deletes it. It may raise: the registry logs
    // the failure and deletes the session all the same.
    virtual void FreeResources() {}
    // Whether the session holds an open transaction or any lock, which a
    // dead session must not keep for long.
    virtual bool HoldsTransactionOrLocks() const { return false; }
    // Whether the session holds the record (0: any lock on the table) of the
    // data file locked. Asked of dead sessions only, under the registry's lock.
    virtual bool HoldsLockOn(const std::string& /*dataFile*/, int32_t /*recordNumber*/) const { return false; }

    // Binds the session and the connection both ways and copies the
    // connection's address, identity, thread value and encrypted flag; the
    // last-connected time becomes now.
    void Attach(TSessionConnection& connection);
    // A session that never logged in runs NotifyLogout (also when detached);
    // a logged-in one with a connection runs NotifyDisconnect. With a
    // connection, its socket is then closed, the last-connected time becomes
    // now, and connection, current address and encrypted flag are cleared.
    void Detach();
    bool IsAttached() const { return Connection_ != nullptr; }

    TDataServer& Server() const { return Server_; }
    TSessionConnection* Connection() const { return Connection_; }
    uint32_t Handle() const { return Handle_; }
    TDateTime CreatedTime() const { return CreatedTime_; }
    TDateTime LastConnectedTime() const { return LastConnectedTime_; }
    const std::string& UserName() const { return UserName_; }
    const std::string& CurrentAddress() const { return CurrentAddress_; }
    const std::string& LastAddress() const { return LastAddress_; }
    const std::string& ClientIdentity() const { return ClientIdentity_; }
    uint32_t ClientThreadValue() const { return ClientThreadValue_; }
    bool Encrypted() const { return Encrypted_; }

    // An administrator asked to remove the session while a connection thread
    // serves it: that thread's end removes it.
    bool RemovalRequested() const { return RemovalRequested_; }
    void RequestRemoval() { RemovalRequested_ = true; }

    void SetUserName(std::string name) { UserName_ = std::move(name); }
    // Given once by the registry that keeps the session.
    void SetHandle(uint32_t handle) { Handle_ = handle; }

private:
    TDataServer& Server_;
    TSessionConnection* Connection_ = nullptr;
    uint32_t Handle_ = 0;
    TDateTime CreatedTime_ = 0;
    TDateTime LastConnectedTime_ = 0;
    std::string UserName_;
    std::string CurrentAddress_;
    std::string LastAddress_;
    std::string ClientIdentity_;
    uint32_t ClientThreadValue_ = 0;
    bool Encrypted_ = false;
    bool RemovalRequested_ = false;
};

// A session of the admin port: no engine session, no notifications.
class TAdminSession final : public TBaseSession {
public:
    using TBaseSession::TBaseSession;
};

}  // namespace vesora
