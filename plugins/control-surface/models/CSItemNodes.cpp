/*
 * Ties one control-surface item to two OSC nodes: a send node that carries its values out, and an
 * OSCQuery node that describes it to clients and brings messages in. Both addresses derive from
 * the owner's plugin name and the item's key, so the update methods have to run again when either
 * changes. Owner and nodes are held weakly and fetched afresh by the methods, which must expect
 * null. The mutexes cover only the stored pointers and are released before nodes or spaces are
 * called, since those calls can reach delegates.
 */
#include "plugins/control-surface/models/CSItemNodes.h"

#include "control/input/DIZAZQueryServer.h"
#include "plugins/control-surface/models/ControlSurfaceView.h"
#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "platform/osc/OSCStringAdditions.h"
#include "platform/oscquery/DIZAZQueryAttributes.h"
#include "platform/oscquery/OSCNodeAdditions.h"
#include "ui/controls/additions/StringAdditions.h"

#include <QJsonDocument>
#include <cmath>
#include <QJsonObject>

// The OSCQuery node's delegate: hands the node's messages to the item's intake.
class CSItemNodes::Intake : public OSCNodeDelegateProtocol {
public:
    // The function is copied under the lock and called outside it, so an intake may itself call
    // set. set does not wait for a call under way: what the function captures must stay valid
    // until that call returns.
    void node(const std::shared_ptr<OSCNode>&, const std::shared_ptr<OSCMessage>& message) override
    {
        std::function<void(const OSCMessage::Ptr&)> fn;
        {
            std::lock_guard<std::mutex> lock(lock_);
            fn = fn_;
        }
        if (fn)
            fn(message);
    }
    void set(const std::function<void(const OSCMessage::Ptr&)>& fn)
    {
        std::lock_guard<std::mutex> lock(lock_);
        fn_ = fn;
    }

private:
    std::mutex lock_;   // a leaf
    std::function<void(const OSCMessage::Ptr&)> fn_;
};

// A null space means the main one, settled here for good. A null oscqSpace stays null and is
// resolved in updateOSCQNode when a node is first needed.
CSItemNodes::CSItemNodes(int sendNodeType, std::shared_ptr<OSCAddressSpace> space, std::shared_ptr<OSCAddressSpace> oscqSpace)
    : space_(space ? std::move(space) : OSCAddressSpace::mainAddressSpace())
    , oscqSpace_(std::move(oscqSpace))
    , sendNodeType_(sendNodeType)
    , intake_(std::make_shared<Intake>())
{
}

CSItemNodes::~CSItemNodes()
{
    // A node that is delivering may still hold the intake, so it is emptied and not merely
    // released. The nodes stay in their spaces; calling the update methods with an empty key
    // beforehand removes them.
    intake_->set({});
}

QString CSItemNodes::sendAddressFor(const QString& pluginName, const QString& key)
{
    // Null, not empty, is tested for the name, because null is what pluginName() returns without
    // an owner. "Synth" with "cutoff" gives "/Synth/cutoff".
    if (pluginName.isNull() || key.isEmpty())
        return QString();
    return stringBySanitizingForOSCPath(QStringLiteral("/%1/%2").arg(pluginName, stringByDeletingFirstAndLastSlashes(key)));
}

QString CSItemNodes::oscqAddressFor(const QString& pluginName, const QString& key)
{
    if (pluginName.isNull() || key.isEmpty())
        return QString();
    // Unlike in sendAddressFor, the key's outer slashes are not stripped before joining. "Synth"
    // with "cutoff" gives "/OSCQUERY/Synth/cutoff".
    return stringBySanitizingForOSCPath(QStringLiteral("/OSCQUERY/%1/%2").arg(pluginName, key));
}

void CSItemNodes::setCs(const std::shared_ptr<ControlSurfaceItemOwner>& cs)
{
    std::lock_guard<std::mutex> lock(csLock_);
    cs_ = cs;
}

std::shared_ptr<ControlSurfaceItemOwner> CSItemNodes::cs() const
{
    std::lock_guard<std::mutex> lock(csLock_);
    // The caller gets a strong reference, which keeps the owner alive while it is in use, or null
    // once the owner is gone.
    return cs_.lock();
}

QString CSItemNodes::pluginName() const
{
    const auto owner = cs();
    return owner ? owner->pluginName() : QString();
}

// ---- send node

OSCNode::Ptr CSItemNodes::sendNode() const
{
    std::lock_guard<std::mutex> lock(nodeLock_);
    return sendNode_.lock();
}

// The two directions differ: a new node just replaces the one held, which stays in its space,
// while null also removes the held node from the space.
void CSItemNodes::setSendNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr dropped;
    {
        std::lock_guard<std::mutex> lock(nodeLock_);
        const auto held = sendNode_.lock();
        if (node) {
            if (node != held)
                sendNode_ = node;
            return;
        }
        dropped = held;
        sendNode_.reset();
    }
    // Outside the lock: removal tells the node's delegates.
    removeNode(dropped);
}

// An empty key removes the node. With sending disabled or no owner, the current node is returned
// untouched, possibly null. Otherwise a missing node is found or created, and an existing one
// changes address only when move is set; without it, the node keeps its old address even if the
// key is new.
OSCNode::Ptr CSItemNodes::updateSendNode(const QString& key, bool move)
{
    if (key.isEmpty()) {
        setSendNode(nullptr);
        return nullptr;
    }
    if (!sendEnabled())
        return sendNode();
    const QString address = sendAddressFor(pluginName(), key);
    if (address.isEmpty())
        return sendNode();
    auto node = sendNode();
    if (!node) {
        node = findOrCreateNode(address, sendNodeType_.load());
        if (node)
            setSendNode(node);
        return node;
    }
    if (move) {
        const QString from = node->fullName();
        // If the space refuses the rename, the node stays held at its old address and is returned
        // as it is.
        if (!from.isEmpty() && from != address && space_->renameAddress(from, address)) {
            // A node already at the address took this one in: hold that one.
            if (const auto moved = space_->findNodeForAddress(address); moved && moved != node) {
                setSendNode(moved);
                node = moved;
            }
        }
    }
    return node;
}

void CSItemNodes::setSendNodeType(int type)
{
    // Stored before the node is looked up, so a node created later by updateSendNode starts with
    // the new type.
    sendNodeType_.store(type);
    if (const auto node = sendNode())
        node->setNodeType(type);
}

OSCNode::Ptr CSItemNodes::findOrCreateNode(const QString& address, int type) const
{
    const QString clean = stringBySanitizingForOSCPath(address);
    // The bare root is refused, so an item cannot take the root of the space as its node and
    // retype it.
    if (clean.isEmpty() || clean == QLatin1String("/"))
        return nullptr;
    auto node = space_->findNodeForAddress(clean, true);
    if (node)
        node->setNodeType(type);
    return node;
}

void CSItemNodes::removeNode(const OSCNode::Ptr& node) const
{
    if (!node)
        return;
    const QString full = node->fullName();
    // Removal goes by address, so the node must belong to this space. Otherwise an unrelated node
    // that has the same address here would be removed in its place.
    if (!full.isEmpty() && node->addressSpace() == space_)
        space_->setNode(nullptr, full);
}

void CSItemNodes::dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values)
{
    if (node)
        dispatchOn(node, node->fullName(), values);
}

void CSItemNodes::dispatchOn(const OSCNode::Ptr& node, const QString& address, const QList<OSCValue::Ptr>& values)
{
    if (!node || address.isEmpty())
        return;
    // From this thread's pool: the cell's last message goes back to it when the next replaces it,
    // so a use of a grid allocates nothing per cell.
    if (auto msg = OSCPublisherMessages::take(address, values))
        node->dispatchMessage(msg);
}

// Nil and infinity values give nothing. The check after the switch also catches a float or double
// that holds NaN or an infinity, and a computed value that is not finite.
std::optional<double> CSItemNodes::finiteNumber(const OSCValue& value)
{
    double v = 0;
    switch (value.type()) {
    case OSCValFloat:
        v = value.floatValue();
        break;
    case OSCValDouble:
        v = value.doubleValue();
        break;
    case OSCValInfinity:
    case OSCValNil:
        return std::nullopt;
    default:
        v = value.calculateDoubleValue();
        break;
    }
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

QVariantMap CSItemNodes::offer(QVariantMap receiverSnapshot, const QString& src)
{
    // The snapshot came by value, so the caller's map is unchanged; a "src" entry already present
    // is overwritten.
    receiverSnapshot.insert(QStringLiteral("src"), src);
    return receiverSnapshot;
}

// ---- OSCQuery node

OSCNode::Ptr CSItemNodes::oscqNode() const
{
    std::lock_guard<std::mutex> lock(nodeLock_);
    return oscqNode_.lock();
}

void CSItemNodes::_setOSCQNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr previous;
    {
        std::lock_guard<std::mutex> lock(nodeLock_);
        previous = oscqNode_.lock();
        oscqNode_ = node;
    }
    // Setting the node already held does nothing here, so the intake is not added to it twice. The
    // node receives a weak reference and does not keep the intake alive.
    if (previous && previous != node)
        previous->removeDelegate(intake_.get());
    if (node && node != previous)
        node->addDelegate(std::weak_ptr<OSCNodeDelegateProtocol>(intake_));
}

void CSItemNodes::setOSCQIntake(const std::function<void(const OSCMessage::Ptr&)>& intake)
{
    intake_->set(intake);
}

namespace {
// The node's description as clients compare it: without its value and its path.
QByteArray comparableDescription(const OSCNode& node)
{
    const auto json = OSCNodeAdditions::createJSONObjectForOSCQuery(node);
    if (!json)
        return QByteArray();
    QJsonObject o = json->toJsonObject();
    // The value changes with ordinary use and a move is reported as a rename, so neither may count
    // as a change of attributes.
    o.remove(kPLOSCQ_OptAttr_Value);
    o.remove(kPLOSCQ_ReqAttr_Path);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
} // namespace

// Brings the OSCQuery node in line with the key in one pass: the node is added, moved or removed,
// attributes edits it, and the clients are told last. An empty address, whether from a disabled
// item, a missing owner or an empty key, means removal.
void CSItemNodes::updateOSCQNode(const QString& key, const std::function<void(OSCNode&)>& attributes)
{
    const QString address = oscqEnabled() ? oscqAddressFor(pluginName(), key) : QString();
    auto node = oscqNode();
    // A node its space let go of is no node of ours any more.
    if (node && node->fullName().isEmpty()) {
        _setOSCQNode(nullptr);
        node.reset();
    }
    // The space the node lives in, else the one new nodes go to.
    std::shared_ptr<OSCAddressSpace> space = node ? node->addressSpace() : nullptr;
    if (!space)
        space = oscqSpace_ ? oscqSpace_ : ControlSurfaceView::oscQuerySpace();
    if (!space)
        return;
    QByteArray before;
    QString movedFrom, removedAt;
    bool added = false;
    if (node) {
        const QString from = node->fullName();
        if (!address.isEmpty()) {
            // Taken before the rename and the edits, so the comparison further down covers both,
            // including the case where another node took this one in.
            before = comparableDescription(*node);
            if (!from.isEmpty() && from != address && space->renameAddress(from, address)) {
                movedFrom = from;
                if (const auto moved = space->findNodeForAddress(address); moved && moved != node) {
                    // Moves the intake to the node now at the address; left on the old one, it
                    // would miss the messages that arrive there.
                    _setOSCQNode(moved);
                    node = moved;
                }
            }
        } else {
            if (!from.isEmpty() && node->addressSpace() == space)
                space->setNode(nullptr, from);
            _setOSCQNode(nullptr);
            // The path was read before the removal, since a node its space let go of has no full
            // name left to report.
            removedAt = from;
            node.reset();
        }
    } else if (!address.isEmpty()) {
        node = space->findNodeForAddress(address, true);
        if (node) {
            _setOSCQNode(node);
            added = true;
        }
    }
    bool changed = false;
    if (node) {
        if (attributes)
            attributes(*node);
        // A node just added has no earlier description, so it is announced as added and not also
        // as changed.
        changed = !before.isEmpty() && before != comparableDescription(*node);
    }
    // The node is already up to date here; this switch only holds back the messages to clients.
    if (!sendOSCQChanges())
        return;
    DIZAZQueryServer& server = ControlSurfaceView::oscQueryServer();
    if (added)
        server.sendPathAddedToClients(address);
    if (!removedAt.isEmpty())
        server.sendPathRemovedToClients(removedAt);
    // The rename goes out before the change, because the change names the new address. Moving
    // /OSCQUERY/Synth/a to /OSCQUERY/Synth/b with new attributes sends renamed (a, b), then
    // changed (b).
    if (!movedFrom.isEmpty())
        server.sendPathRenamedToClients(movedFrom, address);
    if (changed)
        server.sendPathChangedToClients(address);
}

OSCMessage::Ptr CSItemNodes::createOSCQMessage(const QList<OSCValue::Ptr>& values) const
{
    const auto node = oscqNode();
    if (!node)
        return nullptr;
    // From this thread's pool, as the cells' messages: the node that lets go of the last one on
    // this thread gives it back here, rather than to the sweeping thread to free.
    const QString full = node->fullName();
    return full.isEmpty() ? nullptr : OSCPublisherMessages::take(full, values);
}

// ---- echo guard

void CSItemNodes::setLastPublishedOSCQMsg(const OSCMessage::Ptr& message)
{
    std::lock_guard<std::mutex> lock(msgLock_);
    lastPublished_ = message;
}

// Compares identity, not content: a client's message with the same value as the last one published
// still counts as foreign. Null counts as the item's own, and so does nothing once the published
// message has been freed.
bool CSItemNodes::isOwnOSCQMessage(const OSCMessage::Ptr& message) const
{
    if (!message)
        return true;
    std::lock_guard<std::mutex> lock(msgLock_);
    const auto last = lastPublished_.lock();
    return last && last == message;
}

// ---- receiver guard

bool CSItemNodes::isPathSafe(const QString& source, bool itemDeleted, const char* opName, const QList<OSCNode::Ptr>& subNodes) const
{
    if (source.isEmpty() || itemDeleted)
        return false;
    // A source at the item's own send address would feed its output back to it: with the send node
    // at /Synth/cutoff, the source /Synth/cutoff is refused.
    if (const auto node = sendNode()) {
        const QString full = node->fullName();
        if (!full.isEmpty() && isEqualToOrBelowOSCAddress(source, full)) {
            PLLog("\t\terr: detected feedback loop, preventing receiver sync in %s", opName);
            return false;
        }
    }
    // Items with several nodes pass them here for the same test. Null entries and nodes without an
    // address are skipped.
    for (const auto& sub : subNodes) {
        const QString full = sub ? sub->fullName() : QString();
        if (!full.isEmpty() && isEqualToOrBelowOSCAddress(source, full)) {
            PLLog("\t\terr: detected feedback loop, preventing receiver sync in %s B", opName);
            return false;
        }
    }
    return true;
}
