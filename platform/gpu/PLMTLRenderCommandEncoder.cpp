/*
 * Turns a render pass into direct GL calls on the current context. begin and beginInFramebuffer
 * create an encoder for a texture or an existing framebuffer; open saves the GL state the pass
 * will replace and setPassState puts a known state in its place. Setters and draws then act on GL
 * at once, until endEncoding, called by hand or by the destructor, puts the saved state back.
 * Framebuffers and vertex arrays aren't shared between contexts, so an encoder has to be used and
 * ended with the context that was current when it began. A pipeline must be set before a draw has
 * any effect.
 */
#include "platform/gpu/PLMTLRenderCommandEncoder.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLRecyclingAllocator.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <cmath>

// Each pass's encoders take the storage of ended ones, from any thread, without malloc.
void* PLMTLRenderCommandEncoder::operator new(std::size_t size)
{
    // The recycled blocks fit exactly this class; a request of another size, as from a larger
    // derived class, goes to the global heap.
    if (size == sizeof(PLMTLRenderCommandEncoder))
        return PLRecyclingAllocator<PLMTLRenderCommandEncoder>().allocate(1);
    return ::operator new(size);
}

void PLMTLRenderCommandEncoder::operator delete(void* p, std::size_t size) noexcept
{
    // Must make the same choice by size as operator new, or a block would go back to an allocator
    // it didn't come from.
    if (p && size == sizeof(PLMTLRenderCommandEncoder)) {
        PLRecyclingAllocator<PLMTLRenderCommandEncoder>().deallocate(static_cast<PLMTLRenderCommandEncoder*>(p), 1);
        return;
    }
    ::operator delete(p);
}

// Saves the draw framebuffer, viewport and clip control for endEncoding. On failure no member has
// been set, so the caller must mark the encoder as ended: otherwise its destructor would call
// through an unset gl_.
bool PLMTLRenderCommandEncoder::open(PLMTLCommandBuffer* commandBuffer)
{
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    PLGLContextObjects* objs = PLGLContextObjects::current();
    if (!gl || !objs || !PLGL::shareGroupIsCurrent())
        return false;
    commandBuffer_ = commandBuffer;
    gl_ = gl;
    objects_ = objs;
    // Drops errors left by earlier GL calls, so that the check in endEncoding reports those of
    // this pass.
    PLGL::clearErrors(gl);
    gl->glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer_);
    gl->glGetIntegerv(GL_VIEWPORT, previousViewport_);
    gl->glGetIntegerv(GL_CLIP_ORIGIN, &previousClipOrigin_);
    gl->glGetIntegerv(GL_CLIP_DEPTH_MODE, &previousClipDepth_);
    return true;
}

// Sets every piece of state the pass relies on, because GL keeps whatever ran before. The scissor
// test and the colour mask also restrict clears, so this has to run before the load action's
// clear.
void PLMTLRenderCommandEncoder::setPassState(GLuint framebuffer, const QSize& size, GLenum clipOrigin)
{
    QOpenGLFunctions_4_5_Core* gl = gl_;
    framebuffer_ = framebuffer;
    size_ = size;
    gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl->glViewport(0, 0, size.width(), size.height());
    // Clip depth runs from 0 to 1 in place of GL's default of -1 to 1. The origin decides which
    // end of the target clip y = +1 lands on.
    gl->glClipControl(clipOrigin, GL_ZERO_TO_ONE);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_STENCIL_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_FRAMEBUFFER_SRGB);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With 16-bit indices the value 0xFFFF now ends a strip and starts a new one, so it can't be
    // used to address a vertex.
    gl->glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    // The core profile refuses draws without a bound vertex array, even when the shaders fetch
    // their data from storage buffers.
    gl->glBindVertexArray(objects_->emptyVertexArray());
}

std::unique_ptr<PLMTLRenderCommandEncoder> PLMTLRenderCommandEncoder::begin(PLMTLCommandBuffer* commandBuffer,
                                                                            const PLMTLRenderPassDescriptor& d)
{
    const auto& tex = d.colorAttachment.texture;
    if (!commandBuffer || !tex)
        return nullptr;
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(tex->pixelFormat());
    // Only 2D textures of a renderable format are accepted. info may be null for an unknown
    // format, which is why the log line checks it again.
    if (!info || !info->renderable || tex->type() != PLMTLTexture::Type::Texture2D) {
        PLLog("ERR: cannot render into a %s texture", info ? info->name : "unknown");
        return nullptr;
    }
    std::unique_ptr<PLMTLRenderCommandEncoder> e(new PLMTLRenderCommandEncoder);
    if (!e->open(commandBuffer)) {
        // Nothing was saved or changed yet, so the destructor must not try to restore anything.
        e->ended_ = true;
        return nullptr;
    }
    e->target_ = tex;
    QOpenGLFunctions_4_5_Core* gl = e->gl_;
    const GLuint fbo = e->objects_->framebuffer();
    // The context's one framebuffer object is used for texture passes, with the texture attached
    // for the length of the pass.
    gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex->name(), 0);
    const GLenum status = gl->glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        PLLog("ERR: render target incomplete (0x%X)", status);
        // The framebuffer object outlives this encoder, so the refused texture is detached.
        // setPassState hasn't run yet, so there's no other state to undo and the encoder is just
        // marked as ended.
        gl->glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
        e->ended_ = true;
        return nullptr;
    }
    // Earlier writes to the texture have to come first, before this pass clears it or draws over
    // it.
    tex->waitForWrites();
    e->setPassState(fbo, tex->size(), GL_UPPER_LEFT);
    if (d.colorAttachment.loadAction == PLMTLLoadAction::Clear)
        gl->glClearNamedFramebufferfv(fbo, GL_COLOR, 0, d.colorAttachment.clearColor.data());
    // Tells the command buffer that this pass writes the texture; passes that fail above never get
    // here.
    commandBuffer->noteWritten(tex);
    return e;
}

// Draws into a framebuffer owned by the caller. target_ stays null, so endEncoding detaches
// nothing and setFragmentTexture has no target to compare with.
std::unique_ptr<PLMTLRenderCommandEncoder> PLMTLRenderCommandEncoder::beginInFramebuffer(
    PLMTLCommandBuffer* commandBuffer, GLuint framebuffer, const QSize& size, const PLMTLRenderPassColorAttachment& a)
{
    if (!commandBuffer || size.isEmpty())
        return nullptr;
    std::unique_ptr<PLMTLRenderCommandEncoder> e(new PLMTLRenderCommandEncoder);
    if (!e->open(commandBuffer)) {
        e->ended_ = true;
        return nullptr;
    }
    // A window's rows run from its bottom: the lower-left origin puts clip y = +1 on its top row.
    e->setPassState(framebuffer, size, GL_LOWER_LEFT);
    if (a.loadAction == PLMTLLoadAction::Clear)
        e->gl_->glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, a.clearColor.data());
    return e;
}

PLMTLRenderCommandEncoder::~PLMTLRenderCommandEncoder()
{
    endEncoding();
}

QSize PLMTLRenderCommandEncoder::targetSize() const
{
    return size_;
}

// Safe to call twice: the first call sets ended_, which also turns the later setters and draws
// into no-ops. The framebuffer, viewport and clip control return to their saved values; scissor
// and blending are simply left off, and no program or vertex array stays bound.
void PLMTLRenderCommandEncoder::endEncoding()
{
    if (ended_)
        return;
    ended_ = true;
    gl_->glDisable(GL_SCISSOR_TEST);
    gl_->glDisable(GL_BLEND);
    gl_->glUseProgram(0);
    gl_->glBindVertexArray(0);
    // Takes the texture off the context's framebuffer object, so that it isn't kept attached after
    // the pass.
    if (target_)
        gl_->glNamedFramebufferTexture(objects_->framebuffer(), GL_COLOR_ATTACHMENT0, 0, 0);
    gl_->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousFramebuffer_));
    gl_->glViewport(previousViewport_[0], previousViewport_[1], previousViewport_[2], previousViewport_[3]);
    // A saved value of 0 is no valid argument for glClipControl, so GL's own defaults stand in for
    // it.
    gl_->glClipControl(GLenum(previousClipOrigin_ ? previousClipOrigin_ : GL_LOWER_LEFT),
                       GLenum(previousClipDepth_ ? previousClipDepth_ : GL_NEGATIVE_ONE_TO_ONE));
    PLGL::checkErrors(gl_, "PLMTLRenderCommandEncoder");
}

// Keeps the pipeline alive as long as it's in use here. Blending is set both ways, since the
// previous pipeline's choice would otherwise carry over.
void PLMTLRenderCommandEncoder::setRenderPipelineState(const std::shared_ptr<PLMTLRenderPipelineState>& pipeline)
{
    if (ended_ || !pipeline)
        return;
    pipeline_ = pipeline;
    gl_->glUseProgram(pipeline->program());
    const auto& d = pipeline->descriptor();
    if (d.blendingEnabled) {
        gl_->glEnable(GL_BLEND);
        gl_->glBlendFuncSeparate(PLMTLBlend::glFactor(d.sourceRGBBlendFactor),
                                 PLMTLBlend::glFactor(d.destinationRGBBlendFactor),
                                 PLMTLBlend::glFactor(d.sourceAlphaBlendFactor),
                                 PLMTLBlend::glFactor(d.destinationAlphaBlendFactor));
        gl_->glBlendEquation(GL_FUNC_ADD);
    } else {
        gl_->glDisable(GL_BLEND);
    }
}

// Binds from the offset to the buffer's end: offset 256 in a buffer of 1024 bytes gives 768. The
// shader may declare its block as storage or uniform, so both targets get the range at the same
// binding number.
void PLMTLRenderCommandEncoder::bindRange(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int binding)
{
    if (ended_ || !buffer || offset >= buffer->length() || binding < 0)
        return;
    const GLsizeiptr size = GLsizeiptr(buffer->length() - offset);
    // GL rejects offsets that miss the target's alignment, and the two alignments can differ, so
    // each target is tested on its own and skipped if the offset doesn't fit.
    if (offset % size_t(objects_->storageOffsetAlignment()) == 0)
        gl_->glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(binding), buffer->name(), GLintptr(offset), size);
    // Uniform blocks have a size limit of their own; the range is cut to it, while the storage
    // binding keeps the full length.
    if (offset % size_t(objects_->uniformOffsetAlignment()) == 0)
        gl_->glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(binding), buffer->name(), GLintptr(offset),
                               std::min<GLsizeiptr>(size, objects_->maxUniformBlockSize()));
}

void PLMTLRenderCommandEncoder::bindBytes(const void* bytes, size_t length, int binding)
{
    if (ended_ || binding < 0)
        return;
    PLGLContextObjects::Range r;
    // The bytes are placed in a buffer range of the context's, which is then bound like any other
    // buffer. If that fails, the earlier binding stays.
    if (!objects_->streamBytes(bytes, length, &r)) {
        PLLog("ERR: unable to pass %zu bytes to a shader", length);
        return;
    }
    gl_->glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(binding), r.buffer, r.offset, r.size);
    gl_->glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(binding), r.buffer, r.offset,
                           std::min<GLsizeiptr>(r.size, objects_->maxUniformBlockSize()));
}

void PLMTLRenderCommandEncoder::setVertexBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int index)
{
    bindRange(buffer, offset, index);
}

void PLMTLRenderCommandEncoder::setVertexBytes(const void* bytes, size_t length, int index)
{
    bindBytes(bytes, length, index);
}

void PLMTLRenderCommandEncoder::setFragmentBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset,
                                                  int index)
{
    // GL has one set of binding numbers for all shader stages, so fragment indices are moved up by
    // a fixed amount to keep them apart from the vertex ones.
    bindRange(buffer, offset, index + fragmentBindingOffset);
}

void PLMTLRenderCommandEncoder::setFragmentBytes(const void* bytes, size_t length, int index)
{
    bindBytes(bytes, length, index + fragmentBindingOffset);
}

void PLMTLRenderCommandEncoder::setFragmentTexture(const std::shared_ptr<PLMTLTexture>& texture, int index,
                                                   bool linear)
{
    if (ended_ || index < 0)
        return;
    auto device = RenderProperties::global().device();
    // Indices past the device's texture units are dropped before they can reach GL.
    if (!device || index >= device->maxTextureUnits())
        return;
    if (!texture) {
        gl_->glBindTextureUnit(GLuint(index), 0);
        return;
    }
    // Reading a texture while drawing into it gives undefined results in GL, so the request is
    // refused and the unit keeps what it had.
    if (texture == target_) {
        PLLog("ERR: a texture cannot be sampled while it is the render target");
        return;
    }
    texture->waitForWrites();
    gl_->glBindTextureUnit(GLuint(index), texture->name());
    // A sampler bound to the unit overrides the texture's own filter settings, so one texture can
    // be read linearly in one pass and by nearest texel in another.
    gl_->glBindSampler(GLuint(index), linear ? device->linearSampler() : device->nearestSampler());
}

void PLMTLRenderCommandEncoder::setViewport(const QRectF& v)
{
    // Written as !(width > 0) so that NaN is refused too: a test for width <= 0 would be false for
    // it and let it through.
    if (ended_ || !std::isfinite(v.x()) || !std::isfinite(v.y()) || !(v.width() > 0) || !(v.height() > 0))
        return;
    gl_->glViewportIndexedf(0, float(v.x()), float(v.y()), float(v.width()), float(v.height()));
}

void PLMTLRenderCommandEncoder::setScissorRect(const QRect& rect)
{
    if (ended_)
        return;
    // Clipped to the target. A rect wholly outside leaves an empty box, which discards all drawing
    // rather than lifting the restriction.
    const QRect r = rect.intersected(QRect(QPoint(0, 0), targetSize()));
    gl_->glEnable(GL_SCISSOR_TEST);
    gl_->glScissor(r.x(), r.y(), std::max(0, r.width()), std::max(0, r.height()));
}

// A GL clear covers the whole framebuffer unless the scissor test limits it, so the rect is set as
// scissor box for one clear. The caller's box and on/off state are read first and put back
// afterwards.
void PLMTLRenderCommandEncoder::clearRect(const QRect& rect, const std::array<float, 4>& color)
{
    if (ended_)
        return;
    const QRect r = rect.intersected(QRect(QPoint(0, 0), targetSize()));
    if (r.isEmpty())
        return;
    GLboolean scissorWas = gl_->glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4] = {};
    gl_->glGetIntegerv(GL_SCISSOR_BOX, box);
    gl_->glEnable(GL_SCISSOR_TEST);
    gl_->glScissor(r.x(), r.y(), r.width(), r.height());
    gl_->glClearNamedFramebufferfv(framebuffer_, GL_COLOR, 0, color.data());
    gl_->glScissor(box[0], box[1], box[2], box[3]);
    if (!scissorWas)
        gl_->glDisable(GL_SCISSOR_TEST);
}

GLenum PLMTLRenderCommandEncoder::glPrimitive(PLMTLPrimitiveType type)
{
    switch (type) {
    case PLMTLPrimitiveType::Point: return GL_POINTS;
    case PLMTLPrimitiveType::Line: return GL_LINES;
    case PLMTLPrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PLMTLPrimitiveType::Triangle: return GL_TRIANGLES;
    case PLMTLPrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    }
    return GL_TRIANGLE_STRIP;
}

void PLMTLRenderCommandEncoder::drawPrimitives(PLMTLPrimitiveType type, int vertexStart, int vertexCount)
{
    if (ended_ || !pipeline_ || vertexStart < 0 || vertexCount <= 0)
        return;
    gl_->glBindVertexArray(objects_->emptyVertexArray());
    gl_->glDrawArrays(glPrimitive(type), vertexStart, vertexCount);
}

void PLMTLRenderCommandEncoder::drawIndexedPrimitives(PLMTLPrimitiveType type, int indexCount,
                                                      const std::shared_ptr<PLMTLBuffer>& indexBuffer,
                                                      size_t indexBufferOffset)
{
    // Indices are 16 bits wide, two bytes each: 6 indices from offset 4 need a buffer of at least
    // 16 bytes.
    if (ended_ || !pipeline_ || !indexBuffer || indexCount <= 0 ||
        indexBufferOffset + size_t(indexCount) * 2 > indexBuffer->length())
        return;
    gl_->glBindVertexArray(objects_->emptyVertexArray());
    gl_->glVertexArrayElementBuffer(objects_->emptyVertexArray(), indexBuffer->name());
    // With an element buffer attached, the pointer argument is read as a byte offset into that
    // buffer, not as an address.
    gl_->glDrawElements(glPrimitive(type), indexCount, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(indexBufferOffset));
    // The vertex array is shared with the other draws of this context, so the index buffer is
    // detached right after use.
    gl_->glVertexArrayElementBuffer(objects_->emptyVertexArray(), 0);
}
