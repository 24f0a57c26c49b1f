/*
 * Designs second-order filter sections and runs them over samples. The two halves meet in an array
 * of five doubles in the order b0, b1, b2, a1, a2: cookbook fills it with a checked set or a
 * pass-through, and run reads it back. Nothing is kept here between calls; the filter's memory is
 * the caller's state array, one per channel and section.
 */
#include "audio/PLAudioBiquadMaths.h"

#include <algorithm>
#include <cmath>

namespace PLAudioBiquadMaths {

namespace {

constexpr float kSampleLimit = 1.0e6f;

void passThrough(double out[5])
{
    out[0] = 1.0;
    out[1] = out[2] = out[3] = out[4] = 0.0;
}

// The finite test comes before the clamp, which would turn an infinity into 1e6 and let NaN
// through into the feedback.
float clean(float s)
{
    return std::isfinite(s) ? std::clamp(s, -kSampleLimit, kSampleLimit) : 0.f;
}

} // namespace

void cookbook(int64_t mode, float frequency, float widthOctaves, float sampleRate, double out[5])
{
    if (!(sampleRate > 0) || !std::isfinite(sampleRate)) {
        passThrough(out);
        return;
    }
    const float f = std::isnan(frequency) ? 1000.f : std::clamp(frequency, 1.f, 0.49f * sampleRate);
    const float width = std::isnan(widthOctaves) ? 0.5f : std::clamp(widthOctaves, 0.001f, 10.f);
    const float w0 = 6.2831855f * f / sampleRate;
    const float s = std::sin(w0);
    const float c = std::cos(w0);
    const float alpha = s * std::sinh(0.3465736f * width * w0 / s);
    float b0, b1, b2;
    switch (mode) {
    case 0:
        b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
        break;
    case 1:
        b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
        break;
    case 3:
        b0 = 1, b1 = -2 * c, b2 = 1;
        break;
    default:
        b0 = alpha, b1 = 0, b2 = -alpha;
        break;
    }
    const float a0 = std::max(1 + alpha, 0.000001f);
    const float a1 = -2 * c;
    const float a2 = 1 - alpha;
    const double k[5] = {double(b0) / a0, double(b1) / a0, double(b2) / a0, double(a1) / a0, double(a2) / a0};
    // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    const bool finite = std::all_of(k, k + 5, [](double v) { return std::isfinite(v); });
    // Extreme settings end here. At 48 kHz, 1 Hz and 0.001 octave round to a1 = -2 and a2 just
    // under 1, so |a1| < 1 + a2 fails; 23520 Hz and 10 octaves overflow alpha, and b0 / a0 is NaN.
    if (!finite || !(std::fabs(k[4]) < 1.0) || !(std::fabs(k[3]) < 1.0 + k[4])) {
        passThrough(out);
        return;
    }
    std::copy(k, k + 5, out);
}

float run(const double coeffs[5], float state[4], const float* in, uint32_t stride, float* out, uint32_t frames)
{
    const double b0 = coeffs[0], b1 = coeffs[1], b2 = coeffs[2], a1 = coeffs[3], a2 = coeffs[4];
    double x1 = state[0], x2 = state[1], y1 = state[2], y2 = state[3];
    double largest = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double x = clean(in[size_t(i) * stride]);
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value moves first, or both would hold the newest. Since history lives in
        // locals, in and out may be the same buffer.
        x2 = x1, x1 = x;
        y2 = y1, y1 = y;
        largest = std::max(largest, std::fabs(y));
        if (out)
            out[size_t(i) * stride] = float(y);
    }
    // std::max drops a NaN second argument, so largest alone would miss one; y1 and y2 reveal it.
    if (!std::isfinite(y1) || !std::isfinite(y2) || !std::isfinite(largest)) {
        state[0] = state[1] = state[2] = state[3] = 0.f;
        return 0.f;
    }
    state[0] = float(x1), state[1] = float(x2), state[2] = float(y1), state[3] = float(y2);
    return float(largest);
}

float largestMagnitude(const float* samples, uint32_t frames)
{
    float largest = 0;
    for (uint32_t i = 0; i < frames; ++i)
        if (std::isfinite(samples[i]))
            largest = std::max(largest, std::fabs(samples[i]));
    return largest;
}

} // namespace PLAudioBiquadMaths
