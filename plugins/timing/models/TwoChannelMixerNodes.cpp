/*
 * Finds or makes a mixer's three nodes in the main address space and sends each its value as a
 * one-float OSC message. create fills the weak holders that publish and the getters read, and drop
 * empties them; until create has run, publish sends nothing. The folder calls work by name alone
 * and leave the holders untouched.
 */
#include "plugins/timing/models/TwoChannelMixerNodes.h"

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {

QString folderOf(const QString& name)
{
    return QStringLiteral("/%1").arg(name);
}

void send(const std::shared_ptr<OSCNode>& node, double value)
{
    if (!node)
        return;
    const QString address = node->fullName();
    // Without an address no message can be built, so the value is dropped.
    if (address.isNull())
        return;
    auto msg = OSCMessage::createWithAddress(address);
    if (!msg)
        return;
    msg->addFloat(float(value));
    node->dispatchMessage(msg);
}

} // namespace

void TwoChannelMixerNodes::create(const QString& pluginName)
{
    if (pluginName.isEmpty())
        return;
    const auto& space = OSCAddressSpace::mainAddressSpace();
    if (const auto folder = space->findNodeForAddress(folderOf(pluginName), true))
        folder->setNodeType(1);
    std::lock_guard g(lock_);
    const auto hold = [&](std::weak_ptr<OSCNode>& holder, const char* leaf) {
        // A node still alive is kept whatever pluginName says, so calling create with another name
        // does not move it; an expired holder is looked up again.
        if (holder.lock())
            return;
        const auto node = space->findNodeForAddress(QStringLiteral("/%1/%2").arg(pluginName, QLatin1String(leaf)), true);
        if (node)
            node->setNodeType(2);
        holder = node;
    };
    hold(crossfadeNode_, "crossfader");
    hold(leftFadeNode_, "leftOpacity");
    hold(rightFadeNode_, "rightOpacity");
}

void TwoChannelMixerNodes::drop()
{
    // Strong references collected under the lock let the address space be called after it is
    // released. Each address is read only at removal, so it is the node's current one, not the one
    // it was created with.
    QList<std::shared_ptr<OSCNode>> held;
    {
        std::lock_guard g(lock_);
        for (auto* holder : {&crossfadeNode_, &leftFadeNode_, &rightFadeNode_}) {
            if (const auto n = holder->lock())
                held.append(n);
            holder->reset();
        }
    }
    const auto& space = OSCAddressSpace::mainAddressSpace();
    for (const auto& n : held) {
        const QString address = n->fullName();
        if (!address.isNull())
            space->setNode(nullptr, address);
    }
}

void TwoChannelMixerNodes::renameFolder(const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty())
        return;
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // An empty new name must be caught first, since folderOf would turn it into a bare "/". Equal
    // names do nothing.
    if (newName.isEmpty())
        space->setNode(nullptr, folderOf(oldName));
    else if (oldName != newName)
        space->renameAddress(folderOf(oldName), folderOf(newName));
}

void TwoChannelMixerNodes::removeFolder(const QString& pluginName)
{
    if (!pluginName.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, folderOf(pluginName));
}

void TwoChannelMixerNodes::publish(double x, double left, double right) const
{
    // These strong copies keep the nodes alive through dispatch, which runs unlocked so that a
    // receiver may call the getters here without deadlocking.
    std::shared_ptr<OSCNode> c, l, r;
    {
        std::lock_guard g(lock_);
        c = crossfadeNode_.lock();
        l = leftFadeNode_.lock();
        r = rightFadeNode_.lock();
    }
    send(c, x);
    send(l, left);
    send(r, right);
}

std::shared_ptr<OSCNode> TwoChannelMixerNodes::crossfadeNode() const
{
    std::lock_guard g(lock_);
    return crossfadeNode_.lock();
}

std::shared_ptr<OSCNode> TwoChannelMixerNodes::leftFadeNode() const
{
    std::lock_guard g(lock_);
    return leftFadeNode_.lock();
}

std::shared_ptr<OSCNode> TwoChannelMixerNodes::rightFadeNode() const
{
    std::lock_guard g(lock_);
    return rightFadeNode_.lock();
}

QString TwoChannelMixerNodes::crossfadeAddress() const
{
    const auto n = crossfadeNode();
    return n ? n->fullName() : QString();
}
