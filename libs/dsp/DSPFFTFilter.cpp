/*
 * Computes power spectra with FFT setups that are made on first use and kept by size. The buffer
 * path sizes its whole output first and then fills it channel by channel, while the single-channel
 * path creates a result on each call. Both end in forwardInto, which works inside the setup's own
 * arrays, so two calls on one filter must not overlap.
 */
#include "libs/dsp/DSPFFTFilter.h"

#include <bit>
#include <cstring>

bool DSPFFTFilter::updateFFTSetupForLog2Size(std::uint64_t log2Size)
{
    if (log2Size == 0 || log2Size >= setups_.size())
        return false;
    // The slot is log2 of n but the transform covers only m = n / 2 samples, so slot 10 holds a
    // setup of size 512.
    if (!setups_[log2Size])
        setups_[log2Size] = DSPFFTSetup::create(std::uint64_t(1) << (log2Size - 1));
    return setups_[log2Size] != nullptr;
}

std::uint64_t DSPFFTFilter::forwardCapacity(std::uint64_t length)
{
    // Rounds down to a power of two: 1000 has 54 leading zeros, giving 1 << 9 = 512. Zero is kept
    // out because its 64 leading zeros would make the shift negative.
    return length ? std::uint64_t(1) << (63 - std::countl_zero(length)) : 0;
}

void DSPFFTFilter::forwardInto(const DSPSignalData& in, DSPSignalData& out)
{
    out.setSampleRate(in.sampleRate());
    const std::uint64_t n = forwardCapacity(in.frameLength());
    const std::uint64_t m = n / 2;
    const std::uint64_t log2n = n ? 63 - static_cast<std::uint64_t>(std::countl_zero(n)) : 0;
    // A single sample gives n = 1 and m = 0, leaving nothing to transform. These exits set the
    // rate of out but not its length.
    if (m == 0 || !in.data() || !out.data() || out.frameCapacity() < m / 2 + 1 || !updateFFTSetupForLog2Size(log2n))
        return;
    DSPFFTSetup& fft = *setups_[log2n];
    std::memcpy(fft.real(), in.data(), static_cast<size_t>(m) * sizeof(float));
    fft.executeForward();
    float* power = out.data();
    for (std::uint64_t k = 0; k < fft.binCount(); ++k)
        power[k] = std::norm(fft.spectrum()[k]);
    out.setFrameLength(fft.binCount());
}

std::shared_ptr<DSPSignalData> DSPFFTFilter::processSignalDataFFTForward(const std::shared_ptr<DSPSignalData>& data)
{
    if (!data)
        return nullptr;
    auto result = DSPSignalData::createWithCapacity(forwardCapacity(data->frameLength()));
    forwardInto(*data, *result);
    return result;
}

std::shared_ptr<DSPSignalData> DSPFFTFilter::processSignalDataFFTReverse(const std::shared_ptr<DSPSignalData>& data)
{
    return data ? DSPSignalData::createWithCapacity(data->frameCapacity()) : nullptr;
}

std::shared_ptr<DSPSignalData> DSPFFTFilter::processSignalData(const std::shared_ptr<DSPSignalData>& data)
{
    return reverse() ? processSignalDataFFTReverse(data) : processSignalDataFFTForward(data);
}

std::shared_ptr<DSPSignalBuffer> DSPFFTFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    DSPSignalBuffer::Channels inputs = buffer->channels();
    // Dropping empty channels shifts the indices: if input channel 0 is empty, input channel 1
    // becomes output channel 0.
    inputs.removeIf([](const std::shared_ptr<DSPSignalData>& c) { return c->frameLength() == 0; });
    const bool backwards = reverse();
    auto result = reusableBuffer(output_, inputs.size(), [&](qsizetype k) {
        return backwards ? inputs[k]->frameCapacity() : forwardCapacity(inputs[k]->frameLength());
    });
    if (!backwards) {
        const DSPSignalBuffer::Channels outputs = result->channels();
        for (qsizetype k = 0; k < inputs.size(); ++k)
            forwardInto(*inputs[k], *outputs[k]);
    }
    return result;
}
