#pragma once
// Smooths a BPM histogram's weights (input channel 1) with a triangle of filterSize taps. The
// result has N = length × divisions - filterSize + 1 entries: channel 0 the BPM at the centre of
// each window, channel 1 the smoothed weight. Sizes of 2 or less build no triangle and keep the
// previous filterSize (0 at first: then every smoothed weight is 0). Input shorter than the
// windows reads as zeros past its end.
// Run by one thread at a time; preparation from any thread.
#include "libs/dsp/DSPSignalFilter.h"

#include <vector>

class DSPBPMCorrelationFilter : public DSPSignalFilter {
public:
    DSPBPMCorrelationFilter() = default;
    explicit DSPBPMCorrelationFilter(DSPRange range);   // one division
    DSPBPMCorrelationFilter(DSPRange range, std::uint64_t divisions);   // filterSize divisions + 1
    DSPBPMCorrelationFilter(DSPRange range, std::uint64_t divisions, std::uint64_t filterSize);

    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void prepareHistogramBufferForRange(DSPRange range);
    void prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions);
    void prepareHistogramBufferForRange(DSPRange range, std::uint64_t withDivisions, std::uint64_t andFilterSize);
    void prepareFilterForSize(std::uint64_t size);
    void prepareBPMIndexes();

    DSPRange range() const;
    std::uint64_t divisions() const;
    std::uint64_t filterSize() const;
    std::vector<float> weights() const;
    std::shared_ptr<DSPSignalBuffer> resultBuffer() const;

private:
    void prepareFilterLocked(std::uint64_t size);
    void prepareIndexesLocked();

    mutable std::mutex lock_;   // every field below
    DSPRange range_;
    std::uint64_t divisions_ = 1;
    std::uint64_t filterSize_ = 0;
    std::shared_ptr<const std::vector<float>> weights_;
    std::shared_ptr<DSPSignalBuffer> result_;
    std::shared_ptr<DSPSignalBuffer> output_;   // the copy given out with alwaysCopy
};
