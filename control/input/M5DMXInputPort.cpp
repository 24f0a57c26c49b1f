/*
 * Turns the bytes of a DMX universe into OSC messages on 512 address-space nodes, one per channel.
 * setPortIndex builds the nodes; updateNodeValues then compares the current bytes with the last
 * ones, joins up to three by each channel's depth code, dispatches what changed and posts a
 * notification when it detects a channel. Snapshots carry names and depth codes, and names can be
 * restored only once the nodes exist, so the index has to be set before loadSnapshot. nodesLock_
 * guards the pointer to the node list, which is replaced as a whole, so a walk keeps its own list
 * without holding the lock.
 */
#include "control/input/M5DMXInputPort.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/osc/OSCAddressSpace.h"

#include <algorithm>
#include <limits>

namespace {
const QString kDedicatedDMX = QStringLiteral("Dedicated DMX");

// The bytes a channel of this code spans from position i: 0 for an inert code, fewer at the end
// of the universe.
int widthOf(int code, int i)
{
    if (code < 0 || code > 2)
        return 0;
    // A code of 2 at index 510 spans min(3, 2) = 2 bytes, so reads stay inside the universe.
    return std::min(code + 1, DMXPort::kChannelCount - i);
}
} // namespace

// The qualified call names this class's version outright, as virtual dispatch does not reach
// further derived classes during destruction.
M5DMXInputPort::~M5DMXInputPort() { M5DMXInputPort::prepareToBeDeleted(); }

QString M5DMXInputPort::description() const
{
    return QStringLiteral("<M5DMXInputPort %1, %2:%3>").arg(portIndex()).arg(subNet()).arg(universe());
}

QList<OSCNode::Ptr> M5DMXInputPort::oscNodesArray() const
{
    std::lock_guard g(nodesLock_);
    return nodes_ ? *nodes_ : QList<OSCNode::Ptr>();
}

void M5DMXInputPort::setPortIndex(int index)
{
    {
        std::lock_guard g(nodesLock_);
        // An equal index is not enough to return: the first call must build the nodes even if the
        // index already matches.
        if (portIndex_.load() == index && nodes_)
            return;
    }
    // Done after the lock is released, because threadedUpdateNodes takes it again. The index is
    // stored first since the node path is made from it.
    portIndex_.store(index);
    threadedUpdateNodes();
}

void M5DMXInputPort::threadedUpdateNodes()
{
    if (deleted())
        return;
    QList<OSCNode::Ptr> nodes;
    nodes.reserve(kChannelCount);
    for (int c = 1; c <= kChannelCount; ++c) {
        const OSCNode::Ptr n = OSCNode::createWithName(QString::number(c));
        // Hidden stands for a channel without a dedicated name. Detection counts hidden nodes
        // only, and loadSnapshot clears the flag once a name is given.
        n->setHiddenInMenu(true);
        nodes.append(n);
    }
    const OSCNode::Ptr parent =
        OSCAddressSpace::mainAddressSpace()->findNodeForAddress(QStringLiteral("/DMX/%1").arg(portIndex()), true);
    if (!parent) {
        PLLog("\t\terr: no address-space node for DMX input %d, in %s", portIndex(), __func__);
        return;
    }
    parent->addLocalNodes(nodes);
    // The list is published after its nodes are attached, so a reader does not get nodes that have
    // no place in the address space yet.
    std::lock_guard g(nodesLock_);
    nodes_ = std::make_shared<const QList<OSCNode::Ptr>>(std::move(nodes));
}

// Walks the universe once and sends a message for each value whose bytes differ from the last
// pass. Its pointer copy keeps the node list alive if another thread replaces it meanwhile.
void M5DMXInputPort::updateNodeValues()
{
    if (deleted())
        return;
    std::shared_ptr<const QList<OSCNode::Ptr>> nodes;
    {
        std::lock_guard g(nodesLock_);
        nodes = nodes_;
    }
    if (!nodes || nodes->size() != kChannelCount)
        return;

    // One consistent view of the universe for the whole walk.
    std::array<std::uint8_t, kChannelCount> cur;
    for (int i = 0; i < kChannelCount; ++i)
        cur[size_t(i)] = channels()[i].load(std::memory_order_relaxed);

    int skip = 0;
    int learnCount = 0;
    int learnLowest = -1;
    for (int i = 0; i < kChannelCount; ++i) {
        const size_t at = size_t(i);
        // These bytes belong to the wide value just sent. Recording them here stops them from
        // counting as changes in the next pass, and -1 marks that they have no value of their own.
        if (skip > 0) {
            lastChannelData_[at] = cur[at];
            finalChannelData_[at].store(-1, std::memory_order_relaxed);
            --skip;
            continue;
        }
        const int code = bitDepthFlags_[at].load(std::memory_order_relaxed);
        const int width = widthOf(code, i);
        bool changed = false;
        // A change in one of the bytes is enough, so a 16-bit value is sent again when just its
        // low byte moves.
        for (int k = 0; k < width && !changed; ++k)
            changed = cur[at + size_t(k)] != lastChannelData_[at + size_t(k)];
        if (!changed)
            continue;

        // The first channel is the high byte: 1 and 128 give 256 + 128 = 384, sent as 384 / 65535,
        // about 0.0059. Three bytes reach at most 16777215, which fits the signed integer.
        std::int32_t v = 0;
        for (int k = 0; k < width; ++k)
            v = (v << 8) | cur[at + size_t(k)];
        // Chosen by the width really read, not by the code, so a value cut short at the end of the
        // universe still reaches 1.0.
        const double full = width == 1 ? 255.0 : width == 2 ? 65535.0 : 16777215.0;
        finalChannelData_[at].store(v, std::memory_order_relaxed);
        const OSCNode::Ptr& node = nodes->at(i);
        if (const auto msg = OSCMessage::createWithAddress(node->fullName())) {
            msg->addFloat(float(double(v) / full));
            node->dispatchMessage(msg);
        }
        lastChannelData_[at] = cur[at];
        if (node->hiddenInMenu()) {
            if (learnCount++ == 0)
                learnLowest = i;
        }
        // The code equals the number of bytes after the first. At the end of the universe it may
        // exceed what is left, but the loop ends first.
        skip = code;
    }

    // With detection on, any count from 1 to 512 passes. Otherwise one to three hidden channels
    // must have changed; four or more are ignored. The lowest changed channel is the one reported.
    const int limit = _doDMXDetect.load() ? kChannelCount + 1 : 4;
    if (learnCount > 0 && learnCount < limit) {
        _doDMXDetect.store(false);
        NotificationCenter::defaultCenter().post(
            QStringLiteral("PLDMXDetectedNotification"), this,
            {{QString::fromLatin1(kPLDMXDetectedNodeKey), QVariant::fromValue(nodes->at(learnLowest))}});
    }
}

// Writes an entry only for a channel with a dedicated name or a depth code other than 0, so an
// absent entry means default.
QVariantMap M5DMXInputPort::createSnapshot() const
{
    const QList<OSCNode::Ptr> nodes = oscNodesArray();
    QVariantList entries;
    for (int i = 0; i < kChannelCount; ++i) {
        const int code = bitDepthFlags_[size_t(i)].load();
        const OSCNode::Ptr node = i < nodes.size() ? nodes.at(i) : nullptr;
        if (node && !node->hiddenInMenu())
            entries.append(QVariantMap{{QStringLiteral("nodeName"), node->nodeName()},
                                       {QStringLiteral("index"), qint64(i)},
                                       {QStringLiteral("bitDepth"), qint64(code)}});
        else if (code != 0)
            entries.append(QVariantMap{{QStringLiteral("index"), qint64(i)}, {QStringLiteral("bitDepth"), qint64(code)}});
    }
    return {{QStringLiteral("subNet"), qint64(subNet())},
            {QStringLiteral("universe"), qint64(universe())},
            {QStringLiteral("oscNodesArray"), entries}};
}

void M5DMXInputPort::loadSnapshot(const QVariantMap& snapshot)
{
    // Subnets past 15 are what the free-address rule gives the 257th port; they stay inert on
    // the wire. Wilder values are damage.
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("subNet")), 0, 255))
        setSubNet(int(*v));
    if (const auto v = PLSnapshotValue::integer(snapshot.value(QStringLiteral("universe")), 0, 15))
        setUniverse(int(*v));
    const QVariant list = snapshot.value(QStringLiteral("oscNodesArray"));
    if (list.typeId() != QMetaType::QVariantList)
        return;
    // Empty if the nodes are not built yet; names are then skipped, while depth codes are still
    // applied.
    const QList<OSCNode::Ptr> nodes = oscNodesArray();
    const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
    for (const QVariant& e : list.toList()) {
        if (e.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = e.toMap();
        const auto index = PLSnapshotValue::integer(entry.value(QStringLiteral("index")), 0, kChannelCount - 1);
        if (!index)
            continue;
        const auto name = PLSnapshotValue::string(entry.value(QStringLiteral("nodeName")));
        const OSCNode::Ptr node = *index < nodes.size() ? nodes.at(*index) : nullptr;
        if (name && node) {
            const QString to = QStringLiteral("/%1/%2").arg(kDedicatedDMX, *name);
            const QString from = node->fullName();
            // Looked up before renaming, so a name held by another node is refused. Finding this
            // same node is fine and lets a snapshot be loaded again.
            const OSCNode::Ptr there = space->findNodeForAddress(to);
            if (name->isEmpty() || name->contains(QLatin1Char('/')) || from.isNull()) {
                PLLog("\t\terr: DMX input %d channel %lld: unusable name \"%s\", in %s", portIndex(),
                      static_cast<long long>(*index + 1), PLLogBounded(*name).constData(), __func__);
            } else if (there && there != node) {
                // Two channels of one name would merge into one node: the later one stays unnamed.
                PLLog("\t\terr: DMX input %d channel %lld: the name \"%s\" is taken, in %s", portIndex(),
                      static_cast<long long>(*index + 1), PLLogBounded(*name).constData(), __func__);
            } else if (from == to || space->renameAddress(from, to)) {
                // Reached only when the node has its dedicated address, so a failed rename leaves
                // the channel unnamed and open to detection.
                node->setHiddenInMenu(false);
            }
        }
        // The full 32-bit range is accepted, so codes outside 0 to 2 survive loading and saving;
        // widthOf gives them no bytes, and the channel sends nothing.
        if (const auto code = PLSnapshotValue::integer(entry.value(QStringLiteral("bitDepth")),
                                                       std::numeric_limits<std::int32_t>::min(),
                                                       std::numeric_limits<std::int32_t>::max()))
            bitDepthFlags_[size_t(*index)].store(std::int32_t(*code));
    }
}

// Detaches the nodes from the address space and prepares them for deletion. The list is swapped
// out under the lock, so a later call, such as the one from the destructor, finds none and returns
// before this work.
void M5DMXInputPort::prepareToBeDeleted()
{
    DMXPort::prepareToBeDeleted();
    std::shared_ptr<const QList<OSCNode::Ptr>> nodes;
    {
        std::lock_guard g(nodesLock_);
        nodes.swap(nodes_);
    }
    if (!nodes)
        return;
    const OSCAddressSpace::Ptr& space = OSCAddressSpace::mainAddressSpace();
    for (const OSCNode::Ptr& n : *nodes) {
        const QString address = n->fullName();
        // The address is cleared only while it still leads to this node, so another node that has
        // taken the place is left alone.
        if (!address.isNull() && space->findNodeForAddress(address) == n)
            space->setNode(nullptr, address);
        n->prepareToBeDeleted();
    }
}
