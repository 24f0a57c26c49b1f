// Feeds arbitrary blocks of samples (any bit pattern: NaN, infinities, huge values), channel
// counts and rates through the analysis spectrum, a band filter and the band bank, as the
// analysis loop and the spectrum element do. Every output must be finite and in its range: a
// peak between 0 Hz and half the rate, energies and magnitudes not negative, band levels 0 … 1,
// filtered samples finite.
#include "audio/PLAudioBiquadFilter.h"
#include "audio/PLAudioBiquadFilterArray.h"
#include "audio/PLAudioFFT.h"
#include "bench/fuzz/FuzzByteReader.h"
#include "bench/fuzz/FuzzSupport.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <cmath>
#include <cstring>

namespace {

using Reader = fuzz::ByteReader;

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::quietLogs();
    Reader in{data, size};
    static const double kRates[] = {8000, 22050, 44100, 48000, 96000, 192000};
    const uint8_t rateByte = in.take<uint8_t>();
    const double rate = rateByte < 6 ? kRates[rateByte] : 1.0 + double(in.take<uint16_t>()) * 4.0;
    const uint32_t channels = 1 + in.take<uint8_t>() % PLAudioPCMBuffer::kMaxChannels;
    const uint32_t frames = in.take<uint16_t>() % 4097;
    const int bands = int(in.take<int16_t>());
    const float frequency = in.take<float>(), width = in.take<float>();
    const int64_t mode = in.take<int8_t>();

    const auto block = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(rate, channels), std::max<uint32_t>(frames, 1));
    fuzz::check(block != nullptr);
    block->setFrameLength(frames);
    for (uint32_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            block->floatChannelData()[c][i] = in.take<float>();

    PLAudioFFT fft;
    for (int pass = 0; pass < 2; ++pass) {
        const auto r = fft.processAudioBufferWithFFT(block.get());
        fuzz::check((r != nullptr) == (frames > 0));
        if (!r)
            continue;
        fuzz::check(std::isfinite(r->peakFrequency()) && r->peakFrequency() >= 0 && r->peakFrequency() <= rate / 2);
        fuzz::check(std::isfinite(r->peakFrequencyMagnitude()) && r->peakFrequencyMagnitude() >= 0);
        fuzz::check(std::isfinite(r->overallEnergy()) && r->overallEnergy() >= 0);
        // Rates whose bin width is 1 Hz have no display scale (ln 1 = 0): no points then.
        fuzz::check(r->resultsArray.isEmpty() || r->resultsArray.size() == qsizetype(r->resultsCount() / 4));
        for (const QPointF& p : r->resultsArray)
            fuzz::check(finite(p));
    }

    PLAudioBiquadFilter filter;
    filter.setMode(mode);
    filter.setFrequency(frequency);
    filter.setWidth(width);
    for (int pass = 0; pass < 2; ++pass) {
        const PLAudioPCMBuffer* out = filter.processedAudioBuffer(block.get());
        fuzz::check(out != nullptr);
        if (out != block.get())
            for (uint32_t c = 0; c < out->channelCount(); ++c)
                for (uint32_t i = 0; i < out->frameLength(); ++i)
                    fuzz::check(std::isfinite(out->floatChannelData()[c][i]));
    }

    PLAudioBiquadFilterArray bank;
    bank.setPointCount(bands, rate);
    fuzz::check(bank.count() >= 0 && bank.count() <= PLAudioBiquadFilterArray::kMaxBands);
    for (int pass = 0; pass < 2; ++pass) {
        const auto points = bank.resultsForAudioBuffer(block.get());
        for (const QPointF& p : points)
            fuzz::check(finite(p) && p.y() >= 0 && p.y() <= 1);
        for (int i = 0; i < bank.count(); ++i)
            fuzz::check(bank.peakAtIndex(i) >= 0 && bank.peakAtIndex(i) <= 1);
        for (float v : bank.justValueResultsForAudioBuffer(block.get()))
            fuzz::check(std::isfinite(v) && v >= 0 && v <= 1);
    }
    for (const QPointF& p : bank.resultsForSilence())
        fuzz::check(finite(p) && p.y() == 0);
    return 0;
}
