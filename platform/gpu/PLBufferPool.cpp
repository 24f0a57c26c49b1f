/*
 * Keeps one global pool behind a published pointer and wraps shareable textures in PLBuffer
 * objects. A request by size first gets a texture, from the global texture pool when one is set or
 * made directly otherwise, and then goes through the same wrapping call as a ready surface.
 * Housekeeping drains the device's deletion queue.
 */
#include "platform/gpu/PLBufferPool.h"

#include "platform/basics/PLPublished.h"
#include "platform/gpu/PLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

namespace {
// Read by every pass: published, so a read takes no lock.
PLPublished<PLBufferPool>& globalPool()
{
    // Never deleted, so a pass still running while statics are destroyed can read it.
    static auto* p = new PLPublished<PLBufferPool>;
    return *p;
}
}

PLBufferPool::PLBufferPool(std::shared_ptr<PLMTLDevice> device, const QSize& size)
    : device_(std::move(device)), size_(size)
{
}

PLBufferPool::~PLBufferPool() = default;

std::shared_ptr<PLBufferPool> PLBufferPool::globalPLBufferPool()
{
    return globalPool().load();
}

void PLBufferPool::setGlobalPLBufferPool(std::shared_ptr<PLBufferPool> pool)
{
    globalPool().publish(std::move(pool));
}

std::shared_ptr<PLBuffer> PLBufferPool::allocBufferForIOSurfaceRef(const std::shared_ptr<PLMTLTexture>& surface)
{
    if (!surface)
        return nullptr;
    return std::make_shared<PLBuffer>(surface);
}

std::shared_ptr<PLBuffer> PLBufferPool::allocBufferForTexBackedIOSurfaceSized(const QSize& size)
{
    std::shared_ptr<PLMTLTexture> surface;
    // A pool that gives no image leaves the surface null and the result nullptr: the direct path
    // is taken only without a pool.
    if (auto pool = PLMTLPool::global()) {
        if (auto img = pool->bgra8IOSurfaceBackedTexSized(QSizeF(size)))
            surface = img->texture();
    } else {
        PLMTLTexture::Shape shape;
        shape.width = size.width();
        shape.height = size.height();
        surface = PLMTLTexture::create(shape);
        if (surface)
            surface->setIOSurfaceBacked(true);
    }
    return allocBufferForIOSurfaceRef(surface);
}

void PLBufferPool::housekeeping()
{
    if (device_)
        device_->deletionQueue().drain();
}
