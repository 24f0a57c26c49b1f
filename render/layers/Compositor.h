#pragma once
// The blend pass: draws an ordered array of compositees (the first on top) onto one destination
// texture. A pass clears the destination to opaque black; the frame of a given size is a new
// canvas-size BGRA texture from the global pool.
// A pass runs on its caller's thread (a display-link thread or the canvas render thread). One
// pass at a time per compositor: a second thread that finds a pass running fails its own
// instead of waiting; nested use from the same thread is allowed.
#include "app/canvas/CanvasCompositor.h"

#include <QRectF>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <mutex>

class PLMTLTextureImage;

class Compositor : public CanvasCompositor {
public:
    Compositor();
    ~Compositor() override;
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Makes new canvases own a compositor of this class (their blend pass).
    static void installAsCanvasCompositor();

    // Renders the array into `toTexture`, whose whole area shows `inCanvasRect` of canvas space.
    // A given command buffer is encoded into and not committed; without one the pass commits
    // its own and waits for it. False only when a prerequisite is missing (logged).
    bool renderCompositeeProtocolArray(const std::shared_ptr<CanvasLayerArray>& array, const QRectF& inCanvasRect,
                                       const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                       const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
                                       const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer);
    // A new frame of frameSize rendered with the canvas rectangle (0, 0, width, height) and
    // stamped with the current time; null with "ERR: unable to composite, %s" when the pass fails.
    std::shared_ptr<PLFrame> allocAndRenderFrameForCompositeeProtocolArray(
        const std::shared_ptr<CanvasLayerArray>& array, const QSizeF& frameSize,
        const std::shared_ptr<LayerGroupSpriteManager>& layerGroupSpriteManager,
        const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer) override;

    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }
    // The destination size and canvas rectangle of the last pass.
    QSizeF frameSize() const;
    QRectF canvasRect() const;

private:
    std::atomic<bool> deleted_{false};
    std::recursive_mutex renderLock_;   // one pass at a time; taken with try-lock
    mutable std::mutex geometryLock_;   // frameSize_, canvasRect_
    QSizeF frameSize_;
    QRectF canvasRect_;
};
