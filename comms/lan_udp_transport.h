// The network transport of the messages: one UDP socket on the main thread,
// bound to the port on every interface with the address shared (two users of
// one computer both receive), broadcasts allowed and a receive buffer of
// 128,000 bytes. Datagrams go to the broadcast address the caller names:
// the program's is kBroadcastAddress, every station of the segment, as older
// stations expect; tests name the loopback's, 127.255.255.255.
#pragma once

#include <memory>
#include <string>

#include "comms/lan_transport.h"

class QUdpSocket;

namespace vesora::lan {

inline constexpr const char* kBroadcastAddress = "255.255.255.255";
inline constexpr int kReceiveBufferBytes = 128000;

class TUdpTransport : public TTransport {
public:
    explicit TUdpTransport(std::string broadcastAddress);
    ~TUdpTransport() override;

    void Open(int port) override;
    void Close() override;
    bool IsOpen() const override;
    void Broadcast(const std::string& bytes) override;

    int Port() const { return port_; }

private:
    void ReadPending();

    std::string broadcastAddress_;
    std::unique_ptr<QUdpSocket> socket_;
    int port_ = 0;
};

}  // namespace vesora::lan
