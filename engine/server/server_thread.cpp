#include "engine/server/server_thread.h"

#include <string.h>

#include <array>
#include <chrono>
#include <thread>

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/request_codes.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "engine/server/main_requests.h"
#include "engine/server/server_session.h"

namespace vesora {

namespace {

// The identity text names the session's in-memory directory, so it must be
// one plain name.
bool IsPlainIdentity(const std::string& identity) {
    if (identity.empty() || identity.find("..") != std::string::npos) return false;
    for (const char c : identity) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- Hooks of the engine session; the context is the serving thread, or
// none between connections -------------------------------------------------------------------

TServerSession* SessionOf(void* context) {
    auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr ? thread->ServerSession() : nullptr;
}

bool PasswordHook(void* context, TDataSession&) {
    auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr && thread->CallbackPassword();
}

bool DatabaseDirectoryHook(void* context, TDataSession& engineSession, const std::string& databaseName,
                           std::string& directory) {
    TServerSession* session = SessionOf(context);
    if (session != nullptr) {
        if (vdblb::IsInMemoryDatabase(databaseName)) {
            directory = session->ClientIdentity();
            return true;
        }
        if (session->Server().Configuration().GetDatabaseDirectory(session->UserName(), databaseName, directory))
            return true;
    }
    engineSession.Engine().RaiseError(VDB_REMOTENODB, {.DatabaseName = databaseName});
}

void DatabaseRightsHook(void* context, TDataSession&, const std::string& databaseName, uint32_t& rights) {
    TServerSession* session = SessionOf(context);
    if (vdblb::IsInMemoryDatabase(databaseName))
        rights = AllDatabaseRights;
    else if (session != nullptr)
        rights = static_cast<uint32_t>(
            session->Server().Configuration().GetDatabaseRights(session->UserName(), databaseName));
    else
        rights = 0;
}

bool CheckRightHook(void* context, TDataSession& engineSession, const std::string& databaseName, uint32_t right) {
    uint32_t rights = 0;
    DatabaseRightsHook(context, engineSession, databaseName, rights);
    if (right < 32 && (rights & (uint32_t{1} << right)) != 0) return true;
    const TServerSession* session = SessionOf(context);
    engineSession.Engine().RaiseError(
        VDB_REMOTENOTAUTH,
        {.UserName = session != nullptr ? session->UserName() : std::string(), .DatabaseName = databaseName});
}

void ProcedureProgressHook(void* context, TDataSession&, const std::string& status, uint16_t percent, bool& abort) {
    auto* thread = static_cast<TServerThread*>(context);
    if (thread != nullptr) thread->CallbackProcedureProgress(status, static_cast<int16_t>(percent), abort);
}

}  // namespace

TServerSession* TServerThread::ServerSession() const { return dynamic_cast<TServerSession*>(Session()); }

void TServerThread::InstallSessionHooks(TDataSession& session) {
    session.SetPasswordHandler(nullptr, &PasswordHook);
    session.SetDatabaseDirectoryHandler(nullptr, &DatabaseDirectoryHook);
    session.SetDatabaseRightsHandler(nullptr, &DatabaseRightsHook);
    session.SetCheckRightHandler(nullptr, &CheckRightHook);
    session.SetRemoteProcedureProgressHandler(nullptr, &ProcedureProgressHook);
}

// --- Dispatching -----------------------------------------------------------------------------------

void TServerThread::DispatchRequest(uint16_t code) {
    if (code == REQUEST_PING) return;
    if (code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT) {
        try {
            if (code == REQUEST_CONNECTPARAMS)
                Connect();
            else
                Reconnect();
        } catch (...) {
            SendErrorReply(std::current_exception());
            SetDisconnectAfterReply();
        }
        return;
    }
    if (!RequireSession()) return;
    if (code == REQUEST_LOGIN) {
        Login();
        return;
    }
    if (!RequireLogin()) return;
    const TMainRequestHandler handler = FindMainRequest(code);
    if (handler == nullptr) {
        SendInvalidRequest();
        return;
    }
    handler(*this);
}

void TServerThread::Refuse(uint16_t status, TLogKind kind, uint8_t category, const std::string& text,
                           const std::string* userName) {
    Log(kind, category, text, userName);
    SendRefusal(status);
}

bool TServerThread::Admit(bool reconnect) {
    const std::string prefix = reconnect ? "Re-connection rejected, " : "Connection rejected, ";
    auto refuse = [&](uint16_t status, uint8_t category, const char* reason) {
        Refuse(status, TLogKind::Warning, category, prefix + reason);
        SetDisconnectAfterReply();
        return false;
    };
    if (!IsPlainIdentity(ClientIdentity()))
        return refuse(VDB_REMOTEINVREQUEST, lcConnectionRefused, "invalid client identity");
    if (!reconnect && ClientVersion() / 10000 != ClientMajorVersion)
        return refuse(VDB_REMOTEVERSION, lcConnectionRefused, "incorrect client version");
    if (Server().Settings().EncryptedOnly && !Encrypted())
        return refuse(VDB_REMOTEENCRYPTREQ, lcConnectionRefused, "encrypted connection required");
    if (!Server().CanAcceptConnection())
        return refuse(VDB_REMOTEMAXCONNECT, lcConnectionRefused, "max connections reached");
    if (!Server().Configuration().IsAddressAllowed(RemoteAddress()))
        return refuse(VDB_REMOTEADDRESSBLOCK, lcAddressBlocked, "address is blocked");
    return true;
}

// --- Session requests ----------------------------------------------------------------------------------

void TServerThread::Connect() {
    // A connection serves one session: a second would never be let go.
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    TFieldReader& request = Request();
    const int64_t version = request.ReadVersion();
    const bool encrypted = request.ReadFlag();
    std::string identity = request.ReadText();
    const auto threadValue = static_cast<uint32_t>(request.ReadInt32());
    SetClient(version, encrypted, std::move(identity), threadValue);
    if (!Admit(false)) return;

    TBaseSession* session = Server().AddSession(*this);
    Log(TLogKind::Information, lcConnectionAccepted, "Connection accepted");
    Reply().WriteInt32(static_cast<int32_t>(session->Handle()));
    Reply().WriteVersion(ServerVersion);
    if (version >= ClientVersionRevision) Reply().WriteInt32(ServerRevision);
    Reply().WriteField(ServerEditionText, static_cast<int32_t>(sizeof ServerEditionText - 1));
}

void TServerThread::Reconnect() {
    if (Session() != nullptr) {
        SendInvalidRequest();
        return;
    }
    TFieldReader& request = Request();
    const int64_t version = request.ReadVersion();
    const auto handle = static_cast<uint32_t>(request.ReadInt32());
    const bool encrypted = request.ReadFlag();
    std::string identity = request.ReadText();
    const auto threadValue = static_cast<uint32_t>(request.ReadInt32());
    SetClient(version, encrypted, std::move(identity), threadValue);
    if (!Admit(true)) return;

    TConfiguration& configuration = Server().Configuration();
    auto notFound = [&] {
        Refuse(VDB_REMOTECONNECT, TLogKind::Warning, lcReconnectionUnknown, "Re-connection rejected, session not found");
        SetDisconnectAfterReply();
    };
    // The old connection is closed at the first look; its thread lets the
    // session go when it notices. That wait is bounded by the time-out.
    const int64_t deadline = NowMs() + int64_t{ConnectTimeoutSeconds()} * 1000;
    for (;;) {
        std::string userName;
        const TReconnectLookup found = Server().LookupReconnectSession(*this, handle, userName);
        if (found == TReconnectLookup::NotFound) return notFound();
        if (found == TReconnectLookup::Free) {
            // The user's limit is checked before the session is taken, so a
            // refusal leaves it detached and every count as it was.
            if (!userName.empty() && !configuration.AddUserConnection(userName)) {
                Refuse(VDB_REMOTEMAXCONNECT, TLogKind::Warning, lcConnectionRefused,
                       "Connection rejected, max user connections reached", &userName);
                SetDisconnectAfterReply();
                return;
            }
            bool busy = false;
            if (Server().ReconnectSession(*this, handle, busy)) {
                Log(TLogKind::Information, lcReconnectionAccepted, "Re-connection accepted");
                return;
            }
            if (!userName.empty()) configuration.RemoveUserConnection(userName);
            if (!busy) return notFound();
        }
        if (NowMs() >= deadline || Terminated()) return notFound();
        std::this_thread::sleep_for(std::chrono::milliseconds(ReconnectRetryMs));
    }
}

void TServerThread::Login() {
    TFieldReader& request = Request();
    const int32_t length = request.ReadInt32();
    if (length <= 0 || length > MaxCredentialsLength || length % 8 != 0) Engine().RaiseError(VDB_REMOTEINVREQUEST);
    std::array<uint8_t, MaxCredentialsLength> block{};
    request.ReadBlock(block.data(), length);
    Engine().DecryptBuffer(ConnectionCipher(), block.data(), length);
    // A length byte and the user name, a length byte and the password.
    const std::size_t userLength = block[0];
    const std::size_t passwordAt = 1 + userLength;
    if (passwordAt >= static_cast<std::size_t>(length) ||
        passwordAt + 1 + block[passwordAt] > static_cast<std::size_t>(length)) {
        explicit_bzero(block.data(), block.size());
        Engine().RaiseError(VDB_REMOTEINVREQUEST);
    }
    const std::string userName(reinterpret_cast<const char*>(block.data() + 1), userLength);
    std::string password(reinterpret_cast<const char*>(block.data() + passwordAt + 1), block[passwordAt]);
    explicit_bzero(block.data(), block.size());
    TConfiguration& configuration = Server().Configuration();
    const bool valid = configuration.CheckUserPassword(userName, password);
    explicit_bzero(password.data(), password.size());

    TServerConfig config;
    configuration.GetConfig(config);
    if (config.DenyLogins)
        return Refuse(VDB_REMOTENOLOGIN, TLogKind::Warning, lcLoginsDenied, "Login denied", &userName);
    if (!valid) return Refuse(VDB_REMOTEINVLOGIN, TLogKind::Warning, lcLoginRefused, "Invalid login", &userName);
    if (!configuration.AddUserConnection(userName))
        return Refuse(VDB_REMOTEMAXCONNECT, TLogKind::Warning, lcConnectionRefused,
                      "Connection rejected, max user connections reached", &userName);
    TBaseSession* session = Session();
    // A second login on the session gives the previous user's place back.
    const std::string previous = session->UserName();
    Server().SetSessionUser(session, userName);
    if (!previous.empty()) configuration.RemoveUserConnection(previous);
    Log(TLogKind::Information, lcLogin, "Login");
}

// --- End of a connection ---------------------------------------------------------------------------------

void TServerThread::ConnectionEnded() {
    TBaseThread::ConnectionEnded();
    Log(TLogKind::Information, lcConnectionClosed, "Connection closed");
    TBaseSession* session = Session();
    if (session == nullptr) return;
    if (TServerSession* serverSession = ServerSession()) serverSession->ConnectionLost();
    if (!session->UserName().empty()) Server().Configuration().RemoveUserConnection(session->UserName());
    Server().DisconnectSession(session);
}

}  // namespace vesora
