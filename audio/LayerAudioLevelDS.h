#pragma once
// Publishes a layer's audio levels as data: three OSC nodes under the layer's node,
// "/Layers/<name>/Audio Left", "Audio Right", "Audio Mono", or with " (Pre-Fader)" appended for
// the levels before the fader. Each value goes out only when it changed since the last one sent;
// pre-fader values only while somebody listens (a listener that arrives gets the next value), and
// their nodes stay out of the menus unless "showPreFaderLayerAudioLevels" is set.
// Threads: made, renamed and torn down on the main thread; publishLevels on the render thread,
// one call at a time: it reads the nodes a rename publishes, without a lock, and once warm sends
// without a lock or an allocation (a node's address is looked up again only after the tree
// changed). The nodes are held weakly.
#include "platform/basics/ObjectHolder.h"
#include "platform/basics/PLPublished.h"
#include "platform/osc/OSCPublisherMessages.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class OSCNode;

class LayerAudioLevelDS {
public:
    // Null for a null or empty name.
    static std::shared_ptr<LayerAudioLevelDS> createWithLayerName(const QString& name, bool preFader);
    LayerAudioLevelDS(const QString& name, bool preFader);
    ~LayerAudioLevelDS();
    LayerAudioLevelDS(const LayerAudioLevelDS&) = delete;
    LayerAudioLevelDS& operator=(const LayerAudioLevelDS&) = delete;
    static inline const QString kShowPreFaderLevelsKey = QStringLiteral("showPreFaderLayerAudioLevels");

    bool preFader() const { return preFader_; }
    QString layerName() const;
    // Moves the three nodes to the new name; an empty name is ignored.
    void setLayerName(const QString& name);
    // Left, right, mono; non-finite values are dropped. A null buffer does nothing.
    void publishLevels(const float* levels);
    // The current node of each level; null once it has gone.
    std::shared_ptr<OSCNode> leftNode() const;
    std::shared_ptr<OSCNode> rightNode() const;
    std::shared_ptr<OSCNode> monoNode() const;
    // The node address of one level (0 left, 1 right, 2 mono) for a layer name.
    static QString addressFor(const QString& layerName, int channel, bool preFader);

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

private:
    // What a rename publishes; `renames` tells the pass to send every level again.
    struct Nodes {
        ObjectHolder<OSCNode> node[3];
        std::uint64_t renames = 0;
    };
    std::shared_ptr<OSCNode> nodeAt(int i) const;
    const bool preFader_;
    std::atomic<bool> deleted_{false};
    mutable std::mutex lock_;   // the name, renames_ and the publishes of nodes_
    QString layerName_;
    std::uint64_t renames_ = 0;   // under lock_
    PLPublished<const Nodes> nodes_;
    // publishLevels only.
    float lastSent_[3];   // NaN: the next level goes out whatever it is
    std::uint64_t sentRenames_ = 0;
    OSCPublisherMessages::NodeAddress sentTo_[3];
};
