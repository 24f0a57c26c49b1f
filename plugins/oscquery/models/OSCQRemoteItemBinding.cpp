/*
 * Ties one item to a remote stream it listens to and to a local node it sends from, both derived
 * from the same key. A rebind settles the listener first and the send node second, and either half
 * can succeed without the other. Owner, joined stream and send node each sit behind their own
 * mutex, which is held just long enough to copy or swap the reference; calls into the mirror or
 * the address space come after it is released. The gate and the number helpers at the end pick one
 * value out of an incoming message and turn doubles into OSC integers.
 */
#include "plugins/oscquery/models/OSCQRemoteItemBinding.h"

#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCStringAdditions.h"
#include "ui/controls/additions/StringAdditions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

OSCQRemoteItemBinding::OSCQRemoteItemBinding(int nodeType, std::shared_ptr<OSCAddressSpace> space)
    : space_(space ? std::move(space) : OSCAddressSpace::mainAddressSpace())
    , nodeType_(nodeType)
{
}

OSCQRemoteItemBinding::~OSCQRemoteItemBinding() = default;

// "/a/b_c_2" gives address "/a/b_c" and index 2. A negative index is refused, so a returned key
// can be used as an index without another check.
std::optional<OSCQParsedKey> OSCQRemoteItemBinding::parseKey(const QString& key)
{
    OSCQParsedKey parsed;
    if (key.isEmpty() || !M5OSCQueryNodeValueRefParseOSCAddress(key, &parsed.address, &parsed.index) || parsed.index < 0)
        return std::nullopt;
    return parsed;
}

// The key keeps its index suffix, so items on different values of one remote node get separate
// send nodes: "/synth/cutoff_0" and "/synth/cutoff_1" do not collide.
QString OSCQRemoteItemBinding::sendAddressFor(const QString& pluginName, const QString& key)
{
    return stringBySanitizingForOSCPath(QStringLiteral("/") + pluginName + QStringLiteral("/") + stringByDeletingFirstAndLastSlashes(key));
}

QString OSCQRemoteItemBinding::sendAddressForKey(const QString& key) const
{
    return sendAddressFor(pluginName(), key);
}

void OSCQRemoteItemBinding::setCs(const std::shared_ptr<OSCQRemoteItemOwner>& cs)
{
    std::lock_guard<std::mutex> lock(csLock_);
    cs_ = cs;
}

std::shared_ptr<OSCQRemoteItemOwner> OSCQRemoteItemBinding::cs() const
{
    std::lock_guard<std::mutex> lock(csLock_);
    return cs_.lock();
}

// cs() has released its lock by the time the owner is called, and the local shared pointer keeps
// the owner alive through the call.
std::shared_ptr<M5OSCQueryServer> OSCQRemoteItemBinding::server() const
{
    const auto owner = cs();
    return owner ? owner->server() : nullptr;
}

QString OSCQRemoteItemBinding::pluginName() const
{
    const auto owner = cs();
    return owner ? owner->pluginName() : QString();
}

std::optional<OSCQParsedKey> OSCQRemoteItemBinding::rebind(const QString& oldKey, const QString& newKey,
                                                           const std::weak_ptr<const void>& listener, const char* opName)
{
    (void)oldKey;
    const auto mirror = server();
    const auto parsed = newKey.isNull() ? std::nullopt : parseKey(newKey);
    if (newKey.isNull() || !parsed)
        _leaveStream(listener.lock().get());
    else
        _joinStream(listener, mirror, parsed->address);
    if (newKey.isNull()) {
        setSendNode(nullptr);
        return std::nullopt;
    }
    if (!parsed)
        PLLog("\t\tERR: %s, couldn't parse address %s", opName, newKey.toUtf8().constData());
    // Reached for an unparsable key too, because the send address needs no index: "/a/b" joins no
    // remote stream yet still gets a send node while sending is on.
    if (sendEnabled())
        ensureSendNode(newKey, true);
    return parsed;
}

// Two missing mirrors do not count as the same stream, so a rebind without a server still goes
// through the leave and clears the old address.
void OSCQRemoteItemBinding::_joinStream(const std::weak_ptr<const void>& listener,
                                        const std::shared_ptr<M5OSCQueryServer>& mirror, const QString& address)
{
    {
        std::lock_guard<std::mutex> lock(listenLock_);
        // The same stream again (a renamed plugin) is kept: leaving and joining would send the
        // remote an IGNORE and a LISTEN and lose what it sent between them.
        if (listenMirror_.lock() == mirror && mirror && listenAddress_ == address)
            return;
    }
    // The temporary shared pointer lives until the call returns, so a live listener cannot be
    // destroyed while it is leaving.
    _leaveStream(listener.lock().get());
    if (!mirror)
        return;
    mirror->addListener(listener, address);
    std::lock_guard<std::mutex> lock(listenLock_);
    listenMirror_ = mirror;
    listenAddress_ = address;
}

void OSCQRemoteItemBinding::_leaveStream(const void* listener)
{
    std::shared_ptr<M5OSCQueryServer> mirror;
    QString address;
    {
        // Reference and address are taken and cleared in one step, so a second leave finds nothing
        // and the mirror is told once per join.
        std::lock_guard<std::mutex> lock(listenLock_);
        mirror = listenMirror_.lock();
        address = listenAddress_;
        listenMirror_.reset();
        listenAddress_.clear();
    }
    // A listener leaving from its destructor no longer matches; the mirror then purges it.
    if (mirror && !address.isEmpty())
        mirror->removeListener(listener, address);
}

void OSCQRemoteItemBinding::removeListener(const void* listener)
{
    _leaveStream(listener);
}

std::optional<OSCQParsedKey> OSCQRemoteItemBinding::rebindItem(const std::weak_ptr<const void>& self, const void* raw,
                                                               const QString& oldKey, const QString& newKey, const char* opName)
{
    // A weak pointer to an object has already expired when its destructor runs. Going on to rebind
    // would register a dead listener and could create a send node for an item that is going away.
    if (self.expired()) {
        _leaveStream(raw);
        setSendNode(nullptr);
        return std::nullopt;
    }
    return rebind(oldKey, newKey, self, opName);
}

QVariantMap OSCQRemoteItemBinding::offer(QVariantMap receiverSnapshot, const QString& src)
{
    // The snapshot is a by-value copy, so the caller's map is untouched; an existing "src" is
    // overwritten.
    receiverSnapshot.insert(QStringLiteral("src"), src);
    return receiverSnapshot;
}

void OSCQRemoteItemBinding::setNodeType(int type)
{
    // Stored even when no node is held, since ensureSendNode gives this type to a node it makes
    // later.
    nodeType_.store(type);
    if (const auto node = sendNode())
        node->setNodeType(type);
}

OSCNode::Ptr OSCQRemoteItemBinding::sendNode() const
{
    std::lock_guard<std::mutex> lock(nodeLock_);
    return sendNode_.lock();
}

// Swapping one node for another leaves the old node's address in place; `dropped` is set just when
// the new node is none, and removeNode ignores a null one.
void OSCQRemoteItemBinding::setSendNode(const OSCNode::Ptr& node)
{
    OSCNode::Ptr dropped;
    {
        std::lock_guard<std::mutex> lock(nodeLock_);
        const auto held = sendNode_.lock();
        if (held == node)
            return;
        if (!node)
            dropped = held;
        sendNode_ = node;
    }
    removeNode(dropped);
}

// The root and an empty path are refused, as an item must not retype the root node. A node already
// at the path is reused, and its previous type is overwritten.
OSCNode::Ptr OSCQRemoteItemBinding::findOrCreateNode(const QString& address, int type) const
{
    const QString path = stringBySanitizingForOSCPath(address);
    if (path.isEmpty() || path == QStringLiteral("/"))
        return nullptr;
    auto node = space_->findNodeForAddress(path, true);
    if (node)
        node->setNodeType(type);
    return node;
}

void OSCQRemoteItemBinding::removeNode(const OSCNode::Ptr& node) const
{
    if (!node)
        return;
    // Comparing the space as well keeps a node that now lives in another space from taking out a
    // namesake here.
    const QString address = node->fullName();
    // A node someone already took out of the space has no address there any more.
    if (address.isEmpty() || node->addressSpace() != space_)
        return;
    space_->setNode(nullptr, address);
}

OSCNode::Ptr OSCQRemoteItemBinding::ensureSendNode(const QString& key, bool moveToAddress)
{
    if (key.isNull())
        return nullptr;
    const QString address = sendAddressForKey(key);
    OSCNode::Ptr node = sendNode();
    // A node marked deleted can still be locked while someone else holds it, so the weak reference
    // alone does not show that it is usable.
    if (!node || node->deleted()) {
        // Made before the lock is taken because creating a node changes the address space. A
        // refused address gives null here, which also empties the held reference.
        node = findOrCreateNode(address, nodeType());
        std::lock_guard<std::mutex> lock(nodeLock_);
        sendNode_ = node;
        return node;
    }
    if (moveToAddress && node->fullName() != address) {
        const QString from = node->fullName();
        if (!from.isEmpty())
            space_->renameAddress(from, address);
        // A move onto an existing node merges into it: keep whatever node now answers there.
        const auto moved = space_->findNodeForAddress(address, false);
        if (moved && moved != node) {
            std::lock_guard<std::mutex> lock(nodeLock_);
            sendNode_ = moved;
            node = moved;
        }
    }
    return node;
}

void OSCQRemoteItemBinding::dispatchOn(const OSCNode::Ptr& node, const QList<OSCValue::Ptr>& values)
{
    if (!node)
        return;
    const QString address = node->fullName();
    if (address.isEmpty())
        return;
    auto message = OSCMessage::createWithAddress(address);
    if (!message)
        return;
    for (const auto& v : values)
        message->addValue(v);
    node->dispatchMessage(message);
}

bool OSCQRemoteItemBinding::isPathSafe(const QString& source, bool itemDeleted, const char* opName) const
{
    if (source.isNull() || itemDeleted)
        return false;
    const auto node = sendNode();
    if (!node)
        return true;
    // The comparison goes by whole path components: with a send node at "/P/a_0", the source
    // "/P/a_0/x" is refused while "/P/a_00" and "/P" pass.
    if (isEqualToOrBelowOSCAddress(source, node->fullName())) {
        PLLog("\t\terr: detected feedback loop, preventing receiver sync in %s", opName);
        return false;
    }
    return true;
}

// ---- incoming gate

OSCMessage::Ptr OSCQIncomingGate::lastPublishedOSCQMsg() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return lastPublished_.lock();
}

void OSCQIncomingGate::setLastPublishedOSCQMsg(const OSCMessage::Ptr& message)
{
    std::lock_guard<std::mutex> lock(lock_);
    lastPublished_ = message;
}

OSCValue::Ptr OSCQIncomingGate::valueFor(const OSCMessage::Ptr& message) const
{
    if (!message)
        return nullptr;
    // Compared by object, not by content: an equal message built separately is still taken in.
    // Once the published message is gone the weak reference reads null and blocks nothing.
    if (const auto last = lastPublishedOSCQMsg(); last && last == message)
        return nullptr;
    // Read once, so a change from another thread cannot slip between the range check and the use.
    const int index = valIndex();
    if (index < 0)
        return nullptr;
    return index > 0 ? OSCQValueAtFlatIndex(*message, index) : message->value();
}

namespace {
// `remaining` is shared by all recursion levels and counts down over plain values. For 1, [2, 3],
// 4 and index 2 it drops to 1 after the 1 and to 0 after the 2, so 3 is found. Null entries and
// empty arrays use up no index; an array nested 64 levels deep is counted as one value, which
// bounds the recursion.
bool flatValueAt(const QList<OSCValue::Ptr>& values, int& remaining, OSCValue::Ptr& found, int depth)
{
    for (const auto& v : values) {
        if (!v)
            continue;
        if (v->type() == OSCValArray && depth < 64) {
            if (flatValueAt(v->valueArray(), remaining, found, depth + 1))
                return true;
            continue;
        }
        if (remaining == 0) {
            found = v;
            return true;
        }
        --remaining;
    }
    return false;
}
} // namespace

OSCValue::Ptr OSCQValueAtFlatIndex(const OSCMessage& message, int index)
{
    if (index < 0)
        return nullptr;
    OSCValue::Ptr found;
    int remaining = index;
    flatValueAt(message.valueArray(), remaining, found, 0);
    return found;
}

std::int64_t OSCQRoundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::round(value);   // halves away from zero
    // The largest int64 has no exact double and becomes 2^63, one past the range, so equality must
    // saturate as well; casting that value would be undefined. Infinities end up in these two
    // branches too.
    if (r >= double(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    if (r <= double(std::numeric_limits<std::int64_t>::min()))
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

OSCValue::Ptr OSCQRoundedIntegerOfType(double value, int type)
{
    // Clamping happens in 64 bits before the narrowing cast: 3e9 gives 2147483647 rather than a
    // wrapped negative number.
    if (type == OSCValInt)
        return OSCValue::createWithInt(std::int32_t(std::clamp<std::int64_t>(OSCQRoundHalfAway(value), INT32_MIN, INT32_MAX)));
    if (type == OSCValLongLong)
        return OSCValue::createWithLongLong(OSCQRoundHalfAway(value));
    return nullptr;
}
