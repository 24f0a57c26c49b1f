#pragma once
// The render thread's side of a recording: the tap's frames and their arrival times go into a ring
// of slots made up front, and the recorder's frame thread takes them out in order for the frame
// step. take() neither locks, allocates nor logs; a full ring refuses the frame and counts it, for
// the running take too (the step counts the frames it takes).
//
// Threads: take() on whatever thread publishes the tap's frame; the step on the ring's own thread;
// stop() and the destructor anywhere but the step (from the step the thread is left to end).
#include "io/video-out/models/VCTakeCounter.h"
#include "platform/basics/PLHandOffRing.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class PLMTLTextureImage;

class VCFrameRing {
public:
    struct Arrival {
        std::shared_ptr<PLMTLTextureImage> frame;
        qint64 ns = 0;   // steady clock
    };
    static constexpr std::size_t kSlots = 8;

    // `step` runs on the ring's thread for every frame taken, in order; the frame is released there.
    VCFrameRing(VCTakeCounter& counter, std::function<void(Arrival&)> step);
    ~VCFrameRing();
    VCFrameRing(const VCFrameRing&) = delete;
    VCFrameRing& operator=(const VCFrameRing&) = delete;

    // Render thread. False when the ring was full (or stopped).
    bool take(const std::shared_ptr<PLMTLTextureImage>& frame, qint64 arrivalNs);
    void stop();

    long refused() const;          // since the ring was made
    std::size_t waiting() const;   // taken and not yet through the step

    // Tests: the step waits this long before each frame, as on a machine too busy to keep up.
    static void setStepDelayForTests(int milliseconds);

private:
    VCTakeCounter& counter_;
    std::unique_ptr<PLHandOffWorker<Arrival, kSlots>> worker_;
    static std::atomic<int> stepDelayMs_;
};
