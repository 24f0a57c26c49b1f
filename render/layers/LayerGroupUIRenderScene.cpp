#include "render/layers/LayerGroupUIRenderScene.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <cmath>

LayerGroupUIRenderScene::LayerGroupUIRenderScene(std::shared_ptr<PLMTLDevice> device)
    : PLMTLRenderScene(std::move(device))
{
    renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Load;
    renderPassDescriptor().colorAttachment.clearColor = {0, 0, 0, 0};
    PLMTLRenderPipelineDescriptor d;
    auto lib = PLMTLLibrary::frameworkLibrary();
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("CustomMetalViewVertShader"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("CustomMetalViewFragShader"));
    d.label = QStringLiteral("LayerGroupUIRenderScene");
    d.colorPixelFormat = PLMTLPixelFormat::BGRA8Unorm;
    d.blendingEnabled = true;
    d.sourceRGBBlendFactor = PLMTLBlendFactor::SourceAlpha;
    d.destinationRGBBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
    d.sourceAlphaBlendFactor = PLMTLBlendFactor::One;
    d.destinationAlphaBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
    setPipelineDescriptor(d);
}

bool LayerGroupUIRenderScene::renderDrawObject(const std::shared_ptr<CMVMTLDrawObject>& drawObject,
                                               const QRectF& r, const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               PLMTLCommandBuffer* cb)
{
    if (!drawObject || !toTexture || !cb || !std::isfinite(r.x()) || !std::isfinite(r.y()) ||
        !std::isfinite(r.width()) || !std::isfinite(r.height()) || !(r.width() > 0) || !(r.height() > 0))
        return false;
    setDrawObj(drawObject);
    setCanvasRect(r);
    const bool ok = renderToTexture(toTexture, cb);
    setDrawObj(nullptr);
    return ok;
}

std::shared_ptr<CMVMTLDrawObject> LayerGroupUIRenderScene::drawObj() const
{
    std::lock_guard g(lock_);
    return drawObj_;
}

void LayerGroupUIRenderScene::setDrawObj(std::shared_ptr<CMVMTLDrawObject> drawObject)
{
    std::lock_guard g(lock_);
    drawObj_ = std::move(drawObject);
}

QRectF LayerGroupUIRenderScene::canvasRect() const
{
    std::lock_guard g(lock_);
    return canvasRect_;
}

void LayerGroupUIRenderScene::setCanvasRect(const QRectF& rect)
{
    std::lock_guard g(lock_);
    canvasRect_ = rect;
}

void LayerGroupUIRenderScene::_setMVPBuffer()
{
    const QRectF r = canvasRect();
    {
        std::lock_guard g(lock_);
        if (mvpBuffer() && mvpRect_ == r)
            return;
        mvpRect_ = r;
    }
    setMvpBuffer(CreateOrthogonalMVPBufferForCanvas(r, false, false, device()));
}

void LayerGroupUIRenderScene::renderCallback()
{
    PLMTLRenderScene::renderCallback();
    if (auto obj = drawObj())
        obj->executeInRenderEncoder(renderEncoder(), nullptr, commandBuffer());
}
