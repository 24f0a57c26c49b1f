/*
 * Runs a first-order recursive filter over one channel at a time. One coefficient set serves every
 * channel, while each channel keeps its own last two input and output samples, so consecutive
 * buffers join without a break. Coefficients take effect from the next processChannel call;
 * changing them leaves the history alone, and reset clears only the history.
 */
#include "media/playback/audio/PLAudioOnePoleFilter.h"

#include <cmath>
#include <numbers>

std::unique_ptr<PLAudioOnePoleFilter> PLAudioOnePoleFilter::create(uint32_t channelCount)
{
    if (channelCount < 1 || channelCount > kMaxChannels)
        return nullptr;
    return std::make_unique<PLAudioOnePoleFilter>(channelCount);
}

PLAudioOnePoleFilter::PLAudioOnePoleFilter(uint32_t channelCount) : channelCount_(channelCount)
{
    setShelfWithMix(1.0, 1.0);
}

double PLAudioOnePoleFilter::gainForCutoff(double cutoff, double sampleRate)
{
    // The negated test also turns away a NaN rate.
    if (!(sampleRate > 0.0))
        return 0.0;
    return std::tan(std::numbers::pi * cutoff / sampleRate);
}

void PLAudioOnePoleFilter::setShelfWithMix(double mix, double gain)
{
    // With gain 1 and mix 1, k and lp are both 0, so b0 is 1 and the rest vanish: the
    // constructor's pass-through.
    const double k = (1.0 - gain) / (1.0 + gain);
    const double lp = (1.0 - mix) * gain / (gain + 1.0);
    coef_[0] = float(lp + mix);
    coef_[1] = float(lp - mix * k);
    coef_[2] = 0.0f;
    coef_[3] = float(-k);
    coef_[4] = 0.0f;
}

void PLAudioOnePoleFilter::processChannel(uint32_t channel, float* input, float* output, uint32_t frameCount)
{
    if (frameCount == 0 || !input || !output || channel >= channelCount_)
        return;
    input[-2] = histIn_[channel][0];
    input[-1] = histIn_[channel][1];
    output[-2] = histOut_[channel][0];
    output[-1] = histOut_[channel][1];
    const float b0 = coef_[0], b1 = coef_[1], b2 = coef_[2], a1 = coef_[3], a2 = coef_[4];
    for (uint32_t n = 0; n < frameCount; ++n) {
        // Signed, because in uint32_t 0 - 1 would wrap to 4294967295 instead of reaching the
        // history at -1.
        const int64_t i = int64_t(n);
        output[i] = b0 * input[i] + b1 * input[i - 1] + b2 * input[i - 2] - a1 * output[i - 1] - a2 * output[i - 2];
    }
    // With a single frame this index is -1, so the newer of the old history samples moves down to
    // the older slot.
    histIn_[channel][0] = input[int64_t(frameCount) - 2];
    histIn_[channel][1] = input[int64_t(frameCount) - 1];
    histOut_[channel][0] = output[int64_t(frameCount) - 2];
    histOut_[channel][1] = output[int64_t(frameCount) - 1];
}

void PLAudioOnePoleFilter::reset()
{
    for (auto& h : histIn_)
        h[0] = h[1] = 0.0f;
    for (auto& h : histOut_)
        h[0] = h[1] = 0.0f;
}
