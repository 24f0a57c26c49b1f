#include "platform/gpu/PLMTLCompletionThread.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"

#include <algorithm>
#include <pthread.h>

PLMTLCompletionThread::PLMTLCompletionThread(std::shared_ptr<PLMTLDevice> device) : device_(device)
{
    if (device) {
        device->reserveSurfaces(PLMTLDevice::defaultSpareSurfaces);
        lookBetweenSleeps_ = device->isSoftwareRenderer();
    }
    thread_ = std::thread([this] { run(); });
}

PLMTLCompletionThread::~PLMTLCompletionThread()
{
    stop();
}

void PLMTLCompletionThread::stop()
{
    stopping_.store(true, std::memory_order_seq_cst);
    // A submit that saw it running has pushed before it left: the thread finishes that job too.
    while (submitting_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    drained_.store(true, std::memory_order_seq_cst);
    jobs_.wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void PLMTLCompletionThread::submit(std::shared_ptr<PLMTLCommandBuffer> buffer, std::shared_ptr<PLGLFence> fence)
{
    submitting_.fetch_add(1, std::memory_order_seq_cst);
    if (!stopping_.load(std::memory_order_seq_cst)) {
        Job job{std::move(buffer), std::move(fence)};
        // Full only when the GPU is far behind; the completion thread itself cannot wait for room.
        while (!jobs_.tryPush(std::move(job)) && !isCurrentThread())
            std::this_thread::yield();
        buffer = std::move(job.buffer);   // still here only when refused
        // Full on the completion thread itself: finished here once the GPU is done with it, ahead
        // of the jobs still queued.
        if (buffer && job.fence)
            waitForFence(*job.fence);
    }
    submitting_.fetch_sub(1, std::memory_order_seq_cst);
    if (buffer)   // stopped (nobody will wait) or full on this thread: finish it here
        buffer->_complete();
}

void PLMTLCompletionThread::waitForFence(PLGLFence& fence)
{
    if (!PLGL::shareGroupIsCurrent())   // a thread without GL cannot wait on it
        return;
    // Bounded waits so that a lost GPU never wedges shutdown.
    int tries = 0;
    while (!fence.waitCPU(0.1) && ++tries < 50) {
    }
    if (tries >= 50)
        PLLog("ERR: command buffer did not complete within 5 s; running its handlers anyway");
}

void PLMTLCompletionThread::awaitFence(PLGLFence& fence)
{
    if (!lookBetweenSleeps_) {
        waitForFence(fence);
        return;
    }
    if (!PLGL::shareGroupIsCurrent())
        return;
    // A look does not wait (nor wake with the rasterizer); the sleeps grow to a millisecond, and
    // the same 5 s bound holds.
    double pause = 50e-6, slept = 0.0;
    while (!fence.waitCPU(0.0)) {
        if (slept >= 5.0) {
            PLLog("ERR: command buffer did not complete within 5 s; running its handlers anyway");
            return;
        }
        nudge_.wait(pause);
        slept += pause;
        pause = std::min(pause * 2.0, 1e-3);
    }
}

void PLMTLCompletionThread::run()
{
    pthread_setname_np(pthread_self(), "PLGPUCompletion");
    const bool haveContext = PLGLThreadContext::makeCurrentForThisThread();
    int sinceDrain = 0;
    for (;;) {
        Job job;
        if (!jobs_.tryPop(job)) {
            // Only once every submit has left: one that saw the thread running may still push.
            if (drained_.load(std::memory_order_acquire) && !jobs_.tryPop(job))
                break;
            if (!job.buffer) {
                if (!jobs_.waitFor(250) && haveContext)
                    if (auto d = device_.lock())
                        d->deletionQueue().drain();
                continue;
            }
        }
        if (job.fence)
            awaitFence(*job.fence);
        job.buffer->_complete();
        job = Job();
        if (++sinceDrain >= 32 && haveContext) {
            sinceDrain = 0;
            if (auto d = device_.lock())
                d->deletionQueue().drain();
        }
    }
    PLGLThreadContext::releaseForThisThread();
}
