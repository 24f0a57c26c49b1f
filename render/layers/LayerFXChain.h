#pragma once
// The video-effect chain as a layer's effect tab (and the canvas's) holds it: frames pass
// through it in place, it rebuilds itself from a snapshot, takes effects at its end and describes
// its UI items; its view is the effect panels', never the chain's. The effects subsystem sits
// above this folder and makes the real chain through LayerSeams::makeVidFXChain; without it every chain is the
// pass-through one made here, which hands frames on unchanged and keeps the snapshot it was
// given (so a project saved without the effects keeps its chains).
//
// Threads: made, edited and torn down on the main thread; passPtrThruChain on the rendering
// thread while edits may run (an edit never waits for a pass, and a pass takes no lock: it reads
// the list each edit publishes).
// setLayerFilePath and setAudioSource from any thread.
// Teardown: prepareToBeDeleted first, then release; later calls do nothing.
#include "control/chains/ObjectChainMessage.h"
#include "control/chains/ObjectChainObject.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

class MirxObject;
class PLFrame;
class PLMTLCommandBuffer;

// The message passed along a chain: the frame whose texture each effect replaces, and the
// command buffer to encode into (none: each effect takes its own).
class VidFXChainMsgPtr : public ObjectChainMessage {
public:
    static std::shared_ptr<VidFXChainMsgPtr> createWithFrame(std::shared_ptr<PLFrame> frame,
                                                             std::shared_ptr<PLMTLCommandBuffer> commandBuffer);
    VidFXChainMsgPtr(std::shared_ptr<PLFrame> frame, std::shared_ptr<PLMTLCommandBuffer> commandBuffer);

    const std::shared_ptr<PLFrame>& frame() const { return frame_; }
    const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer() const { return commandBuffer_; }
    // The chain passing the message, while it does (set by the chain): what its effects ask about
    // the effects after them.
    const class LayerFXChain* passingChain() const { return passingChain_; }
    void setPassingChain(const class LayerFXChain* chain) { passingChain_ = chain; }

private:
    const class LayerFXChain* passingChain_ = nullptr;
    std::shared_ptr<PLFrame> frame_;
    std::shared_ptr<PLMTLCommandBuffer> commandBuffer_;
};

class LayerFXChain {
public:
    // The real chain when LayerSeams::makeVidFXChain answers one, else a pass-through chain.
    // Never null.
    static std::shared_ptr<LayerFXChain> createChain();
    // Always the pass-through chain.
    static std::shared_ptr<LayerFXChain> createPassThroughChain();

    virtual ~LayerFXChain() = default;

    // Every enabled effect in order replaces the message frame's texture; null is ignored.
    virtual void passPtrThruChain(VidFXChainMsgPtr* message) = 0;
    // Whether a pass over the picture of the last pass could give another picture. Chains that
    // cannot tell answer true.
    virtual bool wouldRedrawSameInput() const { return true; }
    // Path of the file the layer plays, for effects that use it.
    virtual void setLayerFilePath(const QString& path) = 0;
    // Empty for none.
    virtual QVariantMap createSnapshot() const = 0;
    // Rebuilds the chain from the snapshot, reusing matching effects.
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;
    // Appends one effect; null is ignored.
    virtual void addObject(const ObjectChainObject::Ptr& object) = 0;
    virtual QList<ObjectChainObject::Ptr> objects() const = 0;
    virtual int count() const { return int(objects().size()); }
    // Tears down and removes every effect.
    virtual void prepAndRemoveAllObjects() = 0;
    // Prefix of the descriptions of the effects' UI items.
    virtual void setUIItemDescription(const QString& description) = 0;
    virtual QString uiItemDescription() const = 0;
    // The layer or canvas whose audio the effects may follow; held weakly.
    virtual void setAudioSource(const std::weak_ptr<MirxObject>& source) = 0;
    virtual std::shared_ptr<MirxObject> audioSource() const = 0;
    virtual void prepareToBeDeleted() = 0;
    virtual bool deleted() const = 0;
};
