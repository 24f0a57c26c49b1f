#pragma once
// Converts a stream of planar float buffers of one rate to another rate (same channel count) and
// buffers the result, so that a consumer can take blocks of its own size: the producer pushes
// whatever its device delivers, the consumer takes exactly N frames once N are there.
// Threads: one producer (pushAudioBuffer, clearInputBuffer) and one consumer (the output calls)
// at a time, on different threads if need be; nothing allocates or locks after creation.
// Time stamps are not kept: the output is one continuous stream.
#include "platform/audio/PLAudioConverter.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioRingBuffer.h"

#include <atomic>
#include <memory>
#include <vector>

class PLAudioPCMBuffer;
class PLAudioTime;

class PLBufferedAVAudioConverter {
public:
    // Null unless both formats are planar float with the same channel count, and both frame
    // counts are above 0.
    static std::shared_ptr<PLBufferedAVAudioConverter> create(const PLAudioFormat& fromFormat, const PLAudioFormat& toFormat,
                                                              uint32_t maxInputFrames, uint32_t maxOutputFrames);

    const PLAudioFormat& inputFormat() const { return from_; }
    const PLAudioFormat& outputFormat() const { return to_; }
    uint32_t maxInputFrames() const { return maxInput_; }
    uint32_t maxOutputFrames() const { return maxOutput_; }
    // Silent frames the output starts with (and starts with again after clearInputBuffer).
    uint32_t prerollAmount() const { return preroll_.load(); }
    void setPrerollAmount(uint32_t frames);

    // Converts and buffers; false (nothing buffered) for another format, a buffer longer than
    // maxInputFrames, or after prepareToBeDeleted. What does not fit in the buffer is lost.
    bool pushAudioBuffer(const PLAudioPCMBuffer& buffer, const PLAudioTime* withTimeStamp = nullptr);
    // An output call: a clear asked for by the producer takes effect here too, so that a consumer
    // that waits for whole blocks sees the frames pushed after it.
    uint32_t numberOfAvailableOutputFrames();
    // Forgets the buffered stream (the next output starts with the preroll again).
    void clearInputBuffer();
    // Exactly `frameCount` converted frames in the converter's own buffer (valid until the next
    // call), or null when fewer are buffered or it is more than maxOutputFrames.
    const PLAudioPCMBuffer* getOutputAudioBufferWithFrameCount(uint32_t frameCount);
    // Fills up to the buffer's capacity from what is buffered and sets its length; false when
    // nothing was written or the buffer's format is not the output format.
    bool writeOutputToBuffer(PLAudioPCMBuffer& buffer);
    void prepareToBeDeleted() { deleted_.store(true); }

private:
    PLBufferedAVAudioConverter(const PLAudioFormat& from, const PLAudioFormat& to, uint32_t maxInput, uint32_t maxOutput);
    uint32_t readInto(float* const* planes, uint32_t frames);
    void applyPendingClear();

    PLAudioFormat from_, to_;
    uint32_t channels_;
    uint32_t maxInput_, maxOutput_;
    std::atomic<uint32_t> preroll_{0};
    std::atomic<bool> deleted_{false};
    std::atomic<bool> clearPending_{false};   // set by the producer, applied by the consumer
    std::atomic<bool> resetConverter_{true};  // the producer restarts the rate converter
    PLAudioRateConverter rate_;
    std::vector<float> inScratch_, outScratch_, readScratch_;
    PLAudioRingBuffer fifo_;
    std::shared_ptr<PLAudioPCMBuffer> output_;
};
