#pragma once
// Decimates every channel by factor in place (on a copy with alwaysCopy): group averages, or the
// first sample of each group. A factor of 0 counts as 1 (no change). Run by one thread at a time;
// parameters from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPDownsampleFilter : public DSPSignalFilter {
public:
    DSPDownsampleFilter() { DSPDownsampleFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override;
    std::uint64_t factor() const { return factor_.load(std::memory_order_relaxed); }
    void setFactor(std::uint64_t factor) { factor_.store(factor, std::memory_order_relaxed); }
    bool averageValues() const { return averageValues_.load(std::memory_order_relaxed); }
    void setAverageValues(bool average) { averageValues_.store(average, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> factor_{1};
    std::atomic<bool> averageValues_{true};
};
