/*
 * Keeps a registry from each context to its own GL objects and streams small per-draw bytes
 * through a pair of buffers. A lookup tries the thread's kept answer, then the locked registry,
 * and only then makes the objects and hooks their removal to the context's destruction. Removal
 * notes the context as gone, which makes kept answers for it fail from then on. Streaming appends
 * at an aligned offset and switches buffers when the current one is full.
 */
#include "platform/gpu/PLGLContextObjects.h"

#include "platform/gpu/CMVMTLDrawObject.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

std::mutex registryLock;
PLGL::GoneContexts contextsForgotten;   // noted before a context's objects go
std::unordered_map<QOpenGLContext*, std::unique_ptr<PLGLContextObjects>>& registry()
{
    static auto* map = new std::unordered_map<QOpenGLContext*, std::unique_ptr<PLGLContextObjects>>;
    return *map;
}

constexpr size_t kStreamSize = 1024 * 1024;

// Rounds v up to a multiple of a: 100 with a = 16 gives 112, and 112 stays 112. An alignment of
// zero leaves v as it is.
size_t alignUp(size_t v, size_t a)
{
    return a ? (v + a - 1) / a * a : v;
}

}

PLGLContextObjects* PLGLContextObjects::current()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return nullptr;
    // The last answer of this thread, until that context's objects go (a new context may take the
    // address of the one gone).
    thread_local PLGL::KeptAnswer<PLGLContextObjects> last;
    // Read before the lookup, not after: if a context goes in between, the kept count is older
    // than the record, so the next find checks the record instead of missing that entry.
    const unsigned forgotten = contextsForgotten.count();
    if (auto* kept = last.find(ctx, contextsForgotten))
        return kept;
    const auto remember = [&](PLGLContextObjects* objects) { return last.keep(ctx, objects, forgotten); };
    {
        std::lock_guard<std::mutex> g(registryLock);
        auto it = registry().find(ctx);
        if (it != registry().end())
            return remember(it->second.get());
    }
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return nullptr;
    std::unique_ptr<PLGLContextObjects> objs(new PLGLContextObjects);
    if (!objs->init(gl))
        return nullptr;
    PLGLContextObjects* raw = objs.get();
    {
        // The lock was released while the objects were made. No other thread can have added an
        // entry for ctx meanwhile, since a context is current on one thread at a time.
        std::lock_guard<std::mutex> g(registryLock);
        registry()[ctx] = std::move(objs);
    }
    // The framebuffer and vertex arrays die with the context; the stream buffer is a shared
    // object and goes to the deletion queue.
    QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, ctx, [ctx] { forget(ctx); },
                     Qt::DirectConnection);
    return remember(raw);
}

void PLGLContextObjects::forget(QOpenGLContext* ctx)
{
    // Declared outside the locked block, so the GL calls below and the destruction of the objects
    // happen without the registry lock.
    std::unique_ptr<PLGLContextObjects> objs;
    {
        std::lock_guard<std::mutex> g(registryLock);
        auto it = registry().find(ctx);
        if (it == registry().end())
            return;
        objs = std::move(it->second);
        registry().erase(it);
        // Noted under the registry lock, which gives the record its one writer at a time.
        contextsForgotten.note(ctx);
    }
    // With the context current, everything can be deleted at once. Otherwise only the stream
    // buffers are queued: framebuffer and vertex array names belong to this context alone, and in
    // another one the same numbers could name different objects.
    if (QOpenGLContext::currentContext() == ctx && objs->gl_) {
        objs->gl_->glDeleteFramebuffers(1, &objs->framebuffer_);
        GLuint vaos[2] = {objs->emptyVertexArray_, objs->drawObjectVertexArray_};
        objs->gl_->glDeleteVertexArrays(2, vaos);
        objs->gl_->glDeleteBuffers(2, objs->streams_);
    } else if (auto device = RenderProperties::global().device()) {
        for (GLuint b : objs->streams_)
            device->deletionQueue().deleteBuffer(b);
    }
    objs->streams_[0] = objs->streams_[1] = 0;
}

PLGLContextObjects::~PLGLContextObjects() = default;

bool PLGLContextObjects::init(QOpenGLFunctions_4_5_Core* gl)
{
    gl_ = gl;
    // Errors left by earlier code would otherwise make the check at the end fail this init.
    PLGL::clearErrors(gl);
    gl->glCreateFramebuffers(1, &framebuffer_);
    gl->glCreateVertexArrays(1, &emptyVertexArray_);
    gl->glCreateVertexArrays(1, &drawObjectVertexArray_);
    const GLuint vao = drawObjectVertexArray_;
    gl->glEnableVertexArrayAttrib(vao, 0);
    gl->glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, offsetof(CMVMTLVertex, color));
    gl->glVertexArrayAttribBinding(vao, 0, 0);
    gl->glEnableVertexArrayAttrib(vao, 1);
    gl->glVertexArrayAttribFormat(vao, 1, 4, GL_FLOAT, GL_FALSE, offsetof(CMVMTLVertex, position));
    gl->glVertexArrayAttribBinding(vao, 1, 0);
    gl->glEnableVertexArrayAttrib(vao, 2);
    gl->glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, offsetof(CMVMTLVertex, texCoord));
    gl->glVertexArrayAttribBinding(vao, 2, 0);
    gl->glEnableVertexArrayAttrib(vao, 3);
    gl->glVertexArrayAttribIFormat(vao, 3, 1, GL_UNSIGNED_INT, offsetof(CMVMTLVertex, texIndex));
    gl->glVertexArrayAttribBinding(vao, 3, 0);

    gl->glCreateBuffers(2, streams_);
    for (GLuint b : streams_)
        gl->glNamedBufferData(b, GLsizeiptr(kStreamSize), nullptr, GL_STREAM_DRAW);
    streamSize_ = kStreamSize;
    gl->glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &uniformAlign_);
    gl->glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &storageAlign_);
    gl->glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxUniformBlockSize_);
    // At least 16, in step with the 16-byte padding of the ranges.
    uniformAlign_ = std::max(uniformAlign_, 16);
    storageAlign_ = std::max(storageAlign_, 16);
    return PLGL::checkErrors(gl, "PLGLContextObjects::init");
}

bool PLGLContextObjects::streamBytes(const void* bytes, size_t length, Range* out)
{
    if (!bytes || length == 0 || length > maxStreamBytes || !out)
        return false;
    const size_t align = size_t(std::max(uniformAlign_, storageAlign_));
    const size_t padded = alignUp(length, 16);
    // The larger of both alignments lets one range serve either kind of binding. With an alignment
    // of 256, a first call of 100 bytes takes 0 to 112 and the next starts at 256.
    size_t offset = alignUp(streamOffset_, align);
    // A range that ends exactly at the buffer's end still fits: sixteen ranges of 64 KiB fill the
    // 1 MiB, and the seventeenth wraps. The wrap after that comes back to the first buffer and
    // gives up its ranges.
    if (offset + padded > streamSize_) {
        // The other buffer, re-specified so the driver hands us fresh memory while the GPU
        // still reads its old contents; ranges in this one stay as they are.
        stream_ ^= 1;
        gl_->glNamedBufferData(streams_[stream_], GLsizeiptr(streamSize_), nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    const GLuint buffer = streams_[stream_];
    gl_->glNamedBufferSubData(buffer, GLintptr(offset), GLsizeiptr(length), bytes);
    // The padding is part of the range handed out, so it is zeroed rather than left undefined; it
    // is at most 15 bytes.
    if (padded > length) {
        const unsigned char zeros[16] = {};
        gl_->glNamedBufferSubData(buffer, GLintptr(offset + length), GLsizeiptr(padded - length), zeros);
    }
    streamOffset_ = offset + padded;
    out->buffer = buffer;
    out->offset = GLintptr(offset);
    out->size = GLsizeiptr(padded);
    return true;
}
