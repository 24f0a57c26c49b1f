#pragma once
// The texture and buffer pool. Every maker answers a new image (or buffer) or nullptr: no
// render device, a size below 1 or above the device's largest texture, a non-finite size, or
// a GL error. Textures come back to the pool when their last holder lets go and are handed out
// again for the same size and format; housekeeping() deletes the ones that stayed unused and
// keeps the pool within its limits (at most 256 textures and 256 buffers wait in it). Handing
// one out and taking one back takes no lock and, warmed, allocates nothing: a kind once wanted
// while none of it was free keeps a spare, made on a worker of the pool's own whenever a hand-out
// leaves none of it free.
// Any thread: makers need a share-group context, which they make current when the thread has
// none (PLGLContextGuard). housekeeping() may run on a render thread once per pass.
#include "platform/basics/PLHandOffRing.h"
#include "platform/gpu/PLMTLPixelFormat.h"
#include "platform/gpu/PLMTLTexture.h"

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>

class PLMTLBuffer;
class PLMTLDevice;
class PLMTLTextureImage;
class PLMTLTextureImageDescriptor;
class PLMTLTextureLUT;
class PLMTLTextureLUTDescriptor;

class PLMTLPool {
public:
    explicit PLMTLPool(std::shared_ptr<PLMTLDevice> device);
    ~PLMTLPool();
    PLMTLPool(const PLMTLPool&) = delete;
    PLMTLPool& operator=(const PLMTLPool&) = delete;

    static std::shared_ptr<PLMTLPool> global();
    static void setGlobal(std::shared_ptr<PLMTLPool> pool);
    std::shared_ptr<PLMTLDevice> device() const { return device_; }

    // Sizes are rounded to whole pixels (halves away from zero).
    std::shared_ptr<PLMTLTextureImage> bgra8TexSized(const QSizeF& size);
    // The same texture kind, marked as shareable with other APIs (iosfc() answers it).
    std::shared_ptr<PLMTLTextureImage> bgra8IOSurfaceBackedTexSized(const QSizeF& size);
    // The same format kept in BGRA byte order (PLMTLTexture::Shape::bgraStored), a kind of its own.
    std::shared_ptr<PLMTLTextureImage> bgraStoredTexSized(const QSizeF& size);
    std::shared_ptr<PLMTLTextureImage> rgba8TexSized(const QSizeF& size);
    std::shared_ptr<PLMTLTextureImage> rgbaFloatTexSized(const QSizeF& size);
    std::shared_ptr<PLMTLTextureImage> rgbaHalfTexSized(const QSizeF& size);   // RGBA16Float
    std::shared_ptr<PLMTLTextureImage> textureForDescriptor(const std::shared_ptr<PLMTLTextureImageDescriptor>& descriptor);
    std::shared_ptr<PLMTLTextureLUT> lutForDescriptor(const std::shared_ptr<PLMTLTextureLUTDescriptor>& descriptor);

    // An image over a texture made elsewhere (a window's render target, a decoder's output).
    std::shared_ptr<PLMTLTextureImage> textureForExistingTexture(std::shared_ptr<PLMTLTexture> texture);
    // The same, for a texture shared as a surface: the image's iosfc() answers it.
    std::shared_ptr<PLMTLTextureImage> textureForIOSurface(std::shared_ptr<PLMTLTexture> surface);
    // An upright image of a bitmap (BGRA 8-bit texture of the bitmap's pixel size).
    std::shared_ptr<PLMTLTextureImage> createFromNSBitmapImageRep(const QImage& bitmap);

    // A texture whose bytes live in a CPU-visible buffer (the texture's backingBuffer()): the
    // caller writes the buffer and marks the rows with didModifyRange. bytesPerRow 0 = packed.
    std::shared_ptr<PLMTLTextureImage> bufferBackedTexSized(const QSizeF& size, PLMTLPixelFormat pixelFormat,
                                                            qsizetype bytesPerRow);
    std::shared_ptr<PLMTLTextureImage> bufferBackedLum8TexSized(const QSizeF& size);

    // A recycled buffer of that length (contents undefined), or one holding a copy of basePtr.
    std::shared_ptr<PLMTLBuffer> bufferWithLength(size_t length, int storage);
    std::shared_ptr<PLMTLBuffer> bufferWithLength(size_t length, int storage, const void* basePtr);
    // A buffer made from the caller's memory: GL cannot alias it, so the bytes are copied now;
    // `deallocator` runs with (basePtr, length) when the buffer is released.
    std::shared_ptr<PLMTLBuffer> bufferWithLengthNoCopy(size_t length, int storage, void* basePtr,
                                                        std::function<void(void*, size_t)> deallocator);

    // Stamps the image with the current time on the program's monotonic clock, strictly later
    // than every earlier stamp of this process.
    void timestampThis(const std::shared_ptr<PLMTLTextureImage>& image) const;
    static double currentTime();

    // Deletes pooled textures and buffers unused for longer than the idle limit, and names
    // waiting for deletion when a share-group context is current.
    void housekeeping();

    void setLimits(int maxPooledTextures, qint64 maxPooledBytes, double maxIdleSeconds);
    int pooledTextureCount() const;
    qint64 pooledTextureBytes() const;
    int pooledBufferCount() const;

    struct State;

private:
    std::shared_ptr<PLMTLTextureImage> pooledImage(const PLMTLTexture::Shape& shape);
    std::shared_ptr<PLMTLTexture> pooledTexture(const PLMTLTexture::Shape& shape);

    std::shared_ptr<PLMTLDevice> device_;
    std::shared_ptr<State> state_;
    // Last: its worker ends before the rest goes.
    std::unique_ptr<PLHandOffWorker<PLMTLTexture::Shape, 64>> spareMaker_;
};
