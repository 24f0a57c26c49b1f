/*
 * Keeps a chosen OSCQuery server by name and a weak pointer to its live proxy, and moves its own
 * delegate registration from proxy to proxy as the choice changes. A choice comes from a snapshot,
 * the registry's default, a name or a proxy. When the proxy goes offline only the pointer is
 * cleared, and a later registry notification looks the name up again. Methods that change the
 * pointer do so under the property lock, then leave and join proxies after releasing it.
 */
#include "control/input/M5OSCQueryServerHolder.h"

#include "platform/foundation/NotificationCenter.h"

const QString M5OSCQueryServerHolder::kDesiredFullNameKey = QStringLiteral("desiredFullName");

M5OSCQueryServerHolder::Ptr M5OSCQueryServerHolder::create(M5OSCQueryManager::Ptr registry)
{
    // The observer is added here and not in the constructor because its weak capture needs a
    // holder already owned by a shared_ptr. Being weak, it doesn't keep the holder alive.
    const Ptr h = std::make_shared<M5OSCQueryServerHolder>(registry ? std::move(registry) : M5OSCQueryManager::mainManager());
    h->updated_ = PLObserverToken(NotificationCenter::defaultCenter().addObserver(
        kM5OSCQueryServersUpdatedNotification, nullptr, [weak = std::weak_ptr<M5OSCQueryServerHolder>(h)](const PLNotification&) {
            if (const Ptr self = weak.lock())
                self->queryServersUpdatedNotification();
        }));
    return h;
}

M5OSCQueryServerHolder::M5OSCQueryServerHolder(M5OSCQueryManager::Ptr registry) : registry_(std::move(registry)) {}

M5OSCQueryServerHolder::~M5OSCQueryServerHolder()
{
    if (!deleted_.load())
        prepareToBeDeleted();
    M5OSCQueryServer::Ptr old;
    {
        std::lock_guard g(propLock_);
        desiredFullName_ = QString();
        old = server_.lock();
        server_.reset();
        delegate_.reset();
    }
    if (old)
        old->removeDelegate(this);
}

// Stops the search for the server and turns the setters and getters into no-ops or null results.
// The proxy stays joined and the name stays stored, so createSnapshot still writes it.
void M5OSCQueryServerHolder::prepareToBeDeleted()
{
    updated_.reset();
    deleted_.store(true);
}

void M5OSCQueryServerHolder::_join(const M5OSCQueryServer::Ptr& server)
{
    // shared_from_this needs a shared_ptr owner, so joining can't be done from the constructor or
    // destructor.
    if (server)
        server->addDelegate(std::weak_ptr<M5OSCQueryServerDelegate>(shared_from_this()));
}

void M5OSCQueryServerHolder::_leave(const M5OSCQueryServer::Ptr& server)
{
    if (server)
        server->removeDelegate(this);
}

QVariantMap M5OSCQueryServerHolder::createSnapshot() const
{
    QVariantMap snap;
    std::lock_guard g(propLock_);
    if (!desiredFullName_.isNull())
        snap.insert(kDesiredFullNameKey, desiredFullName_);
    return snap;
}

void M5OSCQueryServerHolder::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant name = snapshot.value(kDesiredFullNameKey);
    // A missing key gives an invalid QVariant, so the current choice is left alone.
    if (name.typeId() == QMetaType::QString)
        setServerWithFullName(name.toString());
}

void M5OSCQueryServerHolder::selectDefaultServer()
{
    if (deleted_.load())
        return;
    // With no default server the present choice stays; passing null on would clear it.
    if (const M5OSCQueryServer::Ptr s = registry_->findDefaultServer())
        setServer(s);
}

void M5OSCQueryServerHolder::setServerWithFullName(const QString& fullName)
{
    if (deleted_.load())
        return;
    M5OSCQueryServer::Ptr old, found;
    {
        std::lock_guard g(propLock_);
        // QString compares null and empty as equal, so the isNull test keeps "nothing chosen"
        // apart from an empty name.
        if (fullName == desiredFullName_ && fullName.isNull() == desiredFullName_.isNull())
            return;
        desiredFullName_ = fullName;
        old = server_.lock();
        found = registry_->findServerWithFullName(fullName);
        // May be empty: the name is kept and queryServersUpdatedNotification fills in the proxy
        // once it is listed.
        server_ = found;
    }
    if (old != found) {
        _leave(old);
        _join(found);
    }
}

void M5OSCQueryServerHolder::setServer(const M5OSCQueryServer::Ptr& server)
{
    if (deleted_.load())
        return;
    M5OSCQueryServer::Ptr old;
    {
        std::lock_guard g(propLock_);
        old = server_.lock();
        if (old == server)
            return;
        // Choosing null in place of a live proxy forgets the name too, unlike going offline, so
        // nothing is searched for afterwards.
        desiredFullName_ = server ? server->fullName() : QString();
        server_ = server;
    }
    _leave(old);
    _join(server);
}

M5OSCQueryServer::Ptr M5OSCQueryServerHolder::server() const
{
    if (deleted_.load())
        return nullptr;
    std::lock_guard g(propLock_);
    return server_.lock();
}

QString M5OSCQueryServerHolder::desiredFullName() const
{
    if (deleted_.load())
        return {};
    std::lock_guard g(propLock_);
    return desiredFullName_;
}

std::shared_ptr<M5OSCQueryServerHolderDelegate> M5OSCQueryServerHolder::delegate() const
{
    if (deleted_.load())
        return nullptr;
    std::lock_guard g(propLock_);
    return delegate_.lock();
}

void M5OSCQueryServerHolder::setDelegate(const std::weak_ptr<M5OSCQueryServerHolderDelegate>& delegate)
{
    if (deleted_.load())
        return;
    std::lock_guard g(propLock_);
    delegate_ = delegate;
}

void M5OSCQueryServerHolder::queryServersUpdatedNotification()
{
    if (deleted_.load())
        return;
    M5OSCQueryServer::Ptr found;
    std::shared_ptr<M5OSCQueryServerHolderDelegate> d;
    {
        std::lock_guard g(propLock_);
        // Acts only with a name chosen and no live proxy. The first notification that finds the
        // name sets the pointer; the next one returns here, so the delegate is told once per
        // return.
        if (server_.lock() || desiredFullName_.isNull())
            return;
        found = registry_->findServerWithFullName(desiredFullName_);
        if (!found)
            return;
        server_ = found;
        d = delegate_.lock();
    }
    // A stale proxy has expired, so it has already left; the found one is joined.
    _join(found);
    if (d)
        d->queryServerFoundAgain(found);
}

void M5OSCQueryServerHolder::queryServerAddressSpaceRenamedFromTo(const QString& from, const QString& to)
{
    // delegate() gives null after prepareToBeDeleted, which ends this relay.
    if (const auto d = delegate())
        d->queryServerAddressSpaceRenamedFromTo(from, to);
}

void M5OSCQueryServerHolder::queryServerAddressSpaceChanged(const M5OSCQueryServer::Ptr& server)
{
    if (const auto d = delegate())
        d->queryServerAddressSpaceChanged(server);
}

void M5OSCQueryServerHolder::queryServerGoingOffline(const M5OSCQueryServer::Ptr& server)
{
    if (deleted_.load())
        return;
    M5OSCQueryServer::Ptr held;
    std::shared_ptr<M5OSCQueryServerHolderDelegate> d;
    {
        std::lock_guard g(propLock_);
        held = server_.lock();
        // Cleared before the delegate is called, so a server it chooses from within the callback
        // is not wiped out.
        server_.reset();
        d = delegate_.lock();
    }
    _leave(server);
    // When both are the same proxy it has just been left; a null one is ignored by _leave.
    if (held != server)
        _leave(held);
    if (d)
        d->queryServerGoingOffline(server);
}

void M5OSCQueryServerHolder::queryServerReceivedOSCMessages(const M5OSCQueryServer::Ptr& server, const QList<OSCMessage::Ptr>& msgs)
{
    // Relayed also after prepareToBeDeleted.
    std::shared_ptr<M5OSCQueryServerHolderDelegate> d;
    {
        // Reads the field directly because delegate() would return null once deleted_ is set.
        std::lock_guard g(propLock_);
        d = delegate_.lock();
    }
    if (d)
        d->queryServerReceivedOSCMessages(server, msgs);
}
