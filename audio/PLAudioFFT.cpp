#include "audio/PLAudioFFT.h"

#include "libs/dsp/DSPFFTSetup.h"
#include "libs/dsp/DSPSignalData.h"

#include <cmath>

PLAudioFFT::PLAudioFFT() = default;
PLAudioFFT::~PLAudioFFT() = default;

std::shared_ptr<PLFFTResults> PLAudioFFT::processSignalDataWithFFT(const std::shared_ptr<DSPSignalData>& data)
{
    if (!data || !data->data() || !(data->sampleRate() > 0))
        return nullptr;
    uint64_t n = 1;
    while (n * 2 <= data->frameLength())
        n *= 2;
    if (n < 8)
        return nullptr;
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
    for (uint64_t k = 1; k <= points; ++k) {
        const double freq = double(k) * rate / double(n);
        const double amplitude = 2.0 * std::abs(bins[k]) / windowSum;
        results->resultsArray.append(QPointF(freq, amplitude * std::log10(std::max(freq, 1.0))));
    }
    return results;
}
