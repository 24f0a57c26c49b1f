/*
 * Separates a signal into bands by transforming it once, then giving each produced band its own
 * copy of the coefficients, blanking those of other bands and inverting in place. transform_ keeps
 * the full coefficients throughout, while bandInverse_ is pointed at one output channel after
 * another.
 */
#include "libs/dsp/DSPWaveletBandsFilter.h"

#include <algorithm>
#include <cstring>

void DSPWaveletBandsFilter::resetParametersToDefault()
{
    setStartLevel(1);
    setDesiredLevels(8);
    setIncludeAllLevels(true);
}

bool DSPWaveletBandsFilter::produces(std::uint64_t band) const
{
    if (includeAllLevels())
        return true;
    const std::uint64_t start = startLevel();
    // Testing band >= start first keeps the unsigned subtraction from wrapping.
    return band >= start && band - start < desiredLevels();
}

std::shared_ptr<DSPSignalBuffer> DSPWaveletBandsFilter::processSignalBuffer(const std::shared_ptr<DSPSignalBuffer>& buffer)
{
    if (!buffer)
        return nullptr;
    const auto source = buffer->channelAtIndex(0);
    if (!source)
        return nullptr;
    const std::uint64_t f = source->frameLength();
    transform_.prepareWaveletFromData(source->data(), f);
    if (transform_.levels() == 0)
        return reusableBuffer(output_, 0, [](qsizetype) { return 0; });

    const std::uint64_t base = transform_.baseLevel();
    // 8192 samples give 11 levels and base 3, so 13 bands.
    const std::uint64_t top = transform_.levels() + base - 1;
    qsizetype count = 0;
    for (std::uint64_t i = 1; i <= top; ++i)
        count += produces(i) ? 1 : 0;
    auto result = reusableBuffer(output_, count, [f](qsizetype) { return f; });
    const DSPSignalBuffer::Channels bands = result->channels();
    const float* coefficients = transform_.wavelet();
    auto clear = [](float* x, std::uint64_t from, std::uint64_t to) {
        if (from < to)
            std::memset(x + from, 0, static_cast<size_t>(to - from) * sizeof(float));
    };

    // Counts produced bands only, so skipped ones leave no gaps: with start level 3, band 3 goes
    // to channel 0.
    qsizetype k = 0;
    for (std::uint64_t i = 1; i <= top; ++i) {
        if (!produces(i))
            continue;
        const auto& band = bands[k++];
        float* x = band->data();
        std::memcpy(x, coefficients, static_cast<size_t>(f) * sizeof(float));
        // With 8192 samples, band 1 has j = 12 and keeps [4096, 8192), band 10 has j = 3 and keeps
        // [8, 16). Bands 11 and 12 fall below the base and keep everything; band 13 has j = 0 and
        // keeps [0, 8).
        const std::uint64_t j = top - i;
        if (j == 0) {
            clear(x, std::min(std::uint64_t(1) << base, f), f);
        } else if (j >= base) {
            const std::uint64_t low = std::uint64_t(1) << j;
            const std::uint64_t high = j + 1 < 64 ? std::uint64_t(1) << (j + 1) : 0;
            if (low > 1 && low < f)
                clear(x, 0, low);
            if (high > 1 && high < f)
                clear(x, high, f);
        }
        bandInverse_.setWavelet(x, f, transform_.levels());
        bandInverse_.writeInverseTransformToArray(x);
        band->setFrameLength(f);
        band->setSampleRate(source->sampleRate());
    }
    // Drops the borrowed pointer, so that it does not outlast this call.
    bandInverse_.setWavelet(nullptr, 0, 0);
    return result;
}
