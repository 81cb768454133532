// The station's address as announced, read from the network interfaces.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <string>

#include "comms/lan_transport.h"

namespace vesora::lan {

std::string LocalAddress(const std::string& computerName) {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return computerName;
    std::string found;
    for (const ifaddrs* at = interfaces; at != nullptr && found.empty(); at = at->ifa_next) {
        if (at->ifa_addr == nullptr || at->ifa_addr->sa_family != AF_INET) continue;
        if ((at->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) found = text;
    }
    freeifaddrs(interfaces);
    return found.empty() ? computerName : found;
}

}  // namespace vesora::lan
