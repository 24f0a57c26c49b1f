#include "platform/gpu/PLMTLCommandBuffer.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLCommandQueue.h"
#include "platform/gpu/PLMTLCompletionThread.h"
#include "platform/gpu/PLMTLComputeCommandEncoder.h"
#include "platform/gpu/PLMTLRenderCommandEncoder.h"
#include "platform/gpu/PLMTLTexture.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <chrono>

PLMTLCommandBuffer::PLMTLCommandBuffer(std::shared_ptr<PLMTLCommandQueue> queue) : queue_(std::move(queue)) {}

PLMTLCommandBuffer::~PLMTLCommandBuffer() = default;

QString PLMTLCommandBuffer::label() const
{
    std::lock_guard<std::mutex> g(lock_);
    return label_;
}

void PLMTLCommandBuffer::setLabel(const QString& label)
{
    std::lock_guard<std::mutex> g(lock_);
    label_ = label;
}

void PLMTLCommandBuffer::addCompletedHandler(std::function<void()> handler)
{
    if (!handler)
        return;
    std::lock_guard<std::mutex> g(lock_);
    if (status_ != Status::NotEnqueued) {
        PLLog("ERR: completion handler added to a committed command buffer");
        return;
    }
    handlers_.push_back(std::move(handler));
}

void PLMTLCommandBuffer::commit()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    {
        std::lock_guard<std::mutex> g(lock_);
        if (status_ != Status::NotEnqueued) {
            PLLog("ERR: command buffer committed twice");
            return;
        }
        if (encodingContext_ && ctx != encodingContext_)
            PLLog("ERR: command buffer committed outside the context it was encoded in");
        status_ = Status::Committed;
    }
    std::shared_ptr<PLGLFence> fence = PLGLFence::create();
    std::vector<std::shared_ptr<PLMTLTexture>> written;
    {
        std::lock_guard<std::mutex> g(lock_);
        fence_ = fence;
        written = written_;
    }
    for (const auto& t : written)
        t->setWriteFence(fence);
    auto completion = queue_ ? queue_->completionThread() : nullptr;
    if (completion) {
        completion->submit(shared_from_this(), fence);
    } else {
        if (fence)
            fence->waitCPU(5.0);
        _complete();
    }
}

void PLMTLCommandBuffer::_complete()
{
    std::vector<std::function<void()>> handlers;
    std::vector<std::shared_ptr<PLMTLTexture>> written;
    {
        std::lock_guard<std::mutex> g(lock_);
        handlers.swap(handlers_);
        written.swap(written_);
    }
    for (auto& h : handlers) {
        try {
            h();
        } catch (...) {
            PLLog("ERR: a command buffer completion handler threw");
        }
    }
    handlers.clear();
    written.clear();
    {
        std::lock_guard<std::mutex> g(lock_);
        status_ = Status::Completed;
    }
    completed_.notify_all();
}

void PLMTLCommandBuffer::waitUntilCompleted()
{
    std::shared_ptr<PLGLFence> fence;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (status_ == Status::NotEnqueued) {
            PLLog("ERR: waitUntilCompleted on a command buffer that was not committed");
            return;
        }
        if (status_ == Status::Completed)
            return;
        fence = fence_;
    }
    auto completion = queue_ ? queue_->completionThread() : nullptr;
    if (completion && completion->isCurrentThread()) {
        // Called from a completion handler: this buffer's own handlers run after the caller's,
        // so only the GPU work can be waited for here.
        if (fence)
            fence->waitCPU(5.0);
        return;
    }
    std::unique_lock<std::mutex> g(lock_);
    if (!completed_.wait_for(g, std::chrono::seconds(10), [this] { return status_ == Status::Completed; }))
        PLLog("ERR: command buffer did not complete within 10 s");
}

PLMTLCommandBuffer::Status PLMTLCommandBuffer::status() const
{
    std::lock_guard<std::mutex> g(lock_);
    return status_;
}

bool PLMTLCommandBuffer::hasWork() const
{
    std::lock_guard<std::mutex> g(lock_);
    return encodingContext_ || !handlers_.empty() || !written_.empty();
}

bool PLMTLCommandBuffer::noteEncodingContext()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    std::lock_guard<std::mutex> g(lock_);
    if (status_ != Status::NotEnqueued) {
        PLLog("ERR: encoding into a committed command buffer");
        return false;
    }
    if (!encodingContext_)
        encodingContext_ = ctx;
    else if (encodingContext_ != ctx)
        PLLog("ERR: one command buffer encoded in two contexts");
    return true;
}

void PLMTLCommandBuffer::noteWritten(const std::shared_ptr<PLMTLTexture>& texture)
{
    if (!texture)
        return;
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& t : written_)
        if (t == texture)
            return;
    written_.push_back(texture);
}

std::unique_ptr<PLMTLRenderCommandEncoder> PLMTLCommandBuffer::renderCommandEncoder(
    const PLMTLRenderPassDescriptor& descriptor)
{
    PLGLContextGuard guard(true);
    if (!guard || !noteEncodingContext())
        return nullptr;
    return PLMTLRenderCommandEncoder::begin(this, descriptor);
}

std::unique_ptr<PLMTLRenderCommandEncoder> PLMTLCommandBuffer::renderCommandEncoderInFramebuffer(
    unsigned framebuffer, const QSize& size, const PLMTLRenderPassColorAttachment& attachment)
{
    // A window's framebuffer belongs to the context current now: no other may be made current.
    if (!PLGL::shareGroupIsCurrent() || !noteEncodingContext())
        return nullptr;
    return PLMTLRenderCommandEncoder::beginInFramebuffer(this, GLuint(framebuffer), size, attachment);
}

std::unique_ptr<PLMTLComputeCommandEncoder> PLMTLCommandBuffer::computeCommandEncoder()
{
    PLGLContextGuard guard(true);
    if (!guard || !noteEncodingContext())
        return nullptr;
    return PLMTLComputeCommandEncoder::begin(this);
}

bool PLMTLCommandBuffer::copyFromTexture(const std::shared_ptr<PLMTLTexture>& source, const QRect& sourceRegion,
                                         const std::shared_ptr<PLMTLTexture>& destination,
                                         const QPoint& destinationOrigin)
{
    if (!source || !destination || sourceRegion.isEmpty() ||
        !QRect(0, 0, source->width(), source->height()).contains(sourceRegion) ||
        !QRect(0, 0, destination->width(), destination->height())
             .contains(QRect(destinationOrigin, sourceRegion.size())))
        return false;
    const auto* si = PLMTLPixelFormatGetInfo(source->pixelFormat());
    const auto* di = PLMTLPixelFormatGetInfo(destination->pixelFormat());
    if (!si || !di || si->bytesPerPixel != di->bytesPerPixel || si->compressed != di->compressed)
        return false;
    PLGLContextGuard guard;
    if (!guard || !noteEncodingContext())
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    source->waitForWrites();
    destination->waitForWrites();
    gl->glCopyImageSubData(source->name(), source->target(), 0, sourceRegion.x(), sourceRegion.y(), 0,
                           destination->name(), destination->target(), 0, destinationOrigin.x(),
                           destinationOrigin.y(), 0, sourceRegion.width(), sourceRegion.height(), 1);
    if (!PLGL::checkErrors(gl, "PLMTLCommandBuffer::copyFromTexture"))
        return false;
    noteWritten(destination);
    noteWritten(source);   // kept alive until the copy completed
    return true;
}
