/*
 * Turns one environment value into a policy object and answers from it which address to bind and
 * which destinations may be used. The free functions at the end all ask the single policy from
 * current(), while other policies can be built from a value directly. Host names are compared as
 * text and not looked up.
 */
#include "platform/foundation/PLNetwork.h"

#include <QStringList>

namespace {
// A dotted IPv4 address in host byte order, or false.
bool parseIPv4(const QString& s, std::uint32_t& out)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::uint32_t v = 0;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return false;
        bool ok = false;
        const uint n = p.toUInt(&ok, 10);
        // toUInt() accepts a leading plus sign, so the first character must be a digit too.
        if (!ok || n > 255 || !p.at(0).isDigit())
            return false;
        v = (v << 8) | n;
    }
    out = v;
    return true;
}
} // namespace

PLNetworkPolicy PLNetworkPolicy::fromEnvironmentValue(const QByteArray& value)
{
    return PLNetworkPolicy(value.trimmed().compare("loopback", Qt::CaseInsensitive) == 0);
}

const PLNetworkPolicy& PLNetworkPolicy::current()
{
    // Read on the first call and kept; changing the variable later has no effect in this process.
    static const PLNetworkPolicy policy = fromEnvironmentValue(qgetenv("MIRX_NETWORK"));
    return policy;
}

QString PLNetworkPolicy::bindAddress() const
{
    return loopbackOnly_ ? QStringLiteral("127.0.0.1") : QStringLiteral("0.0.0.0");
}

bool PLNetworkPolicy::allowsDestination(std::uint32_t ipv4HostOrder) const
{
    // The top byte is the first number of the address: 0x7F000001 gives 127, 0xC0A80001 gives 192.
    return !loopbackOnly_ || (ipv4HostOrder >> 24) == 127;
}

bool PLNetworkPolicy::allowsDestination(const QString& dottedOrHostName) const
{
    const QString host = dottedOrHostName.trimmed();
    // An empty host is refused under both policies.
    if (host.isEmpty())
        return false;
    if (!loopbackOnly_)
        return true;
    std::uint32_t v = 0;
    if (parseIPv4(host, v))
        return allowsDestination(v);
    // Anything that did not parse as four numbers ends up here, so 127.0.0 is refused although it
    // looks like loopback.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1")
        || host == QLatin1String("[::1]");
}

bool PLNetworkLoopbackOnly() { return PLNetworkPolicy::current().loopbackOnly(); }
QString PLNetworkBindAddress() { return PLNetworkPolicy::current().bindAddress(); }
bool PLNetworkAllowsDestination(std::uint32_t ipv4HostOrder) { return PLNetworkPolicy::current().allowsDestination(ipv4HostOrder); }
bool PLNetworkAllowsDestination(const QString& dottedOrHostName) { return PLNetworkPolicy::current().allowsDestination(dottedOrHostName); }
bool PLNetworkAllowsZeroConf() { return PLNetworkPolicy::current().allowsZeroConf(); }
bool PLNetworkAllowsBroadcast() { return PLNetworkPolicy::current().allowsBroadcast(); }
bool PLNetworkAllowsOutsideRequests() { return PLNetworkPolicy::current().allowsOutsideRequests(); }
