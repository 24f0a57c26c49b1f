/*
 * Ties a slider receiver's target to its scale flag, each setter clearing the other's state. The
 * target sits in one atomic that the setters exchange, so the old value shows whether there is a
 * change to report. Snapshots carry the target next to what the base class stores.
 */
#include "control/routing/SliderFloatNodeReceiver.h"

#include "platform/foundation/PLSnapshotValue.h"

namespace {
const QString kTargetKey = QStringLiteral("delTarget");
} // namespace

SliderFloatNodeReceiver::Ptr SliderFloatNodeReceiver::createWithSrc(const QString& src, bool enabled,
                                                                    const std::shared_ptr<OSCAddressSpace>& space)
{
    auto r = std::make_shared<SliderFloatNodeReceiver>(src, space);
    r->_finishInit(enabled);
    return r;
}

SliderFloatNodeReceiver::SliderFloatNodeReceiver(const QString& src, const std::shared_ptr<OSCAddressSpace>& space)
    : FloatNodeReceiver(src, space)
{
}

void SliderFloatNodeReceiver::_tellTargetChanged()
{
    if (const auto d = std::dynamic_pointer_cast<SliderFloatReceiverDelegateProtocol>(floatDelegate()))
        d->sliderFloatReceiverTargetChanged(this);
}

void SliderFloatNodeReceiver::setDelegateTarget(std::int64_t target)
{
    const std::int64_t old = delegateTarget_.exchange(target);
    // Target 2 with scaling on turns scaling off; target 0 leaves the flag alone.
    if (target != 0 && scaleFlag()) {
        _setScaleFlagQuietly(false);
        _refreshInspector();
    }
    if (target != old && inspected())
        _tellTargetChanged();
}

void SliderFloatNodeReceiver::setScaleFlag(bool v)
{
    const bool old = scaleFlag();
    FloatNodeReceiver::setScaleFlag(v);
    // The flag is read back after the base setter, and the target is cleared only if it really
    // went from off to on.
    if (scaleFlag() != old && v && delegateTarget_.exchange(0) != 0)
        _tellTargetChanged();
}

QVariantMap SliderFloatNodeReceiver::createSnapshot() const
{
    QVariantMap snap = FloatNodeReceiver::createSnapshot();
    if (const std::int64_t t = delegateTarget(); t != 0)
        snap.insert(kTargetKey, qint64(t));
    return snap;
}

void SliderFloatNodeReceiver::loadSnapshot(const QVariantMap& snap, bool andOutput)
{
    // Stored past setDelegateTarget, so a loaded target does not switch scaling off.
    delegateTarget_.store(PLSnapshotValue::integer(snap.value(kTargetKey)).value_or(0));
    FloatNodeReceiver::loadSnapshot(snap, andOutput);
}
