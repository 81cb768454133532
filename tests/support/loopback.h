// The loopback ports of tests that start servers: a port nobody listens on
// right now, and whether one accepts connections.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>

namespace vesora::testing {

// A port the kernel never hands out by itself: outside the range it takes
// ports from for outgoing connections and for binds to port 0. A port from
// inside that range, free when asked, can become some other test's client
// port before the server under test binds it, and a server started twice
// on one port loses it between the two starts. Each port is given once per
// process, so two servers of one test never get the same one.
inline int FreePort() {
    static std::set<int> given;
    static std::mt19937 random(static_cast<unsigned>(
        ::getpid() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    int low = 32768, high = 60999;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    // Below the automatic range when there is room, else above it; a machine
    // that leaves no room outside it gets a port from the kernel.
    const bool below = low > 12000;
    const bool above = !below && high < 64000;
    std::uniform_int_distribution<int> pick(below ? 10000 : std::min(high + 1, 65535), below ? low - 1 : 65535);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int port = below || above ? pick(random) : 0;
        if (port != 0 && given.count(port) != 0) continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                          ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        ::close(fd);
        const int bound = ntohs(address.sin_port);
        if (free && given.insert(bound).second) return bound;
    }
    return 0;
}

inline bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace vesora::testing
