#pragma once
// A stretch kernel that hands every call on to another and counts the buffers and primings it is
// asked for. With `readStraight` false it hides that the kernel passes its input through at unity,
// so that a renderer drives it at rate 1 as one that always runs its kernel.
#include "media/playback/stretch/PLAudioStretchKernel.h"

#include <memory>
#include <utility>

class PLAudioCountingKernel final : public PLAudioStretchKernel {
public:
    PLAudioCountingKernel(std::shared_ptr<PLAudioStretchKernel> inner, bool readStraight)
        : inner_(std::move(inner)), readStraight_(readStraight)
    {
    }

    int64_t buffers = 0;
    int64_t primings = 0;

    void processInput(const float* const* input, int32_t inputFrames, float* const* output,
                      int32_t outputFrames) override
    {
        ++buffers;
        inner_->processInput(input, inputFrames, output, outputFrames);
    }
    void setTransposeFactor(double factor) override { inner_->setTransposeFactor(factor); }
    bool transposes() const override { return inner_->transposes(); }
    int32_t outputSeekLengthForRate(double rate) const override { return inner_->outputSeekLengthForRate(rate); }
    void outputSeekWithInput(const float* const* input, int32_t inputFrames) override
    {
        ++primings;
        inner_->outputSeekWithInput(input, inputFrames);
    }
    void reset() override { inner_->reset(); }
    uint32_t channelCount() const override { return inner_->channelCount(); }
    int32_t inputLatencyFrames() const override { return inner_->inputLatencyFrames(); }
    int32_t outputLatencyFrames() const override { return inner_->outputLatencyFrames(); }
    bool primeIsExpensive() const override { return inner_->primeIsExpensive(); }
    int32_t outputSeekPrerollFrames() const override { return inner_->outputSeekPrerollFrames(); }
    bool passesThroughAtUnity() const override { return readStraight_ && inner_->passesThroughAtUnity(); }
    int64_t passThroughBacklog() const override { return readStraight_ ? inner_->passThroughBacklog() : -1; }

private:
    std::shared_ptr<PLAudioStretchKernel> inner_;
    bool readStraight_;
};
