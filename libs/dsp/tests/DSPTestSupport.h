/*
 * Wraps literal samples in signal objects, one per channel, and copies them back into plain
 * vectors that a test can compare. Reading a buffer's channel goes through the single-signal
 * reader, so both give an empty vector for null. The click generator stands apart and returns bare
 * samples.
 */
#pragma once
// Small helpers the kit's tests share: buffers from literal samples and back, and click tracks.
#include "libs/dsp/DSPSignalBuffer.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace dsptest {

inline std::shared_ptr<DSPSignalData> data(const std::vector<float>& samples, float rate = 0.0f)
{
    auto d = DSPSignalData::createWithCapacity(samples.size());
    d->appendData(samples.data(), samples.size());
    d->setSampleRate(rate);
    return d;
}

inline std::shared_ptr<DSPSignalBuffer> buffer(const std::vector<std::vector<float>>& channels, float rate = 0.0f)
{
    DSPSignalBuffer::Channels list;
    for (const auto& c : channels)
        list.append(data(c, rate));
    return DSPSignalBuffer::createWithChannels(list);
}

inline std::vector<float> samples(const std::shared_ptr<DSPSignalData>& d)
{
    if (!d || !d->data())
        return {};
    return std::vector<float>(d->data(), d->data() + d->frameLength());
}

inline std::vector<float> samples(const std::shared_ptr<DSPSignalBuffer>& b, qsizetype channel)
{
    return b ? samples(b->channelAtIndex(channel)) : std::vector<float>{};
}

// A metronome: a decaying 1 kHz burst of 30 ms on every beat.
inline std::vector<float> clickTrack(double bpm, double seconds, double rate = 24000.0)
{
    std::vector<float> audio(static_cast<size_t>(seconds * rate));
    const double beat = 60.0 / bpm;
    for (size_t i = 0; i < audio.size(); ++i) {
        // Taken from the index rather than summed, so rounding does not build up: at 128 bpm and
        // 24000 Hz a beat is 0.46875 s, or 11250 samples.
        const double since = std::fmod(static_cast<double>(i) / rate, beat);
        // Samples past the burst keep the zero the vector started with.
        if (since < 0.03)
            audio[i] = static_cast<float>(0.8 * std::exp(-since * 150.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * since));
    }
    return audio;
}

} // namespace dsptest
