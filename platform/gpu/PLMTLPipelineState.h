#pragma once
// Linked GL programs standing for render and compute pipeline states. Programs are shared by
// every context of the share group and cached on the device by their sources, so a pipeline
// is linked once per process. Parameters never go through glUniform (that would be program
// state shared by all threads): shaders take uniform or storage blocks and fixed bindings.
// Made on a thread with a share-group context (made current when missing); then any thread.
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QString>
#include <QtGui/qopengl.h>

#include <array>
#include <memory>

class PLMTLFunction;

// Source1Alpha: the alpha of the fragment shader's second output for colour 0 (index 1).
enum class PLMTLBlendFactor { Zero, One, SourceAlpha, OneMinusSourceAlpha, DestinationAlpha, OneMinusDestinationAlpha,
                              SourceColor, OneMinusSourceColor, Source1Alpha };

struct PLMTLRenderPipelineDescriptor {
    std::shared_ptr<PLMTLFunction> vertexFunction;
    std::shared_ptr<PLMTLFunction> fragmentFunction;
    QString label;
    PLMTLPixelFormat colorPixelFormat = PLMTLPixelFormat::BGRA8Unorm;
    bool blendingEnabled = false;
    PLMTLBlendFactor sourceRGBBlendFactor = PLMTLBlendFactor::One;
    PLMTLBlendFactor destinationRGBBlendFactor = PLMTLBlendFactor::Zero;
    PLMTLBlendFactor sourceAlphaBlendFactor = PLMTLBlendFactor::One;
    PLMTLBlendFactor destinationAlphaBlendFactor = PLMTLBlendFactor::Zero;
};

class PLMTLRenderPipelineState {
public:
    // nullptr with `error` set when a function is missing or of the wrong kind, or the sources
    // do not compile or link.
    static std::shared_ptr<PLMTLRenderPipelineState> create(const PLMTLRenderPipelineDescriptor& descriptor,
                                                            QString* error);
    GLuint program() const { return program_; }
    const PLMTLRenderPipelineDescriptor& descriptor() const { return descriptor_; }
    QString label() const { return descriptor_.label; }

private:
    GLuint program_ = 0;   // owned by the device's program cache
    PLMTLRenderPipelineDescriptor descriptor_;
};

class PLMTLComputePipelineState {
public:
    static std::shared_ptr<PLMTLComputePipelineState> create(const std::shared_ptr<PLMTLFunction>& kernel,
                                                             QString* error);
    GLuint program() const { return program_; }
    // The kernel's fixed work-group size (its local_size layout) and the product of it: GL
    // work groups have one size, set in the shader.
    std::array<int, 3> threadgroupSize() const { return localSize_; }
    int maxTotalThreadsPerThreadgroup() const { return localSize_[0] * localSize_[1] * localSize_[2]; }
    QString label() const { return label_; }

private:
    GLuint program_ = 0;
    std::array<int, 3> localSize_{1, 1, 1};
    QString label_;
};

namespace PLMTLBlend {
GLenum glFactor(PLMTLBlendFactor factor);
}
