// The socket client of a remote session: connection, login, reconnect,
// keep-alive, and the framing, sending and receiving of the session's
// requests and replies.
#include "engine/components/remote_client.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/data_engine.h"
#include "engine/core/os_services.h"
#include "platform/os/date_time.h"
#include "platform/os/exceptions.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// The session's remote-call section for the scope: its lock, and its
// buffers shrunk back when it is left.
class TRemoteSection {
public:
    // The destructor ends the call on every way out, exceptions included, so code in the scope can
    // raise errors freely.
    explicit TRemoteSection(TDataSession& session) : Session(session) { Session.BeginRemoteCall(); }
    ~TRemoteSection() { Session.EndRemoteCall(); }
    TRemoteSection(const TRemoteSection&) = delete;
    TRemoteSection& operator=(const TRemoteSection&) = delete;

private:
    TDataSession& Session;
};

// Reads the values of a received frame from its body, as the session reads
// its replies: each an int32 length and that many bytes.
class TFrameValues {
public:
    TFrameValues(TDataEngine& engine, const std::vector<uint8_t>& frame, std::size_t from)
        : Engine(engine), Frame(frame), Position(from) {}

    std::string Next() {
        int32_t length = 0;
        // Position must start within the frame: the subtraction is unsigned and would wrap if it
        // lay beyond the end. Each successful read keeps it inside.
        if (Frame.size() - Position < 4) Engine.RaiseError(VDB_UNCOMPRESS);
        std::memcpy(&length, Frame.data() + Position, 4);
        // The negative test comes first, since a negative length cast to size_t would turn into a
        // huge one.
        if (length < 0 || Frame.size() - Position - 4 < static_cast<std::size_t>(length))
            Engine.RaiseError(VDB_UNCOMPRESS);
        std::string value(reinterpret_cast<const char*>(Frame.data() + Position + 4), static_cast<std::size_t>(length));
        // For a value of 2 bytes Position moves on by 6, to the length of the next value.
        Position += 4 + static_cast<std::size_t>(length);
        return value;
    }
    template <typename T>
    T Exactly() {
        const std::string value = Next();
        T result{};
        // A value of another size is refused, not cut or padded, so both sides must agree on the
        // width of T.
        if (value.size() != sizeof result) Engine.RaiseError(VDB_UNCOMPRESS);
        std::memcpy(&result, value.data(), sizeof result);
        return result;
    }

private:
    TDataEngine& Engine;
    const std::vector<uint8_t>& Frame;
    std::size_t Position;
};

// Callback kinds the session answers itself.
constexpr int32_t CallbackPassword = 0;
constexpr int32_t CallbackProcedureProgress = 7;

int32_t TimeoutMilliseconds(const TDataSession& session) {
    // The product is formed in 64 bits before it is clamped: 30 seconds give 30000, while 3000000
    // seconds would give 3000000000 and are held at 2147483647. Negative settings become 0.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{session.RemoteTimeout} * 1000, 0,
                                                    std::numeric_limits<int32_t>::max()));
}

uint16_t Percent(std::size_t done, std::size_t total) {
    // An empty total counts as done, which avoids a division by zero. Rounding goes to the nearest
    // whole number: 2 of 3 gives 67, and 995 of 1000 already gives 100, so 100 alone does not
    // prove that everything was moved.
    return total == 0 ? 100 : static_cast<uint16_t>(std::lround(100.0 * static_cast<double>(done) / static_cast<double>(total)));
}

}  // namespace

// --- Keep-alive thread --------------------------------------------------------------------------

TPingThread::TPingThread(TSocketClient& client) : Client(client), Thread([this] { Execute(); }) {}

TPingThread::~TPingThread() {
    // The flag is set before the signal, so the thread that wakes up finds it and leaves its loop;
    // otherwise the join could wait forever.
    Terminated = true;
    Event.Signal();
    if (Thread.joinable()) Thread.join();
}

void TPingThread::Execute() {
    while (!Terminated) {
        const TWaitResult waited = Event.WaitFor(std::numeric_limits<uint32_t>::max());
        if (waited == TWaitResult::TimedOut) continue;
        if (waited != TWaitResult::Signalled) break;
        // Cleared before the ping, so that a signal arriving while the ping runs is kept for the
        // next round.
        Event.Clear();
        // The destructor wakes the thread with the same event; this second look keeps it from
        // sending a last ping.
        if (Terminated) break;
        Client.Ping();
    }
}

// --- Life ----------------------------------------------------------------------------------------

TSocketClient::TSocketClient(TDataSession& session) : Session(session) {}

TSocketClient::~TSocketClient() {
    // The keep-alive thread works on this object, so it must be gone before the connection and the
    // members are.
    StopKeepAlive();
    try {
        // An exception that left the destructor would end the process, so a failure to disconnect
        // stops here.
        Disconnect(Session);
    } catch (...) {
    }
}

std::string TSocketClient::GetServerAddress() {
    return Session.RemoteHost.empty() ? Session.RemoteAddress : Session.RemoteHost;
}

TFrameOptions TSocketClient::Framing() const {
    TFrameOptions options;
    options.Compression = Session.RemoteCompression;
    options.PeerVersion = Session.RemoteEngineVersion;
    // Without a context frames travel unenciphered. That is the case when the session does not
    // encrypt, and during Announce, which suspends the cipher for its own exchange.
    options.CipherContext = Session.RemoteEncryption() && !EncryptionSuspended ? Cipher.Get() : nullptr;
    options.MaxFrameLength = Session.RemoteMaxFrameLength;
    return options;
}

void TSocketClient::Trace(TTraceKind kind, uint32_t milliseconds, uint16_t code, int32_t size) {
    if (Quiet() || !Session.RemoteTrace) return;
    TTraceRecord record;
    record.TraceDateTime = Now();
    record.TraceKind = kind;
    record.TraceMilliseconds = milliseconds;
    record.TraceEncrypted = Session.RemoteEncryption() ? 1 : 0;
    record.TraceCompression = Session.RemoteCompression;
    record.TraceHost.Set(Session.RemoteHost);
    record.TraceAddress.Set(Session.RemoteAddress);
    record.TracePort = Session.RemotePort;
    record.TraceService.Set(Session.RemoteService);
    record.TraceUser.Set(Session.RemoteUser);
    // The meaning of code follows the kind: a request code for a sent request, a status for a
    // received reply. Other kinds leave these fields unset.
    if (kind == tkRequestSent) {
        record.TraceRequestCode = code;
        record.TraceRequestName.Set(TDataEngine::GetRequestName(code));
        record.TraceRequestSize = size;
    } else if (kind == tkReplyReceived) {
        record.TraceReplyStatus = code;
        record.TraceReplyStatusName.Set(TDataEngine::GetErrorName(code));
        record.TraceReplySize = size;
    }
    Session.DeliverTrace(record);
}

// --- Connection ------------------------------------------------------------------------------------

void TSocketClient::OpenSocket(TTraceKind kind) {
    const uint32_t start = vdblb::GetTickCount();
    if (!Socket.Open(Session.RemoteHost, Session.RemoteAddress, Session.RemotePort, Session.RemoteService,
                     TimeoutMilliseconds(Session))) {
        // errno is saved before Disconnect, whose system calls may overwrite it.
        Session.SetSocketError(errno);
        Disconnect(Session);
        Session.Engine().RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = GetServerAddress()});
    }
    // Set only after the socket opened, so the Disconnect on the failure path above closes it
    // without tracing a disconnection that had no connection.
    Connected = true;
    Trace(kind, vdblb::ElapsedTicks(start, vdblb::GetTickCount()));
}

void TSocketClient::Connect(TDataSession&) {
    TRemoteSection section(Session);
    // A second call on a live connection changes nothing.
    if (Connected) return;
    StopAsking = false;
    OpenSocket(tkConnect);
    try {
        // The cipher is prepared even when the session does not encrypt its frames: ExchangeLogin
        // always enciphers the login block with it, and RestoreConnection takes its presence as
        // the sign of an earlier connect.
        const TDigest key = MD5OfString(Session.RemoteEncryptionPassword());
        Cipher = Session.Engine().CryptoInit(key.data(), static_cast<int32_t>(key.size()));
    } catch (...) {
        Disconnect(Session);
        Session.Engine().RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = GetServerAddress()});
    }
    // Stands outside the try block because Announce disconnects by itself on failure and its own
    // error should reach the caller unchanged.
    Announce(REQUEST_CONNECTPARAMS);
}

void TSocketClient::Disconnect(TDataSession&) {
    TCriticalSectionGuard guard(Session.RemoteLock);
    if (Connected) {
        Socket.Close();
        Connected = false;
        Trace(tkDisconnect, 0);
    }
    // Closes the socket also when Connected is false, as after an attempt to open it that failed.
    Socket.Close();
}

void TSocketClient::Announce(TRequestCode code) {
    // This exchange tells the server whether the session encrypts, so neither the request nor its
    // reply can depend on the cipher yet. Framing reads the flag for both directions, which is why
    // it is lowered only after ExchangeOnce or on an error.
    EncryptionSuspended = true;
    try {
        Session.SetRequestCode(code);
        Session.BeginRequestBody();
        const int64_t version = ClientVersion;
        Session.AppendRequestValue(&version, 8);
        // A reconnect names the server session to return to, with the number the last
        // REQUEST_CONNECTPARAMS reply gave. The values are positional, so it must stay between the
        // version and the encryption flag.
        if (code == REQUEST_RECONNECT) Session.AppendRequestValue(&SessionId, 4);
        const uint8_t encrypted = Session.RemoteEncryption() ? 1 : 0;
        Session.AppendRequestValue(&encrypted, 1);
        // A process 1234 on a machine named HOST gives "HOST1234".
        const std::string identity = vdblb::GetMachineName() + std::to_string(vdblb::GetProcessId());
        Session.AppendRequestValue(identity.data(), static_cast<int32_t>(identity.size()));
        const auto thread = static_cast<int32_t>(vdblb::GetThreadId());
        Session.AppendRequestValue(&thread, 4);
        Session.PackRequest();
        ExchangeOnce();
        EncryptionSuspended = false;
        if (Session.GetReplyStatus() != 0) {
            // Separates a refusal by a server that answered from a connection that broke;
            // RestoreConnection renews the session only after a refusal.
            RefusedByServer = true;
            Session.RaiseReplyError();
        }
        // Only this reply is read for values, and they must be taken in this order. A reconnect
        // keeps the session number and versions it already has.
        if (code == REQUEST_CONNECTPARAMS) {
            ReadReplyExactly(Session, &SessionId, 4);
            int64_t serverVersion = 0;
            ReadReplyExactly(Session, &serverVersion, 8);
            Session.RemoteEngineVersion =
                static_cast<int32_t>(std::clamp<int64_t>(serverVersion, 0, std::numeric_limits<int32_t>::max()));
            Revision = 0;
            // Servers below ServerVersionRevision are not asked for a revision, which then stays
            // 0; reading one regardless would take the value that follows.
            if (Session.RemoteEngineVersion >= ServerVersionRevision) ReadReplyExactly(Session, &Revision, 4);
            Session.ReadReplyValue(nullptr, 0);  // the server's edition text
        }
    } catch (...) {
        EncryptionSuspended = false;
        Disconnect(Session);
        throw;
    }
}

void TSocketClient::ExchangeOnce() {
    // Sends and waits once, with no retry here: Announce and ExchangeLogin are themselves steps of
    // restoring a connection.
    Session.SendRequest();
    int32_t kind = 0;
    Session.ReceiveReply(kind);
}

void TSocketClient::RestoreConnection(TDataSession&) {
    TRemoteSection section(Session);
    // Once the owner has refused for good, later calls abort without asking again, until Connect
    // clears the flag.
    if (StopAsking) Abort();
    if (Session.HasReconnectHandler()) {
        // The keep-alive asks nobody: the owner's next request will.
        if (Quiet()) return;
        bool continueOn = true;
        bool stopAsking = StopAsking;
        Session.AskReconnect(continueOn, stopAsking);
        if (!continueOn) {
            // The wish not to be asked again is kept only together with a refusal; agreeing to go
            // on resets it below.
            StopAsking = stopAsking;
            Abort();
        }
        StopAsking = false;
    }
    if (Connected) return;
    // Only a session that once connected has a server session to return to.
    if (!Cipher) Session.Engine().RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = GetServerAddress()});
    // After a renewal that broke off, SessionId may belong to a server session that was never
    // logged in or lacks its state, so returning to it is skipped and the renewal starts over.
    if (!RenewalPending) {
        OpenSocket(tkReconnect);
        // Cleared just before the attempt, so the test in the handler speaks of this reconnect and
        // not of an older one.
        RefusedByServer = false;
        try {
            Announce(REQUEST_RECONNECT);
            return;
        } catch (const EVdbEngineError&) {
            // A server that restarted no longer knows the session: the owner
            // logs in afresh, never the keep-alive.
            if (!RefusedByServer || !LoggedIn || Quiet()) throw;
        }
    }
    // The keep-alive gets here only with a renewal pending, since a failed reconnect has already
    // been rethrown for it.
    if (Quiet()) Session.Engine().RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = GetServerAddress()});
    RenewSession();
}

void TSocketClient::RenewSession() {
    // Raised before the first step and lowered after the last, so a failure at any point between
    // leaves it set for RestoreConnection.
    RenewalPending = true;
    OpenSocket(tkConnect);
    Announce(REQUEST_CONNECTPARAMS);
    try {
        // The login comes before RenewRemoteState, which works in the new server session. Both are
        // guarded together because the connection must not stay open with only one of them done.
        ExchangeLogin(true);
        Session.RenewRemoteState();
    } catch (...) {
        // Half renewed: the next restore starts the renewal again.
        Disconnect(Session);
        throw;
    }
    RenewalPending = false;
}

void TSocketClient::Login(TDataSession&) {
    {
        TRemoteSection section(Session);
        // Login needs a completed Connect: the socket for the exchange and the cipher for the
        // login block.
        if (!Connected || !Cipher) Session.Engine().RaiseError(VDB_REMOTECONNECT, {.RemoteAddress = GetServerAddress()});
        ExchangeLogin(false);
        LoggedIn = true;
    }
    // Runs after the section has been left and LoggedIn is set, without which StartKeepAlive does
    // nothing.
    StartKeepAlive();
}

void TSocketClient::ExchangeLogin(bool renewal) {
    // At most three attempts. The first uses the session's name and password, or those of the last
    // successful login for a renewal; later ones ask the user. Only VDB_REMOTEINVLOGIN leads to
    // another attempt, any other failure ends the loop at once.
    for (int attempt = 1;; ++attempt) {
        // The texts are cut because the login block holds the length of each in a single byte.
        std::string user = CutUtf8(Session.RemoteUser, MaxSessionText);
        std::string password = CutUtf8(Session.RemotePassword, MaxSessionText);
        if (renewal && attempt == 1) {
            user = LoginUser;
            password = LoginPassword;
        }
        if (attempt > 1 || user.empty() || password.empty()) {
            if (!Session.AskRemoteLogin(user, password)) {
                Disconnect(Session);
                Session.Engine().RaiseError(VDB_REMOTEINVLOGIN,
                                            {.RemoteAddress = GetServerAddress(), .UserName = user});
            }
        }
        // The length of each text, the text, zeros to a whole number of
        // cipher blocks; the block is always enciphered.
        const auto length = static_cast<int32_t>(vdblb::RoundUpToMultiple(
            static_cast<int64_t>(user.size() + password.size() + 2), FrameAlignment));
        std::vector<uint8_t> block(static_cast<std::size_t>(length), 0);
        // For a name of 4 bytes and a password of 6, byte 0 holds 4, bytes 1 to 4 the name, byte 5
        // holds 6, bytes 6 to 11 the password, and zeros fill the rest.
        block[0] = static_cast<uint8_t>(user.size());
        std::memcpy(block.data() + 1, user.data(), user.size());
        block[1 + user.size()] = static_cast<uint8_t>(password.size());
        std::memcpy(block.data() + 2 + user.size(), password.data(), password.size());
        Session.Engine().EncryptBuffer(Cipher.Get(), block.data(), length);

        Session.SetRequestCode(REQUEST_LOGIN);
        Session.BeginRequestBody();
        Session.AppendRequestValue(&length, 4);
        Session.AppendRequestValue(block.data(), length);
        Session.PackRequest();
        ExchangeOnce();
        const uint16_t status = Session.GetReplyStatus();
        if (status == 0) {
            // Remembered only once the server has accepted them, so that RenewSession can log in
            // again without asking.
            LoginUser = user;
            LoginPassword = password;
            return;
        }
        if (status == VDB_REMOTEINVLOGIN) {
            // The rejected texts are forgotten, so the next attempt starts with empty ones and
            // asks for both.
            Session.RemoteUser.clear();
            Session.RemotePassword.clear();
            if (attempt < 3) continue;
        }
        Disconnect(Session);
        Session.Engine().RaiseError(status, {.RemoteAddress = GetServerAddress(), .UserName = user});
    }
}

void TSocketClient::SendWithoutReply(TRequestCode code) noexcept {
    // The request is built anew for each try, since restoring the connection in between sends
    // requests of its own through the same session buffers.
    auto send = [&] {
        Session.SetRequestCode(code);
        Session.BeginRequestBody();
        Session.PackRequest();
        Session.SendRequest();
    };
    try {
        if (!Connected) RestoreConnection(Session);
        // RestoreConnection may return without a connection, as it does for the keep-alive when
        // there is a reconnect handler.
        if (!Connected) return;
        try {
            send();
            return;
        } catch (const Exception&) {
        }
        // One failed send is answered by one restore and one more try; a second failure is given
        // up.
        RestoreConnection(Session);
        if (Connected) send();
    } catch (...) {
        // Nothing waits for this request: its failure ends here.
    }
}

void TSocketClient::Logout(TDataSession&) noexcept {
    if (!LoggedIn) return;
    // Must come before the section is entered. Stopping waits for the ping thread, and that thread
    // may itself be waiting for the section, so holding it here would block both.
    StopKeepAlive();
    LoginUser.clear();
    LoginPassword.clear();
    RenewalPending = false;
    try {
        TRemoteSection section(Session);
        SendWithoutReply(REQUEST_LOGOUT);
        LoggedIn = false;
        Disconnect(Session);
    } catch (...) {
    }
    // Repeated for the path where an exception skipped the assignment above.
    LoggedIn = false;
}

// --- Keep-alive --------------------------------------------------------------------------------------

void TSocketClient::StartKeepAlive() {
    if (!LoggedIn || !Session.RemotePing() || PingThread != nullptr) return;
    PingInProgress = false;
    // The thread is created before the timer is enabled, because each tick uses PingThread without
    // checking it.
    PingThread = std::make_unique<TPingThread>(*this);
    Session.KeepAliveTimer.SetOnTimer([this](TThreadTimer&) {
        // exchange returns the former value, so a tick that falls into an unfinished ping is
        // dropped instead of queuing another one. Ping lowers the flag.
        if (PingInProgress.exchange(true)) return;
        PingThread->Signal();
    });
    Session.KeepAliveTimer.SetInterval(uint32_t{Session.RemotePingInterval()} * 1000);
    Session.KeepAliveTimer.SetEnabled(true);
}

void TSocketClient::StopKeepAlive() {
    // Disabling waits for a tick that is running; the thread goes after it.
    Session.KeepAliveTimer.SetEnabled(false);
    PingThread.reset();
}

void TSocketClient::KeepAliveChanged(TDataSession&) {
    // A running keep-alive would ignore new settings, as StartKeepAlive returns early while a
    // thread exists and reads the interval only when it starts.
    StopKeepAlive();
    StartKeepAlive();
}

void TSocketClient::Ping() noexcept {
    try {
        TRemoteSection section(Session);
        // Raised only after the section is entered, so a request of the owner still running there
        // is not taken for a keep-alive midway.
        InKeepAlive = true;
        SendWithoutReply(REQUEST_PING);
        InKeepAlive = false;
    } catch (...) {
        InKeepAlive = false;
    }
    // Lowered last and after failures too; left raised, it would make the timer drop all further
    // ticks.
    PingInProgress = false;
}

// --- Frames --------------------------------------------------------------------------------------------

void TSocketClient::PackRequest(TDataSession&, TRequestCode code, std::vector<uint8_t>& frame, int32_t bodyLength,
                                TFrameHeader& header) {
    header = PackFrame(Session.Engine(), frame, bodyLength, code, Framing());
}

void TSocketClient::FailConnection() {
    // Callers store the socket error first and count on this method not returning, for they go on
    // to use byte counts that would be invalid.
    Disconnect(Session);
    Session.Engine().RaiseError(VDB_REMOTECOMMLOST, {.RemoteAddress = GetServerAddress()});
}

void TSocketClient::SendRequest(TDataSession&, const std::vector<uint8_t>& frame) {
    SendFrame(frame, Session.GetRequestCode());
}

void TSocketClient::SendFrame(const std::vector<uint8_t>& frame, uint16_t code) {
    const uint32_t start = vdblb::GetTickCount();
    const std::size_t total = frame.size();
    const int32_t step = Session.GetProgressStepPercent();
    if (!Quiet()) Session.ReportSendProgress(0, 0);
    std::size_t sent = 0;
    int32_t reported = 0;
    while (Connected && sent < total) {
        // The socket may take fewer bytes than offered; the next round continues behind those it
        // took.
        const std::ptrdiff_t taken = Socket.Send(frame.data() + sent, std::min(WireChunkSize, total - sent));
        if (taken <= 0) {
            Session.SetSocketError(errno);
            break;
        }
        sent += static_cast<std::size_t>(taken);
        const uint16_t percent = Percent(sent, total);
        // With a step of 10 and the last report at 37, the next comes at 47 or later. The final
        // chunk is left out here because the report of 100 follows the loop.
        if (!Quiet() && percent >= reported + step && sent < total) {
            reported = percent;
            Session.ReportSendProgress(static_cast<int32_t>(sent), percent);
        }
    }
    // Catches a failed send as well as a connection that was dropped while the loop ran.
    if (sent < total) FailConnection();
    if (!Quiet()) Session.ReportSendProgress(static_cast<int32_t>(total), 100);
    Trace(tkRequestSent, vdblb::ElapsedTicks(start, vdblb::GetTickCount()), code, static_cast<int32_t>(total));
}

void TSocketClient::ReceiveExactly(uint8_t* at, std::size_t count, uint32_t start, int32_t timeoutMs) {
    while (count > 0) {
        // All rounds share one deadline counted from start: with 30000 allowed and 12000 gone, the
        // next wait is at most 18000. The test before the wait keeps that difference above zero.
        const uint32_t elapsed = vdblb::ElapsedTicks(start, vdblb::GetTickCount());
        if (elapsed >= static_cast<uint32_t>(timeoutMs)) FailConnection();
        const int ready = Socket.WaitReadable(timeoutMs - static_cast<int32_t>(elapsed));
        if (ready <= 0) {
            if (ready < 0) Session.SetSocketError(errno);
            FailConnection();
        }
        const std::ptrdiff_t got = Socket.Receive(at, count);
        if (got <= 0) {
            // A result of 0 means the peer closed the connection, which leaves no error code to
            // store.
            if (got < 0) Session.SetSocketError(errno);
            FailConnection();
        }
        at += got;
        count -= static_cast<std::size_t>(got);
    }
}

TSocketClient::TFrameResult TSocketClient::ReceiveFrame(std::vector<uint8_t>& frame, TFrameFields& fields) {
    const int32_t timeoutMs = TimeoutMilliseconds(Session);
    const int ready = Socket.WaitReadable(timeoutMs);
    // Reported only while no byte of the reply has arrived, so the caller can wait again without
    // losing its place in the stream. A time-out later in the frame ends the connection.
    if (ready == 0) return TFrameResult::TimedOut;
    if (ready < 0) {
        Session.SetSocketError(errno);
        FailConnection();
    }
    // From its first byte on, the whole frame must come within the time-out.
    const uint32_t start = vdblb::GetTickCount();
    if (!Quiet()) Session.ReportReceiveProgress(0, 0);
    const TFrameOptions framing = Framing();
    frame.resize(FramePrefixSize);
    ReceiveExactly(frame.data(), FramePrefixSize, start, timeoutMs);
    uint32_t total = 0;
    // The total length is checked before it bounds the loop below. After a bad prefix the start of
    // the next frame is unknown, so the connection cannot be kept.
    if (CheckFramePrefix(Session.Engine(), frame.data(), framing, total) != TFrameCheck::Ok) FailConnection();

    // The buffer grows with what arrives, never ahead of it.
    const int32_t step = Session.GetProgressStepPercent();
    int32_t reported = 0;
    std::size_t received = FramePrefixSize;
    while (received < total) {
        const std::size_t chunk = std::min<std::size_t>(WireChunkSize, total - received);
        frame.resize(received + chunk);
        const uint32_t elapsed = vdblb::ElapsedTicks(start, vdblb::GetTickCount());
        if (elapsed >= static_cast<uint32_t>(timeoutMs)) FailConnection();
        const int readable = Socket.WaitReadable(timeoutMs - static_cast<int32_t>(elapsed));
        if (readable <= 0) {
            if (readable < 0) Session.SetSocketError(errno);
            FailConnection();
        }
        const std::ptrdiff_t got = Socket.Receive(frame.data() + received, chunk);
        if (got <= 0) {
            if (got < 0) Session.SetSocketError(errno);
            FailConnection();
        }
        received += static_cast<std::size_t>(got);
        // Cuts off the part of the chunk that did not arrive. With 3000 bytes received into a
        // chunk of 8000, 5000 are removed, and the next chunk follows without a gap.
        frame.resize(received);
        const uint16_t percent = Percent(received, total);
        if (!Quiet() && percent >= reported + step && received < total) {
            reported = percent;
            Session.ReportReceiveProgress(static_cast<int32_t>(received), percent);
        }
    }
    if (!Quiet()) Session.ReportReceiveProgress(static_cast<int32_t>(total), 100);

    switch (UnpackFrame(Session.Engine(), frame, framing, fields)) {
        case TFrameCheck::Ok: break;
        // The whole frame has been read, so the stream still stands at a frame boundary and the
        // connection stays open; only this reply is lost.
        case TFrameCheck::BadBody: Session.Engine().RaiseError(VDB_UNCOMPRESS);
        default: FailConnection();
    }
    Trace(tkReplyReceived, vdblb::ElapsedTicks(start, vdblb::GetTickCount()), fields.Code,
          static_cast<int32_t>(total));
    return TFrameResult::Complete;
}

void TSocketClient::ReceiveReply(TDataSession&, std::vector<uint8_t>& reply, int32_t& replyLength, uint16_t& status,
                                 int32_t& callbackKind) {
    // Loops until a real reply comes. Callbacks the session can answer itself are handled in
    // between, and the caller never sees them.
    for (;;) {
        TFrameFields fields;
        if (ReceiveFrame(reply, fields) == TFrameResult::TimedOut) {
            const bool asked = !Quiet() && Session.HasTimeoutHandler();
            // Staying connected grants another full time-out. Otherwise the connection is closed,
            // and an owner who was asked gets a silent abort, while without a question the loss is
            // raised as an error.
            if (asked && Session.AskStayConnected()) continue;
            Disconnect(Session);
            if (asked) Abort();
            Session.Engine().RaiseError(VDB_REMOTECOMMLOST, {.RemoteAddress = GetServerAddress()});
        }
        status = fields.Code;
        // The length includes the frame header, behind which the values start.
        replyLength = static_cast<int32_t>(reply.size());
        callbackKind = 0;
        if (status != VDB_REMOTECALLBACK) return;
        TFrameValues values(Session.Engine(), reply, FrameHeaderSize);
        callbackKind = values.Exactly<int16_t>();
        if (callbackKind == CallbackPassword) {
            SendCallbackAnswer(Session.RequestPassword() ? 1 : 0);
        } else if (callbackKind == CallbackProcedureProgress) {
            const std::string text = CutUtf8(values.Next(), MaxSessionText);
            const auto percent = values.Exactly<uint16_t>();
            // The server's own abort flag is the starting value the handler may change; the result
            // goes back as the answer. The three values must be read in the order they were sent.
            bool abort = values.Exactly<uint8_t>() != 0;
            Session.ReportProcedureProgress(text, percent, abort);
            SendCallbackAnswer(abort ? 1 : 0);
        } else {
            // Any other kind goes to the caller, with callbackKind set and the frame still in
            // reply, and no answer has been sent for it.
            return;
        }
    }
}

void TSocketClient::SendCallbackAnswer(uint8_t answer) {
    // One value: its length 1, then the byte.
    std::vector<uint8_t> frame(FrameHeaderSize + 5, 0);
    // Only the lowest byte of the 32-bit length is set, the other three stay 0, so the body is 4
    // bytes of length and 1 of value. The header space in front is left for PackFrame.
    frame[FrameHeaderSize] = 1;
    frame[FrameHeaderSize + 4] = answer;
    PackFrame(Session.Engine(), frame, 5, REQUEST_CALLBACKRESPONSE, Framing());
    SendFrame(frame, REQUEST_CALLBACKRESPONSE);
}

}  // namespace vesora
