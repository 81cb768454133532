// The client half of the database wire protocol: the connection of one
// remote engine session to its server over TCP. It opens the connection and
// announces the client, logs in, restores a lost connection (the server
// re-attaches the session), keeps an idle connection alive, logs out, and
// moves the session's frames: packing (compression, encipherment), sending
// and receiving with progress, time-outs and traces, and answering the two
// callbacks that concern the session itself (a table password, the progress
// of a server procedure).
//
// Requests travel in the session's own buffers (TDataSession builds them and
// reads the replies); the client only frames and moves them. Receiving is
// bounded: a frame is checked before anything is allocated for it, must
// arrive whole within the session's time-out of its first byte, and may not
// inflate beyond the session's largest frame. A breach ends the connection
// with VDB_REMOTECOMMLOST.
//
// Threads: the session's owner drives the client; the keep-alive runs a
// thread of its own that takes the session's RemoteLock for each ping, so a
// ping never interleaves with a request. The keep-alive never calls the
// owner's handlers: a connection it finds lost while the owner has a
// reconnect handler is left for the owner's next request to restore.
// Stopping the keep-alive waits for its thread, so it is never done while
// holding RemoteLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/client_socket.h"
#include "engine/core/cipher_context.h"
#include "engine/core/data_session.h"
#include "platform/os/event.h"

namespace vesora {

// The client's version, as every connect and reconnect announces it: 4.26.
inline constexpr int64_t ClientVersion = 42600;
// From this server version on, the connect reply carries a revision.
inline constexpr int32_t ServerVersionRevision = 42300;
// Frames move in chunks of at most this many bytes.
inline constexpr std::size_t WireChunkSize = 65536;

class TSocketClient;

// The thread that sends one ping each time the keep-alive timer signals it.
class TPingThread {
public:
    explicit TPingThread(TSocketClient& client);
    // Terminates the thread and waits for it.
    ~TPingThread();
    TPingThread(const TPingThread&) = delete;
    TPingThread& operator=(const TPingThread&) = delete;

    void Signal() { Event.Signal(); }

private:
    void Execute();

    TSocketClient& Client;
    TEvent Event;
    std::atomic<bool> Terminated{false};
    std::thread Thread;
};

class TSocketClient final : public TRemoteClient {
public:
    // The client of this session (the session owns it once installed).
    explicit TSocketClient(TDataSession& session);
    // Stops the keep-alive and disconnects.
    ~TSocketClient() override;

    bool IsConnected() override { return Connected; }
    bool IsLoggedIn() override { return LoggedIn; }
    void Connect(TDataSession& session) override;
    void Disconnect(TDataSession& session) override;
    void Login(TDataSession& session) override;
    void Logout(TDataSession& session) noexcept override;
    void KeepAliveChanged(TDataSession& session) override;
    // A server that no longer knows the session (it restarted) refuses the
    // reconnect: the owner's restore then logs in afresh with the session's
    // user and password and has the session open again what it had open
    // (TDataSession::RenewRemoteState).
    void RestoreConnection(TDataSession& session) override;
    void PackRequest(TDataSession& session, TRequestCode code, std::vector<uint8_t>& frame, int32_t bodyLength,
                     TFrameHeader& header) override;
    void SendRequest(TDataSession& session, const std::vector<uint8_t>& frame) override;
    void ReceiveReply(TDataSession& session, std::vector<uint8_t>& reply, int32_t& replyLength, uint16_t& status,
                      int32_t& callbackKind) override;
    std::string GetServerAddress() override;

    // What the connect reply told.
    int32_t ServerSessionId() const { return SessionId; }
    int32_t ServerRevision() const { return Revision; }
    bool KeepAliveRunning() const { return PingThread != nullptr; }

private:
    friend class TPingThread;

    enum class TFrameResult { Complete, TimedOut };

    // Opens the socket; VDB_REMOTECONNECT when it cannot.
    void OpenSocket(TTraceKind kind);
    // The connect or reconnect request, plain: the session's buffers carry
    // it; a refusal disconnects and raises the server's error.
    void Announce(TRequestCode code);
    // Sends the session's packed frame and waits for the final reply,
    // without the automatic resend.
    void ExchangeOnce();
    // The login request and its reply, the login handler asked as needed;
    // a refusal disconnects and raises. A renewal first tries the user and
    // password of the last accepted login.
    void ExchangeLogin(bool renewal);
    // A new server session in place of the one the server forgot.
    void RenewSession();
    // A request of an empty body sent with no reply awaited: on a failed
    // send the connection is restored once and the request sent again.
    // Every error ends in silence.
    void SendWithoutReply(TRequestCode code) noexcept;

    // Sends a packed frame (code for the trace); a failure disconnects and
    // raises VDB_REMOTECOMMLOST.
    void SendFrame(const std::vector<uint8_t>& frame, uint16_t code);
    TFrameResult ReceiveFrame(std::vector<uint8_t>& frame, TFrameFields& fields);
    // Fills count bytes from at before timeoutMs have passed since start; a
    // closed connection or a stall is a failure.
    void ReceiveExactly(uint8_t* at, std::size_t count, uint32_t start, int32_t timeoutMs);
    // The one-byte answer to a callback the session answers itself.
    void SendCallbackAnswer(uint8_t answer);

    [[noreturn]] void FailConnection();
    TFrameOptions Framing() const;
    void Trace(TTraceKind kind, uint32_t milliseconds, uint16_t code = 0, int32_t size = 0);
    bool Quiet() const { return InKeepAlive; }

    void StartKeepAlive();
    void StopKeepAlive();
    void Ping() noexcept;

    TDataSession& Session;
    TClientSocket Socket;
    std::atomic<bool> Connected{false};
    std::atomic<bool> LoggedIn{false};
    bool StopAsking = false;
    bool EncryptionSuspended = false;
    // Set while the keep-alive thread works: no handler is called.
    bool InKeepAlive = false;
    // The last announce was answered with a refusal (not a lost connection).
    bool RefusedByServer = false;
    // A renewal began and did not finish: the next restore starts it again.
    bool RenewalPending = false;
    std::string LoginUser;
    std::string LoginPassword;
    TCipherContext Cipher;
    int32_t SessionId = 0;
    int32_t Revision = 0;
    std::unique_ptr<TPingThread> PingThread;
    std::atomic<bool> PingInProgress{false};
};

}  // namespace vesora
