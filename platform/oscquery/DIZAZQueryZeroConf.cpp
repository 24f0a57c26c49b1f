#include "platform/oscquery/DIZAZQueryZeroConf.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLNetwork.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include <QHash>
#include <mutex>

// The Avahi client runs on its own threaded poll; every call into it from elsewhere holds the
// poll's lock. The browse callbacks run on the poll's thread.
class DIZAZQueryZeroConf::Impl {
public:
    std::once_flag started;
    bool available = false;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    QHash<int, AvahiEntryGroup*> groups;
    int nextToken = 1;
    std::mutex callbacksLock;   // resolved, removed
    Resolved resolved;
    Removed removed;

    void start();
    // The callback in `member`, called outside the lock so that it may browse again.
    template <class Callback, class... Args>
    void call(Callback Impl::*member, const Args&... args)
    {
        Callback callback;
        {
            std::lock_guard g(callbacksLock);
            callback = this->*member;
        }
        if (callback)
            callback(args...);
    }
};

namespace {

constexpr AvahiIfIndex kAnyInterface = -1;   // every network interface

void clientChanged(AvahiClient*, AvahiClientState state, void*)
{
    if (state == AVAHI_CLIENT_FAILURE)
        PLLog("\t\terr: zero-conf: the Avahi daemon went away; OSCQuery discovery stops");
}

void resolverDone(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                  const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                  AvahiLookupResultFlags, void* userdata)
{
    auto* impl = static_cast<DIZAZQueryZeroConf::Impl*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET && port != 0) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        impl->call(&DIZAZQueryZeroConf::Impl::resolved, DIZAZQueryZeroConfService{QString::fromUtf8(name), QString::fromLatin1(text), port});
    }
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
             const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
{
    auto* impl = static_cast<DIZAZQueryZeroConf::Impl*>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        if (!avahi_service_resolver_new(impl->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                        AvahiLookupFlags(0), resolverDone, impl))
            PLLog("\t\terr: zero-conf: cannot resolve %s: %s", PLLogBounded(QString::fromUtf8(name)).constData(),
                  avahi_strerror(avahi_client_errno(impl->client)));
        break;
    case AVAHI_BROWSER_REMOVE:
        impl->call(&DIZAZQueryZeroConf::Impl::removed, QString::fromUtf8(name));
        break;
    case AVAHI_BROWSER_FAILURE:
        PLLog("\t\terr: zero-conf: browsing %s failed", kDIZAZQueryZeroConfServiceType.toUtf8().constData());
        break;
    default:
        break;
    }
}

void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void*)
{
    if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
        PLLog("\t\terr: zero-conf: an OSCQuery advertisement failed (name taken?)");
}

} // namespace

void DIZAZQueryZeroConf::Impl::start()
{
    if (!PLNetworkAllowsZeroConf()) {
        PLLog("zero-conf: off on a loopback-only network; OSCQuery servers are given by address");
        return;
    }
    poll = avahi_threaded_poll_new();
    int error = 0;
    if (poll)
        client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), clientChanged, this, &error);
    if (!client) {
        PLLog("zero-conf: no Avahi daemon (%s); OSCQuery discovery off, servers are given by address",
              avahi_strerror(error));
        if (poll)
            avahi_threaded_poll_free(poll);
        poll = nullptr;
        return;
    }
    if (avahi_threaded_poll_start(poll) < 0) {
        PLLog("\t\terr: zero-conf: cannot start the Avahi thread; OSCQuery discovery off");
        avahi_client_free(client);
        avahi_threaded_poll_free(poll);
        client = nullptr;
        poll = nullptr;
        return;
    }
    available = true;
}

DIZAZQueryZeroConf& DIZAZQueryZeroConf::defaultZeroConf()
{
    // Never destroyed: the poll thread may be in a callback at exit.
    static DIZAZQueryZeroConf* z = new DIZAZQueryZeroConf;
    return *z;
}

DIZAZQueryZeroConf::DIZAZQueryZeroConf() : impl_(std::make_unique<Impl>()) {}

DIZAZQueryZeroConf::~DIZAZQueryZeroConf()
{
    if (impl_->poll) {
        avahi_threaded_poll_stop(impl_->poll);
        avahi_client_free(impl_->client);   // frees the browser, resolvers and groups too
        avahi_threaded_poll_free(impl_->poll);
    }
}

bool DIZAZQueryZeroConf::isAvailable()
{
    std::call_once(impl_->started, [this] { impl_->start(); });
    return impl_->available;
}

int DIZAZQueryZeroConf::advertise(const QString& name, std::uint16_t port)
{
    if (!isAvailable() || port == 0)
        return 0;
    avahi_threaded_poll_lock(impl_->poll);
    int token = 0;
    AvahiEntryGroup* group = avahi_entry_group_new(impl_->client, groupChanged, nullptr);
    const QByteArray n = name.toUtf8().left(63);
    const QByteArray type = kDIZAZQueryZeroConfServiceType.toUtf8();
    if (group && avahi_entry_group_add_service(group, kAnyInterface, AVAHI_PROTO_INET, AvahiPublishFlags(0), n.constData(),
                                               type.constData(), nullptr, nullptr, port, nullptr) == 0
        && avahi_entry_group_commit(group) == 0) {
        token = impl_->nextToken++;
        impl_->groups.insert(token, group);
    } else {
        PLLog("\t\terr: zero-conf: cannot advertise %s on port %u: %s", PLLogBounded(name).constData(), unsigned(port),
              avahi_strerror(avahi_client_errno(impl_->client)));
        if (group)
            avahi_entry_group_free(group);
    }
    avahi_threaded_poll_unlock(impl_->poll);
    return token;
}

void DIZAZQueryZeroConf::withdraw(int token)
{
    if (!token || !impl_->available)
        return;
    avahi_threaded_poll_lock(impl_->poll);
    if (AvahiEntryGroup* group = impl_->groups.take(token))
        avahi_entry_group_free(group);
    avahi_threaded_poll_unlock(impl_->poll);
}

void DIZAZQueryZeroConf::startBrowsing(Resolved resolved, Removed removed)
{
    {
        std::lock_guard g(impl_->callbacksLock);
        impl_->resolved = std::move(resolved);
        impl_->removed = std::move(removed);
    }
    if (!isAvailable())
        return;
    avahi_threaded_poll_lock(impl_->poll);
    if (!impl_->browser) {
        impl_->browser = avahi_service_browser_new(impl_->client, kAnyInterface, AVAHI_PROTO_INET,
                                                   kDIZAZQueryZeroConfServiceType.toUtf8().constData(), nullptr,
                                                   AvahiLookupFlags(0), browsed, impl_.get());
        if (!impl_->browser)
            PLLog("\t\terr: zero-conf: cannot browse %s: %s", kDIZAZQueryZeroConfServiceType.toUtf8().constData(),
                  avahi_strerror(avahi_client_errno(impl_->client)));
    }
    avahi_threaded_poll_unlock(impl_->poll);
}

void DIZAZQueryZeroConf::stopBrowsing()
{
    if (!impl_->available)
        return;
    avahi_threaded_poll_lock(impl_->poll);
    if (impl_->browser)
        avahi_service_browser_free(impl_->browser);
    impl_->browser = nullptr;
    avahi_threaded_poll_unlock(impl_->poll);
}
