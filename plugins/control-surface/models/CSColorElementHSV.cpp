/*
 * Publishes the value of a colour wheel as one colour message, as number messages for its parts
 * and as expression variables. Variables and messages are computed from a single read of the
 * wheel, so they agree within a pass. The publish type decides both which component nodes exist
 * and which are sent to. Writes from OSCQuery clients go to the wheel as received messages, and a
 * use of the element is reported to the surface.
 */
#include "plugins/control-surface/models/CSColorElementHSV.h"

#include "control/routing/ColorNodeReceiver.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCMessage.h"
#include "ui/controls/additions/ColorAdditions.h"

namespace {
// These strings are both map keys and the last part of the node address. Their order must match
// _components(): kRGB entry i is value i, kHSV entry i is value 4 + i.
const QStringList kRGB{QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
const QStringList kHSV{QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("V")};
const QString kAlpha = QStringLiteral("A");
// Variable suffixes in the order the dictionaries are written, with their index in _components.
constexpr struct {
    const char* suffix;
    int index;
} kVariables[] = {{"_r", 0}, {"_g", 1}, {"_b", 2}, {"_a", 3}, {"_h", 4}, {"_s", 5}, {"_v", 6}};
} // namespace

std::shared_ptr<CSColorElementHSV> CSColorElementHSV::create(const QRectF& frame)
{
    std::shared_ptr<CSColorElementHSV> e(new CSColorElementHSV(frame));
    e->generalInit();
    // The aliasing shared_ptr shares ownership with e, so no second owner of the same object
    // arises; the cast selects the delegate base.
    e->setDelegate(std::shared_ptr<ElementBoxDelegate>(e, static_cast<ColorElementDelegate*>(e.get())));
    // The handler holds the wheel weakly, so it does not prolong the wheel's life, and a message
    // that comes after the wheel is gone is dropped.
    const std::weak_ptr<CSColorWheel> wheel = e->csWheel();
    e->nodes_.setOSCQIntake([wheel](const OSCMessage::Ptr& msg) {
        if (const auto w = wheel.lock())
            w->nodeReceivedOSCMessage(nullptr, msg);
    });
    return e;
}

CSColorElementHSV::CSColorElementHSV(const QRectF& frame)
    : CSElement(CSNodeColor, frame)
{
}

CSColorElementHSV::~CSColorElementHSV()
{
    if (!deleted())
        CSColorElementHSV::prepareToBeDeleted();
}

QString CSColorElementHSV::description() const
{
    return QStringLiteral("<CSColorElementHSV %1>").arg(key());
}

std::shared_ptr<CSColorWheel> CSColorElementHSV::csWheel() const
{
    // Null when there is no wheel or it is of another class.
    return std::dynamic_pointer_cast<CSColorWheel>(colorUI());
}

// ---- nodes

void CSColorElementHSV::setKey(const QString& key)
{
    // A deleted item still accepts an empty key, so its nodes can be cleared, but it can't gain a
    // new address.
    if (deleted() && !key.isEmpty())
        return;
    if (key.isEmpty()) {
        nodes_.updateSendNode(key, true);
        // The offers name the send address, so they go when the key does.
        if (const auto wheel = colorUI())
            wheel->clearDSDragSourceSnapshotsDict();
    } else {
        nodes_.updateSendNode(key, true);
    }
    ColorElementHSV::setKey(key);
    // This follows the send node's update because the offer copies that node's full name.
    if (!key.isEmpty())
        _rebuildOffers();
    // Must come after the base has stored the key, since it reads key() and not the argument.
    updateOSCQNode();
}

void CSColorElementHSV::_rebuildOffers()
{
    const auto wheel = colorUI();
    if (deleted() || !wheel || !sendEnabled())
        return;
    wheel->clearDSDragSourceSnapshotsDict();
    const auto node = sendNode();
    const QString src = node ? node->fullName() : QString();
    if (src.isEmpty())
        return;
    QVariantMap offer = ColorNodeReceiver::createGenericSnapshot();
    offer.insert(QStringLiteral("src"), src);
    wheel->setDSDragSourceSnapshot(offer, QStringLiteral("ColorNodeReceiver"));
}

void CSColorElementHSV::updateOSCQNode()
{
    const QString k = key();
    nodes_.updateOSCQNode(
        k,
        [&k](OSCNode& node) {
            node.setNodeType(CSNodeColor);
            node.setTypeTagString(QStringLiteral("r"));
            node.setOSCDescription(QStringLiteral("Color %1").arg(k));
        });
}

OSCNode::Ptr CSColorElementHSV::componentNode(const QString& name) const
{
    std::lock_guard g(componentLock_);
    // The map holds weak pointers, so a name that was never added and a node that has since died
    // both give null.
    return components_.value(name).lock();
}

void CSColorElementHSV::_keepComponents(const QStringList& names, bool keep)
{
    const auto send = sendNode();
    for (const auto& name : names) {
        if (keep) {
            // Without a send node there is no address to build on, and a component that is still
            // alive is kept as it is.
            if (!send || componentNode(name))
                continue;
            // For the send node "/N/K" and the name "R" this is "/N/K/R". The node is made before
            // the component lock is taken, so that lock is not held during a call into the node
            // code.
            const auto node = nodes_.findOrCreateNode(send->fullName() + QLatin1Char('/') + name, CSNodeNumber);
            std::lock_guard g(componentLock_);
            components_.insert(name, node);
        } else {
            OSCNode::Ptr node;
            {
                std::lock_guard g(componentLock_);
                // The entry is taken out under the lock and the node removed after its release,
                // for the same reason.
                node = components_.take(name).lock();
            }
            nodes_.removeNode(node);
        }
    }
}

void CSColorElementHSV::setPublishTypeDS(int type)
{
    // exchange() stores the new type and returns the old one in one step, so setting the same type
    // again does no node work.
    if (deleted() || publishTypeDS_.exchange(type) == type)
        return;
    // Going from 1 to 2 removes R, G and B, makes H, S and V, and keeps A, which both bits need.
    // Type 0 removes all seven.
    _keepComponents(kRGB, type & 1);
    _keepComponents(kHSV, type & 2);
    _keepComponents({kAlpha}, (type & 3) != 0);
}

// ---- values

bool CSColorElementHSV::_components(double out[7]) const
{
    const auto wheel = colorUI();
    if (deleted() || !wheel)
        return false;
    double hsva[4] = {0, 0, 0, 0};
    wheel->getRawHSVColors(hsva);
    // The conversion works in place, so it gets a copy and the raw HSV values stay intact for the
    // result. HSV 0, 1, 1 with alpha 1 gives 1, 0, 0, 1, 0, 1, 1.
    double rgb[3] = {hsva[0], hsva[1], hsva[2]};
    convertHSVtoRGBDouble(rgb);
    const double all[7] = {rgb[0], rgb[1], rgb[2], hsva[3], hsva[0], hsva[1], hsva[2]};
    std::copy(std::begin(all), std::end(all), out);
    return true;
}

void CSColorElementHSV::_writeVariables(CSVariableDict& dict, const double c[7]) const
{
    const QString k = key();
    // Without a key the names would be bare suffixes such as "_r", the same for every colour item.
    if (k.isEmpty())
        return;
    for (const auto& v : kVariables)
        dict.insert(k + QLatin1String(v.suffix), c[v.index]);
}

QStringList CSColorElementHSV::expressionVariableNames() const
{
    const QString k = key();
    if (k.isEmpty())
        return {};
    QStringList names;
    // The same seven suffixes as kVariables, but with alpha last. A suffix added to one list must
    // be added to the other, or a written variable goes unnamed.
    for (const char* suffix : {"_r", "_g", "_b", "_h", "_s", "_v", "_a"})
        names << k + QLatin1String(suffix);
    return names;
}

void CSColorElementHSV::addValueToVariableDict(CSVariableDict& dict) const
{
    double c[7];
    if (_components(c))
        _writeVariables(dict, c);
}

void CSColorElementHSV::publishValAndOutputToVariableDict(CSVariableDict& dict)
{
    double c[7];
    if (!_components(c))
        return;
    _writeVariables(dict, c);
    // The variables are already written at this point; switching sending off stops only the
    // messages.
    if (!sendEnabled())
        return;
    if (const auto node = sendNode())
        CSItemNodes::dispatchOn(node, {OSCValue::createWithColor(QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(c[3])))});
    const int type = publishTypeDS();
    const auto one = [this](const QString& name, double v) {
        // A component without a live node is skipped silently.
        if (const auto node = componentNode(name))
            CSItemNodes::dispatchOn(node, {OSCValue::createWithFloat(float(v))});
    };
    if (type & 1) {
        for (int i = 0; i < 3; ++i)
            one(kRGB.at(i), c[i]);
        one(kAlpha, c[3]);
    }
    if (type & 2) {
        for (int i = 0; i < 3; ++i)
            one(kHSV.at(i), c[4 + i]);
        // Alpha goes out once per pass. Type 3 sends the colour, R, G, B, A, H, S and V; type 2
        // sends the colour, H, S, V and A.
        if (!(type & 1))
            one(kAlpha, c[3]);
    }
}

std::shared_ptr<OSCMessage> CSColorElementHSV::createOSCQValueMessage() const
{
    const QColor c = color();
    // An invalid colour gives no message at all, so callers must expect null.
    if (!c.isValid())
        return nullptr;
    return _oscqValueMessage({OSCValue::createWithColor(c)});
}

void CSColorElementHSV::setLastPublishedOSCQMsg(const std::shared_ptr<OSCMessage>& message)
{
    ColorElementHSV::setLastPublishedOSCQMsg(message);
}

// ---- guard, use

bool CSColorElementHSV::isReceiverPathSafeForColorWheel(PLNodeReceiver* receiver, const QString& path, ColorWheel* wheel)
{
    (void)receiver;
    if (!wheel)
        return false;
    return nodes_.isPathSafe(path, deleted(), "isReceiverPathSafeForColorWheel");
}

void CSColorElementHSV::colorElementUsed(ElementBox* element)
{
    (void)element;
    _reportUsed();
}

// ---- snapshot, teardown

QVariantMap CSColorElementHSV::createSnapshot() const
{
    if (deleted())
        return {};
    QVariantMap snap = ColorElementHSV::createSnapshot();
    snap.insert(QStringLiteral("sendEnabled"), sendEnabled());
    snap.insert(QStringLiteral("pubType"), publishTypeDS());
    return snap;
}

void CSColorElementHSV::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    // Unlike the button's load, a missing key does not keep the present setting: sending goes off
    // and the type below becomes 0.
    setSendEnabled(PLSnapshotValue::boolean(snapshot.value(QStringLiteral("sendEnabled"))).value_or(false));
    setPublishTypeDS(int(PLSnapshotValue::integer(snapshot.value(QStringLiteral("pubType")), 0, 3).value_or(0)));
    ColorElementHSV::loadSnapshot(snapshot);
}

void CSColorElementHSV::prepareToBeDeleted()
{
    if (deleted())
        return;
    _itemTeardown();
    // Strong pointers are collected under the lock and the nodes removed after it is released; the
    // map is empty by then, so componentNode() finds nothing during the removal.
    QList<OSCNode::Ptr> nodes;
    {
        std::lock_guard g(componentLock_);
        for (const auto& w : components_)
            if (const auto n = w.lock())
                nodes << n;
        components_.clear();
    }
    for (const auto& n : nodes)
        nodes_.removeNode(n);
    ColorElementHSV::prepareToBeDeleted();
}
