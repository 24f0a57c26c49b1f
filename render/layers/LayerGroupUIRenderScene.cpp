/*
 * Sets up one blending pipeline and runs a borrowed draw object through the base class's render
 * pass. The rectangle and the pointer travel to the overridden hooks as fields, so they must be
 * set before the pass starts.
 */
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
    // Alpha uses factor One, not SourceAlpha, so an opaque target stays opaque: a source alpha of
    // 0.25 over 1 gives 0.25 + 0.75 = 1, where SourceAlpha would give 0.8125.
    d.sourceAlphaBlendFactor = PLMTLBlendFactor::One;
    d.destinationAlphaBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
    setPipelineDescriptor(d);
}

bool LayerGroupUIRenderScene::renderDrawObject(CMVMTLDrawObject* drawObject, const QRectF& r,
                                               const std::shared_ptr<PLMTLTextureImage>& toTexture,
                                               PLMTLCommandBuffer* cb)
{
    // Checked before any field changes, so a refused call leaves the previous canvas rectangle in
    // place.
    if (!drawObject || !toTexture || !cb || !std::isfinite(r.x()) || !std::isfinite(r.y()) ||
        !std::isfinite(r.width()) || !std::isfinite(r.height()) || !(r.width() > 0) || !(r.height() > 0))
        return false;
    drawObj_ = drawObject;
    canvasRect_ = r;
    const bool ok = renderToTexture(toTexture, cb);
    // Cleared on failure too, so the borrowed pointer never outlasts this call.
    drawObj_ = nullptr;
    return ok;
}

void LayerGroupUIRenderScene::_setMVPBuffer()
{
    // Successive renders with an equal rectangle reuse the buffer; the null test covers the first
    // one.
    if (mvpBuffer() && mvpRect_ == canvasRect_)
        return;
    mvpRect_ = canvasRect_;
    setMvpBuffer(CreateOrthogonalMVPBufferForCanvas(canvasRect_, false, false, device()));
}

void LayerGroupUIRenderScene::renderCallback()
{
    // The base class's part runs first, and the draw object is then encoded into the same encoder.
    PLMTLRenderScene::renderCallback();
    if (drawObj_)
        drawObj_->executeInRenderEncoder(renderEncoder(), nullptr, commandBuffer());
}
