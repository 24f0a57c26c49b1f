/*
 * Gathers GPU work encoded in one GL context and follows it until the GPU has finished. Encoders
 * and copies first note the context, and copies note the textures they touch; commit then inserts
 * one fence, gives it to those textures and passes the buffer to the completion thread, or waits
 * itself when there is none. Completion runs the handlers, drops the texture references and wakes
 * waiters. The handler and texture lists are used without the lock, so encoding, adding handlers
 * and committing must not overlap on several threads.
 */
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

PLMTLCommandBuffer::PLMTLCommandBuffer(std::weak_ptr<PLMTLCommandQueue> queue,
                                       std::shared_ptr<PLMTLCompletionThread> completion)
    : queue_(std::move(queue)), completion_(std::move(completion))
{
}

PLMTLCommandBuffer::~PLMTLCommandBuffer() = default;

// Back to the state before any encoding, with queue and completion thread kept. Takes no lock, so
// nobody else may be using the buffer; clearing the lists leaves their reserved room in place.
void PLMTLCommandBuffer::reset()
{
    label_ = QString();
    status_.store(Status::NotEnqueued, std::memory_order_relaxed);
    encodingContext_ = nullptr;
    handlers_.clear();
    written_.clear();
    fence_ = nullptr;
}

// Up to 8 handlers and 16 textures then fit without an allocation while encoding; beyond that the
// lists simply grow.
void PLMTLCommandBuffer::keepRoom()
{
    handlers_.reserve(8);
    written_.reserve(16);
}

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
    // After commit the list belongs to whichever thread completes the buffer, so adding to it here
    // would race with the handlers being run.
    if (status_.load(std::memory_order_relaxed) != Status::NotEnqueued) {
        PLLog("ERR: completion handler added to a committed command buffer");
        return;
    }
    handlers_.push_back(std::move(handler));
}

void PLMTLCommandBuffer::commit()
{
    if (status_.load(std::memory_order_relaxed) != Status::NotEnqueued) {
        PLLog("ERR: command buffer committed twice");
        return;
    }
    // The fence below follows only the commands of the context current now, so work encoded in
    // another one would not be covered. This is logged and the commit goes on.
    if (encodingContext_ && QOpenGLContext::currentContext() != encodingContext_)
        PLLog("ERR: command buffer committed outside the context it was encoded in");
    // Null without a share-group context; the waits further down check for that.
    fence_ = PLGLFence::create();
    // Another thread's waitUntilCompleted reads the fence once it sees the buffer committed.
    status_.store(Status::Committed, std::memory_order_release);
    // Must come before submit: once the completion thread has the buffer it may clear this list at
    // any moment.
    for (const auto& t : written_)
        t->setWriteFence(fence_);
    if (completion_) {
        // shared_from_this requires the buffer to be owned by a shared_ptr already.
        completion_->submit(shared_from_this(), fence_);
    } else {
        // With no completion thread the caller blocks here for up to 5 s and then runs the
        // handlers itself, even if the wait timed out.
        if (fence_)
            fence_->waitCPU(5.0);
        _complete();
    }
}

// Handlers run in the order they were added and before the status becomes Completed, so a waiter
// that sees Completed also sees their effects. One that throws does not keep the rest from
// running.
void PLMTLCommandBuffer::_complete()
{
    // Committed: nothing but this thread touches the lists now.
    for (auto& h : handlers_) {
        try {
            h();
        } catch (...) {
            PLLog("ERR: a command buffer completion handler threw");
        }
    }
    handlers_.clear();
    written_.clear();
    {
        // Set under the lock so that a waiter cannot test the status, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> g(lock_);
        status_.store(Status::Completed, std::memory_order_release);
    }
    completed_.notify_all();
}

// Waits for the handlers as well as the GPU, except when called from the completion thread. It can
// return early after a timeout, so status() is what tells whether the buffer completed.
void PLMTLCommandBuffer::waitUntilCompleted()
{
    const Status status = status_.load(std::memory_order_acquire);
    if (status == Status::NotEnqueued) {
        PLLog("ERR: waitUntilCompleted on a command buffer that was not committed");
        return;
    }
    if (status == Status::Completed)
        return;
    // Readable without the lock because commit sets fence_ before its release store of the status,
    // which the acquire load above has seen.
    const std::shared_ptr<PLGLFence> fence = fence_;
    if (completion_ && completion_->isCurrentThread()) {
        // Called from a completion handler: this buffer's own handlers run after the caller's,
        // so only the GPU work can be waited for here.
        if (fence)
            fence->waitCPU(5.0);
        return;
    }
    // The GPU work here, where a context of the share group is current, then the completion
    // thread told to look at once rather than after its next sleep.
    if (completion_ && fence && PLGL::shareGroupIsCurrent() && fence->waitCPU(5.0))
        completion_->nudge();
    // Reached even if the fence wait failed or was skipped. With up to 5 s spent there, the whole
    // call may take about 15 s.
    std::unique_lock<std::mutex> g(lock_);
    if (!completed_.wait_for(g, std::chrono::seconds(10), [this] { return status_ == Status::Completed; }))
        PLLog("ERR: command buffer did not complete within 10 s");
}

PLMTLCommandBuffer::Status PLMTLCommandBuffer::status() const
{
    return status_.load(std::memory_order_acquire);
}

// An encoder that was merely opened counts, since that notes the context; a label alone does not.
bool PLMTLCommandBuffer::hasWork() const
{
    return encodingContext_ || !handlers_.empty() || !written_.empty();
}

// The first encoding fixes the buffer's context. A later call from a different one is logged but
// still returns true; only a committed buffer refuses. Call it with the context already current.
bool PLMTLCommandBuffer::noteEncodingContext()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (status_.load(std::memory_order_relaxed) != Status::NotEnqueued) {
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
    // Each texture is kept once: two uploads into the same one leave a single entry, and so a
    // single reference and one fence to set at commit.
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

// Runs `encode` with a context current and noted. False can mean that nothing ran (no context, or
// already committed) or that the commands ran and raised a GL error; the callers treat both alike
// and note no texture.
template <class Encode>
bool PLMTLCommandBuffer::encodeGL(const char* where, const Encode& encode)
{
    PLGLContextGuard guard;
    if (!guard || !noteEncodingContext())
        return false;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    PLGL::clearErrors(gl);
    encode(gl);
    return PLGL::checkErrors(gl, where);
}

bool PLMTLCommandBuffer::uploadToTexture(const std::shared_ptr<PLMTLTexture>& destination, const QRect& region,
                                         const void* bytes, qsizetype bytesPerRow, bool bgra)
{
    const auto* info = destination ? PLMTLPixelFormatGetInfo(destination->pixelFormat()) : nullptr;
    // The row stride must be whole 4-byte pixels, as GL takes it in pixels. A region 100 wide
    // needs at least 400 bytes per row; 512 gives a row length of 128, so 28 pixels are skipped
    // after each row.
    if (!info || info->compressed || info->bytesPerPixel != 4 || !bytes || region.isEmpty() || bytesPerRow % 4 != 0 ||
        bytesPerRow < qsizetype(region.width()) * 4 ||
        !QRect(0, 0, destination->width(), destination->height()).contains(region))
        return false;
    const bool uploaded = encodeGL("PLMTLCommandBuffer::uploadToTexture", [&](QOpenGLFunctions_4_5_Core* gl) {
        destination->waitForWrites();
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(bytesPerRow / 4));
        gl->glTextureSubImage2D(destination->name(), 0, region.x(), region.y(), region.width(), region.height(),
                                bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        // Unpack state belongs to the context, so a row length left set would skew later uploads
        // that expect tightly packed rows.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    });
    if (!uploaded)
        return false;
    noteWritten(destination);
    return true;
}

bool PLMTLCommandBuffer::copyFromTexture(const std::shared_ptr<PLMTLTexture>& source, const QRect& sourceRegion,
                                         const std::shared_ptr<PLMTLTexture>& destination,
                                         const QPoint& destinationOrigin)
{
    // Nothing is clipped or scaled: a 64 by 64 region placed at x 200 in a destination 256 wide
    // would reach 264, and the whole copy is refused.
    if (!source || !destination || sourceRegion.isEmpty() ||
        !QRect(0, 0, source->width(), source->height()).contains(sourceRegion) ||
        !QRect(0, 0, destination->width(), destination->height())
             .contains(QRect(destinationOrigin, sourceRegion.size())))
        return false;
    const auto* si = PLMTLPixelFormatGetInfo(source->pixelFormat());
    const auto* di = PLMTLPixelFormatGetInfo(destination->pixelFormat());
    // GL copies only between formats of one kind, and a texture kept in BGRA order has a kind of
    // its own.
    if (!si || !di || si->bytesPerPixel != di->bytesPerPixel || si->compressed != di->compressed ||
        source->shape().bgraStored != destination->shape().bgraStored)
        return false;
    const bool copied = encodeGL("PLMTLCommandBuffer::copyFromTexture", [&](QOpenGLFunctions_4_5_Core* gl) {
        // Both ends wait: the source's earlier writes must land before they are read, and the
        // destination's before they are overwritten.
        source->waitForWrites();
        destination->waitForWrites();
        gl->glCopyImageSubData(source->name(), source->target(), 0, sourceRegion.x(), sourceRegion.y(), 0,
                               destination->name(), destination->target(), 0, destinationOrigin.x(),
                               destinationOrigin.y(), 0, sourceRegion.width(), sourceRegion.height(), 1);
    });
    if (!copied)
        return false;
    // At commit both textures are given the fence, so the source carries it as its write fence
    // too, although it was only read.
    noteWritten(destination);
    noteWritten(source);   // kept alive until the copy completed
    return true;
}
