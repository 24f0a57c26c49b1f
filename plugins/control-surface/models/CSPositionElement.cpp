/*
 * Publishes a 2-D point as two floats on the nodes X and Y, and takes it back as one message of
 * two numbers on an OSCQuery node. On a publish pass the slider values go to the variables and the
 * child nodes; an incoming write sets the point and then calls bang(). Changes of key, size or
 * OSCQuery scaling describe the OSCQuery node again. The child nodes are held by weak references
 * that are read and swapped under the node lock of nodes_.
 */
#include "plugins/control-surface/models/CSPositionElement.h"

#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "ui/controls/additions/StringAdditions.h"
#include "ui/items/slider/SliderUIObject.h"


std::shared_ptr<CSPositionElement> CSPositionElement::create(const QRectF& frame)
{
    std::shared_ptr<CSPositionElement> e(new CSPositionElement(frame));
    // generalInit calls shared_from_this(), which throws until a shared_ptr owns the object. It
    // therefore runs here and not in the constructor.
    e->generalInit();
    // The aliasing pointer shares the element's reference count but points at its delegate base. A
    // shared_ptr made from the raw pointer would delete the element a second time.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<PositionElementDelegate*>(e.get())));
    // The handler is kept by nodes_, a part of the element; a strong pointer in it would keep the
    // element alive for good.
    const std::weak_ptr<CSPositionElement> weak = e;
    e->nodes_.setOSCQIntake([weak](const OSCMessage::Ptr& msg) {
        if (const auto self = weak.lock())
            self->nodeReceivedOSCMessage(msg);
    });
    return e;
}

CSPositionElement::CSPositionElement(const QRectF& frame)
    : CSElement(CSNodePoint, frame)
{
}

CSPositionElement::~CSPositionElement()
{
    // Covers an element dropped without a teardown. Virtual calls in a destructor stop at this
    // class, and the qualified name says so.
    if (!deleted())
        CSPositionElement::prepareToBeDeleted();
}

void CSPositionElement::generalInit()
{
    PositionElement::generalInit();
    const std::shared_ptr<PLSliderDelegateProtocol> self(shared_from_this(), static_cast<PLSliderDelegateProtocol*>(this));
    xSlider()->setDelegate(self);
    ySlider()->setDelegate(self);
    // Goes straight to the base, past this class's setSize and the OSCQuery update it may start.
    PositionElement::setSize(QSizeF(1.0, 1.0));
}

QString CSPositionElement::description() const
{
    return QStringLiteral("<CSPositionElement %1>").arg(key());
}

// ---- nodes

OSCNode::Ptr CSPositionElement::sendNodeX() const
{
    std::lock_guard g(nodes_.nodeLock());
    return nodeX_.lock();
}

OSCNode::Ptr CSPositionElement::sendNodeY() const
{
    std::lock_guard g(nodes_.nodeLock());
    return nodeY_.lock();
}

// Swaps one child reference under the lock. Passing null also removes the old node; passing
// another node only changes the reference. An expired reference counts as null, so clearing it
// again does nothing.
void CSPositionElement::_setChild(std::weak_ptr<OSCNode>& held, const OSCNode::Ptr& node)
{
    OSCNode::Ptr old;
    {
        std::lock_guard g(nodes_.nodeLock());
        old = held.lock();
        if (old == node)
            return;
        held = node;
    }
    // Runs after the lock is released. The old node cannot be null here, since null for null
    // returned above.
    if (!node)
        nodes_.removeNode(old);
}

void CSPositionElement::setSendNodeX(const OSCNode::Ptr& node) { _setChild(nodeX_, node); }
void CSPositionElement::setSendNodeY(const OSCNode::Ptr& node) { _setChild(nodeY_, node); }

void CSPositionElement::_ensureNodes(bool rename)
{
    const auto send = nodes_.updateSendNode(key(), rename);
    if (!send)
        return;
    const auto child = [&send](const char* name) {
        const auto n = send->findLocalNodeNamed(QString::fromLatin1(name), true);
        if (n)
            n->setNodeType(CSNodeNumber);
        return n;
    };
    // Only a child that is missing or expired is looked up, so repeated calls leave live children
    // as they are.
    if (!sendNodeX())
        setSendNodeX(child("X"));
    if (!sendNodeY())
        setSendNodeY(child("Y"));
}

void CSPositionElement::_dropNodes()
{
    // The children go before their parent, while their weak references still resolve.
    setSendNodeX(nullptr);
    setSendNodeY(nullptr);
    nodes_.setSendNode(nullptr);
}

void CSPositionElement::setKey(const QString& key)
{
    // After the teardown only an empty key gets through, so a late call can still drop the nodes
    // but never make new ones.
    if (deleted() && !key.isEmpty())
        return;
    if (key.isEmpty())
        _dropNodes();
    PositionElement::setKey(key);
    // The send nodes depend on sending being on; the OSCQuery node below is updated either way.
    if (!key.isEmpty() && sendEnabled())
        _ensureNodes(true);
    updateOSCQNode();
}

void CSPositionElement::setPublishNormalizedOSCQ(bool normalized)
{
    // exchange returns the former value in the same step, so setting the same value twice does not
    // describe the node again.
    if (publishNormalizedOSCQ_.exchange(normalized) != normalized)
        updateOSCQNode();
}

void CSPositionElement::setSize(const QSizeF& s)
{
    // A size of no area would leave the point in pixels undefined.
    if (!(s.width() > 0) || !(s.height() > 0))
        return;
    // Compares what the base holds before and after, not the argument, so the node is described
    // again only if the stored size changed.
    const QSizeF before = size();
    PositionElement::setSize(s);
    if (size() != before)
        updateOSCQNode();
}

void CSPositionElement::updateOSCQNode()
{
    const QString k = key();
    const QSizeF s = size();
    const bool norm = publishNormalizedOSCQ();
    nodes_.updateOSCQNode(
        k,
        [&](OSCNode& node) {
            node.setNodeType(CSNodeNumber);
            node.setTypeTagString(QStringLiteral("ff"));
            node.setOSCDescription(QStringLiteral("2d Position %1").arg(k));
            const auto range = [](double max) {
                return QVariantMap{{QStringLiteral("MIN"), 0.0}, {QStringLiteral("MAX"), max}};
            };
            // A size of 200 x 100 gives the ranges 0..200 and 0..100; normalised, both are 0..1.
            node.setRange({range(norm ? 1.0 : s.width()), range(norm ? 1.0 : s.height())});
        });
}

// ---- values

QStringList CSPositionElement::expressionVariableNames() const
{
    // No send node means no names, so a change of this item then reaches no expression through
    // them. With a node named "pad" they are pad_x and pad_y.
    const auto send = sendNode();
    if (!send)
        return {};
    const QString name = send->nodeName();
    return {name + QStringLiteral("_x"), name + QStringLiteral("_y")};
}

void CSPositionElement::addValueToVariableDict(CSVariableDict& dict) const
{
    const QString k = key();
    if (deleted() || k.isEmpty())
        return;
    const QPointF p = publishNormalizedDS() ? point() : pointInPixels();
    dict.insert(k + QStringLiteral("_x"), p.x());
    dict.insert(k + QStringLiteral("_y"), p.y());
}

void CSPositionElement::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    if (deleted())
        return;
    OSCNode::Ptr x, y;
    if (sendEnabled()) {
        // Both children are taken under one lock and used after it is released. With sending off
        // they stay null, and the variables are still written.
        std::lock_guard g(nodes_.nodeLock());
        x = nodeX_.lock();
        y = nodeY_.lock();
    }
    // With width 200 and the x slider at 0.25, the variable gets 50, and node X gets 0.25 when
    // normalised or 50 when not.
    const QPointF scaled(xSlider()->rangedValue(), ySlider()->rangedValue());
    const QPointF out = publishNormalizedDS() ? QPointF(xSlider()->doubleValue(), ySlider()->doubleValue()) : scaled;
    const QString k = key();
    if (!k.isEmpty()) {
        dict.insert(k + QStringLiteral("_x"), scaled.x());
        dict.insert(k + QStringLiteral("_y"), scaled.y());
    }
    // Both axes are sent or neither, so a receiver never gets half a point from this pass.
    if (x && y) {
        CSItemNodes::dispatchOn(x, {OSCValue::createWithFloat(float(out.x()))});
        CSItemNodes::dispatchOn(y, {OSCValue::createWithFloat(float(out.y()))});
    }
}

std::shared_ptr<OSCMessage> CSPositionElement::createOSCQValueMessage() const
{
    const QPointF p = publishNormalizedOSCQ() ? point() : pointInPixels();
    return _oscqValueMessage({OSCValue::createWithFloat(float(p.x())), OSCValue::createWithFloat(float(p.y()))});
}

void CSPositionElement::nodeReceivedOSCMessage(const std::shared_ptr<OSCMessage>& msg)
{
    // The item's own message is known by its pointer, not its values, so a client that writes the
    // same numbers is still heard.
    if (deleted() || !msg || msg == lastPublishedOSCQMsg() || msg->valueCount() != 2)
        return;
    // A non-finite component would leave the pad and sliders nowhere.
    const auto x = CSItemNodes::finiteNumber(*msg->valueAtIndex(0));
    const auto y = CSItemNodes::finiteNumber(*msg->valueAtIndex(1));
    if (!x || !y)
        return;
    const QPointF p{double(float(*x)), double(float(*y))};
    if (publishNormalizedOSCQ())
        setPoint(p);
    else
        setPointInPixels(p);
    bang();
}

// ---- guard, use

namespace {
// A missing node has no address and matches nothing, so without send nodes these checks refuse no
// path.
bool _isAtOrBelow(const QString& path, const OSCNode::Ptr& node)
{
    const QString address = node ? node->fullName() : QString();
    return !address.isEmpty() && isEqualToOrBelowOSCAddress(path, address);
}
} // namespace

bool CSPositionElement::isReceiverPathSafe(PLNodeReceiver* receiver, const QString& path, SliderUIObjectProtocol* forSlider)
{
    if (!receiver || path.isEmpty() || !forSlider || deleted())
        return false;
    // Each slider is kept off its own output only: for key "pad" the x slider may not listen at
    // pad/X, but pad/Y is allowed. Otherwise a sent value would come back as input.
    if (forSlider == static_cast<SliderUIObjectProtocol*>(xSlider().get()))
        return !_isAtOrBelow(path, sendNodeX());
    if (forSlider == static_cast<SliderUIObjectProtocol*>(ySlider().get()))
        return !_isAtOrBelow(path, sendNodeY());
    return false;
}

void CSPositionElement::positionElementUsed(PositionElement* element)
{
    (void)element;
    _reportUsed();
}

// ---- snapshot, teardown

QVariantMap CSPositionElement::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = PositionElement::createSnapshot();
    const QSizeF s = size();
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("pubNorm"), publishNormalizedDS());
    snap.insert(QStringLiteral("pubNormOSCQ"), publishNormalizedOSCQ());
    snap.insert(QStringLiteral("width"), s.width());
    snap.insert(QStringLiteral("height"), s.height());
    return snap;
}

void CSPositionElement::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // An absent value and one of the wrong kind are treated alike: both take the given default.
    const auto flag = [&snapshot](const char* key, bool missing) {
        return PLSnapshotValue::boolean(snapshot.value(QString::fromLatin1(key))).value_or(missing);
    };
    setSendEnabled(flag("sendEnabled", false));
    setPublishNormalizedDS(flag("pubNorm", false));
    setPublishNormalizedOSCQ(flag("pubNormOSCQ", true));
    const auto w = PLSnapshotValue::number(snapshot.value(QStringLiteral("width")));
    const auto h = PLSnapshotValue::number(snapshot.value(QStringLiteral("height")));
    if (w && h)
        setSize(QSizeF(*w, *h));
    // The base part loads last, when sending, scaling and size already have their restored values.
    PositionElement::loadSnapshot(snapshot);
}

void CSPositionElement::prepareToBeDeleted()
{
    if (deleted())
        return;
    if (inspected())
        setInspected(false);
    _itemTeardown();
    PositionElement::prepareToBeDeleted();
}
