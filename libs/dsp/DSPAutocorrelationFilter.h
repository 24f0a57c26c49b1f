#pragma once
// Autocorrelation of every channel, in place (on a copy with alwaysCopy). For a channel of L
// samples, n the largest power of two not above L and m = n/2: out[j] = 4 Σ_{t<m} s[t] s[(t+j)
// mod m], the circular autocorrelation of the first m samples times 4; only lags below
// m - floor(L/32) are kept (the new length). Computed with a real FFT of size m.
// Run by one thread at a time. FFT setups are made per size and kept: call
// updateFFTSetupForLog2Size for the sizes a real-time caller will feed, before feeding them.
#include "libs/dsp/DSPFFTSetup.h"
#include "libs/dsp/DSPSignalFilter.h"

#include <array>
#include <vector>

class DSPAutocorrelationFilter : public DSPSignalFilter {
public:
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void processSignalData(const std::shared_ptr<DSPSignalData>& data) { processSignalDataFFT(data); }
    void processSignalDataFFT(const std::shared_ptr<DSPSignalData>& data);
    // out[i] = (1/L) Σ_{k=i}^{L-i-1} x[k] x[k-i]; length unchanged.
    void processSignalDataBruteForce(const std::shared_ptr<DSPSignalData>& data);
    // Makes the setup that blocks of 2^log2Size ... 2^(log2Size+1) - 1 samples need.
    bool updateFFTSetupForLog2Size(std::uint64_t log2Size);

private:
    std::array<std::unique_ptr<DSPFFTSetup>, 31> setups_;   // by log2 of n
    std::vector<float> scratch_;
};
