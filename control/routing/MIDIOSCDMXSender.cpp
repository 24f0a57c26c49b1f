/*
 * Keeps the state shared by the senders and passes on news of its changes. A setter stores first
 * and reports afterwards, so a delegate that reads the sender back from senderDetailsChanged finds
 * the new value. The inspector is looked up by class name at each use, and these methods touch it
 * only while the inspected flag is set.
 */
#include "control/routing/MIDIOSCDMXSender.h"

#include "control/routing/RoutingSnapshotValue.h"
#include "control/routing/SenderSeams.h"

MIDIOSCDMXSender::~MIDIOSCDMXSender()
{
    // The derived part is already gone here, so only this class's teardown can run.
    if (!deleted_.load())
        MIDIOSCDMXSender::prepareToBeDeleted();
}

void MIDIOSCDMXSender::prepareToBeDeleted()
{
    {
        std::lock_guard g(delegateLock_);
        delegate_.reset();
    }
    deleted_.store(true);
}

QVariantMap MIDIOSCDMXSender::createSnapshot() const
{
    return {{QStringLiteral("senderType"), qint64(senderType())}};
}

void MIDIOSCDMXSender::loadSnapshot(const QVariantMap& snapshot)
{
    if (const auto t = RoutingSnapshotValue::int32(snapshot.value(QStringLiteral("senderType"))))
        senderType_.store(*t);
}

void MIDIOSCDMXSender::setDelegate(const std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol>& delegate)
{
    if (deleted())
        return;
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

std::shared_ptr<MIDIOSCDMXSenderDelegateProtocol> MIDIOSCDMXSender::delegate() const
{
    std::lock_guard g(delegateLock_);
    // The caller gets a strong reference and the lock is released on return, so a delegate may
    // call setDelegate from its callback without blocking on delegateLock_.
    return delegate_.lock();
}

void MIDIOSCDMXSender::setSupportedTypesMask(std::int32_t mask)
{
    if (deleted())
        return;
    supportedTypesMask_.store(mask);
    reportDetailsChanged();
}

void MIDIOSCDMXSender::setSenderType(std::int32_t type)
{
    if (deleted())
        return;
    // Storing the same type still reports, but the hook runs only when exchange returns a
    // different one.
    const std::int32_t old = senderType_.exchange(type);
    reportDetailsChanged();
    if (old != type)
        senderTypeChanged();
}

std::shared_ptr<SenderPaneProtocol> MIDIOSCDMXSender::inspectorNamed(const QString& inspectorClassName)
{
    return SenderSeams::inspectorInstance(inspectorClassName).value_or(nullptr);
}

void MIDIOSCDMXSender::reportDetailsChanged()
{
    if (const auto d = delegate())
        d->senderDetailsChanged(this);
}

void MIDIOSCDMXSender::changed()
{
    reportDetailsChanged();
    refreshInspectorIfInspected();
}

void MIDIOSCDMXSender::refreshInspectorIfInspected() const
{
    if (!inspected())
        return;
    if (const auto i = inspectorNamed(inspectorClassName()))
        i->setNeedsRefresh(true);
}

void MIDIOSCDMXSender::uninspectSelf()
{
    if (!inspected())
        return;
    if (const auto i = inspectorNamed(inspectorClassName()))
        i->uninspectThisObject(this);
}
