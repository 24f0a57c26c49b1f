#pragma once
// Adds x to every sample of every channel, on a copy (the input is never changed).
// Run by one thread at a time; x may be set from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPAddScalarFilter : public DSPSignalFilter {
public:
    DSPAddScalarFilter() { DSPAddScalarFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setX(0.0f); }
    float x() const { return x_.load(std::memory_order_relaxed); }
    void setX(float x) { x_.store(x, std::memory_order_relaxed); }

private:
    std::atomic<float> x_{0.0f};
    std::shared_ptr<DSPSignalBuffer> output_;
};
