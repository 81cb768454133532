// The thread of one admin-port connection: the dispatcher of the admin port
// and the requests that open, reattach, log into and leave an admin session
// (CONNECT, RECONNECT, LOGIN, LOGOUT); the administrators' requests of a
// logged-in session are in admin_requests.h.
//
// The admin port speaks only enciphered: a CONNECT or RECONNECT that does not
// ask for encipherment is refused, whatever the server's encrypted-only
// setting. Only users with the administrator flag log in, and the server's
// DenyLogins does not apply here. There is no limit on admin connections.
//
// Dispatching, in this order: a PING does nothing and is never answered;
// CONNECT and RECONNECT are served on any connection and close it after a
// refusal; any other request needs a session; a request other than LOGIN
// needs a logged-in session; then the request's handler, or the
// invalid-request reply for a code that has none.
#pragma once

#include "engine/server/base_thread.h"

namespace vesora {

class TAdminThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

    // LOGOUT: logs out and frees the session, which closes the connection
    // (nothing is answered).
    void Logout();

protected:
    // The base's end, then the admin session lets the connection go: one
    // that never logged in is freed, a logged-in one stays registered until
    // it reconnects or the server goes.
    void ConnectionEnded() override;
    void DispatchRequest(uint16_t code) override;

private:
    void Connect();
    void Reconnect();
    void Login();
    // Logs the refusal as a warning and answers it with the status and an
    // empty body; a refused CONNECT or RECONNECT also closes the connection.
    void Refuse(uint16_t status, uint8_t category, const std::string& text, const std::string* userName = nullptr);
};

}  // namespace vesora
