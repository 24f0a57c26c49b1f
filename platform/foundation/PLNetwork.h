#pragma once
// The one network switch. With MIRX_NETWORK=loopback (tests, CI) every socket binds and sends on
// 127.0.0.1 only, and there is no zero-conf, broadcast, multicast or request to an outside host.
// Every network feature asks here before it opens or sends anything. Any thread.
#include <QByteArray>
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

// The rules behind the functions above for one value of MIRX_NETWORK; those functions use the
// value read once from the environment. Tests build their own.
class PLNetworkPolicy {
public:
    // "loopback" (any case, surrounding blanks ignored) is loopback-only; anything else is normal.
    static PLNetworkPolicy fromEnvironmentValue(const QByteArray& value);
    static const PLNetworkPolicy& current();

    bool loopbackOnly() const { return loopbackOnly_; }
    QString bindAddress() const;
    // Loopback-only: 127.0.0.0/8, "localhost" and "::1" only; a host name is never resolved here.
    bool allowsDestination(std::uint32_t ipv4HostOrder) const;
    bool allowsDestination(const QString& dottedOrHostName) const;
    bool allowsZeroConf() const { return !loopbackOnly_; }
    bool allowsBroadcast() const { return !loopbackOnly_; }
    bool allowsOutsideRequests() const { return !loopbackOnly_; }

private:
    explicit PLNetworkPolicy(bool loopbackOnly) : loopbackOnly_(loopbackOnly) {}
    bool loopbackOnly_;
};
