// A blocking TCP client socket: the connection of one remote session to its
// database server. The server is named by host name (used when set) or
// address, and by service name (used when set) or port. Sends and receives
// go in chunks; the only waits are a readability wait with a time-out and the
// connect, which also gives up after the time-out. Failures return a result
// and leave the system's error in errno for the caller to keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vesora {

class TClientSocket {
public:
    TClientSocket() = default;
    // Closes the socket.
    ~TClientSocket();
    TClientSocket(const TClientSocket&) = delete;
    TClientSocket& operator=(const TClientSocket&) = delete;

    // Resolves the server and connects, waiting at most timeoutMs; false with
    // errno set when it cannot (an unknown host, or an address that is not a
    // numeric address, gives EHOSTUNREACH).
    bool Open(const std::string& host, const std::string& address, int32_t port, const std::string& service,
              int32_t timeoutMs);
    void Close();
    bool IsOpen() const { return Handle >= 0; }

    // The bytes the socket took, 1 or more; -1 on failure (a broken
    // connection raises no signal).
    std::ptrdiff_t Send(const uint8_t* data, std::size_t length);
    // 1 readable (data, or the peer closed), 0 time-out, -1 failure.
    int WaitReadable(int32_t timeoutMs);
    // The bytes read; 0 when the peer closed; -1 on failure.
    std::ptrdiff_t Receive(uint8_t* data, std::size_t length);

private:
    int Handle = -1;
};

}  // namespace vesora
