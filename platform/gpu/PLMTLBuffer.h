#pragma once
// A GPU buffer the CPU can read and write in place: GL buffer storage mapped persistently and
// coherently, so `contents()` is valid on every thread for the buffer's life. CPU writes are
// seen by GPU work issued after them; GPU writes are seen by the CPU once the command buffer
// that made them has completed. A buffer may back a texture (PLMTLPool::bufferBackedTexSized):
// didModifyRange then uploads the rows that changed.
// Made on a thread with a share-group context (made current when missing); then any thread.
#include "platform/foundation/MirxObject.h"

#include <QtGui/qopengl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class PLGLDeletionQueue;
class PLMTLTexture;

class PLMTLBuffer : public MirxObject {
public:
    static constexpr size_t maxLength = size_t(1) << 30;

    // A zero-filled buffer, or one holding a copy of `initialBytes`. nullptr for length 0 or
    // above maxLength, without a context or on a GL error.
    static std::unique_ptr<PLMTLBuffer> create(size_t length, int storageMode = 0,
                                               const void* initialBytes = nullptr);
    ~PLMTLBuffer() override;

    GLuint name() const { return name_; }
    size_t length() const { return length_; }
    int storageMode() const { return storageMode_; }
    void* contents() const { return contents_; }

    // Writes through contents() are coherent; a buffer that backs a texture uploads the rows
    // holding the range into it (needs a share-group context, made current when missing).
    void didModifyRange(size_t offset, size_t length);

    // Run once when the buffer is destroyed (the owner of memory the bytes were copied from).
    void setDeallocator(std::function<void()> deallocator);

    QString description() const override;

private:
    friend class PLMTLPool;
    PLMTLBuffer() = default;

    GLuint name_ = 0;
    size_t length_ = 0;
    int storageMode_ = 0;
    void* contents_ = nullptr;
    std::weak_ptr<PLGLDeletionQueue> deletions_;
    mutable std::mutex lock_;
    std::weak_ptr<PLMTLTexture> backedTexture_;
    std::function<void()> deallocator_;
};
