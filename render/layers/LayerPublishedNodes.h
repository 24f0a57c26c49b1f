#pragma once
// What a named layer publishes to controllers: the OSC nodes "/Layers/<name>/Opacity", "Time",
// "Time Remaining", "Normalized Time" and (source layers) "Volume", and the post- and pre-fader
// audio-level data sources. The opacity the composition tab reports waits as one message until
// the next render pass sends it; the times go out every pass, the volume only when it changed.
//
// Threads: publish and retire on main; the node reads from any thread; the pending opacity is
// replaced from any thread; dispatchPendingOpacity and publishTimes on the layer's rendering
// thread, which take no lock and, once warm, allocate nothing: the nodes and level sources are a
// published copy that each change replaces, the pending opacity another (sent once, so a pass
// never holds the last copy of a message a writer replaced), and each
// node's address is looked up again only after the tree changed. No node is called under
// timeLock_; under it a change publishes its copy (the published value's own lock, and its later
// looks' list).
#include "platform/basics/ObjectHolder.h"
#include "platform/basics/PLPublished.h"
#include "platform/osc/OSCPublisherMessages.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class FilePlayer;
class LayerAudioLevelDS;
class LayerAudioLevels;
class OSCMessage;
class OSCNode;

class LayerPublishedNodes {
public:
    LayerPublishedNodes();
    LayerPublishedNodes(const LayerPublishedNodes&) = delete;
    LayerPublishedNodes& operator=(const LayerPublishedNodes&) = delete;

    std::shared_ptr<OSCNode> opacityNode() const;
    std::shared_ptr<OSCNode> timeNode() const;
    std::shared_ptr<OSCNode> timeRemNode() const;
    std::shared_ptr<OSCNode> normTimeNode() const;
    std::shared_ptr<OSCNode> volumeNode() const;
    // Null only drops the holder; a new node hears the volume at the next pass.
    void setVolumeNode(const std::shared_ptr<OSCNode>& node);

    // Moves the nodes under "/Layers/<name>" (or makes them), renames or makes the level sources
    // when `withAudio` (a group has neither volume nor levels), then drops the node of `oldName`.
    void publish(const QString& name, const QString& oldName, bool withAudio);
    // Drops the node "/Layers/<name>" (none for an empty name), every held node, the pending
    // opacity and the level sources.
    void retire(const QString& name);

    // The opacity for the next pass (clamped to 0...1); non-finite values and a layer without an
    // opacity node send nothing.
    void setPendingOpacity(double opacity);
    void dispatchPendingOpacity();
    // The player's times (when it has a duration), its volume when changed, and the levels its
    // audio read, stored in `levels` and handed to the data sources. No player or no audio: the
    // levels are zeros.
    void publishTimes(const std::shared_ptr<FilePlayer>& player, LayerAudioLevels& levels);

private:
    using Holder = ObjectHolder<OSCNode>;

    // A pending message is sent once: the pass remembers the number of the last one it sent.
    struct PendingOpacity {
        std::shared_ptr<OSCMessage> msg;
        uint64_t number = 0;
    };
    PLPublished<const PendingOpacity> opacityMsg_;
    std::atomic<uint64_t> opacityNumber_{0};   // the last one handed out
    std::atomic<uint64_t> opacitySent_{0};   // the rendering thread's

    // What the pass sends to. A change copies it, edits the copy and publishes that.
    struct Targets {
        Holder opacity;
        Holder time;
        Holder timeRem;
        Holder normTime;
        Holder volume;
        unsigned volumeChanges = 0;   // each change of the volume node: it hears the volume anew
        std::shared_ptr<LayerAudioLevelDS> postFaderLevelDS;
        std::shared_ptr<LayerAudioLevelDS> preFaderLevelDS;
    };
    // Sets (or, for null, clears) one node of the targets.
    void setTarget(Holder Targets::*member, const std::shared_ptr<OSCNode>& node, bool dropsAddress = true);
    std::shared_ptr<OSCNode> target(Holder Targets::*member) const;

    mutable std::mutex timeLock_;   // the changes of targets_, one at a time
    PLPublished<const Targets> targets_;
    // The rendering thread's own: what the volume node last heard, and after which change.
    double lastSentVolume_;
    unsigned sentVolumeChanges_ = 0;
    // The rendering thread's own: each node's address since the tree last changed.
    OSCPublisherMessages::NodeAddress timeAddress_, timeRemAddress_, normTimeAddress_, volumeAddress_;
};
