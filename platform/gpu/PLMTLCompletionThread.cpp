#include "platform/gpu/PLMTLCompletionThread.h"

#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLGLThreadContext.h"
#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLDevice.h"

#include <pthread.h>

PLMTLCompletionThread::PLMTLCompletionThread(std::shared_ptr<PLMTLDevice> device) : device_(device)
{
    if (device)
        device->reserveSurfaces(PLMTLDevice::defaultSpareSurfaces);
    thread_ = std::thread([this] { run(); });
}

PLMTLCompletionThread::~PLMTLCompletionThread()
{
    stop();
}

void PLMTLCompletionThread::stop()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void PLMTLCompletionThread::submit(std::shared_ptr<PLMTLCommandBuffer> buffer, std::shared_ptr<PLGLFence> fence)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!stopping_) {
            jobs_.push_back({std::move(buffer), std::move(fence)});
            buffer = nullptr;
        }
    }
    if (buffer) {   // stopped: nobody will wait, so finish it here
        buffer->_complete();
        return;
    }
    wake_.notify_one();
}

void PLMTLCompletionThread::run()
{
    pthread_setname_np(pthread_self(), "PLGPUCompletion");
    const bool haveContext = PLGLThreadContext::makeCurrentForThisThread();
    int sinceDrain = 0;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait_for(g, std::chrono::milliseconds(250), [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                if (stopping_)
                    break;
                if (haveContext)
                    if (auto d = device_.lock())
                        d->deletionQueue().drain();
                continue;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        if (job.fence && haveContext) {
            // Bounded waits so that a lost GPU never wedges shutdown.
            int tries = 0;
            while (!job.fence->waitCPU(0.1) && ++tries < 50) {
            }
            if (tries >= 50)
                PLLog("ERR: command buffer did not complete within 5 s; running its handlers anyway");
        }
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
