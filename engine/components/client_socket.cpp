// The client socket over POSIX sockets.
#include "engine/components/client_socket.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vesora {

namespace {

// One connect attempt to one resolved address; the handle or -1.
int ConnectTo(const addrinfo& address, int32_t timeoutMs) {
    // SOCK_CLOEXEC keeps the handle from being inherited by programs this process starts.
    const int handle = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (handle < 0) return -1;
    // The socket is non-blocking only while connecting, so that poll can apply the timeout; the
    // saved flags bring blocking mode back afterwards.
    const int flags = ::fcntl(handle, F_GETFL);
    ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(handle, address.ai_addr, address.ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd waiting{handle, POLLOUT, 0};
        do {
            result = ::poll(&waiting, 1, timeoutMs);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            errno = ETIMEDOUT;
            result = -1;
        } else if (result > 0) {
            // A writable socket only says that the attempt has ended. SO_ERROR tells whether it
            // succeeded, and its code is passed on through errno.
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size);
            errno = error;
            result = error == 0 ? 0 : -1;
        }
    }
    if (result != 0) {
        // close may overwrite errno, so the reason for the failure is kept across it.
        const int error = errno;
        ::close(handle);
        errno = error;
        return -1;
    }
    ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK);
    // Small sends leave at once instead of being held back to be joined with later ones.
    const int on = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return handle;
}

}  // namespace

TClientSocket::~TClientSocket() { Close(); }

bool TClientSocket::Open(const std::string& host, const std::string& address, int32_t port, const std::string& service,
                         int32_t timeoutMs) {
    // A socket opened again drops its earlier connection first, even if the new attempt then
    // fails.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address is a number; only a host name is looked up.
    if (host.empty()) hints.ai_flags = AI_NUMERICHOST;
    // A host name wins over the address, and a service name over the port number.
    const std::string node = host.empty() ? address : host;
    const std::string portName = service.empty() ? std::to_string(port) : service;
    addrinfo* found = nullptr;
    if (::getaddrinfo(node.c_str(), portName.c_str(), &hints, &found) != 0 || found == nullptr) {
        // getaddrinfo reports through its own codes, so callers that read errno get one fixed
        // value for a failed lookup.
        errno = EHOSTUNREACH;
        return false;
    }
    // Stops at the first address that connects. The timeout holds for each address: three silent
    // ones at 5000 ms can take about 15 seconds.
    for (const addrinfo* candidate = found; candidate != nullptr && Handle < 0; candidate = candidate->ai_next)
        Handle = ConnectTo(*candidate, timeoutMs);
    const int error = errno;
    ::freeaddrinfo(found);
    errno = error;
    return Handle >= 0;
}

void TClientSocket::Close() {
    if (Handle < 0) return;
    ::close(Handle);
    // Resetting the handle makes a second Close harmless, including the one from the destructor.
    Handle = -1;
}

std::ptrdiff_t TClientSocket::Send(const uint8_t* data, std::size_t length) {
    if (Handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    ssize_t sent = 0;
    do {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
        // SIGPIPE that could end the process. Fewer bytes than length may be taken, so the caller
        // must look at the result.
        sent = ::send(Handle, data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == 0 && length > 0 ? -1 : sent;
}

int TClientSocket::WaitReadable(int32_t timeoutMs) {
    if (Handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    pollfd waiting{Handle, POLLIN, 0};
    int result = 0;
    do {
        result = ::poll(&waiting, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    // 1 also covers a hang-up or socket error, which the next Receive then reports; 0 is the
    // timeout.
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

std::ptrdiff_t TClientSocket::Receive(uint8_t* data, std::size_t length) {
    if (Handle < 0) {
        errno = ENOTCONN;
        return -1;
    }
    ssize_t received = 0;
    do {
        received = ::recv(Handle, data, length, 0);
    } while (received < 0 && errno == EINTR);
    // For a nonzero length, 0 means the peer has closed its side.
    return received;
}

}  // namespace vesora
