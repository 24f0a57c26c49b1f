#pragma once
// The one network switch. With MIRX_NETWORK=loopback (tests, CI) every socket binds and sends on
// 127.0.0.1 only, and there is no zero-conf, broadcast, multicast or request to an outside host.
// Every network feature asks here before it opens or sends anything.
#include <QString>
#include <cstdint>

bool PLNetworkLoopbackOnly();
// The IPv4 address to bind listening sockets to: "127.0.0.1" when loopback-only, else "0.0.0.0".
QString PLNetworkBindAddress();
// Whether a datagram or connection may go to this IPv4 address (host byte order).
bool PLNetworkAllowsDestination(std::uint32_t ipv4HostOrder);
bool PLNetworkAllowsDestination(const QString& dottedOrHostName);
bool PLNetworkAllowsZeroConf();
bool PLNetworkAllowsBroadcast();
bool PLNetworkAllowsOutsideRequests();
