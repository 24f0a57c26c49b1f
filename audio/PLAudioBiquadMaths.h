#pragma once
// The maths shared by PLAudioBiquadFilter and PLAudioBiquadFilterArray: cookbook coefficients and
// a direct-form I section over strided float samples. Pure functions: any thread, no allocation.
#include <cstdint>

namespace PLAudioBiquadMaths {

// b0, b1, b2, a1, a2 (divided by a0) of the cookbook filter of that mode (0 low-pass, 1 high-pass,
// 3 notch, anything else band-pass with 0 dB peak) in single precision, the bandwidth form of
// alpha. The frequency is held to 1 Hz … 0.49 × rate, the width to 0.001 … 10 octaves (NaN takes
// 1000 Hz and 0.5 octave); a rate that is not above 0, or coefficients that are not finite or not
// stable, give a pass-through (1, 0, 0, 0, 0).
void cookbook(int64_t mode, float frequency, float widthOctaves, float sampleRate, double out[5]);

// Runs the section over frames samples of in (every stride-th one; NaN and infinities read as 0,
// samples held to ±1e6) with state {x1, x2, y1, y2}, writing to out (same stride) unless it is
// null. Answers the largest |output|. State that is no longer finite is zeroed.
float run(const double coeffs[5], float state[4], const float* in, uint32_t stride, float* out, uint32_t frames);

// The largest |sample| of frames samples, NaN and infinities read as 0.
float largestMagnitude(const float* samples, uint32_t frames);

} // namespace PLAudioBiquadMaths
