/*
 * Ties a session to a connection and lets it go again, copying the connection's details on
 * attaching and clearing only the current ones on detaching, so the last address and the client's
 * identity stay readable for a detached session.
 */
#include "engine/server/base_session.h"

#include "engine/server/data_server.h"

namespace vesora {

TBaseSession::TBaseSession(TDataServer& server) : Server_(server) {
    CreatedTime_ = LastConnectedTime_ = Server_.Clock().Now();
}

TBaseSession::~TBaseSession() = default;

void TBaseSession::Attach(TSessionConnection& connection) {
    connection.SetSession(this);
    Connection_ = &connection;
    CurrentAddress_ = LastAddress_ = connection.RemoteAddress();
    ClientIdentity_ = connection.ClientIdentity();
    ClientThreadValue_ = connection.ClientThreadValue();
    Encrypted_ = connection.Encrypted();
    LastConnectedTime_ = Server_.Clock().Now();
}

void TBaseSession::Detach() {
    if (UserName_.empty())
        NotifyLogout();
    else if (Connection_ != nullptr)
        NotifyDisconnect();
    if (Connection_ == nullptr) return;
    Connection_->CloseConnection();
    LastConnectedTime_ = Server_.Clock().Now();
    // The connection's pointer to the session is cleared first, while Connection_ can still reach
    // it.
    Connection_->SetSession(nullptr);
    Connection_ = nullptr;
    CurrentAddress_.clear();
    Encrypted_ = false;
}

}  // namespace vesora
