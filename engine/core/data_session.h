// The engine session: created and freed by the engine object, one per session
// component and one per client connection of a database server. It carries the
// settings the table layer reads (change detection, flushing, record-lock
// retries, lock protocol, progress steps), the private directory, the table
// passwords it knows, the database directories it has open, and the handlers
// through which the engine asks its owner for passwords and, inside a server,
// for database directories and rights.
//
// A remote session reaches its database server through a TRemoteClient (the
// client half of the wire protocol). The session builds each request body and
// reads the reply values itself; the connection, login, keep-alive, framing,
// sending, receiving and reconnecting are the client's, which asks the
// owner's handlers installed here (login, time-out, progress, trace,
// reconnect, procedure progress). A remote session without a client cannot
// connect: every remote operation then fails with VDB_REMOTECONNECT at its
// first step.
//
// A request that changes data when run twice (appends, modifications and
// deletions of records and record blocks, statement executions, imports,
// stream loads) is never sent again on its own: when its exchange fails the
// connection is restored and VDB_REMOTECOMMLOST tells the caller that the
// outcome is unknown. Any other request is sent once more.
//
// A session is used by one thread at a time; RemoteLock serialises its remote
// calls, the keep-alive's included. Passwords removed from the session are
// kept until it goes, because open tables borrow their cipher contexts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/digest.h"
#include "engine/core/engine_errors.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/remote_trace.h"
#include "engine/core/reply_reader.h"
#include "engine/core/request_codes.h"
#include "engine/core/thread_timer.h"
#include "engine/core/wire_frame.h"
#include "platform/os/critical_section.h"

namespace vesora {

class TDataEngine;
class TDataDirectory;
class TDataPassword;
class TDataSession;

enum class TLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

inline constexpr const char* DefaultRemoteAddress = "127.0.0.1";
inline constexpr int32_t DefaultRemotePort = 12005;
inline constexpr int32_t DefaultRemoteTimeout = 300;       // seconds
inline constexpr uint16_t DefaultRemotePingInterval = 60;  // seconds
inline constexpr std::size_t MaxSessionText = 255;

// Server versions (version x 10000) from which requests carry more values.
inline constexpr int32_t ServerVersionTableLists = 40600;
// Older servers number the node kinds of expression trees otherwise.
inline constexpr int32_t ServerVersionNewTokenKinds = 40600;
inline constexpr int32_t ServerVersionUserConnections = 40900;
inline constexpr int32_t ServerVersionErrorPosition = 40900;
inline constexpr int32_t ServerVersionKeepTablesOpen = 41700;
// A server older than this sends no maximum of connections for a user.
inline constexpr uint16_t DefaultMaxConnections = 100;

// Asked for a missing table password; true when the owner added passwords
// and the engine should look again.
using TPasswordRoutine = bool(void* context, TDataSession& session);
// Inside a server: the directory of a database name; false when unknown.
using TDatabaseDirectoryRoutine = bool(void* context, TDataSession& session, const std::string& databaseName,
                                       std::string& directory);
// Inside a server: the logged-in user's rights on a database.
using TDatabaseRightsRoutine = void(void* context, TDataSession& session, const std::string& databaseName,
                                    uint32_t& rights);
// Inside a server: whether the logged-in user holds the right on the database.
using TCheckRightRoutine = bool(void* context, TDataSession& session, const std::string& databaseName,
                                uint32_t right);
// Inside a server: the full name of a file a client names for work on the
// directory's database (an import or export); raises when the name is refused.
using TClientFileRoutine = std::string(void* context, TDataSession& session, const TDataDirectory& directory,
                                       const std::string& name);

// Inside a server: who holds the lock on the record (0: any lock on the
// table) of the data file that this session was just refused. Never raises.
using TLockHolderRoutine = TLockHolder(void* context, TDataSession& session, const std::string& dataFile,
                                       int32_t recordNumber);

// The remote handlers the session's owner installs. Each is asked on the
// thread of the request that needs it, never by the keep-alive.
//
// The server login: user name and password start as the session's; false
// declines. The session keeps what the handler leaves (cut to 255 bytes).
using TRemoteLoginRoutine = bool(void* context, TDataSession& session, std::string& userName, std::string& password);
// No reply within the time-out: true waits again.
using TRemoteTimeoutRoutine = bool(void* context, TDataSession& session);
using TRemoteProgressRoutine = void(void* context, TDataSession& session, int32_t bytes, uint16_t percent);
using TRemoteTraceRoutine = void(void* context, TDataSession& session, const TTraceRecord& record);
// The connection was lost and is about to be restored: continueOn false stops;
// stopAsking true makes every later restore stop without asking.
using TRemoteReconnectRoutine = void(void* context, TDataSession& session, bool& continueOn, bool& stopAsking);
using TRemoteProcedureProgressRoutine = void(void* context, TDataSession& session, const std::string& status,
                                             uint16_t percent, bool& abort);

// The connection of a remote session to its server. Every operation raises
// the wire protocol's errors (VDB_REMOTECOMMLOST for a lost connection).
class TRemoteClient {
public:
    virtual ~TRemoteClient() = default;
    virtual bool IsConnected() = 0;
    virtual bool IsLoggedIn() = 0;
    // Opens the connection and announces the client; nothing when connected.
    virtual void Connect(TDataSession& session) = 0;
    virtual void Disconnect(TDataSession& session) = 0;
    // Logs in (the login handler asked as needed) and starts the keep-alive.
    virtual void Login(TDataSession& session) = 0;
    // Stops the keep-alive, tells the server and disconnects; never raises.
    virtual void Logout(TDataSession& session) noexcept = 0;
    // The session's ping settings changed: the keep-alive starts, stops or
    // takes the new interval.
    virtual void KeepAliveChanged(TDataSession& session) = 0;
    // Re-establishes a lost connection and re-attaches the server session;
    // aborts silently (EAbort) when the owner's reconnect handler refuses.
    virtual void RestoreConnection(TDataSession& session) = 0;
    // Finishes the frame whose body (bodyLength bytes from offset 27) the
    // session built: compression, the 27-byte header (also copied into
    // header), encryption. The frame may be resized.
    virtual void PackRequest(TDataSession& session, TRequestCode code, std::vector<uint8_t>& frame,
                             int32_t bodyLength, TFrameHeader& header) = 0;
    virtual void SendRequest(TDataSession& session, const std::vector<uint8_t>& frame) = 0;
    // Waits for the reply, answering the callbacks the session answers
    // itself (password, procedure progress). Returns with the final reply or
    // with a callback of another kind (status VDB_REMOTECALLBACK, its kind in
    // callbackKind); the reply frame comes back whole, header included (a
    // callback's kind is its first value), and replyLength is where its
    // values end.
    virtual void ReceiveReply(TDataSession& session, std::vector<uint8_t>& reply, int32_t& replyLength,
                              uint16_t& status, int32_t& callbackKind) = 0;
    // The server's host name, or its address; for error messages.
    virtual std::string GetServerAddress() = 0;
};

// The one who waits for a reply: answers the server's callbacks of the
// kinds it knows and takes note of each request sent.
class TRemoteCallbackHandler {
public:
    virtual ~TRemoteCallbackHandler() = default;
    // Reads the callback's values from the reply and answers it; false for a
    // kind it does not answer, which ends the wait.
    virtual bool AnswerCallback(TDataSession& session, int32_t kind) = 0;
    // Called after each request frame went out.
    virtual void RequestSent(TDataSession& /*session*/) {}
};

class TDataSession : public TReplyReader {
public:
    explicit TDataSession(TDataEngine& engine);
    // Frees the open directories (their tables close), then gives the
    // passwords back; a remote session is disconnected first.
    ~TDataSession() override;
    TDataSession(const TDataSession&) = delete;
    TDataSession& operator=(const TDataSession&) = delete;

    TDataEngine& Engine() const { return Engine_; }

    // --- Settings -------------------------------------------------------------------
    // Each setter stores a changed value. A connected remote session's client
    // sends the session parameters to the server as well (the client's part).
    const std::string& Name() const { return Name_; }
    void SetName(const std::string& value);
    uint16_t ProgressSteps() const { return ProgressSteps_; }
    void SetProgressSteps(uint16_t value);
    // Every header, descriptor and cut write of a table file is followed by a
    // flush of the file to the operating system.
    bool ForceBufferFlush() const { return ForceBufferFlush_; }
    void SetForceBufferFlush(bool value);
    // On: every read takes the table's read lock and notices other changes at
    // once. Off: a cache miss takes the read lock, so changes are noticed when
    // a block must be read from disk.
    bool StrictChangeDetection() const { return StrictChangeDetection_; }
    void SetStrictChangeDetection(bool value);
    // Record, whole-table and semaphore lock retries and the pause between them.
    uint8_t LockRetryCount() const { return LockRetryCount_; }
    void SetLockRetryCount(uint8_t value);
    uint16_t LockWaitTime() const { return LockWaitTime_; }
    void SetLockWaitTime(uint16_t value);
    TLockProtocol LockProtocol() const { return LockProtocol_; }
    void SetLockProtocol(TLockProtocol value);

    // The least percentage between two progress reports: 100 div
    // ProgressSteps, or 100 when ProgressSteps is 0.
    int32_t GetProgressStepPercent() const;

    // Empty stays empty; any other directory is stored trimmed with a
    // trailing path delimiter.
    void SetPrivateDir(const std::string& directory);
    // The private directory, or the current directory when none is set, with
    // a trailing path delimiter. A new session's is the system's temporary
    // directory.
    std::string GetPrivateDir() const;

    // --- Remote settings ---------------------------------------------------------------
    bool Remote() const { return Remote_; }
    // Stored only while the session is not connected to a server.
    void SetRemote(bool value);
    void SetRemoteEncryption(bool value);
    void SetRemoteEncryptionPassword(const std::string& value);
    bool RemoteEncryption() const { return RemoteEncryption_; }
    const std::string& RemoteEncryptionPassword() const { return RemoteEncryptionPassword_; }
    // The server: its host name (used before the address when set), address,
    // port and service name (used before the port when set).
    std::string RemoteHost;
    std::string RemoteAddress = DefaultRemoteAddress;
    int32_t RemotePort = DefaultRemotePort;
    std::string RemoteService;
    // The login; the login handler may change both.
    std::string RemoteUser;
    std::string RemotePassword;
    // Seconds to wait for a reply to begin, and for a begun frame to end.
    int32_t RemoteTimeout = DefaultRemoteTimeout;
    uint8_t RemoteCompression = 0;
    // Trace records go to the trace handler.
    bool RemoteTrace = false;
    // The longest frame read from the server, and the most a reply body may
    // inflate to; a longer one ends the connection (VDB_REMOTECOMMLOST).
    int64_t RemoteMaxFrameLength = DefaultMaxFrameLength;
    // The keep-alive: while logged in with ping on, one ping per interval.
    bool RemotePing() const { return RemotePing_; }
    void SetRemotePing(bool value);
    uint16_t RemotePingInterval() const { return RemotePingInterval_; }
    // Stores a changed interval and restarts the keep-alive.
    void SetRemotePingInterval(uint16_t seconds);
    // The server's engine version x 10000, known once connected.
    int32_t RemoteEngineVersion = 0;
    // Installs the connection to the server (owned); nullptr removes it.
    void SetRemoteClient(std::unique_ptr<TRemoteClient> client);
    TRemoteClient* RemoteClient() const { return Client.get(); }
    bool IsConnected() const;
    bool IsLoggedIn() const;

    // --- Remote connection (the client does the work) -----------------------------------
    // Opens the connection and announces the client: VDB_REMOTECONNECT when
    // the server cannot be reached, the server's refusal as its error.
    void Connect();
    void Disconnect();
    // Up to three attempts, the login handler asked for what is missing;
    // VDB_REMOTEINVLOGIN when they fail or the handler declines.
    void Login();
    // Tells the server, ends the keep-alive and disconnects; errors ignored.
    void Logout();
    // The six settings the server's session works with: flush, change
    // detection, lock retries, lock wait, lock protocol, progress steps.
    // Sent after the login and whenever one of them changes while logged in.
    void SendSessionParams();
    // A user account of the server (a server older than 4.09 gives 100 as
    // the maximum of connections).
    void GetUser(const std::string& userName, std::string& password, std::string& description, bool& isAdministrator,
                 uint16_t& maxConnections);

    // --- Remote handlers ------------------------------------------------------------------
    void SetRemoteLoginHandler(void* context, TRemoteLoginRoutine* routine) { LoginHandler.Set(context, routine); }
    void SetRemoteTimeoutHandler(void* context, TRemoteTimeoutRoutine* routine) { TimeoutHandler.Set(context, routine); }
    void SetRemoteSendProgressHandler(void* context, TRemoteProgressRoutine* routine) {
        SendProgressHandler.Set(context, routine);
    }
    void SetRemoteReceiveProgressHandler(void* context, TRemoteProgressRoutine* routine) {
        ReceiveProgressHandler.Set(context, routine);
    }
    void SetRemoteTraceHandler(void* context, TRemoteTraceRoutine* routine) { TraceHandler.Set(context, routine); }
    void SetRemoteReconnectHandler(void* context, TRemoteReconnectRoutine* routine) {
        ReconnectHandler.Set(context, routine);
    }
    void SetRemoteProcedureProgressHandler(void* context, TRemoteProcedureProgressRoutine* routine) {
        ProcedureProgressHandler.Set(context, routine);
    }
    // Removes every remote handler (the owner closing the session).
    void ClearRemoteHandlers();
    // What the client asks of them. Without a login handler the login is
    // declined; without a time-out handler the wait ends. A trace handler's
    // exception is ignored.
    bool AskRemoteLogin(std::string& userName, std::string& password);
    bool HasRemoteLoginHandler() const { return LoginHandler.Installed(); }
    bool HasTimeoutHandler() const { return TimeoutHandler.Installed(); }
    bool AskStayConnected();
    bool HasReconnectHandler() const { return ReconnectHandler.Installed(); }
    void AskReconnect(bool& continueOn, bool& stopAsking);
    void ReportSendProgress(int32_t bytes, uint16_t percent);
    void ReportReceiveProgress(int32_t bytes, uint16_t percent);
    void DeliverTrace(const TTraceRecord& record) noexcept;
    void ReportProcedureProgress(const std::string& status, uint16_t percent, bool& abort);

    // --- Component context -------------------------------------------------------------
    // Marks the session as driven by component code (triggers, server
    // procedures); nothing when the mark already has the value. The password
    // handler in force when the mark is set is put back when it is cleared.
    void SetComponentContext(bool value);
    bool ComponentContext() const { return ComponentContext_; }
    // True when the engine runs as a server and the session is not driven by
    // component code: names then resolve through the server, which checks rights.
    bool IsServerSession() const;

    // The value the session's last append gave an auto-increment field.
    int32_t LastAutoIncValue = 0;
    // Inside a server: a client's call of a server procedure, run by the
    // engine with this session.
    void CallServerProcedure(const std::string& procedureName, const TServerProcedureData& input,
                             TServerProcedureData& output);
    // The session component that trigger, error-event or server-procedure
    // code made for this session (the component layer's); freed with it.
    std::shared_ptr<void> SessionComponent;

    // --- Passwords -------------------------------------------------------------------------
    // Local: an empty text or one already held changes nothing; a removed
    // password of that text is taken back, else a new one is made. Remote:
    // the request goes to the server.
    void AddPassword(const std::string& text);
    // Local: the first password of exactly that text moves to the removed list.
    void RemovePassword(const std::string& text);
    // Local: every password moves to the removed list, last first.
    void RemoveAllPasswords();
    bool HasPassword(std::string_view text) const;
    // The held password of exactly this text (letter case counts); nullptr when none.
    TDataPassword* FindPassword(std::string_view text) const;
    // The first held password whose cipher turns the stored 16-byte check
    // block into its own digest; nullptr when none fits.
    TDataPassword* FindMatchingPassword(const TDigest& checkBlock) const;
    // Asks the password handler whether to look again; false without one.
    bool RequestPassword();
    void SetPasswordHandler(void* context, TPasswordRoutine* routine) { PasswordHandler.Set(context, routine); }
    const THook<TPasswordRoutine>& GetPasswordHandler() const { return PasswordHandler; }
    std::size_t PasswordCount() const { return Passwords.size(); }
    std::size_t RemovedPasswordCount() const { return RemovedPasswords.size(); }

    // --- Database directories --------------------------------------------------------------
    // The session's directory object for a database, shared by every user of
    // the session; each call adds one use. Local: the path is the trimmed
    // directory with a trailing delimiter, or the current directory when it is
    // empty and the name is not "Memory" (the in-memory database keeps an empty
    // path); an open directory with that path (and, with matchName, that
    // database name) is reused. A path longer than 255 bytes raises 11047.
    // Remote: the server opens the database (unless noRequest) and the
    // directory is found by database name.
    // With lockFileWhenNeeded, a local directory made here opens its lock
    // file only when something first needs it (see TDataDirectory).
    TDataDirectory* OpenDataDirectory(const std::string& databaseName, const std::string& directory,
                                      bool matchName = false, bool noRequest = false, bool keepTablesOpen = false,
                                      bool lockFileWhenNeeded = false);
    // Drops one use; the last use closes the directory (a remote one tells the
    // server unless force, ignoring failures) and frees it. A directory that
    // is not the session's, or has no use left, is ignored.
    void CloseDataDirectory(TDataDirectory* directory, bool force = false);
    const std::vector<std::unique_ptr<TDataDirectory>>& DataDirectories() const { return Directories; }

    // Server hooks; each does nothing unless installed (a client has none).
    // The directory of a database name ("Memory" is the in-memory database).
    void ResolveDatabaseDirectory(const std::string& databaseName, std::string& directory);
    void GetDatabaseRights(const std::string& databaseName, uint32_t& rights);
    // Raises VDB_REMOTENOTAUTH unless the logged-in user holds the right on the directory's database.
    void CheckRight(TDataDirectory& directory, uint32_t right);
    void SetDatabaseDirectoryHandler(void* context, TDatabaseDirectoryRoutine* routine) {
        DatabaseDirectoryHandler.Set(context, routine);
    }
    void SetDatabaseRightsHandler(void* context, TDatabaseRightsRoutine* routine) {
        DatabaseRightsHandler.Set(context, routine);
    }
    void SetCheckRightHandler(void* context, TCheckRightRoutine* routine) { CheckRightHandler.Set(context, routine); }
    // The file a client of the server names, through the server's one check
    // of such names; VDB_OSEACCES when no check is installed.
    std::string ResolveClientFile(const TDataDirectory& directory, const std::string& name);
    void SetClientFileHandler(void* context, TClientFileRoutine* routine) { ClientFileHandler.Set(context, routine); }
    // What the lock holder handler knows of a refused lock's holder; nothing without one.
    TLockHolder FindLockHolder(const std::string& dataFile, int32_t recordNumber);
    void SetLockHolderHandler(void* context, TLockHolderRoutine* routine) { LockHolderHandler.Set(context, routine); }

    // Re-points every installed handler, and the handlers of every open
    // directory, at a new context object (a server session moving to another
    // serving thread).
    void SetHandlerContext(void* context);

    // --- Remote calls ---------------------------------------------------------------------
    // One request, in this order: BeginRemoteCall; EnsureConnected;
    // SetRequestCode; BeginRequestBody; AppendRequestValue for each value;
    // PackRequest; ExecuteRequest (or SendRequest and ReceiveReply);
    // CheckReplyStatus; ReadReplyValue for each result; EndRemoteCall, also
    // on failure (TRemoteCall does all of this).
    void BeginRemoteCall();
    // Shrinks the request and reply buffers back to 64 KB and leaves the section.
    void EndRemoteCall();
    // Restores the connection when it is not up; VDB_REMOTECONNECT without a client.
    void EnsureConnected();
    void SetRequestCode(TRequestCode code) { RequestCode = code; }
    TRequestCode GetRequestCode() const { return RequestCode; }
    void BeginRequestBody();
    // One value: its size as an int32, then its bytes.
    void AppendRequestValue(const void* data, int32_t size);
    // Field values as a request carries them: the count (16 bits) as one
    // value, each 768-byte field descriptor as one value, then per field its
    // slot in the record (the NULL byte and the value: DataSize + 1 bytes at
    // the descriptor's Offset) as one value, and for a BLOB field its bytes
    // as one more (its slot holds the length and the number of its entry in
    // blobs). A slot outside the record or BLOB bytes outside their entry
    // raise VDB_INVALIDFLDTYPE and nothing is appended.
    void AppendFieldDefsAndRecord(int32_t count, std::span<const uint8_t> descriptors, std::span<const uint8_t> record,
                                  std::span<const std::span<const uint8_t>> blobs);
    void PackRequest();
    void SendRequest();
    // The status of the reply; VDB_REMOTECALLBACK with the kind in callbackKind when the
    // server calls back with a kind the client does not answer.
    uint16_t ReceiveReply(int32_t& callbackKind);
    // SendRequest and ReceiveReply, with the handler's callbacks answered;
    // when either raises, the connection is restored once and the same frame
    // is sent and awaited again, a second failure passing on.
    void ExecuteRequest(TRemoteCallbackHandler* handler = nullptr);
    uint16_t GetReplyStatus() const { return ReplyStatus; }
    // Copies the next reply value into dest (at most capacity bytes of it)
    // and returns its length; VDB_UNCOMPRESS when the reply ends before it.
    int32_t ReadReplyValue(void* dest, int32_t capacity) override;
    // Raises the reply's status with the error context the reply carries,
    // unless the status is 0.
    void CheckReplyStatus();
    [[noreturn]] void RaiseReplyError();
    // Re-establishes a lost connection; VDB_REMOTECONNECT without a client.
    void RestoreConnection();
    // After a new login replaced a server session the server forgot (it
    // restarted): the session parameters and passwords go again, and each
    // open database and table cursor opens again where it stood (index,
    // range, filters, current record, the record lock of an edit). A
    // statement's result is not reopened: its next request fails.
    void RenewRemoteState();
    // How many times the server session was renewed.
    int32_t RemoteRenewals() const { return RemoteRenewals_; }
    // The server's host name or address; empty for a local session.
    std::string GetServerAddress() const;
    // Keeps the socket error of a failed call for the next raised error.
    void SetSocketError(int32_t socketError);

    // The header of the last packed request and the last reply frame.
    const TFrameHeader& RequestHeader() const { return LastRequestHeader; }
    const std::vector<uint8_t>& ReplyFrame() const { return Reply; }
    int32_t ReplyLength() const { return ReplyEnd; }
    int32_t ReplyPosition() const { return ReplyRead; }

    TCriticalSection RemoteLock;
    TThreadTimer KeepAliveTimer;  // created disabled

private:
    [[noreturn]] void RaiseNotConnected() const;
    // A remote request of one text value and nothing to read back.
    void SendTextRequest(TRequestCode code, const std::string& text);

    TDataEngine& Engine_;
    std::string Name_;
    std::string PrivateDirectory;
    uint16_t ProgressSteps_ = 20;
    bool ForceBufferFlush_ = false;
    bool StrictChangeDetection_ = false;
    uint8_t LockRetryCount_ = 15;
    uint16_t LockWaitTime_ = 100;
    TLockProtocol LockProtocol_ = TLockProtocol::lpPessimistic;
    // Sends the session parameters when logged in to a server.
    void SessionParamsChanged();

    bool Remote_ = false;
    bool RemoteEncryption_ = false;
    std::string RemoteEncryptionPassword_;
    bool RemotePing_ = false;
    uint16_t RemotePingInterval_ = DefaultRemotePingInterval;
    bool ComponentContext_ = false;

    std::vector<std::unique_ptr<TDataPassword>> Passwords;
    std::vector<std::unique_ptr<TDataPassword>> RemovedPasswords;
    // The passwords a remote session gave its server, for a renewal.
    std::vector<std::string> RemotePasswords;
    int32_t RemoteRenewals_ = 0;
    std::vector<std::unique_ptr<TDataDirectory>> Directories;

    THook<TPasswordRoutine> PasswordHandler;
    THook<TPasswordRoutine> SavedPasswordHandler;
    THook<TDatabaseDirectoryRoutine> DatabaseDirectoryHandler;
    THook<TDatabaseRightsRoutine> DatabaseRightsHandler;
    THook<TCheckRightRoutine> CheckRightHandler;
    THook<TClientFileRoutine> ClientFileHandler;
    THook<TLockHolderRoutine> LockHolderHandler;
    THook<TRemoteLoginRoutine> LoginHandler;
    THook<TRemoteTimeoutRoutine> TimeoutHandler;
    THook<TRemoteProgressRoutine> SendProgressHandler;
    THook<TRemoteProgressRoutine> ReceiveProgressHandler;
    THook<TRemoteTraceRoutine> TraceHandler;
    THook<TRemoteReconnectRoutine> ReconnectHandler;
    THook<TRemoteProcedureProgressRoutine> ProcedureProgressHandler;

    std::unique_ptr<TRemoteClient> Client;
    TRequestCode RequestCode = 0;
    std::vector<uint8_t> Request;  // the frame being built: header room, then the body
    int32_t RequestEnd = FrameHeaderSize;
    TFrameHeader LastRequestHeader{};
    std::vector<uint8_t> Reply;
    int32_t ReplyEnd = 0;
    int32_t ReplyRead = 0;
    uint16_t ReplyStatus = 0;
};

// One remote request of a session, from BeginRemoteCall to EndRemoteCall
// (the destructor, also on failure). Values are appended in order; Execute
// packs, exchanges (one reconnect), checks the status; the results are then
// read in order.
class TRemoteCall {
public:
    TRemoteCall(TDataSession& session, TRequestCode code);
    ~TRemoteCall();
    TRemoteCall(const TRemoteCall&) = delete;
    TRemoteCall& operator=(const TRemoteCall&) = delete;

    TRemoteCall& Add(const void* data, int32_t size);
    TRemoteCall& AddByte(uint8_t value) { return Add(&value, 1); }
    TRemoteCall& AddBool(bool value) { return AddByte(value ? 1 : 0); }
    TRemoteCall& AddInt16(int16_t value) { return Add(&value, 2); }
    TRemoteCall& AddInt32(int32_t value) { return Add(&value, 4); }
    // A text as its characters, without terminator.
    TRemoteCall& AddText(std::string_view text);
    void Execute(TRemoteCallbackHandler* handler = nullptr);

    // Results; a value shorter than asked raises 15002.
    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    int16_t ReadInt16();
    int32_t ReadInt32();
    // A name or other short text: 15002 when longer than 255 bytes.
    std::string ReadText();
    // A value of any length, whole.
    std::string ReadBytes();
    void ReadExactly(void* dest, int32_t size);

    TDataSession& Session;
};

// The value of a remote reply, read by whoever handles the reply: VDB_UNCOMPRESS when
// it is not exactly size bytes long.
void ReadReplyExactly(TDataSession& session, void* dest, int32_t size);
// A name or other short text: VDB_UNCOMPRESS when longer than 255 bytes.
std::string ReadReplyText(TDataSession& session);
// A message (log line, progress step, error context): a longer one is cut
// to 255 bytes on a whole character, so that it still reaches its reader.
std::string ReadReplyMessage(TDataSession& session);
// A value of any length, whole.
std::string ReadReplyBytes(TDataSession& session);

}  // namespace vesora
