#pragma once
// Multiplies every sample of every channel by factor, on a copy (the input is never changed).
// Run by one thread at a time; factor may be set from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPMultiplyByScalarFilter : public DSPSignalFilter {
public:
    DSPMultiplyByScalarFilter() { DSPMultiplyByScalarFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setFactor(0.0f); }
    float factor() const { return factor_.load(std::memory_order_relaxed); }
    void setFactor(float factor) { factor_.store(factor, std::memory_order_relaxed); }

private:
    std::atomic<float> factor_{0.0f};
    std::shared_ptr<DSPSignalBuffer> output_;
};
