#pragma once
// Reorders every channel of a copy by the sort order of the magnitudes channel (ascending, or
// descending). NaN magnitudes sort last; equal ones keep their order. Channels shorter than the
// magnitudes channel cannot follow its order and stay as they are; longer ones are reordered over
// the magnitudes channel's length. Run by one thread at a time.
#include "libs/dsp/DSPSignalFilter.h"

#include <vector>

class DSPSortByMagFilter : public DSPSignalFilter {
public:
    DSPSortByMagFilter() { DSPSortByMagFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override;
    std::uint64_t magnitudesChannel() const { return magnitudesChannel_.load(std::memory_order_relaxed); }
    void setMagnitudesChannel(std::uint64_t channel) { magnitudesChannel_.store(channel, std::memory_order_relaxed); }
    bool descending() const { return descending_.load(std::memory_order_relaxed); }
    void setDescending(bool descending) { descending_.store(descending, std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> magnitudesChannel_{0};
    std::atomic<bool> descending_{false};
    std::vector<std::uint64_t> order_;   // sized to the last length
    std::shared_ptr<DSPSignalBuffer> output_;
};
