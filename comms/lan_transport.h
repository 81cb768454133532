// What the messaging engine needs of the network: one port opened for
// broadcasting and listening, a broadcast of one datagram's bytes, and every
// datagram received handed over on the main thread, one at a time. The
// program uses the UDP socket of lan_udp_transport.h; tests use a recording
// one.
#pragma once

#include <functional>
#include <string>

namespace vesora::lan {

class TTransport {
public:
    virtual ~TTransport() = default;

    // Opens the port for broadcasting and listening (closing it first when
    // open on another port); raises vesora::Exception when it cannot.
    virtual void Open(int port) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Sends the bytes as one datagram to every station; raises
    // vesora::Exception when the send fails (a closed port, a datagram too long).
    virtual void Broadcast(const std::string& bytes) = 0;

    // Called with the bytes of each datagram received, on the main thread.
    std::function<void(const std::string& bytes)> OnDatagram;
};

// The station's address as announced: the first IPv4 address of an interface
// other than the loopback, written as four dotted numbers; the computer name
// when there is none.
std::string LocalAddress(const std::string& computerName);

}  // namespace vesora::lan
