/*
 * Keeps the names, the HTML folder and the weakly held delegate behind one lock, so that getters
 * return copies taken under it. The client-facing calls are inert here: they send nothing and
 * report no listener, so callers can use them without asking which kind of server they hold.
 */
#include "control/input/DIZAZQueryServer.h"

DIZAZQueryServer::DIZAZQueryServer(const QString& name) : name_(name) {}

QString DIZAZQueryServer::bonjourName() const
{
    std::lock_guard g(lock_);
    return bonjourName_;
}

void DIZAZQueryServer::setBonjourName(const QString& name)
{
    std::lock_guard g(lock_);
    bonjourName_ = name;
}

std::shared_ptr<DIZAZQueryServerDelegate> DIZAZQueryServer::delegate() const
{
    std::lock_guard g(lock_);
    // The strong pointer keeps the delegate alive while the caller uses it. It is null when no
    // delegate was set or the last owner has let go.
    return delegate_.lock();
}

void DIZAZQueryServer::setDelegate(const std::weak_ptr<DIZAZQueryServerDelegate>& d)
{
    std::lock_guard g(lock_);
    delegate_ = d;
}

bool DIZAZQueryServer::isAnyClientListeningToOSCAddress(const QString& address) const
{
    (void)address;
    return false;
}

void DIZAZQueryServer::sendOSCPacketDataToClientsListeningToOSCAddress(const QByteArray& packet, const QString& address)
{
    (void)packet;
    (void)address;
}

void DIZAZQueryServer::sendPathAddedToClients(const QString& path) { (void)path; }
void DIZAZQueryServer::sendPathChangedToClients(const QString& path) { (void)path; }
void DIZAZQueryServer::sendPathRenamedToClients(const QString& from, const QString& to) { (void)from, (void)to; }
void DIZAZQueryServer::sendPathRemovedToClients(const QString& path) { (void)path; }

QString DIZAZQueryServer::htmlDirectory() const
{
    std::lock_guard g(lock_);
    return htmlDirectory_;
}

void DIZAZQueryServer::setHTMLDirectory(const QString& directory)
{
    std::lock_guard g(lock_);
    htmlDirectory_ = directory;
}
