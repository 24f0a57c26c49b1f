/*
 * Keeps the sorted list of usable remote servers. An announced remote is wrapped in a proxy, which
 * fetches its root and joins the list only when that fetch completes and the remote is still
 * listed and not our own. Removal takes the proxy out again. List changes are made under the lock
 * and announced after it is released, and look-ups work on a copy or return a shared pointer, so
 * callers never hold the lock.
 */
#include "control/input/M5OSCQueryManager.h"

#include "control/input/M5OSCManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <algorithm>

const M5OSCQueryManager::Ptr& M5OSCQueryManager::mainManager()
{
    // Never destroyed: the protocol layer's threads may still announce servers while the process
    // exits, and a teardown then would meet a notification centre that is already gone.
    static const Ptr* manager = new Ptr([] {
        OwnServer own{&DIZAZQueryRemoteServer::hostIPv4Addresses, [] {
                          // Asked anew at each check, so a change of the input's port is noticed.
                          // Without an input the answer is -1, which no port number equals, so no
                          // remote counts as our own.
                          const OSCInPort::Ptr in = M5OSCManager::oscQueryInPort();
                          return in ? int(in->port()) : -1;
                      }};
        const Ptr m = create(std::move(own));
        // The observer tokens belong to the manager itself; a strong capture in their callbacks
        // would make it keep itself alive.
        const std::weak_ptr<M5OSCQueryManager> weak = m;
        NotificationCenter& center = NotificationCenter::defaultCenter();
        m->added_ = PLObserverToken(center.addObserver(kDIZAZQueryRemoteServersNewServerNotification, nullptr,
                                                       [weak](const PLNotification& n) {
                                                           if (const Ptr self = weak.lock())
                                                               self->remoteServerAddedNotification(
                                                                   static_cast<const DIZAZQueryRemoteServer*>(n.object));
                                                       }));
        m->removed_ = PLObserverToken(center.addObserver(kDIZAZQueryRemoteServersRemovedServerNotification, nullptr,
                                                         [weak](const PLNotification& n) {
                                                             if (const Ptr self = weak.lock())
                                                                 self->remoteServerRemovedNotification(
                                                                     static_cast<const DIZAZQueryRemoteServer*>(n.object));
                                                         }));
        // Observing first, so that no announcement of the browse is missed.
        DIZAZQueryRemoteServer::startDiscovery();
        return m;
    }());
    return *manager;
}

M5OSCQueryManager::Ptr M5OSCQueryManager::create(OwnServer own, M5OSCQueryServer::Scheduler scheduler)
{
    return std::make_shared<M5OSCQueryManager>(std::move(own), std::move(scheduler));
}

M5OSCQueryManager::M5OSCQueryManager(OwnServer own, M5OSCQueryServer::Scheduler scheduler)
    : own_(std::move(own)), scheduler_(std::move(scheduler))
{
}

QList<M5OSCQueryServer::Ptr> M5OSCQueryManager::servers() const
{
    std::shared_lock g(lock_);
    return servers_;
}

// Names need not be unique: the first match in list order wins, so with "Alpha-x" and "beta-x"
// listed, "x" finds "Alpha-x". A null name finds nothing.
M5OSCQueryServer::Ptr M5OSCQueryManager::findServerWithName(const QString& name) const
{
    if (name.isNull())
        return nullptr;
    for (const auto& s : servers())
        if (s->name() == name)
            return s;
    return nullptr;
}

// Compares case-sensitively, although the list is sorted ignoring case.
M5OSCQueryServer::Ptr M5OSCQueryManager::findServerWithFullName(const QString& fullName) const
{
    if (fullName.isNull())
        return nullptr;
    for (const auto& s : servers())
        if (s->fullName() == fullName)
            return s;
    return nullptr;
}

// The default is whichever server sorts first, so it can change when another is listed.
M5OSCQueryServer::Ptr M5OSCQueryManager::findDefaultServer() const
{
    std::shared_lock g(lock_);
    return servers_.isEmpty() ? nullptr : servers_.first();
}

bool M5OSCQueryManager::isOwnServer(const M5OSCQueryRemote& remote) const
{
    const QString address = remote.oscServerAddressString();
    if (address.isEmpty() || !own_.hostIPv4Addresses || !own_.oscQueryInPort)
        return false;
    return int(remote.oscServerPort()) == own_.oscQueryInPort() && own_.hostIPv4Addresses().contains(address);
}

void M5OSCQueryManager::remoteServerAddedNotification(const DIZAZQueryRemoteServer* server)
{
    if (!server)
        return;
    // The raw pointer is only compared, never dereferenced; the matching entry supplies the shared
    // pointer to go on with. A server that has already left the protocol layer's list is ignored.
    for (const auto& s : DIZAZQueryRemoteServer::remoteServers())
        if (s.get() == server)
            return addRemote(M5OSCQueryRemote::forServer(s));
}

void M5OSCQueryManager::remoteServerRemovedNotification(const DIZAZQueryRemoteServer* server)
{
    removeRemote(server);
}

void M5OSCQueryManager::addRemote(const std::shared_ptr<M5OSCQueryRemote>& remote)
{
    if (!remote)
        return;
    if (isOwnServer(*remote)) {
        PLLog("\t\terr: bailing, this is our own query server!");
        return;
    }
    const M5OSCQueryServer::Ptr proxy = M5OSCQueryServer::createWithRemote(remote, scheduler_);
    // Until the first fetch succeeds only the fetch holds the proxy.
    proxy->populateAddressSpaceWithCompletionBlock(
        [weakSelf = weak_from_this(), weakProxy = std::weak_ptr<M5OSCQueryServer>(proxy)] {
            // Either may be gone by the time the fetch ends, and the result is then dropped.
            const Ptr self = weakSelf.lock();
            const M5OSCQueryServer::Ptr p = weakProxy.lock();
            if (self && p)
                self->_listFetched(p);
        });
}

void M5OSCQueryManager::_listFetched(const M5OSCQueryServer::Ptr& proxy)
{
    // A remote removed during its fetch was not in the list yet, so removeRemote found nothing to
    // take out. This check keeps such a late completion from listing it after all.
    const std::shared_ptr<M5OSCQueryRemote> remote = proxy->actualServer();
    if (!remote || !remote->isListed())
        return;
    // Its OSC address may have been unknown when it was announced.
    if (isOwnServer(*remote)) {
        PLLog("\t\terr: bailing, this is our own query server!");
        return;
    }
    {
        // The inner scope ends before the post: an observer that calls servers() needs this same
        // lock, which is not recursive.
        std::unique_lock g(lock_);
        servers_.append(proxy);
        // Full names that differ only in case compare equal; the stable sort keeps them in order
        // of arrival, with the newcomer last.
        std::stable_sort(servers_.begin(), servers_.end(), [](const auto& a, const auto& b) {
            return a->fullName().compare(b->fullName(), Qt::CaseInsensitive) < 0;
        });
    }
    NotificationCenter::defaultCenter().post(kM5OSCQueryServersUpdatedNotification);
}

void M5OSCQueryManager::removeRemote(const DIZAZQueryRemoteServer* server)
{
    if (!server)
        return;
    M5OSCQueryServer::Ptr removed;
    {
        std::unique_lock g(lock_);
        for (qsizetype i = 0; i < servers_.size(); ++i)
            if (servers_[i]->matchesServer(server)) {
                // Moves the list's reference out, so the proxy survives the end of the locked
                // scope. The loop must stop here, as the later indices have shifted.
                removed = servers_.takeAt(i);
                break;
            }
    }
    // A remote that was never listed, or is already removed, causes no notification.
    if (!removed)
        return;
    NotificationCenter::defaultCenter().post(kM5OSCQueryServersUpdatedNotification);
    // The proxy goes here, after the lock and the notice, so that its last calls out run unlocked.
    removed.reset();
}
