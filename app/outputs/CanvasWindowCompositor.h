#pragma once
// What an output view asks of its own blend pass when the canvas pass is switched off and the
// window shows the main output: composite the canvas's top-level layers over a region of the
// canvas straight into the view's drawable. Made through OutputSeams::makeWindowCompositor;
// without one, views keep reading their tap.
// Called on the display-link thread of the view's display, with the view's GL context current.
#include "app/canvas/LayerTreeItem.h"

#include <QRectF>

#include <memory>

class LayerGroupSpriteManager;
class PLMTLCommandBuffer;
class PLMTLTextureImage;

class CanvasWindowCompositor {
public:
    virtual ~CanvasWindowCompositor() = default;

    // A top-level compositor that renders even while the canvas pass is skipped.
    virtual void setTopLevelAndSkippingCanvas(bool flag) = 0;
    // Draws `array` (first layer on top) as seen through `inCanvasRect` (canvas pixels, y up)
    // into the whole of `toTexture`, encoding into the command buffer (committed by the caller).
    virtual void renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
                                               const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) = 0;
    virtual void prepareToBeDeleted() {}
};
