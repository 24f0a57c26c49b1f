#pragma once
// Signals and measurements shared by the stretch kernels' tests.
#include "media/playback/stretch/PLAudioStretchKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace stretchtest {

inline std::vector<float> sine(int64_t frames, double freq, double rate, double amp, int64_t from = 0)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        v[size_t(i)] = float(amp * std::sin(2.0 * M_PI * freq * double(i + from) / rate));
    return v;
}

inline std::vector<float> noise(int64_t frames, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames));
    for (float& x : v)
        x = d(gen);
    return v;
}

// Tone bursts every `period` frames from period / 2 on, with sharp onsets after silence and 20 ms
// fade-outs (so that only onsets are sharp).
inline std::vector<float> bursts(int64_t frames, int64_t period, int64_t length, double freq, double rate)
{
    std::vector<float> v(static_cast<size_t>(frames), 0.0f);
    const double fadeFrames = 0.02 * rate;
    for (int64_t start = period / 2; start + length < frames; start += period)
        for (int64_t i = 0; i < length; ++i) {
            const double fade = std::min(1.0, double(length - i) / fadeFrames);
            v[size_t(start + i)] = float(0.5 * fade * std::sin(2.0 * M_PI * freq * double(i) / rate));
        }
    return v;
}

// Frames an onset may move by: it lands on the hop grid of the kernel (1 024 at most at 48 kHz).
constexpr double kOnsetSlack = 1100;

// Frames where the magnitude first reaches `threshold` after at least `quiet` frames below it.
inline std::vector<int64_t> onsets(const std::vector<float>& v, float threshold, int64_t quiet)
{
    std::vector<int64_t> found;
    int64_t below = quiet;
    for (size_t i = 0; i < v.size(); ++i) {
        if (std::abs(v[i]) >= threshold) {
            if (below >= quiet)
                found.push_back(int64_t(i));
            below = 0;
        } else {
            ++below;
        }
    }
    return found;
}

inline double rms(const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

// Frequency from the mean distance of rising zero crossings (interpolated).
inline double frequency(const std::vector<float>& v, size_t from, size_t to, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (v[i - 1] < 0 && v[i] >= 0) {
            const double t = double(i - 1) + double(-v[i - 1]) / double(v[i] - v[i - 1]);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? rate * (crossings - 1) / (last - first) : 0.0;
}

inline double maxAbs(const std::vector<float>& v, size_t from, size_t to)
{
    double m = 0;
    for (size_t i = from; i < to; ++i)
        m = std::max(m, double(std::abs(v[i])));
    return m;
}

// Drives a kernel as the renderer does: primes at input frame 0, then feeds rate input frames per
// output frame (carrying the fraction) in blocks, every channel the same signal. The input must be
// long enough. Returns the output of channel `channel`.
inline std::vector<float> stretch(PLAudioStretchKernel& k, const std::vector<float>& input, double rate,
                                  int64_t outputFrames, int32_t block = 512, uint32_t channel = 0)
{
    const uint32_t ch = k.channelCount();
    std::vector<const float*> in(ch);
    std::vector<std::vector<float>> outBufs(ch, std::vector<float>(size_t(block)));
    std::vector<float*> out(ch);
    for (uint32_t c = 0; c < ch; ++c)
        out[c] = outBufs[c].data();
    const int32_t L = k.outputSeekLengthForRate(rate);
    for (uint32_t c = 0; c < ch; ++c)
        in[c] = input.data();
    k.outputSeekWithInput(in.data(), L);
    int64_t readPos = L;
    double carry = 0;
    std::vector<float> result;
    while (int64_t(result.size()) < outputFrames) {
        const double span = block * rate + carry;
        const int32_t n = int32_t(std::floor(span));
        carry = span - n;
        for (uint32_t c = 0; c < ch; ++c)
            in[c] = input.data() + readPos;
        readPos += n;
        k.processInput(in.data(), n, out.data(), block);
        result.insert(result.end(), outBufs[channel].begin(), outBufs[channel].end());
    }
    result.resize(size_t(outputFrames));
    return result;
}

}   // namespace stretchtest
