// The connection base.
#include "platform/db/connection.h"

#include <algorithm>

#include "platform/db/dataset.h"

namespace vesora {

// Clients are dropped without being told. Overrides of DoDisconnect can no longer be reached from
// here, so a derived class that must disconnect does so in its own destructor.
TCustomConnection::~TCustomConnection() {
    Destroying();
    FClients.clear();
    FDataSets.clear();
}

void TCustomConnection::SetConnected(bool Value) {
    if (ComponentState().Contains(csReading)) {
        StreamedConnected = Value;
        return;
    }
    if (Value == GetConnected()) return;
    if (Value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        // Clients hear of a connection once DoConnect has returned, but of a disconnection before
        // DoDisconnect, while the connection is still up. An exception from DoConnect skips both
        // the clients and AfterConnect.
        SendConnectEvent(true);
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect) BeforeDisconnect(this);
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

void TCustomConnection::Loaded() {
    TComponent::Loaded();
    if (StreamedConnected) {
        // Cleared first, so a failed connect is not tried again by a later Loaded.
        StreamedConnected = false;
        SetConnected(true);
    }
}

void TCustomConnection::RegisterClient(TObject* Client, TConnectChangeEvent Event) {
    if (auto* ds = dynamic_cast<TDataSet*>(Client)) {
        if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end()) FDataSets.push_back(ds);
    }
    for (TClientEntry& c : FClients)
        if (c.Object == Client) {
            // Registering again replaces the handler, even with an empty one, and keeps a single
            // entry for each client.
            c.Event = std::move(Event);
            return;
        }
    FClients.push_back({Client, std::move(Event)});
}

void TCustomConnection::UnRegisterClient(TObject* Client) {
    if (auto* ds = dynamic_cast<TDataSet*>(Client)) {
        auto it = std::find(FDataSets.begin(), FDataSets.end(), ds);
        if (it != FDataSets.end()) FDataSets.erase(it);
    }
    auto it = std::find_if(FClients.begin(), FClients.end(), [&](const TClientEntry& c) { return c.Object == Client; });
    if (it != FClients.end()) FClients.erase(it);
}

int TCustomConnection::DataSetCount() const { return static_cast<int>(FDataSets.size()); }

TDataSet* TCustomConnection::GetDataSet(int Index) const {
    if (Index < 0 || Index >= DataSetCount()) return nullptr;
    return FDataSets[static_cast<size_t>(Index)];
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
    // A client may unregister (or go away) while another one is told: each
    // is told only while it is still registered.
    std::vector<TObject*> clients;
    for (const TClientEntry& c : FClients) clients.push_back(c.Object);
    for (TObject* object : clients) {
        auto it = std::find_if(FClients.begin(), FClients.end(), [&](const TClientEntry& c) { return c.Object == object; });
        if (it == FClients.end()) continue;
        // The handler is copied because the client may unregister during the call, which would
        // destroy the stored function while it runs.
        TConnectChangeEvent event = it->Event;
        if (event) event(this, Connecting);
        // Looked up again because the handler may have unregistered and freed the client; the cast
        // below must not touch a freed object.
        if (std::find_if(FClients.begin(), FClients.end(), [&](const TClientEntry& c) { return c.Object == object; }) ==
            FClients.end())
            continue;
        if (auto* ds = dynamic_cast<TDataSet*>(object)) ds->DataEvent(deConnectChange, Connecting ? 1 : 0);
    }
}

}  // namespace vesora
