#pragma once
// Phases of a spectrum and a spectrum from magnitudes and phases, a bin array at a time. The
// library's atan2f and sincosf are calls the compiler cannot vectorise and were most of the
// spectral kernel's time; these are branch-free polynomials it can, within 3e-7 (radians for the
// phases, of the unit circle for the spectrum) of the exact values, about float rounding's own size.
// Real-time safe: no allocation, no lock, no errno.
#include <cmath>
#include <cstdint>

// phase[i] = atan2(im[i], re[i]) in [-pi, pi]; 0 where both are 0.
inline void PLAudioPhasesOf(const float* re, const float* im, float* phase, int32_t n)
{
    constexpr float kPi = 3.14159265358979f, kHalfPi = 1.57079632679490f;
    for (int32_t i = 0; i < n; ++i) {
        const float x = re[i], y = im[i];
        const float ax = std::fabs(x), ay = std::fabs(y);
        const bool steep = ay > ax;
        const float hi = steep ? ay : ax, lo = steep ? ax : ay;
        // atan on [0, 1]: Abramowitz and Stegun 4.4.49 (error under 2e-8 before rounding). Both
        // sides of every choice are computed, so that the loop has no branch to keep it scalar.
        const float a = lo / (hi > 0.0f ? hi : 1.0f), s = a * a;
        float p = -0.0040540580f;
        p = p * s + 0.0218612288f;
        p = p * s - 0.0559098861f;
        p = p * s + 0.0964200441f;
        p = p * s - 0.1390853351f;
        p = p * s + 0.1994653599f;
        p = p * s - 0.3332985605f;
        p = p * s + 0.9999993329f;
        p *= a;
        const float fromAxis = kHalfPi - p;
        p = steep ? fromAxis : p;
        const float behind = kPi - p;
        p = x < 0.0f ? behind : p;
        phase[i] = std::copysign(p, y);
    }
}

// re[i] = mag[i] cos(phase[i]), im[i] = mag[i] sin(phase[i]), for |phase| below 1e6.
inline void PLAudioPolarToCartesian(const float* mag, const float* phase, float* re, float* im, int32_t n)
{
    // pi/2 in three parts, each product with a quadrant count below 2^13 exact (Cody and Waite).
    constexpr float kP1 = 1.5703125f, kP2 = 4.837512969970703125e-4f, kP3 = 7.54978995489188216e-8f;
    constexpr float kTwoOverPi = 0.636619772367581f, kRound = 12582912.0f;   // 1.5 * 2^23
    for (int32_t i = 0; i < n; ++i) {
        const float x = phase[i];
        const float k = (x * kTwoOverPi + kRound) - kRound;   // nearest quadrant count
        const int32_t q = int32_t(k);
        const float r = ((x - k * kP1) - k * kP2) - k * kP3, z = r * r;
        // Minimax sine and cosine on [-pi/4, pi/4] (as in Cephes).
        const float s = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
        const float c = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                        - 0.5f * z + 1.0f;
        const float sine = (q & 1) ? c : s, cosine = (q & 1) ? s : c;
        re[i] = mag[i] * (((q + 1) & 2) ? -cosine : cosine);
        im[i] = mag[i] * ((q & 2) ? -sine : sine);
    }
}
