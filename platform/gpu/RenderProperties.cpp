#include "platform/gpu/RenderProperties.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLExitWork.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"

void RenderProperties::shutdownForExit()
{
    // The display connection closes after this; threads still ending must not use it, and none
    // may make a context in the share group while the device takes it down.
    PLGLThreadContext::closeForProcessExit();
    global().shutdown();
}

RenderProperties& RenderProperties::global()
{
    static RenderProperties* instance = new RenderProperties;   // lives as long as the process
    return *instance;
}

bool RenderProperties::configureWithDevice(std::shared_ptr<PLMTLDevice> device)
{
    if (!isMainThread()) {
        PLLog("ERR: render properties are configured on the main thread");
        return false;
    }
    if (!device)
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (const auto current = device_.load()) {
            PLLog("ERR: render properties already configured with device %s", qPrintable(current->name()));
            return false;
        }
        device_.publish(device);
    }
    // Started outside the lock: the thread asks for the device as it starts.
    auto completion = std::make_shared<PLMTLCompletionThread>(device);
    {
        std::lock_guard<std::mutex> g(lock_);
        completion_ = completion;
        renderQueue_.publish(std::make_shared<PLMTLCommandQueue>(QStringLiteral("renderQueue"), completion));
        bgQueue_.publish(std::make_shared<PLMTLCommandQueue>(QStringLiteral("bgCmdQueue"), completion));
        displayQueue_.publish(std::make_shared<PLMTLCommandQueue>(QStringLiteral("displayCmdQueue"), completion));
    }
    static std::once_flag exitWork;
    std::call_once(exitWork, [] { PLExitWork::add(PLExitWork::Order::CloseDevice, &RenderProperties::shutdownForExit); });
    return true;
}

bool RenderProperties::isConfigured() const
{
    return bool(device_.borrow());
}

std::shared_ptr<PLMTLDevice> RenderProperties::device() const
{
    return device_.load();
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::renderQueue() const
{
    return renderQueue_.load();
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::bgCmdQueue() const
{
    return bgQueue_.load();
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::displayCmdQueue() const
{
    return displayQueue_.load();
}

QColorSpace RenderProperties::colorSpace() const
{
    std::lock_guard<std::mutex> g(lock_);
    return colorSpace_;
}

void RenderProperties::setColorSpace(const QColorSpace& colorSpace)
{
    std::lock_guard<std::mutex> g(lock_);
    colorSpace_ = colorSpace;
}

int RenderProperties::max2DTextureSize() const
{
    const auto device = device_.borrow();
    return device && device->maxTexture2DSize() > 0 ? device->maxTexture2DSize() : 8192;
}

void RenderProperties::shutdown()
{
    if (!isMainThread())
        return;
    std::shared_ptr<PLMTLCompletionThread> completion;
    std::shared_ptr<PLMTLDevice> device;
    {
        std::vector<std::shared_ptr<PLMTLCommandQueue>> queues;   // released after the lock, as before
        std::lock_guard<std::mutex> g(lock_);
        completion = std::move(completion_);
        renderQueue_.publish(nullptr, &queues);
        bgQueue_.publish(nullptr, &queues);
        displayQueue_.publish(nullptr, &queues);
    }
    if (completion)
        completion->stop();   // runs what is queued, with the device still in place
    completion.reset();
    // The buffers it ran held their queues when they were swapped out: now that they are gone,
    // the queues (and the completion thread they hold) go too, before the device shuts down.
    // One still held elsewhere goes at a later look of the main thread; a queue uses nothing of
    // the device's.
    renderQueue_.sweep();
    bgQueue_.sweep();
    displayQueue_.sweep();
    // The look holds no copy through the swap, so that the swap lets the last reference go.
    bool poolOnDevice = false;
    if (const auto pool = PLMTLPool::global())
        poolOnDevice = pool->device() == this->device();
    if (poolOnDevice)
        PLMTLPool::setGlobal(nullptr);
    device = device_.load();
    if (device)
        device->shutdown();
    device.reset();   // so that the swap below lets the last reference go, as before
    std::vector<std::shared_ptr<PLMTLDevice>> devices;   // released after the lock
    {
        std::lock_guard<std::mutex> g(lock_);
        device_.publish(nullptr, &devices);
    }
}
