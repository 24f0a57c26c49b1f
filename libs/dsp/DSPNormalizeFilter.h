#pragma once
// Per channel, on a copy: zero mean, unit standard deviation, times gain; a flat channel
// (range below 0.0001) becomes zeros. Run by one thread at a time; gain from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPNormalizeFilter : public DSPSignalFilter {
public:
    DSPNormalizeFilter() { DSPNormalizeFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setGain(0.05f); }
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

private:
    std::atomic<float> gain_{0.05f};
    std::shared_ptr<DSPSignalBuffer> output_;
};
