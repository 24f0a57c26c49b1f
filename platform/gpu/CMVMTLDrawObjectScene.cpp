/*
 * Sets up the pipeline of a scene and, on render, replays its current draw object into the open
 * pass. Both constructors start from the same blending state and differ in the library and
 * function names they look up. The draw object is shared state behind a lock, so it can be swapped
 * between frames.
 */
#include "platform/gpu/CMVMTLDrawObjectScene.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLMTLLibrary.h"

PLMTLRenderPipelineDescriptor CMVMTLDrawObjectScene::overDescriptor()
{
    PLMTLRenderPipelineDescriptor d;
    d.blendingEnabled = true;
    d.sourceRGBBlendFactor = PLMTLBlendFactor::SourceAlpha;
    d.destinationRGBBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
    // Source alpha enters at factor One: half-opaque blue over opaque black gives alpha 0.5 + 1 *
    // 0.5 = 1. With SourceAlpha here it would be 0.25 + 0.5 = 0.75, a hole in an opaque target.
    d.sourceAlphaBlendFactor = PLMTLBlendFactor::One;
    d.destinationAlphaBlendFactor = PLMTLBlendFactor::OneMinusSourceAlpha;
    return d;
}

CMVMTLDrawObjectScene::CMVMTLDrawObjectScene(std::shared_ptr<PLMTLDevice> device)
    : PLMTLRenderScene(std::move(device))
{
    PLMTLRenderPipelineDescriptor d = overDescriptor();
    auto lib = PLMTLLibrary::frameworkLibrary();
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("CustomMetalViewVertShader"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("CustomMetalViewFragShader"));
    d.label = QStringLiteral("CMVMTLDrawObjectScene");
    setPipelineDescriptor(d);
}

CMVMTLDrawObjectScene::CMVMTLDrawObjectScene(std::shared_ptr<PLMTLDevice> device, const QString& vertexFunction,
                                             const QString& fragmentFunction, const QString& label)
    : PLMTLRenderScene(std::move(device))
{
    PLMTLRenderPipelineDescriptor d = overDescriptor();
    auto lib = PLMTLLibrary::defaultLibrary();
    d.vertexFunction = lib->newFunctionWithName(vertexFunction);
    d.fragmentFunction = lib->newFunctionWithName(fragmentFunction);
    d.label = label;
    setPipelineDescriptor(d);
}

std::shared_ptr<CMVMTLDrawObject> CMVMTLDrawObjectScene::drawObject() const
{
    std::lock_guard<std::mutex> g(lock_);
    return drawObject_;
}

void CMVMTLDrawObjectScene::setDrawObject(std::shared_ptr<CMVMTLDrawObject> drawObject)
{
    std::lock_guard<std::mutex> g(lock_);
    drawObject_ = std::move(drawObject);
}

void CMVMTLDrawObjectScene::renderCallback()
{
    PLMTLRenderScene::renderCallback();
    // The local shared pointer keeps the object alive through the draw even if setDrawObject
    // replaces it meanwhile, and the scene's lock is already released.
    if (auto obj = drawObject())
        obj->executeInRenderEncoder(renderEncoder(), nullptr, commandBuffer());
}
