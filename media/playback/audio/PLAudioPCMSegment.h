#pragma once
// One decoded piece of a movie audio track: planar 32-bit float samples starting at a movie frame
// (native rate, frame 0 = movie time 0), or a placeholder for silent frames with no samples.
// Immutable after creation apart from the access tick, an atomic the owning sample cache stamps
// from its readers and writers alike; so any thread holding a reference may read the samples
// without a lock.
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/foundation/MirxObject.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PLAudioPCMSegment : public MirxObject {
public:
    // frameCount is the buffer's valid length; the buffer is shared, not copied. Null without one.
    static std::shared_ptr<PLAudioPCMSegment> createWithStartFrame(int64_t startFrame,
                                                                   std::shared_ptr<PLAudioPCMBuffer> pcm);
    static std::shared_ptr<PLAudioPCMSegment> createSilenceWithStartFrame(int64_t startFrame, uint32_t frameCount);

    bool isSilence() const { return isSilence_; }
    uint32_t frameCount() const { return frameCount_; }
    int64_t startFrame() const { return startFrame_; }
    const std::shared_ptr<PLAudioPCMBuffer>& pcm() const { return pcm_; }
    uint64_t lastAccessTick() const { return lastAccessTick_.load(std::memory_order_relaxed); }
    void setLastAccessTick(uint64_t tick) { lastAccessTick_.store(tick, std::memory_order_relaxed); }

    // Capacity, not valid length, is what the memory costs: a short last segment counts as a full one.
    int64_t byteSize() const;

    PLAudioPCMSegment(bool isSilence, uint32_t frameCount, int64_t startFrame, std::shared_ptr<PLAudioPCMBuffer> pcm);

private:
    bool isSilence_ = false;
    uint32_t frameCount_ = 0;
    int64_t startFrame_ = 0;
    std::shared_ptr<PLAudioPCMBuffer> pcm_;
    std::atomic<uint64_t> lastAccessTick_{0};
};
