#pragma once
// A first-order filter per channel (shelf or low-pass, bilinear), run as a biquad whose second-order
// terms are zero. Buffers passed to processChannel need two writable samples in front of the first
// frame: the saved history is written there so the recursion runs without a branch.
// Thread affinity: one thread at a time (the audio thread of the vinyl response that owns it).
#include <cstdint>
#include <memory>

class PLAudioOnePoleFilter {
public:
    static constexpr uint32_t kMaxChannels = 8;

    // Null outside 1..8 channels; starts as a pass-through.
    static std::unique_ptr<PLAudioOnePoleFilter> create(uint32_t channelCount);
    // tan(pi * cutoff / sampleRate), or 0 when the sample rate is not above 0.
    static double gainForCutoff(double cutoff, double sampleRate);

    explicit PLAudioOnePoleFilter(uint32_t channelCount);

    // mix * input + (1 - mix) * low-pass at the gain's corner: above 1 boosts the treble.
    void setShelfWithMix(double mix, double gain);
    void setLowPassWithGain(double gain) { setShelfWithMix(0.0, gain); }
    void processChannel(uint32_t channel, float* input, float* output, uint32_t frameCount);
    void reset();
    uint32_t channelCount() const { return channelCount_; }

private:
    uint32_t channelCount_ = 0;
    float coef_[5] = {1, 0, 0, 0, 0}; // b0, b1, b2, a1, a2
    float histIn_[kMaxChannels][2] = {};
    float histOut_[kMaxChannels][2] = {};
};
