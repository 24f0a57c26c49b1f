/*
 * Encodes compute work as immediate GL calls in the current context. begin() ties the encoder to a
 * command buffer and that context; the setters bind a program, textures and data, and a dispatch
 * runs the kernel over a grid of threads. endEncoding() makes the writes visible to later commands
 * and reports the bound textures to the command buffer, which must therefore outlive the encoder.
 */
#include "platform/gpu/PLMTLComputeCommandEncoder.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextObjects.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPipelineState.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>

std::unique_ptr<PLMTLComputeCommandEncoder> PLMTLComputeCommandEncoder::begin(PLMTLCommandBuffer* commandBuffer)
{
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    PLGLContextObjects* objs = PLGLContextObjects::current();
    if (!commandBuffer || !gl || !objs || !PLGL::shareGroupIsCurrent())
        return nullptr;
    std::unique_ptr<PLMTLComputeCommandEncoder> e(new PLMTLComputeCommandEncoder);
    e->commandBuffer_ = commandBuffer;
    e->gl_ = gl;
    e->objects_ = objs;
    // Errors left by earlier GL calls are dropped here, so that the check in endEncoding() reports
    // this pass's own.
    PLGL::clearErrors(gl);
    return e;
}

PLMTLComputeCommandEncoder::~PLMTLComputeCommandEncoder()
{
    // Ends a pass the caller left open; after an explicit endEncoding() this does nothing.
    endEncoding();
}

void PLMTLComputeCommandEncoder::setComputePipelineState(const std::shared_ptr<PLMTLComputePipelineState>& pipeline)
{
    if (ended_ || !pipeline)
        return;
    pipeline_ = pipeline;
    gl_->glUseProgram(pipeline->program());
}

void PLMTLComputeCommandEncoder::setTexture(const std::shared_ptr<PLMTLTexture>& texture, int index)
{
    auto device = RenderProperties::global().device();
    if (ended_ || !texture || !device || index < 0 || index >= device->maxTextureUnits())
        return;
    // Has to come before the binding is used, as another context may still be writing the texture.
    texture->waitForWrites();
    gl_->glBindTextureUnit(GLuint(index), texture->name());
    gl_->glBindSampler(GLuint(index), device->linearSampler());
    const PLMTLPixelFormatInfo* info = PLMTLPixelFormatGetInfo(texture->pixelFormat());
    // The same index serves as texture unit and image unit, so a kernel can sample or write the
    // texture. A format that cannot be an image, or an index past the image units, leaves it for
    // sampling only.
    if (info && info->imageBindable && index < device->maxImageUnits())
        gl_->glBindImageTexture(GLuint(index), texture->name(), 0,
                                texture->type() == PLMTLTexture::Type::Texture3D ? GL_TRUE : GL_FALSE, 0,
                                GL_READ_WRITE, info->internalFormat);
    bound_.push_back(texture);
}

void PLMTLComputeCommandEncoder::setBuffer(const std::shared_ptr<PLMTLBuffer>& buffer, size_t offset, int index)
{
    if (ended_ || !buffer || offset >= buffer->length() || index < 0)
        return;
    const GLsizeiptr size = GLsizeiptr(buffer->length() - offset);
    // The buffer is offered as storage and as uniform block under one index, each only where its
    // alignment allows. With alignments of 16 and 256, offset 48 is bound as storage alone.
    if (offset % size_t(objects_->storageOffsetAlignment()) == 0)
        gl_->glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(index), buffer->name(), GLintptr(offset), size);
    if (offset % size_t(objects_->uniformOffsetAlignment()) == 0)
        gl_->glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(index), buffer->name(), GLintptr(offset),
                               std::min<GLsizeiptr>(size, objects_->maxUniformBlockSize()));
}

void PLMTLComputeCommandEncoder::setBytes(const void* bytes, size_t length, int index)
{
    if (ended_ || index < 0)
        return;
    PLGLContextObjects::Range r;
    if (!objects_->streamBytes(bytes, length, &r)) {
        PLLog("ERR: unable to pass %zu bytes to a kernel", length);
        return;
    }
    gl_->glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(index), r.buffer, r.offset, r.size);
    gl_->glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(index), r.buffer, r.offset,
                           std::min<GLsizeiptr>(r.size, objects_->maxUniformBlockSize()));
}

void PLMTLComputeCommandEncoder::dispatchThreadgroups(const PLMTLSize& groups, const PLMTLSize& threads)
{
    // Multiplied in 64 bits and capped to int; a negative count becomes 0, which dispatchThreads()
    // ignores. Groups are worked out anew from the pipeline's own size: 4 groups of 8 make 32
    // threads, or 2 groups for a kernel of 16.
    const long long tx = (long long)std::max(0, groups.width) * std::max(0, threads.width);
    const long long ty = (long long)std::max(0, groups.height) * std::max(0, threads.height);
    const long long tz = (long long)std::max(0, groups.depth) * std::max(0, threads.depth);
    dispatchThreads({int(std::min<long long>(tx, INT32_MAX)), int(std::min<long long>(ty, INT32_MAX)),
                     int(std::min<long long>(tz, INT32_MAX))});
}

void PLMTLComputeCommandEncoder::dispatchThreads(const PLMTLSize& t)
{
    if (ended_ || !pipeline_ || t.width <= 0 || t.height <= 0 || t.depth <= 0)
        return;
    const auto local = pipeline_->threadgroupSize();
    // Rounded up so that the whole grid is covered: 100 threads in groups of 16 give 7 groups, and
    // the last 12 invocations fall beyond the grid.
    GLuint g[3] = {GLuint((t.width + local[0] - 1) / local[0]), GLuint((t.height + local[1] - 1) / local[1]),
                   GLuint((t.depth + local[2] - 1) / local[2])};
    // 65535 is the least GL guarantees, and it stays in place if the query fails.
    GLint limit[3] = {65535, 65535, 65535};
    for (int i = 0; i < 3; ++i)
        gl_->glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, GLuint(i), &limit[i]);
    if (g[0] > GLuint(limit[0]) || g[1] > GLuint(limit[1]) || g[2] > GLuint(limit[2])) {
        PLLog("ERR: dispatch of %u x %u x %u work groups is above the GPU's limit", g[0], g[1], g[2]);
        return;
    }
    gl_->glDispatchCompute(g[0], g[1], g[2]);
}

void PLMTLComputeCommandEncoder::endEncoding()
{
    if (ended_)
        return;
    ended_ = true;
    // Image and storage writes from shaders are not ordered with later reads unless a barrier is
    // issued.
    gl_->glMemoryBarrier(GL_ALL_BARRIER_BITS);
    gl_->glUseProgram(0);
    // Which textures the kernel wrote is not tracked, so each one bound is noted as written,
    // including those only sampled.
    for (const auto& t : bound_)
        commandBuffer_->noteWritten(t);
    bound_.clear();
    PLGL::checkErrors(gl_, "PLMTLComputeCommandEncoder");
}
