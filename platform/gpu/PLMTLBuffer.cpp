/*
 * Makes GL buffers whose storage stays mapped into CPU memory from creation to destruction. A
 * buffer is handed out only once storage, mapping and first contents are all in place, so a caller
 * never sees one half made. Its GL name is deleted directly where a share-group context is current
 * and otherwise goes to the device's deletion queue, which is held weakly. A changed range is
 * passed on to the texture the buffer backs, while that texture lives.
 */
#include "platform/gpu/PLMTLBuffer.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLFunctions_4_5_Core>

#include <cstring>

std::unique_ptr<PLMTLBuffer> PLMTLBuffer::create(size_t length, int storageMode, const void* initialBytes)
{
    auto device = RenderProperties::global().device();
    if (length == 0 || length > maxLength || !device)
        return nullptr;
    PLGLContextGuard guard;
    if (!guard)
        return nullptr;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    // An error left over from earlier GL calls would otherwise be taken for this buffer's own
    // below.
    PLGL::clearErrors(gl);
    GLuint name = 0;
    gl->glCreateBuffers(1, &name);
    // A mapping may only ask for access its storage was made with, so both calls share these
    // flags; the dynamic storage bit is valid for the storage alone.
    const GLbitfield flags = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    gl->glNamedBufferStorage(name, GLsizeiptr(length), nullptr, flags | GL_DYNAMIC_STORAGE_BIT);
    void* ptr = gl->glMapNamedBufferRange(name, 0, GLsizeiptr(length), flags);
    if (!ptr || gl->glGetError() != GL_NO_ERROR) {
        PLLog("ERR: unable to make a GPU buffer of %zu bytes", length);
        gl->glDeleteBuffers(1, &name);
        return nullptr;
    }
    if (initialBytes)
        memcpy(ptr, initialBytes, length);
    else
        memset(ptr, 0, length);
    std::unique_ptr<PLMTLBuffer> b(new PLMTLBuffer);
    b->name_ = name;
    b->length_ = length;
    b->storageMode_ = storageMode;
    b->contents_ = ptr;
    b->deletions_ = device->deletionQueueRef();
    return b;
}

PLMTLBuffer::~PLMTLBuffer()
{
    bool deleted = false;
    if (PLGL::shareGroupIsCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            gl->glDeleteBuffers(1, &name_);   // unmaps too
            deleted = true;
        }
    }
    if (!deleted)
        if (auto q = deletions_.lock())
            q->deleteBuffer(name_);
    std::function<void()> dealloc;
    {
        std::lock_guard<std::mutex> g(lock_);
        dealloc.swap(deallocator_);
    }
    if (dealloc)
        dealloc();
}

void PLMTLBuffer::didModifyRange(size_t offset, size_t length)
{
    if (offset >= length_ || length == 0)
        return;
    // With a length of 100, offset 90 and length 50 become 10 bytes; offset is below length_ here,
    // so the subtraction cannot wrap.
    length = std::min(length, length_ - offset);
    // A strong reference is taken under the lock and used after it, so the texture outlives the
    // upload and no GL work runs with the lock held.
    std::shared_ptr<PLMTLTexture> tex;
    {
        std::lock_guard<std::mutex> g(lock_);
        tex = backedTexture_.lock();
    }
    if (tex && !tex->uploadFromBackingBuffer(qsizetype(offset), qsizetype(length)))
        PLLog("ERR: unable to upload a modified buffer range into its texture");
}

void PLMTLBuffer::setDeallocator(std::function<void()> deallocator)
{
    std::lock_guard<std::mutex> g(lock_);
    deallocator_ = std::move(deallocator);
}

QString PLMTLBuffer::description() const
{
    return QStringLiteral("<PLMTLBuffer %1 bytes>").arg(length_);
}
