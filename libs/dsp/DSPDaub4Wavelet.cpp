/*
 * Performs one level of a four-tap wavelet transform in place, and its inverse. The forward step
 * stores h = size / 2 smooth values in the front half of the array and h detail values behind
 * them, the layout the inverse reads. Both build their result in scratch memory and copy it back
 * at the end, because writing directly would destroy values that later pairs still need.
 */
#include "libs/dsp/DSPDaub4Wavelet.h"

#include <cstring>

namespace {

// (1±√3)/(4√2) and (3±√3)/(4√2)
constexpr float C0 = 0.48296291314453414f;
constexpr float C1 = 0.83651630373780790f;
constexpr float C2 = 0.22414386804201339f;
constexpr float C3 = -0.12940952255126037f;

} // namespace

const float DSPDaub4Wavelet::kForwardSmooth[4] = {C0, C1, C2, C3};
// The smooth taps reversed with alternating signs. They sum to 0, so a constant input of 1 gives
// details of 0 and smooth values of about 1.414.
const float DSPDaub4Wavelet::kForwardDetail[4] = {C3, -C2, C1, -C0};
// The inverse tables are the forward taps regrouped by output sample, in the order S[i-1], D[i-1],
// S[i], D[i]. Changing a forward table means changing these too.
const float DSPDaub4Wavelet::kInverseEven[4] = {C2, C1, C0, C3};
const float DSPDaub4Wavelet::kInverseOdd[4] = {C3, -C0, C1, -C2};

std::shared_ptr<DSPDaub4Wavelet> DSPDaub4Wavelet::createWithData(const float* data, std::uint64_t count)
{
    auto wavelet = std::make_shared<DSPDaub4Wavelet>();
    wavelet->prepareWaveletFromData(data, count);
    return wavelet;
}

bool DSPDaub4Wavelet::processWavelet(float* x, std::uint64_t size)
{
    if (!x || size < 5)
        return false;
    const std::uint64_t h = size / 2;
    float* out = scratch(2 * h);
    const float* s = kForwardSmooth;
    const float* d = kForwardDetail;
    // All but the last pair read inside the array; the last wraps to x[0] and x[1].
    for (std::uint64_t i = 0; i + 1 < h; ++i) {
        const float* p = x + 2 * i;
        out[i] = s[0] * p[0] + s[1] * p[1] + s[2] * p[2] + s[3] * p[3];
        out[h + i] = d[0] * p[0] + d[1] * p[1] + d[2] * p[2] + d[3] * p[3];
    }
    const std::uint64_t j = 2 * (h - 1);
    // For size 8, h is 4 and j is 6, so this reads x[6], x[7], x[0] and x[1].
    const float a = x[j % size], b = x[(j + 1) % size], c = x[(j + 2) % size], e = x[(j + 3) % size];
    out[h - 1] = s[0] * a + s[1] * b + s[2] * c + s[3] * e;
    out[2 * h - 1] = d[0] * a + d[1] * b + d[2] * c + d[3] * e;
    std::memcpy(x, out, static_cast<size_t>(2 * h) * sizeof(float));
    return true;
}

bool DSPDaub4Wavelet::processInverseWavelet(float* x, std::uint64_t size)
{
    if (!x || size < 4)
        return false;
    const std::uint64_t h = size / 2;
    float* out = scratch(2 * h);
    const float* S = x;
    const float* D = x + h;
    const float* ev = kInverseEven;
    const float* od = kInverseOdd;
    // The last forward pair wrapped round to the first two samples, so rebuilding them takes S[h -
    // 1] and D[h - 1] as their predecessors.
    out[0] = ev[0] * S[h - 1] + ev[1] * D[h - 1] + ev[2] * S[0] + ev[3] * D[0];
    out[1] = od[0] * S[h - 1] + od[1] * D[h - 1] + od[2] * S[0] + od[3] * D[0];
    for (std::uint64_t i = 1; i < h; ++i) {
        out[2 * i] = ev[0] * S[i - 1] + ev[1] * D[i - 1] + ev[2] * S[i] + ev[3] * D[i];
        out[2 * i + 1] = od[0] * S[i - 1] + od[1] * D[i - 1] + od[2] * S[i] + od[3] * D[i];
    }
    std::memcpy(x, out, static_cast<size_t>(2 * h) * sizeof(float));
    return true;
}
