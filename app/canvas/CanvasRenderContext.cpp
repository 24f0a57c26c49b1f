/*
 * Builds the process's shared GPU objects once and hands out shared pointers to them. setUp()
 * fills a local Objects without holding the lock, then publishes it by assigning the whole struct
 * to gObjects: first with the device and texture pool, and after the warm-up again with the GL
 * pools. The accessors copy a pointer under the same lock, so they give null until the publication
 * that carries their object.
 */
#include "app/canvas/CanvasRenderContext.h"

#include "app/canvas/ShaderWarmUp.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLBufferPool.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/RenderProperties.h"

#include <QColorSpace>
#include <QSize>

#include <cmath>
#include <mutex>

namespace {
// ran says that set-up was started, not that it succeeded; a non-null device tells that.
struct Objects {
    bool ran = false;
    std::shared_ptr<PLMTLDevice> device;
    std::shared_ptr<PLMTLPool> mtlPool;
    std::shared_ptr<PLBufferPool> glPool;
    std::shared_ptr<PLBufferPool> uiItemGLPool;
    std::shared_ptr<PLBufferPool> textLabelGLPool;
};

std::mutex gLock;   // gObjects; never held while setting up
// Never destroyed: the GPU objects must not be released by the exit handlers, after the
// application object (and Qt's per-thread GL state) is gone.
Objects& gObjects = *new Objects;

QSize poolSize(const QSizeF& s)
{
    // NaN, infinite and sub-1 sides become 1, the rest are rounded: 1919.6 x 0 gives 1920 x 1.
    auto side = [](double v) { return std::isfinite(v) && v >= 1.0 ? int(std::lround(v)) : 1; };
    return QSize(side(s.width()), side(s.height()));
}
} // namespace

void CanvasRenderContext::setUp(const QSizeF& canvasSize)
{
    {
        std::lock_guard g(gLock);
        if (gObjects.ran)
            return;
    }
    // This refusal comes before ran is set, so a later call on the main thread can still do the
    // work.
    if (!isMainThread()) {
        PLLog("\t\terr: %s - the render context is set up on the main thread", "+[Canvas initialize]");
        return;
    }
    {
        std::lock_guard g(gLock);
        // Set before the work starts, so a setUp() call made from the run loop during the warm-up
        // returns instead of building a second set.
        gObjects.ran = true;
    }
    Objects made;
    // Publishing replaces the whole struct; without this the flag would fall back to false and
    // set-up could run again.
    made.ran = true;

    // The share context every GL context of the process shares its objects with.
    made.device = PLMTLDevice::createSystemDefaultDevice();
    if (!made.device) {
        PLLog("\t\terr: %s - no GPU device, nothing will be rendered", "+[Canvas initialize]");
        std::lock_guard g(gLock);
        // The device stays null but ran is true, so a failed set-up is not retried.
        gObjects = made;
        return;
    }
    RenderProperties& props = RenderProperties::global();
    if (props.configureWithDevice(made.device))
        PLLog("RenderProperties global configured with device %s", qPrintable(made.device->description()));
    props.setColorSpace(QColorSpace(QColorSpace::DisplayP3));

    made.mtlPool = std::make_shared<PLMTLPool>(props.device() ? props.device() : made.device);
    PLMTLPool::setGlobal(made.mtlPool);
    {
        // Published before the warm-up: it lets the main run loop run, and work queued during
        // launch may already ask for the pool.
        std::lock_guard g(gLock);
        gObjects = made;
    }

    ShaderWarmUp::run(made.device);

    const QSize size = poolSize(canvasSize);
    made.glPool = std::make_shared<PLBufferPool>(made.device, size);
    PLBufferPool::setGlobalPLBufferPool(made.glPool);
    made.uiItemGLPool = std::make_shared<PLBufferPool>(made.device, size);
    made.textLabelGLPool = std::make_shared<PLBufferPool>(made.device, size);

    std::lock_guard g(gLock);
    gObjects = made;
}

// True from the first publication on, when the three GL pools may still be null.
bool CanvasRenderContext::isSetUp()
{
    std::lock_guard g(gLock);
    return gObjects.device != nullptr;
}

std::shared_ptr<PLMTLDevice> CanvasRenderContext::sharedDevice()
{
    std::lock_guard g(gLock);
    return gObjects.device;
}

QOpenGLContext* CanvasRenderContext::sharedContext()
{
    // sharedDevice() has released the lock by the time the device is asked; the local pointer
    // keeps the device alive for that call.
    const auto device = sharedDevice();
    return device ? device->shareContext() : nullptr;
}

std::shared_ptr<PLMTLPool> CanvasRenderContext::mtlBufferPool()
{
    std::lock_guard g(gLock);
    return gObjects.mtlPool;
}

std::shared_ptr<PLBufferPool> CanvasRenderContext::glBufferPool()
{
    std::lock_guard g(gLock);
    return gObjects.glPool;
}

std::shared_ptr<PLBufferPool> CanvasRenderContext::uiItemGLBufferPool()
{
    std::lock_guard g(gLock);
    return gObjects.uiItemGLPool;
}

std::shared_ptr<PLBufferPool> CanvasRenderContext::textLabelGLBufferPool()
{
    std::lock_guard g(gLock);
    return gObjects.textLabelGLPool;
}
