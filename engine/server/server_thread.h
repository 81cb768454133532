// The thread of one main-port connection: the dispatcher of the main port,
// with its guards, and the requests that open, reattach, log into and leave
// a session (CONNECT, PING, RECONNECT, LOGIN; LOGOUT and SESSIONPARAMS with
// the other requests of a logged-in session, main_requests.h).
//
// Dispatching, in this order: a PING does nothing and is never answered;
// CONNECT and RECONNECT are served on any connection and close it after a
// refusal; any other request needs a session; a request other than LOGIN
// needs a logged-in session; then the request's handler, or the
// invalid-request reply for a code that has none.
#pragma once

#include <functional>

#include "engine/server/base_thread.h"

namespace vesora {

class TDataSession;
class TServerSession;


class TServerThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

    // The session bound to the connection, when it is a main-port session.
    TServerSession* ServerSession() const;

    // Installs the server's hooks on a session's engine session (password,
    // database directory, rights, right check, procedure progress); their
    // context is the serving thread, given by SetHandlerContext.
    static void InstallSessionHooks(TDataSession& session);

protected:
    void ConnectionEnded() override;
    void DispatchRequest(uint16_t code) override;
    // Serves one request of a logged-in session: inside another request's
    // callback wait, the handles the waiting requests use stay in use.
    void ServeLoggedIn(const std::function<void()>& handler);

private:
    void Connect();
    void Reconnect();
    void Login();
    // Logs the refusal, answers it with the status and an empty body.
    void Refuse(uint16_t status, TLogKind kind, uint8_t category, const std::string& text,
                const std::string* userName = nullptr);
    // Steps CONNECT and RECONNECT share: the client's identity, encryption,
    // the connection count and the address. False when refused.
    bool Admit(bool reconnect);
};

}  // namespace vesora
