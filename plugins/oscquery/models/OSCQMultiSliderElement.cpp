/*
 * Keeps a grid of sliders in step with a run of remote values and with one local node per slider.
 * The key binds the item and gives the group its index; turning sending on provides a send node,
 * below which gridNodes_ keeps the slider nodes. Remote messages enter the group first and are
 * then published on those nodes, while writeRemoteValue fills the outgoing remote value from the
 * group. Changes of key, sending or layout renew the nodes or at least the drag offers, because
 * the offers carry node names.
 */
#include "plugins/oscquery/models/OSCQMultiSliderElement.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/slider/SliderUIObject.h"

std::shared_ptr<OSCQMultiSliderElement> OSCQMultiSliderElement::create(const QRectF& frame)
{
    std::shared_ptr<OSCQMultiSliderElement> e(new OSCQMultiSliderElement(frame));
    e->generalInit();
    // The aliasing constructor gives a pointer to the delegate base that shares e's ownership. It
    // needs an existing shared_ptr, so this cannot move into the constructor.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<MultiSliderElementDelegate*>(e.get())));
    return e;
}

OSCQMultiSliderElement::OSCQMultiSliderElement(const QRectF& frame)
    : OSCQElement(OSCQItemNodeGroup, kInspectorName, frame)
{
}

OSCQMultiSliderElement::~OSCQMultiSliderElement()
{
    // The qualified name states what happens anyway: inside a destructor, virtual calls no longer
    // reach derived classes.
    if (!deleted())
        OSCQMultiSliderElement::prepareToBeDeleted();
}

QString OSCQMultiSliderElement::description() const
{
    return QStringLiteral("<OSCQMultiSliderElement %1>").arg(key());
}

std::shared_ptr<OSCQMultiSliderGroup> OSCQMultiSliderElement::oscqGroup() const
{
    return std::dynamic_pointer_cast<OSCQMultiSliderGroup>(msg());
}

// ---- binding

void OSCQMultiSliderElement::setKey(const QString& key)
{
    // A deleted element still accepts a null key, so it can be unbound but not bound again.
    if (deleted() && !key.isNull())
        return;
    const auto group = msg();
    if (key.isNull()) {
        _rebind(this->key(), key, "setKey");
        // Unbinding removes the slider nodes and sets the index to -1, at which the group ignores
        // remote messages.
        gridNodes_.clear(binding_);
        if (group)
            group->setOSCQValIndex(-1);
        _clearOffers();
        MultiSliderElement::setKey(key);
        return;
    }
    // Taken before _rebind, so that it describes the state under the old key.
    const bool hadNode = sendNode() != nullptr;
    const auto parsed = _rebind(this->key(), key, "setKey");
    // A key that does not parse also gives -1, so the group takes no messages until a valid key is
    // set.
    if (group)
        group->setOSCQValIndex(parsed ? parsed->index : -1);
    MultiSliderElement::setKey(key);
    if (!sendEnabled())
        return;
    // With no send node before, slider nodes could not have been built, so they are made now.
    // Otherwise they stay and only the offers are written again with their current names.
    if (!hadNode)
        _rebuildSliderNodes();
    else
        _refreshOffers();
}

void OSCQMultiSliderElement::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled) {
        // The send node has to come first, since _rebuildSliderNodes leaves the grid alone without
        // one.
        binding_.ensureSendNode(key(), false);
        _rebuildSliderNodes();
    } else {
        // This must run while the send node is still set; once it is null, the branch that clears
        // the grid is not reached.
        _rebuildSliderNodes();   // sending off: only removes them
        binding_.setSendNode(nullptr);
        _clearOffers();
    }
}

// ---- per-slider nodes and offers

void OSCQMultiSliderElement::_clearOffers()
{
    if (const auto group = msg())
        for (const auto& s : group->sliders())
            s->clearDSDragSourceSnapshotsDict();
}

void OSCQMultiSliderElement::_refreshOffers()
{
    const auto group = msg();
    if (deleted() || !group)
        return;
    const auto sliders = group->sliders();
    const auto nodes = gridNodes_.nodes();
    // Sliders and nodes pair by position. Offers are cleared before the check, so with 6 sliders
    // and 4 nodes the last two end up offering nothing instead of keeping an old path.
    for (int i = 0; i < sliders.size(); ++i) {
        auto& s = *sliders.at(i);
        s.clearDSDragSourceSnapshotsDict();
        if (!sendEnabled() || i >= nodes.size())
            continue;
        const QString src = nodes.at(i)->fullName();
        QVariantMap b = BoolNodeReceiver::createGenericValFromInputSnapshot();
        b.insert(QStringLiteral("src"), src);
        s.setDSDragSourceSnapshot(b, QStringLiteral("BoolNodeReceiver"));
        QVariantMap f = FloatNodeReceiver::createGenericSnapshot();
        f.insert(QStringLiteral("src"), src);
        s.setDSDragSourceSnapshot(f, QStringLiteral("FloatNodeReceiver"));
    }
}

void OSCQMultiSliderElement::_rebuildSliderNodes()
{
    const auto group = msg();
    if (deleted() || !group)
        return;
    // Without a send node the grid is left as it is, but the offers are still refreshed.
    if (const auto send = sendNode()) {
        if (sendEnabled())
            gridNodes_.rebuild(binding_, send, group->sliderCounts());
        else
            gridNodes_.clear(binding_);
    }
    _refreshOffers();
}

void OSCQMultiSliderElement::multiSliderGroupChanged(MultiSliderGroup* group)
{
    if (deleted() || !group)
        return;
    // The nodes are renewed before the base reacts, because publishVal sends nothing while node
    // and slider counts differ.
    _rebuildSliderNodes();
    MultiSliderElement::multiSliderGroupChanged(group);
    refreshItemInspector();
}

// ---- options

void OSCQMultiSliderElement::setPublishNormalized(bool normalized)
{
    if (deleted())
        return;
    // Exchanging and comparing in one atomic step means that of two threads setting the same new
    // value only one goes on to bang.
    if (publishNormalized_.exchange(normalized) == normalized)
        return;
    bang();
    refreshItemInspector();
}

double OSCQMultiSliderElement::fillValue() const
{
    const auto group = msg();
    return _editable() && group ? group->fillValue() : 0.0;
}

void OSCQMultiSliderElement::setFillValue(double value)
{
    const auto group = msg();
    if (!_editable() || !group)
        return;
    group->setFillValue(value);
    refreshItemInspector();
}

void OSCQMultiSliderElement::setMinRange(double value)
{
    const auto group = msg();
    if (!_editable() || !group)
        return;
    // The old limit is compared with what the group holds afterwards, not with the requested
    // value, so a request that leaves the limit unchanged causes no bang.
    const double old = group->minRange();
    group->setMinRange(value);
    // Normalised values do not depend on the range, so new output is needed only when ranged
    // values are published.
    if (group->minRange() != old && !publishNormalized())
        bang();
    refreshItemInspector();
}

void OSCQMultiSliderElement::setMaxRange(double value)
{
    const auto group = msg();
    if (!_editable() || !group)
        return;
    // Same rule as for the minimum: compare what the group really holds before and after.
    const double old = group->maxRange();
    group->setMaxRange(value);
    if (group->maxRange() != old && !publishNormalized())
        bang();
    refreshItemInspector();
}

// ---- values

void OSCQMultiSliderElement::publishVal()
{
    const auto group = msg();
    if (deleted() || !sendEnabled() || !group)
        return;
    const bool ranged = sendNode() && !publishNormalized();
    const auto sliders = group->sliders();
    const auto nodes = gridNodes_.nodes();
    // Node i publishes slider i, so while the counts differ the pass is dropped as a whole instead
    // of sending a part of the grid.
    if (nodes.size() != sliders.size())
        return;
    for (int i = 0; i < nodes.size(); ++i) {
        const auto& s = *sliders.at(i);
        OSCQRemoteItemBinding::dispatchOn(nodes.at(i), {OSCValue::createWithFloat(float(ranged ? s.rangedValue() : s.doubleValue()))});
    }
}

void OSCQMultiSliderElement::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const auto group = msg();
    if (!group || index < 0)
        return;
    // The type is read once, at the item's first index, and used for all sliders.
    const int type = nodeValue.valTypeForIndex(index);
    const double lo = group->minRange(), hi = group->maxRange();
    const auto values = group->normalizedValArray();
    for (int j = 0; j < values.size(); ++j) {
        // With a range of 0 to 10, a normalised 0.25 becomes 2.5; for an item at index 2, slider 1
        // is written at index 3.
        const double v = values.at(j) * (hi - lo) + lo;
        // Integers round as the remote slider does; the framework's conversion truncates.
        OSCValue::Ptr out = OSCQRoundedIntegerOfType(v, type);
        // A null result from the rounding step means it made no integer for this type, so the
        // plain conversion is tried. If that yields null too, the remote value at this position
        // stays untouched.
        if (!out)
            out = OSCValue::createWithDouble(v)->createValByConvertingToType(type);
        if (out)
            nodeValue.setVal(out, index + j);
    }
}

void OSCQMultiSliderElement::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    // With a null node the group sets its sliders and does not echo, which is why the element
    // itself publishes next, even if no slider changed.
    if (const auto group = msg())
        group->nodeReceivedOSCMessage(nullptr, message);
    publishVal();
}

// ---- label, guard, inspection

bool OSCQMultiSliderElement::isReceiverPathSafeForMultiSliderGroup(PLNodeReceiver* receiver, const QString& path,
                                                                   MultiSliderGroup* group)
{
    (void)receiver;
    if (!group)
        return false;
    return binding_.isPathSafe(path, deleted(), "isReceiverPathSafeForMultiSliderGroup");
}

void OSCQMultiSliderElement::multiSliderGroupInspectChanged(MultiSliderGroup* group)
{
    (void)group;
    innerInspectDidChange();
}

bool OSCQMultiSliderElement::_innerInspected() const
{
    const auto group = msg();
    return group && group->inspected();
}

void OSCQMultiSliderElement::_inspectInner(bool too)
{
    (void)too;
    if (const auto group = msg())
        group->setInspected(true);
}

void OSCQMultiSliderElement::_uninspectInner()
{
    if (const auto group = msg())
        group->setInspected(false);
}

// ---- snapshot, teardown

QVariantMap OSCQMultiSliderElement::createSnapshot() const
{
    // loadSnapshot ignores an empty map, so loading the snapshot of a deleted element changes
    // nothing.
    if (deleted())
        return {};
    QVariantMap snap = MultiSliderElement::createSnapshot();
    snap.insert(QStringLiteral("publishNorm"), publishNormalized());
    if (const auto group = msg())
        snap.insert(QStringLiteral("fill"), group->fillValue());
    return snap;
}

void OSCQMultiSliderElement::loadSnapshot(const QVariantMap& snapshot)
{
    const auto group = msg();
    if (deleted() || snapshot.isEmpty() || !group)
        return;
    // A missing or unreadable entry falls back to true, the member's initial value; a missing fill
    // becomes 0.
    setPublishNormalized(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("publishNorm"))).value_or(true));
    group->setFillValue(PLSnapshotValue::number(snapshot.value(QStringLiteral("fill"))).value_or(0.0));
    MultiSliderElement::loadSnapshot(snapshot);
}

void OSCQMultiSliderElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    _remoteItemTeardown();
    // Unconditional, unlike _rebuildSliderNodes, which clears the grid only while there is a send
    // node.
    gridNodes_.clear(binding_);
    MultiSliderElement::prepareToBeDeleted();
}
