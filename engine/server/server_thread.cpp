/*
 * Serves the requests of one main-port connection: each code passes the session and login guards,
 * then goes to its own method or to the handler found for it. While it works, the engine session
 * calls back through the free functions below, which reach the client, the configuration and the
 * server through the serving thread. A connection gets its session only after Admit lets it pass.
 * Login takes a place in the user's connection count, and that place is given back on a second
 * login or when the connection ends.
 */
#include "engine/server/server_thread.h"

#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/request_codes.h"
#include "engine/core/text_routines.h"
#include "engine/server/data_server.h"
#include "engine/server/main_requests.h"
#include "engine/server/request_support.h"
#include "engine/server/server_session.h"

namespace vesora {

namespace {

// The identity text names the session's in-memory directory, so it must be
// one plain name.
bool IsPlainIdentity(const std::string& identity) {
    // Two dots are refused anywhere in the text, not just as a whole name: "a.b" passes, "a..b"
    // does not.
    if (identity.empty() || identity.find("..") != std::string::npos) return false;
    for (const char c : identity) {
        // Where char is signed, a byte from 0x80 up would be negative and fall under the 0x20
        // test; the cast keeps non-ASCII identities valid.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// --- Hooks of the engine session; the context is the serving thread, or
// none between connections -------------------------------------------------------------------

TServerSession* SessionOf(void* context) {
    auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr ? thread->ServerSession() : nullptr;
}

// Without a serving thread there is no client to ask, so the answer is that no password was given.
bool PasswordHook(void* context, TDataSession&) {
    auto* thread = static_cast<TServerThread*>(context);
    return thread != nullptr && thread->CallbackPassword();
}

bool DatabaseDirectoryHook(void* context, TDataSession& engineSession, const std::string& databaseName,
                           std::string& directory) {
    TServerSession* session = SessionOf(context);
    if (session != nullptr) {
        // An in-memory database has no entry to look up in the configuration: the client's
        // identity is its directory, so sessions with the same identity get the same one.
        if (vdblb::IsInMemoryDatabase(databaseName)) {
            directory = session->ClientIdentity();
            return true;
        }
        if (session->Server().Configuration().GetDatabaseDirectory(session->UserName(), databaseName, directory))
            return true;
    }
    // Reached without a session as well as for a name the configuration does not resolve.
    // RaiseError throws, so no return value is needed here.
    engineSession.Engine().RaiseError(VDB_REMOTENODB, {.DatabaseName = databaseName});
}

void DatabaseRightsHook(void* context, TDataSession&, const std::string& databaseName, uint32_t& rights) {
    TServerSession* session = SessionOf(context);
    // Tested before the session, so an in-memory database carries every right even between
    // connections; any other database then carries none.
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
    // The right is a bit number, not a mask: right 3 tests the mask 8. Shifting by 32 or more is
    // undefined, so such a number goes straight to the refusal.
    if (right < 32 && (rights & (uint32_t{1} << right)) != 0) return true;
    const TServerSession* session = SessionOf(context);
    engineSession.Engine().RaiseError(
        VDB_REMOTENOTAUTH,
        {.UserName = session != nullptr ? session->UserName() : std::string(), .DatabaseName = databaseName});
}

// The engine's SQL import and export name their files through the check the
// file requests use.
std::string ClientFileHook(void* context, TDataSession& engineSession, const TDataDirectory& directory,
                           const std::string& name) {
    auto* thread = static_cast<TServerThread*>(context);
    // Must raise before the next line, which dereferences the thread.
    if (thread == nullptr) engineSession.Engine().RaiseError(VDB_REMOTEINVREQUEST);
    return ResolveClientFile(*thread, directory, name);
}

void ProcedureProgressHook(void* context, TDataSession&, const std::string& status, uint16_t percent, bool& abort) {
    auto* thread = static_cast<TServerThread*>(context);
    // With no thread, abort keeps the value the caller gave it and the procedure runs on.
    if (thread != nullptr) thread->CallbackProcedureProgress(status, static_cast<int16_t>(percent), abort);
}

// A lock refused to this session: the others' dead sessions are asked.
TLockHolder LockHolderHook(void* context, TDataSession&, const std::string& dataFile, int32_t recordNumber) {
    TServerSession* session = SessionOf(context);
    return session != nullptr ? session->Server().FindLockHolder(dataFile, recordNumber) : TLockHolder{};
}

}  // namespace

// Null both when no session is bound and when the bound one is of another class, so callers need a
// single test.
TServerSession* TServerThread::ServerSession() const { return dynamic_cast<TServerSession*>(Session()); }

// The hooks are installed with a null context and can run before a thread is set or after it is
// gone; that is why each of them copes with null.
void TServerThread::InstallSessionHooks(TDataSession& session) {
    session.SetPasswordHandler(nullptr, &PasswordHook);
    session.SetDatabaseDirectoryHandler(nullptr, &DatabaseDirectoryHook);
    session.SetDatabaseRightsHandler(nullptr, &DatabaseRightsHook);
    session.SetCheckRightHandler(nullptr, &CheckRightHook);
    session.SetClientFileHandler(nullptr, &ClientFileHook);
    session.SetRemoteProcedureProgressHandler(nullptr, &ProcedureProgressHook);
    session.SetLockHolderHandler(nullptr, &LockHolderHook);
}

// --- Dispatching -----------------------------------------------------------------------------------

void TServerThread::DispatchRequest(uint16_t code) {
    if (code == REQUEST_PING) return;
    if (code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT) {
        // An error while opening or reattaching is answered here instead of being passed on,
        // because the connection must also be closed after that reply. Errors of the other
        // requests leave this method.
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
    // Comes after LOGIN is served, since a session has no user until Login sets one. The handler
    // lookup follows both guards, so an unknown code is reported as invalid only to a logged-in
    // client.
    if (!RequireLogin()) return;
    const TMainRequestHandler handler = FindMainRequest(code);
    if (handler == nullptr) {
        SendInvalidRequest();
        return;
    }
    ServeLoggedIn([&] { handler(*this); });
}

// Prepares the session's handle notes before the handler runs, in one of two ways: cleared for a
// request of its own, set aside and marked in use for one nested in a callback wait.
void TServerThread::ServeLoggedIn(const std::function<void()>& handler) {
    TServerSession* session = ServerSession();
    if (session == nullptr || !InCallback()) {
        // A request of its own may end the session (LOGOUT): nothing of it
        // is touched afterwards.
        if (session != nullptr) session->Handles().StartRequest();
        handler();
        return;
    }
    // The guard's destructor takes the marks off even when the handler throws. If the waiting
    // request resolved handle 5, a nested request that tries to remove 5 fails until then.
    const TSessionHandles::TNestedRequest nested(session->Handles());
    handler();
}

void TServerThread::Refuse(uint16_t status, TLogKind kind, uint8_t category, const std::string& text,
                           const std::string* userName) {
    Log(kind, category, text, userName);
    SendRefusal(status);
}

bool TServerThread::Admit(bool reconnect) {
    const std::string prefix = reconnect ? "Re-connection rejected, " : "Connection rejected, ";
    // Returns false so that each check can refuse in one statement; the reply is already written
    // and the close already requested when the caller sees it.
    auto refuse = [&](uint16_t status, uint8_t category, const char* reason) {
        Refuse(status, TLogKind::Warning, category, prefix + reason);
        SetDisconnectAfterReply();
        return false;
    };
    if (!IsPlainIdentity(ClientIdentity()))
        return refuse(VDB_REMOTEINVREQUEST, lcConnectionRefused, "invalid client identity");
    // Versions are compared by major number only: integer division turns 42400 into 4. A
    // reconnecting client is not tested again.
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
    // Only Reconnect uses this value; a new connection names no earlier session.
    uint32_t handle = 0;
    if (!ReadClient(false, handle)) return;
    if (!Admit(false)) return;

    TBaseSession* session = Server().AddSession(*this);
    Log(TLogKind::Information, lcConnectionAccepted, "Connection accepted");
    WriteConnectReply(*session);
}

void TServerThread::Reconnect() {
    uint32_t handle = 0;
    if (!ReadClient(true, handle)) return;
    if (!Admit(true)) return;

    std::string userName;
    // Acceptance returns at once; both refusals break out of the switch to the shared close below
    // it.
    switch (ReattachSession(handle, false, userName)) {
        case TReattach::Accepted:
            Log(TLogKind::Information, lcReconnectionAccepted, "Re-connection accepted");
            return;
        case TReattach::UserLimit:
            Refuse(VDB_REMOTEMAXCONNECT, TLogKind::Warning, lcConnectionRefused,
                   "Connection rejected, max user connections reached", &userName);
            break;
        case TReattach::NotFound:
            Refuse(VDB_REMOTECONNECT, TLogKind::Warning, lcReconnectionUnknown,
                   "Re-connection rejected, session not found");
            break;
    }
    SetDisconnectAfterReply();
}

void TServerThread::Login() {
    std::string userName;
    // Checked before the deny setting is looked at, because the refusal below logs the user name
    // it fills in.
    const bool valid = CheckLoginCredentials(userName);
    TConfiguration& configuration = Server().Configuration();

    TServerConfig config;
    configuration.GetConfig(config);
    // Tested ahead of the credentials' result, so while logins are denied, right and wrong
    // passwords get the same answer.
    if (config.DenyLogins)
        return Refuse(VDB_REMOTENOLOGIN, TLogKind::Warning, lcLoginsDenied, "Login denied", &userName);
    if (!valid) return RefuseLogin(VDB_REMOTEINVLOGIN, "Invalid login", userName);
    // The last step that can refuse, and it takes the user's place itself; no later return can
    // leave the count raised.
    if (!configuration.AddUserConnection(userName))
        return Refuse(VDB_REMOTEMAXCONNECT, TLogKind::Warning, lcConnectionRefused,
                      "Connection rejected, max user connections reached", &userName);
    TBaseSession* session = Session();
    // A second login on the session gives the previous user's place back.
    const std::string previous = session->UserName();
    Server().SetSessionUser(session, userName);
    // Released only after the new place is taken, so a refused second login leaves the previous
    // user and their count as they were.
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
    // A session that never logged in has an empty name and holds no place. The name is read before
    // DisconnectSession, after which the session is not touched here.
    if (!session->UserName().empty()) Server().Configuration().RemoveUserConnection(session->UserName());
    Server().DisconnectSession(session);
}

}  // namespace vesora
