#pragma once
// What the canvas pass asks of its blend pass (the layers subsystem's Compositor): a new frame
// of the canvas size with the top-level layers blended onto it. The canvas owns one, made
// through CanvasSeams::makeCompositor.
// Called on the rendering thread of the pass (a display-link thread or the canvas render thread).
#include "app/canvas/LayerTreeItem.h"

#include <QList>
#include <QSizeF>

#include <memory>

class LayerGroupSpriteManager;
class PLFrame;
class PLMTLCommandBuffer;

// The canvas's top-level layers as its pass reads them: the copy each tree edit publishes, read
// without the array's lock (a writer holding it never holds up the pass).
using CanvasPassLayers = QList<std::shared_ptr<CanvasLayerNode>>;

class CanvasCompositor {
public:
    virtual ~CanvasCompositor() = default;

    // A new frame owned by the caller holding a BGRA 8-bit texture of frameSize, the first of
    // `layers` on top; null (logged) when compositing failed. A given command buffer is encoded
    // into and never committed here; without one the compositor commits its own.
    virtual std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const CanvasPassLayers& layers, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) = 0;

    // Whether the frame of the last call would come out the same for these arguments now, so
    // that a caller holding it may show it again instead of blending anew. False when unsure.
    virtual bool lastFrameStillCurrent(const CanvasPassLayers& layers, const QSizeF& frameSize,
                                       const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager)
    {
        (void)layers;
        (void)frameSize;
        (void)layerGroupSpriteManager;
        return false;
    }

    // First phase of teardown: later passes fail their prerequisites.
    virtual void prepareToBeDeleted() {}
};
