#pragma once
// Small POSIX UDP helpers shared by the OSC ports. Any thread.
#include <QString>
#include <cstdint>

namespace OSCUDPSocket {
// A non-blocking IPv4 UDP socket bound to the program's bind address (127.0.0.1 when the network
// is loopback-only, else every interface) and `port` (0: any). -1 on failure with errno set;
// `boundPort` gets the port actually bound.
int openBound(std::uint16_t port, std::uint16_t* boundPort);
// A dotted IPv4 address or "localhost" as a host-order address; other names are looked up only
// when `allowLookup` is set (that may wait on the resolver). False when it cannot be read.
bool resolveIPv4(const QString& host, bool allowLookup, std::uint32_t* hostOrder);
QString dottedIPv4(std::uint32_t hostOrder);
void closeQuietly(int fd);
} // namespace OSCUDPSocket
