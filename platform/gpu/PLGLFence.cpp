#include "platform/gpu/PLGLFence.h"

#include "platform/basics/PLHandOffRing.h"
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

// Fences made ahead and handed out again when only this holds them, in chunks: a chunk more is
// made on a worker of its own once a look had to go far for a free one (textures keep their last
// write's fence, so many may be held at once). Never let go: their syncs go with the process,
// and no context need be current at exit.
struct PLGLFence::Kept {
    static constexpr int kPerChunk = 256;
    static constexpr int kMaxChunks = 64;
    struct Slot {
        std::atomic<bool> claimed{false};   // one thread rearms the slot's fence at a time
        std::shared_ptr<PLGLFence> fence;   // made with the slots, never replaced
    };
    struct Chunk {
        Chunk()
        {
            for (auto& slot : all)
                slot.fence.reset(new PLGLFence(nullptr, nullptr, nullptr));
        }
        std::array<Slot, kPerChunk> all;
    };
    Kept() : grower([this](int&) { grow(); }) { grow(); }
    // On the worker (and once when made): one chunk more, seen by looks from then on.
    void grow()
    {
        const int n = chunkCount.load(std::memory_order_relaxed);
        if (n >= kMaxChunks)
            return;
        chunks[size_t(n)] = new Chunk;
        chunkCount.store(n + 1, std::memory_order_release);
        growing.store(false, std::memory_order_release);
    }
    // Any thread, a real-time one too: asks the worker for a chunk more, once until it is made.
    void askToGrow()
    {
        if (chunkCount.load(std::memory_order_relaxed) >= kMaxChunks || growing.exchange(true, std::memory_order_acq_rel))
            return;
        if (!grower.tryPush(1))
            growing.store(false, std::memory_order_release);
    }
    std::array<Chunk*, kMaxChunks> chunks{};
    std::atomic<int> chunkCount{0};
    std::atomic<unsigned> next{0};
    std::atomic<bool> growing{false};
    PLHandOffWorker<int, 2> grower;   // last: ends first, before the chunks it fills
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
    const int chunks = kept->chunkCount.load(std::memory_order_acquire);
    const unsigned total = unsigned(chunks) * unsigned(Kept::kPerChunk);
    const unsigned start = kept->next.fetch_add(1, std::memory_order_relaxed);
    for (unsigned i = 0; i < total; ++i) {
        // Half of them looked at and all held: more are made off this thread for next time.
        if (i == total / 2)
            kept->askToGrow();
        const unsigned at = (start + i) % total;
        Kept::Slot& slot = kept->chunks[at / Kept::kPerChunk]->all[at % Kept::kPerChunk];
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
    kept->askToGrow();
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
