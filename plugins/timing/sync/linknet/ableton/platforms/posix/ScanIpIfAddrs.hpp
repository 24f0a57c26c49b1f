#pragma once
// Found before Ableton Link's own interface scanner of the same name (the include path puts this
// folder first), so that a Link session follows the program's network switch: with
// MIRX_NETWORK=loopback it sees the IPv4 loopback interface only and never joins or sends to
// another network. Otherwise it lists every interface that is up, as Link's own does.
#include "platform/foundation/PLNetwork.h"

#include <ableton/platforms/asio/AsioWrapper.hpp>
#include <ableton/platforms/asio/Util.hpp>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <vector>

namespace ableton {
namespace platforms {
namespace posix {

struct ScanIpIfAddrs {
    std::vector<::asio::ip::address> operator()()
    {
        std::vector<::asio::ip::address> addrs;
        const bool loopbackOnly = PLNetworkLoopbackOnly();
        struct ifaddrs* interfaces = nullptr;
        if (getifaddrs(&interfaces) != 0)
            return addrs;
        for (const struct ifaddrs* i = interfaces; i; i = i->ifa_next) {
            if (!i->ifa_addr || !(i->ifa_flags & IFF_UP))
                continue;
            if (i->ifa_addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const struct sockaddr_in*>(i->ifa_addr);
                const auto addr = asio::makeAddress<::asio::ip::address_v4>(reinterpret_cast<const char*>(&in->sin_addr));
                if (!loopbackOnly || addr.is_loopback())
                    addrs.emplace_back(addr);
            } else if (i->ifa_addr->sa_family == AF_INET6 && !loopbackOnly) {
                const auto* in6 = reinterpret_cast<const struct sockaddr_in6*>(i->ifa_addr);
                addrs.emplace_back(asio::makeAddress<::asio::ip::address_v6>(reinterpret_cast<const char*>(&in6->sin6_addr)));
            }
        }
        freeifaddrs(interfaces);
        return addrs;
    }
};

} // namespace posix
} // namespace platforms
} // namespace ableton
