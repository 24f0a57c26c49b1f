#pragma once
// Draws the layout editor's overlay (a draw object in canvas space) over a composited texture,
// keeping what the texture holds ("load"), with "over" blending of straight alpha. The
// projection shows `canvasRect` of canvas space over the whole texture.
// Owned by one compositor and used on the thread of its pass; renders are serialised.
#include "platform/gpu/PLMTLRenderScene.h"

#include <QRectF>

#include <memory>
#include <mutex>

class CMVMTLDrawObject;

class LayerGroupUIRenderScene : public PLMTLRenderScene {
public:
    explicit LayerGroupUIRenderScene(std::shared_ptr<PLMTLDevice> device);

    // False without draw object, texture or command buffer, or for a canvas rectangle that is
    // empty or not finite. The draw object is held only during the render.
    bool renderDrawObject(const std::shared_ptr<CMVMTLDrawObject>& drawObject, const QRectF& inCanvasRect,
                          const std::shared_ptr<PLMTLTextureImage>& toTexture, PLMTLCommandBuffer* inCommandBuffer);

    std::shared_ptr<CMVMTLDrawObject> drawObj() const;
    void setDrawObj(std::shared_ptr<CMVMTLDrawObject> drawObject);
    QRectF canvasRect() const;
    void setCanvasRect(const QRectF& rect);

protected:
    void _setMVPBuffer() override;
    void renderCallback() override;

private:
    mutable std::mutex lock_;   // drawObj_, canvasRect_, mvpRect_
    std::shared_ptr<CMVMTLDrawObject> drawObj_;
    QRectF canvasRect_;
    QRectF mvpRect_;   // the rectangle the current projection buffer was made for
};
