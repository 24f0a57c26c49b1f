/*
 * Advertises and browses services of one type through an Avahi client that is started on first
 * need and runs on its own thread. Browsing leads from the service browser to a resolver for a
 * found service, and from there to the caller's resolved callback; a removal goes straight to the
 * removed callback. Advertising keeps an entry group under a token, which withdraw takes back. The
 * poll's lock covers the Avahi objects and the token table, callbacksLock the callbacks and their
 * number; where both are held, the poll's lock is taken first.
 */
#include "platform/osc/PLZeroConf.h"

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
#include <atomic>
#include <mutex>

// The Avahi client runs on its own threaded poll; every call into it from elsewhere holds the
// poll's lock, which the poll thread holds too while it runs a callback.
class PLZeroConf::Impl {
public:
    QString serviceType;
    QByteArray type;   // serviceType in UTF-8, for Avahi
    QString what;
    QString byHand;
    std::once_flag started;
    // Set as the last step of start(), so true means that the client exists and its thread was
    // started. withdraw and stopBrowsing read it directly, which keeps them from starting a client
    // just to stop something.
    bool available = false;
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    // Atomic so that isBrowsing can answer without waiting for the poll's lock.
    std::atomic<bool> browsing{false};
    QHash<int, AvahiEntryGroup*> groups;
    // Starts at 1 because 0 is what advertise returns on failure and what withdraw ignores.
    int nextToken = 1;
    std::mutex callbacksLock;   // resolved, removed, callbacksNumber
    // Goes up with each startBrowsing, so a caller can later tell whether the installed callbacks
    // are still its own.
    int callbacksNumber = 0;
    Resolved resolved;
    Removed removed;

    void start();
    // The callback in `member`, called outside callbacksLock.
    template <class Callback, class... Args>
    void call(Callback Impl::*member, const Args&... args)
    {
        // The copy keeps the function alive if another one is installed meanwhile. Calling it with
        // the lock released lets a callback start or stop browsing itself, which takes this
        // non-recursive mutex again.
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

// The browser whose Avahi callback this thread runs, with that poll's lock already held: a
// callback that advertises or withdraws there (a resolved OSC service relabels an input of ours)
// must not take it again.
thread_local const void* tInCallbackOf = nullptr;
// Restores the previous mark rather than clearing it, so nested scopes unwind correctly.
struct InCallback {
    explicit InCallback(const void* impl) : outer_(tInCallbackOf) { tInCallbackOf = impl; }
    ~InCallback() { tInCallbackOf = outer_; }
    const void* const outer_;
};

// The poll's lock of `impl`, unless this thread holds it already.
struct PollLock {
    // A null poll_ means there is nothing to lock or unlock: either this thread is inside a
    // callback of the same browser, or the caller passed no poll.
    PollLock(const void* impl, AvahiThreadedPoll* poll) : poll_(tInCallbackOf == impl ? nullptr : poll)
    {
        if (poll_)
            avahi_threaded_poll_lock(poll_);
    }
    ~PollLock()
    {
        if (poll_)
            avahi_threaded_poll_unlock(poll_);
    }
    AvahiThreadedPoll* const poll_;
};

// Avahi can call this from within avahi_client_new, before `client` is assigned, so it relies only
// on `impl`, whose texts the constructor has set.
void clientChanged(AvahiClient*, AvahiClientState state, void* userdata)
{
    auto* impl = static_cast<PLZeroConf::Impl*>(userdata);
    if (state == AVAHI_CLIENT_FAILURE)
        PLLog("\t\terr: zero-conf: the Avahi daemon went away; %s discovery stops", qPrintable(impl->what));
}

// Runs on the poll thread with one answer for one resolver. Only an IPv4 address with a nonzero
// port is passed on; a failed lookup ends without a callback.
void resolverDone(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event, const char* name,
                  const char*, const char*, const char*, const AvahiAddress* address, uint16_t port, AvahiStringList*,
                  AvahiLookupResultFlags, void* userdata)
{
    auto* impl = static_cast<PLZeroConf::Impl*>(userdata);
    const InCallback in(impl);
    if (event == AVAHI_RESOLVER_FOUND && address && address->proto == AVAHI_PROTO_INET && port != 0) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        impl->call(&PLZeroConf::Impl::resolved, PLZeroConfService{QString::fromUtf8(name), QString::fromLatin1(text), port});
    }
    // Done for a failure as well as a find. Nothing else keeps a pointer to the resolver, so this
    // is where it ends unless the client is freed first.
    avahi_service_resolver_free(r);
}

void browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
             const char* type, const char* domain, AvahiLookupResultFlags, void* userdata)
{
    auto* impl = static_cast<PLZeroConf::Impl*>(userdata);
    const InCallback in(impl);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // The resolver is not stored: resolverDone frees it. Interface and protocol are those of
        // the sighting, so a service seen on two interfaces may be resolved twice.
        if (!avahi_service_resolver_new(impl->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                        AvahiLookupFlags(0), resolverDone, impl))
            PLLog("\t\terr: zero-conf: cannot resolve %s: %s", PLLogBounded(QString::fromUtf8(name)).constData(),
                  avahi_strerror(avahi_client_errno(impl->client)));
        break;
    case AVAHI_BROWSER_REMOVE:
        impl->call(&PLZeroConf::Impl::removed, QString::fromUtf8(name));
        break;
    case AVAHI_BROWSER_FAILURE:
        PLLog("\t\terr: zero-conf: browsing %s failed", impl->type.constData());
        break;
    // The remaining events only tell how far the browser's listing has got and call for no action.
    default:
        break;
    }
}

// A name collision can turn up after advertise has returned, so a token means that the request was
// handed to Avahi, not that the name was won.
void groupChanged(AvahiEntryGroup*, AvahiEntryGroupState state, void* userdata)
{
    auto* impl = static_cast<PLZeroConf::Impl*>(userdata);
    if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
        PLLog("\t\terr: zero-conf: an %s advertisement failed (name taken?)", qPrintable(impl->what));
}

} // namespace

// Runs once, through isAvailable. Every early return leaves `available` false and `poll` null,
// which the destructor takes as nothing to tear down.
void PLZeroConf::Impl::start()
{
    if (!PLNetworkAllowsZeroConf()) {
        PLLog("zero-conf: off on a loopback-only network; %s %s", qPrintable(what), qPrintable(byHand));
        return;
    }
    poll = avahi_threaded_poll_new();
    int error = 0;
    if (poll)
        client = avahi_client_new(avahi_threaded_poll_get(poll), AvahiClientFlags(0), clientChanged, this, &error);
    // Covers a failed poll as well as a failed client, since without a poll no client is tried.
    if (!client) {
        PLLog("zero-conf: no Avahi daemon (%s); %s discovery off, %s", avahi_strerror(error), qPrintable(what),
              qPrintable(byHand));
        if (poll)
            avahi_threaded_poll_free(poll);
        poll = nullptr;
        return;
    }
    // The client is made before the thread runs, so no lock is needed up to here. On failure the
    // client goes first, because it still uses the poll.
    if (avahi_threaded_poll_start(poll) < 0) {
        PLLog("\t\terr: zero-conf: cannot start the Avahi thread; %s discovery off", qPrintable(what));
        avahi_client_free(client);
        avahi_threaded_poll_free(poll);
        client = nullptr;
        poll = nullptr;
        return;
    }
    available = true;
}

// Only stores the texts; Avahi is not contacted until something is advertised, browsed or asked
// for.
PLZeroConf::PLZeroConf(const QString& serviceType, const QString& what, const QString& byHand)
    : impl_(std::make_unique<Impl>())
{
    impl_->serviceType = serviceType;
    impl_->type = serviceType.toUtf8();
    impl_->what = what;
    impl_->byHand = byHand;
}

PLZeroConf::~PLZeroConf()
{
    // The thread is stopped first, so no callback can run while the client is freed. It must not
    // be the poll thread that gets here, as it cannot wait for its own end.
    if (impl_->poll) {
        avahi_threaded_poll_stop(impl_->poll);
        avahi_client_free(impl_->client);   // frees the browser, resolvers and groups too
        avahi_threaded_poll_free(impl_->poll);
    }
}

const QString& PLZeroConf::serviceType() const { return impl_->serviceType; }

bool PLZeroConf::isAvailable()
{
    // Concurrent first callers wait for the one attempt and share its result. A failed attempt is
    // not repeated, so a daemon that appears later goes unnoticed by this object.
    std::call_once(impl_->started, [this] { impl_->start(); });
    return impl_->available;
}

int PLZeroConf::advertise(const QString& name, std::uint16_t port)
{
    if (!isAvailable() || port == 0)
        return 0;
    const PollLock lock(impl_.get(), impl_->poll);
    int token = 0;
    AvahiEntryGroup* group = avahi_entry_group_new(impl_->client, groupChanged, impl_.get());
    // The limit counts bytes of the UTF-8 form, not characters; a longer name is published
    // shortened.
    const QByteArray n = name.toUtf8().left(63);
    // The order matters: nothing is published until the commit, and a missing group or a refused
    // service skips the steps after it.
    if (group && avahi_entry_group_add_service(group, kAnyInterface, AVAHI_PROTO_INET, AvahiPublishFlags(0), n.constData(),
                                               impl_->type.constData(), nullptr, nullptr, port, nullptr) == 0
        && avahi_entry_group_commit(group) == 0) {
        token = impl_->nextToken++;
        impl_->groups.insert(token, group);
    } else {
        PLLog("\t\terr: zero-conf: cannot advertise %s on port %u: %s", PLLogBounded(name).constData(), unsigned(port),
              avahi_strerror(avahi_client_errno(impl_->client)));
        if (group)
            avahi_entry_group_free(group);
    }
    return token;
}

void PLZeroConf::withdraw(int token)
{
    if (!token || !impl_->available)
        return;
    const PollLock lock(impl_.get(), impl_->poll);
    // An unknown or already withdrawn token yields a null group here, so withdrawing twice does
    // nothing. Freeing the group takes its service off the network.
    if (AvahiEntryGroup* group = impl_->groups.take(token))
        avahi_entry_group_free(group);
}

int PLZeroConf::startBrowsing(Resolved resolved, Removed removed)
{
    int number = 0;
    {
        // The callbacks go in before the browser exists, as it may report at once. This lock is
        // released before the poll's lock is taken: the poll thread takes them in the opposite
        // order, and holding both here could deadlock.
        std::lock_guard g(impl_->callbacksLock);
        impl_->resolved = std::move(resolved);
        impl_->removed = std::move(removed);
        number = ++impl_->callbacksNumber;
    }
    // The number is returned even when there is no Avahi, so a nonzero result does not mean that
    // browsing runs; isBrowsing tells that.
    if (!isAvailable())
        return number;
    const PollLock lock(impl_.get(), impl_->poll);
    // An existing browser is kept and only its callbacks change, so services it has already
    // reported are not announced again. A caller that wants them all calls stopBrowsing first.
    if (!impl_->browser) {
        impl_->browser = avahi_service_browser_new(impl_->client, kAnyInterface, AVAHI_PROTO_INET, impl_->type.constData(),
                                                   nullptr, AvahiLookupFlags(0), browsed, impl_.get());
        if (!impl_->browser)
            PLLog("\t\terr: zero-conf: cannot browse %s: %s", impl_->type.constData(),
                  avahi_strerror(avahi_client_errno(impl_->client)));
    }
    impl_->browsing.store(impl_->browser != nullptr);
    return number;
}

void PLZeroConf::stopBrowsing(int callbacks)
{
    // Under the poll's lock no callback is running, and the ones after it find none to call.
    const PollLock lock(impl_.get(), impl_->available ? impl_->poll : nullptr);
    bool ours = true;
    {
        std::lock_guard g(impl_->callbacksLock);
        // 0 stops whoever is browsing. Otherwise only the latest number counts: after two starts,
        // numbered 1 and 2, a stop with 1 leaves the second caller's browsing alone.
        ours = callbacks == 0 || callbacks == impl_->callbacksNumber;
        if (ours) {
            impl_->resolved = nullptr;
            impl_->removed = nullptr;
        }
    }
    if (ours) {
        // Resolvers still under way are not freed with the browser; their answers find the
        // callbacks cleared, unless new ones have been installed by then.
        if (impl_->browser)
            avahi_service_browser_free(impl_->browser);
        impl_->browser = nullptr;
        impl_->browsing.store(false);
    }
}

bool PLZeroConf::isBrowsing() const { return impl_->browsing.load(); }
