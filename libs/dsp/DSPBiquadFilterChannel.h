#pragma once
// One second-order section: y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2],
// continuing from its state between blocks. Mode 0 is a low-pass, 1 a high-pass, 2 a band-pass
// (0 dB peak); other modes, and settings that describe no stable filter (a rate of 0, a frequency
// at or above half the rate, Q not above 0), pass the signal through.
// Run by one thread at a time; the settings may be set from any thread.
#include "libs/dsp/DSPSignalData.h"

#include <atomic>
#include <memory>

class DSPBiquadFilterChannel {
public:
    DSPBiquadFilterChannel() { resetParametersToDefault(); }

    // The filtered block, as a copy; blocks shorter than 2 samples come back as they are.
    std::shared_ptr<DSPSignalData> processSignalData(const std::shared_ptr<DSPSignalData>& block);
    void precomputeCoefficients();
    void resetParametersToDefault();
    void clearStreamData() { setCoeffsNeedRefresh(true); }

    std::int64_t mode() const { return mode_.load(std::memory_order_relaxed); }
    void setMode(std::int64_t mode) { mode_.store(mode, std::memory_order_relaxed); }
    float frequency() const { return frequency_.load(std::memory_order_relaxed); }
    void setFrequency(float hz) { frequency_.store(hz, std::memory_order_relaxed); }
    float q() const { return q_.load(std::memory_order_relaxed); }
    void setQ(float q) { q_.store(q, std::memory_order_relaxed); }
    float sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    void setSampleRate(float hz) { sampleRate_.store(hz, std::memory_order_relaxed); }
    bool coeffsNeedRefresh() const { return coeffsNeedRefresh_.load(std::memory_order_relaxed); }
    void setCoeffsNeedRefresh(bool refresh) { coeffsNeedRefresh_.store(refresh, std::memory_order_relaxed); }
    bool alwaysCopy() const { return alwaysCopy_.load(std::memory_order_relaxed); }
    void setAlwaysCopy(bool copy) { alwaysCopy_.store(copy, std::memory_order_relaxed); }

    // b0, b1, b2, a1, a2 (a0 divided out); the state x[n-1], x[n-2], y[n-1], y[n-2].
    const double* coefficients() const { return coefficients_; }
    const float* delays() const { return delays_; }

private:
    std::atomic<std::int64_t> mode_{0};
    std::atomic<float> frequency_{10000.0f};
    std::atomic<float> q_{0.99f};
    std::atomic<float> sampleRate_{24000.0f};
    std::atomic<bool> coeffsNeedRefresh_{true};
    std::atomic<bool> alwaysCopy_{false};   // stored only
    double coefficients_[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    float delays_[4] = {};
    std::shared_ptr<DSPSignalData> output_;   // reused once the caller lets go of it
};
