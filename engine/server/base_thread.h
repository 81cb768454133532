// The thread of one connection of the database server, on the main port or
// the admin port: it receives request frames, hands each to the port's
// dispatcher, and sends the reply; while a request runs it may call its
// client back (a table password, progress, a decision) and serve the
// client's requests until the answer comes.
//
// Frames come from clients and are not trusted. Until its session has
// logged in, a connection is closed when the server's login deadline
// passes. A frame is read whole within the connection time-out of its first
// byte; its total length is checked before anything is kept of it (at least
// 32 bytes, a multiple of 8, at most 64 KB until the session has logged in
// and the server's largest frame after), and its buffer grows only with the bytes that arrive; its
// body may not claim more than the frame holds nor inflate beyond the same
// largest frame. A frame that breaks any of this, or whose signature digest
// is neither of the two the server knows, closes the connection unanswered.
//
// Once the connection is enciphered (CONNECT or RECONNECT asked for it),
// every frame after the first is enciphered from offset 20 with the
// connection's private copy of the server's cipher context.
//
// The connection's state belongs to its thread. Other threads touch only
// CloseConnection (any thread) and SetSession (the registry, under its lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/cipher_context.h"
#include "engine/server/base_session.h"
#include "engine/server/log_record.h"
#include "engine/server/server_socket.h"
#include "engine/server/wire_fields.h"

namespace vesora {

class TDataEngine;
class TDataServer;

// The callback frames a request may send its client, by kind.
enum TCallbackKind : int16_t {
    ckPassword = 0,
    ckFilter = 1,
    ckProgress = 2,
    ckQueryProgress = 3,
    ckStepProgress = 4,
    ckLog = 5,
    ckDataLost = 6,
    ckProcedureProgress = 7,
    ckLoadError = 8,
};

// The frame size a connection accepts before its session has logged in.
inline constexpr int64_t FrameLimitBeforeLogin = 65536;
// Requests nested in callback waits, at most: a deeper one is refused.
inline constexpr int32_t MaxCallbackDepth = 8;
// Client versions (x 10,000) from which replies carry more.
inline constexpr int64_t ClientVersionErrorPosition = 40900;
inline constexpr int64_t ClientVersionLoadMode = 41900;
// The client's version must have this whole part.
inline constexpr int64_t ClientMajorVersion = 4;
// From this client version on, the connect reply carries a revision.
inline constexpr int64_t ClientVersionRevision = 42300;
inline constexpr int32_t ServerRevision = 3;
// The server's edition text, the last value of the connect reply.
inline constexpr char ServerEditionText[] = "VdbVCLCS";
// RECONNECT looks again this often for a session its old connection still holds.
inline constexpr int32_t ReconnectRetryMs = 200;
// Failed logins a connection may make; it is closed after the last.
inline constexpr int32_t MaxLoginAttempts = 3;
// The credentials block of LOGIN: whole cipher blocks, at most this long.
inline constexpr int32_t MaxCredentialsLength = 512;

class TBaseThread : public TSessionConnection {
public:
    TBaseThread(TDataServer& server, TDataClientSocket& socket, const std::atomic<bool>& terminated);
    ~TBaseThread() override;
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    // Serves the connection until it ends.
    void ClientExecute();

    // --- What the session registry sees ----------------------------------------------
    std::string RemoteAddress() const override { return RemoteAddress_; }
    std::string ClientIdentity() const override { return ClientIdentity_; }
    uint32_t ClientThreadValue() const override { return ClientThreadValue_; }
    bool Encrypted() const override { return Encrypted_; }
    void SetSession(TBaseSession* session) override { Session_ = session; }
    void CloseConnection() override;

    // --- For the request handlers -------------------------------------------------------
    TDataServer& Server() const { return Server_; }
    TDataEngine& Engine() const;
    TBaseSession* Session() const { return Session_; }
    int64_t ClientVersion() const { return ClientVersion_; }
    uint16_t RequestCode() const { return RequestCode_; }
    bool Terminated() const { return Terminated_ || !Socket.Connected(); }
    // Terminated, or the client has closed its end: nobody will take the
    // reply of the request being served, which may stop its work.
    bool ClientGone() const { return Terminated() || Socket.PeerClosed(); }

    // The values of the request being served.
    TFieldReader& Request() { return Reader; }
    // The reply: a handler writes its values and sets a failure status; the
    // reply starts empty with status 0 and is finished after the handler.
    TFieldWriter& Reply() { return Writer; }
    void SetReplyStatus(uint16_t status) { ReplyStatus = status; }
    void BeginReply();
    // Compresses and enciphers the reply as the connection wants it.
    void FinishReply();
    // Replaces the reply with the error reply of the exception (the engine
    // error's code and context, or VDB_REMOTEUNKNOWN) and logs the failure;
    // the statement text goes into the log entry.
    void SendErrorReply(const std::exception& error, const std::string& statementText = {});
    void SendErrorReply(const std::exception_ptr& error, const std::string& statementText = {});
    // Status VDB_REMOTEINVREQUEST with an empty context, not logged.
    void SendInvalidRequest();
    // A refusal at connect, reconnect or login: the status, an empty body.
    void SendRefusal(uint16_t status);
    void SetDisconnectAfterReply() { DisconnectAfterReply = true; }

    // The connection must be bound to a session, and that session logged
    // in; otherwise the invalid-request reply is made and the result is false.
    bool RequireSession();
    bool RequireLogin();

    // A log entry of this connection: its session, user, address, versions,
    // the request being served, now. userName replaces the session's user.
    void Log(TLogKind kind, uint8_t category, const std::string& text, const std::string* userName = nullptr);

    // --- Callbacks to the client ---------------------------------------------------------
    // Each sends its callback frame; those with an answer serve the client's
    // requests until it comes and return it, or their default when none came.
    // Those that can stop the work (query and procedure progress, data
    // lost, load error) send nothing once the client has gone or the server
    // stops, and give the answer that stops it, also when the client went
    // while its answer was awaited.
    bool CallbackPassword();  // retry: false without answer
    bool CallbackFilter(const void* record, int32_t recordSize, int32_t contextValue);  // accept
    void CallbackProgress(int16_t percent);
    void CallbackQueryProgress(int16_t percent, bool& abort);
    void CallbackStepProgress(const std::string& text, int16_t percent);
    void CallbackLog(const std::string& text);
    void CallbackDataLost(uint8_t cause, const std::string& context, bool& continueOn, bool& stop);
    void CallbackProcedureProgress(const std::string& status, int16_t percent, bool& abort);
    // The action for a record a stream load could not write (0 without answer).
    uint8_t CallbackLoadError(const void* failedRecord, const void* recordBefore, int32_t recordSize,
                              int32_t recordNumber, uint8_t operation, uint8_t mode, const std::exception& error);
    // Whether a request of this connection waits for a callback answer.
    bool InCallback() const { return CallbackDepth > 0; }

protected:
    // Resets the connection's state for a new connection.
    virtual void ConnectionStarted();
    // Releases it; the port's thread also lets go of its session.
    virtual void ConnectionEnded();
    virtual void DispatchRequest(uint16_t code) = 0;

    // What CONNECT and RECONNECT say of the client.
    void SetClient(int64_t version, bool encrypted, std::string identity, uint32_t threadValue);
    // The connection time-out of the configuration, in seconds.
    int32_t ConnectTimeoutSeconds() const;
    // Reads what CONNECT (reconnect false) or RECONNECT says of the client
    // into the connection's state, and the session handle a RECONNECT names.
    // False, with the invalid-request reply made, when the connection has a
    // session already: a second would never be let go.
    bool ReadClient(bool reconnect, uint32_t& handle);
    // The values of an accepted CONNECT: the session's handle, the server's
    // version, the revision (to clients from 4.23 on) and the edition text.
    void WriteConnectReply(const TBaseSession& session);
    // How a RECONNECT came out.
    enum class TReattach { Accepted, NotFound, UserLimit };
    // Reattaches the session of the handle, in the main-port registry or
    // the admin one, to this connection. A session still attached to an
    // older connection has that connection closed, and is looked for again
    // every ReconnectRetryMs until its thread lets it go, for at most the
    // connection time-out. The user's connection limit is checked before the
    // session is taken, so a refusal leaves it detached and every count as it
    // was. userName is the session's user.
    TReattach ReattachSession(uint32_t handle, bool admin, std::string& userName);
    // Reads the credentials block of LOGIN (a length byte and the user
    // name, a length byte and the password, enciphered with the server's
    // wire cipher whether or not the connection is) and tells whether the
    // password is the user's. The password is compared by the
    // configuration and wiped; it never leaves this call. A malformed
    // block raises VDB_REMOTEINVREQUEST. After failures from the peer's
    // address the check waits first (the server's login throttle); the
    // connection's third failure closes it after the reply.
    bool CheckLoginCredentials(std::string& userName);
    // Refuses a login whose credentials failed: logged unless the address's
    // attempts are already slowed, with one more line when this failure
    // starts the slowing.
    void RefuseLogin(uint16_t status, const std::string& text, const std::string& userName);
    // The connection's private copy of the server's cipher context.
    void* ConnectionCipher() const { return Cipher.Get(); }

private:
    enum class TFrameResult { Complete, Nothing, Bad };

    // What a callback keeps aside: the reply being built and the request it
    // answers, which nested requests would overwrite.
    struct TExchange {
        std::vector<uint8_t> RequestFrame;
        std::size_t BodyBegin = 0;
        std::size_t BodyEnd = 0;
        uint16_t Code = 0;
        uint8_t ReplyLevel = 0;
        TFieldWriter Reply;
        uint16_t Status = 0;
        bool Finished = false;
    };

    TFrameResult ReceiveFrame();
    bool ReceiveBytes(uint8_t* at, std::size_t count, int64_t deadline);
    // Deciphers, checks and inflates the received frame; false when it
    // breaks the frame's rules (the connection is then closed unanswered).
    bool DecodeRequest();
    void ProcessRequest();
    // Dispatches the decoded request and sends its reply (none for a PING).
    void ServeRequest();
    bool SendFrame(const std::vector<uint8_t>& frame);
    void WriteErrorBody(const std::exception* error);
    int64_t FrameLimit() const;
    // Once the session has logged in, tells the listener the connection no
    // longer waits for its login, and lifts the login deadline.
    void NoteLogin();
    // limitMs, or less when the login deadline comes first.
    int64_t WaitLimitMs(int64_t limitMs) const;

    void SaveExchange(TExchange& saved);
    void RestoreExchange(TExchange& saved);
    // Sends a callback of the kind with the values `write` adds; with an
    // answer awaited, serves requests until it comes and gives it to `read`.
    // False when no answer came.
    bool RaiseCallback(int16_t kind, const std::function<void()>& write, const std::function<void()>& read);
    bool WaitCallbackResponse();

    TDataServer& Server_;
    TDataClientSocket& Socket;
    const std::atomic<bool>& Terminated_;
    uint32_t ThreadId = 0;

    std::atomic<TBaseSession*> Session_{nullptr};
    bool FirstFrame = true;
    bool DisconnectAfterReply = false;
    int64_t ClientVersion_ = 0;
    bool Encrypted_ = false;
    std::string ClientIdentity_;
    uint32_t ClientThreadValue_ = 0;
    std::string RemoteAddress_;
    TCipherContext Cipher;

    std::vector<uint8_t> RequestFrame;
    TFieldReader Reader;
    uint16_t RequestCode_ = 0;
    uint8_t ReplyLevel = 0;
    TFieldWriter Writer;
    uint16_t ReplyStatus = 0;
    bool ReplyFinished = false;
    int32_t CallbackDepth = 0;
    bool LoggedIn = false;
    int64_t LoginDeadline = 0;  // steady milliseconds; 0 = none
    int32_t FailedLogins = 0;
    bool LoginFailureQuiet = false;
    bool LoginBurstStarts = false;
};

}  // namespace vesora
