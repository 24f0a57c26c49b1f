/*
 * Keeps a port's setup in atomics and tells a weakly held delegate when a setter changes a value;
 * exchange returns the old value, so storing the same one again stays silent.
 */
#include "platform/lighting/DMXPort.h"

DMXPort::~DMXPort()
{
    // Names the class because a destructor cannot reach a derived override.
    if (!deleted_.load())
        DMXPort::prepareToBeDeleted();
}

QString DMXPort::description() const
{
    return QStringLiteral("<DMXPort %1:%2, mode %3>").arg(subNet()).arg(universe()).arg(portMode());
}

void DMXPort::setSubNet(int n)
{
    if (subNet_.exchange(n) != n)
        _setupChanged();
}

void DMXPort::setUniverse(int n)
{
    if (universe_.exchange(n) != n)
        _setupChanged();
}

void DMXPort::setPortMode(int mode)
{
    if (portMode_.exchange(mode) != mode)
        _setupChanged();
}

void DMXPort::zero()
{
    for (auto& c : channels_)
        c.store(0, std::memory_order_relaxed);
}

std::shared_ptr<DMXPortDelegateProtocol> DMXPort::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void DMXPort::setDelegate(const std::weak_ptr<DMXPortDelegateProtocol>& d)
{
    std::lock_guard g(delegateLock_);
    delegate_ = d;
}

void DMXPort::_setupChanged()
{
    if (deleted_.load())
        return;
    // delegate() releases the lock before the callback, which may therefore call setDelegate
    // without deadlock.
    const auto d = delegate();
    const Ptr self = weak_from_this().lock();   // none while being built or destroyed
    if (d && self)
        d->portSetupChanged(self);
}

void DMXPort::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    // Stored directly, so the delegate hears nothing of this change.
    portMode_.store(PortModeOff);
    changed_.store(false);
    std::lock_guard g(delegateLock_);
    delegate_.reset();
}
