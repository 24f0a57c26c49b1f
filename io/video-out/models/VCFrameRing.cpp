/*
 * Moves frames from the publishing thread to a worker thread through a fixed ring, and tells the
 * running take about frames that found no slot. Frames that get in are left for the step to count.
 */
#include "io/video-out/models/VCFrameRing.h"

#include "platform/gpu/PLMTLTextureImage.h"

#include <chrono>
#include <thread>

std::atomic<int> VCFrameRing::stepDelayMs_{0};

VCFrameRing::VCFrameRing(VCTakeCounter& counter, std::function<void(Arrival&)> step) : counter_(counter)
{
    worker_ = std::make_unique<PLHandOffWorker<Arrival, kSlots>>([step = std::move(step)](Arrival& a) {
        if (const int ms = stepDelayMs_.load(std::memory_order_relaxed); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        step(a);
    });
}

VCFrameRing::~VCFrameRing()
{
    stop();
}

bool VCFrameRing::take(const std::shared_ptr<PLMTLTextureImage>& frame, qint64 arrivalNs)
{
    if (!frame || !worker_)
        return false;
    // A copy of the hold, no allocation: the slot was made with the ring.
    if (worker_->tryPush(Arrival{frame, arrivalNs}))
        return true;
    // Between takes a refusal shows in refused() but in no take's counts.
    if (counter_.running())
        counter_.frameRefused();
    return false;
}

void VCFrameRing::stop()
{
    // The worker object is kept after the stop, so refused() and waiting() can still be read.
    if (worker_)
        worker_->stop();
}

long VCFrameRing::refused() const
{
    return worker_ ? worker_->dropped() : 0;
}

std::size_t VCFrameRing::waiting() const
{
    return worker_ ? worker_->waiting() : 0;
}

void VCFrameRing::setStepDelayForTests(int milliseconds)
{
    stepDelayMs_.store(std::max(0, milliseconds), std::memory_order_relaxed);
}
