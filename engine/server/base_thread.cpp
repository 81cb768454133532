/*
 * Serves one client connection: it waits for a frame, decodes it, hands the request to the derived
 * class's DispatchRequest and sends the reply, until the connection ends or the thread is
 * terminated. Reader, Writer, the request code and the reply status describe the one exchange in
 * progress; a callback to the client sets them aside, runs a nested exchange on the same socket
 * and puts them back. A reply needs BeginReply before its body and FinishReply before SendFrame.
 * Frames travel unenciphered until the first reply has been sent, and after that through the
 * connection's own cipher if the client asked for it.
 */
#include "engine/server/base_thread.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/os_services.h"
#include "engine/core/request_codes.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

// Request and reply frames move in chunks of at most this many bytes.
constexpr std::size_t SocketChunk = 65536;
// Error codes answered without a log entry: the client meets them in
// ordinary work (a deleted record, no current record, no such record, a key
// already present).
constexpr TErrorCode QuietErrors[] = {VDB_KEYORRECDELETED, VDB_NOCURRREC, VDB_RECNOTFOUND, VDB_KEYVIOL};

// A steady clock, so deadlines do not shift when the system time is set. Its starting point is
// arbitrary, and only differences between two values mean anything.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives nullptr for an exception of another type and also for a null pointer, which dynamic_cast
// passes through; WriteErrorBody relies on both.
const EVdbEngineError* AsEngineError(const std::exception* error) {
    return dynamic_cast<const EVdbEngineError*>(error);
}

// The connection's own cipher context: the chain state of a context must not
// be shared between threads.
TCipherContext PrivateCipher(TDataServer& server) {
    // The shared context is copied byte for byte. If there is none, or malloc fails, a new context
    // is set up from the MD5 digest of the encryption password.
    const TCipherContext& shared = server.CipherContext();
    if (shared && shared.Size() > 0) {
        void* copy = std::malloc(static_cast<std::size_t>(shared.Size()));
        if (copy != nullptr) {
            std::memcpy(copy, shared.Get(), static_cast<std::size_t>(shared.Size()));
            return TCipherContext(copy, shared.Size());
        }
    }
    const TDigest digest = MD5OfString(server.Settings().EncryptionPassword);
    return server.Engine().CryptoInit(digest.data(), static_cast<int32_t>(digest.size()));
}

}  // namespace

TBaseThread::TBaseThread(TDataServer& server, TDataClientSocket& socket, const std::atomic<bool>& terminated)
    : Server_(server), Socket(socket), Terminated_(terminated), Reader(server.Engine()) {}

TBaseThread::~TBaseThread() = default;

TDataEngine& TBaseThread::Engine() const { return Server_.Engine(); }

// Closes the socket only. The loop in ClientExecute ends when its next receive fails or
// Terminated() turns true, and ConnectionEnded runs after that.
void TBaseThread::CloseConnection() { Socket.Close(); }

// Read from the configuration on each call, so a changed time-out reaches an open connection at
// its next wait.
int32_t TBaseThread::ConnectTimeoutSeconds() const {
    TServerConfig config;
    Server_.Configuration().GetConfig(config);
    return config.ConnectTimeout;
}

// --- The connection loop -------------------------------------------------------------------------

void TBaseThread::ClientExecute() {
    if (Terminated()) return;
    try {
        ConnectionStarted();
        while (!Terminated()) {
            // Bad is the starting value so that an exception in ReceiveFrame, once logged, ends
            // the connection just as a broken frame does.
            TFrameResult received = TFrameResult::Bad;
            try {
                received = ReceiveFrame();
            } catch (const std::exception& error) {
                Log(TLogKind::Error, lcRequestFailure, std::string("Internal error receiving request [") + error.what() + "]");
            }
            if (received != TFrameResult::Complete) {
                // SendRefusal only builds the frame, so it is sent here by SendLast, before the
                // socket is closed, to tell the client why it has to go.
                if (Socket.PushedOut()) {
                    SendRefusal(VDB_REMOTEMAXCONNECT);
                    Socket.SendLast(Writer.Frame().data(), Writer.Frame().size());
                }
                CloseConnection();
                break;
            }
            // Set from the complete request until its reply is done. The catch below lets a
            // standard exception reach the reset as well.
            Socket.Serving = true;
            try {
                ProcessRequest();
            } catch (const std::exception& error) {
                Log(TLogKind::Error, lcRequestFailure,
                    std::string("Internal error processing request [") + error.what() + "]");
                CloseConnection();
            }
            Socket.Serving = false;
        }
    } catch (const std::exception& error) {
        Log(TLogKind::Error, lcRequestFailure, std::string("Internal error [") + error.what() + "]");
        CloseConnection();
    }
    // Reached also after ConnectionStarted or the loop has failed with a standard exception. The
    // separate try keeps a failure of the clean-up from leaving this method.
    try {
        ConnectionEnded();
    } catch (const std::exception& error) {
        Log(TLogKind::Error, lcRequestFailure, std::string("Internal error [") + error.what() + "]");
    }
}

void TBaseThread::ConnectionStarted() {
    ThreadId = vdblb::GetThreadId();
    FirstFrame = true;
    Session_ = nullptr;
    DisconnectAfterReply = false;
    RemoteAddress_ = CutUtf8(Socket.RemoteAddress(), MaxWireText);
    ClientIdentity_.clear();
    ClientThreadValue_ = 0;
    ClientVersion_ = 0;
    Encrypted_ = false;
    ReplyLevel = 0;
    RequestCode_ = 0;
    CallbackDepth = 0;
    Cipher = PrivateCipher(Server_);
    LoggedIn = false;
    FailedLogins = 0;
    const int32_t loginDeadline = Server_.Environment().LoginDeadlineMs;
    // 0 means no deadline, which WaitLimitMs tests for. A setting of 30000 gives a moment 30
    // seconds from now, and later requests do not move it.
    LoginDeadline = loginDeadline > 0 ? NowMs() + loginDeadline : 0;
}

// The session is still bound at this point; letting it go is left to the derived class, as
// TAdminThread does after calling this.
void TBaseThread::ConnectionEnded() {
    RequestCode_ = 0;
    Cipher = TCipherContext();
    ShrinkWireBuffer(RequestFrame);
    ShrinkWireBuffer(Writer.Frame());
}

void TBaseThread::SetClient(int64_t version, bool encrypted, std::string identity, uint32_t threadValue) {
    ClientVersion_ = version;
    Encrypted_ = encrypted;
    ClientIdentity_ = std::move(identity);
    ClientThreadValue_ = threadValue;
}

// Reads what CONNECT and RECONNECT have in common, in the order the client wrote it; the handle is
// present in a RECONNECT only, and reading it for a CONNECT would shift the fields behind it. A
// connection that already has a session gets the invalid-request reply and false, and the caller
// then just returns without closing.
bool TBaseThread::ReadClient(bool reconnect, uint32_t& handle) {
    if (Session_ != nullptr) {
        SendInvalidRequest();
        return false;
    }
    const int64_t version = Reader.ReadVersion();
    handle = reconnect ? static_cast<uint32_t>(Reader.ReadInt32()) : 0;
    const bool encrypted = Reader.ReadFlag();
    std::string identity = Reader.ReadText();
    const auto threadValue = static_cast<uint32_t>(Reader.ReadInt32());
    SetClient(version, encrypted, std::move(identity), threadValue);
    return true;
}

void TBaseThread::WriteConnectReply(const TBaseSession& session) {
    Writer.WriteInt32(static_cast<int32_t>(session.Handle()));
    Writer.WriteVersion(ServerVersion);
    // The revision stands before the edition text, so a client that does not expect it would take
    // its bytes for the start of that field.
    if (ClientVersion_ >= ClientVersionRevision) Writer.WriteInt32(ServerRevision);
    Writer.WriteField(ServerEditionText, static_cast<int32_t>(sizeof ServerEditionText - 1));
}

// Tries until the session is taken, found missing or the time is up. The user's connection place
// is taken before the session and given back if the session cannot be had, so repeated rounds hold
// one place at most. userName stays empty for a session that never logged in, which needs no
// place.
TBaseThread::TReattach TBaseThread::ReattachSession(uint32_t handle, bool admin, std::string& userName) {
    TConfiguration& configuration = Server_.Configuration();
    // The old connection is closed at the first look; its thread lets the
    // session go when it notices. That wait is bounded by the time-out.
    const int64_t deadline = NowMs() + int64_t{ConnectTimeoutSeconds()} * 1000;
    for (;;) {
        userName.clear();
        const TReconnectLookup found = Server_.LookupReconnectSession(*this, handle, admin, userName);
        if (found == TReconnectLookup::NotFound) return TReattach::NotFound;
        if (found == TReconnectLookup::Free) {
            if (!userName.empty() && !configuration.AddUserConnection(userName)) return TReattach::UserLimit;
            bool busy = false;
            const bool taken = admin ? Server_.ReconnectAdminSession(*this, handle, busy)
                                     : Server_.ReconnectSession(*this, handle, busy);
            if (taken) return TReattach::Accepted;
            if (!userName.empty()) configuration.RemoveUserConnection(userName);
            // busy separates two failures: a session that is in use again is worth another round,
            // one that has gone is not.
            if (!busy) return TReattach::NotFound;
        }
        // The deadline is tested after an attempt, so even a time-out of 0 gets one lookup.
        if (NowMs() >= deadline || Terminated()) return TReattach::NotFound;
        std::this_thread::sleep_for(std::chrono::milliseconds(ReconnectRetryMs));
    }
}

bool TBaseThread::CheckLoginCredentials(std::string& userName) {
    const int32_t length = Reader.ReadInt32();
    // The credentials are enciphered in whole blocks of 8 bytes: a length of 24 passes the block
    // test, 20 does not. The upper limit must be checked before ReadBlock, since the array has a
    // fixed size.
    if (length <= 0 || length > MaxCredentialsLength || length % 8 != 0) Engine().RaiseError(VDB_REMOTEINVREQUEST);
    std::array<uint8_t, MaxCredentialsLength> block{};
    Reader.ReadBlock(block.data(), length);
    Engine().DecryptBuffer(Cipher.Get(), block.data(), length);
    // A length byte and the user name, a length byte and the password.
    const std::size_t userLength = block[0];
    const std::size_t passwordAt = 1 + userLength;
    // With length 16 and a name of 4 bytes, passwordAt is 5, and 5 + 1 plus the password length
    // may reach 16, so up to 10 bytes fit. The first test must come first: block[passwordAt] may
    // be read only when it lies inside the block. Bytes left over after the password are accepted
    // as padding.
    if (passwordAt >= static_cast<std::size_t>(length) ||
        passwordAt + 1 + block[passwordAt] > static_cast<std::size_t>(length)) {
        explicit_bzero(block.data(), block.size());
        Engine().RaiseError(VDB_REMOTEINVREQUEST);
    }
    userName.assign(reinterpret_cast<const char*>(block.data() + 1), userLength);
    std::string password(reinterpret_cast<const char*>(block.data() + passwordAt + 1), block[passwordAt]);
    // The clear text is wiped once both strings are copied. explicit_bzero is used because a plain
    // memset on a buffer that is not read again may be optimised away.
    explicit_bzero(block.data(), block.size());

    // The wait comes before the check, for the right password as for a wrong one.
    TLoginThrottle& throttle = Server_.LoginThrottle();
    // Asked before this attempt is counted, so the earlier attempts alone decide whether
    // RefuseLogin stays quiet about it.
    LoginFailureQuiet = throttle.Slowed(RemoteAddress_);
    LoginBurstStarts = false;
    const int64_t delay = throttle.TakeDelay(RemoteAddress_, userName);
    if (delay > 0) {
        if (Server_.Environment().LoginPause) {
            Server_.Environment().LoginPause(delay);
        } else {
            // Sleeps in steps of at most 100 ms, so a thread told to terminate stops soon: a delay
            // of 250 is slept as about 100, 100 and 50.
            for (const int64_t end = NowMs() + delay; !Terminated() && NowMs() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(100, end - NowMs())));
        }
    }
    const bool valid = Server_.Configuration().CheckUserPassword(userName, password);
    explicit_bzero(password.data(), password.size());
    if (valid) {
        throttle.Succeeded(RemoteAddress_, userName);
    } else {
        LoginBurstStarts = throttle.Failed(RemoteAddress_, userName);
        // Counts the wrong passwords of this connection; a correct one does not set the count
        // back. The flag lets the refusal reach the client before the close.
        if (++FailedLogins >= MaxLoginAttempts) SetDisconnectAfterReply();
    }
    return valid;
}

// Uses the two flags CheckLoginCredentials has just set, so it must follow that call. A failure
// from an address that was already slowed gets no ordinary entry; the failure that starts the
// slowing gets a second one saying so.
void TBaseThread::RefuseLogin(uint16_t status, const std::string& text, const std::string& userName) {
    if (!LoginFailureQuiet) Log(TLogKind::Warning, lcLoginRefused, text, &userName);
    if (LoginBurstStarts)
        Log(TLogKind::Warning, lcLoginRefused, "Login attempts from this address are slowed from now on", &userName);
    SendRefusal(status);
}

// A frame that cannot be decoded is not answered. A body that fails to decompress raises instead,
// outside ServeRequest's catch, so ClientExecute logs it and closes the connection.
void TBaseThread::ProcessRequest() {
    if (!DecodeRequest()) {
        CloseConnection();
        return;
    }
    ServeRequest();
    ShrinkWireBuffer(RequestFrame);
    ShrinkWireBuffer(Writer.Frame());
}

void TBaseThread::ServeRequest() {
    const uint16_t code = RequestCode_;
    BeginReply();
    try {
        // A handler may fail after writing part of its reply; SendErrorReply begins the reply
        // afresh, so nothing of that part is sent.
        DispatchRequest(code);
    } catch (...) {
        SendErrorReply(std::current_exception());
    }
    NoteLogin();
    // A PING leaves before FirstFrame is cleared, so one sent ahead of the CONNECT does not switch
    // the cipher on too early.
    if (Terminated() || code == REQUEST_PING) return;
    // Refusals and error replies have packed their frame already, and packing it a second time
    // would spoil it.
    if (!ReplyFinished) FinishReply();
    if (!SendFrame(Writer.Frame()) || DisconnectAfterReply) CloseConnection();
    // Cleared only after sending, because the reply to the first request must still go out
    // unenciphered.
    FirstFrame = false;
}

// --- Frames ----------------------------------------------------------------------------------------

int64_t TBaseThread::FrameLimit() const {
    // Without a logged-in user the small limit applies. A configured maximum below it is raised to
    // it, so a login cannot lower what the client may send.
    const TBaseSession* session = Session_;
    if (session == nullptr || session->UserName().empty()) return FrameLimitBeforeLogin;
    return std::max<int64_t>(Server_.Environment().MaxFrameSize, FrameLimitBeforeLogin);
}

// Reads exactly count bytes or returns false. A socket may deliver less than was asked for: with
// 10 wanted and 4 received, the next round asks for 6. The deadline covers the whole count, so a
// slow trickle of bytes does not extend it.
bool TBaseThread::ReceiveBytes(uint8_t* at, std::size_t count, int64_t deadline) {
    while (count > 0) {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !Socket.WaitForData(static_cast<int>(left)) || Terminated_) return false;
        const int32_t got = Socket.ReceiveBuf(at, static_cast<int32_t>(std::min(count, SocketChunk)));
        if (got <= 0) return false;
        at += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// Runs after each dispatched request, since a login shows only in the session's user name. It
// tells the socket once per connection, and LoggedIn then lifts the login deadline in WaitLimitMs.
void TBaseThread::NoteLogin() {
    if (LoggedIn) return;
    const TBaseSession* session = Session_;
    if (session == nullptr || session->UserName().empty()) return;
    LoggedIn = true;
    Socket.LoginCompleted();
}

// With 3000 ms left before the login deadline, a limit of 10000 becomes 3000; a deadline already
// past gives 0 and not a negative wait.
int64_t TBaseThread::WaitLimitMs(int64_t limitMs) const {
    if (LoggedIn || LoginDeadline == 0) return limitMs;
    return std::clamp<int64_t>(LoginDeadline - NowMs(), 0, limitMs);
}

// Nothing means that no byte came in time, Bad that a frame began but broke off or was rejected.
// RequestFrame holds a usable frame only after Complete.
TBaseThread::TFrameResult TBaseThread::ReceiveFrame() {
    RequestFrame.clear();
    // Until the session has logged in, the login deadline bounds every wait.
    const int timeoutMs = static_cast<int>(WaitLimitMs(int64_t{ConnectTimeoutSeconds()} * 1000));
    if (!Socket.WaitForData(timeoutMs)) return TFrameResult::Nothing;
    // From its first byte on, the whole frame must come within the time-out.
    const int64_t deadline = NowMs() + WaitLimitMs(int64_t{ConnectTimeoutSeconds()} * 1000);
    RequestFrame.resize(FramePrefixSize);
    if (!ReceiveBytes(RequestFrame.data(), FramePrefixSize, deadline)) return TFrameResult::Bad;
    TFrameOptions options;
    options.MaxFrameLength = FrameLimit();
    uint32_t total = 0;
    // The length in the prefix is checked against the frame limit before more is read, so total is
    // bounded before the buffer grows.
    if (CheckFramePrefix(Engine(), RequestFrame.data(), options, total) != TFrameCheck::Ok) return TFrameResult::Bad;
    // The buffer grows with what arrives, never ahead of it.
    std::size_t received = FramePrefixSize;
    while (received < total) {
        // With 150000 bytes still to come and full reads, the chunks are 65536, 65536 and 18928.
        const std::size_t chunk = std::min<std::size_t>(SocketChunk, total - received);
        GrowWireBuffer(RequestFrame, received + chunk);
        RequestFrame.resize(received + chunk);
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !Socket.WaitForData(static_cast<int>(left)) || Terminated_) return TFrameResult::Bad;
        const int32_t got = Socket.ReceiveBuf(RequestFrame.data() + received, static_cast<int32_t>(chunk));
        if (got <= 0) return TFrameResult::Bad;
        received += static_cast<std::size_t>(got);
        // After a short read the buffer is cut back to what really came, so the next chunk follows
        // directly behind it.
        RequestFrame.resize(received);
    }
    return TFrameResult::Complete;
}

bool TBaseThread::DecodeRequest() {
    TFrameOptions options;
    options.CipherContext = !FirstFrame && Encrypted_ ? Cipher.Get() : nullptr;
    options.MaxFrameLength = FrameLimit();
    TFrameFields fields;
    switch (UnpackFrame(Engine(), RequestFrame, options, fields)) {
        case TFrameCheck::Ok: break;
        case TFrameCheck::BadBody: Engine().RaiseError(VDB_UNCOMPRESS);
        default: return false;
    }
    RequestCode_ = fields.Code;
    // A value below 10 is the reply's compression level itself; a larger one carries the level in
    // its tens, so 61 gives 6.
    ReplyLevel = fields.CompressionByte < 10 ? fields.CompressionByte : static_cast<uint8_t>(fields.CompressionByte / 10);
    // The reader works on RequestFrame itself, between the header and the end of the body, so the
    // buffer must stay untouched while the request is being read.
    Reader.Reset(&RequestFrame, FrameHeaderSize, FrameHeaderSize + static_cast<std::size_t>(fields.BodyLength));
    return true;
}

// A send may take fewer bytes than offered, and the loop goes on from there. False means that the
// frame did not go out whole; the callers then close the connection, because the client could not
// tell where the next frame starts.
bool TBaseThread::SendFrame(const std::vector<uint8_t>& frame) {
    std::size_t sent = 0;
    while (sent < frame.size() && !Terminated()) {
        const std::size_t chunk = std::min(SocketChunk, frame.size() - sent);
        const int32_t done = Socket.SendBuf(frame.data() + sent, static_cast<int32_t>(chunk));
        if (done <= 0) break;
        sent += static_cast<std::size_t>(done);
    }
    return sent == frame.size();
}

// --- Replies -----------------------------------------------------------------------------------------

void TBaseThread::BeginReply() {
    Writer.Clear();
    ReplyStatus = 0;
    ReplyFinished = false;
}

void TBaseThread::FinishReply() {
    TFrameOptions options;
    options.Compression = ReplyLevel;
    // The client's version is held in 64 bits but goes into 32: a negative one becomes 0 and one
    // above 2147483647 becomes that limit, where a bare cast would wrap.
    options.PeerVersion = static_cast<int32_t>(std::clamp<int64_t>(ClientVersion_, 0, std::numeric_limits<int32_t>::max()));
    options.CipherContext = !FirstFrame && Encrypted_ ? Cipher.Get() : nullptr;
    PackFrame(Engine(), Writer.Frame(), Writer.BodyLength(), ReplyStatus, options);
    ReplyFinished = true;
}

// Writes eight texts in a fixed order with the message in sixth place. The client reads them by
// position, so a text added or moved here would shift the rest.
void TBaseThread::WriteErrorBody(const std::exception* error) {
    const EVdbEngineError* engineError = AsEngineError(error);
    if (engineError != nullptr) {
        Writer.WriteText(engineError->ErrorUserName);
        Writer.WriteText(engineError->ErrorDatabaseName);
        Writer.WriteText(vdblb::ExtractBaseFileName(engineError->ErrorTableName, Engine().Settings().TableDataExtension));
        Writer.WriteText(engineError->ErrorFieldName);
        Writer.WriteText(engineError->ErrorIndexName);
        Writer.WriteText(engineError->ErrorMessage);
        Writer.WriteText(engineError->ErrorProcedureName);
        Writer.WriteText(engineError->ErrorEventName);
    } else {
        // Five empty texts stand for user, database, table, field and index, and two after the
        // message for procedure and event, which keeps the layout of an engine error.
        for (int n = 0; n < 5; ++n) Writer.WriteText({});
        Writer.WriteText(error != nullptr ? error->what() : "");
        Writer.WriteText({});
        Writer.WriteText({});
    }
    if (ClientVersion_ >= ClientVersionErrorPosition) {
        Writer.WriteInt32(engineError != nullptr ? engineError->ErrorLine : 0);
        Writer.WriteInt32(engineError != nullptr ? engineError->ErrorColumn : 0);
        // A lock a dead session holds: the client is told so, and when the
        // sweep lets it go. Clients that do not look for it read no further.
        if (engineError != nullptr && engineError->LockHolder.ConnectionLost) {
            Writer.WriteInt32(1);
            Writer.WriteInt32(engineError->LockHolder.FreeInSeconds);
        }
    }
}

void TBaseThread::SendErrorReply(const std::exception& error, const std::string& statementText) {
    const EVdbEngineError* engineError = AsEngineError(&error);
    const TErrorCode code = engineError != nullptr ? engineError->ErrorCode : VDB_REMOTEUNKNOWN;
    // Only an engine error can be quiet; another exception is answered as VDB_REMOTEUNKNOWN and
    // logged.
    const bool quiet =
        engineError != nullptr && std::find(std::begin(QuietErrors), std::end(QuietErrors), code) != std::end(QuietErrors);
    if (!quiet) {
        std::string text = std::string("Engine error [") + error.what() + "]";
        if (!statementText.empty()) text += " SQL [" + statementText + "]";
        // A statement can contain passwords, so the text is masked before it reaches the log.
        Log(TLogKind::Error, lcRequestFailure, MaskStatementSecrets(text));
    }
    BeginReply();
    ReplyStatus = code;
    WriteErrorBody(&error);
    FinishReply();
}

// An exception_ptr gives access to its object only by rethrowing it. Something that is not a
// std::exception is turned into a runtime_error, so the client still gets an error reply.
void TBaseThread::SendErrorReply(const std::exception_ptr& error, const std::string& statementText) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& raised) {
        SendErrorReply(raised, statementText);
    } catch (...) {
        SendErrorReply(std::runtime_error("unknown exception"), statementText);
    }
}

// The body has the layout of an error reply with empty texts, whereas SendRefusal sends a status
// with no body. Both only build the frame; ServeRequest sends it.
void TBaseThread::SendInvalidRequest() {
    BeginReply();
    ReplyStatus = VDB_REMOTEINVREQUEST;
    WriteErrorBody(nullptr);
    FinishReply();
}

void TBaseThread::SendRefusal(uint16_t status) {
    BeginReply();
    ReplyStatus = status;
    FinishReply();
}

bool TBaseThread::RequireSession() {
    if (Session_ != nullptr) return true;
    SendInvalidRequest();
    return false;
}

// Looks at the session's user and not at LoggedIn, which is set only after the dispatch. On false
// the reply is already built, and the caller only has to return.
bool TBaseThread::RequireLogin() {
    const TBaseSession* session = Session_;
    if (session != nullptr && !session->UserName().empty()) return true;
    SendInvalidRequest();
    return false;
}

// --- Log ---------------------------------------------------------------------------------------------

void TBaseThread::Log(TLogKind kind, uint8_t category, const std::string& text, const std::string* userName) {
    // A name passed in goes before the session's, because a refused login concerns a user the
    // session does not have. With neither, the name is empty, and without a session the handle is
    // 0.
    const TBaseSession* session = Session_;
    Server_.LogEvent(TLogEntry{.Time = Server_.Clock().Now(),
                               .Kind = kind,
                               .Category = category,
                               .Text = text,
                               .ClientVersion = ClientVersion_,
                               .RemoteAddress = RemoteAddress_,
                               .Encrypted = Encrypted_,
                               .UserName = userName != nullptr ? *userName
                                           : session != nullptr ? session->UserName()
                                                                : std::string(),
                               .RequestCode = RequestCode_,
                               .ThreadId = ThreadId,
                               .SessionHandle = session != nullptr ? session->Handle() : 0});
}

// --- Callbacks -----------------------------------------------------------------------------------------

void TBaseThread::SaveExchange(TExchange& saved) {
    // The buffers are swapped and not copied, which leaves fresh ones for the callback. The
    // reader's place is kept as offsets, because the reader is used for the client's answer in the
    // meantime.
    saved.RequestFrame.swap(RequestFrame);
    saved.BodyBegin = Reader.Offset();
    saved.BodyEnd = Reader.Limit();
    saved.Code = RequestCode_;
    saved.ReplyLevel = ReplyLevel;
    std::swap(saved.Reply, Writer);
    saved.Status = ReplyStatus;
    saved.Finished = ReplyFinished;
}

void TBaseThread::RestoreExchange(TExchange& saved) {
    // The frame must be back before the reader is reset, since the saved offsets belong to its
    // bytes.
    RequestFrame.swap(saved.RequestFrame);
    Reader.Reset(&RequestFrame, saved.BodyBegin, saved.BodyEnd);
    RequestCode_ = saved.Code;
    ReplyLevel = saved.ReplyLevel;
    std::swap(saved.Reply, Writer);
    ReplyStatus = saved.Status;
    ReplyFinished = saved.Finished;
}

// Sends a frame with the callback status in the middle of a request. With read, it waits for the
// client's answer and runs read while the answer is still in RequestFrame, so read has to copy
// what it needs. Without read, it returns false as soon as the frame is sent. The interrupted
// exchange is restored on the normal way out and when an exception passes through.
bool TBaseThread::RaiseCallback(int16_t kind, const std::function<void()>& write, const std::function<void()>& read) {
    TExchange saved;
    SaveExchange(saved);
    bool answered = false;
    try {
        BeginReply();
        ReplyStatus = VDB_REMOTECALLBACK;
        Writer.WriteInt16(kind);
        if (write) write();
        FinishReply();
        if (!SendFrame(Writer.Frame())) {
            CloseConnection();
        } else if (read) {
            // Counts the callbacks now waiting for an answer, which WaitCallbackResponse compares
            // with its limit. The catch takes the count back before the error travels on.
            ++CallbackDepth;
            try {
                answered = WaitCallbackResponse();
                if (answered) read();
            } catch (...) {
                --CallbackDepth;
                throw;
            }
            --CallbackDepth;
        }
    } catch (...) {
        RestoreExchange(saved);
        throw;
    }
    RestoreExchange(saved);
    return answered;
}

// The client may send ordinary requests before it answers. They are served here, inside the
// waiting one, and may raise callbacks of their own. True means that the answer is in the reader;
// false means that the connection is closed or the thread is ending.
bool TBaseThread::WaitCallbackResponse() {
    while (!Terminated()) {
        try {
            if (ReceiveFrame() != TFrameResult::Complete || !DecodeRequest()) {
                // Nothing came in time, or the stream cannot be followed: an
                // answer arriving later would be taken for something else.
                CloseConnection();
                return false;
            }
            if (RequestCode_ == REQUEST_CALLBACKRESPONSE) return true;
            // At the greatest depth a further request gets an error reply and the wait goes on.
            // This bounds the recursion from ServeRequest through a handler and RaiseCallback back
            // to here.
            if (CallbackDepth >= MaxCallbackDepth) {
                try {
                    Engine().RaiseError(VDB_REMOTEINVREQUEST);
                } catch (const EVdbEngineError& error) {
                    SendErrorReply(error);
                }
                if (!SendFrame(Writer.Frame())) CloseConnection();
                continue;
            }
            ServeRequest();
        } catch (const std::exception& error) {
            Log(TLogKind::Error, lcRequestFailure, std::string("Internal error processing request [") + error.what() + "]");
            CloseConnection();
            return false;
        }
    }
    return false;
}

bool TBaseThread::CallbackPassword() {
    // Stays false if no answer comes, so a lost client counts as not wanting another try.
    bool retry = false;
    RaiseCallback(ckPassword, {}, [&] { retry = Reader.ReadFlag(); });
    return retry;
}

bool TBaseThread::CallbackFilter(const void* record, int32_t recordSize, int32_t contextValue) {
    // A record whose callback goes unanswered is not accepted.
    bool accept = false;
    RaiseCallback(
        ckFilter,
        [&] {
            Writer.WriteField(record, recordSize);
            Writer.WriteInt32(contextValue);
        },
        [&] { accept = Reader.ReadFlag(); });
    return accept;
}

void TBaseThread::CallbackProgress(int16_t percent) {
    // The empty read function means that no answer is awaited, so reporting progress costs no
    // round trip.
    RaiseCallback(ckProgress, [&] { Writer.WriteInt16(percent); }, {});
}

void TBaseThread::CallbackQueryProgress(int16_t percent, bool& abort) {
    // Tested before sending, to spare a callback nobody can answer, and again afterwards, because
    // the client may be lost during the wait. Either way abort becomes true and the query is told
    // to stop.
    if (!ClientGone())
        RaiseCallback(
            ckQueryProgress,
            [&] {
                Writer.WriteInt16(percent);
                Writer.WriteFlag(abort);
            },
            [&] { abort = Reader.ReadFlag(); });
    if (ClientGone()) abort = true;
}

void TBaseThread::CallbackStepProgress(const std::string& text, int16_t percent) {
    RaiseCallback(
        ckStepProgress,
        [&] {
            Writer.WriteText(text);
            Writer.WriteInt16(percent);
        },
        {});
}

void TBaseThread::CallbackLog(const std::string& text) {
    RaiseCallback(ckLog, [&] { Writer.WriteText(text); }, {});
}

void TBaseThread::CallbackDataLost(uint8_t cause, const std::string& context, bool& continueOn, bool& stop) {
    if (ClientGone()) {
        continueOn = false;
        return;
    }
    // The answers go into locals first. If none comes, continueOn turns false whatever the caller
    // passed in, while stop keeps the caller's value.
    bool answerContinue = false;
    bool answerStop = stop;
    RaiseCallback(
        ckDataLost,
        [&] {
            Writer.WriteByte(cause);
            Writer.WriteText(context);
            Writer.WriteFlag(continueOn);
            Writer.WriteFlag(stop);
        },
        [&] {
            answerContinue = Reader.ReadFlag();
            answerStop = Reader.ReadFlag();
        });
    continueOn = answerContinue && !ClientGone();
    stop = answerStop;
}

void TBaseThread::CallbackProcedureProgress(const std::string& status, int16_t percent, bool& abort) {
    // The caller's abort value is sent along and replaced by the client's answer; as with a query,
    // a lost client turns it true.
    if (!ClientGone())
        RaiseCallback(
            ckProcedureProgress,
            [&] {
                Writer.WriteText(status);
                Writer.WriteInt16(percent);
                Writer.WriteFlag(abort);
            },
            [&] { abort = Reader.ReadFlag(); });
    if (ClientGone()) abort = true;
}

uint8_t TBaseThread::CallbackLoadError(const void* failedRecord, const void* recordBefore, int32_t recordSize,
                                       int32_t recordNumber, uint8_t operation, uint8_t mode,
                                       const std::exception& error) {
    // 0 is returned for a lost client and also when the callback below gets no answer.
    if (ClientGone()) return 0;
    uint8_t action = 0;
    RaiseCallback(
        ckLoadError,
        [&] {
            // Both record images are read with the same size, so each pointer must refer to at
            // least recordSize bytes.
            Writer.WriteField(failedRecord, recordSize);
            Writer.WriteField(recordBefore, recordSize);
            Writer.WriteInt32(recordNumber);
            Writer.WriteByte(operation);
            // The mode byte stands before the error body, so a client that does not expect it
            // would misread the texts that follow.
            if (ClientVersion_ >= ClientVersionLoadMode) Writer.WriteByte(mode);
            WriteErrorBody(&error);
        },
        [&] { action = Reader.ReadByte(); });
    return action;
}

}  // namespace vesora
