/*
 * Keeps a layer's nodes in the OSC tree under one directory per layer name, and feeds them and the
 * audio-level sources during the render pass. Nodes and level sources sit together in one constant
 * Targets value: a change locks timeLock_, copies the current value, edits the copy and publishes
 * it, while readers borrow whichever value is current. An opacity takes a second route, waiting as
 * a numbered message until dispatchPendingOpacity sends it. Opacity and times go nowhere until
 * publish has set their nodes, and retire undoes that by publishing empty targets.
 */
#include "render/layers/LayerPublishedNodes.h"

#include "audio/LayerAudioLevelDS.h"
#include "media/players/FilePlayer.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"
#include "platform/osc/OSCPublisherMessages.h"
#include "render/layers/LayerAudioLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

QString layerNodeAddress(const QString& name)
{
    return QStringLiteral("/Layers/%1").arg(name);
}

// Moves or makes one node of the layer.
std::shared_ptr<OSCNode> moveOrMakeNode(const std::shared_ptr<OSCNode>& held, const QString& address,
                                        bool markLayerNodeAsDirectory)
{
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // A held node already at the address comes back as it is, and setTarget then publishes
    // nothing. One elsewhere in the tree is renamed; one without a full name, or whose rename
    // fails, falls through to the lookup below.
    if (held) {
        const QString from = held->fullName();
        if (from == address)
            return held;
        if (!from.isNull() && space->renameAddress(from, address))
            return space->findNodeForAddress(address);
    }
    auto node = space->findNodeForAddress(address, true);
    // Only an unknown type is filled in, so a node that already stood here with a type keeps it.
    if (node && node->nodeType() == OSCNodeTypeUnknown)
        node->setNodeType(OSCNodeTypeFloat);
    // For "/Layers/A/Opacity" the parent is "/Layers/A". The volume call passes false, as the four
    // calls before it in publish have marked the same parent.
    if (markLayerNodeAsDirectory)
        if (auto parent = node ? node->parentNode() : nullptr)
            parent->setNodeType(OSCNodeDirectory);
    return node;
}

} // namespace

// Starts with empty targets rather than none, because the borrowers dereference them without a
// null check. NaN equals no volume, so the first one read always goes out.
LayerPublishedNodes::LayerPublishedNodes()
    : targets_(std::make_shared<const Targets>()), lastSentVolume_(std::numeric_limits<double>::quiet_NaN())
{
}

std::shared_ptr<OSCNode> LayerPublishedNodes::opacityNode() const
{
    return target(&Targets::opacity);
}

// The borrow ends once the holder's object is copied out; the caller's own pointer then keeps the
// node alive through a later change. Null when nothing is held.
std::shared_ptr<OSCNode> LayerPublishedNodes::target(Holder Targets::*member) const
{
    const auto t = targets_.borrow();
    return ((*t).*member).object();
}

std::shared_ptr<OSCNode> LayerPublishedNodes::timeNode() const
{
    return target(&Targets::time);
}

std::shared_ptr<OSCNode> LayerPublishedNodes::timeRemNode() const
{
    return target(&Targets::timeRem);
}

std::shared_ptr<OSCNode> LayerPublishedNodes::normTimeNode() const
{
    return target(&Targets::normTime);
}

std::shared_ptr<OSCNode> LayerPublishedNodes::volumeNode() const
{
    return target(&Targets::volume);
}

void LayerPublishedNodes::setTarget(Holder Targets::*member, const std::shared_ptr<OSCNode>& node, bool dropsAddress)
{
    std::shared_ptr<OSCNode> dropped;
    std::vector<std::shared_ptr<const Targets>> replaced;   // let go after the lock
    {
        std::lock_guard g(timeLock_);
        std::shared_ptr<Targets> next;
        {
            // The inner scope gives this borrow back before the publish below. Setting the node
            // already held stops here, so it costs no copy and does not count as a volume change.
            const auto now = targets_.borrow();
            if (node && ((*now).*member).object() == node)
                return;
            next = std::make_shared<Targets>(*now);
        }
        Holder& holder = (*next).*member;
        // Read before the holder is overwritten: the address to clear after the lock is asked of
        // this node.
        const auto current = holder.object();
        if (node) {
            holder.setZWRObject(node);
        } else {
            if (dropsAddress)
                dropped = current;
            holder = Holder();
        }
        // A new volume node hears the volume at the next pass.
        if (member == &Targets::volume)
            ++next->volumeChanges;
        targets_.publish(std::move(next), &replaced);
    }
    if (dropped) {
        const QString address = dropped->fullName();
        if (!address.isNull())
            OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    }
}

void LayerPublishedNodes::setVolumeNode(const std::shared_ptr<OSCNode>& node)
{
    // A cleared volume node keeps its address.
    setTarget(&Targets::volume, node, false);
}

void LayerPublishedNodes::publish(const QString& name, const QString& oldName, bool withAudio)
{
    const QString base = layerNodeAddress(name);
    setTarget(&Targets::opacity, moveOrMakeNode(opacityNode(), base + QStringLiteral("/Opacity"), true));
    setTarget(&Targets::time, moveOrMakeNode(timeNode(), base + QStringLiteral("/Time"), true));
    setTarget(&Targets::timeRem, moveOrMakeNode(timeRemNode(), base + QStringLiteral("/Time Remaining"), true));
    setTarget(&Targets::normTime, moveOrMakeNode(normTimeNode(), base + QStringLiteral("/Normalized Time"), true));
    if (withAudio) {
        setVolumeNode(moveOrMakeNode(volumeNode(), base + QStringLiteral("/Volume"), false));
        std::shared_ptr<LayerAudioLevelDS> post, pre;
        {
            const auto t = targets_.borrow();
            post = t->postFaderLevelDS;
            pre = t->preFaderLevelDS;
        }
        if (post)
            post->setLayerName(name);
        else
            post = LayerAudioLevelDS::createWithLayerName(name, false);
        if (pre)
            pre->setLayerName(name);
        else
            pre = LayerAudioLevelDS::createWithLayerName(name, true);
        std::vector<std::shared_ptr<const Targets>> replaced;   // let go after the lock
        std::lock_guard g(timeLock_);
        // Copied afresh under the lock, not from the borrow above, so that a node change published
        // in between is not lost.
        auto next = std::make_shared<Targets>(*targets_.borrow());
        next->postFaderLevelDS = post;
        next->preFaderLevelDS = pre;
        targets_.publish(std::move(next), &replaced);
    }
    // Last, once the nodes have moved out of the old directory. With an unchanged name this would
    // remove the very nodes just set, hence the comparison.
    if (!oldName.isEmpty() && oldName != name)
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, layerNodeAddress(oldName));
}

void LayerPublishedNodes::retire(const QString& name)
{
    if (!name.isEmpty())
        OSCAddressSpace::mainAddressSpace()->setNode(nullptr, layerNodeAddress(name));
    opacityMsg_.publish(nullptr);
    std::shared_ptr<LayerAudioLevelDS> post, pre;
    std::vector<std::shared_ptr<const Targets>> replaced;   // let go after the lock
    {
        std::lock_guard g(timeLock_);
        {
            const auto t = targets_.borrow();
            post = t->postFaderLevelDS;
            pre = t->preFaderLevelDS;
        }
        auto next = std::make_shared<Targets>();
        // The count carries on instead of restarting at 0. If the pass last sent at count 3, a
        // restart would reach 3 again after three changes, and the new volume node would be taken
        // for one already told.
        next->volumeChanges = targets_.borrow()->volumeChanges + 1;
        targets_.publish(std::move(next), &replaced);
    }
    if (post)
        post->prepareToBeDeleted();
    if (pre)
        pre->prepareToBeDeleted();
    // The old targets go once no pass still reads them.
    targets_.sweep(&replaced);
}

void LayerPublishedNodes::setPendingOpacity(double opacity)
{
    if (!std::isfinite(opacity))
        return;
    const auto node = opacityNode();
    if (!node)
        return;
    const QString address = node->fullName();
    auto msg = address.isNull() ? nullptr : OSCMessage::createWithAddress(address);
    if (!msg)
        return;
    // An opacity of 1.3 goes out as 1.0 and -0.2 as 0.0; NaN and infinities were turned away
    // above, before the clamp.
    msg->addFloat(float(std::clamp(opacity, 0.0, 1.0)));
    // The one it replaces is kept while a pass may still send it, and let go by a later sweep,
    // never on the pass.
    auto pending = std::make_shared<const PendingOpacity>(PendingOpacity{std::move(msg), opacityNumber_.fetch_add(1) + 1});
    // Numbers start at 1, leaving 0 in opacitySent_ to mean that nothing was sent. Two calls
    // before a pass leave only the second message, number 2, to be found.
    opacityMsg_.publish(std::move(pending));
}

void LayerPublishedNodes::dispatchPendingOpacity()
{
    // Sent while borrowed: the pass takes no copy of its own, so never the last one.
    const auto pending = opacityMsg_.borrow();
    if (!pending || pending->number == opacitySent_.load(std::memory_order_relaxed))
        return;
    // Marked before the node is looked up, so a message that finds no node counts as sent and is
    // not tried again.
    opacitySent_.store(pending->number, std::memory_order_relaxed);
    std::shared_ptr<OSCNode> node;
    {
        const auto targets = targets_.borrow();
        node = targets->opacity.object();
    }
    if (node)
        node->dispatchMessage(pending->msg);
}

void LayerPublishedNodes::publishTimes(const std::shared_ptr<FilePlayer>& player, LayerAudioLevels& levels)
{
    // Held for the whole of it: a change meanwhile publishes a copy, and this one stays whole.
    const auto targets = targets_.borrow();
    const auto time = targets->time.object();
    const auto rem = targets->timeRem.object();
    const auto norm = targets->normTime.object();
    // A player without a duration, such as a still's, sends no times; its volume and levels below
    // are handled all the same.
    if ((time || rem || norm) && player && player->duration() > 0) {
        // From this thread's pool of messages, refilled in place: nothing is allocated once the
        // node has let go of an earlier one.
        using OSCPublisherMessages::sendFloat;
        if (time)
            sendFloat(*time, timeAddress_.of(*time), player->currentTime());
        if (rem)
            sendFloat(*rem, timeRemAddress_.of(*rem), player->timeRemaining());
        if (norm)
            sendFloat(*norm, normTimeAddress_.of(*norm), player->normalizedAdjustedCurrentTime());
    }

    const auto audio = player ? player->audioController() : nullptr;
    if (!audio) {
        // Leaves before the volume and the data sources: only `levels` is reset, with a channel
        // count of 0.
        levels.store(nullptr, nullptr, 0);
        return;
    }
    const double volume = audio->appliedVolume();
    if (auto node = targets->volume.object()) {
        // Looked up on the pass after the tree changed, not on the one a new volume goes out.
        const QByteArray& address = volumeAddress_.of(*node);
        const bool renewed = sentVolumeChanges_ != targets->volumeChanges;
        // Sends for a replaced node, for the first volume or for a different one. The comparison
        // is exact, so even a tiny step in a fade goes out.
        if (renewed || std::isnan(lastSentVolume_) || lastSentVolume_ != volume) {
            lastSentVolume_ = volume;
            sentVolumeChanges_ = targets->volumeChanges;
            OSCPublisherMessages::sendFloat(*node, address, volume);
        }
    }

    float post[3] = {0, 0, 0}, pre[3] = {0, 0, 0};
    audio->readAudioLevelsPostFader(post, pre);
    levels.store(post, pre, audio->meteredChannelCount());
    if (targets->postFaderLevelDS)
        targets->postFaderLevelDS->publishLevels(post);
    if (targets->preFaderLevelDS)
        targets->preFaderLevelDS->publishLevels(pre);
}
