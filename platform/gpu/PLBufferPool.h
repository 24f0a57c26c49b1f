#pragma once
// The pool of GL buffers for the legacy GL paths. A buffer over a shareable surface is a
// PLBuffer over that texture; new surface-backed buffers come from the device's textures
// (through the global texture pool when there is one). The Quartz Composer render targets
// (FBO, depth and multisample allocations) have no user here and are not offered.
// Any thread; set the global pool on the main thread.
#include <QSize>

#include <memory>

class PLBuffer;
class PLMTLDevice;
class PLMTLTexture;

class PLBufferPool {
public:
    PLBufferPool(std::shared_ptr<PLMTLDevice> device, const QSize& size);
    virtual ~PLBufferPool();

    static std::shared_ptr<PLBufferPool> globalPLBufferPool();
    static void setGlobalPLBufferPool(std::shared_ptr<PLBufferPool> pool);

    std::shared_ptr<PLMTLDevice> device() const { return device_; }
    QSize size() const { return size_; }

    // nullptr for no surface.
    std::shared_ptr<PLBuffer> allocBufferForIOSurfaceRef(const std::shared_ptr<PLMTLTexture>& surface);
    // A buffer over a new BGRA 8-bit shareable texture of that size, or nullptr.
    std::shared_ptr<PLBuffer> allocBufferForTexBackedIOSurfaceSized(const QSize& size);
    // Deletes GL names waiting for deletion (when a share-group context is current).
    virtual void housekeeping();

private:
    std::shared_ptr<PLMTLDevice> device_;
    QSize size_;
};
