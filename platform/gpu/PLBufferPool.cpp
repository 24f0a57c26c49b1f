#include "platform/gpu/PLBufferPool.h"

#include "platform/gpu/PLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <mutex>

namespace {
std::mutex globalLock;
std::shared_ptr<PLBufferPool>& globalPool()
{
    static auto* p = new std::shared_ptr<PLBufferPool>;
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
    std::lock_guard<std::mutex> g(globalLock);
    return globalPool();
}

void PLBufferPool::setGlobalPLBufferPool(std::shared_ptr<PLBufferPool> pool)
{
    std::shared_ptr<PLBufferPool> old;
    std::lock_guard<std::mutex> g(globalLock);
    old = std::move(globalPool());
    globalPool() = std::move(pool);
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
