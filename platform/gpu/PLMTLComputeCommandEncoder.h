#pragma once
// One compute pass, issued at once in the current context. Texture N is bound both to texture
// unit N (for sampling) and, when its format allows, to image unit N (read-write, layered for
// 3D); buffer N is storage and uniform block binding N. Textures bound here count as written
// by the pass. The pass ends with a full memory barrier, so later passes, draws, uploads and
// CPU reads of mapped buffers see what it wrote.
// Made by PLMTLCommandBuffer on the encoding thread and used only there.
#include <QtGui/qopengl.h>

#include <memory>
#include <vector>

class PLMTLBuffer;
class PLMTLCommandBuffer;
class PLMTLComputePipelineState;
class PLMTLTexture;
class PLGLContextObjects;
class QOpenGLFunctions_4_5_Core;

struct PLMTLSize {
    int width = 1;
    int height = 1;
    int depth = 1;
};

class PLMTLComputeCommandEncoder {
public:
    static std::unique_ptr<PLMTLComputeCommandEncoder> begin(PLMTLCommandBuffer* commandBuffer);
    ~PLMTLComputeCommandEncoder();

    void setComputePipelineState(const std::shared_ptr<PLMTLComputePipelineState>& pipeline);
    void setTexture(const std::shared_ptr<PLMTLTexture>& texture, int index);
    void setBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int index);
    void setBytes(const void* bytes, size_t length, int index);
    // Runs enough of the kernel's fixed-size work groups to cover threadgroups × threads; a
    // kernel must ignore threads outside its target.
    void dispatchThreadgroups(const PLMTLSize& threadgroups, const PLMTLSize& threadsPerThreadgroup);
    void dispatchThreads(const PLMTLSize& threads);
    void endEncoding();

    PLMTLCommandBuffer* commandBuffer() const { return commandBuffer_; }
    QOpenGLFunctions_4_5_Core* gl() const { return gl_; }

private:
    PLMTLComputeCommandEncoder() = default;

    PLMTLCommandBuffer* commandBuffer_ = nullptr;   // non-owning; outlives the encoder
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    PLGLContextObjects* objects_ = nullptr;
    std::shared_ptr<PLMTLComputePipelineState> pipeline_;
    std::vector<std::shared_ptr<PLMTLTexture>> bound_;
    bool ended_ = false;
};
