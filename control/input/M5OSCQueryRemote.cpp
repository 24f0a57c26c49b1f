/*
 * Adapts a DIZAZQueryRemoteServer to the M5OSCQueryRemote interface without keeping it alive.
 * Calls to the server first lock the weak pointer, which holds the server for the length of that
 * call, and fall back to an empty or inactive answer once it is gone. Getters share the read()
 * template for this.
 */
#include "control/input/M5OSCQueryRemote.h"

namespace {

class DIZAZRemote final : public M5OSCQueryRemote {
public:
    explicit DIZAZRemote(const std::shared_ptr<DIZAZQueryRemoteServer>& s) : server_(s), identity_(s.get()) {}

    // True says nothing about the next call, since the server may go in between; later calls do
    // their own locking.
    bool isAlive() const override { return !server_.expired(); }
    // Stricter than isAlive: a server someone still holds after its removal from the registry is
    // alive but no longer listed.
    bool isListed() const override
    {
        const auto s = server_.lock();
        if (!s)
            return false;
        for (const auto& r : DIZAZQueryRemoteServer::remoteServers())
            if (r == s)
                return true;
        return false;
    }
    // Compares addresses only and never dereferences, so it still answers when the weak pointer
    // has expired. Null matches nothing.
    bool matches(const DIZAZQueryRemoteServer* server) const override { return server && server == identity_; }

    QString bonjourName() const override { return read(&DIZAZQueryRemoteServer::bonjourName); }
    QString oscName() const override { return read(&DIZAZQueryRemoteServer::oscName); }
    QString webServerAddressString() const override { return read(&DIZAZQueryRemoteServer::webServerAddressString); }
    std::uint16_t webServerPort() const override { return read(&DIZAZQueryRemoteServer::webServerPort); }
    QString oscServerAddressString() const override { return read(&DIZAZQueryRemoteServer::oscServerAddressString); }
    std::uint16_t oscServerPort() const override { return read(&DIZAZQueryRemoteServer::oscServerPort); }

    bool refreshHostInfoWithStallTimeout(double stallTimeout) override
    {
        const auto s = server_.lock();
        return s && s->refreshHostInfoWithStallTimeout(stallTimeout);
    }
    std::optional<QJsonObject> jsonObjectForOSCMethodAtAddress(const QString& address, const QString& query,
                                                               double stallTimeout) override
    {
        const auto s = server_.lock();
        return s ? s->jsonObjectForOSCMethodAtAddress(address, query, stallTimeout) : std::nullopt;
    }
    // A remote that is gone counts as offline, unlike the other fallbacks, which are empty or
    // false.
    bool websocketWentOffline() const override
    {
        const auto s = server_.lock();
        return !s || s->websocketWentOffline();
    }
    void startListeningTo(const QString& address) override
    {
        if (const auto s = server_.lock())
            s->startListeningTo(address);
    }
    void stopListeningTo(const QString& address) override
    {
        if (const auto s = server_.lock())
            s->stopListeningTo(address);
    }
    void addDelegate(const std::weak_ptr<DIZAZQueryRemoteServerDelegate>& delegate) override
    {
        if (const auto s = server_.lock())
            s->addDelegate(delegate);
    }
    void removeDelegate(const DIZAZQueryRemoteServerDelegate* delegate) override
    {
        if (const auto s = server_.lock())
            s->removeDelegate(delegate);
    }

private:
    // Takes a const getter by member pointer and returns R{} for a lost server: an empty string,
    // or 0 for a port. Two reads in a row lock separately, so one may succeed and the next come
    // back empty.
    template <class R>
    R read(R (DIZAZQueryRemoteServer::*getter)() const) const
    {
        const auto s = server_.lock();
        return s ? ((*s).*getter)() : R{};
    }

    std::weak_ptr<DIZAZQueryRemoteServer> server_;
    const DIZAZQueryRemoteServer* identity_;
};

} // namespace

// No server gives no wrapper, so callers need to check the result.
std::shared_ptr<M5OSCQueryRemote> M5OSCQueryRemote::forServer(const std::shared_ptr<DIZAZQueryRemoteServer>& server)
{
    return server ? std::make_shared<DIZAZRemote>(server) : nullptr;
}
