/*
 * Ties a colour element to one remote value and passes its colour both ways. A remote message goes
 * to the wheel, which hands the colour back to this element without output; publishVal then reads
 * the wheel's raw HSV and sends one colour value plus, by publish type, single floats on
 * sub-nodes. Sub-nodes are named below the send node, so they can be made only while that node
 * exists; setKey and setPublishType both bring them in line with the type.
 */
#include "plugins/oscquery/models/OSCQColorElementHSV.h"

#include "control/routing/ColorNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/additions/ColorAdditions.h"

namespace {
const QStringList kRGB{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
const QStringList kHSV{QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("V")};
const QString kAlpha = QStringLiteral("A");
} // namespace

std::shared_ptr<OSCQColorElementHSV> OSCQColorElementHSV::create(const QRectF& frame)
{
    std::shared_ptr<OSCQColorElementHSV> e(new OSCQColorElementHSV(frame));
    e->generalInit();
    // The element is its own delegate. The aliasing pointer shares ownership with e but points at
    // its ColorElementDelegate part, so it can be made only after e exists.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<ColorElementDelegate*>(e.get())));
    return e;
}

OSCQColorElementHSV::OSCQColorElementHSV(const QRectF& frame)
    : OSCQElement(OSCQItemNodeColor, kInspectorName, frame)
{
}

OSCQColorElementHSV::~OSCQColorElementHSV()
{
    if (!deleted())
        OSCQColorElementHSV::prepareToBeDeleted();
}

QString OSCQColorElementHSV::description() const
{
    return QStringLiteral("<OSCQColorElementHSV %1>").arg(key());
}

std::shared_ptr<OSCQColorWheel> OSCQColorElementHSV::oscqWheel() const
{
    // Null when there is no wheel or it is of another class, so callers test the result.
    return std::dynamic_pointer_cast<OSCQColorWheel>(colorUI());
}

// ---- binding

void OSCQColorElementHSV::setKey(const QString& key)
{
    // A null key still passes after deletion, so unbinding stays possible while a new binding is
    // refused.
    if (deleted() && !key.isNull())
        return;
    // Must run before the base setter, because this->key() still has to give the old key. A key
    // that does not parse sets index -1, at which the wheel ignores every message.
    const auto parsed = _rebind(this->key(), key, "setKey");
    if (const auto wheel = oscqWheel())
        wheel->setOSCQValIndex(parsed ? parsed->index : -1);
    ColorElementHSV::setKey(key);
    if (key.isNull()) {
        if (const auto wheel = colorUI())
            wheel->clearDSDragSourceSnapshotsDict();
        return;
    }
    // A send node made anew (after the key was none) gets the sub-nodes its publish type asks for.
    if (sendEnabled()) {
        const int type = publishType();
        _keepSubNodes(kRGB, type & 1);
        _keepSubNodes(kHSV, type & 2);
        _keepSubNodes({kAlpha}, (type & 3) != 0);
    }
    _rebuildOffers();
}

void OSCQColorElementHSV::_rebuildOffers()
{
    const auto wheel = colorUI();
    if (deleted() || !wheel)
        return;
    wheel->clearDSDragSourceSnapshotsDict();
    if (!sendEnabled())
        return;
    const auto node = sendNode();
    // Without a send node the offer falls back to the address the binding derives from the key; an
    // empty address means no offer.
    const QString src = node ? node->fullName() : binding_.sendAddressForKey(key());
    if (src.isEmpty())
        return;
    QVariantMap offer = ColorNodeReceiver::createGenericSnapshot();
    offer.insert(QStringLiteral("src"), src);
    wheel->setDSDragSourceSnapshot(offer, QStringLiteral("ColorNodeReceiver"));
}

void OSCQColorElementHSV::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled) {
        binding_.ensureSendNode(key(), false);
        publishModeChanged();
        _rebuildOffers();
    } else {
        binding_.setSendNode(nullptr);
        if (const auto wheel = colorUI())
            wheel->clearDSDragSourceSnapshotsDict();
    }
}

// ---- sub-nodes

OSCNode::Ptr OSCQColorElementHSV::subNode(const QString& name) const
{
    std::lock_guard g(subNodeLock_);
    // The map holds weak pointers, so a name never stored and a node that has since gone both give
    // null.
    return subNodes_.value(name).lock();
}

void OSCQColorElementHSV::_keepSubNodes(const QStringList& names, bool keep)
{
    const auto node = sendNode();
    for (const auto& name : names) {
        if (keep) {
            // An existing sub-node is kept, so repeated calls are harmless; without a send node
            // there is no parent name to build on.
            if (subNode(name) || !node)
                continue;
            // A send node "/desk/tint" gives "/desk/tint/R". The node is looked up before
            // subNodeLock_ is taken, since that lock is a leaf and must not be held across calls
            // into the binding.
            const auto sub = binding_.findOrCreateNode(node->fullName() + QLatin1Char('/') + name, OSCQItemNodeSingle);
            std::lock_guard g(subNodeLock_);
            subNodes_.insert(name, sub);
        } else {
            OSCNode::Ptr sub;
            {
                std::lock_guard g(subNodeLock_);
                // Taken out of the map under the lock, but removed from the binding after it is
                // released.
                sub = subNodes_.take(name).lock();
            }
            binding_.removeNode(sub);
        }
    }
}

void OSCQColorElementHSV::setPublishType(int type)
{
    // exchange stores and compares in one step, so setting the same type again does nothing. Going
    // from 3 to 2 drops R, G and B (2 & 1 is 0), keeps H, S and V, and keeps A because 2 & 3 is
    // not 0.
    if (deleted() || publishType_.exchange(type) == type)
        return;
    _keepSubNodes(kRGB, type & 1);
    _keepSubNodes(kHSV, type & 2);
    _keepSubNodes({kAlpha}, (type & 3) != 0);
}

// ---- publishing

void OSCQColorElementHSV::publishVal()
{
    const auto wheel = colorUI();
    if (deleted() || !sendEnabled() || !wheel)
        return;
    double hsva[4] = {0, 0, 0, 0};
    wheel->getRawHSVColors(hsva);
    // The conversion works in place, so it gets a copy; hsva must stay HSV for the H, S and V
    // sub-nodes below.
    double rgb[3] = {hsva[0], hsva[1], hsva[2]};
    convertHSVtoRGBDouble(rgb);
    if (const auto node = sendNode())
        OSCQRemoteItemBinding::dispatchOn(node, {OSCValue::createWithColor(QColor::fromRgbF(float(rgb[0]), float(rgb[1]), float(rgb[2]), float(hsva[3])))});
    const int type = publishType();
    const auto one = [this](const QString& name, double v) {
        if (const auto sub = subNode(name))
            OSCQRemoteItemBinding::dispatchOn(sub, {OSCValue::createWithFloat(float(v))});
    };
    if (type & 1) {
        for (int i = 0; i < 3; ++i)
            one(kRGB.at(i), rgb[i]);
        one(kAlpha, hsva[3]);
    }
    if (type & 2) {
        for (int i = 0; i < 3; ++i)
            one(kHSV.at(i), hsva[i]);
        // With type 3 the RGB branch has already sent alpha, so it goes out once per publish.
        if (!(type & 1))
            one(kAlpha, hsva[3]);
    }
}

void OSCQColorElementHSV::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    const QColor c = color();
    // An invalid colour leaves the server's value as it is.
    if (c.isValid())
        nodeValue.setVal(OSCValue::createWithColor(c), index);
}

void OSCQColorElementHSV::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    if (const auto wheel = oscqWheel())
        wheel->nodeReceivedOSCMessage(nullptr, message);
    // The wheel sets the colour without output, so local listeners hear of it only through this
    // call.
    publishVal();
}

// ---- label, guard, inspection

bool OSCQColorElementHSV::isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel)
{
    (void)receiver;
    if (!wheel)
        return false;
    return binding_.isPathSafe(path, deleted(), "isReceiverPathSafeForColorWheel");
}

void OSCQColorElementHSV::inspectDidChange(ColorWheel* wheel)
{
    (void)wheel;
    innerInspectDidChange();
}

bool OSCQColorElementHSV::_innerInspected() const
{
    const auto wheel = colorUI();
    return wheel && wheel->inspected();
}

void OSCQColorElementHSV::_inspectInner(bool too)
{
    const auto wheel = colorUI();
    if (!wheel)
        return;
    if (too)
        PLStandAloneItem::inspectThisObjectToo(wheel);
    else
        PLStandAloneItem::inspectThisObject(wheel);
}

void OSCQColorElementHSV::_uninspectInner()
{
    if (const auto wheel = colorUI())
        PLStandAloneItem::uninspectThisObject(wheel);
}

// ---- snapshot, teardown

QVariantMap OSCQColorElementHSV::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = ColorElementHSV::createSnapshot();
    snap.insert(QStringLiteral("pubType"), publishType());
    return snap;
}

void OSCQColorElementHSV::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A missing or unusable "pubType" becomes 0, which means no sub-nodes.
    setPublishType(int(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubType")), 0, 3).value_or(0)));
    ColorElementHSV::loadSnapshot(snapshot);
}

void OSCQColorElementHSV::prepareToBeDeleted()
{
    if (deleted())
        return;
    _remoteItemTeardown();
    QList<OSCNode::Ptr> subs;
    {
        std::lock_guard g(subNodeLock_);
        // Strong references are collected under the lock so the nodes can be removed after it is
        // released; nodes already gone are skipped.
        for (const auto& w : subNodes_)
            if (const auto n = w.lock())
                subs.append(n);
        subNodes_.clear();
    }
    for (const auto& n : subs)
        binding_.removeNode(n);
    ColorElementHSV::prepareToBeDeleted();
}
