/*
 * Turns blocks of samples into spectra along two paths. Raw floats and PCM buffers go through a
 * transform of half the block size, whose entries are packed into PLFFTResults, which then derives
 * the display points and the peak. Signal data goes through a windowed transform of its own
 * length, cut to a power of two, and gets display points only. The setups, the mono buffer and the
 * running energy are kept between calls under lock_, while the results are new objects that own
 * their data.
 */
#include "audio/PLAudioFFT.h"

#include "libs/dsp/DSPFFTSetup.h"
#include "libs/dsp/DSPSignalData.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A single NaN or infinity would spread into each bin, so it counts as silence; finite samples are
// only limited.
float cleanSample(float s)
{
    if (!std::isfinite(s))
        return 0.f;
    return std::clamp(s, -PLAudioFFT::kSampleLimit, PLAudioFFT::kSampleLimit);
}

} // namespace

std::shared_ptr<PLFFTResults> PLFFTResults::createWithResults(std::vector<float> realp, std::vector<float> imagp,
                                                              double sampleRate, float overallEnergy)
{
    auto results = std::make_shared<PLFFTResults>();
    const size_t n = std::min(realp.size(), imagp.size());
    realp.resize(n);
    imagp.resize(n);
    results->realp_ = std::move(realp);
    results->imagp_ = std::move(imagp);
    results->sampleRate_ = float(sampleRate);
    results->overallEnergy_ = overallEnergy;
    results->computeDisplayPoints();
    results->computePeakFrequency();
    return results;
}

float PLFFTResults::magnitudeAtIndex(uint32_t i) const
{
    const uint32_t n = resultsCount();
    if (i >= n)
        return 0.f;
    const float mag = std::sqrt(realp_[i] * realp_[i] + imagp_[i] * imagp_[i]);
    // Entries below n/2 were stored at twice the transform's value, and the halving undoes that.
    return i < n / 2 ? mag * 0.5f : mag;
}

void PLFFTResults::computeDisplayPoints()
{
    resultsArray.clear();
    const uint32_t n = resultsCount();
    if (n < 4 || !(sampleRate_ > 0))
        return;
    // The transform covers n/2 samples, so 1024 entries at 48 kHz lie 48000 / 512 = 93.75 Hz
    // apart.
    const float bw = sampleRate_ / float(n / 2);
    const float L = std::log(bw);
    // A spacing of 1 Hz gives a logarithm of 0, which is divided by below.
    if (!std::isfinite(L) || L == 0.f)
        return;
    resultsArray.reserve(qsizetype(n / 4));
    for (uint32_t i = 0; i < n / 4; ++i) {
        const float f = float(i) * bw;
        // log10(0) is minus infinity, so bin 0 skips the weighting by frequency.
        const float value = i == 0 ? magnitudeAtIndex(0) / L : magnitudeAtIndex(i) * std::log10(f) / L;
        resultsArray.append(QPointF(f, value));
    }
}

void PLFFTResults::computePeakFrequency()
{
    const uint32_t n = resultsCount();
    if (n == 0)
        return;
    const uint32_t quarter = n / 4;
    // |entry| ÷ 64 (only the lower quarter is read, all below n/2).
    auto mag = [&](uint32_t i) { return std::sqrt(realp_[i] * realp_[i] + imagp_[i] * imagp_[i]) / 64.f; };
    float M = 0;
    uint32_t i0 = 0;
    double sumSquares = 0;
    for (uint32_t i = 0; i < quarter; ++i) {
        const float m = mag(i);
        sumSquares += double(m) * m;
        if (m > M) {
            M = m;
            i0 = i;
        }
    }
    const float l = i0 > 0 ? mag(i0 - 1) : 0.f;
    const float r = i0 + 1 < quarter ? mag(i0 + 1) : 0.f;
    const float bw = sampleRate_ / float(std::max<uint32_t>(n / 2, 1));
    float position = 0;
    // A block of zeros has no peak: 0 Hz rather than 0 ÷ 0.
    if (M > 0) {
        // The larger neighbour pulls the peak at most half a bin its way. With M = 3 and r = 1, q
        // is 0.5 and the peak lies at i0 + 0.375; with r = 0 it stays on i0, and with r = M it
        // lies midway. The l branch mirrors this.
        if (l > r) {
            const float q = (M - l) / (M + l);
            position = float(i0) - 0.5f + 0.5f * q * q;
        } else {
            const float q = (M - r) / (M + r);
            position = float(i0) + 0.5f - 0.5f * q * q;
        }
    }
    peakFrequency_ = std::isfinite(position * bw) ? std::max(0.f, position * bw) : 0.f;
    const double rms = quarter > 0 ? std::sqrt(sumSquares / quarter) : 0.0;
    peakFrequencyMagnitude_ = float(10.0 * rms * rms);
}

PLAudioFFT::PLAudioFFT() = default;
PLAudioFFT::~PLAudioFFT() = default;

// The caller must hold lock_, as setups are made on first use and then shared. half must be a
// power of two, since its trailing zero bits pick the slot: 512 uses slot 9, while 0 counts 32 and
// is refused.
DSPFFTSetup* PLAudioFFT::setupForHalfSize(uint32_t half)
{
    const int log2 = std::countr_zero(half);
    if (log2 < 0 || uint32_t(log2) > kLog2n)
        return nullptr;
    auto& setup = packedSetups_[log2];
    if (!setup)
        setup = DSPFFTSetup::create(half);
    return setup.get();
}

void PLAudioFFT::_prepareFFTSetup()
{
    std::lock_guard g(lock_);
    setupForHalfSize(1u << (kLog2n - 1));
}

void PLAudioFFT::resetHistory()
{
    std::lock_guard g(lock_);
    lastOverallEnergy_ = 0;
}

float PLAudioFFT::lastOverallEnergy() const
{
    std::lock_guard g(lock_);
    return lastOverallEnergy_;
}

std::shared_ptr<PLFFTResults> PLAudioFFT::processFloatsWithFFT(const float* samples, uint32_t length, double sampleRate)
{
    if (!samples || length == 0 || !(sampleRate > 0) || !std::isfinite(sampleRate))
        return nullptr;
    std::lock_guard g(lock_);
    // N is 1024; a shorter block takes the largest power of two it has (at least 4) so that the
    // bins keep the spacing its display points are labelled with.
    uint32_t N = 1u << kLog2n;
    // 1000 samples give 512, and 1 to 3 samples give 4.
    while (N > 4 && N > length)
        N /= 2;
    const uint32_t n = N;
    const uint32_t half = N / 2;
    DSPFFTSetup* setup = setupForHalfSize(half);
    if (!setup)
        return nullptr;

    float largest = 0;
    const uint32_t used = std::min(n, length);
    for (uint32_t i = 0; i < used; ++i)
        largest = std::max(largest, std::fabs(cleanSample(samples[i])));
    float* in = setup->real();
    for (uint32_t j = 0; j < half; ++j)
        in[j] = j < length ? cleanSample(samples[j]) : 0.f;
    setup->executeForward();
    const std::complex<float>* S = setup->spectrum();   // S(0) … S(half/2)

    std::vector<float> realp(n, 0.f), imagp(n, 0.f);
    realp[0] = imagp[0] = 2.f * S[0].real();
    for (uint32_t k = 1; k < half; ++k) {
        // The DFT of real samples: S(half − k) is the conjugate of S(k).
        const std::complex<float> v = k <= half / 2 ? S[k] : std::conj(S[half - k]);
        realp[k] = 2.f * v.real();
        imagp[k] = 2.f * v.imag();
    }
    // Half of the old value is kept each time, so a steady peak of 1 gives 2.5, 3.75, 4.375 and
    // settles towards 5.
    lastOverallEnergy_ = 0.5f * lastOverallEnergy_ + 2.5f * largest;
    return PLFFTResults::createWithResults(std::move(realp), std::move(imagp), sampleRate, lastOverallEnergy_);
}

std::shared_ptr<PLFFTResults> PLAudioFFT::processAudioBufferWithFFT(const PLAudioPCMBuffer* buffer)
{
    if (!buffer || buffer->frameLength() == 0 || buffer->channelCount() == 0)
        return nullptr;
    const uint32_t channels = std::min(buffer->channelCount(), PLAudioPCMBuffer::kMaxChannels);
    const double rate = buffer->format().streamDescription.sampleRate;
    if (channels == 1)
        return processFloatsWithFFT(buffer->floatChannelData()[0], buffer->frameLength(), rate);
    // Held until the return because mono_ is shared; processFloatsWithFFT takes it again on the
    // same thread, so lock_ must be recursive.
    std::lock_guard g(lock_);
    // Only the first 1024 samples are ever read.
    const uint32_t frames = std::min(buffer->frameLength(), 1u << kLog2n);
    mono_.assign(frames, 0.f);
    for (uint32_t c = 0; c < channels; ++c) {
        const float* plane = buffer->floatChannelData()[c];
        // Dividing per channel averages them, so 1 and -1 cancel; cleaning first keeps a bad
        // sample in one channel from spoiling the others.
        for (uint32_t i = 0; i < frames; ++i)
            mono_[i] += cleanSample(plane[i]) / float(channels);
    }
    return processFloatsWithFFT(mono_.data(), frames, rate);
}

std::shared_ptr<PLFFTResults> PLAudioFFT::processSignalDataWithFFT(const std::shared_ptr<DSPSignalData>& data)
{
    if (!data || !data->data() || !(data->sampleRate() > 0))
        return nullptr;
    uint64_t n = 1;
    while (n * 2 <= data->frameLength())
        n *= 2;
    if (n < 8)
        return nullptr;
    std::lock_guard g(lock_);
    // Setup and window are replaced together, as both must match n.
    if (!setup_ || setup_->size() != n) {
        setup_ = DSPFFTSetup::create(n);
        window_.assign(n, 0.f);
        for (uint64_t i = 0; i < n; ++i)
            window_[i] = float(0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n)));
    }
    if (!setup_)
        return nullptr;
    const float* samples = data->data();
    float* real = setup_->real();
    double windowSum = 0;
    for (uint64_t i = 0; i < n; ++i) {
        real[i] = samples[i] * window_[i];
        windowSum += window_[i];
    }
    setup_->executeForward();
    const std::complex<float>* bins = setup_->spectrum();
    const double rate = data->sampleRate();
    auto results = std::make_shared<PLFFTResults>();
    const uint64_t points = n / 4;
    results->resultsArray.reserve(qsizetype(points));
    // Bin 0 is left out, so point 0 is bin 1, and the last point lies at a quarter of the sample
    // rate: 12 kHz at 48 kHz.
    for (uint64_t k = 1; k <= points; ++k) {
        const double freq = double(k) * rate / double(n);
        // A windowed sine of amplitude A on an exact bin peaks at A × windowSum / 2, so this gives
        // back A whatever the block length.
        const double amplitude = 2.0 * std::abs(bins[k]) / windowSum;
        results->resultsArray.append(QPointF(freq, amplitude * std::log10(std::max(freq, 1.0))));
    }
    return results;
}
