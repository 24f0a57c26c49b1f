#pragma once
// What the canvas pass asks of its blend pass (the layers subsystem's Compositor): a new frame
// of the canvas size with the top-level layers blended onto it. The canvas owns one, made
// through CanvasSeams::makeCompositor.
// Called on the rendering thread of the pass (a display-link thread or the canvas render thread).
#include "app/canvas/LayerTreeItem.h"

#include <QSizeF>

#include <memory>

class LayerGroupSpriteManager;
class PLFrame;
class PLMTLCommandBuffer;

class CanvasCompositor {
public:
    virtual ~CanvasCompositor() = default;

    // A new frame owned by the caller holding a BGRA 8-bit texture of frameSize, the first
    // layer of `array` on top; null (logged) when compositing failed. A given command buffer
    // is encoded into and never committed here; without one the compositor commits its own.
    virtual std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) = 0;

    // Whether the frame of the last call would come out the same for these arguments now, so
    // that a caller holding it may show it again instead of blending anew. False when unsure.
    virtual bool lastFrameStillCurrent(const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
                                       const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager)
    {
        (void)array;
        (void)frameSize;
        (void)layerGroupSpriteManager;
        return false;
    }

    // First phase of teardown: later passes fail their prerequisites.
    virtual void prepareToBeDeleted() {}
};
