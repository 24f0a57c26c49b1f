#pragma once
// One-pole smoother per channel, in place: y[i] = alpha y[i-1] + (1 - alpha) x[i], carrying the
// last output of each channel into the next block. A carried value that is not finite is dropped
// (back to 0), so one bad block does not silence the channel for good.
// Run by one thread at a time; alpha may be set from any thread.
#include "libs/dsp/DSPSignalFilter.h"

#include <vector>

class DSPLowPassFilter : public DSPSignalFilter {
public:
    DSPLowPassFilter() { DSPLowPassFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setAlpha(0.99f); }
    void clearStreamData() override { freeCarryVals(); }
    void freeCarryVals() { carry_.clear(); }
    float alpha() const { return alpha_.load(std::memory_order_relaxed); }
    void setAlpha(float alpha) { alpha_.store(alpha, std::memory_order_relaxed); }

private:
    std::atomic<float> alpha_{0.99f};
    std::vector<float> carry_;   // one per channel of the last block
};
