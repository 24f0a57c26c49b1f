/*
 * Implements one step's life, its saved state and its answer to outside control. create() builds
 * the object first and its receiver second; a received value is then scaled by the delegate's row
 * count, stored and reported through stepValueDidChange, while changes of the receiver itself go
 * out through stepDidChange. The plain setters and loadSnapshot tell nobody, so whoever calls them
 * must ask for a redraw.
 */
#include "plugins/sequencing/models/StepSequencerStep.h"

#include "control/routing/FloatNodeReceiver.h"
#include "platform/osc/OSCNode.h"
#include "plugins/sequencing/models/StepSequencerCounts.h"

#include <cmath>

StepSequencerStep::Ptr StepSequencerStep::create()
{
    auto s = std::make_shared<StepSequencerStep>(Key{});
    // Runs after construction because generalInit calls shared_from_this, which works only once a
    // shared_ptr owns the object.
    s->generalInit();
    return s;
}

StepSequencerStep::StepSequencerStep(Key) {}

StepSequencerStep::~StepSequencerStep()
{
    if (!deleted())
        prepareToBeDeleted();
}

void StepSequencerStep::generalInit()
{
    valueReceiver_ = FloatNodeReceiver::createWithSrc(PLNodeReceiver::kNoSrcChosen, false);
    if (valueReceiver_) {
        valueReceiver_->setEchoAllowed(false);
        valueReceiver_->setDelegate(std::static_pointer_cast<PLNodeReceiverDelegateProtocol>(
            std::static_pointer_cast<FloatReceiverDelegateProtocol>(shared_from_this())));
    }
}

void StepSequencerStep::setValue(double v)
{
    // The old value stays. The track floors values into row indices, which a NaN would break.
    if (!std::isfinite(v))
        return;
    value_.store(v, std::memory_order_relaxed);
}

std::shared_ptr<StepSequencerStepDelegate> StepSequencerStep::delegate() const
{
    // A weak_ptr must not be read while another thread assigns it, hence the lock; the shared_ptr
    // returned keeps the track alive while the caller uses it.
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void StepSequencerStep::setDelegate(const std::weak_ptr<StepSequencerStepDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

QVariantMap StepSequencerStep::createSnapshot() const
{
    QVariantMap s;
    // Rounded as loadSnapshot rounds, so a value saved, loaded and saved again is the same number.
    s.insert(QStringLiteral("value"), double(float(value())));
    s.insert(QStringLiteral("active"), active());
    s.insert(QStringLiteral("locked"), locked());
    if (valueReceiver_)
        s.insert(QStringLiteral("valueReceiver"), valueReceiver_->createSnapshot());
    return s;
}

void StepSequencerStep::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    const QVariant v = snapshot.value(QStringLiteral("value"));
    // The saved value is already in rows, so it is stored without the scaling that a received one
    // gets.
    if (StepSequencerCounts::isNumber(v))
        setValue(double(float(v.toDouble())));
    const QVariant l = snapshot.value(QStringLiteral("locked"));
    if (StepSequencerCounts::isNumber(l))
        setLocked(l.toBool());
    const QVariant a = snapshot.value(QStringLiteral("active"));
    if (StepSequencerCounts::isNumber(a))
        setActive(a.toBool());
    const QVariant r = snapshot.value(QStringLiteral("valueReceiver"));
    if (valueReceiver_ && r.typeId() == QMetaType::QVariantMap)
        valueReceiver_->loadSnapshot(r.toMap());
}

void StepSequencerStep::setUIItemDescription(const QString& description)
{
    (void)description;
    if (deleted() || !valueReceiver_)
        return;
    const auto d = delegate();
    if (!d)
        return;
    const auto node = d->trackNode();
    const QString owner = d->uiItemDescription();
    if (!node || owner.isEmpty())
        return;
    valueReceiver_->setReceiverDescription(
        QStringLiteral("%1 -> Track '%2' -> Step Value Receiver").arg(owner, node->nodeName()));
}

void StepSequencerStep::prepareToBeDeleted()
{
    // exchange lets one caller through, so a teardown repeated by the destructor or another thread
    // does nothing.
    if (deleted_.exchange(true))
        return;
    if (valueReceiver_)
        valueReceiver_->prepareToBeDeleted();
}

void StepSequencerStep::floatReceiverValueReceived(FloatNodeReceiver* receiver, double value)
{
    (void)receiver;
    if (deleted() || !active() || locked() || !std::isfinite(value))
        return;
    const auto d = delegate();
    // A received 0.5 on a track of 8 rows is stored as 4. Nothing is clamped here: 1.5 becomes 12.
    setValue(d ? value * d->numberOfRows() : value);
    if (d)
        d->stepValueDidChange(this);
}

void StepSequencerStep::floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver)
{
    (void)receiver;
    if (deleted())
        return;
    if (const auto d = delegate())
        d->stepDidChange(this);
}

bool StepSequencerStep::floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const QString& path)
{
    (void)receiver;
    (void)path;
    return true;
}

void StepSequencerStep::nodeReceiverNodeNameChanged(PLNodeReceiver* receiver, const std::shared_ptr<OSCNode>& node)
{
    (void)receiver;
    (void)node;
    if (deleted())
        return;
    if (const auto d = delegate())
        d->stepDidChange(this);
}
