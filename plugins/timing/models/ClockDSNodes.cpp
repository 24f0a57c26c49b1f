/*
 * Makes, resizes and removes the OSC nodes that show a clock's values, and sends floats to them.
 * The find and resize functions work on the address space and on lists handed in and returned,
 * while holdBase and replaceHeld change what is held. Division and bar nodes are listed by weak
 * reference, so an entry can expire and is locked before use.
 */
#include "plugins/timing/models/ClockDSNodes.h"

#include "platform/foundation/PLLog.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

#include <algorithm>

namespace {

// Null when the address space gives no node, so callers have to allow for that.
std::shared_ptr<OSCNode> findOrCreateValueNode(const QString& address, bool hidden)
{
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    if (node) {
        node->setNodeType(OSCNodeTypeFloat);
        if (hidden)
            node->setHiddenInMenu(true);
    }
    return node;
}

// Padded to two digits: 9 gives "Beat09", 10 gives "Beat10".
QString divisionNodeName(int number)
{
    return number < 10 ? QStringLiteral("Beat0%1").arg(number) : QStringLiteral("Beat%1").arg(number);
}

// The cycles passed in are powers of two, so padding up to 8 covers all those of one digit: "08
// Bars", then "16 Bars".
QString barNodeName(int cycle)
{
    return cycle < 9 ? QStringLiteral("0%1 Bars").arg(cycle) : QStringLiteral("%1 Bars").arg(cycle);
}

// A float node at the address, made when missing and sent 0; none (logged for `step`) when the
// space cannot make it.
std::shared_ptr<OSCNode> zeroedValueNode(const QString& address, const char* step)
{
    auto node = OSCAddressSpace::mainAddressSpace()->findNodeForAddress(address, true);
    if (node) {
        node->setNodeType(OSCNodeTypeFloat);
        ClockDSNodes::sendValue(node, 0.0);
    } else {
        PLLog("\t\terr: tmpMsg D was nil, %s", step);
    }
    return node;
}

} // namespace

ClockDSNodes::Base ClockDSNodes::findOrCreateBase(const QString& name)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    Base b;
    b.measurePosition = findOrCreateValueNode(QStringLiteral("/%1/MeasurePosition").arg(name), false);
    b.time = findOrCreateValueNode(QStringLiteral("/%1/Time").arg(name), true);
    b.bpm = findOrCreateValueNode(QStringLiteral("/%1/BPM").arg(name), true);
    // A container the lookup does not find is skipped and gets no type here.
    for (const QString& container : {QStringLiteral("/%1").arg(name), QStringLiteral("/%1/Beats").arg(name)})
        if (auto n = space->findNodeForAddress(container))
            n->setNodeType(OSCNodeDirectory);
    b.everyBeat = findOrCreateValueNode(QStringLiteral("/%1/Every Beat").arg(name), false);
    b.everyDiv = findOrCreateValueNode(QStringLiteral("/%1/Every Division").arg(name), false);
    b.running = findOrCreateValueNode(QStringLiteral("/%1/Running").arg(name), false);
    return b;
}

// Only stores what findOrCreateBase found, without touching the address space, which keeps the
// time under the engine's lock short.
void ClockDSNodes::holdBase(const Base& b)
{
    measurePosition.setZWRObject(b.measurePosition);
    time.setZWRObject(b.time);
    bpm.setZWRObject(b.bpm);
    everyBeat.setZWRObject(b.everyBeat);
    everyDiv.setZWRObject(b.everyDiv);
    clockRunning.setZWRObject(b.running);
}

ClockDSNodes::WeakNodes ClockDSNodes::resizedDivisionNodes(WeakNodes nodes, int count, const QString& name)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const QString beats = QStringLiteral("/%1/Beats").arg(name);
    // Entry i stands for beat i + 1. Going from 8 to 6 takes Beat07 and Beat08 out of the address
    // space; going from 4 to 6 adds Beat05 and Beat06.
    if (int(nodes.size()) > count) {
        WeakNodes surplus(nodes.begin() + count, nodes.end());
        for (const auto& weak : surplus)
            if (auto node = weak.lock())
                space->setNode(nullptr, node->fullName());
        nodes.resize(size_t(count));
    } else {
        for (int i = int(nodes.size()); i < count; ++i)
            nodes.push_back(zeroedValueNode(beats + QLatin1Char('/') + divisionNodeName(i + 1), "-[ClockDS updateSubdivisionNodes]"));
    }
    // Also drops the empty entries of nodes that could not be made, so the list may end up shorter
    // than `count`; setDivision checks its index against the size for that reason.
    std::erase_if(nodes, [](const std::weak_ptr<OSCNode>& w) { return w.expired(); });
    return nodes;
}

ClockDSNodes::WeakNodes ClockDSNodes::resizedBarNodes(WeakNodes nodes, const QString& name)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    const QString bars = QStringLiteral("/%1/Bars").arg(name);
    if (int(nodes.size()) > kBarNodes) {
        for (size_t i = kBarNodes; i < nodes.size(); ++i)
            if (auto node = nodes[i].lock())
                space->setNode(nullptr, node->fullName());
        nodes.resize(kBarNodes);
    } else {
        // Entry k - 1 has a cycle of 2 to the power k: k = 1 gives "02 Bars", k = 4 gives "16
        // Bars". Expired entries are kept, unlike in the division list, because sendBars derives
        // the cycle from the place in the list.
        for (int k = int(nodes.size()) + 1; k <= kBarNodes; ++k)
            nodes.push_back(zeroedValueNode(bars + QLatin1Char('/') + barNodeName(1 << k), "-[ClockDS updateBarNodes]"));
    }
    return nodes;
}

// Hands back the old node only when nothing takes its place, so the caller can remove it from the
// address space. When the node is the same or another one replaces it, the answer is null.
std::shared_ptr<OSCNode> ClockDSNodes::replaceHeld(ObjectHolder<OSCNode>& holder, const std::shared_ptr<OSCNode>& node)
{
    auto held = holder.object();
    if (node == held)
        return nullptr;
    holder = ObjectHolder<OSCNode>();
    if (node) {
        holder.setZWRObject(node);
        return nullptr;
    }
    return held;
}

void ClockDSNodes::removeFromSpace(const std::shared_ptr<OSCNode>& node)
{
    if (!node)
        return;
    // A node with no address, or the root itself, is left alone; clearing "/" would hit the whole
    // space.
    const QString address = node->fullName();
    if (!address.isEmpty() && address != QStringLiteral("/"))
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
}

// The strong references keep the nodes alive while the caller works through them. Vanished nodes
// are left out, so an index here need not match the one in `nodes`.
QList<std::shared_ptr<OSCNode>> ClockDSNodes::liveNodes(const WeakNodes& nodes)
{
    QList<std::shared_ptr<OSCNode>> out;
    for (const auto& w : nodes)
        if (auto n = w.lock())
            out.append(std::move(n));
    return out;
}

void ClockDSNodes::sendValue(const std::shared_ptr<OSCNode>& node, double v)
{
    if (!node)
        return;
    // The message needs an address, so a node without one is sent nothing.
    const QString address = node->fullName();
    if (address.isEmpty())
        return;
    if (auto msg = OSCMessage::createWithAddress(address)) {
        msg->addFloat(float(v));
        node->dispatchMessage(msg);
    }
}
