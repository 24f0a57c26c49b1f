/*
 * Hands out command buffers from a fixed set of slots, reusing one that only its slot still holds
 * and making an unkept buffer when no slot is free.
 */
#include "platform/gpu/PLMTLCommandQueue.h"

#include "platform/gpu/PLMTLCommandBuffer.h"
#include "platform/gpu/PLMTLCompletionThread.h"

PLMTLCommandQueue::PLMTLCommandQueue(QString label, std::shared_ptr<PLMTLCompletionThread> completion)
    : label_(std::move(label)), completion_(std::move(completion))
{
}

std::shared_ptr<PLMTLCommandBuffer> PLMTLCommandQueue::commandBuffer()
{
    // Round the slots, so that what a buffer let go uncommitted still holds does not wait long.
    const unsigned start = nextKept_.fetch_add(1, std::memory_order_relaxed);
    for (int i = 0; i < kKept; ++i) {
        Kept& k = kept_[(start + unsigned(i)) % unsigned(kKept)];
        // A slot another thread is looking at is skipped rather than waited for, which keeps this
        // free of locks.
        if (k.claimed.exchange(true, std::memory_order_acquire))
            continue;
        if (!k.buffer) {
            k.buffer.reset(new PLMTLCommandBuffer(weak_from_this(), completion_));
            k.buffer->keepRoom();
        } else if (k.buffer.use_count() != 1) {
            k.claimed.store(false, std::memory_order_release);
            continue;
        } else {
            // After the last holder's release of it.
            std::atomic_thread_fence(std::memory_order_acquire);
            k.buffer->reset();
        }
        // Copied before the claim is released: the count of 2 then tells the next thread that the
        // buffer is taken.
        std::shared_ptr<PLMTLCommandBuffer> buffer = k.buffer;
        k.claimed.store(false, std::memory_order_release);
        return buffer;
    }
    return std::shared_ptr<PLMTLCommandBuffer>(new PLMTLCommandBuffer(weak_from_this(), completion_));
}
