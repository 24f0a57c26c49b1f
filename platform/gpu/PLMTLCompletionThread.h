#pragma once
// The thread that waits for committed command buffers to finish on the GPU and then runs their
// completion handlers, in commit order. It has its own context of the share group, with which
// it also drains the device's deletion queue now and then.
// Started on the main thread (it needs a surface made there); submit() from any thread, without
// a lock or an allocation while fewer than the ring's jobs wait.
// On a software rasterizer (llvmpipe) a thread blocked on a fence is woken by each rasterizer
// thread as it ends its share of the scene, and those wakes slow the very scene it waits for: the
// thread then looks at the fence between short sleeps instead, and a caller waiting for a buffer
// (which waits on the fence itself) wakes it with nudge().
#include "platform/basics/PLHandOffRing.h"
#include "platform/basics/PLWakeSemaphore.h"

#include <atomic>
#include <memory>
#include <thread>

class PLGLFence;
class PLMTLCommandBuffer;
class PLMTLDevice;

class PLMTLCompletionThread {
public:
    explicit PLMTLCompletionThread(std::shared_ptr<PLMTLDevice> device);
    ~PLMTLCompletionThread();   // finishes the queued buffers (bounded wait), then joins

    // The buffer's handlers run once `fence` has signalled (at once for no fence).
    void submit(std::shared_ptr<PLMTLCommandBuffer> buffer, std::shared_ptr<PLGLFence> fence);
    void stop();
    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    // Makes a look at the fence waited for happen now (any thread, no lock).
    void nudge() { nudge_.signal(); }

private:
    void run();
    static void waitForFence(PLGLFence& fence);
    // waitForFence, or on a software rasterizer the looks between sleeps.
    void awaitFence(PLGLFence& fence);

    struct Job {
        std::shared_ptr<PLMTLCommandBuffer> buffer;
        std::shared_ptr<PLGLFence> fence;
    };
    std::weak_ptr<PLMTLDevice> device_;
    // In commit order. A full ring makes a committer wait for room.
    PLHandOffRing<Job, 1024> jobs_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> submitting_{0};   // inside submit: stop waits for them to leave
    std::atomic<bool> drained_{false};  // stopping and every submit left: the ring gets no more
    bool lookBetweenSleeps_ = false;      // set before the thread starts
    PLWakeSemaphore nudge_;
    std::thread thread_;
};
