#pragma once
// Power spectrum of every channel into a new buffer (the input is not changed). Forward: for L
// samples, n the largest power of two not above L and m = n/2, the squared magnitudes of the real
// FFT of the first m samples, bins 0 ... m/2 (m/2 + 1 values) in a channel of capacity n with the
// input's rate. Reverse: an empty channel of the input's capacity.
// Run by one thread at a time; reverse from any thread.
#include "libs/dsp/DSPFFTSetup.h"
#include "libs/dsp/DSPSignalFilter.h"

#include <array>

class DSPFFTFilter : public DSPSignalFilter {
public:
    DSPFFTFilter() { DSPFFTFilter::resetParametersToDefault(); }
    std::shared_ptr<DSPSignalBuffer> processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer) override;
    void resetParametersToDefault() override { setReverse(false); }
    std::shared_ptr<DSPSignalData> processSignalData(const std::shared_ptr<DSPSignalData>& data);
    std::shared_ptr<DSPSignalData> processSignalDataFFTForward(const std::shared_ptr<DSPSignalData>& data);
    std::shared_ptr<DSPSignalData> processSignalDataFFTReverse(const std::shared_ptr<DSPSignalData>& data);
    bool updateFFTSetupForLog2Size(std::uint64_t log2Size);

    bool reverse() const { return reverse_.load(std::memory_order_relaxed); }
    void setReverse(bool reverse) { reverse_.store(reverse, std::memory_order_relaxed); }

private:
    static std::uint64_t forwardCapacity(std::uint64_t length);
    void forwardInto(const DSPSignalData& in, DSPSignalData& out);

    std::atomic<bool> reverse_{false};
    std::array<std::unique_ptr<DSPFFTSetup>, 31> setups_;   // by log2 of n
    std::shared_ptr<DSPSignalBuffer> output_;
};
