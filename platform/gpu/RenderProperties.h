#pragma once
// The process-wide render properties: the render device, the command queues every pass takes
// its command buffers from, the working colour space (a tag for the colour-managed layers) and
// the largest texture size. Configured once on the main thread (the canvas does it at launch);
// read from any thread. The GPU objects are torn down at exit (shutdownForExit: the program's
// quit, or a program without the launch table before its application object goes).
#include "platform/basics/PLPublished.h"

#include <QColorSpace>

#include <memory>
#include <mutex>

class PLMTLCommandQueue;
class PLMTLCompletionThread;
class PLMTLDevice;

class RenderProperties {
public:
    static RenderProperties& global();

    // Main thread only. Installs the device and makes the queues and the completion thread.
    // A second configuration is refused (logged); false for no device.
    bool configureWithDevice(std::shared_ptr<PLMTLDevice> device);
    bool isConfigured() const;

    std::shared_ptr<PLMTLDevice> device() const;
    std::shared_ptr<PLMTLCommandQueue> renderQueue() const;
    std::shared_ptr<PLMTLCommandQueue> bgCmdQueue() const;
    std::shared_ptr<PLMTLCommandQueue> displayCmdQueue() const;

    QColorSpace colorSpace() const;
    void setColorSpace(const QColorSpace& colorSpace);

    // The largest texture width or height; 8192 until a device is configured, so that callers
    // clamping to it keep sane sizes (allocations fail anyway without a device).
    int max2DTextureSize() const;

    // Main thread only: stops the completion thread and shuts the device down.
    void shutdown();
    // At exit, main thread, before the display connection closes: no context is made from then
    // on, and the global properties shut down.
    static void shutdownForExit();

private:
    RenderProperties() = default;

    // The device and queues are read by every pass many times: published, so that a read
    // neither locks nor waits; the main thread swaps them (configure, shutdown) under lock_.
    mutable std::mutex lock_;   // configuration steps, completion_, colorSpace_
    PLPublished<PLMTLDevice> device_;
    std::shared_ptr<PLMTLCompletionThread> completion_;
    PLPublished<PLMTLCommandQueue> renderQueue_;
    PLPublished<PLMTLCommandQueue> bgQueue_;
    PLPublished<PLMTLCommandQueue> displayQueue_;
    QColorSpace colorSpace_{QColorSpace::SRgb};
};
