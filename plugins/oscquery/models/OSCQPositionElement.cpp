/*
 * Ties a two-dimensional pad to two neighbouring values of a remote node. Setting a key or turning
 * sending on makes a send node with the children X and Y, and publishVal sends one float on each.
 * An incoming message of two values moves the point and is then published locally, while
 * writeRemoteValue goes the other way, in pixels. The element acts as delegate for itself and for
 * both of its sliders, and the two child node pointers are read and changed under the binding's
 * node lock.
 */
#include "plugins/oscquery/models/OSCQPositionElement.h"

#include "app/services/TheApplication.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <cmath>

namespace {
// A double as the remote value type at the index; none for a type a number cannot be.
OSCValue::Ptr numberAsType(double v, int type)
{
    // The int case clamps in 64 bits before narrowing, so 3000000000 becomes 2147483647 instead of
    // wrapping. A null result tells the caller to leave the remote value as it is.
    switch (type) {
    case OSCValInt: return OSCValue::createWithInt(std::int32_t(std::clamp<std::int64_t>(OSCQRoundHalfAway(v), INT32_MIN, INT32_MAX)));
    case OSCValFloat: return OSCValue::createWithFloat(float(v));
    case OSCValLongLong: return OSCValue::createWithLongLong(OSCQRoundHalfAway(v));
    case OSCValDouble: return OSCValue::createWithDouble(v);
    default: return nullptr;
    }
}
} // namespace

std::shared_ptr<OSCQPositionElement> OSCQPositionElement::create(const QRectF& frame)
{
    std::shared_ptr<OSCQPositionElement> e(new OSCQPositionElement(frame));
    e->generalInit();
    // The aliasing pointer shares ownership with e but points at its delegate base. It needs an
    // existing owner, so it cannot be made in the constructor.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<PositionElementDelegate*>(e.get())));
    return e;
}

OSCQPositionElement::OSCQPositionElement(const QRectF& frame)
    : OSCQElement(OSCQItemNodePoint, kInspectorName, frame)
{
}

OSCQPositionElement::~OSCQPositionElement()
{
    // Virtual calls made in a destructor reach no further than this class, which the qualified
    // name spells out. The check skips the teardown if it has already run.
    if (!deleted())
        OSCQPositionElement::prepareToBeDeleted();
}

void OSCQPositionElement::generalInit()
{
    PositionElement::generalInit();
    const std::shared_ptr<PLSliderDelegateProtocol> self(shared_from_this(), static_cast<PLSliderDelegateProtocol*>(this));
    xSlider()->setDelegate(self);
    ySlider()->setDelegate(self);
    // At 1 by 1 the pixel point equals the normalised one; at a width of 200 an x of 0.25 is 50
    // pixels.
    setSize(QSizeF(1.0, 1.0));
}

QString OSCQPositionElement::description() const
{
    return QStringLiteral("<OSCQPositionElement %1>").arg(key());
}

// ---- nodes

OSCNode::Ptr OSCQPositionElement::sendNodeX() const
{
    std::lock_guard g(binding_.nodeLock());
    return nodeX_.lock();
}

OSCNode::Ptr OSCQPositionElement::sendNodeY() const
{
    std::lock_guard g(binding_.nodeLock());
    return nodeY_.lock();
}

void OSCQPositionElement::setSendNodeX(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard g(binding_.nodeLock());
        old = nodeX_.lock();
        // An expired pointer reads as null, so clearing twice stops here and the removal below
        // always gets a live node.
        if (old == node)
            return;
        nodeX_ = node;
    }
    // Runs after the lock is released. Only clearing removes the old node; replacing it with
    // another leaves it in the tree.
    if (!node)
        binding_.removeNode(old);
}

void OSCQPositionElement::setSendNodeY(const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard g(binding_.nodeLock());
        old = nodeY_.lock();
        if (old == node)
            return;
        nodeY_ = node;
    }
    if (!node)
        binding_.removeNode(old);
}

void OSCQPositionElement::_ensureNodes(bool move)
{
    const auto send = binding_.ensureSendNode(key(), move);
    if (!send)
        return;
    const auto child = [&](const char* name) {
        const auto n = send->findLocalNodeNamed(QString::fromLatin1(name), true);
        if (n)
            n->setNodeType(OSCQItemNodeSingle);
        return n;
    };
    // A live child is kept, so repeated calls do not replace the nodes.
    if (!sendNodeX())
        setSendNodeX(child("X"));
    if (!sendNodeY())
        setSendNodeY(child("Y"));
}

void OSCQPositionElement::_dropNodes()
{
    // The children go before their parent, while the send node is still there.
    setSendNodeX(nullptr);
    setSendNodeY(nullptr);
    binding_.setSendNode(nullptr);
}

void OSCQPositionElement::setKey(const QString& key)
{
    // A null key unbinds the element, and is let through even once it is deleted.
    if (deleted() && !key.isNull())
        return;
    if (key.isNull()) {
        _dropNodes();
        _rebind(this->key(), key, "setKey");
        setOscqValIndex(-1);
        PositionElement::setKey(key);
        return;
    }
    // The new key is stored only after this call, since this->key() must still give the old one.
    // For "/pad/xy_3" the index becomes 3; a key that cannot be parsed gives -1, which makes
    // incoming messages be ignored.
    const auto parsed = _rebind(this->key(), key, "setKey");
    setOscqValIndex(parsed ? parsed->index : -1);
    PositionElement::setKey(key);
    // Has to follow the storing of the key, because _ensureNodes takes the address from key().
    if (sendEnabled())
        _ensureNodes(true);
}

void OSCQPositionElement::setSendEnabled(bool enabled)
{
    if (!binding_.setSendEnabledFlag(enabled))
        return;
    if (enabled)
        _ensureNodes(false);
    else
        _dropNodes();
}

// ---- values

void OSCQPositionElement::publishVal()
{
    if (deleted() || !sendEnabled())
        return;
    const auto x = sendNodeX();
    const auto y = sendNodeY();
    // Publishes both axes or neither, so listeners do not get half a point.
    if (!x || !y)
        return;
    const bool norm = publishNormalized();
    const auto value = [norm](const SliderUIObject& s) { return float(norm ? s.doubleValue() : s.rangedValue()); };
    OSCQRemoteItemBinding::dispatchOn(x, {OSCValue::createWithFloat(value(*xSlider()))});
    OSCQRemoteItemBinding::dispatchOn(y, {OSCValue::createWithFloat(value(*ySlider()))});
}

void OSCQPositionElement::writeRemoteValue(M5OSCNodeValue& nodeValue, int index) const
{
    // For index 4 and the point (50, 20), 50 goes to index 4 and 20 to index 5.
    const QPointF p = pointInPixels();
    const int type = nodeValue.valTypeForIndex(index);
    if (const auto vx = numberAsType(p.x(), type))
        nodeValue.setVal(vx, index);
    if (const auto vy = numberAsType(p.y(), type))
        nodeValue.setVal(vy, index + 1);
}

void OSCQPositionElement::nodeReceivedOSCMessage(const OSCNode::Ptr& node, const OSCMessage::Ptr& message)
{
    (void)node;
    if (!message || message == lastPublishedOSCQMsg() || oscqValIndex() < 0)
        return;
    if (message->valueCount() != 2)
        return;
    const float x = message->valueAtIndex(0)->calculateFloatValue();
    const float y = message->valueAtIndex(1)->calculateFloatValue();
    // One NaN or infinite coordinate drops the whole message, and the point stays where it was.
    if (std::isfinite(x) && std::isfinite(y))
        setPointInPixels(QPointF(x, y));
}

void OSCQPositionElement::receiveRemoteMessage(const OSCMessage::Ptr& message)
{
    if (deleted())
        return;
    nodeReceivedOSCMessage(nullptr, message);
    // Runs even when the message was ignored; the unchanged point is then published again.
    publishVal();
}

// ---- label

// ---- receiver guard

bool OSCQPositionElement::isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
{
    if (!receiver || path.isEmpty() || !forSlider || deleted())
        return false;
    // The added slash keeps the match to whole path parts: below "/a/X" comes "/a/X/b" but not
    // "/a/X2".
    const auto below = [&path](const OSCNode::Ptr& n) {
        const QString a = n->fullName();
        return path == a || path.startsWith(a + QLatin1Char('/'));
    };
    // Stays false for a slider whose node does not exist, as when sending is off, and for a slider
    // that is not one of the two.
    bool safe = false;
    if (const auto x = sendNodeX(); x && forSlider == static_cast<SliderUIObjectProtocol*>(xSlider().get()))
        safe = !below(x);
    if (const auto y = sendNodeY(); y && forSlider == static_cast<SliderUIObjectProtocol*>(ySlider().get()))
        safe = safe || !below(y);
    return safe;
}

// ---- inspection

void OSCQPositionElement::_inspectInner(bool too)
{
    (void)too;
    TheApplication::uninspectLowLevelUIItems();
}

void OSCQPositionElement::positionUIUpdated(const QPointF& point)
{
    PositionElement::positionUIUpdated(point);
    // Checked first, so the many updates of one drag do not inspect the element again each time.
    if (!itemInspected())
        inspectItem();
}

void OSCQPositionElement::elementClicked(bool shift)
{
    if (deleted())
        return;
    if (shift) {
        if (itemInspected())
            uninspectItem();
        else
            inspectItemToo();
    } else if (!itemInspected()) {
        inspectItem();
    }
}

void OSCQPositionElement::setItemInspected(bool inspected)
{
    OSCQElementItem::setItemInspected(inspected);
    PositionElement::setInspected(inspected);
}

QVariantMap OSCQPositionElement::getRelevantColorDict() const
{
    const QVariantMap colors = ButtonUIObject::buttonColorDict();
    const QVariantMap half = colors.value(itemInspected() ? QStringLiteral("selected") : QStringLiteral("unselected")).toMap();
    // A missing colour entry turns into an empty map at each step, so the caller gets an empty
    // result and no error.
    return half.value(QStringLiteral("unsync")).toMap();
}

// ---- snapshot, teardown

QVariantMap OSCQPositionElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = PositionElement::createSnapshot();
    snap.insert(QStringLiteral("pubNorm"), publishNormalized());
    return snap;
}

void OSCQPositionElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // A snapshot without a usable entry turns normalised publishing off, although a new element
    // starts with it on.
    setPublishNormalized(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("pubNorm"))).value_or(false));
    PositionElement::loadSnapshot(snapshot);
}

void OSCQPositionElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    // The remote binding is taken down before the base class part. The check above makes a later
    // call, such as the destructor's, do nothing.
    _remoteItemTeardown();
    PositionElement::prepareToBeDeleted();
}
