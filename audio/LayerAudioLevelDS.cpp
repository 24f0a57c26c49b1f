/*
 * Ties the three level nodes to a layer's name and feeds them. Construction and renaming share one
 * path, setLayerName, which moves or makes the nodes and publishes them as a fresh set through
 * nodes_; publishLevels borrows the current set, decides per level whether it is due, and sends
 * once the borrow is over. A rename count carried in the set tells the publishing side that its
 * record of sent values is stale. Teardown swaps in an empty set, after which no rename can
 * publish another.
 */
#include "audio/LayerAudioLevelDS.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCNode.h"

#include <cmath>
#include <limits>

namespace {
// In channel order: the same index picks the entry in levels, Nodes::node, lastSent_ and sentTo_.
const char* const kLevelNames[3] = {"Audio Left", "Audio Right", "Audio Mono"};
} // namespace

QString LayerAudioLevelDS::addressFor(const QString& layerName, int channel, bool preFader)
{
    if (channel < 0 || channel > 2)
        return {};
    // Both places are filled in one call, so a layer called "%2" stays as it is; chained arg calls
    // would put the level's name there too.
    QString address = QStringLiteral("/Layers/%1/%2").arg(layerName, QLatin1String(kLevelNames[channel]));
    if (preFader)
        address += QStringLiteral(" (Pre-Fader)");
    return address;
}

std::shared_ptr<LayerAudioLevelDS> LayerAudioLevelDS::createWithLayerName(const QString& name, bool preFader)
{
    if (name.isEmpty())
        return nullptr;
    return std::make_shared<LayerAudioLevelDS>(name, preFader);
}

// The empty set gives nodes_ a value before the first naming; with an empty name it stays, and
// levels are skipped for want of a node.
LayerAudioLevelDS::LayerAudioLevelDS(const QString& name, bool preFader)
    : preFader_(preFader), nodes_(std::make_shared<const Nodes>())
{
    for (float& v : lastSent_)
        v = std::numeric_limits<float>::quiet_NaN();
    setLayerName(name);
}

LayerAudioLevelDS::~LayerAudioLevelDS()
{
    if (!deleted_.load())
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", "<LayerAudioLevelDS>");
}

QString LayerAudioLevelDS::layerName() const
{
    std::lock_guard g(lock_);
    return layerName_;
}

std::shared_ptr<OSCNode> LayerAudioLevelDS::nodeAt(int i) const
{
    const auto nodes = nodes_.borrow();
    return nodes ? nodes->node[i].object() : nullptr;
}

std::shared_ptr<OSCNode> LayerAudioLevelDS::leftNode() const { return nodeAt(0); }
std::shared_ptr<OSCNode> LayerAudioLevelDS::rightNode() const { return nodeAt(1); }
std::shared_ptr<OSCNode> LayerAudioLevelDS::monoNode() const { return nodeAt(2); }

void LayerAudioLevelDS::setLayerName(const QString& name)
{
    if (name.isEmpty() || deleted())
        return;
    std::shared_ptr<OSCNode> held[3];
    {
        std::lock_guard g(lock_);
        layerName_ = name;
        const auto before = nodes_.borrow();
        for (int i = 0; i < 3; ++i)
            held[i] = before ? before->node[i].object() : nullptr;
    }
    const auto& space = OSCAddressSpace::mainAddressSpace();
    // Read at each rename but applied only to nodes looked up with creation below; a moved node
    // keeps the menu state it had.
    const bool hide = preFader_ && !UserDefaults::standardUserDefaults().boolForKey(kShowPreFaderLevelsKey);
    std::shared_ptr<OSCNode> now[3];
    for (int i = 0; i < 3; ++i) {
        const QString to = addressFor(name, i, preFader_);
        if (held[i]) {
            // A moved node keeps its object and listeners; one merged into a node already at the
            // new address hands them over to that one.
            const QString from = held[i]->fullName();
            if (from != to)
                space->renameAddress(from, to);
            now[i] = space->findNodeForAddress(to);
            if (now[i])
                continue;
        }
        // Reached on the first naming and for a node that has vanished since; the true asks for
        // the node to be made.
        now[i] = space->findNodeForAddress(to, true);
        if (!now[i])
            continue;
        now[i]->setNodeType(OSCNodeTypeFloat);
        if (hide)
            now[i]->setHiddenInMenu(true);
    }
    auto next = std::make_shared<Nodes>();
    for (int i = 0; i < 3; ++i)
        if (now[i])
            next->node[i].setZWRObject(now[i]);
    // The pass reads the new nodes without a lock; a moved node is sent its level again, so the
    // new address hears the current value.
    std::lock_guard g(lock_);
    next->renames = ++renames_;
    // prepareToBeDeleted sets the flag before it takes lock_: either the flag is seen here, or
    // this set goes out first and the empty one replaces it.
    if (!deleted())
        nodes_.publish(std::move(next));
}

void LayerAudioLevelDS::publishLevels(const float* levels)
{
    if (!levels || deleted())
        return;
    std::shared_ptr<OSCNode> toSend[3];
    {
        const auto nodes = nodes_.borrow();
        if (!nodes)
            return;
        if (nodes->renames != sentRenames_) {
            sentRenames_ = nodes->renames;
            for (float& sent : lastSent_)
                sent = std::numeric_limits<float>::quiet_NaN();
        }
        for (int i = 0; i < 3; ++i) {
            const float v = levels[i];
            auto node = nodes->node[i].object();
            if (!node || !std::isfinite(v))
                continue;
            // Forgetting the value while no one listens makes the next level due for a later
            // listener even if it equals the last one sent.
            if (preFader_ && !node->hasLiveDelegate()) {
                lastSent_[i] = std::numeric_limits<float>::quiet_NaN();
                continue;
            }
            if (!std::isnan(lastSent_[i]) && lastSent_[i] == v)
                continue;
            lastSent_[i] = v;
            toSend[i] = std::move(node);
        }
    }
    // In messages from this thread's pool, to addresses looked up again only after the tree
    // changed: a steady pass neither locks nor allocates to send.
    for (int i = 0; i < 3; ++i)
        if (toSend[i])
            OSCPublisherMessages::sendFloat(*toSend[i], sentTo_[i].of(*toSend[i]), levels[i]);
}

void LayerAudioLevelDS::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    std::lock_guard g(lock_);
    nodes_.publish(std::make_shared<const Nodes>());
}
