#pragma once
// One render pass into a texture (or a window's framebuffer, beginInFramebuffer), issued at once
// in the current context. The pass draws with GL's clip origin at the upper left, so clip-space
// y = +1 lands on texture row 0: the top of an upright picture (see PLMTLTextureImage).
// Projections made for y-up canvas coordinates (CreateOrthogonalMVPBufferForCanvas) thus draw
// pictures upright into textures. The previous framebuffer, viewport and clip origin are
// restored when the pass ends.
// Bindings: vertex buffer N is uniform and storage block binding N, fragment buffer N is
// binding N + 16; fragment texture N is texture unit N.
// Made by PLMTLCommandBuffer on the encoding thread and used only there. A pass begins and ends
// several: each thread keeps the storage of a few ended ones for the next.
#include "platform/gpu/PLMTLPixelFormat.h"

#include <QRect>
#include <QSize>
#include <QtGui/qopengl.h>

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

class PLMTLBuffer;
class PLMTLCommandBuffer;
class PLMTLRenderPipelineState;
class PLMTLTexture;
class PLGLContextObjects;
class QOpenGLFunctions_4_5_Core;

enum class PLMTLLoadAction { DontCare = 0, Load = 1, Clear = 2 };
enum class PLMTLPrimitiveType { Point = 0, Line = 1, LineStrip = 2, Triangle = 3, TriangleStrip = 4 };

struct PLMTLRenderPassColorAttachment {
    std::shared_ptr<PLMTLTexture> texture;
    PLMTLLoadAction loadAction = PLMTLLoadAction::Load;
    std::array<float, 4> clearColor{0, 0, 0, 0};
};

struct PLMTLRenderPassDescriptor {
    PLMTLRenderPassColorAttachment colorAttachment;
};

class PLMTLRenderCommandEncoder {
public:
    static constexpr int fragmentBindingOffset = 16;

    // nullptr (logged) when the texture is missing, not renderable, or the framebuffer is
    // incomplete. Needs a share-group context current.
    static std::unique_ptr<PLMTLRenderCommandEncoder> begin(PLMTLCommandBuffer* commandBuffer,
                                                            const PLMTLRenderPassDescriptor& descriptor);
    // A pass straight into a framebuffer of the current context (a window's back buffer), so
    // that a window needs no frame texture of its own and no blit. The picture lands as it would
    // in a texture shown upright: clip-space y = +1 is the framebuffer's top row. Scissor and
    // clear rows count from its bottom row, as GL's do. The attachment's texture is ignored;
    // nothing is noted as written.
    static std::unique_ptr<PLMTLRenderCommandEncoder> beginInFramebuffer(PLMTLCommandBuffer* commandBuffer,
                                                                         GLuint framebuffer, const QSize& size,
                                                                         const PLMTLRenderPassColorAttachment& attachment);
    ~PLMTLRenderCommandEncoder();
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    void setRenderPipelineState(const std::shared_ptr<PLMTLRenderPipelineState>& pipeline);
    void setVertexBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int index);
    void setVertexBytes(const void* bytes, size_t length, int index);
    void setFragmentBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int index);
    void setFragmentBytes(const void* bytes, size_t length, int index);
    // Waits (on the GPU) for the texture's last writer; linear or nearest sampling.
    void setFragmentTexture(const std::shared_ptr<PLMTLTexture>& texture, int index, bool linear = true);
    // In texels, rows counted from row 0 of the target.
    void setViewport(const QRectF& viewport);
    void setScissorRect(const QRect& rect);
    // Clears the given region of the target (rows from row 0) to a colour.
    void clearRect(const QRect& rect, const std::array<float, 4>& color);

    void drawPrimitives(PLMTLPrimitiveType type, int vertexStart, int vertexCount);
    // 16-bit indices; 0xFFFF restarts a strip.
    void drawIndexedPrimitives(PLMTLPrimitiveType type, int indexCount, const std::shared_ptr<PLMTLBuffer>& indexBuffer,
                               size_t indexBufferOffset);
    void endEncoding();

    PLMTLCommandBuffer* commandBuffer() const { return commandBuffer_; }
    std::shared_ptr<PLMTLTexture> target() const { return target_; }
    QSize targetSize() const;
    // For draw code of this layer and custom GL inside a render callback.
    QOpenGLFunctions_4_5_Core* gl() const { return gl_; }
    PLGLContextObjects* contextObjects() const { return objects_; }
    static GLenum glPrimitive(PLMTLPrimitiveType type);

private:
    PLMTLRenderCommandEncoder() = default;
    void bindRange(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int binding);
    void bindBytes(const void* bytes, size_t length, int binding);
    // Saves the state endEncoding restores; false without a share-group context.
    bool open(PLMTLCommandBuffer* commandBuffer);
    // Binds the framebuffer and sets the pass's fixed state.
    void setPassState(GLuint framebuffer, const QSize& size, GLenum clipOrigin);

    PLMTLCommandBuffer* commandBuffer_ = nullptr;   // non-owning; outlives the encoder
    QOpenGLFunctions_4_5_Core* gl_ = nullptr;
    PLGLContextObjects* objects_ = nullptr;
    std::shared_ptr<PLMTLTexture> target_;
    GLuint framebuffer_ = 0;   // the one drawn into
    QSize size_;
    std::shared_ptr<PLMTLRenderPipelineState> pipeline_;
    bool ended_ = false;
    GLint previousFramebuffer_ = 0;
    GLint previousViewport_[4] = {};
    GLint previousClipOrigin_ = 0;
    GLint previousClipDepth_ = 0;
};
