#pragma once
// Splits channel 0 into wavelet bands: a Daubechies-4 transform, then per produced band the
// inverse of a copy with all but one detail level cleared (band 1 the finest; the lowest bands are
// full reconstructions, the last the coarsest part). Bands startLevel ... startLevel +
// desiredLevels - 1 are produced, or all with includeAllLevels. Fewer than 8 samples give a buffer
// without channels. Run by one thread at a time; parameters from any thread.
#include "libs/dsp/DSPDaub4Wavelet.h"
#include "libs/dsp/DSPSignalFilter.h"

class DSPWaveletBandsFilter : public DSPSignalFilter {
public:
    DSPWaveletBandsFilter() { DSPWaveletBandsFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override;

    std::uint64_t startLevel() const { return startLevel_.load(std::memory_order_relaxed); }
    void setStartLevel(std::uint64_t level) { startLevel_.store(level, std::memory_order_relaxed); }
    std::uint64_t desiredLevels() const { return desiredLevels_.load(std::memory_order_relaxed); }
    void setDesiredLevels(std::uint64_t levels) { desiredLevels_.store(levels, std::memory_order_relaxed); }
    bool includeAllLevels() const { return includeAll_.load(std::memory_order_relaxed); }
    void setIncludeAllLevels(bool all) { includeAll_.store(all, std::memory_order_relaxed); }

private:
    bool produces(std::uint64_t band) const;

    std::atomic<std::uint64_t> startLevel_{1};
    std::atomic<std::uint64_t> desiredLevels_{8};
    std::atomic<bool> includeAll_{true};
    DSPDaub4Wavelet transform_;     // the forward transform, storage kept between blocks
    DSPDaub4Wavelet bandInverse_;   // borrows each band's channel for its inverse
    std::shared_ptr<DSPSignalBuffer> output_;
};
