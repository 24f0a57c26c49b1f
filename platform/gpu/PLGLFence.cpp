#include "platform/gpu/PLGLFence.h"

#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLDeletionQueue.h"
#include "platform/gpu/PLMTLDevice.h"
#include "platform/gpu/RenderProperties.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

// Fences made once and handed out again when only this holds them. Never let go: its syncs go
// with the process, and no context need be current at exit.
struct PLGLFence::Kept {
    static constexpr int kCount = 256;   // textures keep their last write's fence
    struct Slot {
        std::atomic<bool> claimed{false};   // one thread rearms the slot's fence at a time
        std::shared_ptr<PLGLFence> fence;   // made with the slots, never replaced
    };
    Kept()
    {
        for (auto& slot : all)
            slot.fence.reset(new PLGLFence(nullptr, nullptr, nullptr));
    }
    std::array<Slot, kCount> all;
    std::atomic<unsigned> next{0};
};

PLGLFence::PLGLFence(GLsync sync, std::shared_ptr<PLGLDeletionQueue> queue, QOpenGLContext* context)
    : sync_(sync), queue_(std::move(queue)), context_(context)
{
}

std::shared_ptr<PLGLFence> PLGLFence::create()
{
    if (!PLGL::shareGroupIsCurrent())
        return nullptr;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    auto device = RenderProperties::global().device();
    if (!gl || !device)
        return nullptr;
    GLsync s = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!s)
        return nullptr;
    // Another context can only see the fence once the commands before it are flushed.
    gl->glFlush();
    const auto queue = device->deletionQueueRef();
    QOpenGLContext* const context = QOpenGLContext::currentContext();
    if (auto fence = reuse(*gl, s, queue, context))
        return fence;
    return std::shared_ptr<PLGLFence>(new PLGLFence(s, queue, context));
}

// With a share-group context current.
std::shared_ptr<PLGLFence> PLGLFence::reuse(QOpenGLFunctions_4_5_Core& gl, GLsync sync,
                                            const std::shared_ptr<PLGLDeletionQueue>& queue, QOpenGLContext* context)
{
    static Kept* const kept = new Kept;
    const unsigned start = kept->next.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < Kept::kCount; ++i) {
        Kept::Slot& slot = kept->all[(start + unsigned(i)) % unsigned(Kept::kCount)];
        if (slot.fence.use_count() != 1 || slot.claimed.exchange(true, std::memory_order_acquire))
            continue;
        std::shared_ptr<PLGLFence> fence;
        if (slot.fence.use_count() == 1) {
            // After the last holder's release of it.
            std::atomic_thread_fence(std::memory_order_acquire);
            PLGLFence& f = *slot.fence;
            if (f.sync_)
                gl.glDeleteSync(f.sync_);
            f.sync_ = sync;
            f.context_ = context;
            f.queue_ = queue;
            fence = slot.fence;
        }
        slot.claimed.store(false, std::memory_order_release);
        if (fence)
            return fence;
    }
    return nullptr;
}

PLGLFence::~PLGLFence()
{
    if (!sync_)
        return;
    if (PLGL::shareGroupIsCurrent()) {
        if (QOpenGLFunctions_4_5_Core* gl = PLGL::functions()) {
            gl->glDeleteSync(sync_);
            return;
        }
    }
    if (auto q = queue_.lock())
        q->deleteSync(sync_);
}

bool PLGLFence::waitGPU() const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    if (context_ && context_.data() == QOpenGLContext::currentContext())
        return true;
    gl->glWaitSync(sync_, 0, GL_TIMEOUT_IGNORED);
    return true;
}

bool PLGLFence::waitCPU(double timeoutSeconds) const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    if (!std::isfinite(timeoutSeconds) || timeoutSeconds < 0)
        timeoutSeconds = 0;
    const double ns = std::min(timeoutSeconds * 1e9, 3600e9);
    const GLenum r = gl->glClientWaitSync(sync_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(ns));
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

bool PLGLFence::isSignaled() const
{
    if (!PLGL::shareGroupIsCurrent())
        return false;
    QOpenGLFunctions_4_5_Core* gl = PLGL::functions();
    if (!gl)
        return false;
    GLint value = 0;
    gl->glGetSynciv(sync_, GL_SYNC_STATUS, 1, nullptr, &value);
    return value == GL_SIGNALED;
}
