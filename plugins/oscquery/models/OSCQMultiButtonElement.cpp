/*
 * Ties a button group to a remote value list and to the OSC nodes it sends on. Key, send switch,
 * publish type and group changes all lead to the same two steps: _rebuildButtonNodes replaces the
 * per-button nodes, and _refreshOffers then points each button's drag sources at the nodes that
 * exist. Values go out through publishVal and writeRemoteValue, and come in through
 * receiveRemoteMessage. The send node has to be in place before the grid is built, and has to
 * outlast the grid's removal.
 */
#include "plugins/oscquery/models/OSCQMultiButtonElement.h"

#include "control/routing/BoolNodeReceiver.h"
#include "control/routing/FloatNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/button/ButtonUIObject.h"

namespace {
// Both snapshots name the same source address, so a bool or a float receiver can be made from one
// drag of the button.
void offerBoth(ButtonUIObject& button, const QString& src)
{
    QVariantMap b = BoolNodeReceiver::createGenericValFromInputSnapshot();
    b.insert(QStringLiteral("src"), src);
    button.setDSDragSourceSnapshot(b, QStringLiteral("BoolNodeReceiver"));
    QVariantMap f = FloatNodeReceiver::createGenericSnapshot();
    f.insert(QStringLiteral("src"), src);
    button.setDSDragSourceSnapshot(f, QStringLiteral("FloatNodeReceiver"));
}
} // namespace

std::shared_ptr<OSCQMultiButtonElement> OSCQMultiButtonElement::create(const QRectF& frame)
{
    // The constructor is protected, which rules out make_shared. The delegate pointer below shares
    // this object's ownership count while pointing at its delegate base.
    std::shared_ptr<OSCQMultiButtonElement> e(new OSCQMultiButtonElement(frame));
    e->generalInit();
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<MultiButtonElementDelegate*>(e.get())));
    return e;
}

OSCQMultiButtonElement::OSCQMultiButtonElement(const QRectF& frame)
    : OSCQElement(OSCQItemNodeSingle, kInspectorName, frame)
{
}

OSCQMultiButtonElement::~OSCQMultiButtonElement()
{
    // Virtual dispatch no longer reaches derived classes in a destructor, so the call is
    // qualified. The check skips a teardown that has already run.
    if (!deleted())
        OSCQMultiButtonElement::prepareToBeDeleted();
}

QString OSCQMultiButtonElement::description() const
{
    return QStringLiteral("<OSCQMultiButtonElement %1>").arg(key());
}

std::shared_ptr<OSCQMultiButtonGroup> OSCQMultiButtonElement::oscqGroup() const
{
    return std::dynamic_pointer_cast<OSCQMultiButtonGroup>(mbg());
}

// ---- binding

void OSCQMultiButtonElement::setKey(const QString& key)
{
    // After deletion only a null key is let through, so the item can still be unbound but not
    // bound again.
    if (deleted() && !key.isNull())
        return;
    const auto group = mbg();
    if (key.isNull()) {
        _rebind(this->key(), key, "setKey");
        gridNodes_.clear(binding_);
        if (group)
            group->setOSCQValIndex(-1);
        _clearOffers();
        MultiButtonElement::setKey(key);
        return;
    }
    // Sampled before _rebind, so the test at the end can tell a send node that was already there
    // from one that has just appeared.
    const bool hadNode = sendNode() != nullptr;
    // The node type is set ahead of _rebind so that a send node made there gets the type matching
    // the publish type.
    binding_.setNodeType(_sendNodeType());
    const auto parsed = _rebind(this->key(), key, "setKey");
    if (group)
        group->setOSCQValIndex(parsed ? parsed->index : -1);
    MultiButtonElement::setKey(key);
    if (!sendEnabled())
        return;
    // Per-button nodes are built here only when the send node is new. Otherwise the existing ones
    // stay and just the offers are renewed, which picks up the nodes' current full names.
    if (publishType() == 2 && !hadNode)
        _rebuildButtonNodes();
    else
        _refreshOffers();
}

void OSCQMultiButtonElement::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled) {
        // Type, send node, grid: _rebuildButtonNodes makes nothing without a send node, so it
        // comes last.
        binding_.setNodeType(_sendNodeType());
        binding_.ensureSendNode(key(), false);
        _rebuildButtonNodes();
    } else {
        // This has to precede dropping the send node, because the grid is only touched while
        // sendNode() is non-null. In the other order the per-button nodes would stay listed.
        _rebuildButtonNodes();   // sending off: only removes them
        binding_.setSendNode(nullptr);
        _clearOffers();
    }
}

void OSCQMultiButtonElement::setPublishType(std::int64_t type)
{
    const std::int64_t old = publishType_.exchange(type);
    // Types 0 and 1 share the single send node and differ only in the value sent, so going from 0
    // to 1 stops here, while 1 to 2 or 2 to 0 changes the node layout.
    if (old == type || (old != 2 && type != 2))
        return;
    binding_.setNodeType(type == 2 ? OSCQItemNodeGroup : OSCQItemNodeSingle);
    _rebuildButtonNodes();
}

// ---- per-button nodes and offers

void OSCQMultiButtonElement::_clearOffers()
{
    if (const auto group = mbg())
        for (const auto& b : group->buttons())
            b->clearDSDragSourceSnapshotsDict();
}

void OSCQMultiButtonElement::_refreshOffers()
{
    const auto group = mbg();
    if (deleted() || !group)
        return;
    const auto buttons = group->buttons();
    const auto send = sendNode();
    const auto perButton = gridNodes_.nodes();
    for (int i = 0; i < buttons.size(); ++i) {
        auto& b = *buttons.at(i);
        // Cleared before any test, so a button left without a node, or with sending off, offers
        // nothing rather than an old address.
        b.clearDSDragSourceSnapshotsDict();
        if (!sendEnabled() || !send)
            continue;
        if (publishType() == 2) {
            // The live nodes can be fewer than the buttons; the surplus buttons simply get no
            // offer.
            if (i < perButton.size())
                offerBoth(b, perButton.at(i)->fullName());
        } else {
            offerBoth(b, send->fullName());
        }
    }
}

void OSCQMultiButtonElement::_rebuildButtonNodes()
{
    const auto group = mbg();
    if (deleted() || !group)
        return;
    const auto send = sendNode();
    if (send) {
        if (sendEnabled() && publishType() == 2)
            gridNodes_.rebuild(binding_, send, group->buttonCounts());
        else
            gridNodes_.clear(binding_);
    }
    _refreshOffers();
}

void OSCQMultiButtonElement::multiButtonGroupChanged(MultiButtonGroup* group)
{
    if (deleted() || !group)
        return;
    _rebuildButtonNodes();
    MultiButtonElement::multiButtonGroupChanged(group);
    refreshItemInspector();
}

// ---- values

void OSCQMultiButtonElement::publishVal()
{
    const auto group = mbg();
    if (deleted() || !sendEnabled() || !group)
        return;
    const auto type = publishType();
    if (type == 2) {
        const auto nodes = gridNodes_.nodes();
        const auto buttons = group->buttons();
        // Nodes and buttons are paired by position, and expired nodes drop out of the list. With 6
        // buttons and 5 live nodes the pairs could be shifted, so nothing is sent.
        if (nodes.size() != buttons.size())
            return;
        for (int i = 0; i < nodes.size(); ++i)
            OSCQRemoteItemBinding::dispatchOn(nodes.at(i), {OSCValue::createWithBool(buttons.at(i)->boolValue())});
        return;
    }
    if (const auto send = sendNode())
        OSCQRemoteItemBinding::dispatchOn(
            send, {OSCValue::createWithFloat(float(type == 1 ? group->doubleValue() : group->normalizedValue()))});
}

void OSCQMultiButtonElement::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const auto group = mbg();
    if (!group || index < 0)
        return;
    // The type found at the first index is used for the whole run. With index 2 and three buttons,
    // slots 2, 3 and 4 are written; a value that cannot be converted leaves its slot as it was.
    const int type = nodeValue.valTypeForIndex(index);
    const auto values = group->normalizedValArray();
    for (int j = 0; j < values.size(); ++j)
        if (const auto v = OSCValue::createWithDouble(values.at(j))->createValByConvertingToType(type))
            nodeValue.setVal(v, index + j);
}

void OSCQMultiButtonElement::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    // The group takes the message first, so the publish that follows reads the group's state after
    // it.
    if (const auto group = mbg())
        group->nodeReceivedOSCMessage(nullptr, message);
    publishVal();
}

// ---- label, guard, inspection

bool OSCQMultiButtonElement::isReceiverPathSafeForMultiButtonGroup(PLNodeReceiver* receiver, const QString& path,
                                                                   MultiButtonGroup* group)
{
    (void)receiver;
    if (!group)
        return false;
    return binding_.isPathSafe(path, deleted(), "isReceiverPathSafeForMultiButtonGroup");
}

void OSCQMultiButtonElement::multiButtonGroupInspectChanged(MultiButtonGroup* group)
{
    (void)group;
    innerInspectDidChange();
}

bool OSCQMultiButtonElement::_innerInspected() const
{
    const auto group = mbg();
    return group && group->inspected();
}

void OSCQMultiButtonElement::_inspectInner(bool too)
{
    (void)too;
    if (const auto group = mbg())
        group->setInspected(true);
}

void OSCQMultiButtonElement::_uninspectInner()
{
    if (const auto group = mbg())
        group->setInspected(false);
}

// ---- snapshot, teardown

QVariantMap OSCQMultiButtonElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = MultiButtonElement::createSnapshot();
    snap.insert(QStringLiteral("pubType"), qint64(publishType()));
    return snap;
}

void OSCQMultiButtonElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A missing or unusable entry falls back to type 0. The publish type is set before the base
    // class loads the rest of the snapshot.
    setPublishType(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubType")), 0, 2).value_or(0));
    MultiButtonElement::loadSnapshot(snapshot);
}

void OSCQMultiButtonElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    _remoteItemTeardown();
    // Cleared directly rather than through _rebuildButtonNodes, which would skip the grid if the
    // group or send node were already gone.
    gridNodes_.clear(binding_);
    MultiButtonElement::prepareToBeDeleted();
}
