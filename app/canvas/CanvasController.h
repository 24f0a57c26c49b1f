#pragma once
// What the canvas asks of its own group tab and effect tab (the controllers built with the layers).
// The canvas holds them from set-up to teardown; absent ones are skipped.
// Called from the thread that runs the canvas operation (snapshots, size changes: usually main);
// showHandles, canvasSpriteManager and processFrame from the rendering thread of the canvas pass.
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class LayerGroupSpriteManager;
class PLFrame;
class PLMTLCommandBuffer;

class CanvasController {
public:
    virtual ~CanvasController() = default;

    // Empty for none.
    virtual QVariantMap createSnapshot() = 0;
    virtual void loadSnapshot(const QVariantMap& snapshot) = 0;

    virtual void setRenderSize(const QSizeF& size) { (void)size; }
    virtual void _setRenderInterval(double seconds) { (void)seconds; }
    // A top-level layer moved or was resized.
    virtual void _sublayerSizePosChanged() {}
    virtual void prepareToBeDeleted() {}

    // Group tab: whether the layout editor's handles are shown, and its sprite manager.
    virtual bool showHandles() const { return false; }
    virtual std::shared_ptr<LayerGroupSpriteManager> canvasSpriteManager() const { return nullptr; }
    // Effect tab: runs the effect chain on the frame in place (replacing its texture). No
    // command buffer: the chain takes its own.
    virtual void processFrame(const std::shared_ptr<PLFrame>& frame,
                              const std::shared_ptr<PLMTLCommandBuffer>& inCommandBuffer)
    {
        (void)frame;
        (void)inCommandBuffer;
    }
    // Effect tab: whether running the chain again on the frame it last ran on could give
    // another picture. Controllers that cannot tell answer true.
    virtual bool wouldRedrawSameInput() const { return true; }
};
