#pragma once
// Draws a draw object in canvas space (the layout editor's overlay, the top-level darkening) over
// a composited texture, keeping what the texture holds ("load"), with "over" blending of straight
// alpha. The projection shows `canvasRect` of canvas space over the whole texture.
// Owned by one compositor and used only on the thread of its pass (renders are serialised by the
// compositor), so its fields take no lock; the draw object is borrowed for the render only.
#include "platform/gpu/PLMTLRenderScene.h"

#include <QRectF>

#include <memory>

class CMVMTLDrawObject;

class LayerGroupUIRenderScene : public PLMTLRenderScene {
public:
    explicit LayerGroupUIRenderScene(std::shared_ptr<PLMTLDevice> device);

    // False without draw object, texture or command buffer, or for a canvas rectangle that is
    // empty or not finite. The draw object must live until the command buffer completes (its
    // owner keeps it; a retired one is freed off the render thread).
    bool renderDrawObject(CMVMTLDrawObject* drawObject, const QRectF& inCanvasRect,
                          const std::shared_ptr<PLMTLTextureImage>& toTexture, PLMTLCommandBuffer* inCommandBuffer);

    QRectF canvasRect() const { return canvasRect_; }

protected:
    void _setMVPBuffer() override;
    void renderCallback() override;

private:
    CMVMTLDrawObject* drawObj_ = nullptr;   // non-owning, during a render only
    QRectF canvasRect_;
    QRectF mvpRect_;   // the rectangle the current projection buffer was made for
};
