#pragma once
// What the GPU scopes share: their shaders added to the default library once, the check that a
// frame can be scoped at all, a counting pass (the GPU clears a buffer, then a kernel adds the
// frame's pixels into it) and a render pass adding up into a float image that logs a refusal
// once until a frame is taken again. Used on the scopes' thread.
#include "platform/gpu/PLMTLComputeScene.h"
#include "platform/gpu/PLMTLLibrary.h"
#include "platform/gpu/PLMTLRenderScene.h"

#include <QByteArray>
#include <QSizeF>

#include <cstddef>
#include <memory>

class PLMTLBuffer;
class PLMTLComputePipelineState;
class PLMTLTextureImage;

namespace PLMTLScopes {

// GLSL: vec2 plotPosition(vec3 rgb, int plotMode), where a colour lands in [-1, 1]²: mode 1 by
// hue and saturation, else by chroma (Cb, Cr).
extern const char* const kPlotPosition;
// GLSL fragment shader writing the vertex's colour.
extern const char* const kColorFragment;

void addFunctionOnce(const char* name, PLMTLFunctionType type, const QByteArray& source);
// Threads a side of a square threadgroup.
int threadSide(const std::shared_ptr<PLMTLComputePipelineState>& pso);
// Why the frame cannot be scoped at renderSize (the layout's limits, or cropped: the kernels walk
// whole textures and would count pixels outside the picture); nullptr when it can.
const char* wholeFrameRefusal(const PLMTLTextureImage& image, const QSizeF& renderSize);

} // namespace PLMTLScopes

// Clears `counts`, then runs the kernel over the render size with counts at binding 0, the
// parameters at 1 and the frame at 2.
class PLMTLScopeCountScene : public PLMTLComputeScene {
public:
    using PLMTLComputeScene::PLMTLComputeScene;
    std::shared_ptr<PLMTLTextureImage> inputImage;
    std::shared_ptr<PLMTLBuffer> counts;

protected:
    void _count(const void* params, std::size_t size);
};

template <class Params>
class PLMTLScopeCountSceneOf : public PLMTLScopeCountScene {
public:
    using PLMTLScopeCountScene::PLMTLScopeCountScene;
    Params params{};

protected:
    void renderCallback() override { _count(&params, sizeof params); }
};

class PLMTLScopeRenderScene : public PLMTLRenderScene {
protected:
    using PLMTLRenderScene::PLMTLRenderScene;
    // The scopes bind their own projection.
    void _setMVPBuffer() override {}
    // The two functions drawn into an RGBA float image cleared first, adding up (dense colours
    // glow).
    void _useAdditivePipeline(const char* vertexFunction, const char* fragmentFunction, const char* label);
    // True without a reason; a reason is logged once ("ERR: why (WxH) in op") until a frame is
    // taken again.
    bool _takes(const char* why, const PLMTLTextureImage& image, const char* op);

private:
    const char* lastRefusal_ = nullptr;
};
