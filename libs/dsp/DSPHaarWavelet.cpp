/*
 * Splits sample pairs into sums in the front half and differences in the back half, or merges them
 * again, one level per call.
 */
#include "libs/dsp/DSPHaarWavelet.h"

#include <cstring>

std::shared_ptr<DSPHaarWavelet> DSPHaarWavelet::createWithData(const float* data, std::uint64_t count)
{
    auto wavelet = std::make_shared<DSPHaarWavelet>();
    wavelet->prepareWaveletFromData(data, count);
    return wavelet;
}

bool DSPHaarWavelet::processWavelet(float* x, std::uint64_t size)
{
    if (!x || size < 2)
        return false;
    // An odd last sample stays as it is: size 5 gives h = 2, and x[4] is not touched.
    const std::uint64_t h = size / 2;
    float* out = scratch(2 * h);
    for (std::uint64_t i = 0; i < h; ++i) {
        const float a = x[2 * i];
        const float b = x[2 * i + 1];
        out[i] = a + b;
        out[h + i] = b - a;
    }
    std::memcpy(x, out, static_cast<size_t>(2 * h) * sizeof(float));
    return true;
}

bool DSPHaarWavelet::processInverseWavelet(float* x, std::uint64_t size)
{
    if (!x || size < 2)
        return false;
    const std::uint64_t h = size / 2;
    float* out = scratch(2 * h);
    for (std::uint64_t i = 0; i < h; ++i) {
        const float s = x[i];
        const float d = x[h + i];
        out[2 * i] = (s - d) / 2.0f;
        out[2 * i + 1] = (s + d) / 2.0f;
    }
    std::memcpy(x, out, static_cast<size_t>(2 * h) * sizeof(float));
    return true;
}
