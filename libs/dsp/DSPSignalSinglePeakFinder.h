#pragma once
// Picks the position of the largest value of the magnitudes channel (the first on ties) and
// returns, per input channel, the value at that position (one sample each); channels stay empty
// when the largest value is not above 0 or the magnitudes channel does not exist.
// Run by one thread at a time; magnitudesChannel from any thread.
#include "libs/dsp/DSPSignalFilter.h"

class DSPSignalSinglePeakFinder : public DSPSignalFilter {
public:
    DSPSignalSinglePeakFinder() { DSPSignalSinglePeakFinder::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setMagnitudesChannel(0); }
    std::uint64_t magnitudesChannel() const { return magnitudesChannel_.load(std::memory_order_relaxed); }
    void setMagnitudesChannel(std::uint64_t channel) { magnitudesChannel_.store(channel, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> magnitudesChannel_{0};
    std::shared_ptr<DSPSignalBuffer> output_;
};
