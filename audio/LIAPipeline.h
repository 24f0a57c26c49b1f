#pragma once
// The conversion road of one live input: device buffers are folded from the device's channels to
// the mix layout at the device rate, converted to the output rate and queued in a lock-free ring;
// the output side takes converted frames into `scratch` and assembles render requests in
// `assembly`. One pipeline per combination of input format, mix format and frame limits; made
// off the audio threads (it allocates), never changed afterwards.
// Threads: one input thread (clearInputBuffer, pushAudioBuffer, numberOfAvailableOutputFrames) and
// one output thread (writeOutputToScratch, scratch, assembly); neither allocates, locks or waits.
// A clear of the input is seen by the output side, which then drops what was queued before it and
// waits for the pre-roll again.
#include "platform/audio/PLAudioChannelFold.h"
#include "platform/audio/PLAudioConverter.h"
#include "platform/audio/PLAudioFormatDescription.h"
#include "platform/audio/PLAudioRingBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PLAudioPCMBuffer;

class LIAPipeline {
public:
    // None when the fold's channels do not match the input's and the mix format's, when the mix
    // format is not planar float or when a frame limit is 0.
    static std::shared_ptr<LIAPipeline> create(const PLAudioFormat& inputFormat,
                                               const std::shared_ptr<const PLAudioChannelFold>& fold,
                                               const PLAudioFormat& mixFormat, uint32_t maxInputFrames,
                                               uint32_t maxOutputFrames);
    ~LIAPipeline();
    LIAPipeline(const LIAPipeline&) = delete;
    LIAPipeline& operator=(const LIAPipeline&) = delete;

    uint32_t maxInputFrames() const { return maxInputFrames_; }
    uint32_t maxOutputFrames() const { return maxOutputFrames_; }
    uint32_t mixChannelCount() const { return mixChannelCount_; }
    // The device format it folds from.
    const PLAudioFormat& sourceFormat() const { return sourceFormat_; }
    const PLAudioFormat& mixFormat() const { return mixFormat_; }
    const std::shared_ptr<const PLAudioChannelFold>& fold() const { return fold_; }
    // Converted frames the output side waits for after a clear before it hands any out.
    double prerollAmount() const { return preroll_; }
    // Most converted frames that may wait before the input is discarded.
    double overrunGateFrames() const { return overrunGate_; }

    // Input thread. False (nothing queued) for a buffer that is not of the source format or too long.
    bool pushAudioBuffer(const PLAudioPCMBuffer& buffer);
    void clearInputBuffer();
    double numberOfAvailableOutputFrames() const;

    // Output thread: moves up to scratch's capacity of converted frames into scratch (its frame
    // length) when at least `needed` wait; 0 (nothing taken) otherwise.
    uint32_t writeOutputToScratch(uint32_t needed);
    PLAudioPCMBuffer& scratch() { return *scratch_; }
    PLAudioPCMBuffer& assembly() { return *assembly_; }

    // Marks the pipeline as out of use (it may still be read by a thread that took it before).
    void retire() { retired_.store(true); }
    bool retired() const { return retired_.load(); }

private:
    LIAPipeline() = default;

    uint32_t maxInputFrames_ = 0;
    uint32_t maxOutputFrames_ = 0;
    uint32_t mixChannelCount_ = 0;
    PLAudioFormat sourceFormat_;
    PLAudioFormat mixFormat_;
    std::shared_ptr<const PLAudioChannelFold> fold_;
    double preroll_ = 0;
    double overrunGate_ = 0;
    std::atomic<bool> retired_{false};

    // Input side.
    std::unique_ptr<PLAudioRateConverter> rate_;
    std::vector<float> folded_;        // planar, mix channels × maxInputFrames
    std::vector<float*> foldedPlanes_;
    std::vector<float> interleaved_;   // mix channels × maxInputFrames
    std::vector<float> converted_;     // mix channels × the converter's most output
    std::size_t convertedCapacity_ = 0;
    std::unique_ptr<PLAudioRingBuffer> ring_;
    std::atomic<uint64_t> written_{0};     // frames ever queued
    std::atomic<uint64_t> clearMark_{0};   // written_ at the last clear
    std::atomic<uint64_t> clears_{0};

    // Output side.
    uint64_t seenClears_ = 0;
    uint64_t read_ = 0;   // frames ever taken from the ring
    bool primed_ = false;
    std::vector<float> readBack_;   // mix channels × maxOutputFrames
    std::shared_ptr<PLAudioPCMBuffer> scratch_;
    std::shared_ptr<PLAudioPCMBuffer> assembly_;
};
