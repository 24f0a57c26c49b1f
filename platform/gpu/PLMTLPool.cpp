#include "platform/gpu/PLMTLPool.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLBuffer.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/PLMTLTextureImageDescriptor.h"
#include "platform/gpu/PLMTLTextureLUT.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex globalLock;
std::shared_ptr<PLMTLPool>& globalPool()
{
    static auto* p = new std::shared_ptr<PLMTLPool>;
    return *p;
}

bool sameKind(const PLMTLTexture::Shape& a, const PLMTLTexture::Shape& b)
{
    return a.type == b.type && a.pixelFormat == b.pixelFormat && a.width == b.width && a.height == b.height &&
           a.depth == b.depth;
}

// Whole pixels from a size given in doubles; false for a size that is not finite or rounds
// below 1.
bool pixelSize(const QSizeF& size, int* w, int* h)
{
    const double sw = size.width();
    const double sh = size.height();
    if (!std::isfinite(sw) || !std::isfinite(sh) || sw > 1e9 || sh > 1e9)
        return false;
    *w = int(std::lround(sw));
    *h = int(std::lround(sh));
    return *w >= 1 && *h >= 1;
}

}

struct PLMTLPool::State {
    struct FreeTexture {
        std::unique_ptr<PLMTLTexture> texture;
        std::shared_ptr<PLGLFence> releaseFence;
        double since = 0;
    };
    struct FreeBuffer {
        std::unique_ptr<PLMTLBuffer> buffer;
        std::shared_ptr<PLGLFence> releaseFence;
        double since = 0;
    };

    mutable std::mutex lock;
    std::vector<FreeTexture> textures;
    std::vector<FreeBuffer> buffers;
    qint64 pooledBytes = 0;
    int maxTextures = 64;
    qint64 maxBytes = qint64(512) << 20;
    double maxIdle = 3.0;
    int maxBuffers = 64;

    // A texture whose last holder let go. The release fence lets the next user's context wait
    // for reads still queued in the releasing one.
    void giveBack(std::unique_ptr<PLMTLTexture> t)
    {
        std::shared_ptr<PLGLFence> fence = PLGLFence::create();
        const qint64 bytes = t->byteSize();
        std::vector<FreeTexture> evicted;
        {
            std::lock_guard<std::mutex> g(lock);
            if (bytes <= maxBytes && maxTextures > 0) {
                while (!textures.empty() &&
                       (int(textures.size()) >= maxTextures || pooledBytes + bytes > maxBytes)) {
                    pooledBytes -= textures.front().texture->byteSize();
                    evicted.push_back(std::move(textures.front()));
                    textures.erase(textures.begin());
                }
                t->setWriteFence(nullptr);
                t->setLabel(QString());
                t->setIOSurfaceBacked(false);
                textures.push_back({std::move(t), std::move(fence), PLMTLPool::currentTime()});
                pooledBytes += bytes;
            }
        }
        // Deleted here, outside the lock (t is still set when it did not fit).
    }

    void giveBack(std::unique_ptr<PLMTLBuffer> b)
    {
        std::shared_ptr<PLGLFence> fence = PLGLFence::create();
        std::vector<FreeBuffer> evicted;
        std::lock_guard<std::mutex> g(lock);
        while (!buffers.empty() && int(buffers.size()) >= maxBuffers) {
            evicted.push_back(std::move(buffers.front()));
            buffers.erase(buffers.begin());
        }
        if (maxBuffers > 0)
            buffers.push_back({std::move(b), std::move(fence), PLMTLPool::currentTime()});
    }
};

namespace {

struct TextureRecycler {
    std::weak_ptr<PLMTLPool::State> state;
    void operator()(PLMTLTexture* t) const
    {
        std::unique_ptr<PLMTLTexture> owned(t);
        if (auto s = state.lock())
            s->giveBack(std::move(owned));
    }
};

struct BufferRecycler {
    std::weak_ptr<PLMTLPool::State> state;
    void operator()(PLMTLBuffer* b) const
    {
        std::unique_ptr<PLMTLBuffer> owned(b);
        if (auto s = state.lock())
            s->giveBack(std::move(owned));
    }
};

}

PLMTLPool::PLMTLPool(std::shared_ptr<PLMTLDevice> device)
    : device_(std::move(device)), state_(std::make_shared<State>())
{
}

PLMTLPool::~PLMTLPool() = default;

std::shared_ptr<PLMTLPool> PLMTLPool::global()
{
    std::lock_guard<std::mutex> g(globalLock);
    return globalPool();
}

void PLMTLPool::setGlobal(std::shared_ptr<PLMTLPool> pool)
{
    std::shared_ptr<PLMTLPool> old;
    {
        std::lock_guard<std::mutex> g(globalLock);
        old = std::move(globalPool());
        globalPool() = std::move(pool);
    }
}

double PLMTLPool::currentTime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<PLMTLTexture> PLMTLPool::pooledTexture(const PLMTLTexture::Shape& shape)
{
    if (!device_ || !device_->shareContext())
        return nullptr;
    State::FreeTexture reuse;
    {
        std::lock_guard<std::mutex> g(state_->lock);
        auto& list = state_->textures;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (sameKind(it->texture->shape(), shape)) {
                reuse = std::move(*it);
                list.erase(std::next(it).base());
                state_->pooledBytes -= reuse.texture->byteSize();
                break;
            }
        }
    }
    std::unique_ptr<PLMTLTexture> t;
    if (reuse.texture) {
        PLGLContextGuard guard;
        if (!guard)
            return nullptr;   // reuse is dropped with the entry; its name goes to the queue
        if (reuse.releaseFence)
            reuse.releaseFence->waitGPU();
        t = std::move(reuse.texture);
        t->shape_.storageMode = shape.storageMode;
        t->shape_.usage = shape.usage;
    } else {
        t = PLMTLTexture::create(shape);
        if (!t)
            return nullptr;
    }
    return std::shared_ptr<PLMTLTexture>(t.release(), TextureRecycler{state_});
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::pooledImage(const PLMTLTexture::Shape& shape)
{
    return PLMTLTextureImage::create(pooledTexture(shape));
}

namespace {
PLMTLTexture::Shape shape2D(PLMTLPixelFormat f, int w, int h)
{
    PLMTLTexture::Shape s;
    s.pixelFormat = f;
    s.width = w;
    s.height = h;
    return s;
}
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bgra8TexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::BGRA8Unorm, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bgra8IOSurfaceBackedTexSized(const QSizeF& size)
{
    auto img = bgra8TexSized(size);
    if (img)
        img->texture()->setIOSurfaceBacked(true);
    return img;
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::rgba8TexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::RGBA8Unorm, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::rgbaFloatTexSized(const QSizeF& size)
{
    int w = 0, h = 0;
    if (!pixelSize(size, &w, &h))
        return nullptr;
    return pooledImage(shape2D(PLMTLPixelFormat::RGBA32Float, w, h));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForDescriptor(
    const std::shared_ptr<PLMTLTextureImageDescriptor>& d)
{
    if (!d || !PLMTLPixelFormatGetInfo(d->pixelFormat()) || d->width() < 1 || d->height() < 1 ||
        d->width() > uint32_t(INT32_MAX) || d->height() > uint32_t(INT32_MAX))
        return nullptr;
    const int w = int(d->width());
    const int h = int(d->height());
    std::shared_ptr<PLMTLTextureImage> img;
    if (auto surface = d->iosfcBacking()) {
        if (surface->width() != w || surface->height() != h || surface->pixelFormat() != d->pixelFormat())
            return nullptr;
        img = textureForIOSurface(surface);
    } else if (auto buffer = d->mtlBufferBacking()) {
        const auto* info = PLMTLPixelFormatGetInfo(d->pixelFormat());
        const qsizetype bpr = d->bytesPerRow() ? d->bytesPerRow() : qsizetype(w) * info->bytesPerPixel;
        if (info->compressed || bpr < qsizetype(w) * info->bytesPerPixel || qsizetype(buffer->length()) < bpr * h)
            return nullptr;
        PLMTLTexture::Shape shape = shape2D(d->pixelFormat(), w, h);
        shape.storageMode = d->storage();
        shape.usage = d->usage();
        std::shared_ptr<PLMTLTexture> tex = PLMTLTexture::create(shape);
        if (!tex)
            return nullptr;
        tex->backing_ = buffer;
        tex->bytesPerRow_ = bpr;
        {
            std::lock_guard<std::mutex> g(buffer->lock_);
            buffer->backedTexture_ = tex;
        }
        if (!tex->uploadFromBackingBuffer(0, bpr * h))
            return nullptr;
        img = PLMTLTextureImage::create(tex);
    } else {
        PLMTLTexture::Shape shape = shape2D(d->pixelFormat(), w, h);
        shape.storageMode = d->storage();
        shape.usage = d->usage();
        img = pooledImage(shape);
    }
    if (img && d->cvpbBacking())
        img->setSupportingObject(d->cvpbBacking());
    return img;
}

std::shared_ptr<PLMTLTextureLUT> PLMTLPool::lutForDescriptor(const std::shared_ptr<PLMTLTextureLUTDescriptor>& d)
{
    if (!d || !device_)
        return nullptr;
    const auto s = d->size();
    const int limit = device_->maxTexture3DSize();
    for (int64_t v : s)
        if (v < 1 || v > limit)
            return nullptr;
    PLMTLTexture::Shape shape;
    shape.type = PLMTLTexture::Type::Texture3D;
    shape.pixelFormat = d->pixelFormat();
    shape.width = int(s[0]);
    shape.height = int(s[1]);
    shape.depth = int(s[2]);
    shape.storageMode = d->storage();
    shape.usage = d->usage();
    std::shared_ptr<PLMTLTexture> tex = PLMTLTexture::create(shape);
    if (!tex)
        return nullptr;
    return std::make_shared<PLMTLTextureLUT>(std::move(tex), d);
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForExistingTexture(std::shared_ptr<PLMTLTexture> texture)
{
    return PLMTLTextureImage::create(std::move(texture));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::textureForIOSurface(std::shared_ptr<PLMTLTexture> surface)
{
    if (!surface)
        return nullptr;
    surface->setIOSurfaceBacked(true);
    return PLMTLTextureImage::create(std::move(surface));
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::createFromNSBitmapImageRep(const QImage& bitmap)
{
    if (bitmap.isNull())
        return nullptr;
    // ARGB32 lies in memory as B, G, R, A: the byte order of a BGRA upload.
    const QImage argb = bitmap.convertToFormat(QImage::Format_ARGB32);
    auto img = bgra8TexSized(QSizeF(argb.size()));
    if (!img)
        return nullptr;
    if (!img->texture()->replaceRegion(QRect(QPoint(0, 0), argb.size()), 0, argb.constBits(), argb.bytesPerLine()))
        return nullptr;
    return img;
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bufferBackedTexSized(const QSizeF& size, PLMTLPixelFormat pixelFormat,
                                                                   qsizetype bytesPerRow)
{
    int w = 0, h = 0;
    const auto* info = PLMTLPixelFormatGetInfo(pixelFormat);
    if (!info || info->compressed || !pixelSize(size, &w, &h) || bytesPerRow < 0)
        return nullptr;
    const qsizetype bpr = bytesPerRow ? bytesPerRow : qsizetype(w) * info->bytesPerPixel;
    if (bpr < qsizetype(w) * info->bytesPerPixel || bpr % info->bytesPerPixel != 0)
        return nullptr;
    std::shared_ptr<PLMTLBuffer> buffer = PLMTLBuffer::create(size_t(bpr) * size_t(h));
    if (!buffer)
        return nullptr;
    auto d = PLMTLTextureImageDescriptor::createWithWidth(uint32_t(w), uint32_t(h), pixelFormat,
                                                          PLMTLStorageMode::Shared, PLMTLTextureUsage::ShaderRead, bpr);
    d->setMtlBufferBacking(buffer);
    return textureForDescriptor(d);
}

std::shared_ptr<PLMTLTextureImage> PLMTLPool::bufferBackedLum8TexSized(const QSizeF& size)
{
    return bufferBackedTexSized(size, PLMTLPixelFormat::R8Unorm, 0);
}

std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLength(size_t length, int storage)
{
    if (length == 0 || length > PLMTLBuffer::maxLength || !device_ || !device_->shareContext())
        return nullptr;
    State::FreeBuffer reuse;
    {
        std::lock_guard<std::mutex> g(state_->lock);
        auto& list = state_->buffers;
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->buffer->length() == length) {
                reuse = std::move(*it);
                list.erase(std::next(it).base());
                break;
            }
        }
    }
    std::unique_ptr<PLMTLBuffer> b;
    if (reuse.buffer) {
        PLGLContextGuard guard;
        if (!guard)
            return nullptr;
        if (reuse.releaseFence)
            reuse.releaseFence->waitCPU(1.0);   // the CPU may write it at once
        b = std::move(reuse.buffer);
        b->storageMode_ = storage;
    } else {
        b = PLMTLBuffer::create(length, storage);
        if (!b)
            return nullptr;
    }
    return std::shared_ptr<PLMTLBuffer>(b.release(), BufferRecycler{state_});
}

std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLength(size_t length, int storage, const void* basePtr)
{
    auto b = bufferWithLength(length, storage);
    if (b && basePtr)
        memcpy(b->contents(), basePtr, length);
    return b;
}

std::shared_ptr<PLMTLBuffer> PLMTLPool::bufferWithLengthNoCopy(size_t length, int storage, void* basePtr,
                                                               std::function<void(void*, size_t)> deallocator)
{
    if (!basePtr)
        return nullptr;
    std::shared_ptr<PLMTLBuffer> b = PLMTLBuffer::create(length, storage, basePtr);
    if (!b) {
        if (deallocator)
            deallocator(basePtr, length);   // the caller handed the memory over
        return nullptr;
    }
    if (deallocator)
        b->setDeallocator([basePtr, length, deallocator] { deallocator(basePtr, length); });
    return b;
}

void PLMTLPool::timestampThis(const std::shared_ptr<PLMTLTextureImage>& image) const
{
    if (!image)
        return;
    static std::atomic<double> last{0.0};
    double now = currentTime();
    double prev = last.load();
    for (;;) {
        const double stamp = now > prev ? now : std::nextafter(prev, HUGE_VAL);
        if (last.compare_exchange_weak(prev, stamp)) {
            now = stamp;
            break;
        }
    }
    image->setTime(now);
}

void PLMTLPool::housekeeping()
{
    const double now = currentTime();
    std::vector<State::FreeTexture> oldTextures;
    std::vector<State::FreeBuffer> oldBuffers;
    {
        std::lock_guard<std::mutex> g(state_->lock);
        auto& list = state_->textures;
        for (auto it = list.begin(); it != list.end();) {
            if (now - it->since > state_->maxIdle) {
                state_->pooledBytes -= it->texture->byteSize();
                oldTextures.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        auto& blist = state_->buffers;
        for (auto it = blist.begin(); it != blist.end();) {
            if (now - it->since > state_->maxIdle) {
                oldBuffers.push_back(std::move(*it));
                it = blist.erase(it);
            } else {
                ++it;
            }
        }
    }
    oldTextures.clear();
    oldBuffers.clear();
    if (device_)
        device_->deletionQueue().drain();
}

void PLMTLPool::setLimits(int maxPooledTextures, qint64 maxPooledBytes, double maxIdleSeconds)
{
    std::vector<State::FreeTexture> evicted;
    std::lock_guard<std::mutex> g(state_->lock);
    state_->maxTextures = std::max(0, maxPooledTextures);
    state_->maxBytes = std::max<qint64>(0, maxPooledBytes);
    state_->maxIdle = std::isfinite(maxIdleSeconds) ? std::max(0.0, maxIdleSeconds) : 3.0;
    auto& list = state_->textures;
    while (!list.empty() && (int(list.size()) > state_->maxTextures || state_->pooledBytes > state_->maxBytes)) {
        state_->pooledBytes -= list.front().texture->byteSize();
        evicted.push_back(std::move(list.front()));
        list.erase(list.begin());
    }
}

int PLMTLPool::pooledTextureCount() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return int(state_->textures.size());
}

qint64 PLMTLPool::pooledTextureBytes() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->pooledBytes;
}

int PLMTLPool::pooledBufferCount() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return int(state_->buffers.size());
}
