#include "platform/gpu/RenderProperties.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/PLMTLPool.h"

#include <QCoreApplication>

namespace {
void shutdownAtAppExit()
{
    // The display connection closes after this; threads still ending must not use it, and none
    // may make a context in the share group while the device takes it down.
    PLGLThreadContext::closeForProcessExit();
    RenderProperties::global().shutdown();
}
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
        if (device_) {
            PLLog("ERR: render properties already configured with device %s", qPrintable(device_->name()));
            return false;
        }
        device_ = device;
    }
    // Started outside the lock: the thread asks for the device as it starts.
    auto completion = std::make_shared<PLMTLCompletionThread>(device);
    {
        std::lock_guard<std::mutex> g(lock_);
        completion_ = completion;
        renderQueue_ = std::make_shared<PLMTLCommandQueue>(QStringLiteral("renderQueue"), completion);
        bgQueue_ = std::make_shared<PLMTLCommandQueue>(QStringLiteral("bgCmdQueue"), completion);
        displayQueue_ = std::make_shared<PLMTLCommandQueue>(QStringLiteral("displayCmdQueue"), completion);
    }
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        qAddPostRoutine(shutdownAtAppExit);
    }
    return true;
}

bool RenderProperties::isConfigured() const
{
    std::lock_guard<std::mutex> g(lock_);
    return device_ != nullptr;
}

std::shared_ptr<PLMTLDevice> RenderProperties::device() const
{
    std::lock_guard<std::mutex> g(lock_);
    return device_;
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::renderQueue() const
{
    std::lock_guard<std::mutex> g(lock_);
    return renderQueue_;
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::bgCmdQueue() const
{
    std::lock_guard<std::mutex> g(lock_);
    return bgQueue_;
}

std::shared_ptr<PLMTLCommandQueue> RenderProperties::displayCmdQueue() const
{
    std::lock_guard<std::mutex> g(lock_);
    return displayQueue_;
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
    std::lock_guard<std::mutex> g(lock_);
    return device_ && device_->maxTexture2DSize() > 0 ? device_->maxTexture2DSize() : 8192;
}

void RenderProperties::shutdown()
{
    if (!isMainThread())
        return;
    std::shared_ptr<PLMTLCompletionThread> completion;
    std::shared_ptr<PLMTLDevice> device;
    {
        std::lock_guard<std::mutex> g(lock_);
        completion = std::move(completion_);
        renderQueue_.reset();
        bgQueue_.reset();
        displayQueue_.reset();
    }
    if (completion)
        completion->stop();   // runs what is queued, with the device still in place
    completion.reset();
    if (auto pool = PLMTLPool::global(); pool && pool->device() == this->device())
        PLMTLPool::setGlobal(nullptr);
    {
        std::lock_guard<std::mutex> g(lock_);
        device = device_;
    }
    if (device)
        device->shutdown();
    {
        std::lock_guard<std::mutex> g(lock_);
        device_.reset();
    }
}
