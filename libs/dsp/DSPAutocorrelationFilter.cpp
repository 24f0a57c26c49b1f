/*
 * Replaces each channel's samples with their autocorrelation by squaring a spectrum and
 * transforming it back. processSignalBuffer sends each channel that has samples through the FFT
 * route, which takes its transform from setups_ and makes it on first use. The brute-force route
 * is a separate sum with its own scaling and length, so the two give different numbers.
 */
#include "libs/dsp/DSPAutocorrelationFilter.h"

#include <bit>
#include <cstring>

bool DSPAutocorrelationFilter::updateFFTSetupForLog2Size(std::uint64_t log2Size)
{
    // Slot log2Size holds a transform of half that block: 8 gives 128 points. 0 has no whole half,
    // and 31 or more lies past the array.
    if (log2Size == 0 || log2Size >= setups_.size())
        return false;
    if (!setups_[log2Size])
        setups_[log2Size] = DSPFFTSetup::create(std::uint64_t(1) << (log2Size - 1));
    return setups_[log2Size] != nullptr;
}

std::shared_ptr<DSPSignalBuffer> DSPAutocorrelationFilter::processSignalBuffer(
    const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    auto working = workingBuffer(buffer);
    if (!working)
        return nullptr;
    for (const auto& channel : working->channels()) {
        if (channel->frameLength() > 0)
            processSignalData(channel);
    }
    return working;
}

void DSPAutocorrelationFilter::processSignalDataFFT(const std::shared_ptr<DSPSignalData>& data)
{
    float* x = data ? data->data() : nullptr;
    const std::uint64_t length = x ? data->frameLength() : 0;
    if (length == 0)
        return;
    const std::uint64_t log2n = 63 - static_cast<std::uint64_t>(std::countl_zero(length));
    const std::uint64_t m = (std::uint64_t(1) << log2n) / 2;
    if (m > 0) {
        if (!updateFFTSetupForLog2Size(log2n))
            return;   // too large to transform: the channel stays as it is
        DSPFFTSetup& fft = *setups_[log2n];
        std::memcpy(fft.real(), x, static_cast<size_t>(m) * sizeof(float));
        fft.executeForward();
        std::complex<float>* bins = fft.spectrum();
        // Power with zero phase transforms back to the circular autocorrelation, m times too
        // large; the division by m in scale undoes that.
        for (std::uint64_t k = 0; k < fft.binCount(); ++k)
            bins[k] = std::complex<float>(std::norm(bins[k]), 0.0f);
        fft.executeInverse();
        const float scale = 4.0f / static_cast<float>(m);
        const float* r = fft.real();
        for (std::uint64_t j = 0; j < m; ++j)
            x[j] = r[j] * scale;
    }
    std::memset(x + m, 0, static_cast<size_t>(data->frameCapacity() - m) * sizeof(float));
    // length is below 4m whenever m is above 0, so the subtraction can't wrap: 1000 samples give m
    // = 256 and 256 - 31 = 225.
    data->setFrameLength(m - length / 32);
}

void DSPAutocorrelationFilter::processSignalDataBruteForce(const std::shared_ptr<DSPSignalData>& data)
{
    float* x = data ? data->data() : nullptr;
    const std::uint64_t length = x ? data->frameLength() : 0;
    if (length == 0)
        return;
    if (scratch_.size() < length)
        scratch_.resize(static_cast<size_t>(length));
    // Results wait in scratch_ because later lags still read the original x.
    for (std::uint64_t i = 0; i < length; ++i) {
        double sum = 0.0;
        for (std::uint64_t k = i; k + i < length; ++k)
            sum += static_cast<double>(x[k]) * x[k - i];
        scratch_[static_cast<size_t>(i)] = static_cast<float>(sum / static_cast<double>(length));
    }
    std::memcpy(x, scratch_.data(), static_cast<size_t>(length) * sizeof(float));
}
