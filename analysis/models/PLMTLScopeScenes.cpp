#include "analysis/models/PLMTLScopeScenes.h"

#include "analysis/models/ScopesLayout.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <cstdint>

const char* const PLMTLScopes::kPlotPosition = R"(
vec2 plotPosition(vec3 c, int plotMode)
{
    if (plotMode == 1) {
        float mx = max(c.r, max(c.g, c.b)), mn = min(c.r, min(c.g, c.b)), d = mx - mn;
        float h = 0.0;
        if (d > 0.0) {
            if (mx == c.r) h = mod((c.g - c.b) / d, 6.0);
            else if (mx == c.g) h = (c.b - c.r) / d + 2.0;
            else h = (c.r - c.g) / d + 4.0;
        }
        float s = mx > 0.0 ? d / mx : 0.0;
        float a = radians(h * 60.0);
        return vec2(cos(a), sin(a)) * s;
    }
    float cb = -0.101 * c.r - 0.339 * c.g + 0.439 * c.b + 0.501960814;
    float cr = 0.439 * c.r - 0.399 * c.g - 0.040 * c.b + 0.501960814;
    return vec2(2.0 * cb - 1.0, 2.0 * cr - 1.0);
}
)";

const char* const PLMTLScopes::kColorFragment = R"(#version 450 core
in vec4 color;
layout(location = 0) out vec4 outColor;
void main() { outColor = color; }
)";

void PLMTLScopes::addFunctionOnce(const char* name, PLMTLFunctionType type, const QByteArray& source)
{
    auto lib = PLMTLLibrary::defaultLibrary();
    if (!lib->newFunctionWithName(name))
        lib->addFunction(name, type, source);
}

int PLMTLScopes::threadSide(const std::shared_ptr<PLMTLComputePipelineState>& pso)
{
    return std::max(1, int(std::sqrt(double(pso->maxTotalThreadsPerThreadgroup()))));
}

const char* PLMTLScopes::wholeFrameRefusal(const PLMTLTextureImage& image, const QSizeF& renderSize)
{
    const int w = image.width(), h = image.height();
    const QRectF src = image.srcRect();
    const char* why = ScopesLayout::frameRefusal(w, h, renderSize);
    if (!why && (src.x() != 0 || src.y() != 0 || int(src.width()) != w || int(src.height()) != h))
        why = "cropped frame";
    return why;
}

void PLMTLScopeCountScene::_count(const void* params, std::size_t size)
{
    auto* enc = computeEncoder();
    const uint32_t zero = 0;
    enc->gl()->glClearNamedBufferData(counts->name(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    enc->gl()->glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    enc->setBuffer(counts, 0, 0);
    enc->setBytes(params, size, 1);
    enc->setTexture(inputImage->texture(), 2);
    const int s = PLMTLScopes::threadSide(computePSO());
    enc->dispatchThreadgroups(calculateNumThreadgroups(), {s, s, 1});
}

void PLMTLScopeRenderScene::_useAdditivePipeline(const char* vertexFunction, const char* fragmentFunction,
                                                 const char* label)
{
    const auto lib = PLMTLLibrary::defaultLibrary();
    PLMTLRenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(vertexFunction);
    d.fragmentFunction = lib->newFunctionWithName(fragmentFunction);
    d.label = label;
    d.colorPixelFormat = PLMTLPixelFormat::RGBA32Float;
    d.blendingEnabled = true;
    d.sourceRGBBlendFactor = d.destinationRGBBlendFactor = PLMTLBlendFactor::One;
    d.sourceAlphaBlendFactor = d.destinationAlphaBlendFactor = PLMTLBlendFactor::One;
    setPipelineDescriptor(d);
    renderPassDescriptor().colorAttachment.loadAction = PLMTLLoadAction::Clear;
}

bool PLMTLScopeRenderScene::_takes(const char* why, const PLMTLTextureImage& image, const char* op)
{
    if (why) {
        if (lastRefusal_ != why)
            PLLog("ERR: %s (%dx%d) in %s", why, image.width(), image.height(), op);
        lastRefusal_ = why;
        return false;
    }
    lastRefusal_ = nullptr;
    return true;
}
