// The session component: opens an engine session, local or as the client of
// a database server, with the session's settings (locks, progress, private
// directory, remote connection); keeps the database components that belong
// to it; answers the engine's requests for table passwords; and relays the
// remote connection's questions to the application.
//
// Every session component is registered with the engine component while it
// lives. Opening one activates the engine (and opens the default session
// first). A component adopted for an engine session that engine code created
// (triggers, error events, server procedures) belongs to that engine session:
// it never frees it, and it is freed with it, exactly once.
//
// Settings: a live setting is stored and, while the session is active,
// forwarded at once to the engine session; the remote connection settings
// refuse a different value while the session is active ("Cannot perform this
// operation on an active session"). Texts given to the engine session are cut
// to 255 bytes on whole characters.
//
// Automatic names: with AutoSessionName on, the component names its session
// after itself and a number the engine component hands out, and gives that
// name to the datasets and databases of its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/data_session.h"
#include "platform/db/component.h"

namespace vesora {

class TDataSession;
class TStrings;
class TVdbDatabase;
class TVdbEngine;
class TVdbParams;

enum TSessionType : uint8_t { stLocal, stRemote };

inline constexpr const char* DefaultSessionName = "Default";

// Anything bound to a session by name (databases, datasets): an automatic
// session renames them.
class TVdbSessionUser {
public:
    virtual ~TVdbSessionUser() = default;
    virtual std::string SessionNameOfUser() const = 0;
    virtual void SetSessionNameOfUser(const std::string& Name) = 0;
};

using TPasswordEvent = std::function<void(TObject* Sender, bool& Continue)>;
using TRemoteLoginEvent = std::function<void(TObject* Sender, std::string& UserName, std::string& Password,
                                             bool& Continue)>;
using TRemoteTimeoutEvent = std::function<void(TObject* Sender, bool& StayConnected)>;
using TRemoteProgressEvent = std::function<void(TObject* Sender, int32_t NumBytes, uint16_t PercentDone)>;
using TRemoteReconnectEvent = std::function<void(TObject* Sender, bool& Continue, bool& StopAsking)>;
using TRemoteProcedureProgressEvent =
    std::function<void(TObject* Sender, const std::string& Status, uint16_t PercentDone, bool& Abort)>;
using TRemoteTraceEvent = std::function<void(TObject* Sender, const TTraceRecord& TraceRecord)>;

class TVdbSession : public TComponent {
public:
    // Registers with the engine component. "This auto-session already
    // exists" when another session component of the same owner has
    // AutoSessionName on.
    explicit TVdbSession(TComponent* AOwner);
    // Closes, gives an automatic number back and unregisters.
    ~TVdbSession() override;

    // --- State ------------------------------------------------------------------------------------
    bool Active() const { return EngineSession_ != nullptr; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    void CheckActive() const;
    void CheckInactive() const;
    // The engine session while active, else nullptr.
    TDataSession* EngineSession() const { return EngineSession_; }
    // Whether this component was made for an engine session that engine code created.
    bool OwnedByEngineSession() const { return OwnedByEngineSession_; }

    // --- Settings -----------------------------------------------------------------------------------
    std::string EngineVersion() const;
    void SetEngineVersion(const std::string&) {}
    bool AutoSessionName() const { return AutoSessionName_; }
    void SetAutoSessionName(bool Value);
    bool ForceBufferFlush() const { return ForceBufferFlush_; }
    void SetForceBufferFlush(bool Value);
    // A temporary database made by OpenDatabase takes this as its KeepConnection.
    bool KeepConnections = true;
    uint8_t LockRetryCount() const { return LockRetryCount_; }
    void SetLockRetryCount(uint8_t Value);
    uint16_t LockWaitTime() const { return LockWaitTime_; }
    void SetLockWaitTime(uint16_t Value);
    TLockProtocol LockProtocol() const { return LockProtocol_; }
    void SetLockProtocol(TLockProtocol Value);
    const std::string& PrivateDir() const { return PrivateDir_; }
    void SetPrivateDir(const std::string& Value);
    // A value above 100 changes nothing.
    uint16_t ProgressSteps() const { return ProgressSteps_; }
    void SetProgressSteps(uint16_t Value);
    const std::string& SessionName() const { return SessionName_; }
    void SetSessionName(const std::string& Value);
    bool StrictChangeDetection() const { return StrictChangeDetection_; }
    void SetStrictChangeDetection(bool Value);

    // --- Remote connection -----------------------------------------------------------------------
    TSessionType SessionType() const { return SessionType_; }
    void SetSessionType(TSessionType Value);
    bool RemoteEncryption() const { return RemoteEncryption_; }
    void SetRemoteEncryption(bool Value);
    const std::string& RemoteEncryptionPassword() const { return RemoteEncryptionPassword_; }
    void SetRemoteEncryptionPassword(const std::string& Value);
    uint8_t RemoteCompression() const { return RemoteCompression_; }
    void SetRemoteCompression(uint8_t Value);
    const std::string& RemoteHost() const { return RemoteHost_; }
    void SetRemoteHost(const std::string& Value);
    const std::string& RemoteAddress() const { return RemoteAddress_; }
    void SetRemoteAddress(const std::string& Value);
    int32_t RemotePort() const { return RemotePort_; }
    void SetRemotePort(int32_t Value);
    const std::string& RemoteService() const { return RemoteService_; }
    void SetRemoteService(const std::string& Value);
    bool RemoteTrace() const { return RemoteTrace_; }
    void SetRemoteTrace(bool Value);
    const std::string& RemoteUser() const { return RemoteUser_; }
    void SetRemoteUser(const std::string& Value);
    const std::string& RemotePassword() const { return RemotePassword_; }
    void SetRemotePassword(const std::string& Value);
    // Seconds; a value below 60 becomes 60.
    uint16_t RemoteTimeout() const { return RemoteTimeout_; }
    void SetRemoteTimeout(uint16_t Value);
    bool RemotePing() const { return RemotePing_; }
    void SetRemotePing(bool Value);
    // Seconds; a value below 30 becomes 30.
    uint16_t RemotePingInterval() const { return RemotePingInterval_; }
    void SetRemotePingInterval(uint16_t Value);

    // --- Events ---------------------------------------------------------------------------------------
    // Asked for a missing table password; Continue (false at first) true
    // means passwords were added and the engine should look again.
    TPasswordEvent OnPassword;
    TNotifyEvent OnStartup, OnShutdown;
    TRemoteLoginEvent OnRemoteLogin;
    TRemoteTimeoutEvent OnRemoteTimeout;
    TRemoteProgressEvent OnRemoteSendProgress, OnRemoteReceiveProgress;
    TRemoteTraceEvent OnRemoteTrace;
    TRemoteReconnectEvent OnRemoteReconnect;
    TRemoteProcedureProgressEvent OnRemoteProcedureProgress;

    // A user account of the database server (active session only).
    void GetRemoteUser(const std::string& UserName, std::string& Password, std::string& Description,
                       bool& IsAdministrator, uint16_t& MaxConnections);

    // --- Passwords (active session only) -------------------------------------------------------------
    void AddPassword(const std::string& Password);
    void RemovePassword(const std::string& Password);
    void RemoveAllPasswords();

    // --- Databases -------------------------------------------------------------------------------------
    // The table names (without paths) of the database, in the list.
    void GetTableNames(const std::string& DatabaseName, TStrings* List);
    // The database of that name, connected, with one more use; a name no
    // database declares gets a temporary database owned by this session
    // (freed again when connecting fails).
    TVdbDatabase* OpenDatabase(const std::string& DatabaseName);
    // One use less; at 0 uses without KeepConnection a temporary database is
    // freed and any other disconnected.
    void CloseDatabase(TVdbDatabase* Database);
    // The first database of the session with that name, case ignored.
    TVdbDatabase* FindDatabase(const std::string& DatabaseName) const;
    void AddDatabase(TVdbDatabase* Database);
    void RemoveDatabase(TVdbDatabase* Database);
    int DatabaseCount() const { return static_cast<int>(Databases.size()); }
    TVdbDatabase* Database(int Index) const { return Databases.at(static_cast<std::size_t>(Index)); }

    // Takes an engine session that engine code created: the session's name,
    // private directory and settings are copied, the password handler
    // installed, and the component marked as adopted.
    void AdoptEngineSession(TDataSession& EngineSession);

    // The parameters of a server procedure call while it runs.
    TVdbParams* ProcedureParams() const { return ProcedureParams_.get(); }

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

public:
    void SetName(const std::string& NewName) override;

private:
    friend struct TEngineRelays;

    void OpenSession();
    void CloseSession();
    void ApplySettings(TDataSession& Session);
    void ApplyAutoName();
    void PropagateSessionName();
    // Stores a live setting and forwards it to an active engine session.
    template <typename T>
    void SetLive(T& Setting, const T& Value, void (TDataSession::*Forward)(T));
    template <typename T>
    void SetRefusedWhileActive(T& Setting, const T& Value);
    static bool PasswordRoutine(void* Context, TDataSession& Session);
    // Connects, installs the relays of the remote events, logs in and sends
    // the session parameters (step 8 of opening a remote session).
    void OpenRemote(TDataSession& Session);
    static bool LoginRoutine(void* Context, TDataSession& Session, std::string& UserName, std::string& Password);
    static bool TimeoutRoutine(void* Context, TDataSession& Session);
    static void SendProgressRoutine(void* Context, TDataSession& Session, int32_t Bytes, uint16_t Percent);
    static void ReceiveProgressRoutine(void* Context, TDataSession& Session, int32_t Bytes, uint16_t Percent);
    static void TraceRoutine(void* Context, TDataSession& Session, const TTraceRecord& Record);
    static void ReconnectRoutine(void* Context, TDataSession& Session, bool& Continue, bool& StopAsking);
    static void ProcedureProgressRoutine(void* Context, TDataSession& Session, const std::string& Status,
                                         uint16_t Percent, bool& Abort);

    TVdbEngine* EngineComponent = nullptr;
    TDataSession* EngineSession_ = nullptr;
    bool Adopted = false;
    bool OwnedByEngineSession_ = false;
    // Unique among the live components of the process; names the engine session.
    uint64_t InstanceNumber = 0;
    int AutoNumber = -1;
    bool NamingItself = false;
    bool StreamedActive = false;
    std::vector<TVdbDatabase*> Databases;
    std::unique_ptr<TVdbParams> ProcedureParams_;
    // Adopted: the engine session's password handler before adoption.
    THook<TPasswordRoutine> PreviousPasswordHandler;

    bool AutoSessionName_ = false;
    bool ForceBufferFlush_ = false;
    uint8_t LockRetryCount_ = 15;
    uint16_t LockWaitTime_ = 100;
    TLockProtocol LockProtocol_ = TLockProtocol::lpPessimistic;
    std::string PrivateDir_;
    uint16_t ProgressSteps_ = 20;
    std::string SessionName_;
    bool StrictChangeDetection_ = false;
    TSessionType SessionType_ = stLocal;
    bool RemoteEncryption_ = false;
    std::string RemoteEncryptionPassword_;
    uint8_t RemoteCompression_ = 0;
    std::string RemoteHost_;
    std::string RemoteAddress_ = DefaultRemoteAddress;
    int32_t RemotePort_ = DefaultRemotePort;
    std::string RemoteService_;
    bool RemoteTrace_ = false;
    std::string RemoteUser_;
    std::string RemotePassword_;
    uint16_t RemoteTimeout_ = DefaultRemoteTimeout;
    bool RemotePing_ = false;
    uint16_t RemotePingInterval_ = 60;
};

}  // namespace vesora
