/*
 * Serves the admin port's requests for one connection: it sorts each decoded request into
 * connecting, logging in or an administrator's work, and binds or releases the session behind the
 * connection. The base class calls DispatchRequest between BeginReply and the sending of the
 * frame, so a method that returns normally leaves its reply in the Writer, and one that raises has
 * it replaced by an error reply. A login, or the re-connection of a session with a user, takes one
 * of that user's connection places in the configuration; a logout, a second login or the end of
 * the connection gives it back.
 */
#include "engine/server/admin_thread.h"

#include "engine/core/data_engine.h"
#include "engine/core/request_codes.h"
#include "engine/server/admin_requests.h"
#include "engine/server/data_server.h"

namespace vesora {

// --- Dispatching -----------------------------------------------------------------------------------

void TAdminThread::DispatchRequest(uint16_t code) {
    if (code == REQUEST_PING) return;
    if (code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT) {
        // The error is answered here and not left to ServeRequest's own catch, because a failed
        // connect must also set the disconnect flag. ServeRequest sends the reply first and closes
        // afterwards.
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
    const TAdminRequestHandler handler = FindAdminRequest(code);
    if (handler == nullptr) {
        SendInvalidRequest();
        return;
    }
    handler(*this);
}

void TAdminThread::Refuse(uint16_t status, uint8_t category, const std::string& text, const std::string* userName) {
    Log(TLogKind::Warning, category, text, userName);
    SendRefusal(status);
    // A refused LOGIN leaves the connection open for another try. Wrong passwords are counted in
    // CheckLoginCredentials, which asks for the disconnect itself once the limit is reached.
    if (RequestCode() != REQUEST_LOGIN) SetDisconnectAfterReply();
}

// --- Session requests --------------------------------------------------------------------------------

void TAdminThread::Connect() {
    uint32_t handle = 0;
    if (!ReadClient(false, handle)) return;
    // The major version stands above the last four digits: 51234 / 10000 gives 5, and only that
    // part is compared.
    if (ClientVersion() / 10000 != ClientMajorVersion)
        return Refuse(VDB_REMOTEVERSION, lcConnectionRefused, "Connection rejected, incorrect client version");
    if (!Encrypted())
        return Refuse(VDB_REMOTEENCRYPTREQ, lcConnectionRefused,
                      "Admin connection rejected, encrypted connection required");
    if (!Server().Configuration().IsAddressAllowed(RemoteAddress()))
        return Refuse(VDB_REMOTEADDRESSBLOCK, lcAddressBlocked, "Admin connection rejected, address is blocked");

    // The session is created after the checks, so a refused CONNECT leaves none registered.
    TBaseSession* session = Server().AddAdminSession(*this);
    Log(TLogKind::Information, lcConnectionAccepted, "Admin connection accepted");
    WriteConnectReply(*session);
}

void TAdminThread::Reconnect() {
    uint32_t handle = 0;
    if (!ReadClient(true, handle)) return;
    if (!Encrypted())
        return Refuse(VDB_REMOTEENCRYPTREQ, lcConnectionRefused,
                      "Admin re-connection rejected, encrypted connection required");
    if (!Server().Configuration().IsAddressAllowed(RemoteAddress()))
        return Refuse(VDB_REMOTEADDRESSBLOCK, lcAddressBlocked, "Admin re-connection rejected, address is blocked");

    std::string userName;
    // On Accepted the user's connection place is already taken, so only the outcome is logged and
    // answered here; an accepted re-connection has an empty body and status 0.
    switch (ReattachSession(handle, true, userName)) {
        case TReattach::Accepted:
            Log(TLogKind::Information, lcReconnectionAccepted, "Admin re-connection accepted");
            return;
        case TReattach::UserLimit:
            return Refuse(VDB_REMOTEMAXCONNECT, lcConnectionRefused,
                          "Connection rejected, max user connections reached", &userName);
        case TReattach::NotFound:
            return Refuse(VDB_REMOTECONNECT, lcReconnectionUnknown, "Admin re-connection rejected, session not found");
    }
}

void TAdminThread::Login() {
    std::string userName;
    const bool valid = CheckLoginCredentials(userName);
    TConfiguration& configuration = Server().Configuration();
    // A wrong password and a user who is no administrator read alike in the log.
    if (!valid) return RefuseLogin(VDB_REMOTEINVLOGIN, "Invalid admin login", userName);
    if (!configuration.IsAdministrator(userName))
        return Refuse(VDB_REMOTENOTADMIN, lcLoginRefused, "Invalid admin login", &userName);
    // The new place is taken before the session changes. If it is refused, the session keeps its
    // previous user and that user's place.
    if (!configuration.AddUserConnection(userName))
        return Refuse(VDB_REMOTEMAXCONNECT, lcConnectionRefused, "Connection rejected, max user connections reached",
                      &userName);
    TBaseSession* session = Session();
    // A second login on the session gives the previous user's place back.
    const std::string previous = session->UserName();
    Server().SetAdminSessionUser(session, userName);
    if (!previous.empty()) configuration.RemoveUserConnection(previous);
    Log(TLogKind::Information, lcLogin, "Admin login");
}

void TAdminThread::Logout() {
    TBaseSession* session = Session();
    Log(TLogKind::Information, lcLogout, "Logout");
    // The place is given back while the session, and with it the user name, still exists.
    Server().Configuration().RemoveUserConnection(session->UserName());
    // Removing the session closes this connection, so nothing is answered.
    Server().RemoveAdminSession(session);
}

// --- End of a connection ---------------------------------------------------------------------------------

void TAdminThread::ConnectionEnded() {
    // The base part runs first and clears the request code, so the closing entry is logged with
    // code 0 and not with the last request's.
    TBaseThread::ConnectionEnded();
    Log(TLogKind::Information, lcConnectionClosed, "Admin connection closed");
    TBaseSession* session = Session();
    if (session == nullptr) return;
    // The place is given back although a logged-in session stays registered; ReattachSession takes
    // one again when the client returns.
    if (!session->UserName().empty()) Server().Configuration().RemoveUserConnection(session->UserName());
    Server().DisconnectAdminSession(session);
}

}  // namespace vesora
