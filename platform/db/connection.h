// The connection base: something datasets connect through (a database).
// Connected is changed through BeforeConnect, DoConnect, AfterConnect and
// BeforeDisconnect, DoDisconnect, AfterDisconnect; while the component is
// loaded the value is only recorded and applied in Loaded. Clients register
// with the connection: datasets are listed in DataSets, and every client can
// be told of connecting and disconnecting.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/component.h"

namespace vesora {

class TDataSet;

using TConnectChangeEvent = std::function<void(TObject* Sender, bool Connecting)>;

class TCustomConnection : public TComponent {
public:
    explicit TCustomConnection(TComponent* AOwner) : TComponent(AOwner) {}
    ~TCustomConnection() override;

    bool Connected() { return GetConnected(); }
    virtual void SetConnected(bool Value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    void RegisterClient(TObject* Client, TConnectChangeEvent Event = nullptr);
    void UnRegisterClient(TObject* Client);
    int DataSetCount() const;
    virtual TDataSet* GetDataSet(int Index) const;

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
    virtual bool GetConnected() { return false; }
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    void SendConnectEvent(bool Connecting);
    void Loaded() override;
    bool StreamedConnected = false;

private:
    struct TClientEntry {
        TObject* Object;
        TConnectChangeEvent Event;
    };
    std::vector<TClientEntry> FClients;
    std::vector<TDataSet*> FDataSets;
};

}  // namespace vesora
